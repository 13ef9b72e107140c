// The editor of a network that the program discovered from simulated radios over veth pairs,
// driven on its window with the mouse and keys: clicks select, a drag moves, a drag from a port
// links, the wheel zooms and scrolls, keys scroll. And monitoring started while a discovery phase
// runs: the poll starts when the phase ends with every radio found, never after a time-out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <tuple>

#include "controls/estatusbar.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "nm_gui.h"
#include "nm_test_util.h"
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
    if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"))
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

}  // namespace
