// The network window: editing lock and its traces, parked GUI work, refresh folding, event queue,
// open state, status line, global settings, status boxes, transfer release and teardown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "common/build_info.h"
#include "controls/earrayctrl.h"
#include "controls/estatusbar.h"
#include "editor/frm_network.h"
#include "link/epacket.h"
#include "nm_test_util.h"

namespace {

using namespace std::chrono_literals;

// An editor that counts the get batches it is asked to queue.
class counting_editor : public frm_network {
 public:
  counting_editor() : frm_network(nullptr, nullptr) {}
  // Recording the call instead of queueing transfers lets the tests see what would be fetched, and
  // with which force flag, without any traffic.
  void _network_get_configs_add(std::vector<radio_t*> r, bool force) override {
    batches.emplace_back(std::move(r), force);
  }
  std::vector<std::pair<std::vector<radio_t*>, bool>> batches;
};

// The index grows at the back and the radio list at the front, so the two run in opposite orders.
// Tests that check ordering depend on this. The details hold nothing but the hop count, and the
// pointer is left with the editor.
radio_t* add_radio(frm_network& e, uint32_t hops, const std::string& key) {
  auto* r = new radio_t(QImage());
  r->details = std::make_unique<orvane::eradiodetails>();
  r->details->set_hops_number(hops);
  e.radio_index.push_back({key, r});
  e.radios.insert(e.radios.begin(), r);
  return r;
}

std::string status_text(frm_network& e) { return e.status_bar->label.GetText().toStdString(); }

TEST(EditorWindow, ConstructionState) {
  frm_network e(nullptr, nullptr);
  EXPECT_EQ(e.size(), QSize(800, 591));
  EXPECT_EQ(e.palette.size(), 9u);
  EXPECT_EQ(e.palette[8], QColor(255, 175, 175));
  EXPECT_EQ(e.canvas_size, QSize(32767, 32767));
  EXPECT_EQ(e.scroll->total(), QSize(32767, 32767));
  EXPECT_EQ(e.scroll->page(), e.scroll->viewport()->size());
  // The view starts centred: half of 32767 is 16383 in whole numbers, less half the page.
  EXPECT_EQ(e.scroll->x(), 32767 / 2 - e.scroll->page().width() / 2);
  EXPECT_EQ(e.scroll->y(), 32767 / 2 - e.scroll->page().height() / 2);
  EXPECT_EQ(e.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(status_text(e), std::string("Version: ") + orvane::build_stamp());
  EXPECT_EQ(e.console.network(), &e);
  EXPECT_EQ(e.dummy_mac_base, 0x030000000000ll);
  EXPECT_EQ(e.monitor_interval_ms, 30000);
  EXPECT_EQ(e.discover_duration_ms, 10000);
  // The page follows the view.
  e.resize(1000, 700);
  // The layout gives the viewport its new size only when the window is shown, so the page is
  // compared after the exposure.
  e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  EXPECT_EQ(e.scroll->page(), e.scroll->viewport()->size());
}

TEST(EditorWindow, OpenAndFetchFlags) {
  {
    counting_editor e;
    add_radio(e, 1, "a");
    // The argument says whether opening may fetch the configurations. The second call must add no
    // batch, because the fetched mark is already set.
    e.mark_open(true);
    e.mark_open(true);
    EXPECT_EQ(e.batches.size(), 1u);  // fetched once
    EXPECT_FALSE(e.batches[0].second);
    EXPECT_TRUE(e.is_open());
    e.open_flag_clear();
    EXPECT_FALSE(e.is_open());
    // Clearing the open flag leaves the fetched mark alone; the two are separate states.
    EXPECT_TRUE(e.fetched);
  }
  {
    counting_editor e;
    // The first call settles it: opened with false, the editor fetches nothing even when a later
    // call passes true. An explicit configs_fetch_all still goes through and hands on its force
    // flag.
    e.mark_open(false);
    e.mark_open(true);
    EXPECT_TRUE(e.batches.empty());  // a loaded network is never fetched this way
    e.configs_fetch_all(true);
    ASSERT_EQ(e.batches.size(), 1u);
    EXPECT_TRUE(e.batches[0].second);
  }
}

TEST(EditorWindow, RadiosByHopsFarthestFirstKeepingOrder) {
  frm_network e(nullptr, nullptr);
  EXPECT_TRUE(e.radios_by_hops().empty());
  radio_t* a = add_radio(e, 1, "a");
  radio_t* b = add_radio(e, 3, "b");
  radio_t* c = add_radio(e, 1, "c");
  radio_t* d = add_radio(e, 2, "d");
  radio_t* f = add_radio(e, 3, "f");
  // Radios with equal hops keep the order in which they were added: b before f and a before c.
  // That is the order of radio_index and the reverse of the radio list, so sorting the list as it
  // stands would give f before b.
  EXPECT_EQ(e.radios_by_hops(), (std::vector<radio_t*>{b, f, d, a, c}));
}

TEST(EditorWindow, IsLockedReasons) {
  frm_network e(nullptr, nullptr);
  EXPECT_FALSE(e._editing_is_locked(4, true));
  radio_t r{QImage()};
  // A waiting discovery locks editing but has no name in the trace, so the line ends right after
  // the number. It stays unnamed further down, where three other reasons are listed.
  e.discover_radios.push_back(&r);
  {
    nm_test::capture_fd out(1);
    EXPECT_TRUE(e._editing_is_locked(4, true));
    EXPECT_EQ(out.text(), "_editing_is_locked 4: \n");
  }
  e.reboot_radios.push_back(&r);
  e.monitoring = true;
  e.load_count = 2;
  {
    nm_test::capture_fd out(1);
    EXPECT_TRUE(e._editing_is_locked(7, true));
    EXPECT_EQ(out.text(), "_editing_is_locked 7: REBOOT RADIOS, LOAD COUNT, MONITORING, \n");
  }
  {
    nm_test::capture_fd out(1);
    // The second argument only controls the printing; the answer is the same.
    EXPECT_TRUE(e._editing_is_locked(7, false));
    EXPECT_EQ(out.text(), "");
  }
  // The radio r is declared after the editor and so destroyed before it. The lists must drop its
  // address first, or the editor would be torn down with dangling pointers.
  e.discover_radios.clear();
  e.reboot_radios.clear();
  e.load_count = 0;
  e.monitoring = false;
}

// A transfer in any one list is a running batch, and the editor names that list.
TEST(EditorWindow, BatchListsNameTheListThatHoldsATransfer) {
  frm_network e(nullptr, nullptr);
  EXPECT_FALSE(e.batch_running());
  const orvane::conninfo_t conn;
  const uint8_t body[4] = {1, 2, 3, 4};
  // The three transfers live on the stack and are never started. They only fill a list, so the
  // editor must not own them when it goes.
  orvane::discover_get_config get(conn);
  orvane::discover_put_config put(conn, body, 4, false, false);
  orvane::discover_put_swupdate sw(conn, body, 4, false, "K63An");
  const struct {
    // One function does both directions so that each row can undo its own change. Only then does
    // the next row start with all three lists empty and prove that a single list is enough.
    std::function<void(bool)> hold;  // true: into its list, false: out again
    bool get, put, swupdate;
    const char* text;
  } rows[] = {
      {[&](bool in) { in ? e.get_transfers.push_back(&get) : e.get_transfers.clear(); }, true, false, false,
       "_editing_is_locked 5: GET CONFIGS, \n"},
      {[&](bool in) { in ? e.put_transfers.push_back(&put) : e.put_transfers.clear(); }, false, true, false,
       "_editing_is_locked 5: PUT CONFIGS, \n"},
      {[&](bool in) { in ? e.swupdate_transfers.push_back(&sw) : e.swupdate_transfers.clear(); }, false, false, true,
       "_editing_is_locked 5: SWUPDATES, \n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    row.hold(true);
    const frm_network::batch_lists_t lists = e.batch_lists();
    EXPECT_EQ(lists.get, row.get);
    EXPECT_EQ(lists.put, row.put);
    EXPECT_EQ(lists.swupdate, row.swupdate);
    EXPECT_TRUE(e.batch_running());
    {
      nm_test::capture_fd out(1);
      EXPECT_TRUE(e._editing_is_locked(5, true));
      EXPECT_EQ(out.text(), row.text);
    }
    // Taking the transfer out also keeps the editor's destructor from finding a stack object in
    // its list.
    row.hold(false);
    EXPECT_FALSE(e.batch_running());
  }
}

// The first number picks the name and the second is printed as it is. Numbers on either side of
// the known range, 9 and -1 here, give Unknown instead of reading outside the names.
TEST(EditorWindow, StatusLineTexts) {
  frm_network e(nullptr, nullptr);
  const std::vector<std::tuple<int, int, std::string>> rows = {
      {0, 1, "ERROR: None (1)"},     {1, 2, "ERROR: Alloc (2)"},  {2, 3, "ERROR: Corrupt Packet (3)"},
      {3, 4, "ERROR: Protocol (4)"}, {4, 5, "ERROR: Timeout (5)"}, {5, 6, "ERROR: Thread (6)"},
      {9, 3, "ERROR: Unknown (3)"},  {-1, 0, "ERROR: Unknown (0)"}};
  for (const auto& [kind, step, text] : rows) {
    e.transfer_error_show(kind, step);
    EXPECT_EQ(status_text(e), "Status: " + text) << kind;
  }
  // status_format writes the text as given, while status_set puts Status: in front.
  e.status_format("Sending %s now", "config");
  EXPECT_EQ(status_text(e), "Sending config now");
  e.status_set("ready");
  EXPECT_EQ(status_text(e), "Status: ready");
}

TEST(EditorWindow, EventQueue) {
  frm_network e(nullptr, nullptr);
  event_t plain;
  // Posted from the GUI thread, the event is finished when the call returns. One without a handler
  // counts as a success.
  EXPECT_TRUE(e.event_post(&plain));
  EXPECT_TRUE(plain.done);
  EXPECT_TRUE(plain.result);
  event_t failing;
  failing.handler = [](event_t* ev) {
    ev->text += "refused";
    ev->result = false;
  };
  // The return value is the result the handler left in the event, and its text can be read
  // afterwards because the caller owns the event.
  EXPECT_FALSE(e.event_post(&failing));
  EXPECT_EQ(failing.text, "refused");
  // The events are local variables, so none may stay queued after its post returned.
  EXPECT_TRUE(e.events.empty());
}

TEST(EditorWindow, EventsStillQueuedAreHandledAtDestruction) {
  event_t queued;
  int ran = 0;
  queued.handler = [&](event_t*) { ++ran; };
  {
    frm_network e(nullptr, nullptr);
    // The event is pushed directly, without a post that would handle it at once. Only the
    // destructor is left to run it, and the event is declared outside the block so that it
    // outlives the editor.
    e.events.push_back(&queued);
  }
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(queued.done);
}

TEST(EditorWindow, NetworkGlobalSettings) {
  struct row {
    const char* model;
    int kinds;
    std::map<int, std::string> choices;
  };
  // The number of kinds and the choices are separate: K63Aa has two kinds but names only the
  // second, and an unknown model such as K52 has none.
  for (const row& c : std::vector<row>{{"K63Aa", 2, {{2, "K63Aa-lp"}}},
                                       {"K63Ad", 1, {{1, "K63Ad"}}},
                                       {"K63An", 3, {{1, "K63An"}, {2, "K63An-mm"}}},
                                       {"K63Ap", 1, {{1, "K63Ap"}}},
                                       {"K52", 0, {}}}) {
    frm_network e(nullptr, nullptr);
    const auto d = nm_test::details_of(c.model, "net", "2412", "10");
    e.network_global_set(&d);
    EXPECT_EQ(e.model_kinds, c.kinds) << c.model;
    EXPECT_EQ(e.model_choices, c.choices) << c.model;
    EXPECT_EQ(e.global_details.get("rf_ssid"), "net");
    EXPECT_EQ(e.global_details.get("rf_frequency"), "2412");
    EXPECT_EQ(e.global_details.network_key(), d.network_key());
  }
  // Entries the row does not name keep their values.
  frm_network e(nullptr, nullptr);
  e.model_kinds = 3;
  e.model_choices = {{1, "K63An"}, {2, "K63An-mm"}};
  const auto d = nm_test::details_of("K63Ad", "net");
  e.network_global_set(&d);
  // The count is replaced outright while the names are merged: K63Ad sets entry 1 only, so entry 2
  // survives from K63An although the count is now 1. Code that walks the names must therefore
  // respect the count.
  EXPECT_EQ(e.model_kinds, 1);
  EXPECT_EQ(e.model_choices, (std::map<int, std::string>{{1, "K63Ad"}, {2, "K63An-mm"}}));
}

TEST(EditorWindow, RefreshRequestsFoldUntilThePaint) {
  frm_network e(nullptr, nullptr);
  e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
  QTest::qWait(20);
  const uint64_t before = e.refresh_posts.load();
  // Requests left over from showing the window would swallow the first one here, so the counter
  // starts at zero. The post counter is compared with its earlier value instead.
  e.refresh_pending = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) threads.emplace_back([&] { e.start_refresh(); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 5; ++i) e.start_refresh();
  // Ten requests from six threads make one post: the one that finds the counter at 0 posts, the
  // others only raise it. No event is processed between the reset and this line, so no paint can
  // get in between and allow a second post.
  EXPECT_EQ(e.refresh_posts.load() - before, 1u);
  EXPECT_EQ(e.refresh_pending.load(), 10);
  QTRY_COMPARE(e.refresh_pending.load(), 0);  // the paint resets it
  // After the paint the counter is 0 again, so this request must post. If the paint did not reset
  // it, the window would never refresh again.
  e.start_refresh();
  EXPECT_EQ(e.refresh_posts.load() - before, 2u);
}

TEST(EditingLock, TracesAWaitAndTheNextRelease) {
  frm_network e(nullptr, nullptr);
  e.lock_trace_tries = 50;
  // The flag makes sure that the other thread owns the lock before this one asks for it; otherwise
  // there might be no wait to trace.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    e._editing_lock("menu_delete_selected_items_action", 3);
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
    e._editing_unlock("menu_delete_selected_items_action", 3);
  });
  while (!held) std::this_thread::sleep_for(1ms);
  std::string text;
  {
    // The traces go to standard error. The capture starts after the holder has the lock, so its
    // text covers the wait and the releases that follow.
    nm_test::capture_fd err(2);
    // Released once the wait was traced, however slowly the waiter's tries run on a loaded machine.
    std::thread releaser([&] {
      while (!e.lock_traced.load()) std::this_thread::sleep_for(1ms);
      release = true;
    });
    // This call blocks until the holder lets go, which happens only after the wait was traced. A
    // missing trace would therefore hang the test rather than fail it.
    e._editing_lock("_Refresh", -1);
    releaser.join();
    e._editing_unlock("radio_add", 2);  // not traced: the holder's release was the next one
    // A second, uncontended round: with the trace mark used up, this release must print nothing.
    // The number -1 is left out of a trace, which is why the search below looks for
    // radio_add_unlock with no brackets.
    e._editing_lock("radio_add", -1);
    e._editing_unlock("radio_add", -1);
    text = err.text();
  }
  holder.join();
  EXPECT_NE(text.find("prev: menu_delete_selected_items_action_lock(3)\ncurr: _Refresh_lock\n"), std::string::npos)
      << text;
  // The holder's release after the traced wait is traced. A wait traced again in the moment between
  // the holder's check and its release makes the waiter's own release the traced one.
  EXPECT_NE(text.find("menu_delete_selected_items_action_unlock(3)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("radio_add_unlock\n"), std::string::npos) << text;
  size_t unlocks = 0;
  // Each search starts one character after the last match, so the loop counts every release line.
  // The lines for taking the lock do not contain the word.
  for (size_t p = 0; (p = text.find("unlock", p)) != std::string::npos; ++p) ++unlocks;
  EXPECT_LE(unlocks, 2u) << text;
  EXPECT_FALSE(e.lock_traced.load());
  // The name stays after the release: it tells who took the lock last, not that it is held now.
  EXPECT_STREQ(e.lock_holder.load(), "radio_add");
}

// The lock belongs to a thread and does not nest. A second try by the holder fails like one from
// any other thread, so code already under the lock must not ask for it again.
TEST(EditingLock, TheHolderCannotTakeItAgain) {
  frm_network e(nullptr, nullptr);
  e._editing_lock("a", 1);
  EXPECT_TRUE(e.editing_held_here());
  EXPECT_FALSE(e._editing_try_lock("b", 2));
  // It starts as true so that the false below proves the thread really stored its answer.
  bool other = true;
  std::thread([&] { other = e._editing_try_lock("c", 3); }).join();
  EXPECT_FALSE(other);
  e._editing_unlock("a", 1);
  EXPECT_FALSE(e.editing_held_here());
  EXPECT_TRUE(e._editing_try_lock("b", 2));
  e._editing_unlock("b", 2);
}

TEST(EditingLock, GuiWorkParkedDuringAModalRunRunsInOrderAfterTheRelease) {
  frm_network e(nullptr, nullptr);
  std::vector<int> ran;
  auto work = [&](int n) {
    // The number is captured by value, since work has returned long before the step runs. The step
    // takes the lock through editing_run, which parks it when the lock is taken, even by this same
    // thread.
    e.post_callback([&e, &ran, n] {
      e.editing_run("step", n, [&e, &ran, n] {
        EXPECT_TRUE(e.editing_held_here());
        ran.push_back(n);
      });
    });
  };
  // Both steps are only posted here. Nothing runs until an event loop does, which is first the
  // nested loop below, with the lock already held.
  work(1);
  work(2);
  // An action holds the lock across a modal dialog, whose nested loop runs the posted steps.
  e._editing_lock("menu_global_settings_action", -1);
  QEventLoop modal;
  // This step is posted from inside the nested loop and so arrives while the first two are parked.
  QTimer::singleShot(0, [&] { work(3); });
  QTimer::singleShot(30, &modal, &QEventLoop::quit);
  modal.exec();
  EXPECT_TRUE(ran.empty());
  e._editing_unlock("menu_global_settings_action", -1);
  work(4);  // arrives after the release but queues behind the parked work
  QTRY_COMPARE(ran.size(), 4u);
  // Running in order matters because step 4 finds the lock free: if it ran at once it would
  // overtake the three parked before it.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(e.editing_held_here());
}

TEST(EditorWindow, DiscoveryPassEndsAtThePaintOfItsBox) {
  frm_network e(nullptr, nullptr);
  radio_t a{QImage()}, b{QImage()};
  e.discover_radios = {&a, &b};
  // The discovery phase is set up by hand, with no poll timer, so only the painting of the box can
  // end it.
  e.busy_kind = 6;
  int done = 0;
  e.discover_done = [&] { ++done; };
  QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&img);
    a.flags |= RS_DISCOVERED;
    e.paint_discovering_box(p);
    EXPECT_EQ(e.box_discovering.text, "Discovering Radio(s) (1 of 2)");
    EXPECT_DOUBLE_EQ(e.box_discovering.fraction, 0.5);
    EXPECT_EQ(e.busy_kind, 6);
    b.flags |= RS_DISCOVERED;
    // Now both radios have answered. This paint clears the list and the busy state itself, but the
    // callback is left to the event loop, so the batch does not start in the middle of a paint.
    e.paint_discovering_box(p);
  }
  EXPECT_EQ(e.busy_kind, 0);
  EXPECT_TRUE(e.discover_radios.empty());
  EXPECT_EQ(done, 0);  // a millisecond later
  QTRY_COMPARE(done, 1);
}

TEST(EditorWindow, StatusBoxesSitInTheMiddleOfThePage) {
  frm_network e(nullptr, nullptr);
  const QSize page = e.scroll->page();
  e.box_place(e.box_loading);
  EXPECT_EQ(e.box_loading.x, page.width() / 2 - 200.0);
  // The box is 400 by 65, hence 200 and 32.5. The button is 90 wide and centred, (400 - 90) / 2 =
  // 155, and its height of 25 ends 5 above the lower edge.
  EXPECT_EQ(e.box_loading.y, page.height() / 2 - 32.5);
  EXPECT_EQ(e.box_loading.button_x, e.box_loading.x + 155);
  EXPECT_EQ(e.box_loading.button_y, e.box_loading.y + 65 - 25 - 5);
  EXPECT_EQ(e.progress_get.height, 92);
  EXPECT_EQ(e.progress_get.text2_y, 34);
  QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  e.load_count = 4;
  add_radio(e, 0, "a");
  // One radio present out of four expected gives a quarter.
  e.paint_loading_box(p);
  EXPECT_EQ(e.box_loading.text, "Loading Network (1 of 4)");
  EXPECT_DOUBLE_EQ(e.box_loading.fraction, 0.25);
  // With nothing expected the fraction must be 0 and not one divided by zero.
  e.load_count = 0;
  e.paint_loading_box(p);
  EXPECT_EQ(e.box_loading.fraction, 0.0);
}

TEST(EditorWindow, CoordinatesAndSelectionHelpers) {
  frm_network e(nullptr, nullptr);
  e.scroll->scroll_to(100, 200);
  e.zoom = 2.0;
  // The view position is divided by the zoom before the scroll position is added: 100 + 10 / 2 =
  // 105 and 200 + 20 / 2 = 210.
  EXPECT_EQ(e.view_to_canvas(QPoint(10, 20)), QPointF(105, 210));
  radio_t* a = add_radio(e, 0, "a");
  radio_t* b = add_radio(e, 0, "b");
  a->flags = b->flags = RS_SELECTED;
  a->repaint = b->repaint = false;
  // Only a radio whose selection really changed is marked for repainting; the one kept stays
  // untouched.
  e.radios_deselect_except(b);
  EXPECT_EQ(a->flags, 0u);
  EXPECT_TRUE(a->repaint);
  EXPECT_EQ(b->flags, RS_SELECTED);
  EXPECT_FALSE(b->repaint);
  EXPECT_EQ(e.radio_at_mouse(nullptr), nullptr);
  // With a hit size of 0 no mouse position can hit the radio.
  e.hit_size = 0;
  EXPECT_FALSE(e.mouse_hits(a));
  EXPECT_FALSE(e.summary_cancel());
  e.summary_pending = true;
  // The address of the member serves as the key of the timer. Cancelling has to clear the timer as
  // well as the mark, or the callback would still fire a second later.
  e.time_callback_set(&e.summary_pending, 1000, [] {});
  EXPECT_TRUE(e.summary_cancel());
  EXPECT_FALSE(e.time_callback_armed(&e.summary_pending));
}

// Answers of the get transfer as the radio sends them (offsets from the magic).
std::vector<uint8_t> get_answer(uint8_t opcode, std::vector<uint8_t> fields_at_10) {
  // Six bytes of magic, the opcode at 6 and three more bytes put the given fields at offset 10.
  std::vector<uint8_t> a = {'o', 'r', 'v', 'a', 'n', 'e', opcode, 0xff, 0, 0};
  a.insert(a.end(), fields_at_10.begin(), fields_at_10.end());
  return a;
}

void be32_into(std::vector<uint8_t>& v, uint32_t x) {
  // The highest byte goes first, so 5 is stored as 0, 0, 0, 5.
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

TEST(EditorTransfers, AFinishedGetStillDeliversItsDataAfterItIsReleased) {
  frm_network e(nullptr, nullptr);
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  conn.peer_mac[5] = 7;
  // The transfer is on the heap because transfer_release takes it over at the end; the test must
  // not touch it after that.
  auto* t = new orvane::discover_get_config(conn);
  // The sink carries the callbacks to the GUI thread. That is why the data arrives only once the
  // event loop runs, and not inside reply.
  t->sink = e.transfer_sink();
  t->sender = [](const orvane::conninfo_t&, const orvane::epacket*) {};
  std::string got;
  t->on_data = [&](unsigned char* bytes, unsigned size) { got.assign(reinterpret_cast<char*>(bytes), size); };
  t->start();
  std::vector<uint8_t> start_fields = {0};  // result: success
  be32_into(start_fields, 5);
  be32_into(start_fields, 5);
  const auto start = get_answer(orvane::OP_GET_INIT, start_fields);
  ASSERT_TRUE(t->reply(conn, start.data(), static_cast<uint32_t>(start.size())));
  // This answer is built by hand because its fields start at offset 12, two bytes later than in
  // the first one. The five data bytes follow the two numbers.
  std::vector<uint8_t> block = {'o', 'r', 'v', 'a', 'n', 'e', orvane::OP_GET_BURST, 0xff, 0, 0, 0, 0};
  be32_into(block, 0);
  be32_into(block, 5);
  for (char c : std::string("hello")) block.push_back(static_cast<uint8_t>(c));
  ASSERT_TRUE(t->reply(conn, block.data(), static_cast<uint32_t>(block.size())));
  EXPECT_TRUE(t->done.load());
  EXPECT_TRUE(got.empty());  // still queued for the GUI thread
  // The handler takes the finished transfer out of its list.
  e.transfer_release(t);
  QTRY_COMPARE(got, std::string("hello"));
}

TEST(EditorTransfers, ClearCancelsAndReleasesEveryList) {
  frm_network e(nullptr, nullptr);
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  int cancelled = 0;
  auto* g = new orvane::discover_get_config(conn);
  g->sink = e.transfer_sink();
  g->sender = [](const orvane::conninfo_t&, const orvane::epacket*) {};
  g->on_cancelled = [&] { ++cancelled; };
  g->start();
  e.get_transfers.push_back(g);
  const uint8_t body[4] = {1, 2, 3, 4};
  auto* p = new orvane::discover_put_config(conn, body, 4, false, false);
  std::atomic<int> put_sent{0};
  p->sink = e.transfer_sink();
  p->sender = [&](const orvane::conninfo_t&, const orvane::epacket*) { ++put_sent; };
  p->start();
  e.put_transfers.push_back(p);
  // network_clear is called with the editing lock held, and it does not take the lock itself: a
  // holder cannot take it twice.
  e._editing_lock("test", -1);
  e.network_clear();
  e._editing_unlock("test", -1);
  EXPECT_TRUE(e.get_transfers.empty());
  EXPECT_TRUE(e.put_transfers.empty());
  EXPECT_GE(put_sent.load(), 2);  // the request, then the final command that ends it on the radio
  // The cancel callback is queued through the sink like the data, so the count is reached only
  // while events are processed.
  QTRY_COMPARE(cancelled, 1);
}

// A row removed while a worker is inside its editor: the editor goes only after the worker's call
// returned, on the GUI thread.
TEST(EditorTeardown, ARemovedRowsEditorWaitsForTheWorkerInsideIt) {
  nm_test::config_home home;
  nm_test::main_window w;
  for (const char* ssid : {"a", "b"}) {
    const auto d = nm_test::details_of("K63An", ssid);
    frm_main::network_add(w.win.get(), &d, false);
  }
  frm_main* m = w.win.get();
  // A QPointer turns null when its object is destroyed, so the test can watch the editor's life
  // without keeping it alive.
  QPointer<frm_network> second = w->rows()[1]->editor.get();
  // The phases order the two threads: 1 means the worker holds the editors, 2 lets it go on after
  // the row was removed, and 3 is set once it has released them.
  std::atomic<int> phase{0};
  std::thread worker([&] {
    auto editors = m->editors_acquire();
    phase = 1;
    while (phase != 2) std::this_thread::sleep_for(1ms);
    for (frm_network* e : editors) e->start_refresh();  // still whole
    m->editors_release(editors);
    phase = 3;
  });
  while (phase != 1) std::this_thread::sleep_for(1ms);
  w->network_list->Remove(1);
  EXPECT_FALSE(second.isNull());
  EXPECT_EQ(m->editors_acquire().size(), 1u);  // the walk no longer sees it
  // The second walk has to be given back too, since an acquired editor is kept from being deleted.
  m->editors_release({w->rows()[0]->editor.get()});
  phase = 2;
  worker.join();
  // The worker has released the editor, but the deletion itself is left to the GUI thread, so it
  // needs the event loop.
  QTRY_VERIFY(second.isNull());
}

// Everything in flight when editors and the main window go: frames queued for the workers,
// refresh requests, armed timers, queued transfer callbacks.
TEST(EditorTeardown, WithWorkInFlight) {
  nm_test::config_home home;
  // The rounds wait 0, 1 and 2 ms before the shutdown, so a different share of the queued work is
  // still open each time.
  for (int round = 0; round < 3; ++round) {
    nm_test::main_window w;
    for (const char* ssid : {"a", "b", "c"}) {
      const auto d = nm_test::details_of("K63An", ssid);
      frm_main::network_add(w.win.get(), &d, false);
    }
    orvane::adapter_t adapter;
    for (network_data* r : w->rows()) {
      frm_network* e = r->editor.get();
      // The member's address is just the timer's key. The callback holds a plain editor pointer,
      // so the timer must die with its editor.
      e->time_callback_set(&e->discover_poll_ms, 1, [e] { e->start_refresh(); });
      orvane::conninfo_t conn;
      auto* t = new orvane::discover_get_config(conn);
      t->sink = e->transfer_sink();
      t->sender = [](const orvane::conninfo_t&, const orvane::epacket*) {};
      t->start();
      e->get_transfers.push_back(t);
    }
    std::atomic<bool> stop{false};
    std::thread refresher([&] {
      // The editors are acquired once for the whole loop. The second row is removed meanwhile, and
      // its editor has to stay whole until this thread releases it.
      auto editors = w->editors_acquire();
      while (!stop)
        for (frm_network* e : editors) e->start_refresh();
      w->editors_release(editors);
    });
    // Transfer answers for the workers, which offer them to every editor's handlers.
    for (int i = 0; i < 2000; ++i) {
      frame_copy_t f;
      f.adapter = &adapter;
      // Fourteen bytes of Ethernet header come first, then the magic at offset 14 and the opcode
      // after it.
      f.bytes = {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 9, 0x38, 0x42, 'o', 'r', 'v', 'a', 'n', 'e', 0x03, 0xff, 0, 0};
      w->frames.push(std::move(f));
      // Half of the frames are queued before the removal and half after it, so workers can meet
      // the row both present and gone.
      if (i == 1000) w->network_list->Remove(1);
    }
    QTest::qWait(round);
    stop = true;
    // The thread must end and release its editors before the window closes; it also uses w and
    // stop, and destroying a std::thread that was not joined ends the program.
    refresher.join();
    // The queued frames point at adapter, which is destroyed before w because it was declared
    // later. Closing here shuts the window down while adapter still exists.
    w.close();
  }
}

}  // namespace
