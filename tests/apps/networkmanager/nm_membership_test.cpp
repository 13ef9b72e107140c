// Radio membership, link upkeep, the edits that record undo steps, the history entries on a small
// network, placement and adoption, and ownership under scripted random edits.
#include <gtest/gtest.h>

#include <QTest>

#include <deque>
#include <random>

#include "controls/estatusbar.h"
#include "editor/dialogs.h"
#include "model/history_entries.h"
#include "nm_net_fixture.h"
#include "shell/prompts.h"

namespace {

using nm_test::net;
using nm_test::wlan0_of;
using nm_test::wlan0_value;

std::string status_of(frm_network& e) { return e.status_bar->label.GetText().toStdString(); }

TEST(LinkUpkeep, MutualAndOneSidedLinks) {
  net n;
  radio_t* a = n.add(15000, {15001, 15002});
  radio_t* b = n.add(15001, {15000});
  EXPECT_EQ(n.e.peerlinks.size(), 2u);
  // The two radios list each other, yet that pair makes a single link. Together with a's row for
  // 15002 this gives two links from three rows.
  peerlink_t* ab = n.link_between(a, b);
  ASSERT_TRUE(ab);
  EXPECT_EQ(ab->flags & PEERLINK_NOT_SINGLE_HOP, 0u);
  // 15002 is not in the network: the link has no second radio and a has a broken link.
  auto it = std::find_if(n.e.peerlinks.begin(), n.e.peerlinks.end(), [&](peerlink_t* l) { return !l->radio2; });
  ASSERT_NE(it, n.e.peerlinks.end());
  EXPECT_EQ((*it)->radio1, a);
  // With no radio to point to, the MAC from a's row is all that identifies the far end, so it has
  // to be kept in the link.
  EXPECT_EQ((*it)->mac2, wlan0_value(15002));
  EXPECT_TRUE(a->flags & RS_BROKEN_LINK);
  EXPECT_FALSE(b->flags & RS_BROKEN_LINK);
  // Rebuilding gives the same links again.
  n.e._update_links();
  // A rebuild that added to the old list instead of replacing it would show 4 here.
  EXPECT_EQ(n.e.peerlinks.size(), 2u);
}

TEST(LinkUpkeep, RootByRootBridgeFlagThenBySmallestMac) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  // Has the smallest MAC of the three but runs in a station mode, so it is no candidate for root.
  radio_t* sta = n.add(14000, {}, "STA_BRIDGE");
  EXPECT_TRUE(a->flags & RS_ROOT);  // smaller wlan0 MAC of the two AP radios
  EXPECT_FALSE(b->flags & RS_ROOT);
  EXPECT_FALSE(sta->flags & RS_ROOT);
  // An explicit root setting beats the smaller MAC. The store alone changes here; the flags follow
  // only when the links are rebuilt.
  ASSERT_TRUE(b->config.set(CFG_DB_ACTIVE, "br0_ROOT_BRIDGE", "true")) << cfgdb_last_error();
  n.e._update_links();
  EXPECT_FALSE(a->flags & RS_ROOT);
  EXPECT_TRUE(b->flags & RS_ROOT);
  // The mark is written to the saved copy of the flags too, so the two agree on this bit after a
  // rebuild.
  EXPECT_EQ(b->flags_saved & RS_ROOT, RS_ROOT);
}

TEST(LinkUpkeep, PeerLinkAddOnLinkedRadiosWritesNothingAndABadKeyFails) {
  net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  radio_t* c = n.add(15002);
  event_t ev;
  // Each radio already has its row for the other. The add counts as a success, and the row counts
  // stay at 1 instead of growing to 2.
  EXPECT_TRUE(n.e.peerlink_add(a, b, 0, "wlan0", &ev));
  EXPECT_TRUE(ev.result);
  EXPECT_EQ(radio_repeater_peer_count(a, "wlan0"), 1);
  EXPECT_EQ(radio_repeater_peer_count(b, "wlan0"), 1);

  // The key is shared by the whole process. The setter accepts this one, and the refusal comes
  // only when peerlink_add uses it, so the default must be put back below or later adds would fail
  // as well.
  ASSERT_TRUE(peer_link_key_set("01:02:03:04:05"));
  event_t bad;
  EXPECT_FALSE(n.e.peerlink_add(a, c, 0, "wlan0", &bad));
  EXPECT_FALSE(bad.result);
  EXPECT_EQ(bad.text, "peer1 encryption key is invalid");
  // Row a keeps is the one for 15001 from the set-up; the failed add leaves nothing behind at
  // either end.
  EXPECT_EQ(radio_repeater_peer_count(a, "wlan0"), 1);
  EXPECT_EQ(radio_repeater_peer_count(c, "wlan0"), 0);
  ASSERT_TRUE(peer_link_key_set(PEER_LINK_KEY_DEFAULT));

  event_t good;
  // The second radio is given as null and looked up by its wlan0 MAC. Both ends are then written,
  // each row holding the MAC of the other radio.
  EXPECT_TRUE(n.e.peerlink_add(a, nullptr, wlan0_value(15002), "wlan0", &good));  // found by its MAC
  EXPECT_EQ(radio_repeater_peer_get(c, "wlan0", wlan0_of(15000))["mac"], wlan0_of(15000));
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15002))["mac"], wlan0_of(15002));
  EXPECT_TRUE(n.link_between(a, c));
}

// Rebuilds the radio's "active" under its mode's built-in schema with one line changed, so that
// the store refuses values it took before.
void schema_line_change(radio_t* r, const std::string& from, const std::string& to) {
  // The mode comes from "active", so the name has to be built before that table is destroyed
  // below. It names the built-in schema, so each call starts from the original text and changes do
  // not add up over calls.
  const std::string name = "mem:res/schemas/" + r->details->get(RD_MODEL_SCHEMA) + "/" +
                           r->config.get(CFG_DB_ACTIVE, "AVS_MODE") + ".schema";
  const eio_resource_t* res = eio_resource_of(name);
  // A failed ASSERT returns from this helper only, which is why it returns void; the calling test
  // goes on.
  ASSERT_TRUE(res) << name;
  std::string text(reinterpret_cast<const char*>(res->data), res->size);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  // The store reads its schema again by name when it restores: the changed text is a resource too.
  static std::deque<std::string> texts;
  // The resource holds a bare pointer into the text, and both are needed after this function
  // returns. Static keeps them alive, and a deque leaves its elements where they are when it
  // grows, which a vector would not.
  static std::deque<eio_resource_t> resources;
  texts.push_back(text);
  resources.push_back({reinterpret_cast<const unsigned char*>(texts.back().data()),
                       static_cast<uint32_t>(texts.back().size())});
  // The number makes each call's name unique: changed1, changed2 and so on. Reusing a name could
  // bring back the schema of an earlier call.
  const std::string changed = "mem:res/test/changed" + std::to_string(texts.size()) + ".schema";
  // Resources are registered without the "mem:" prefix: "mem:res/test/changed1.schema" is stored
  // as "res/test/changed1.schema".
  eio_resource_add(changed.substr(4), &resources.back());
  orvane::eio_mem data;
  // The order matters: the values are saved first because destroying the table drops them, and
  // they go back last because they are checked against the schema set by init().
  ASSERT_TRUE(r->config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &data, false));
  ASSERT_TRUE(r->config.destroy(CFG_DB_ACTIVE));
  ASSERT_TRUE(r->config.create(CFG_DB_ACTIVE));
  ASSERT_TRUE(r->config.init(CFG_DB_ACTIVE, changed)) << cfgdb_last_error();
  ASSERT_TRUE(r->config.restore(CFG_DB_ACTIVE, MAGIC_NULL, &data)) << cfgdb_last_error();
}

// Gives the whole table as one string, so a test can show that nothing at all changed by comparing
// before and after.
std::string active_of(radio_t* r) {
  orvane::eio_mem mem;
  r->config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &mem, true);
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

// The second radio lists the first already; its store refuses the new row's priority, which comes
// after "cost" in key order: neither radio, nor the links, nor the history change.
TEST(LinkUpkeep, ARefusalAtTheSecondRadiosExistingRowStoresNothingOnEither) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001, {15000});
  // Both values differ from what a new row would carry (100 and 15), so an overwrite would show.
  // The priority 5 also fits the narrowed range 0 to 10, so the row survives the schema change
  // below.
  ASSERT_TRUE(radio_repeater_peer_update(b, "wlan0", wlan0_of(15000), {{"cost", "200"}, {"prio", "5"}}));
  schema_line_change(b, "LISTDEF;wlan0_repeater_peer_prio;INT;0;255;15;", "LISTDEF;wlan0_repeater_peer_prio;INT;0;10;5;");
  ASSERT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15000))["cost"], "200");
  ASSERT_TRUE(b->config.copy(CFG_DB_ACTIVE, CFG_DB_COMMITED));  // as after an edit's commit
  const std::string before_a = active_of(a), before_b = active_of(b);
  const std::vector<peerlink_t*> links = n.e.peerlinks;
  const size_t steps = n.undo_steps();
  // Takes its picture of both radios before the add. That is what _changed() is measured against
  // afterwards.
  historyentry_peer_add_remove_t entry(&n.e, a, b);
  event_t ev;
  EXPECT_FALSE(n.e.peerlink_add(a, b, 0, "wlan0", &ev));
  EXPECT_FALSE(ev.result);
  // The new row's priority 15 is above the limit of 10. By then the cost of 100 has been accepted,
  // so it must be put back to 200 for the comparison below to hold.
  EXPECT_EQ(ev.text, "wlan0_repeater_peer_0_prio --> 15: failed validation");
  EXPECT_TRUE(active_of(a) == before_a);
  EXPECT_TRUE(active_of(b) == before_b);
  EXPECT_EQ(n.e.peerlinks, links);
  EXPECT_FALSE(entry._changed());
  EXPECT_TRUE(n.e.history_pending.empty());
  EXPECT_EQ(n.undo_steps(), steps);
  // The same add with a priority the store takes writes both rows.
  schema_line_change(b, "LISTDEF;wlan0_repeater_peer_prio;INT;0;255;15;", "LISTDEF;wlan0_repeater_peer_prio;INT;0;255;15;");
  // The line is replaced by itself, which brings back the full range up to 255, since the helper
  // works from the built-in text.
  event_t ok;
  EXPECT_TRUE(n.e.peerlink_add(a, b, 0, "wlan0", &ok)) << ok.text;
  // The existing row is written over, 200 becoming 100, and no second row is added for the same
  // MAC.
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15000))["cost"], "100");
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15001))["mac"], wlan0_of(15001));
  EXPECT_EQ(radio_repeater_peer_count(b, "wlan0"), 1);
}

// The second radio refuses its row (its table is full): the first radio's new row goes again.
TEST(LinkUpkeep, ARowTheSecondRadioRefusesTakesTheFirstRowBack) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* c = n.add(15002);
  // Adding row 511 fills the table up to that index, so it counts 512 rows from 0 and has no room
  // for another.
  ASSERT_TRUE(c->config.addrow(CFG_DB_ACTIVE, "wlan0_repeater_peer_511"));
  event_t ev;
  EXPECT_FALSE(n.e.peerlink_add(a, c, 0, "wlan0", &ev));
  EXPECT_FALSE(ev.result);
  EXPECT_EQ(ev.text, "exceeded maximum row count");
  // The first radio is written before the second refuses, so its row must be removed again;
  // otherwise a would list a peer that does not list it.
  EXPECT_EQ(radio_repeater_peer_count(a, "wlan0"), 0);
  EXPECT_EQ(radio_repeater_peer_count(c, "wlan0"), 512);
  EXPECT_FALSE(n.link_between(a, c));
}

TEST(LinkUpkeep, NotReadyRadiosStopLinkWork) {
  net n;
  radio_t* a = n.add(15000);
  // No schema exists for this mode, so the radio joins the network without an "active" table. Its
  // configuration is kept as plain text instead.
  auto* d = nm_test::radio_details(15009, "NO_SCHEMA_MODE");
  n.e.radio_add(d, "X='1'\n", 0, 0, false);
  radio_t* odd = n.e.radio_index.back().radio;
  EXPECT_TRUE(odd->flags & RS_CONFIG_MISSING);
  EXPECT_EQ(odd->config_text, "X='1'\n");
  // The number in brackets tells which operation met the radio: 11 here on adding, 13 from
  // peerlink_add below, and 12 from radio_move_ready in the adoption test.
  EXPECT_EQ(status_of(n.e), "Status: ERROR: radio Z-TVN-15009 config not ready(11)");
  event_t ev;
  EXPECT_FALSE(n.e.peerlink_add(a, odd, 0, "wlan0", &ev));
  EXPECT_EQ(status_of(n.e), "Status: ERROR: radio Z-TVN-15009 config not ready(13)");
}

TEST(Membership, DiscoveryAnswersOfKnownAndNewRadios) {
  net n;
  radio_t* a = n.add(15000);
  // The entry is there as a probe: answers of known radios must leave it alone, and only a new
  // radio may empty the history.
  n.e.history.push(new historyentry_radio_add_t(&n.e, a));
  ASSERT_EQ(n.undo_steps(), 1u);
  // A changed key ("key_id" has a new address) is found by "eth0_mac" and moves to the end.
  radio_t* b = n.add(15001);
  // The address is part of the key, so a lookup by "key_id" fails. The radio object stays the
  // same; only its place in the index and its key change.
  n.e.radio_add(nm_test::radio_details(15000, "AP_BRIDGE", "K63An", "10.0.0.99"));
  ASSERT_EQ(n.e.radio_index.size(), 2u);
  EXPECT_EQ(n.e.radio_index.back().radio, a);
  EXPECT_EQ(n.e.radio_index.back().key_id, nm_test::serial_mac(15000, 0) + ",10.0.0.99");
  EXPECT_TRUE(a->flags & RS_DISCOVERED);
  // A radio answering while it reboots loses the reboot, root and broken-link marks; the changed
  // mark only when the restart follows the sending of its configuration.
  struct restart_row {
    // The restart's cause is given as the flag that was set before it, and "changed" is what must
    // be left of the masked flags afterwards.
    const char* after;
    uint32_t flags;
    uint32_t changed;
  };
  const restart_row restarts[] = {
      {"a send", RS_CONFIG_SENDING_SUCCESS, 0},
      {"a failed send", RS_CONFIG_SENDING_FAILED, RS_CHANGED},
      {"a firmware update", RS_SOFTWARE_UPDATE_SUCCESS, RS_CHANGED},
      {"a failed firmware update", RS_SOFTWARE_UPDATE_FAILED, RS_CHANGED},
  };
  for (const restart_row& row : restarts) {
    SCOPED_TRACE(row.after);
    // Each row starts with the same marks set, so the cause of the restart is the only difference
    // between them.
    b->flags |= RS_REBOOTING | RS_ROOT | RS_BROKEN_LINK | RS_CHANGED | row.flags;
    n.e.radio_add(nm_test::radio_details(15001));
    // The two success marks are in the mask, so they must be gone after the answer. The failure
    // marks and RS_ROOT are not in it and are not checked here.
    EXPECT_EQ(b->flags & (RS_REBOOTING | RS_BROKEN_LINK | RS_CHANGED | RS_CONFIG_SENDING_SUCCESS |
                          RS_SOFTWARE_UPDATE_SUCCESS),
              row.changed);
    EXPECT_TRUE(b->flags & RS_DISCOVERED);
    EXPECT_EQ(b->flags_saved, b->flags);
    // Clears what this row left behind, including a failure mark, which would otherwise count as a
    // second cause in the next row.
    b->flags &= ~(RS_CHANGED | row.flags);
  }
  // A radio whose get is under way (no configuration for now) keeps an unsent edit's mark too.
  b->flags = (b->flags & ~(RS_HAVE_CONFIG | RS_DISCOVERED)) | RS_CHANGED;
  n.e.radio_add(nm_test::radio_details(15001));
  EXPECT_EQ(b->flags & (RS_CHANGED | RS_DISCOVERED), RS_CHANGED | RS_DISCOVERED);
  // Puts the radio back into its normal configured state for the steps below, in both copies of
  // the flags.
  b->flags = (b->flags & ~RS_CHANGED) | RS_HAVE_CONFIG;
  b->flags_saved = b->flags;
  // A configured, discovered radio keeps its flags on a further answer.
  a->flags |= RS_CHANGED;
  const uint32_t before = a->flags;
  n.e.radio_add(nm_test::radio_details(15000, "AP_BRIDGE", "K63An", "10.0.0.99"));
  // Compares the complete flag word, so this also covers marks that are not named here.
  EXPECT_EQ(a->flags, before);
  EXPECT_EQ(n.undo_steps(), 1u);
  // A new radio empties the history and is placed.
  n.e.radio_add(nm_test::radio_details(15005));
  ASSERT_EQ(n.e.radio_index.size(), 3u);
  radio_t* c = n.e.radio_index.back().radio;
  // The two lists grow at opposite ends: a new radio is last in radio_index but first in radios.
  EXPECT_EQ(n.e.radios.front(), c);
  EXPECT_EQ(n.undo_steps(), 0u);
  EXPECT_TRUE(c->config.exists(CFG_DB_ACTIVE));
  EXPECT_EQ(c->flags & (RS_DISCOVERED | RS_CONFIG_MISSING), RS_DISCOVERED);
  EXPECT_EQ(c->box.topLeft(), QPointF(16270, 16380));  // third place of the spiral
  EXPECT_TRUE(n.e.raido_exists(c->details.get()));
  auto* stranger = nm_test::radio_details(17000);
  EXPECT_FALSE(n.e.raido_exists(stranger));
  // raido_exists only looks at the record, so it is still ours to delete. Records given to
  // radio_add are not deleted by the tests, because the network takes them over.
  delete stranger;
}

TEST(Placement, SquareSpiral) {
  frm_network e(nullptr, nullptr);
  radio_t r{QImage()};
  // One step is 110 across and 150 down. Ring k starts at number (2k - 1) squared, so at 1, 9 and
  // 25, in its top left corner, and goes down the left side first. For 9 that is 16380 - 220 =
  // 16160 and 16380 - 300 = 16080. The last place of a ring, such as 8 or 24, is on its top edge
  // beside the corner. Negative numbers count as 0.
  const std::vector<std::pair<int, QPointF>> rows = {
      {0, {16380, 16380}}, {-3, {16380, 16380}}, {1, {16270, 16230}}, {2, {16270, 16380}},
      {8, {16380, 16230}}, {9, {16160, 16080}},  {24, {16270, 16080}}, {25, {16050, 15930}}};
  for (const auto& [n, at] : rows) {
    e.radio_auto_place(&r, n);
    EXPECT_EQ(r.box.topLeft(), at) << n;
  }
  // The centre itself is not a multiple of ten, while each expected place is: 16383 gives 16380,
  // and 16383 - 110 = 16273 gives 16270.
  EXPECT_EQ(e.place_center, QPoint(16383, 16383));
}

TEST(Placement, AutoPlaceWithRadiosInPlacePushesNothing) {
  net n;
  n.e.menu_auto_place_radios_action();  // empty network
  EXPECT_EQ(n.undo_steps(), 0u);
  n.add(15000);
  n.add(15001);
  n.e.menu_auto_place_radios_action();
  // Both radios move, yet the user gets a single undo step for the whole action.
  EXPECT_EQ(n.undo_steps(), 1u);
  n.e.menu_auto_place_radios_action();
  // Every radio is already where the spiral wants it, so there is nothing to undo and the count
  // stays at 1.
  EXPECT_EQ(n.undo_steps(), 1u);
  EXPECT_EQ(n.e.radio_index[0].radio->box.topLeft(), QPointF(16380, 16380));
  n.e.menu_undo_action();
  // This is the position the fixture had given the radio, so undo goes back to the place before
  // the action and not to some default.
  EXPECT_EQ(n.e.radio_index[0].radio->box.topLeft(), QPointF(0, 50));
}

TEST(Adoption, ReplacesTheRadioWithTheSameEth0MacAndNotReadyStaysHome) {
  net home, away;
  radio_t* r = home.add(15000);
  // The same serial in both networks gives the same eth0 MAC. The adopted radio takes this one's
  // place, so "old" must not be used after the move.
  radio_t* old = away.add(15000);
  away.add(15001);
  orvane::eradiodetails g;
  g.set_model("K63An");
  g.set(RD_RF_SSID, "away-net");
  g.set(RD_RF_FREQUENCY, "2412");
  g.set(RD_RF_CHANNEL_WIDTH, "10");
  away.e.network_global_set(&g);
  // Refers to the radio that is about to be replaced. If the history were kept, an undo would act
  // on a radio that has left the network.
  away.e.history.push(new historyentry_radio_move_t(&away.e, old, QPointF(0, 0)));
  // The check comes first because removal is not a point to fail at: between radio_remove and
  // radio_move the radio belongs to neither network.
  ASSERT_TRUE(home.e.radio_move_ready(r));
  home.e.radio_remove(r, false);
  away.e.radio_move(r);
  ASSERT_EQ(away.e.radio_index.size(), 2u);
  EXPECT_EQ(away.e.radio_index.back().radio, r);
  EXPECT_EQ(away.undo_steps(), 0u);
  // The adopted radio takes on the global settings of its new network. The SSID is hex-encoded in
  // the configuration, and the values reach both the committed table and the details.
  EXPECT_EQ(radio_config_get(r, "wlan0_SSID"), hexkey_encode("away-net"));
  EXPECT_EQ(r->config.get(CFG_DB_COMMITED, "wlan0_RFWIDTH"), "10");
  EXPECT_EQ(r->details->get(RD_RF_FREQUENCY), "2412");
  EXPECT_TRUE(r->flags & RS_CHANGED);
  EXPECT_TRUE(home.e.radio_index.empty());

  // A radio without "active" is refused before it leaves its network.
  auto* d = nm_test::radio_details(15003, "NO_SCHEMA_MODE");
  home.e.radio_add(d, "", 0, 0, false);
  radio_t* odd = home.e.radio_index.back().radio;
  EXPECT_FALSE(home.e.radio_move_ready(odd));
  EXPECT_EQ(status_of(home.e), "Status: ERROR: radio Z-TVN-15003 config not ready(12)");
  // The refusal changes nothing, so the radio still has an owner.
  EXPECT_EQ(home.e.radio_index.size(), 1u);
}

TEST(DeleteSelection, TwoLinkedRadiosAreOneUndoStep) {
  net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  radio_t* c = n.add(15002);
  n.select({a, b});
  peerlink_t* link = n.link_between(a, b);
  n.e.menu_delete_selected_items_action();
  ASSERT_EQ(n.e.radio_index.size(), 1u);
  EXPECT_EQ(n.e.radio_index[0].radio, c);
  EXPECT_TRUE(n.e.peerlinks.empty());
  EXPECT_EQ(n.undo_steps(), 1u);
  // Deleted radios are kept here while an undo entry may need them. Undo brings back the same
  // objects, so a and b can still be used below.
  EXPECT_EQ(n.e.removed_radios.size(), 2u);
  n.e.menu_undo_action();
  EXPECT_EQ(n.e.radio_index.size(), 3u);
  EXPECT_TRUE(n.e.removed_radios.empty());
  EXPECT_TRUE(a->flags & RS_SELECTED);
  EXPECT_TRUE(b->flags & RS_SELECTED);
  EXPECT_EQ(n.e.peerlinks.size(), 1u);  // rebuilt from the restored rows
  EXPECT_EQ(radio_repeater_peer_count(a, "wlan0"), 1);
  (void)link;
  n.e.menu_redo_action();
  EXPECT_EQ(n.e.radio_index.size(), 1u);
  EXPECT_EQ(n.e.removed_radios.size(), 2u);
}

TEST(RadioEditor, CancelUndoesThatRadioAndTheNextIsStillEdited) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  n.select({a, b});
  int calls = 0;
  frm_diag_radio_editor_opener().set([&](const radio_editor_request& q) {
    ++calls;
    EXPECT_EQ(q.network, &n.e);
    // Writes straight into "active" before the answer is known, as an open dialog would. A cancel
    // therefore has to restore the old values and not merely skip the saving.
    q.radio->config.set(CFG_DB_ACTIVE, "br0_IPADDR", calls == 1 ? "10.1.1.1" : "10.2.2.2");
    radio_editor_result r;
    r.cancelled = calls == 1;
    return r;
  });
  n.e.pmenu_radio_edit();
  frm_diag_radio_editor_opener().set({});
  EXPECT_EQ(calls, 2);
  // The first answer was a cancel, so a has its old address back, while the loop still went on to
  // b.
  EXPECT_EQ(radio_config_get(a, "br0_IPADDR"), "172.16.8.100");
  EXPECT_EQ(radio_config_get(b, "br0_IPADDR"), "10.2.2.2");
  EXPECT_EQ(b->config.get(CFG_DB_COMMITED, "br0_IPADDR"), "10.2.2.2");
  EXPECT_TRUE(b->flags & RS_CHANGED);
  EXPECT_FALSE(a->flags & RS_CHANGED);
  // Only the accepted edit makes an undo step; the cancelled one also leaves nothing waiting in
  // history_pending.
  EXPECT_EQ(n.undo_steps(), 1u);
  EXPECT_TRUE(n.e.history_pending.empty());
}

TEST(LinkEditor, ALinkWithoutSecondRadioWritesOnlyTheFirstRow) {
  // No radio with serial 15007 exists in this network, so the only link has a first end but no
  // second.
  net n;
  radio_t* a = n.add(15000, {15007});
  ASSERT_EQ(n.e.peerlinks.size(), 1u);
  peerlink_t* l = n.e.peerlinks[0];
  ASSERT_FALSE(l->radio2);
  n.e.peerlinks_selected = {l};
  link_editor_request seen;
  frm_diag_link_editor_opener().set([&](const link_editor_request& q) {
    seen = q;
    link_editor_result r;
    r.cancelled = false;
    // The answer starts from the properties handed in, so the fields not edited, the MAC among
    // them, go back unchanged.
    r.properties = q.properties;
    r.properties["cost"] = "321";
    r.properties["enable"] = "false";
    return r;
  });
  n.e.pmenu_peerlink_edit();
  frm_diag_link_editor_opener().set({});
  EXPECT_FALSE(seen.address_entry);
  EXPECT_TRUE(seen.path_cost);
  EXPECT_EQ(seen.properties["mac"], wlan0_of(15007));
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15007))["cost"], "321");
  // The link is still the same object after the edit, and its flags follow the "enable" value just
  // written to the row.
  EXPECT_TRUE(l->flags & PEERLINK_DISABLED);
  EXPECT_EQ(n.undo_steps(), 1u);
  EXPECT_EQ(status_of(n.e), "Status: Done Peer Link Edit");
  n.e.menu_undo_action();
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15007))["cost"], "100");
}

TEST(HistoryEntries, MoveUndoTruncatesAndRestoresTheDrawingOrder) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  // Each added radio goes to the front of the drawing list, so the later b stands before a.
  ASSERT_EQ(n.e.radios, (std::vector<radio_t*>{b, a}));
  // Created before the move, so it records the old position and the old drawing order;
  // set_new_position supplies the other half once the move is done.
  auto* m = new historyentry_radio_move_t(&n.e, a, QPointF(12.7, 30.2));
  a->box.moveTo(500, 600);
  n.e.radios = {a, b};
  m->set_new_position(QPointF(500, 600));
  n.e.history.push(m);
  n.e.history.undo();
  // The fractions are cut off, not rounded: 12.7 becomes 12 and 30.2 becomes 30.
  EXPECT_EQ(a->box.topLeft(), QPointF(12, 30));
  EXPECT_EQ(n.e.radios, (std::vector<radio_t*>{b, a}));
  n.e.history.redo();
  EXPECT_EQ(n.e.radios, (std::vector<radio_t*>{a, b}));
  radio_t outside{QImage()};
  historyentry_radio_move_t lone(&n.e, &outside, QPoint(3, 4));
  // The radio is in no network and so has no place in the drawing list. Undo then moves only its
  // box and must not insert it into the list.
  EXPECT_EQ(lone.old_index, -1);
  outside.box.moveTo(9, 9);
  lone._undo();
  EXPECT_EQ(outside.box.topLeft(), QPointF(3, 4));
  EXPECT_EQ(n.e.radios.size(), 2u);
}

TEST(HistoryEntries, RadioUpdateCommitAndUndo) {
  net n;
  radio_t* a = n.add(15000);
  a->flags |= RS_CONFIG_SENDING_SUCCESS | RS_SOFTWARE_UPDATE_SUCCESS | RS_CONFIG_RECEIVING_SUCCESS;
  a->flags_saved = a->flags;
  // Takes its copy of the configuration and flags here, so the marks set above belong to the state
  // that undo restores.
  historyentry_radio_update_t u(a);
  ASSERT_TRUE(a->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.9.9.9"));
  EXPECT_TRUE(u._changed());
  u._commit();
  // An accepted edit makes the earlier success marks out of date: the commit clears all three and
  // leaves only the changed mark.
  EXPECT_EQ(a->flags & (RS_CHANGED | RS_CONFIG_SENDING_SUCCESS | RS_SOFTWARE_UPDATE_SUCCESS |
                        RS_CONFIG_RECEIVING_SUCCESS), RS_CHANGED);
  const uint32_t after = a->flags;
  u._commit();
  // A second commit must do nothing, so calling it again on an entry that is already committed
  // does no harm.
  EXPECT_EQ(a->flags, after);
  u._undo();
  EXPECT_EQ(radio_config_get(a, "br0_IPADDR"), "172.16.8.100");
  EXPECT_FALSE(a->flags & RS_CHANGED);
  u._redo();
  EXPECT_EQ(radio_config_get(a, "br0_IPADDR"), "10.9.9.9");

  // Without "active" only details and flags come back.
  auto* d = nm_test::radio_details(15009, "NO_SCHEMA_MODE");
  n.e.radio_add(d, "", 0, 0, false);
  radio_t* odd = n.e.radio_index.back().radio;
  historyentry_radio_update_t v(odd);
  odd->details->set(RD_RF_SSID, "changed");
  odd->flags |= RS_ROOT;
  EXPECT_TRUE(v._changed());
  v._undo();
  // The name was not set before, and an unset detail reads as MAGIC_NULL. Undo must bring back
  // "not set" rather than an empty text.
  EXPECT_EQ(odd->details->get(RD_RF_SSID), MAGIC_NULL);
  EXPECT_FALSE(odd->flags & RS_ROOT);
  // The entry has no table to restore, and undo must not create one on the way.
  EXPECT_FALSE(odd->config.exists(CFG_DB_ACTIVE));
}

TEST(HistoryEntries, RadioAddUndoRedoKeepsTheLists) {
  net n;
  n.add(15000);
  radio_t* b = n.add(15001);
  const auto index = n.e.radio_index;
  const auto list = n.e.radios;
  // The radio is already in both lists when the entry is pushed, so pushing must not add it a
  // second time.
  n.e.history.push(new historyentry_radio_add_t(&n.e, b));
  n.e.history.undo();
  EXPECT_EQ(n.e.radio_index.size(), 1u);
  EXPECT_EQ(n.e.radios.size(), 1u);
  // While the add is undone, the radio is held here instead of in the lists, which keeps the
  // pointer valid for the redo.
  EXPECT_EQ(n.e.removed_radios.count(b), 1u);
  n.e.history.redo();
  ASSERT_EQ(n.e.radio_index.size(), 2u);
  EXPECT_EQ(n.e.radio_index[1].radio, b);
  EXPECT_EQ(n.e.radios, list);
  EXPECT_TRUE(n.e.removed_radios.empty());
}

TEST(HistoryEntries, PeerEntriesWithoutSecondRadioAndOrphanedLinks) {
  net n;
  radio_t* a = n.add(15000, {15007});
  {
    // Entries live no longer than the history that could reset under them.
    historyentry_peer_add_remove_t one(&n.e, a, nullptr);
    EXPECT_TRUE(one.update1);
    // Without a second radio there is nothing to record for that end. The three calls below must
    // therefore work with only the first half present.
    EXPECT_FALSE(one.update2);
    EXPECT_FALSE(one._changed());
    one._commit();
    one._undo();
    one._redo();
  }

  peerlink_t* l = n.e.peerlinks[0];
  n.e.peerlinks_selected = {l};
  n.e.menu_delete_selected_items_action();
  EXPECT_TRUE(n.e.peerlinks.empty());
  EXPECT_EQ(n.undo_steps(), 1u);
  // Discarding the entry (a new edit after undo discards the redo stack) hands the link over.
  n.e.menu_undo_action();
  // Pushing after an undo drops the redo entry that held the deletion, and with it the last use of
  // the link as a removed one. None may be left in removed_peerlinks.
  n.e.history.push(new historyentry_radio_move_t(&n.e, a, QPointF(0, 0)));
  n.e.history_reset();
  EXPECT_TRUE(n.e.removed_peerlinks.empty());
}

TEST(HistoryEntries, GlobalUpdateUndoRestoresEverything) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  const auto g = nm_test::radio_details(15000);
  g->set(RD_RF_SSID, "before");
  n.e.network_global_set(g);
  // Deleted right after the call, while "before" is still expected from the network later on, so
  // network_global_set must have copied the values.
  delete g;
  // Has to be created before the edit: it records the global settings and one member for each of
  // the two radios.
  auto* entry = new historyentry_global_update_t(&n.e);
  EXPECT_EQ(entry->members.size(), 2u);
  n.e.global_details.set(RD_RF_SSID, "after");
  for (radio_t* r : {a, b}) r->config.set(CFG_DB_ACTIVE, "wlan0_SSID", hexkey_encode("after"));
  n.e.history.push(entry);
  // The test wrote only "active", so it is the push that commits the radios.
  EXPECT_EQ(b->config.get(CFG_DB_COMMITED, "wlan0_SSID"), hexkey_encode("after"));
  n.e.history.undo();
  EXPECT_EQ(n.e.global_details.get(RD_RF_SSID), "before");
  for (radio_t* r : {a, b}) {
    EXPECT_NE(radio_config_get(r, "wlan0_SSID"), hexkey_encode("after"));
    EXPECT_FALSE(r->flags & RS_CHANGED);
  }
  n.e.history.redo();
  EXPECT_EQ(n.e.global_details.get(RD_RF_SSID), "after");
  EXPECT_EQ(radio_config_get(a, "wlan0_SSID"), hexkey_encode("after"));
}

// Random edits with a fixed seed; the sanitizers check that every radio and link is freed once.
TEST(Ownership, ScriptedRandomEdits) {
  // mt19937 gives the same numbers on each platform, and the steps take remainders instead of
  // using a distribution, whose results may differ between libraries. A failing run can thus be
  // repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 4; ++round) {
    net n, other;
    int next_serial = 15000;
    // Makes a ring: each radio lists the next one, and the last, 15003, lists 15000 because (3 +
    // 1) % 4 is 0.
    for (int i = 0; i < 4; ++i) n.add(next_serial++, {15000 + (i + 1) % 4});
    frm_diag_radio_editor_opener().set([&](const radio_editor_request& q) {
      q.radio->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.3.3." + std::to_string(rng() % 200));
      radio_editor_result r;
      // About one edit in three is cancelled, so the roll-back is mixed in with accepted edits.
      r.cancelled = rng() % 3 == 0;
      return r;
    });
    for (int step = 0; step < 60; ++step) {
      // Gives null once all radios are deleted or moved away, so every case that picks has to
      // check the result.
      auto pick = [&]() -> radio_t* {
        return n.e.radio_index.empty() ? nullptr : n.e.radio_index[rng() % n.e.radio_index.size()].radio;
      };
      switch (rng() % 10) {
        case 0: {
          const int serial = next_serial++;
          // Lists the serial before it. That radio may be gone by now, which also produces links
          // without a second radio.
          n.add(serial, {serial - 1});
          break;
        }
        case 1:
          if (radio_t* r = pick()) {
            n.select({r});
            n.e.menu_delete_selected_items_action();
          }
          break;
        case 2: {
          radio_t* a = pick();
          radio_t* b = pick();
          if (a && b && a != b) {
            auto* entry = new historyentry_peer_add_remove_t(&n.e, a, b);
            event_t ev;
            // The entry is made before the add to hold the state from before it. Adding a link
            // that already exists succeeds without a change, so both conditions are needed before
            // it becomes an undo step.
            if (n.e.peerlink_add(a, b, 0, "wlan0", &ev) && entry->_changed()) {
              entry->_commit();
              // From here the history owns the entry. In the other branch nobody has taken it, so
              // it is deleted there.
              n.e.history_pending_add(entry);
              n.e.history_pending_push();
            } else {
              delete entry;
            }
          }
          break;
        }
        case 3:
          if (!n.e.peerlinks.empty()) {
            n.e.peerlinks_selected = {n.e.peerlinks[rng() % n.e.peerlinks.size()]};
            n.e.menu_delete_selected_items_action();
          }
          break;
        case 4: n.e.menu_auto_place_radios_action(); break;
        case 5:
          if (radio_t* r = pick()) {
            n.select({r});
            n.e.pmenu_radio_edit();
            n.e.radios_selected.clear();
          }
          break;
        case 6: n.e.menu_undo_action(); break;
        case 7: n.e.menu_redo_action(); break;
        // Only five serials are possible, 20000 to 20004, so repeats are frequent: the first
        // answer adds a radio and empties the history, later ones meet a known radio.
        case 8: n.e.radio_add(nm_test::radio_details(20000 + static_cast<int>(rng() % 5))); break;
        case 9:
          if (radio_t* r = pick(); r && n.e.radio_move_ready(r)) {
            n.e.history_reset();  // the "Send To" source drops its history first
            // The selection holds bare pointers, so it is emptied before the radio leaves. After
            // the removal the other network becomes the owner.
            n.e.radios_selected.clear();
            n.e.radio_remove_unlocked(r, false);
            other.e.radio_move(r);
          }
          break;
      }
    }
    frm_diag_radio_editor_opener().set({});
    // Rounds 1 and 3 empty the network explicitly, under the editing lock, while rounds 0 and 2
    // leave everything to the destructor. Both ways of freeing the radios and links are run.
    if (round % 2) {
      n.e._editing_lock("test", -1);
      n.e.network_clear();
      n.e._editing_unlock("test", -1);
    }
  }
}

}  // namespace
