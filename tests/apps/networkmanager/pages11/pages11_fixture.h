#pragma once
// Beyond the basic pages' fixture: a real store whose "active" declares the given keys as free text,
// for stored values that no built-in schema takes ("TRUE", "yes", "1").
#include "pages_fixture.h"

#include "cfgdb/eio.h"

#include <deque>
#include <utility>
#include <vector>

namespace pages_test {

inline std::unique_ptr<radio_t> radio_of_texts(const std::vector<std::pair<std::string, std::string>>& values,
                                               const std::vector<std::string>& declared_only = {}) {
  // The store keeps reading its resource by name: both live for the process.
  static std::deque<std::string> texts;
  static std::deque<eio_resource_t> resources;
  static int serial = 0;
  std::string schema;
  for (const auto& [key, value] : values) schema += "VARDEF;" + key + ";DISPLAYSTR;0;0;;\n";
  for (const std::string& key : declared_only) schema += "VARDEF;" + key + ";DISPLAYSTR;0;0;;\n";
  texts.push_back(schema);
  resources.push_back({reinterpret_cast<const unsigned char*>(texts.back().data()), static_cast<uint32_t>(texts.back().size())});
  const std::string name = "pages11/texts" + std::to_string(++serial) + ".schema";
  eio_resource_add(name, &resources.back());
  auto r = radio_without_active();
  EXPECT_TRUE(r->config.create(CFG_DB_ACTIVE));
  EXPECT_TRUE(r->config.init(CFG_DB_ACTIVE, "mem:" + name));
  for (const auto& [key, value] : values) put(r.get(), key, value);
  cfgdb_last_error();
  return r;
}

}  // namespace pages_test
