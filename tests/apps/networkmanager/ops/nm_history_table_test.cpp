// Every kind of edit undone, redone and undone again gives the whole model back; the saved and
// reloaded network is the edited one; news from the radios is never undone; a load whose stored
// text does not restore keeps it; a radio leaving the network leaves every waiting list.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "cfgdb/eio.h"
#include "common/egzip.h"
#include "model/history_entries.h"
#include "../nm_net_fixture.h"
#include "../nm_test_util.h"
#include "ops_scripted.h"

namespace {

using nm_ops_test::scripted;
using nm_ops_test::status_of;
using nm_test::net;
using nm_test::wlan0_of;

// Runs edits on a small network of four radios and compares copies of the model taken before and
// after undo, redo and save. The copies hold serials and values instead of pointers, so they stay
// comparable when links or radios are made again. One parameterised test walks a table of edits;
// the tests after it feed in what comes from outside the history, such as discovery answers,
// fetched configurations and stored texts. The two bits below are masked out of a radio's flags,
// so selecting a radio for an edit does not count as a change.
constexpr uint32_t kViewBits = RS_SELECTED | RS_CONNECTING;

// What the user sees and saves of one radio.
struct radio_state {
  std::string serial;
  double x = 0, y = 0;
  uint32_t flags = 0;
  radio_config_state_t config;
  std::string ssid, version;
  // Positions are compared as exact doubles, so an undo has to put back the stored coordinates
  // themselves, not recomputed ones.
  bool operator==(const radio_state&) const = default;
};

// One link: its ends by serial and its flags without the selection.
using link_state = std::tuple<std::string, std::string, uint64_t, uint64_t, uint32_t>;

// Radios keep the order of the editor's index while links are sorted, so a removed radio that
// comes back at another index counts as a difference.
struct model_state {
  std::vector<radio_state> radios;
  std::vector<link_state> links;
  bool operator==(const model_state&) const = default;
};

// Packs a configuration text as the gzip body that config_received() is given in these tests.
std::vector<uint8_t> gz(const std::string& text) {
  std::vector<uint8_t> out;
  EXPECT_EQ(orvane::gzip_deflate(text.data(), text.size(), 6, out), orvane::gzip_deflate_result::ok);
  return out;
}

// A link end without a radio, or a radio without details, becomes "-", so a half-open link still
// has a name that can be sorted and compared.
std::string serial_of(const radio_t* r) { return r && r->details ? r->details->get(RD_SERIAL) : "-"; }

// Copies the model into plain values. Radios in the index need their details, since the SSID and
// version are read straight from them.
model_state state_of(frm_network& e, bool with_flags = true) {
  model_state s;
  for (const radio_index_t& rec : e.radio_index) {
    radio_t* r = rec.radio;
    s.radios.push_back({serial_of(r), r->box.x(), r->box.y(), with_flags ? (r->flags & ~kViewBits) : 0u,
                        radio_config_state(r), r->details->get(RD_RF_SSID), r->details->get(RD_VERSION)});
  }
  for (peerlink_t* l : e.peerlinks)
    s.links.emplace_back(serial_of(l->radio1), serial_of(l->radio2), l->mac1, l->mac2, l->flags & ~PEERLINK_SELECTED);
  // Rebuilding may list the same links in another order; sorting keeps that from looking like a
  // change.
  std::sort(s.links.begin(), s.links.end());
  return s;
}

// Builds the text of a failure message and returns an empty string for equal models. Radios are
// paired by index up to the shorter list, so after a removal the later ones show as serial
// mismatches: 1,2,3 against 1,3 reports the count and then 2/3.
std::string describe(const model_state& a, const model_state& b) {
  std::string out;
  if (a.radios.size() != b.radios.size()) out += "radio count differs; ";
  for (std::size_t i = 0; i < std::min(a.radios.size(), b.radios.size()); ++i) {
    const radio_state &x = a.radios[i], &y = b.radios[i];
    if (x.serial != y.serial) out += "serial " + x.serial + "/" + y.serial + "; ";
    if (x.flags != y.flags) out += x.serial + " flags " + std::to_string(x.flags) + "/" + std::to_string(y.flags) + "; ";
    if (!(x.config == y.config)) out += x.serial + " config; ";
    if (x.x != y.x || x.y != y.y) out += x.serial + " position; ";
    if (x.ssid != y.ssid || x.version != y.version) out += x.serial + " details; ";
  }
  if (a.links != b.links) {
    out += "links differ:";
    for (const auto* m : {&a, &b}) {
      for (const link_state& l : m->links)
        out += " " + std::get<0>(l) + "-" + std::get<1>(l) + "/" + std::to_string(std::get<4>(l));
      out += " |";
    }
  }
  return out;
}

// The network as a save and a load give it again: the file's records fed to a fresh editor.
std::unique_ptr<frm_network> reloaded(frm_network& e) {
  // The round trip stays in memory: records are written to bytes, parsed back and added one by one
  // to a new editor. That editor shares nothing with the first, so later undos there leave it
  // alone. The caller owns it.
  network_file_content_t c = e.network_file_content();
  const std::string bytes = network_file_content_write(c);
  network_file_content_t back;
  std::string error;
  EXPECT_TRUE(network_file_content_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back, error));
  auto f = std::make_unique<frm_network>(nullptr, nullptr);
  for (network_file_radio_t& r : back.radios)
    f->radio_add(new orvane::eradiodetails(r.details), r.config_text, r.x, r.y, r.dummy);
  return f;
}

// Three linked radios and one whose mode has no built-in schema (its text is kept as stored).
struct plant {
  // The links form a chain a-b-c, with both ends naming each other as peers, and odd stands alone.
  // The radio pointers are taken once and still used after undo, so the tests rely on the history
  // giving back the same radio objects.
  net n;
  radio_t* a;
  radio_t* b;
  radio_t* c;
  radio_t* odd;
  plant() {
    n.e.model_choices = {{1, "K63An"}};
    n.e.model_kinds = 1;
    a = n.add(15001, {15002});
    b = n.add(15002, {15001, 15003});
    c = n.add(15003, {15002});
    n.e.radio_add(nm_test::radio_details(15009, "AP_P2MP"), "NICKNAME='kept'\nODD_KEY='1'\n", 700, 50, false);
    // radio_add() returns a message and not the radio, so the new one is fetched from the end of
    // the index.
    odd = n.e.radio_index.back().radio;
  }
  // Looks the link up at the time of the call, because links are made again when configurations
  // change and a stored pointer would go stale.
  peerlink_t* ab() { return n.link_between(a, b); }
};

// An edit must change the model and leave exactly one undo step, or the test stops before its
// first undo. The name becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
struct edit_case {
  const char* name;
  std::function<void(plant&)> edit;
};

const std::vector<edit_case>& edit_cases() {
  static const std::vector<edit_case> cases = {
      {"RadioEditorCommit",
       [](plant& p) {
         frm_diag_radio_editor_opener().set([](const radio_editor_request& r) {
           // The scripted editor writes into the radio while it is "open", so the action has to
           // find the change itself once the dialog returns and record it as a step.
           EXPECT_TRUE(r.radio->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.7.7.7"));
           return radio_editor_result{false};
         });
         p.n.select({p.a});
         p.n.e.pmenu_radio_edit();
         frm_diag_radio_editor_opener().set({});
       }},
      {"LinkDisable",
       [](plant& p) {
         p.n.e.peerlinks_selected = {p.ab()};
         p.n.e.pmenu_peerlink_disable();
       }},
      {"FactoryDefaultWithSchema",
       [](plant& p) {
         p.n.select({p.b});
         p.n.e.menu_factory_default_selected_radios_action();
       }},
      {"FactoryDefaultWithoutSchema",
       [](plant& p) {
         p.n.select({p.odd});
         p.n.e.menu_factory_default_selected_radios_action();
       }},
      {"ModeChange",
       [](plant& p) {
         // The entry must be created before the configuration is touched, because it keeps the
         // state that undo goes back to. Created after the reset, it would see no change.
         auto* entry = new historyentry_radio_update_t(p.c);
         ASSERT_TRUE(p.c->config_reset_active("STA_BRIDGE"));
         p.n.e.history_pending_add(entry);
         p.n.e.history_pending_push();
         // This edit goes past the menu actions, so the links are brought up to date by hand
         // before the test copies the model.
         p.n.e._update_links();
       }},
      {"RemoveRadio",
       [](plant& p) {
         // b is the middle of the chain, so its removal takes both links with it and undo has to
         // bring back the radio, its place in the index and the two links.
         p.n.select({p.b});
         p.n.e.menu_delete_selected_items_action();
       }},
      {"AddRadio",
       [](plant& p) {
         // 14000 is not among the serials of the plant, so the new radio does not collide with one
         // already there.
         frm_diag_new_radio_opener().set([](const new_radio_request&) { return new_radio_result{true, 1, 14000}; });
         p.n.e.menu_new_radio_action();
       }},
      {"ConvertRadio",
       [](plant& p) {
         frm_diag_new_radio_opener().set([](const new_radio_request&) { return new_radio_result{true, 1, 12345}; });
         p.n.select({p.a});
         p.n.e.menu_convert_serial_or_dummy_radio_action();
       }},
      {"AutoPlace", [](plant& p) { p.n.e.menu_auto_place_radios_action(); }},
      {"BulkBeacon",
       [](plant& p) {
         frm_diag_bulk_beacon_settings_opener().set([](const bulk_beacon_request&) {
           return bulk_beacon_result{false, {{"AP_BCNRAND", "false"}, {"AP_BCNINT", "200"}, {"PER_RADIO", "false"}, {"STEP", "0"}}};
         });
         // One answer changes two radios, yet it has to become a single step that undo takes back
         // from both.
         p.n.select({p.a, p.b});
         p.n.e.pmenu_radio_bulk_beacon_settings();
       }},
      {"BulkThrottling",
       [](plant& p) {
         frm_diag_link_bulk_throttle_opener().set([](const link_bulk_throttle_request&) {
           return link_bulk_throttle_result{false, {{"inthrottletarget", "5000"}}};
         });
         // The throttle value is written at both ends of the link, so this one step covers the
         // configurations of a and b.
         p.n.e.peerlinks_selected = {p.ab()};
         p.n.e.pmenu_peerlink_bulk_throttling();
       }},
  };
  return cases;
}

class EveryEdit : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryEdit, UndoRedoUndoGiveTheModelBackAndSaveLoadKeepsIt) {
  scripted s;
  const edit_case& k = edit_cases()[GetParam()];
  plant p;
  const model_state before = state_of(p.n.e);
  // Steps are counted from here, so whatever building the plant left in the history does not
  // matter.
  const std::size_t steps = p.n.undo_steps();
  k.edit(p);
  p.n.e.radios_selected.clear();
  // With no new step the undo below would take back something else, and with two a single undo
  // would stop half-way.
  ASSERT_EQ(p.n.undo_steps(), steps + 1) << k.name << ": " << status_of(p.n.e);
  const model_state after = state_of(p.n.e);
  // Without this check an edit that did nothing would pass the comparisons that follow.
  ASSERT_FALSE(after == before) << k.name << " changed nothing";
  // Saved and loaded while the edit is still in place; the undo that follows would take it out of
  // the file.
  const std::unique_ptr<frm_network> saved = reloaded(p.n.e);

  p.n.e.menu_undo_action();
  EXPECT_TRUE(state_of(p.n.e) == before) << k.name << " undo: " << describe(state_of(p.n.e), before);
  p.n.e.menu_redo_action();
  EXPECT_TRUE(state_of(p.n.e) == after) << k.name << " redo: " << describe(state_of(p.n.e), after);
  // The second undo catches an entry that loses its older state when it is redone.
  p.n.e.menu_undo_action();
  EXPECT_TRUE(state_of(p.n.e) == before) << k.name << " undo again: " << describe(state_of(p.n.e), before);

  // The file holds the edit: the reloaded network is the edited one (links with their enable
  // state, positions) and a second save writes the same stored texts.
  model_state edited = after, loaded = state_of(*saved);
  // Only the links decide the next check. Blanking flags and configuration keeps describe() from
  // filling its message with differences that are not being tested there.
  for (auto* m : {&edited, &loaded})
    for (radio_state& r : m->radios) {
      r.flags = 0;
      r.config = {};
    }
  EXPECT_TRUE(edited.links == loaded.links) << k.name << ": " << describe(loaded, edited);
  // The last undo left the editor without the edit, so it is redone before its file content is
  // compared with the reloaded one.
  p.n.e.menu_redo_action();
  const network_file_content_t first = p.n.e.network_file_content(), second = saved->network_file_content();
  // The loop indexes both lists by the first one's size, so unequal counts must stop the test
  // here.
  ASSERT_EQ(first.radios.size(), second.radios.size()) << k.name;
  for (std::size_t i = 0; i < first.radios.size(); ++i) {
    EXPECT_EQ(first.radios[i].config_text, second.radios[i].config_text) << k.name << " " << i;
    EXPECT_EQ(first.radios[i].x, second.radios[i].x) << k.name << " " << i;
  }
}

// The range has to match the table: 11 cases, indexes 0 to 10. A case added without raising the
// end would not run, and an end set too high would read past the table.
INSTANTIATE_TEST_SUITE_P(History, EveryEdit, ::testing::Range<std::size_t>(0, 11),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                           return std::string(edit_cases()[i.param].name);
                         });

TEST(HistoryNews, FactoryDefaultUndoKeepsAStoredTextWithoutSchema) {
  scripted s;
  plant p;
  p.n.select({p.odd});
  p.n.e.menu_factory_default_selected_radios_action();
  // Shows that the factory default did create an active database, so the undo has one to take away
  // again.
  EXPECT_TRUE(p.odd->config.exists(CFG_DB_ACTIVE));
  p.n.e.menu_undo_action();
  EXPECT_EQ(p.odd->config_text, "NICKNAME='kept'\nODD_KEY='1'\n");
  EXPECT_FALSE(p.odd->config.exists(CFG_DB_ACTIVE));
  EXPECT_TRUE(p.odd->flags & RS_CONFIG_MISSING);
  const network_file_content_t c = p.n.e.network_file_content();
  bool found = false;
  for (const network_file_radio_t& r : c.radios)
    if (r.details.get(RD_SERIAL) == "TVN-15009") {
      found = true;
      EXPECT_EQ(r.config_text, "NICKNAME='kept'\nODD_KEY='1'\n");
    }
  // Without this flag a radio missing from the file would pass, as the loop would compare nothing.
  EXPECT_TRUE(found);
}

TEST(HistoryNews, ModeChangeGivesBothDatabasesTheNewSchema) {
  plant p;
  auto* entry = new historyentry_radio_update_t(p.c);
  ASSERT_TRUE(p.c->config_reset_active("STA_BRIDGE"));
  p.n.e.history_pending_add(entry);
  p.n.e.history_pending_push();
  const radio_config_state_t st = radio_config_state(p.c);
  // The reset is called once, on the active database, yet both entries must end on one schema.
  EXPECT_EQ(st.dbs[1].schema, st.dbs[2].schema);
  // An editor session that changes nothing adds no step.
  historyentry_radio_update_t nothing(p.c);
  // The entry compares the radio with its state at construction. It lives on the stack because it
  // is not handed to the history, unlike the one made with new above.
  EXPECT_FALSE(nothing._changed());
  p.n.e.menu_undo_action();
  EXPECT_EQ(radio_config_get(p.c, CFG_KEY_AVS_MODE), "AP_BRIDGE");
  const radio_config_state_t back = radio_config_state(p.c);
  EXPECT_EQ(back.dbs[1].schema, back.dbs[2].schema);
}

TEST(HistoryNews, DiscoveryAndAGetAreNotUndone) {
  plant p;
  // The step is recorded before the news arrives, so an undo that put back the whole radio would
  // also bring back the old version and address.
  auto* entry = new historyentry_radio_update_t(p.a);
  ASSERT_TRUE(p.a->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.1.1.1"));
  p.n.e.history_pending_add(entry);
  p.n.e.history_pending_push();
  // Discovery news: a new firmware and address.
  auto* d = nm_test::radio_details(15001, "AP_BRIDGE", "K63An", "10.9.9.9");
  d->set(RD_VERSION, "202501010000");
  d->set(RD_IP, "10.9.9.9");
  // The serial is already in the network, so this updates radio a and does not add another.
  p.n.e.radio_add(d);
  p.n.e.menu_undo_action();
  EXPECT_EQ(p.a->details->get(RD_VERSION), "202501010000");
  EXPECT_EQ(p.a->details->get(RD_IP), "10.9.9.9");
  EXPECT_EQ(radio_config_get(p.a, "br0_IPADDR"), "172.16.8.101");  // the edit itself went back
  // Puts the edit back, so an applied step is in place when the fetched configuration arrives.
  p.n.e.menu_redo_action();

  // A Get: the fetched configuration stays through undo and redo.
  const std::string fetched = nm_test::config_text(15001, "AP_BRIDGE", {15002});
  const std::vector<uint8_t> body = gz(fetched);
  p.n.e.config_received(p.a, body.data(), body.size());
  const radio_config_state_t got = radio_config_state(p.a);
  // The state kept from before the edit is older than the fetched configuration and must not
  // replace it.
  p.n.e.menu_undo_action();
  EXPECT_TRUE(radio_config_state(p.a) == got);
  EXPECT_EQ(p.a->details->get(RD_VERSION), "202501010000");
}

TEST(HistoryNews, AGetNamesTheValuesItRefused) {
  plant p;
  std::string text = nm_test::config_text(15001, "AP_BRIDGE", {15002});
  // The hostname of 31 characters is the value the radio's schema refuses. The key line is there
  // for its value, which must stay out of the status line and the console whether or not it is
  // accepted.
  text += "ADMIN_HOSTNAME='" + std::string(31, 'h') + "'\nwlan0_WPA_PSK='secret-words-here'\n";
  const std::vector<uint8_t> body = gz(text);
  nm_test::capture_fd out(1);
  p.n.e.config_received(p.a, body.data(), body.size());
  // Read straight after the call and before the checks, whose own failure output would go to the
  // same descriptor.
  const std::string console = out.text();
  const std::string line = status_of(p.n.e);
  EXPECT_NE(line.find("ADMIN_HOSTNAME"), std::string::npos) << line;
  EXPECT_NE(console.find("ADMIN_HOSTNAME"), std::string::npos) << console;
  EXPECT_EQ(line.find("secret-words-here"), std::string::npos) << line;
  EXPECT_EQ(console.find("secret-words-here"), std::string::npos);
}

TEST(LoadKeepsText, AStoredTextThatDoesNotRestoreIsKeptAndNamed) {
  for (const char* how : {"crlf", "no_equals"}) {
    const std::string text = nm_test::unrestorable_config_text(how);
    frm_network e{nullptr, nullptr};
    nm_test::capture_fd out(1);
    const std::string refused = e.radio_add(nm_test::radio_details(15001), text, 0, 0, false);
    const std::string console = out.text();
    EXPECT_NE(refused.find("config not restored"), std::string::npos) << how << ": " << refused;
    EXPECT_NE(refused.find("TVN-15001"), std::string::npos) << how;
    EXPECT_NE(console.find("config not restored"), std::string::npos) << how;
    // The radio joins the network even though its configuration was refused; only the database is
    // left out.
    radio_t* r = e.radio_index.back().radio;
    EXPECT_FALSE(r->config.exists(CFG_DB_ACTIVE)) << how;
    EXPECT_TRUE(r->flags & RS_CONFIG_MISSING) << how;
    // The next save writes the stored bytes as they were.
    const network_file_content_t c = e.network_file_content();
    // Guards the index 0 below.
    ASSERT_EQ(c.radios.size(), 1u);
    EXPECT_EQ(c.radios[0].config_text, text) << how;
  }
}

TEST(LinkFoundAgain, LinkEditAndBulkThrottlingAfterARebuildApplyAsOneStep) {
  // Pass 0 goes through the link editor and pass 1 through bulk throttling, with a new network for
  // both.
  for (int bulk = 0; bulk < 2; ++bulk) {
    scripted s;
    plant p;
    // This pointer is only good until the dialog opens, as the Get inside it makes the links
    // again. The checks at the end therefore read the peers' settings from the radios.
    peerlink_t* L = p.ab();
    ASSERT_TRUE(L);
    p.n.e.peerlinks_selected = {L};
    const std::size_t steps = p.n.undo_steps();
    // A Get ends while the dialog is open: the links are made again.
    auto get_meanwhile = [&] {
      const std::string fetched = nm_test::config_text(15002, "AP_BRIDGE", {15001, 15003});
      const std::vector<uint8_t> body = gz(fetched);
      // The dialog leaves the editing lock free, so the Get takes it for itself, as a real one
      // arriving meanwhile would.
      p.n.e.editing_run("test_get", -1, [&] { p.n.e.config_received(p.b, body.data(), body.size()); });
    };
    if (bulk) {
      frm_diag_link_bulk_throttle_opener().set([&](const link_bulk_throttle_request&) {
        get_meanwhile();
        return link_bulk_throttle_result{false, {{"inthrottletarget", "7000"}}};
      });
      p.n.e.pmenu_peerlink_bulk_throttling();
    } else {
      frm_diag_link_editor_opener().set([&](const link_editor_request& r) {
        get_meanwhile();
        // Starts from the properties in the request and changes one, so the other settings of the
        // link go back as they came.
        link_editor_result out{false, r.properties};
        out.properties["inthrottletarget"] = "7000";
        return out;
      });
      p.n.e.pmenu_peerlink_edit();
    }
    // The Get adds no step of its own, so the count rises by one for the edit alone.
    EXPECT_EQ(p.n.undo_steps(), steps + 1) << bulk << ": " << status_of(p.n.e);
    // Both ends are read, since a link found again from one side only would leave the other at its
    // old value.
    EXPECT_EQ(radio_repeater_peer_get(p.a, "wlan0", wlan0_of(15002))["inthrottletarget"], "7000") << bulk;
    EXPECT_EQ(radio_repeater_peer_get(p.b, "wlan0", wlan0_of(15001))["inthrottletarget"], "7000") << bulk;
  }
}

TEST(RadioLeaves, DeleteDuringTheWaitsThenANewRadioThenCancel) {
  for (int kind = 0; kind < 3; ++kind) {  // discovery wait, reboot wait, a batch's transfer list
    scripted s;
    plant p;
    // The hook does nothing with a packet, so no scripted answer ends the wait before the radio is
    // deleted.
    p.n.e.when_send = [](orvane::conninfo_t*, orvane::epacket*) {};
    if (kind == 1) {
      // Flag, list and timer are set by hand here, which gives a reboot wait without running a
      // transfer first.
      p.b->flags |= RS_REBOOTING;
      p.n.e.reboot_radios = {p.b};
      p.n.e._reboot_wait_start();
    } else {
      // A radio not yet discovered holds the batch in its discovery wait; one already discovered
      // lets it go on to the transfer list.
      if (kind == 0) p.b->flags &= ~RS_DISCOVERED;
      else p.b->flags |= RS_DISCOVERED;
      p.n.e._network_put_configs_add({p.b}, false);
      if (kind == 0) {
        EXPECT_TRUE(contains(p.n.e.discover_radios, p.b));
      }
      // The transfer list appears only after posted steps have run, so the event loop is turned
      // for up to 200 times 5 ms, about a second.
      for (int i = 0; i < 200 && kind == 2 && !p.n.e.batch_lists().put; ++i) QTest::qWait(5);
      if (kind == 2) {
        EXPECT_TRUE(p.n.e.batch_lists().put);
      }
    }
    p.n.select({p.b});
    p.n.e.menu_delete_selected_items_action();
    // The three lists are checked in each pass, whichever one the radio was waiting in.
    EXPECT_FALSE(contains(p.n.e.discover_radios, p.b)) << kind;
    EXPECT_FALSE(contains(p.n.e.reboot_radios, p.b)) << kind;
    EXPECT_FALSE(p.n.e.batch_lists().put) << kind;
    // A new radio answers: the history ends and frees the deleted radio.
    p.n.e.radio_add(nm_test::radio_details(16000));
    // The timers and cancels run after the deleted radio has been freed, so a list that still held
    // it would be caught using it here.
    p.n.e.timer_discover_callback();
    p.n.e.timer_transfer_reboot_callback();
    p.n.e.cancel_put_configs();
    p.n.e.cancel_reboot();
    p.n.e.cancel_discovery();
    // Lets steps posted by the cancels run while the network still exists.
    QTest::qWait(20);
    // Four radios, less the deleted one, plus the new one make four again.
    EXPECT_EQ(p.n.e.radio_index.size(), 4u) << kind;
  }
}

}  // namespace
