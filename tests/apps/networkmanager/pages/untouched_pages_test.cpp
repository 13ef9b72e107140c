// A page the user did not change stores nothing: every page of the basic course and of the advanced
// tab, for every model of the line and every mode, loaded and saved with no edit leaves the radio's
// "active" as it was.
#include <gtest/gtest.h>

#include "editor/config_writes.h"
#include "pages/e_config_select.h"
#include "pages/e_flow.h"
#include "pages/page_common.h"
#include "pages/frm_diag_radio_editor.h"
#include "pages_fixture.h"

#include <set>

using namespace pages_test;

namespace {

const char* const models[] = {"K63An", "K63An-mm", "K63Ad", "K63Ap", "K63Aa-lp"};

std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) out += k + " ";
  return out;
}

// The basic pages the radio's course reaches: the selection page, each of its choices and the
// pages that follow them.
std::set<std::string> basic_course(e_flow_basic& flow, radio_t* r) {
  std::set<std::string> keys = {"select"};
  auto* select = dynamic_cast<e_config_basic_select*>(flow.page("select"));
  if (!select) return keys;
  select->load();
  for (std::string key : select->option_keys)
    while (!key.empty() && keys.insert(key).second) key = flow.successor(key, radio_antenna_choice(r));
  return keys;
}

// Loads and saves each page of the flow on its own and says which keys each save changed.
void every_page_unchanged(e_flow& flow, radio_t* r, const std::set<std::string>& only = {}) {
  for (const auto& [key, page] : flow.pages) {
    if (!only.empty() && !only.count(key)) continue;
    SCOPED_TRACE(key);
    page->load();
    const auto before = records(r);
    std::string errors;
    EXPECT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(errors, "");
    const auto changed = changed_keys(before, records(r));
    EXPECT_TRUE(changed.empty()) << joined(changed);
  }
}

}  // namespace

TEST(UntouchedPages, EveryPageOfEveryModelAndModeLeavesTheStoreAsItWas) {
  for (const char* model : models) {
    for (const char* mode : basic_modes) {
      SCOPED_TRACE(std::string(model) + " " + mode);
      auto r = radio_of(mode, model);
      const auto first = records(r.get());
      {
        e_flow_basic basic(nullptr, r.get());
        const auto course = basic_course(basic, r.get());
        EXPECT_GE(course.size(), 3u);
        every_page_unchanged(basic, r.get(), course);
      }
      {
        e_flow_advanced advanced(nullptr, r.get());
        every_page_unchanged(advanced, r.get());
      }
      EXPECT_EQ(joined(changed_keys(first, records(r.get()))), "");
    }
  }
}

// The lists whose untouched save once gained an empty row: they keep no rows.
TEST(UntouchedPages, EmptyListsStayWithoutRows) {
  for (const char* mode : {"AP_BRIDGE", "AP_VDLINK", "STA_BRIDGE"}) {
    SCOPED_TRACE(mode);
    auto r = radio_of(mode, "K63An-mm");
    ASSERT_EQ(page_rows(r.get(), "wlan0_ChannelList"), 0);
    ASSERT_EQ(page_rows(r.get(), "wlan0_vdl_rates"), 0);
    ASSERT_EQ(page_rows(r.get(), "wlan0_vdl_htrates"), 0);
    e_flow_advanced advanced(nullptr, r.get());
    for (const char* key : {"advanced_wlan0_rf", "advanced_vdl"}) {
      e_config* page = advanced.page(key);
      if (!page) continue;
      SCOPED_TRACE(key);
      page->load();
      std::string errors;
      EXPECT_TRUE(page->save(errors)) << errors;
      page->load();
      EXPECT_TRUE(page->save(errors)) << errors;
    }
    EXPECT_EQ(page_rows(r.get(), "wlan0_ChannelList"), 0);
    EXPECT_EQ(page_rows(r.get(), "wlan0_vdl_rates"), 0);
    EXPECT_EQ(page_rows(r.get(), "wlan0_vdl_htrates"), 0);
  }
}

// The network editor's bulk direct-link write of dynamic rates (empty lists) leaves no rows either.
TEST(UntouchedPages, BulkWritesOfEmptyListsLeaveNoRows) {
  nm_test::net n;
  radio_t* a = n.add(15001, {}, "AP_VDLINK");
  ASSERT_TRUE(a->config.setlist(CFG_DB_ACTIVE, "wlan0_vdl_rates", "rate", "60 110", " "));
  config_refusal_t refused;
  ASSERT_TRUE(config_writes_apply({{a, "wlan0_vdl_rates", "", "rate"}, {a, "wlan0_vdl_htrates", "", "rate"}}, &refused))
      << config_refusal_text(refused);
  EXPECT_EQ(page_rows(a, "wlan0_vdl_rates"), 0);
  EXPECT_EQ(page_rows(a, "wlan0_vdl_htrates"), 0);
  ASSERT_TRUE(config_writes_apply({{a, "wlan0_vdl_rates", "60 110", "rate"}}, &refused));
  EXPECT_EQ(page_rows(a, "wlan0_vdl_rates"), 2);
}

// Commit in the Radio Editor right after it opened stores nothing either.
TEST(UntouchedPages, CommitWithNoEditLeavesTheStoreAsItWas) {
  for (const char* mode : basic_modes) {
    SCOPED_TRACE(mode);
    auto r = radio_of(mode, "K63An");
    const auto before = records(r.get());
    frm_diag_radio_editor d(nullptr, r.get());
    d.show_pages();
    d.commit();
    EXPECT_FALSE(d.cancelled);
    EXPECT_EQ(joined(changed_keys(before, records(r.get()))), "");
  }
}
