// Bulk direct-link and beacon edits over radios of different capabilities and with odd spellings
// of numbers: each radio gets values it can run, integers go in canonical decimal, and text that
// is no number reaches no integer key.
#include <gtest/gtest.h>

#include "../nm_net_fixture.h"
#include "editor/dialogs.h"
#include "model/radio.h"
#include "ops_scripted.h"

namespace {

using nm_test::net;
using nm_ops_test::scripted;
using nm_ops_test::status_of;

std::string active(radio_t* r, const std::string& key) { return r->config.get(CFG_DB_ACTIVE, key); }
std::string htrates(radio_t* r) {
  std::string out;
  r->config.getlist(CFG_DB_ACTIVE, "wlan0_vdl_htrates", "rate", " ", out);
  return out;
}

// A single-stream and a dual-stream direct-link radio, in the order asked.
std::vector<radio_t*> mixed(net& n, bool dual_first) {
  radio_t* single = n.add(15001, {}, "AP_VDLINK");
  radio_t* dual = n.add(15002, {}, "AP_VDLINK");
  dual->details->set_model("K63An-mm");
  EXPECT_FALSE(radio_is_mimo(single));
  EXPECT_TRUE(radio_is_mimo(dual));
  EXPECT_TRUE(single->db_setlist("wlan0_vdl_htrates", "rate", "0 1", " "));
  EXPECT_TRUE(dual->db_setlist("wlan0_vdl_htrates", "rate", "0 8 9", " "));
  return dual_first ? std::vector<radio_t*>{dual, single} : std::vector<radio_t*>{single, dual};
}

}  // namespace

TEST(BulkFit, DirectLinkRatesFollowEachRadiosOwnStreams) {
  struct row {
    bool dual_first;
    const char* edited;  // htrates the dialog hands back; null: OK without an edit
    const char* single_gets;
    const char* dual_gets;
  };
  const row rows[] = {
      {false, nullptr, "0 1", "0 1 8 9"},  // the dual radio keeps what the dialog could not show
      {true, nullptr, "0", "0 8 9"},       // the single radio gets no dual-stream rate
      {false, "2 3", "2 3", "2 3 8 9"},
      {true, "1 8 15", "1", "1 8 15"},
      {true, "8 9", "", "8 9"},            // nothing it can run fixed: dynamic
      {false, "", "", ""},                 // "Dynamic" is for every radio
      {true, "", "", ""},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.dual_first ? "dual first" : "single first") + " edited " +
                 (c.edited ? c.edited : "(none)"));
    scripted s;
    net n;
    const std::vector<radio_t*> rs = mixed(n, c.dual_first);
    radio_t* single = c.dual_first ? rs[1] : rs[0];
    radio_t* dual = c.dual_first ? rs[0] : rs[1];
    frm_diag_vdl_editor_opener().set([&](const vdl_editor_request& r) {
      EXPECT_EQ(r.mimo, c.dual_first);
      vdl_editor_result out{false, r.values};
      // OK without an edit hands back what the dialog shows: rates it can show only.
      if (!r.mimo) out.values["htrates"] = "0 1";
      if (c.edited) out.values["htrates"] = c.edited;
      return out;
    });
    n.select(rs);
    n.e.pmenu_radio_bulk_vdl_settings();
    EXPECT_EQ(status_of(n.e), "Status: Done Bulk Radio Settings");
    EXPECT_EQ(htrates(single), c.single_gets);
    EXPECT_EQ(htrates(dual), c.dual_gets);
  }
}

TEST(BulkFit, DirectLinkNumbersAreStoredInCanonicalDecimalOrRefusedByName) {
  struct row {
    const char* typed;
    const char* stored;  // null: refused, nothing stored
  };
  const row rows[] = {{"+100", "100"}, {"0100", "100"}, {" 100", "100"}, {"100 ", "100"},
                      {"00:11:22:33:44:55", nullptr}, {"12abc", nullptr}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.typed);
    scripted s;
    net n;
    const std::vector<radio_t*> rs = mixed(n, false);
    const std::string mode_before = active(rs[1], "wlan0_vdl_throttlemode");
    const std::string timeout_before = active(rs[1], "wlan0_vdl_timeout");
    frm_diag_vdl_editor_opener().set([&](const vdl_editor_request& r) {
      vdl_editor_result out{false, r.values};
      out.values["timeout"] = c.typed;
      out.values["throttlemode"] = std::string(c.typed) == "00:11:22:33:44:55" ? c.typed : "2";
      return out;
    });
    n.select(rs);
    n.e.pmenu_radio_bulk_vdl_settings();
    for (radio_t* r : rs) {
      if (c.stored) {
        EXPECT_EQ(active(r, "wlan0_vdl_timeout"), c.stored);
        EXPECT_EQ(active(r, "wlan0_vdl_throttlemode"), "2");
      } else {
        EXPECT_NE(active(r, "wlan0_vdl_timeout"), c.typed);
        EXPECT_NE(active(r, "wlan0_vdl_throttlemode"), "00:11:22:33:44:55");
      }
    }
    if (!c.stored) {
      EXPECT_NE(status_of(n.e), "Status: Done Bulk Radio Settings");
      EXPECT_NE(status_of(n.e).find(c.typed), std::string::npos) << status_of(n.e);
      EXPECT_EQ(active(rs[1], "wlan0_vdl_throttlemode"), mode_before);
      EXPECT_EQ(active(rs[1], "wlan0_vdl_timeout"), timeout_before);
    }
  }
}

TEST(BulkFit, BeaconIntervalsInCanonicalDecimalWithAndWithoutTheStep) {
  struct row {
    const char* typed;
    const char* step;
    const char* per_radio;
    std::vector<std::string> stored;
  };
  const row rows[] = {{"+100", "0", "false", {"100", "100"}}, {"0100", "", "false", {"100", "100"}},
                      {" 100", "10", "false", {"100", "100"}}, {"100 ", "10", "false", {"100", "100"}},
                      {"+100", "+10", "true", {"110", "120"}}, {"0100", " 010 ", "true", {"110", "120"}},
                      {"100", "", "true", {"100", "100"}}};
  for (const row& c : rows) {
    SCOPED_TRACE(std::string("'") + c.typed + "' step '" + c.step + "' " + c.per_radio);
    scripted s;
    net n;
    const std::vector<radio_t*> rs = mixed(n, false);
    frm_diag_bulk_beacon_settings_opener().set([&](const bulk_beacon_request&) {
      return bulk_beacon_result{false, {{"AP_BCNRAND", "false"}, {"AP_BCNINT", c.typed}, {"PER_RADIO", c.per_radio},
                                        {"NUM_RADIOS", "2"}, {"STEP", c.step}}};
    });
    n.select(rs);
    n.e.pmenu_radio_bulk_beacon_settings();
    EXPECT_EQ(status_of(n.e), "Status: Done Bulk Radio Settings");
    for (size_t i = 0; i < rs.size(); ++i) EXPECT_EQ(active(rs[i], "wlan0_AP_BCNINT"), c.stored[i]) << i;
  }
}
