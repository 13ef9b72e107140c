// The editor of a network that the program discovered from simulated radios over veth pairs,
// driven on its window with the mouse and keys: clicks select, a drag moves, a drag from a port
// links, the wheel zooms and scrolls, keys scroll. And monitoring started while a discovery phase
// runs: the poll starts when the phase ends with every radio found, never after a time-out. And
// the items whose answers come through the window's frame dispatch, picked on the window while
// the answers arrive: none of them may stop the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "controls/estatusbar.h"
#include "drive/menu_pick.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "nm_gui.h"
#include "nm_test_util.h"
#include "ops/fw_lab.h"
#include "shell/prompts.h"
#include "sim/netns_harness.h"

namespace {

using namespace std::chrono_literals;
using orvane::sim::peer_ns;
using orvane::sim::simulator;

using nm_test::wait_until;

const char* RADIOS = R"({
  "interfaces": ["vb0"],
  "radios": [
    {"serial": 14000, "serial_text": "TVN-14000", "interface": "vb0", "model": "K63An", "rf_ssid": "north",
     "mode": "AP_BRIDGE",
     "peer_lists": [
       {"type": 1, "records": [{"mac": "02:5e:a7:00:00:01", "rssi": 200, "rate": 650}]},
       {"type": 4, "records": [{"mac": "02:5e:a7:00:00:04", "flags": 1}]}]},
    {"serial": 14001, "serial_text": "TVN-14001", "interface": "vb0", "model": "K63An", "rf_ssid": "north",
     "mode": "STA_BRIDGE"},
    {"serial": 14002, "serial_text": "TVN-14002", "interface": "vb0", "model": "K63An", "rf_ssid": "north",
     "mode": "AP_BRIDGE"}
  ]
})";

// The radios' namespace with the simulator, and our side: the GUI, a settings folder, the adapter
// manager over the veth end and the program's main window after one discovery.
struct lab {
  peer_ns peer;
  simulator sim;
  std::string error;
  nm_test::gui g;
  nm_test::config_home home;
  orvane::adapter_manager_t manager;
  std::unique_ptr<nm_test::main_window> w;
  network_data* row = nullptr;
  frm_network* e = nullptr;
  bool up() {
    if (!peer.ok()) return (error = "peer namespace", false);
    if (!orvane::sim::add_veth(peer, orvane::sim::unique_name("va"), "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"))
      return (error = "veth pair", false);
    if (!sim.start(&peer, RADIOS, &error)) return false;
    w = std::make_unique<nm_test::main_window>(&manager, orvane::adapter_filter);
    (*w)->discover_action();
    if (!wait_until([&] { return (*w)->rows().size() == 1 && (*w)->rows()[0]->editor->radio_index.size() == 3; }))
      return (error = "discovery", false);
    row = (*w)->rows()[0];
    e = row->editor.get();
    return true;
  }
  radio_t* radio(const std::string& serial) const {
    for (const radio_index_t& r : e->radio_index)
      if (r.radio->details->get_serial() == serial) return r.radio;
    return nullptr;
  }
};

void in_lab(const std::function<void(lab&)>& body) {
  orvane::sim::run_isolated([&] {
    lab l;
    ASSERT_TRUE(l.up()) << l.error;
    body(l);
    l.w.reset();
    l.sim.stop();
  });
}

// Mouse and keys on the editor's canvas, in view pixels.
struct hand {
  frm_network& e;
  QWidget* vp() const { return e.scroll->viewport(); }
  QPoint view_of(QPointF canvas) const {
    return ((canvas - QPointF(e.scroll->x(), e.scroll->y())) * e.zoom).toPoint();
  }
  QPoint body(radio_t* r) const { return view_of(r->box.topLeft() + QPointF(45, 30)); }
  QPoint left_port(radio_t* r) const { return view_of(r->box.topLeft() + QPointF(16, 63)); }
  void click(QPoint at, Qt::KeyboardModifiers m = {}) { QTest::mouseClick(vp(), Qt::LeftButton, m, at); }
  void move(QPoint to, Qt::MouseButtons held, Qt::KeyboardModifiers m) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(to), vp()->mapToGlobal(QPointF(to)), Qt::NoButton, held, m);
    QApplication::sendEvent(vp(), &ev);
  }
  // Press, moves in steps of 5 pixels, release: as a hand drags.
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
    QTest::mousePress(vp(), Qt::LeftButton, m, from);
    const QPoint d = to - from;
    const int steps = std::max(1, std::max(std::abs(d.x()), std::abs(d.y())) / 5);
    for (int i = 1; i <= steps; ++i) move(from + d * i / steps, Qt::LeftButton, m);
    QTest::mouseRelease(vp(), Qt::LeftButton, m, to);
  }
  void wheel(QPoint at, int delta, Qt::KeyboardModifiers m) {
    QWheelEvent ev(QPointF(at), vp()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, m,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp(), &ev);
  }
  QPoint scroll() const { return QPoint(e.scroll->x(), e.scroll->y()); }
};

TEST(DriveNetns, TheDiscoveredNetworkEditedWithMouseAndKeys) {
  ORVANE_REQUIRE_NETNS();
  in_lab([](lab& l) {
    frm_network& e = *l.e;
    radio_t* ap = l.radio("TVN-14000");
    radio_t* sta = l.radio("TVN-14001");
    radio_t* ap2 = l.radio("TVN-14002");
    ASSERT_TRUE(ap && sta && ap2);
    ASSERT_TRUE(ap->is_access_point() && !sta->is_access_point());
    // Opened from the main window's list as the View button does, without fetching settings.
    e.resize(900, 640);
    l.row->editor_show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    QTest::keyClick(&e, Qt::Key_Home);  // View > Origin: the discovered radios sit around the middle
    hand h{e};
    for (radio_t* r : {ap, sta, ap2}) {
      const QPoint at = h.body(r);
      ASSERT_TRUE(QRect(QPoint(0, 0), e.scroll->page()).contains(at)) << r->details->get_serial();
    }

    // Select: a click, Shift adds, Ctrl takes away, empty canvas clears.
    h.click(h.body(ap));
    EXPECT_EQ(e.radios_selected, std::vector<radio_t*>{ap});
    h.click(h.body(sta), Qt::ShiftModifier);
    EXPECT_EQ(e.radios_selected, (std::vector<radio_t*>{sta, ap}));
    h.click(h.body(sta), Qt::ControlModifier);
    EXPECT_EQ(e.radios_selected, std::vector<radio_t*>{ap});
    const QPoint empty = h.view_of(ap->box.topLeft() + QPointF(300, 250));
    h.click(empty);
    EXPECT_TRUE(e.radios_selected.empty());
    // A rubber band with Shift over two radios whose joint box leaves the third out (the places
    // follow the order in which the radios answered).
    std::vector<radio_t*> want;
    QRectF two;
    for (auto [x, y, other] : {std::tuple{ap, sta, ap2}, std::tuple{sta, ap2, ap}, std::tuple{ap, ap2, sta}}) {
      const QRectF u = x->box.united(y->box).adjusted(-10, -10, 5, 5);
      if (u.intersects(other->box)) continue;
      want = {x, y};
      two = u;
      break;
    }
    ASSERT_EQ(want.size(), 2u);
    h.drag(h.view_of(two.topLeft()), h.view_of(two.bottomRight()), Qt::ShiftModifier);
    EXPECT_FALSE(e.selecting);
    std::vector<radio_t*> band = e.radios_selected;
    std::sort(band.begin(), band.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(band, want);
    h.click(empty);

    // Move: a drag of (63, 44) moves the radio by (60, 40), one undo step; Ctrl+Z puts it back.
    const QPointF before = ap->box.topLeft();
    const size_t steps = e.history.undo_stack_copy().size();
    h.drag(h.body(ap), h.body(ap) + QPoint(63, 44));
    EXPECT_EQ(ap->box.topLeft(), before + QPointF(60, 40));
    EXPECT_EQ(e.history.undo_stack_copy().size(), steps + 1);
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ap->box.topLeft(), before);

    // Link: from the access point's port onto the other access point; a station's port is no port.
    ASSERT_TRUE(e.peerlinks.empty());
    h.drag(h.left_port(ap), h.body(ap2));
    ASSERT_TRUE(wait_until([&] { return e.peerlinks.size() == 1; }));
    peerlink_t* link = e.peerlinks[0];
    EXPECT_TRUE((link->radio1 == ap && link->radio2 == ap2) || (link->radio1 == ap2 && link->radio2 == ap));
    EXPECT_FALSE(ap->flags & RS_CONNECTING);
    EXPECT_TRUE(e.radios_selected.empty());  // the source is deselected
    h.click(h.left_port(sta));
    EXPECT_EQ(e.radios_selected, std::vector<radio_t*>{sta});
    EXPECT_FALSE(sta->flags & RS_CONNECTING);
    h.click(empty);

    // Zoom with Ctrl (+0.02) and Ctrl+Shift (+0.1) on the wheel.
    h.wheel(empty, 120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(e.zoom, 1.02);
    h.wheel(empty, 120, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(e.zoom, 1.12);
    EXPECT_EQ(e.status_bar->label.GetText().toStdString(), "Status: ZOOM: 112%");
    QTest::qWait(30);
    EXPECT_TRUE(e.grab().save("/tmp/nm_drive_netns_zoomed.png"));
    h.wheel(empty, -120, Qt::ControlModifier | Qt::ShiftModifier);
    h.wheel(empty, -120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(e.zoom, 1.0);

    // Scroll: the wheel away moves up by 100, with Shift right by 100.
    QPoint at = h.scroll();
    h.wheel(empty, 120, {});
    EXPECT_EQ(h.scroll(), at - QPoint(0, 100));
    h.wheel(empty, 120, Qt::ShiftModifier);
    EXPECT_EQ(h.scroll(), at + QPoint(100, -100));
    // Keys: Down is a wheel notch of half-page lines, PageDown half a page, Ctrl+Right half a page.
    const QSize page = e.scroll->page();
    at = h.scroll();
    QTest::keyClick(e.scroll, Qt::Key_Down);
    EXPECT_EQ(h.scroll(), at + QPoint(0, 3 * (page.height() / 2)));
    at = h.scroll();
    QTest::keyClick(e.scroll, Qt::Key_PageUp);
    EXPECT_EQ(h.scroll(), at - QPoint(0, std::max(page.height() - page.height() / 2, 1)));
    at = h.scroll();
    QTest::keyClick(e.scroll, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(h.scroll(), at + QPoint(std::max(page.width() - page.width() / 2, 1), 0));
    QTest::keyClick(&e, Qt::Key_Home);
    // Pan: a drag on empty canvas moves the view with the hand.
    at = h.scroll();
    h.drag(empty, empty + QPoint(40, 30));
    EXPECT_EQ(h.scroll(), at - QPoint(40, 30));
    QTest::keyClick(&e, Qt::Key_Home);
    h.click(h.body(ap));
    QTest::qWait(30);
    EXPECT_TRUE(e.grab().save("/tmp/nm_drive_netns_editor.png"));
    e.hide();
  });
}

// Monitoring asked for while "Discover" runs: the toggle waits for the phase. When every radio
// answered, the poll starts and the simulator's lists arrive; when a radio never answers, the phase
// times out and monitoring stays off.
TEST(DriveNetns, MonitoringStartedDuringADiscoveryPhase) {
  ORVANE_REQUIRE_NETNS();
  in_lab([](lab& l) {
    frm_network& e = *l.e;
    e.mark_open(false);
    e.discover_poll_ms = 50;
    e.discover_duration_ms = 1500;
    int polls = 0;
    auto send = e.when_send;
    e.when_send = [&, send](orvane::conninfo_t* c, orvane::epacket* p) {
      if (p && p->data[orvane::EPACKET_CMD_OFFSET] == orvane::OP_PEERS) ++polls;
      send(c, p);
    };
    radio_t* ap = l.radio("TVN-14000");
    e.menu_discover_action();
    ASSERT_EQ(e.busy_kind, 6);
    e.menu_toggler_monitor_action();
    QTest::qWait(20);
    EXPECT_FALSE(e.monitoring);  // waits for the phase
    EXPECT_EQ(polls, 0);
    ASSERT_TRUE(wait_until([&] { return e.monitoring; }));
    EXPECT_NE(e.busy_kind, 6);
    ASSERT_TRUE(wait_until([&] { return ap->peerinfo_kind1.size() == 1 && ap->peerinfo_kind4.size() == 1; }));
    EXPECT_EQ(polls, 1);
    // Stop, again through a phase, which empties the lists.
    e.menu_discover_action();
    e.menu_toggler_monitor_action();
    ASSERT_TRUE(wait_until([&] { return !e.monitoring; }));
    EXPECT_TRUE(ap->peerinfo_kind1.empty() && ap->peerinfo_kind4.empty());

    // A dummy radio never answers: the phase times out and the toggle never runs.
    frm_diag_new_radio_opener().set([](const new_radio_request&) { return new_radio_result{true, 1, 0}; });
    e.menu_new_dummy_radio_action();
    frm_diag_new_radio_opener().set({});
    ASSERT_EQ(e.radio_index.size(), 4u);
    ASSERT_TRUE(e.radio_index.back().radio->flags & RS_DUMMY);
    polls = 0;
    e.menu_discover_action();
    e.menu_toggler_monitor_action();
    ASSERT_TRUE(wait_until([&] { return e.busy_kind == 0; }, 6000ms));
    QTest::qWait(100);
    EXPECT_FALSE(e.monitoring);
    EXPECT_EQ(polls, 0);
    EXPECT_FALSE(e.time_callback_armed(&e.monitor_interval_ms));
  });
}

// Ends the run, naming the holder of the editing lock, when the GUI thread stops turning its
// loop for the limit: a deadlock between the GUI and the frame workers would only hang the test.
class gui_watchdog {
 public:
  gui_watchdog(frm_network& e, std::chrono::milliseconds limit) : e_(e), limit_(limit) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { beat_ = now_ms(); });
    timer_.start(20);
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(lock_);
      while (!wake_.wait_for(hold, 50ms, [this] { return stop_; })) {
        if (now_ms() - beat_.load() < limit_.count()) continue;
        const char* holder = e_.lock_holder.load();
        std::fprintf(stderr, "GUI thread stopped for %lld ms; editing lock held by %s\n",
                     static_cast<long long>(limit_.count()), holder ? holder : "nobody");
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~gui_watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  static int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  frm_network& e_;
  std::chrono::milliseconds limit_;
  std::atomic<int64_t> beat_{now_ms()};
  QTimer timer_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Two linked radios that answer every request three times. On the editor's window: the get item
// from the menu bar, the send item by its key, the firmware item from the menu bar, monitoring by
// its key at a short interval and stopped from the menu bar. Meanwhile the GUI thread keeps
// taking the editing lock (mouse over the radios, work run under the lock) while the frame
// workers hand the answers to the editor's handlers, which take it too.
TEST(DriveNetns, BatchItemsAndMonitoringPickedOnTheWindowWhileAnswersArrive) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        nm_test::gui g;
        nm_batch::lab l;
        const std::string silence = R"("reboot_silence_ms": 300)";
        ASSERT_EQ(nm_ops::fw_up(l,
                                {{14400, {14401}, silence, nm_ops::peer_lists_of(14401, 61)},
                                 {14401, {14400}, silence, nm_ops::peer_lists_of(14400, 57)}},
                                R"("repeat": 3)"),
                  "");
        frm_network& e = *l.editor();
        radio_t* a = l.radio(14400);
        radio_t* b = l.radio(14401);
        ASSERT_TRUE(a && b);
        int polls = 0;
        auto send = e.when_send;
        e.when_send = [&, send](orvane::conninfo_t* c, orvane::epacket* p) {
          if (p && p->data[orvane::EPACKET_CMD_OFFSET] == orvane::OP_PEERS) ++polls;
          send(c, p);
        };
        e.resize(900, 640);
        (*l.w)->rows()[0]->editor_show(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        e.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
        QTest::keyClick(&e, Qt::Key_Home);
        gui_watchdog dog(e, 20s);
        hand h{e};
        int turns = 0;
        auto until = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
          return wait_until(
              [&] {
                h.move(h.body(turns % 2 ? a : b), Qt::NoButton, {});
                e.editing_run("drive_test", -1, [&] { ++turns; });
                return done();
              },
              limit);
        };
        // The offscreen platform leaves a closed menu the active window (no window manager hands
        // the activation back), so the keys go to the editor's window as a user's would.
        auto pick = [&](const std::vector<std::string>& path) {
          const std::string r = drive::menu_choose(e.menu, path);
          e.activateWindow();
          EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
          return r;
        };
        auto select_all = [&] {
          h.click(QPoint(5, 5));  // empty canvas: nothing selected
          ASSERT_TRUE(e.radios_selected.empty());
          QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
          ASSERT_EQ(e.radios_selected.size(), 2u);
        };

        select_all();
        ASSERT_EQ(pick({"Radio", "Get Selected Radio(s) Settings"}), "");
        ASSERT_TRUE(until([&] { return l.idle() && (a->flags & b->flags & RS_HAVE_CONFIG); }, 30s)) << l.status();
        EXPECT_EQ(e.peerlinks.size(), 1u);

        ASSERT_TRUE(a->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.4.4.4"));
        a->config_commit();
        select_all();
        QTest::keyClick(&e, Qt::Key_I, Qt::ControlModifier);
        ASSERT_TRUE(until([&] { return e.busy_kind == 7; }, 30s)) << l.status();
        ASSERT_TRUE(until([&] { return l.idle(); }, 30s)) << l.status();
        EXPECT_EQ(nm_batch::inflated(nm_batch::file_text(l.radio_dir(14400) + "/put.bin")), nm_batch::dump_of(a));
        EXPECT_EQ(nm_batch::inflated(nm_batch::file_text(l.radio_dir(14401) + "/put.bin")), nm_batch::dump_of(b));

        const std::string image = nm_ops::image_of(40000), path = l.dir + "/k63a-fw.img";
        nm_batch::file_put(path, image);
        orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(path); });
        select_all();
        ASSERT_EQ(pick({"Radio", "Firmware Update Selected Radio(s)"}), "");
        ASSERT_TRUE(until([&] { return e.busy_kind == 7; }, 60s)) << l.status();
        ASSERT_TRUE(until([&] { return l.idle(); }, 30s)) << l.status();
        orvane::shell::set_file_handler({});
        EXPECT_EQ(nm_batch::file_text(l.radio_dir(14400) + "/update.bin"), image);
        EXPECT_EQ(nm_batch::file_text(l.radio_dir(14401) + "/update.bin"), image);

        e.monitor_interval_ms = 100;
        // Ctrl+M would toggle the linking switch first (monitoring is off): the item starts it.
        ASSERT_EQ(pick({"Monitoring", "Start Monitoring"}), "");
        ASSERT_TRUE(until([&] { return polls >= 3 && a->peerinfo_kind4.size() == 1 && b->peerinfo_kind4.size() == 1; },
                          20s));
        EXPECT_EQ(a->peerinfo_kind4[0].rssi, 61);
        EXPECT_EQ(pick({"Monitoring", "Stop Monitoring"}), "");
        ASSERT_TRUE(until([&] { return !e.monitoring; }, 10s));
        EXPECT_TRUE(a->peerinfo_kind4.empty() && b->peerinfo_kind4.empty());
        EXPECT_GT(turns, 10);
        e.hide();
        l.w.reset();
        l.sim.stop();
      },
      std::chrono::seconds(170));
}

}  // namespace
