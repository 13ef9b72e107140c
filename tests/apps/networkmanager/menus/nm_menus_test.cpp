// The editor's menus and popups read back from their actions, and the actions only a menu reaches.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>

#include <string>
#include <vector>

#include "editor/dialogs.h"
#include "model/history.h"
#include "nm_net_fixture.h"
#include "nm_test_util.h"
#include "shell/frm_main.h"

namespace {

using nm_test::net;

// One menu item as the tests see it: its wording, its key as text, and whether it is enabled and
// ticked. The defaulted equality compares all four, so a single EXPECT_EQ on two vectors checks
// order, wording, keys and state together.
struct item_t {
  std::string text, key;
  bool enabled = false, ticked = false;
  bool operator==(const item_t&) const = default;
};

// GoogleTest picks this up when a comparison fails. Undo while it is enabled prints as "Undo"
// [Ctrl+Z] on.
std::ostream& operator<<(std::ostream& o, const item_t& i) {
  return o << '"' << i.text << "\" [" << i.key << "] " << (i.enabled ? "on" : "off") << (i.ticked ? " ticked" : "");
}

// The items of a menu without its separators.
std::vector<item_t> items(QMenu& m) {
  std::vector<item_t> out;
  for (QAction* a : m.actions()) {
    // A separator is an action too. Leaving it out makes an index count real items only: the radio
    // popup has 21 actions but 11 items, because 10 are separators.
    if (a->isSeparator()) continue;
    out.push_back({a->text().toStdString(), a->shortcut().toString().toStdString(), a->isEnabled(), a->isChecked()});
  }
  return out;
}

// Finds the first action with exactly this text and gives null when none has it. Callers that use
// the result at once first make sure the item is there.
QAction* action(QMenu& m, const std::string& text) {
  for (QAction* a : m.actions())
    if (a->text().toStdString() == text) return a;
  return nullptr;
}

// The action released the editing lock it took.
bool lock_free(frm_network& e) {
  // A refused try has taken nothing, so there is nothing to give back. A granted one is released
  // below with the same arguments, so the probe leaves the editor as it found it.
  if (!e._editing_try_lock("test", -1)) return false;
  e._editing_unlock("test", -1);
  return true;
}

// The menu lives only for this call. The items returned hold copies of the texts and flags, so
// they outlast it, where pointers to its actions would dangle.
template <class Fill>
std::vector<item_t> built(Fill fill) {
  QMenu m;
  fill(m);
  return items(m);
}

TEST(Menus, BarTitlesFollowMonitoring) {
  for (bool monitoring : {false, true}) {
    net n;
    n.e.monitoring = monitoring;
    QMenuBar bar;
    n.e.menu_main(bar);
    std::vector<std::pair<std::string, bool>> titles;
    for (QAction* a : bar.actions()) titles.emplace_back(a->text().toStdString(), a->isEnabled());
    // Only File and Radio follow the flag: both are enabled with monitoring off and disabled with
    // it on, while the other six titles stay enabled.
    const std::vector<std::pair<std::string, bool>> want = {
        {"File", !monitoring},  {"View", true},       {"Edit", true},     {"Radio", !monitoring},
        {"Networks", true},     {"Monitoring", true}, {"Settings", true}, {"Help", true}};
    EXPECT_EQ(titles, want) << monitoring;
  }
}

// Items follow their rules; the get and send batches are not in this build, so theirs stay disabled.
TEST(Menus, EditRadioSettingsAndHelpByState) {
  struct state_t {
    const char* name;
    bool monitoring;
    int radios;
    bool link;
  };
  // Each state gives how many of the two radios are selected and whether the link between them is.
  // The last one selects everything, so whatever is disabled there is disabled by monitoring and
  // not by an empty selection.
  for (const state_t s : {state_t{"empty", false, 0, false}, state_t{"one radio", false, 1, false},
                          state_t{"two radios", false, 2, false}, state_t{"one link", false, 0, true},
                          state_t{"monitoring", true, 2, true}}) {
    SCOPED_TRACE(s.name);
    net n;
    // The two radios name each other as peers, which gives the link that peerlinks.at(0) takes
    // below.
    radio_t* a = n.add(15000, {15001});
    radio_t* b = n.add(15001, {15000});
    std::vector<radio_t*> sel = {a, b};
    // Cuts the pair to the state's count: 1 keeps only the first radio, 0 keeps none. A count
    // above 2 would pad the selection with null pointers.
    sel.resize(static_cast<size_t>(s.radios));
    n.select(sel);
    if (s.link) n.e.peerlinks_selected = {n.e.peerlinks.at(0)};
    n.e.monitoring = s.monitoring;
    // Turned on so that the tick is visible: the linking item is expected ticked in all five
    // states, even in the monitoring one where it is disabled.
    n.e.vdl_allow_linking = true;
    const bool off = !s.monitoring;
    // Edit and delete need monitoring off and something selected, a radio or a link. "one link"
    // gives true with no radio, and "monitoring" gives false despite two radios and a link.
    const bool item = off && (s.radios > 0 || s.link);

    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_edit(m); }),
              (std::vector<item_t>{{"Global Settings", "Ctrl+G", off, false},
                                   {"Vintro Direct Link - Allow Linking", "Ctrl+M", off, true},
                                   {"Edit Selected Item", "Ctrl+E", item, false},
                                   {"Delete Selected Item(s)", "Del", item, false},
                                   {"Auto Place Radio(s)", "Ctrl+U", off, false},
                                   {"Undo", "Ctrl+Z", off, false},
                                   {"Redo", "Ctrl+Y", off, false},
                                   {"Find", "Ctrl+F", true, false},
                                   {"Find Next", "F3", true, false},
                                   {"Select All Radios", "Ctrl+A", off, false},
                                   {"Select All Peer Links", "Ctrl+Shift+A", off, false}}));
    // Converting needs exactly one radio, so it is off for "two radios"; the items after it need
    // at least one. A selected link does not count here, so "one link" leaves them all disabled.
    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_radio(m); }),
              (std::vector<item_t>{{"Discover", "Ctrl+D", off, false},
                                   {"New Radio", "Ctrl+R", off, false},
                                   {"New Dummy Radio", "Ctrl+Q", off, false},
                                   {"Convert Serial# or Dummy Radio", "F2", off && s.radios == 1, false},
                                   {"Factory Default Selected Radio(s)", "F8", off && s.radios > 0, false},
                                   {"Get Selected Radio(s) Settings", "Ctrl+J", off && s.radios > 0, false},
                                   {"Send Settings To Selected Radio(s)", "Ctrl+I", off && s.radios > 0, false},
                                   {"Firmware Update Selected Radio(s)", "", off && s.radios > 0, false},
                                   {"Export Configuration(s)", "", off && s.radios > 0, false}}));
    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_file(m); }),
              (std::vector<item_t>{{"New Network", "Ctrl+N", off, false},
                                   {"Open Network", "Ctrl+O", off, false},
                                   {"Save Network", "Ctrl+S", off, false},
                                   {"Snapshot", "F12", off, false},
                                   {"Exit Network", "Ctrl+W", off, false},
                                   {"Exit Application", "Ctrl+X", off, false}}));
    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_view(m); }), (std::vector<item_t>{{"Origin", "Home", true, false}}));
    // This item stays enabled in both states, or monitoring could not be stopped from the menu.
    // Its wording and its tick both follow the flag.
    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_monitoring(m); }),
              (std::vector<item_t>{{s.monitoring ? "Stop Monitoring" : "Start Monitoring", "Ctrl+M", true, s.monitoring}}));
    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_settings(m); }),
              (std::vector<item_t>{{"Discovery Duration", "", off, false}, {"Setup Monitoring", "", off, false}}));
    EXPECT_EQ(built([&](QMenu& m) { n.e.menu_help(m); }),
              (std::vector<item_t>{{"Legend", "Ctrl+L", true, false},
                                   {"Console", "Ctrl+C", true, false},
                                   {"About", "", true, false}}));
  }
}

TEST(Menus, RadioPopupSingleAndSeveral) {
  // The enabled items are expected to be the same for the single and the several form, so one set
  // of checks serves both.
  for (bool single : {true, false}) {
    net n;
    radio_t* a = n.add(15000);
    n.select({a});
    QMenu m;
    n.e.pmenu_radio(m, single);
    const auto got = items(m);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], (item_t{"Edit Radio Settings", "", true, false}));
    EXPECT_EQ(got[1], (item_t{"Get Selected Radio(s) Settings", "", true, false}));
    EXPECT_EQ(got[2], (item_t{"Send Settings to Selected Radio(s)", "", true, false}));
    EXPECT_EQ(got[3], (item_t{"Delete", "", true, false}));
    EXPECT_EQ(got[4].text, "Open in Browser");
    EXPECT_EQ(got[5].text, "Open in Browser (https)");
    EXPECT_EQ(got[7], (item_t{"Bulk", "", true, false}));
    EXPECT_EQ(got[9], (item_t{"Send To", "", true, false}));
    // Every item after the first follows a separator.
    EXPECT_EQ(m.actions().size(), 21);
    if (!single) m.grab().save("/tmp/nm_menus_radio_popup.png");
  }
  // Now with monitoring on and nothing selected. The items found enabled above are expected at the
  // same positions but disabled, rather than left out of the popup.
  net n;
  n.e.monitoring = true;
  QMenu m;
  n.e.pmenu_radio(m, true);
  const auto got = items(m);
  EXPECT_FALSE(got[0].enabled);
  EXPECT_FALSE(got[1].enabled);
  EXPECT_FALSE(got[2].enabled);
  EXPECT_FALSE(got[3].enabled);
  EXPECT_FALSE(got[7].enabled);
  EXPECT_FALSE(got[9].enabled);
}

TEST(Menus, PeerLinkPopupFlags) {
  struct row_t {
    int flags;
    const char* second;
    bool one;
  };
  // In these rows bit 1 enables Edit and bit 4 turns the second item from "Disable" to "Enable".
  // The two are independent: 5 gives both, 4 gives "Enable" with Edit off, and 0 gives "Disable"
  // with Edit off.
  for (const row_t r : {row_t{1, "Disable", true}, row_t{1 | 4, "Enable", true}, row_t{4, "Enable", false},
                        row_t{0, "Disable", false}}) {
    net n;
    QMenu m;
    n.e.pmenu_peerlink(m, r.flags);
    const auto got = items(m);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (item_t{"Edit", "", r.one, false}));
    EXPECT_EQ(got[1].text, r.second);
    EXPECT_EQ(got[2].text, "Delete");
    EXPECT_EQ(got[3], (item_t{"Bulk", "", true, false}));
    // The text is tested first because action() gives null for a missing item, and asking that for
    // its submenu would crash. A null here ends the test at the next line.
    QMenu* bulk = got[3].text == "Bulk" ? action(m, "Bulk")->menu() : nullptr;
    ASSERT_TRUE(bulk);
    EXPECT_EQ(items(*bulk).size(), 2u);
    EXPECT_EQ(items(*bulk)[0].text, "Edit");
    EXPECT_EQ(items(*bulk)[1].text, "Throttling");
  }
}

TEST(Menus, BulkOffersVintroDirectLinkOnlyForThatMode) {
  net n;
  radio_t* bridge = n.add(15000, {}, "AP_BRIDGE");
  radio_t* vdl = n.add(15001, {}, "AP_VDLINK");
  // Checks the premise: if the mode had not reached the radio's configuration, the lists below
  // would prove nothing about it.
  ASSERT_EQ(radio_config_get(vdl, "AVS_MODE"), "AP_VDLINK");
  n.select({bridge});
  // Builds the popup anew on each call, so each list reflects the selection of that moment.
  auto texts = [&] {
    std::vector<std::string> t;
    for (const item_t& i : built([&](QMenu& m) { n.e.pmenu_radio_bulk(m); })) t.push_back(i.text);
    return t;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"Beacon Settings"}));
  n.select({bridge, vdl});
  // One radio in the direct link mode is enough to bring the item up, even beside a bridge.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Vintro Direct Link Settings", "Beacon Settings"}));
  EXPECT_TRUE(lock_free(n.e));
}

TEST(Menus, SelectedRadiosFarthestFirst) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  radio_t* c = n.add(15002);
  radio_t* d = n.add(15003);
  a->details->set_hops_number(2);
  b->details->set_hops_number(0);
  c->details->set_hops_number(2);
  d->details->set_hops_number(1);
  // Four radios exist but none is selected yet, so the list comes from the selection and not from
  // the network.
  EXPECT_TRUE(n.e._selected_radios_by_hops().empty());
  n.select({a, b, c, d});
  // The hops are 2, 0, 2 and 1 for a, b, c and d. Two radios tie at 2, and a stays before c as in
  // the selection.
  EXPECT_EQ(n.e._selected_radios_by_hops(), (std::vector<radio_t*>{a, c, d, b}));
  // Compared as signed counts: a huge unsigned value is the nearest.
  b->details->set_hops_number(0xFFFFFFFFu);
  // 0xFFFFFFFF reads as -1 when signed, below the 1 of d, so b stays last. An unsigned comparison
  // would put it first.
  EXPECT_EQ(n.e._selected_radios_by_hops(), (std::vector<radio_t*>{a, c, d, b}));
}

TEST(Menus, NetworksAndSendToLists) {
  nm_test::main_window w;
  const auto da = nm_test::details_of("K63An", "a"), db = nm_test::details_of("K63An", "b"),
             dc = nm_test::details_of("K63Ad", "c");
  network_data* ra = frm_main::network_add(w.win.get(), &da, false);
  {
    QMenu m;
    ra->editor->menu_networks(m);
    EXPECT_TRUE(items(m).empty());  // the only network
  }
  network_data* rb = frm_main::network_add(w.win.get(), &db, false);
  network_data* rc = frm_main::network_add(w.win.get(), &dc, false);
  // The two lists below can differ only if the third network's model really is incompatible with
  // the first, so this is settled before they are read.
  ASSERT_NE(ra->editor->global_details.get_model_compatible(), rc->editor->global_details.get_model_compatible());
  std::vector<std::string> names, sendto;
  for (const item_t& i : built([&](QMenu& m) { ra->editor->menu_networks(m); })) names.push_back(i.text);
  for (const item_t& i : built([&](QMenu& m) { ra->editor->pmenu_radio_sendto(m); })) sendto.push_back(i.text);
  // The networks menu names every other network whatever its model, in the order they were added,
  // and leaves out its own. The send list keeps only the compatible one.
  EXPECT_EQ(names, (std::vector<std::string>{rb->key, rc->key}));
  EXPECT_EQ(sendto, (std::vector<std::string>{rb->key}));
}

TEST(Menus, SendToMovesTheSelectedRadiosAndKeepsAnUnreadyOne) {
  nm_test::main_window w;
  const auto da = nm_test::details_of("K63An", "a"), db = nm_test::details_of("K63An", "b");
  network_data* ra = frm_main::network_add(w.win.get(), &da, false);
  network_data* rb = frm_main::network_add(w.win.get(), &db, false);
  frm_network& e = *ra->editor;
  std::vector<radio_t*> moved;
  for (int s : {15000, 15001, 15002}) {
    e.radio_add(nm_test::radio_details(s), nm_test::config_text(s, "AP_BRIDGE", {}), 100, 50, false);
    // Keeps the pointer of the radio just added, so that the end of the test can tell a moved
    // radio from a copy.
    moved.push_back(e.radio_index.back().radio);
  }
  e.radio_add(nm_test::radio_details(15003), "", 100, 50, false);  // no configuration yet
  ASSERT_EQ(e.radio_index.size(), 4u);
  radio_t* unready = e.radio_index.back().radio;
  // Without its active configuration this radio cannot be sent, and it has to stay behind.
  unready->config.destroy(CFG_DB_ACTIVE);
  // The unready radio stands second, between the others, so a move that stopped at it would leave
  // the last two behind.
  e.radios_selected = {moved[0], unready, moved[1], moved[2]};
  // The selection is written by hand here, so each radio's flag has to be set to agree with the
  // list.
  for (radio_t* r : e.radios_selected) r->flags |= RS_SELECTED;
  e.menu_undo_action();
  EXPECT_FALSE(rb->editor->isVisible());

  QMenu m;
  e.pmenu_radio_sendto(m);
  ASSERT_EQ(items(m).size(), 1u);
  action(m, rb->key)->trigger();

  EXPECT_TRUE(e.radios_selected.empty());
  ASSERT_EQ(e.radio_index.size(), 1u);
  EXPECT_EQ(e.radio_index[0].radio, unready);
  // The move leaves no undo step in the network the radios came from.
  EXPECT_TRUE(e.history.undo_stack_copy().empty());
  ASSERT_EQ(rb->editor->radio_index.size(), 3u);
  // The same pointers in the same order: the radio objects themselves change network and are not
  // rebuilt.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rb->editor->radio_index[i].radio, moved[i]);
  EXPECT_TRUE(rb->editor->isVisible());  // opened by the move
  EXPECT_TRUE(lock_free(e));
}

// Keys reach an editor window that is shown and active.
bool two_linked_radios_shown(net& n) {
  n.add(15000, {15001});
  n.add(15001, {15000});
  n.e.show();
  n.e.activateWindow();
  // False when the window did not become active in time. Callers assert on it, since a key sent to
  // an inactive window would prove nothing.
  return QTest::qWaitForWindowActive(&n.e);
}

TEST(Menus, KeysAskTheRuleWhenTheyFire) {
  net n;
  ASSERT_TRUE(two_linked_radios_shown(n));
  // The bar was built while monitoring was off; the key still finds the item disabled now.
  n.e.monitoring = true;
  QTest::keyClick(&n.e, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(n.e.radios_selected.empty());
  n.e.monitoring = false;
  // The same key now selects both radios, which shows that the empty selection above came from the
  // rule and not from a key that never arrived.
  QTest::keyClick(&n.e, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(n.e.radios_selected.size(), 2u);
}

// Ctrl+M belongs to two items; the first of them in menu order that is enabled takes it: the
// linking switch while monitoring is off, "Stop Monitoring" while it runs.
TEST(Menus, CtrlMRunsTheFirstEnabledOfItsTwoItems) {
  net n;
  ASSERT_TRUE(two_linked_radios_shown(n));
  ASSERT_FALSE(n.e.vdl_allow_linking);
  QTest::keyClick(&n.e, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(n.e.vdl_allow_linking);
  QTest::keyClick(&n.e, Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(n.e.vdl_allow_linking);
  // Lets queued events run, so that a start of monitoring set off by either key press would show
  // before the check.
  QTest::qWait(20);
  EXPECT_FALSE(n.e.monitoring);

  n.e.menu_toggler_monitor_action();
  // Monitoring does not have to change within the call, so the flag is polled for up to five
  // seconds. The stop below is awaited the same way.
  QTRY_VERIFY_WITH_TIMEOUT(n.e.monitoring, 5000);
  QTest::keyClick(&n.e, Qt::Key_M, Qt::ControlModifier);
  QTRY_VERIFY_WITH_TIMEOUT(!n.e.monitoring, 5000);
  // Still off, so the third key press went to "Stop Monitoring" and did not also flip the linking
  // switch.
  EXPECT_FALSE(n.e.vdl_allow_linking);
  // The bar built again for the new state keeps a single shortcut for the key.
  EXPECT_EQ(n.e.findChildren<QShortcut*>(QStringLiteral("nm_ctrl_m")).size(), 1);
}

// Answers the setup question in place of the dialog: it keeps the request in seen and returns the
// given acceptance and value. The opener is shared and its function holds this object's address,
// so the destructor clears it; each use sits in its own braces so that one answer is gone before
// the next is set.
struct setup_answer {
  monitor_setup_request seen;
  setup_answer(bool accept, int value) {
    frm_diag_monitor_setup_opener().set([this, accept, value](const monitor_setup_request& r) {
      seen = r;
      monitor_setup_result out;
      out.accepted = accept;
      out.value = value;
      return out;
    });
  }
  ~setup_answer() { frm_diag_monitor_setup_opener().set({}); }
};

TEST(Menus, MonitorIntervalAndDiscoveryDuration) {
  net n;
  {
    setup_answer a(true, 5);
    n.e.menu_setup_monitoring_action();
    // The interval is offered in seconds and stored in milliseconds: 30 is offered, and the
    // accepted 5 becomes 5000.
    EXPECT_EQ(a.seen.value, 30);
    EXPECT_EQ(a.seen.title, "Monitor Interval");
  }
  EXPECT_EQ(n.e.monitor_interval_ms, 5000);
  {
    // A refused answer carries a value too, and that 9 must not reach the interval.
    setup_answer a(false, 9);
    n.e.menu_setup_monitoring_action();
  }
  EXPECT_EQ(n.e.monitor_interval_ms, 5000);
  {
    // Near the top of the signed 32-bit range: 2147483 seconds make 2147483000 ms, under the limit
    // of 2147483647, while one second more would pass it.
    setup_answer a(true, 2147483);
    n.e.menu_discovery_duration_action();
    EXPECT_EQ(a.seen.value, 10);
    EXPECT_EQ(a.seen.title, "Discover Duration");
  }
  EXPECT_EQ(n.e.discover_duration_ms, 2147483000ll);
}

TEST(Menus, MonitoringTickSendsAndReArms) {
  net n;
  n.e.monitor_interval_ms = 5000;
  n.e.timer_monitor_callback();  // no sender: only re-arms
  // The address of the interval field is the key under which the timer is armed, asked about and
  // killed.
  EXPECT_TRUE(n.e.time_callback_armed(&n.e.monitor_interval_ms));
  int sent = 0;
  n.e.when_send = [&](orvane::conninfo_t* c, orvane::epacket* p) {
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(p, nullptr);
    ++sent;
  };
  n.e.timer_monitor_callback();
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(n.e.time_callback_armed(&n.e.monitor_interval_ms));
  // The tick has armed the timer again, so it is cancelled before the network goes away.
  n.e.time_callback_kill(&n.e.monitor_interval_ms);
}

TEST(Menus, LegendTwiceIsOneWindowInFront) {
  net n;
  n.e.menu_legend_action();
  EXPECT_FALSE(n.e.legend.isVisible());  // the menu closes first
  QTRY_VERIFY(n.e.legend.isVisible());
  // Counts over all top-level windows of the application, so a second legend would be found
  // wherever it was made.
  const auto count = [] {
    int c = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<frm_legend*>(w) && w->isVisible()) ++c;
    return c;
  };
  // Minimized first, so that the second call has to bring the same window back and not merely find
  // it open.
  n.e.legend.showMinimized();
  n.e.menu_legend_action();
  QTRY_VERIFY(!n.e.legend.isMinimized());
  EXPECT_EQ(count(), 1);
  n.e.legend.grab().save("/tmp/nm_menus_legend.png");
  QMenuBar bar;
  n.e.menu_main(bar);
  n.e.resize(800, 600);
  n.e.show();
  n.e.grab().save("/tmp/nm_menus_editor.png");
}

TEST(Menus, PopupDeleteIsOneUndoStep) {
  net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  n.add(15002);
  n.select({a, b});
  n.e.pmenu_radio_delete();
  EXPECT_EQ(n.e.radio_index.size(), 1u);
  EXPECT_TRUE(n.e.radios_selected.empty());
  // Two radios and the link between them go in one step, so a single undo brings the count back to
  // three.
  EXPECT_EQ(n.undo_steps(), 1u);
  EXPECT_TRUE(lock_free(n.e));
  n.e.menu_undo_action();
  EXPECT_EQ(n.e.radio_index.size(), 3u);
}

// A history entry that only writes its number down when undone. The log is held by reference, so
// it must outlive any undo of the entry.
struct logged_entry : historyentry_t {
  logged_entry(std::vector<int>& log, int id) : log_(log), id_(id) {}
  void _undo() override { log_.push_back(id_); }
  void _redo() override {}
  void _commit() override {}
  std::vector<int>& log_;
  int id_;
};

TEST(Menus, PendingRollbackUndoesNewestFirstAndPushesNothing) {
  net n;
  std::vector<int> log;
  for (int i = 1; i <= 3; ++i) n.e.history_pending_add(new logged_entry(log, i));
  n.e.history_pending_rollback();
  // Added as 1, 2, 3 and undone as 3, 2, 1: a later change may rest on an earlier one, so it has
  // to be taken back first.
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  EXPECT_TRUE(n.e.history_pending.empty());
  EXPECT_EQ(n.undo_steps(), 0u);
}

}  // namespace
