// The discovery program's start: the window shows while the captures are still opening, Discover
// pressed at once goes out on every adapter, and a capture that cannot open or that is lost is
// shown on the status line. All inside namespaces of the test.
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "discovery_support.h"
#include "frm_main.h"
#include "link/eadapter.h"
#include "controls/eedit.h"
#include "controls/eoption.h"
#include "support/capture_support.h"

using namespace disc_test;

namespace {

// The radios behind n pairs, the manager and the UDP thread as the program body sets them up; the
// window is made by the test.
struct start_lab : orvane::test::radio_pairs {
  config_home home;
  std::unique_ptr<orvane::adapter_manager_t> manager = std::make_unique<orvane::adapter_manager_t>();
  std::unique_ptr<frm_main> win;

  bool start_window() {
    adapter_manager = manager.get();
    if (!udp_thread_start()) return false;
    win = std::make_unique<frm_main>();
    win->show();
    return QTest::qWaitForWindowExposed(win.get());
  }
  ~start_lab() {
    win.reset();
    udp_thread_stop();
    adapter_manager = nullptr;
    manager.reset();
  }
};

TEST(DiscoveryStart, WindowShowsBeforeTheCapturesOpenAndAnEarlyDiscoverReachesEveryAdapter) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    constexpr int kPairs = 4;
    start_lab lab;
    ASSERT_TRUE(lab.up(kPairs)) << lab.error;
    orvane::test::open_gate gate;
    gate.hold(*lab.manager);
    ASSERT_TRUE(lab.start_window());
    frm_main& w = *lab.win;
    // Shown while every open is still held.
    ASSERT_TRUE(gate.wait_waiting(kPairs));
    {
      std::lock_guard<std::mutex> lock(lab.manager->lock);
      for (orvane::adapter_t* a : lab.manager->adapters) EXPECT_EQ(a->handle, nullptr) << a->name;
    }
    w.grab().save("/tmp/discovery_start_opening.png");
    // Pressed while the opens are held: the window goes on, the request waits for the opens.
    const std::string before = w.status_text();
    w.discover_action();
    EXPECT_EQ(w.status_text(), before);
    EXPECT_TRUE(gate.wait_waiting(kPairs));
    gate.release();
    EXPECT_TRUE(wait_until([&] { return w.status_text() == "Status: Sending Discovery request."; }))
        << w.status_text();
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() == kPairs; })) << w.list_model->size();
    const std::string log = lab.sim.read_log();
    for (int i = 0; i < kPairs; ++i)
      EXPECT_NE(log.find(" raw vb" + std::to_string(i) + " " + orvane::test::pair_mac(0, i) +
                         " bc "), std::string::npos)
          << log;
  });
}

// A capture refused at the start or lost later: the status line names the adapter, the reason
// and for missing rights the fix, unless the adapter is down and was not chosen; Discover says
// that nothing can be received.
class DiscoveryCaptureRefused : public ::testing::TestWithParam<orvane::test::capture_refusal> {};

TEST_P(DiscoveryCaptureRefused, TheStatusLineSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  const orvane::test::capture_refusal& c = GetParam();
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "chosen" : "all interfaces");
    disc_test::run_isolated([&c, chosen] {
      start_lab lab;
      ASSERT_TRUE(lab.up(1)) << lab.error;
      c.before_open();
      orvane::test::open_gate gate;
      gate.hold(*lab.manager);
      ASSERT_TRUE(lab.start_window());
      frm_main& w = *lab.win;
      ASSERT_EQ(interface_list.size(), 1u);  // listed whatever the rights
      if (chosen) {  // as the saved settings choose it
        interface_list[0]->selected = true;
        all_interfaces = false;
      }
      const std::string first = w.status_text();
      gate.release();
      lab.manager->capture_wait();
      c.after_open();
      const std::string expected = orvane::test::refusal_status(c, chosen, "UDP discovery works without it");
      if (expected.empty()) {
        QCoreApplication::processEvents();
        EXPECT_EQ(w.status_text(), first);
      } else {
        EXPECT_TRUE(wait_until([&] { return w.status_text() == expected; })) << w.status_text();
      }
      w.grab().save(QString("/tmp/discovery_start_%1_%2.png").arg(c.name).arg(chosen));
      w.discover_action();
      EXPECT_EQ(w.status_text(), "Status: ERROR: no adapter is capturing: nothing can be received");
      all_interfaces = true;
    });
  }
}

// A message the user caused while the opens ran ("Invalid IP Address" of a UDP Discover) stays
// when their report comes.
TEST(DiscoveryStart, ALateCaptureReportKeepsTheNewerMessage) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    start_lab lab;
    ASSERT_TRUE(lab.up(2)) << lab.error;
    ASSERT_TRUE(orvane::test::drop_capture_rights());
    orvane::test::open_gate gate;
    gate.hold(*lab.manager);
    ASSERT_TRUE(lab.start_window());
    frm_main& w = *lab.win;
    ASSERT_TRUE(gate.wait_waiting(2));
    w.use_udp_option->Set(1);
    w.use_udp_action();
    w.ip_field->setText("10.0.0");
    w.discover_action();
    EXPECT_EQ(w.status_text(), "Invalid IP Address: 10.0.0");
    gate.release();
    lab.manager->capture_wait();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.status_text(), "Invalid IP Address: 10.0.0");
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscoveryCaptureRefused, ::testing::ValuesIn(orvane::test::capture_refusals()),
                         orvane::test::capture_refusal_name);

}  // namespace
