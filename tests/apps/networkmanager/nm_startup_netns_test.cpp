// The network manager's start: the window shows while the captures are still opening, a discovery
// pressed at once goes out on every adapter, and a capture that cannot open or that is lost is
// shown on the status line. All inside namespaces of the test.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include <string>

#include "controls/estatusbar.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "nm_gui.h"
#include "nm_test_util.h"
#include "sim/netns_harness.h"
#include "support/capture_support.h"

namespace {

using nm_test::wait_until;

std::string status_of(frm_main& w) { return w.status_bar->label.GetText().toStdString(); }

TEST(NetworkManagerStart, WindowShowsBeforeTheCapturesOpenAndAnEarlyDiscoverReachesEveryAdapter) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    constexpr int kPairs = 4;
    orvane::test::radio_pairs lab;
    ASSERT_TRUE(lab.up(kPairs)) << lab.error;
    nm_test::gui g;
    nm_test::config_home home;
    orvane::test::open_gate gate;
    orvane::adapter_manager_t manager;
    gate.hold(manager);
    nm_test::main_window w(&manager, orvane::adapter_filter);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.win.get()));
    // Shown while every open is still held.
    ASSERT_TRUE(gate.wait_waiting(kPairs));
    {
      std::lock_guard<std::mutex> lock(manager.lock);
      for (orvane::adapter_t* a : manager.adapters) EXPECT_EQ(a->handle, nullptr) << a->name;
    }
    w->grab().save("/tmp/nm_start_opening.png");
    // Pressed while the opens are held: the window goes on, the request waits for the opens.
    const std::string before = status_of(*w.win);
    w->discover_action();
    EXPECT_EQ(status_of(*w.win), before);
    EXPECT_TRUE(gate.wait_waiting(kPairs));
    gate.release();
    EXPECT_TRUE(wait_until([&] { return status_of(*w.win) == "Status: Sending Discovery request."; }))
        << status_of(*w.win);
    ASSERT_TRUE(wait_until([&] { return w->rows().size() == kPairs; })) << w->rows().size();
    const std::string log = lab.sim.stop();
    for (int i = 0; i < kPairs; ++i)
      EXPECT_NE(log.find(" raw vb" + std::to_string(i) + " " + orvane::test::pair_mac(0, i) +
                         " 0x01 "), std::string::npos)
          << log;
  });
}

// A capture refused at the start or lost later: the status line names the adapter, the reason
// and for missing rights the fix, unless the adapter is down and was not chosen; a discovery says
// that nothing can be received.
class NetworkManagerCaptureRefused : public ::testing::TestWithParam<orvane::test::capture_refusal> {};

TEST_P(NetworkManagerCaptureRefused, TheStatusLineSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  const orvane::test::capture_refusal& c = GetParam();
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "chosen" : "all interfaces");
    orvane::sim::run_isolated([&c, chosen] {
      orvane::sim::peer_ns peer;
      ASSERT_TRUE(peer.ok() && orvane::test::add_pairs(peer, 1));
      c.before_open();
      nm_test::gui g;
      nm_test::config_home home;
      orvane::adapter_manager_t manager;
      nm_test::main_window w(&manager, orvane::adapter_filter);
      ASSERT_EQ(iface_choices.size(), 1u);  // listed whatever the rights
      if (chosen) {  // as the saved settings choose it
        iface_choices[0]->chosen = true;
        iface_all = false;
      }
      w->show();
      const std::string first = status_of(*w.win);
      manager.capture_wait();
      c.after_open();
      const std::string expected = orvane::test::refusal_status(c, chosen, "");
      if (expected.empty()) {
        QCoreApplication::processEvents();
        EXPECT_EQ(status_of(*w.win), first);
      } else {
        EXPECT_TRUE(wait_until([&] { return status_of(*w.win) == expected; })) << status_of(*w.win);
      }
      w->grab().save(QString("/tmp/nm_start_%1_%2.png").arg(c.name).arg(chosen));
      w->discover_action();
      EXPECT_EQ(status_of(*w.win), "Status: ERROR: no adapter is capturing: nothing can be received");
      iface_all = true;
    });
  }
}

// The adapter chosen in the Interface menu after the opens: the status line says why it cannot
// capture at once, with the fix where there is one.
TEST_P(NetworkManagerCaptureRefused, ChoosingItInTheInterfaceMenuSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  const orvane::test::capture_refusal& c = GetParam();
  orvane::sim::run_isolated([&c] {
    orvane::sim::peer_ns peer;
    ASSERT_TRUE(peer.ok() && orvane::test::add_pairs(peer, 1));
    c.before_open();
    nm_test::gui g;
    nm_test::config_home home;
    orvane::adapter_manager_t manager;
    nm_test::main_window w(&manager, orvane::adapter_filter);
    w->show();
    manager.capture_wait();
    c.after_open();
    if (c.opens) {  // lost later: reported on its own
      ASSERT_TRUE(wait_until([&] { return status_of(*w.win) == orvane::test::refusal_status(c, false, ""); }));
    }
    QMenu menu;
    w->menu_interface(menu);
    QAction* entry = nullptr;
    for (QAction* a : menu.actions())
      if (a->text() == "va0") entry = a;
    ASSERT_NE(entry, nullptr);
    w->status_set("before");
    entry->trigger();
    std::string expected = orvane::test::refusal_status(c, true, "");
    if (c.fault == orvane::capture_fault_t::not_up) expected += std::string(" (") + orvane::NOT_UP_FIX + ")";
    EXPECT_EQ(status_of(*w.win), expected);
    iface_all = true;
  });
}

// A poll sent on an adapter that went down: the system's refusal on the status line and the
// console.
TEST(NetworkManagerStart, ASendTheSystemRefusesSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    orvane::sim::peer_ns peer;
    ASSERT_TRUE(peer.ok() && orvane::test::add_pairs(peer, 1));
    nm_test::gui g;
    nm_test::config_home home;
    orvane::adapter_manager_t manager;
    nm_test::main_window w(&manager, orvane::adapter_filter);
    w->show();
    manager.capture_wait();
    ASSERT_EQ(orvane::sim::run_command({"ip", "link", "set", "va0", "down"}), 0);
    w->status_set("before");
    orvane::epacket_ptr packet(orvane::epacket_peers(nullptr));
    ASSERT_TRUE(packet);
    testing::internal::CaptureStderr();
    w->packet_send(nullptr, packet.get());
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status_of(*w.win), "Status: ERROR: cannot send on va0: Network is down");
    EXPECT_NE(console.find("ERROR: cannot send on va0: Network is down\n"), std::string::npos) << console;
  });
}

// The opens' report arrives after a message of the user's: it does not replace it. Every chosen
// adapter that failed is named.
TEST(NetworkManagerStart, ALateCaptureReportKeepsTheNewerMessage) {
  ORVANE_REQUIRE_NETNS();
  for (const bool message : {true, false}) {
    SCOPED_TRACE(message ? "message first" : "no message");
    orvane::sim::run_isolated([message] {
      orvane::sim::peer_ns peer;
      ASSERT_TRUE(peer.ok() && orvane::test::add_pairs(peer, 2));
      ASSERT_TRUE(orvane::test::drop_capture_rights());
      nm_test::gui g;
      nm_test::config_home home;
      orvane::test::open_gate gate;
      orvane::adapter_manager_t manager;
      gate.hold(manager);
      nm_test::main_window w(&manager, orvane::adapter_filter);
      w->show();
      ASSERT_TRUE(gate.wait_waiting(2));
      if (message) w->status_set("Invalid IP Address");
      gate.release();
      manager.capture_wait();
      QCoreApplication::processEvents();
      if (message) {
        EXPECT_EQ(status_of(*w.win), "Status: Invalid IP Address");
      } else {
        EXPECT_TRUE(wait_until([&] {
          return status_of(*w.win) ==
                 "Status: ERROR: cannot capture on va0, va1: no permission (needs root or CAP_NET_RAW)";
        })) << status_of(*w.win);
      }
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkManagerCaptureRefused, ::testing::ValuesIn(orvane::test::capture_refusals()),
                         orvane::test::capture_refusal_name);

}  // namespace
