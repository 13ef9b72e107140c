// A value the radios' stores refuse, handed back by an editor dialog: the action stores nothing of
// the edit on either radio, records no undo step, names the radio, key and value and never ends
// with "Done ...".
#include <gtest/gtest.h>

#include "../nm_net_fixture.h"
#include "../nm_test_util.h"
#include "ops_scripted.h"
#include "editor/config_writes.h"
#include "editor/dialogs.h"
#include "shell/prompts.h"

#include "controls/estatusbar.h"

#include <functional>

namespace {

using nm_test::net;
using nm_test::wlan0_of;

constexpr const char* kBefore = "test_before";

using nm_ops_test::scripted;
using nm_ops_test::status_of;

// The link editor's answer: WEP128 with its key and a throttle rate below the store's 16. In key
// order the refused rate comes after "enable" and before "key" and "keytype".
void link_editor_refusing() {
  frm_diag_link_editor_opener().set([](const link_editor_request& q) {
    link_editor_result r{false, q.properties};
    r.properties["enable"] = "false";
    r.properties["inthrottletarget"] = "10";
    r.properties["keytype"] = "WEP128";
    r.properties["key"] = "01:02:03:04:05:06:07:08:09:0a:0b:0c:0d";
    return r;
  });
}

struct refusal_row {
  const char* action;
  const char* mode;
  bool linked;
  std::function<void(frm_network&)> run;
  std::string status;
};

TEST(StoreRefusals, NothingOfTheEditIsStoredOnEitherRadio) {
  const std::string peer_rate = " wlan0_repeater_peer_0_inthrottletarget --> 10: failed validation";
  const refusal_row rows[] = {
      {"peer link edit", "AP_BRIDGE", true,
       [](frm_network& e) {
         link_editor_refusing();
         e.pmenu_peerlink_edit();
       },
       "Status: ERROR: radio Z-TVN-15001" + peer_rate},
      {"bulk peer link edit", "AP_BRIDGE", true,
       [](frm_network& e) {
         link_editor_refusing();
         orvane::shell::set_prompt_handler([](const orvane::shell::prompt_request&) { return 1; });
         e.pmenu_peerlink_bulk_edit();
       },
       "Status: ERROR: radio Z-TVN-15001" + peer_rate},
      {"bulk throttling", "AP_BRIDGE", true,
       [](frm_network& e) {
         frm_diag_link_bulk_throttle_opener().set([](const link_bulk_throttle_request&) {
           return link_bulk_throttle_result{false,
                                            {{"throttlemode", "2"},
                                             {"inthrottleceiling", "50000"},
                                             {"inthrottletarget", "10"},
                                             {"outthrottleceiling", "72000"},
                                             {"outthrottletarget", "70000"}}};
         });
         e.pmenu_peerlink_bulk_throttling();
       },
       "Status: ERROR: radio Z-TVN-15001" + peer_rate},
      {"bulk direct link settings", "AP_VDLINK", false,
       [](frm_network& e) {
         frm_diag_vdl_editor_opener().set([](const vdl_editor_request& q) {
           vdl_editor_result r{false, q.values};
           r.values["inthrottletarget"] = "10";
           r.values["timeout"] = "777";
           return r;
         });
         e.pmenu_radio_bulk_vdl_settings();
       },
       "Status: ERROR: radio Z-TVN-15001 wlan0_vdl_inthrottletarget --> 10: failed validation"},
      // Only the second radio's interval (65000 + 2 x 300) is out of range.
      {"bulk beacon settings", "AP_BRIDGE", false,
       [](frm_network& e) {
         frm_diag_bulk_beacon_settings_opener().set([](const bulk_beacon_request&) {
           return bulk_beacon_result{false, {{"AP_BCNRAND", "true"},
                                             {"AP_BCNINT", "65000"},
                                             {"PER_RADIO", "true"},
                                             {"NUM_RADIOS", "2"},
                                             {"STEP", "300"}}};
         });
         e.pmenu_radio_bulk_beacon_settings();
       },
       "Status: ERROR: radio Z-TVN-15002 wlan0_AP_BCNINT --> 65600: failed validation"},
  };
  for (const refusal_row& row : rows) {
    SCOPED_TRACE(row.action);
    scripted s;
    net n;
    radio_t* a = n.add(15001, row.linked ? std::vector<int>{15002} : std::vector<int>{}, row.mode);
    radio_t* b = n.add(15002, row.linked ? std::vector<int>{15001} : std::vector<int>{}, row.mode);
    peerlink_t* L = row.linked ? n.link_between(a, b) : nullptr;
    if (row.linked) {
      ASSERT_NE(L, nullptr);
      n.e.peerlinks_selected = {L};
    } else {
      n.select({a, b});
    }
    const uint32_t link_flags = L ? L->flags : 0;
    for (radio_t* r : {a, b}) ASSERT_TRUE(r->config.copy(CFG_DB_ACTIVE, kBefore));
    const size_t steps = n.undo_steps();

    row.run(n.e);

    EXPECT_EQ(status_of(n.e), row.status);
    for (radio_t* r : {a, b}) {
      EXPECT_FALSE(r->config.differs(kBefore, CFG_DB_ACTIVE)) << r->details->get(RD_SERIAL);
      EXPECT_FALSE(r->config.exists("active~pending"));
    }
    if (L) {
      EXPECT_EQ(L->flags, link_flags);
      EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15002))["keytype"], "CCMP");
    }
    EXPECT_EQ(n.undo_steps(), steps);
  }
}

// The unit is all of the writes: a refusal on the second radio keeps the first radio's values
// too, and the same writes without the refused one are stored on both.
TEST(StoreRefusals, WritesOfSeveralRadiosAreOneUnit) {
  net n;
  radio_t* a = n.add(15001);
  radio_t* b = n.add(15002);
  const std::string before = a->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT");
  config_refusal_t refused;
  EXPECT_FALSE(config_writes_apply({{a, "wlan0_AP_BCNINT", "300", {}},
                                    {b, "wlan0_AP_BCNINT", "400", {}},
                                    {b, "wlan0_AP_BCNRAND", "maybe", {}}},
                                   &refused));
  EXPECT_EQ(refused.radio, b);
  EXPECT_EQ(config_refusal_text(refused), "ERROR: radio Z-TVN-15002 wlan0_AP_BCNRAND --> maybe: failed validation");
  EXPECT_EQ(a->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT"), before);
  EXPECT_EQ(b->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT"), before);
  // A check alone stores nothing either.
  EXPECT_TRUE(config_writes_check({{a, "wlan0_AP_BCNINT", "300", {}}}));
  EXPECT_EQ(a->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT"), before);

  ASSERT_TRUE(a->config.copy(CFG_DB_ACTIVE, kBefore));
  EXPECT_TRUE(config_writes_apply({{a, "wlan0_AP_BCNINT", "300", {}}, {b, "wlan0_AP_BCNINT", "400", {}}}));
  EXPECT_TRUE(a->config.differs(kBefore, CFG_DB_ACTIVE));
  EXPECT_EQ(a->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT"), "300");
  EXPECT_EQ(b->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT"), "400");

  // A refused list piece is named by the store; the table keeps its rows. Secrets stay hidden.
  ASSERT_TRUE(a->config.setlist(CFG_DB_ACTIVE, "sp0_DESTIPS", "entry", "10.9.9.9", " "));
  EXPECT_FALSE(config_writes_apply({{a, "sp0_DESTIPS", "10.1.1.1 nowhere", "entry"}}, &refused));
  EXPECT_EQ(config_refusal_text(refused), "ERROR: radio Z-TVN-15001 sp0_DESTIPS_entry --> nowhere: failed validation");
  std::string list;
  a->config.getlist(CFG_DB_ACTIVE, "sp0_DESTIPS", "entry", " ", list);
  EXPECT_EQ(list, "10.9.9.9");
  EXPECT_FALSE(config_writes_apply({{a, "wlan0_vdl_psk", "H::ZZ", {}}}, &refused));
  EXPECT_EQ(config_refusal_text(refused), "ERROR: radio Z-TVN-15001 wlan0_vdl_psk --> (hidden): failed validation");
}

// Network values a radio's store refuses (a 33-character SSID encodes as the null marker): a
// radio that would be adopted stays where it is, and a factory default gives the radio its old
// values back.
TEST(StoreRefusals, AdoptionAndFactoryDefaultKeepTheRadioWhole) {
  net n;
  n.e.global_details = nm_test::details_of("K63An", std::string(33, 's'), "2437", "20");
  radio_t* a = n.add(15001);
  ASSERT_TRUE(a->db_set("wlan0_AP_BCNINT", "333"));
  ASSERT_TRUE(a->config_commit());
  ASSERT_TRUE(a->config.copy(CFG_DB_ACTIVE, kBefore));
  const std::string refusal = "Status: ERROR: radio Z-TVN-15001 wlan0_SSID --> __MAGIC_NULL__: failed validation";
  EXPECT_FALSE(n.e.radio_move_ready(a));
  EXPECT_EQ(status_of(n.e), refusal);
  EXPECT_FALSE(a->config.differs(kBefore, CFG_DB_ACTIVE));

  n.select({a});
  const size_t steps = n.undo_steps();
  n.e.menu_factory_default_selected_radios_action();
  EXPECT_EQ(status_of(n.e), refusal);
  EXPECT_EQ(a->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT"), "333");
  EXPECT_FALSE(a->config.differs(kBefore, CFG_DB_ACTIVE));
  EXPECT_EQ(n.undo_steps(), steps);
}

}  // namespace
