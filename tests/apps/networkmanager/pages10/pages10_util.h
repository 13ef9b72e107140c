#pragma once
// List tables written straight into the store, and the write-order check: a refused value in each
// text field in turn leaves exactly the earlier fields' keys changed.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "pages/e_config.h"
#include "pages_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pages10_test {

using namespace pages_test;

inline void set_rows(radio_t* r, const std::string& table, const std::string& column,
                     const std::vector<std::string>& cells) {
  r->config.deltable(CFG_DB_ACTIVE, table);
  for (size_t i = 0; i < cells.size(); ++i) {
    const std::string row = table + "_" + std::to_string(i);
    ASSERT_TRUE(r->config.addrow(CFG_DB_ACTIVE, row)) << row << ": " << cfgdb_last_error();
    put(r, row + "_" + column, cells[i]);
  }
}

inline std::string list_of(radio_t* r, const std::string& table, const std::string& column) {
  std::string out;
  r->config.getlist(CFG_DB_ACTIVE, table, column, " ", out);
  return out;
}

struct text_field {
  QLineEdit* field;
  std::string key;
  std::string good;
  std::string bad;
};

struct built_page {
  std::unique_ptr<e_config> page;
  std::vector<text_field> fields;  // in write order
};

// make builds the page on the radio and names its text fields in write order.
inline void check_write_order(const std::string& mode, const std::function<built_page(radio_t*)>& make) {
  const size_t count = make(radio_of(mode).get()).fields.size();
  for (size_t i = 0; i < count; ++i) {
    auto radio = radio_of(mode);
    built_page b = make(radio.get());
    SCOPED_TRACE(b.fields[i].key);
    b.page->load();
    const auto before = records(radio.get());
    for (size_t j = 0; j < b.fields.size(); ++j)
      b.fields[j].field->setText(QString::fromStdString(j == i ? b.fields[j].bad : b.fields[j].good));
    std::string errors = "x";
    EXPECT_FALSE(b.page->save(errors));
    EXPECT_NE(errors.find(b.fields[i].key), std::string::npos) << errors;
    EXPECT_EQ(errors.rfind("x", 0), 0u);
    const auto changed = changed_keys(before, records(radio.get()));
    std::set<std::string> expected;
    for (size_t j = 0; j < i; ++j) expected.insert(b.fields[j].key);
    EXPECT_EQ(std::set<std::string>(changed.begin(), changed.end()), expected);
  }
}

}  // namespace pages10_test
