#pragma once
// Radios whose "active" database is built from the built-in schema and defaults of a mode, a radio
// without "active", and screenshots of pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include "cfgdb/cfgdb.h"
#include "model/radio.h"
#include "nm_net_fixture.h"

#include <memory>
#include <string>

namespace pages_test {

inline const char* const basic_modes[] = {"AP_BRIDGE", "AP_VDLINK", "AP_MASQ",     "AP_ROUTE", "STA_BRIDGE",
                                          "STA_WIREPONT", "STA_MASQ", "STA_ROUTE", "ETHONLY"};

inline std::unique_ptr<radio_t> radio_of(const std::string& mode, const std::string& model = "K63An",
                                         int serial = 15234) {
  auto r = std::make_unique<radio_t>(QImage());
  r->details.reset(nm_test::radio_details(serial, mode, model));
  EXPECT_TRUE(r->config_load_schema(mode)) << mode;
  cfgdb_last_error();
  return r;
}

// Details only: no database at all.
inline std::unique_ptr<radio_t> radio_without_active(const std::string& model = "K63An") {
  auto r = std::make_unique<radio_t>(QImage());
  r->details.reset(nm_test::radio_details(15234, "AP_BRIDGE", model));
  return r;
}

inline std::string get(radio_t* r, const std::string& key) { return r->config.get(CFG_DB_ACTIVE, key); }
inline bool put(radio_t* r, const std::string& key, const std::string& value) {
  const bool ok = r->config.set(CFG_DB_ACTIVE, key, value);
  EXPECT_TRUE(ok) << key << "=" << value << ": " << cfgdb_last_error();
  return ok;
}
inline cfgdb_db_t::map_type records(radio_t* r) {
  orvane::eio_mem mem;
  r->config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &mem, false);
  cfgdb_db_t::map_type out;
  const std::string text(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    pos = nl + 1;
  }
  return out;
}
// Keys whose values differ between two dumps.
inline std::vector<std::string> changed_keys(const cfgdb_db_t::map_type& a, const cfgdb_db_t::map_type& b) {
  std::vector<std::string> out;
  for (const auto& [k, v] : b) {
    auto it = a.find(k);
    if (it == a.end() || it->second != v) out.push_back(k);
  }
  for (const auto& [k, v] : a)
    if (!b.count(k)) out.push_back(k);
  return out;
}

// Shows the page at its size and writes /tmp/nm_pages/<name>.png.
inline void shot(QWidget& page, const std::string& name, QSize size = QSize(560, 520)) {
  QDir().mkpath("/tmp/nm_pages");
  page.resize(size);
  page.setAutoFillBackground(true);
  page.show();
  page.grab().save(QString::fromStdString("/tmp/nm_pages/" + name + ".png"));
  page.hide();
}

}  // namespace pages_test
