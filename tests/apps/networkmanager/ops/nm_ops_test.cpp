// Bulk edits, global settings, the linking switch, conversion, factory default, new radios and
// the storing of peer lists, on editor fixtures with the dialogs and prompts scripted.
#include <gtest/gtest.h>

#include "../nm_net_fixture.h"
#include "editor/dialogs.h"
#include "editor/radio_ops.h"
#include "shell/prompts.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTest>

#include "../nm_test_util.h"
#include "ops_scripted.h"
#include "controls/estatusbar.h"
#include "radio/model.h"

namespace {

using nm_test::net;
using nm_test::wlan0_of;

// Runs the editor's menu actions on fixture radios and compares the active configuration, details,
// link flags, status line and undo history before and after. Dialogs are answered by handlers that
// check the values offered and return scripted ones, so a handler has to be set and the radios or
// links selected before the action is called. Where a test prepares configuration values that an
// undo must bring back, it commits them before taking the step count. Most results are read
// through active(), which sees only the active database, not the details kept beside it.
std::string active(radio_t* r, const std::string& key) { return r->config.get(CFG_DB_ACTIVE, key); }

using nm_ops_test::scripted;
using nm_ops_test::status_of;

// The selection starts with a bridge, so the offered values prove that the dialog is filled from
// the first AP_VDLINK radio and not simply from the first one selected. The bridge must come out
// with its passphrase unchanged.
TEST(BulkVdl, DialogOnceFromTheFirstVdlRadioAndOneUndo) {
  scripted s;
  net n;
  radio_t* bridge = n.add(15001, {}, "AP_BRIDGE");
  radio_t* v1 = n.add(15002, {}, "AP_VDLINK");
  radio_t* v2 = n.add(15003, {}, "AP_VDLINK");
  // Dual-stream radios: rate 12 is one they can run.
  for (radio_t* r : {v1, v2}) r->details->set_model("K63An-mm");
  ASSERT_TRUE(v1->db_setlist("wlan0_vdl_htrates", "rate", "6 12 24", " "));
  // The T:: prefix marks a key stored as text. It is taken off before the dialog sees the key,
  // which is why the handler expects the bare letters.
  ASSERT_TRUE(v1->db_set("wlan0_vdl_psk", "T::abcdefghijklmnopqrstuvw"));
  ASSERT_TRUE(v1->config_commit());
  const std::string bridge_psk = active(bridge, "wlan0_vdl_psk");
  int shown = 0;
  frm_diag_vdl_editor_opener().set([&](const vdl_editor_request& r) {
    ++shown;
    EXPECT_EQ(r.values.at("htrates"), "6 12 24");
    EXPECT_EQ(r.values.at("psk"), "abcdefghijklmnopqrstuvw");
    vdl_editor_result out{false, r.values};
    out.values["htrates"] = "6 12";
    out.values["psk"] = "abcdefgh";
    out.values["timeout"] = "77";
    return out;
  });
  n.select({bridge, v1, v2});
  const size_t steps = n.undo_steps();
  n.e.pmenu_radio_bulk_vdl_settings();
  EXPECT_EQ(shown, 1);
  // Both radios end with the same values although only v1's were offered. The new passphrase is
  // stored in the H:: form, one hex pair per character: 'a' is 61 and 'h' is 68.
  for (radio_t* r : {v1, v2}) {
    std::string rates;
    r->config.getlist(CFG_DB_ACTIVE, "wlan0_vdl_htrates", "rate", " ", rates);
    EXPECT_EQ(rates, "6 12");
    EXPECT_EQ(active(r, "wlan0_vdl_psk"), "H::61:62:63:64:65:66:67:68");
    EXPECT_EQ(active(r, "wlan0_vdl_timeout"), "77");
  }
  EXPECT_EQ(active(bridge, "wlan0_vdl_psk"), bridge_psk);
  EXPECT_EQ(status_of(n.e), "Status: Done Bulk Radio Settings");
  // Two radios were changed but the history grows by one, so a single undo below has to restore
  // them both.
  EXPECT_EQ(n.undo_steps(), steps + 1);
  n.e.menu_undo_action();
  EXPECT_EQ(active(v1, "wlan0_vdl_psk"), "T::abcdefghijklmnopqrstuvw");
  EXPECT_NE(active(v2, "wlan0_vdl_timeout"), "77");
}

// A radio's own passphrase of 8-bit bytes goes back as it was while other values change; another
// radio cannot take it.
TEST(BulkVdl, AnUntouchedEightBitPassphraseStaysAndTheOtherValuesAreStored) {
  scripted s;
  net n;
  radio_t* v1 = n.add(15002, {}, "AP_VDLINK");
  radio_t* v2 = n.add(15003, {}, "AP_VDLINK");
  // Thirteen bytes, four of them above 7F. The length is within 8 to 63, so a refusal can only
  // come from the characters and not from the size.
  const std::string bytes = "Gr\xfcn\xe4Ko-\x80\xff-12";
  ASSERT_TRUE(v1->db_set("wlan0_vdl_psk", hexkey_encode_any(bytes)));
  ASSERT_TRUE(v1->config_commit());
  const std::string stored = active(v1, "wlan0_vdl_psk");
  const std::string v2_psk = active(v2, "wlan0_vdl_psk");
  // This handler serves both rounds. It returns the passphrase exactly as offered, so only the
  // timeout differs from what v1 already holds.
  frm_diag_vdl_editor_opener().set([&](const vdl_editor_request& r) {
    EXPECT_EQ(r.values.at("psk"), bytes);
    vdl_editor_result out{false, r.values};
    out.values["timeout"] = "77";
    return out;
  });
  n.select({v1});
  n.e.pmenu_radio_bulk_vdl_settings();
  EXPECT_EQ(active(v1, "wlan0_vdl_psk"), stored);
  EXPECT_EQ(active(v1, "wlan0_vdl_timeout"), "77");
  EXPECT_EQ(status_of(n.e), "Status: Done Bulk Radio Settings");

  // v1 comes first, so its passphrase is offered again. v1 could keep what it has, but v2 would
  // have to take the 8-bit bytes as a new passphrase, which is refused with its own key left in
  // place.
  n.select({v1, v2});
  n.e.pmenu_radio_bulk_vdl_settings();
  EXPECT_EQ(active(v2, "wlan0_vdl_psk"), v2_psk);
  EXPECT_NE(status_of(n.e).find("the passphrase must be 8 to 63 ASCII characters"), std::string::npos) << status_of(n.e);
}

TEST(BulkVdl, PskInNeitherFormIsOfferedEmpty) {
  scripted s;
  net n;
  radio_t* v1 = n.add(15002, {}, "AP_VDLINK");
  // Starts as something other than empty, so the later comparison with "" also proves that the
  // dialog was opened.
  std::string offered = "x";
  frm_diag_vdl_editor_opener().set([&](const vdl_editor_request& r) {
    offered = r.values.at("psk");
    // The first member set to true means the dialog was cancelled; the handlers that return false
    // there have their values applied.
    return vdl_editor_result{true, {}};
  });
  // The schema's default key is in the H:: form; a plain text is neither.
  ASSERT_TRUE(v1->db_set("wlan0_vdl_psk", "plain-text-key-of-26-chars"));
  n.select({v1});
  n.e.pmenu_radio_bulk_vdl_settings();
  EXPECT_EQ(offered, "");
  EXPECT_EQ(active(v1, "wlan0_vdl_psk"), "plain-text-key-of-26-chars");  // cancelled: unchanged
  EXPECT_EQ(status_of(n.e), "Status: Done Bulk Radio Settings");
}

TEST(BulkBeacon, PerRadioStepsAndAPlainInterval) {
  struct row {
    const char* per_radio;
    std::vector<std::string> expected;
  };
  // With PER_RADIO on, the step is added before the first radio is written: 100 + 10 = 110, then
  // 120 and 130. With it off, STEP is still 10 but ignored, and all three get 100. The differing
  // case of "TRUE" and "false" shows that the upper-case spelling is understood too.
  for (const row& c : {row{"TRUE", {"110", "120", "130"}}, row{"false", {"100", "100", "100"}}}) {
    scripted s;
    net n;
    std::vector<radio_t*> rs = {n.add(15001), n.add(15002), n.add(15003)};
    frm_diag_bulk_beacon_settings_opener().set([&](const bulk_beacon_request& r) {
      EXPECT_EQ(r.radios, 3);
      EXPECT_EQ(r.values.count("AP_BCNINT"), 1u);
      return bulk_beacon_result{false, {{"AP_BCNRAND", "true"}, {"AP_BCNINT", "100"}, {"PER_RADIO", c.per_radio},
                                        {"NUM_RADIOS", "3"}, {"STEP", "10"}}};
    });
    n.select({rs[0], rs[1], rs[2]});
    n.e.pmenu_radio_bulk_beacon_settings();
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(active(rs[i], "wlan0_AP_BCNINT"), c.expected[i]) << c.per_radio << " " << i;
      EXPECT_EQ(active(rs[i], "wlan0_AP_BCNRAND"), "true");
    }
  }
}

TEST(BulkBeacon, ANotReadySecondRadioStopsThere) {
  scripted s;
  net n;
  std::vector<radio_t*> rs = {n.add(15001), n.add(15002), n.add(15003)};
  // Without its active database the second radio counts as not ready. The radios are handled in
  // selection order, so the first has its new interval by then and keeps it, while the third is
  // never reached.
  rs[1]->config.destroy(CFG_DB_ACTIVE);
  const std::string third = active(rs[2], "wlan0_AP_BCNINT");
  frm_diag_bulk_beacon_settings_opener().set([&](const bulk_beacon_request&) {
    return bulk_beacon_result{false, {{"AP_BCNRAND", "false"}, {"AP_BCNINT", "321"}, {"PER_RADIO", "false"}, {"STEP", "0"}}};
  });
  n.select(rs);
  n.e.pmenu_radio_bulk_beacon_settings();
  EXPECT_EQ(active(rs[0], "wlan0_AP_BCNINT"), "321");
  EXPECT_EQ(active(rs[2], "wlan0_AP_BCNINT"), third);
  EXPECT_EQ(status_of(n.e), "Status: ERROR: radio Z-TVN-15002 config not ready(2)");
}

TEST(PeerLinks, ToggleWritesBothSidesAndBulkEditAnsweredNo) {
  scripted s;
  net n;
  radio_t* a = n.add(15001, {15002});
  radio_t* b = n.add(15002, {15001});
  peerlink_t* L = n.link_between(a, b);
  ASSERT_NE(L, nullptr);
  // The menu action flips the current state, so the link has to start enabled for the first call
  // to disable it and the second to enable it again.
  ASSERT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15002))["enable"], "true");
  n.e.peerlinks_selected = {L};
  n.e.pmenu_peerlink_disable();
  // A link is described by a row on each radio, keyed by the other radio's address. Both rows and
  // the flag on the link must agree, or the two ends would be configured differently.
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15002))["enable"], "false");
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15001))["enable"], "false");
  EXPECT_TRUE(L->flags & PEERLINK_DISABLED);
  n.e.pmenu_peerlink_disable();
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15001))["enable"], "true");
  EXPECT_FALSE(L->flags & PEERLINK_DISABLED);

  bool asked = false;
  // The question about path cost comes before the link editor. Answer 1 is No, and it reaches the
  // editor request as path_cost being false.
  orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& r) {
    asked = r.html.contains("path cost/length");
    return 1;  // No
  });
  frm_diag_link_editor_opener().set([&](const link_editor_request& r) {
    EXPECT_FALSE(r.path_cost);
    link_editor_result out{false, r.properties};
    // One set of properties is returned for both ends of the link. The cost and enable values may
    // be shared, but the mac must not be: copying it would make one radio's row name the wrong
    // peer.
    out.properties["enable"] = "false";
    out.properties["cost"] = "42";
    return out;
  });
  const size_t steps = n.undo_steps();
  n.e.pmenu_peerlink_bulk_edit();
  EXPECT_TRUE(asked);
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15002))["cost"], "42");
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15001))["cost"], "42");
  // Each row keeps its own peer's address.
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15001))["mac"], wlan0_of(15001));
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15002))["mac"], wlan0_of(15002));
  EXPECT_TRUE(L->flags & PEERLINK_DISABLED);
  EXPECT_EQ(n.undo_steps(), steps + 1);

  n.e.peerlinks_selected.clear();
  n.e.pmenu_peerlink_bulk_throttling();  // nothing selected: nothing changes
  EXPECT_EQ(n.undo_steps(), steps + 1);
}

TEST(GlobalSettings, OneUndoStepAndARefusedLongSsidChangesNothing) {
  scripted s;
  net n;
  n.e.global_details = nm_test::details_of("K63An", "old", "2437", "20");
  radio_t* a = n.add(15001);
  radio_t* b = n.add(15002);
  // One character over the 32 an SSID may have. The handler captures this variable by reference,
  // so assigning "new" further down changes its answer without installing another handler.
  std::string ssid = std::string(33, 's');
  frm_global_editor_opener().set([&](const global_editor_request& r) {
    EXPECT_EQ(r.ssid, "old");
    return global_editor_result{false, ssid, "2437", "40"};
  });
  const size_t steps = n.undo_steps();
  const std::string ssid_before = active(a, "wlan0_SSID");
  const std::string width_detail = a->details->get_rf_channel_width();
  // The store takes no null marker (the encoding of a 33-character SSID): nothing changes anywhere.
  n.e.menu_global_action();
  EXPECT_EQ(status_of(n.e), "Status: ERROR: radio Z-TVN-15001 wlan0_SSID --> __MAGIC_NULL__: failed validation");
  // The width of 40 was acceptable on its own, yet it must not be stored either: one refused value
  // holds back the whole edit, on both radios, in their details and in the global details.
  for (radio_t* r : {a, b}) {
    EXPECT_EQ(active(r, "wlan0_SSID"), ssid_before);
    EXPECT_EQ(active(r, "wlan0_RFWIDTH"), "20");
    EXPECT_EQ(r->details->get_rf_channel_width(), width_detail);
  }
  EXPECT_EQ(n.e.global_details.get_rf_ssid(), "old");
  EXPECT_EQ(n.undo_steps(), steps);

  ssid = "new";
  n.e.menu_global_action();
  for (radio_t* r : {a, b}) {
    // "new" in the H:: form: n is 6E, e is 65 and w is 77. The details keep the plain text, so the
    // two are compared with different strings.
    EXPECT_EQ(active(r, "wlan0_SSID"), "H::6E:65:77");
    EXPECT_EQ(active(r, "wlan0_RFWIDTH"), "40");
    EXPECT_EQ(r->details->get_rf_ssid(), "new");
  }
  EXPECT_EQ(n.undo_steps(), steps + 1);
  n.e.menu_undo_action();
  EXPECT_EQ(n.e.global_details.get_rf_ssid(), "old");
  EXPECT_EQ(n.e.global_details.get_rf_channel_width(), "20");
  EXPECT_NE(active(b, "wlan0_RFWIDTH"), "40");
  // Unchanged values: nothing recorded.
  frm_global_editor_opener().set([&](const global_editor_request& r) {
    return global_editor_result{false, r.ssid, r.frequency, r.channel_width};
  });
  n.e.menu_global_action();
  // The undo above took back the one recorded step, so the count is at its starting value again
  // and stays there when the dialog returns what it was given.
  EXPECT_EQ(n.e.history.undo_stack_copy().size(), steps);
}

TEST(AllowLinking, SwitchSetsAndClearsTheBlockOnVdlRadiosOnly) {
  net n;
  radio_t* v = n.add(15001, {}, "AP_VDLINK");
  radio_t* b = n.add(15002, {}, "AP_BRIDGE");
  // The block is set on the bridge beforehand so that the test can see it being cleared. Switching
  // linking off sets the block on the AP_VDLINK radio and removes it from the other one.
  b->flags |= RS_LINKING_BLOCKED;
  n.e.vdl_allow_linking = true;
  n.e.menu_toggler_vintro_direct_link_allow_linking();
  EXPECT_TRUE(v->flags & RS_LINKING_BLOCKED);
  EXPECT_FALSE(b->flags & RS_LINKING_BLOCKED);
  n.e.menu_toggler_vintro_direct_link_allow_linking();
  EXPECT_FALSE(v->flags & RS_LINKING_BLOCKED);
}

// A conversion changes the radio's wlan0 address, and the linked radio's peer row is keyed by that
// address. The row must move along with it, and a single undo has to restore both radios.
TEST(Conversion, DuplicateEndingsAndThePeerRowRewritten) {
  scripted s;
  net n;
  n.e.model_choices = {{1, "K63An"}};
  n.e.model_kinds = 1;
  radio_t* a = n.add(15001, {15002});
  radio_t* b = n.add(15002, {15001});
  radio_t* c = n.add(22345);
  frm_diag_new_radio_opener().set([](const new_radio_request& r) {
    EXPECT_EQ(r.title, "Convert");
    // Returns model choice 1, the K63An entered in model_choices above, and the number 12345.
    return new_radio_result{true, 1, 12345};
  });
  n.select({a});
  const size_t steps = n.undo_steps();
  n.e.menu_convert_serial_or_dummy_radio_action();  // 22345 does not end with 12345
  const std::string prefix = orvane::model_t("K63An").serial_prefix;
  EXPECT_EQ(a->details->get_serial(), prefix + "12345");
  EXPECT_EQ(a->details->get(RD_WLAN0_MAC), wlan0_of(12345));
  EXPECT_EQ(active(a, "wlan0_HWADDR"), wlan0_of(12345));
  EXPECT_EQ(a->details->get(RD_VERSION), "UNKNOWN");
  // An empty result means there is no row under the old address, so the row was moved and not
  // copied.
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15001)).size(), 0u);
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(12345))["mac"], wlan0_of(12345));
  EXPECT_EQ(n.undo_steps(), steps + 1);
  n.e.menu_undo_action();
  EXPECT_EQ(a->details->get_serial(), "TVN-15001");
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15001))["mac"], wlan0_of(15001));

  // Now a radio ends with 12345: refused, and the go-to prompt offered.
  n.e.radios_selected.clear();
  // Only the serial detail is set here, without a conversion. That is enough for 12345 to count as
  // taken, so c has to keep its serial.
  a->details->set(RD_SERIAL, "TVN-12345");
  n.select({c});
  n.e.menu_convert_serial_or_dummy_radio_action();
  EXPECT_EQ(status_of(n.e), "Status: Radio already exists");
  EXPECT_EQ(c->details->get_serial(), "TVN-22345");
}

// Defaults are not taken from the schema alone: the SSID and channel come from the editor's global
// details, here "net" and 2412. The link disappears with the radios' old settings, and one undo
// must bring back both the settings and the link.
TEST(FactoryDefault, TwoLinkedRadiosOneStepAndARadioWithoutSchema) {
  net n;
  n.e.global_details = nm_test::details_of("K63An", "net", "2412", "20");
  radio_t* a = n.add(15001, {15002});
  radio_t* b = n.add(15002, {15001});
  ASSERT_TRUE(a->db_set("wlan0_AP_BCNINT", "333"));
  ASSERT_TRUE(a->config_commit());
  ASSERT_EQ(n.e.peerlinks.size(), 1u);
  n.select({a, b});
  const size_t steps = n.undo_steps();
  n.e.menu_factory_default_selected_radios_action();
  EXPECT_TRUE(n.e.peerlinks.empty());
  EXPECT_NE(active(a, "wlan0_AP_BCNINT"), "333");
  EXPECT_EQ(active(a, "wlan0_SSID"), hexkey_encode("net"));
  EXPECT_EQ(active(b, "wlan0_AP_CHANNEL"), "2412");
  EXPECT_EQ(n.undo_steps(), steps + 1);
  n.e.menu_undo_action();
  EXPECT_EQ(active(a, "wlan0_AP_BCNINT"), "333");
  EXPECT_EQ(n.e.peerlinks.size(), 1u);

  // No schema for the model: the radio keeps its text, flagged missing.
  radio_t* x = n.add(15003);
  // Leaves only the text: there is no active database, and the schema detail holds the null
  // marker. Defaulting cannot build a new configuration from that, so the old text must survive.
  x->config.destroy(CFG_DB_ACTIVE);
  x->config_text = "KEPT='1'\n";
  x->details->set(RD_MODEL_SCHEMA, MAGIC_NULL);
  n.e.radios_selected.clear();
  n.select({x});
  n.e.menu_factory_default_selected_radios_action();
  EXPECT_EQ(x->config_text, "KEPT='1'\n");
  EXPECT_TRUE(x->flags & RS_CONFIG_MISSING);
  EXPECT_EQ(status_of(n.e), "Status: ERROR: Failed to default radio(1) Z-TVN-15003");
}

TEST(NewRadios, DummyNumbersMacsAndAddresses) {
  scripted s;
  delete nm_test::radio_details(1);  // registers the schemas
  net n;
  n.e.model_choices = {{1, "K63An"}};
  n.e.model_kinds = 1;
  n.e.menu_new_dummy_radio_action();
  ASSERT_EQ(n.e.radio_index.size(), 1u);
  radio_t* d1 = n.e.radio_index.back().radio;
  EXPECT_EQ(d1->details->get_serial(), "D-00001");
  EXPECT_EQ(d1->details->get(RD_ETH0_MAC), "03:00:00:00:00:04");
  EXPECT_EQ(d1->details->get(RD_WLAN1_MAC), "03:00:00:00:00:07");
  EXPECT_EQ(d1->details->get(RD_IP), "172.16.1.100");
  EXPECT_EQ(active(d1, "eth0_HWADDR"), "03:00:00:00:00:04");
  EXPECT_TRUE(d1->flags & RS_DUMMY);
  EXPECT_EQ(n.undo_steps(), 1u);

  struct row {
    std::vector<int> order;
    const char* next;
  };
  // The new number follows the dummy added last and steps past numbers in use. After 1, 7 it is 8,
  // so gaps are not filled; after 7, 1 it is 2, so the highest number does not decide; after 2, 1
  // the 2 is taken, which gives 3.
  for (const row& c : {row{{1, 7}, "D-00008"}, row{{7, 1}, "D-00002"}, row{{2, 1}, "D-00003"}}) {
    net m;
    m.e.model_choices = {{1, "K63An"}};
    m.e.model_kinds = 1;
    for (int k : c.order) m.e.radio_create(1, k, true);
    m.e.menu_new_dummy_radio_action();
    EXPECT_EQ(m.e.radio_index.back().radio->details->get_serial(), c.next) << c.order[0];
  }
  for (auto [number, ip] : std::vector<std::pair<int, std::string>>{
           {14000, "172.16.1.240"}, {15500, "172.16.1.255"}, {15600, "172.16.2.0"}, {77999, "172.16.4.111"}})
    EXPECT_EQ(radio_placeholder_ip(number), ip) << number;
}

TEST(NewRadios, RealRadioDuplicateAndGoTo) {
  scripted s;
  net n;
  n.e.model_choices = {{1, "K63An"}};
  n.e.model_kinds = 1;
  radio_t* other = n.add(15002);
  // The handler stays installed and gives 14000 each time, so the first call creates the radio and
  // the later ones run into it as a duplicate.
  frm_diag_new_radio_opener().set([](const new_radio_request&) { return new_radio_result{true, 1, 14000}; });
  n.e.menu_new_radio_action();
  radio_t* made = n.e.radio_index.back().radio;
  EXPECT_EQ(made->details->get_serial(), orvane::model_t("K63An").serial_prefix + "14000");
  EXPECT_EQ(made->details->get(RD_ETH0_MAC), nm_test::serial_mac(14000, 0));
  EXPECT_EQ(made->details->get(RD_IP), "172.16.1.240");
  // A new radio goes to the front of radios but to the back of radio_index, so the two lists must
  // not be assumed to have the same order.
  EXPECT_EQ(n.e.radios.front(), made);
  for (int answer : {1, 0}) {  // Cancel, then OK
    n.e.radios_selected.clear();
    n.select({other});
    orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request&) { return answer; });
    n.e.menu_new_radio_action();
    EXPECT_EQ(status_of(n.e), "Status: Radio already exists");
    EXPECT_EQ(n.e.radio_index.size(), 2u);
    // Going to the existing radio happens later, from a timed callback registered under the
    // address of radio_index. Reading the selection before it has run would still show the old
    // one, even after OK.
    QTRY_VERIFY_WITH_TIMEOUT(!n.e.time_callback_armed(&n.e.radio_index), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(n.e.radios_selected.front(), answer == 0 ? made : other) << answer;
  }
  // Undo removes it in one step.
  n.e.menu_undo_action();
  // The refused attempts recorded nothing, so the newest step is still the creation, and undoing
  // it leaves only the radio added by the fixture.
  EXPECT_EQ(n.e.radio_index.size(), 1u);
}

TEST(Monitoring, PeerListsByUpperCaseConfigMacAndStopEmptiesThem) {
  net n;
  radio_t* a = n.add(15001);
  radio_t* b = n.add(15002);
  // The same address as the number in list.mac below, but written in upper case and stored as
  // wlan1's, so the lookup must neither depend on letter case nor stop at wlan0.
  const std::string upper = "02:AB:CD:00:00:09";
  ASSERT_TRUE(b->db_set("wlan1_HWADDR", upper));
  orvane::peer_list_t list;
  list.mac = 0x02ABCD000009ull;
  list.list_type = 4;
  list.records.resize(2);
  const uint64_t before = n.e.refresh_posts.load();
  EXPECT_FALSE(n.e.peerinfos_add(&list));
  EXPECT_EQ(b->peerinfo_kind4.size(), 2u);
  EXPECT_TRUE(a->peerinfo_kind4.empty());
  // No radio has this address. The list must be dropped without being stored, and without posting
  // a refresh, which the counter read just below shows.
  list.mac = 0x02ABCD0000FFull;  // nobody's
  list.list_type = 1;
  const uint64_t posts = n.e.refresh_posts.load();
  n.e.peerinfos_add(&list);
  EXPECT_TRUE(b->peerinfo_kind1.empty());
  EXPECT_EQ(n.e.refresh_posts.load(), posts);
  (void)before;
  // The toggle arms the tick, whose first peer-list request goes out 1 ms later.
  int polls = 0;
  // Takes the place of the real sending, so requests are only counted. The connection is null
  // because the request is a broadcast and not meant for one radio; the packet is tested before
  // its command byte is read.
  n.e.when_send = [&](orvane::conninfo_t* c, orvane::epacket* p) {
    EXPECT_EQ(c, nullptr);
    if (p && p->data[orvane::EPACKET_CMD_OFFSET] == orvane::OP_PEERS) ++polls;
  };
  n.e.monitoring_toggle();
  EXPECT_TRUE(n.e.monitoring);
  QTRY_COMPARE_WITH_TIMEOUT(polls, 1, 5000);
  n.e.monitoring_toggle();
  EXPECT_FALSE(n.e.monitoring);
  // The list was stored before monitoring was switched on, and stopping clears it all the same.
  EXPECT_TRUE(b->peerinfo_kind4.empty());
}

}  // namespace
