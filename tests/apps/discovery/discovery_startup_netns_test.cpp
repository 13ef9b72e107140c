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
    gate.release();
    w.discover_action();  // at once: waits for the opens
    EXPECT_EQ(w.status_text(), "Status: Sending Discovery request.");
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() == kPairs; })) << w.list_model->size();
    const std::string log = lab.sim.read_log();
    for (int i = 0; i < kPairs; ++i)
      EXPECT_NE(log.find(" raw vb" + std::to_string(i) + " " + orvane::test::pair_mac(0, i) +
                         " bc "), std::string::npos)
          << log;
  });
}

// A capture refused at the start or lost later: the status line names the adapter and the reason,
// and Discover says that nothing can be received.
class DiscoveryCaptureRefused : public ::testing::TestWithParam<orvane::test::capture_refusal> {};

TEST_P(DiscoveryCaptureRefused, TheStatusLineSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  const orvane::test::capture_refusal& c = GetParam();
  disc_test::run_isolated([&c] {
    start_lab lab;
    ASSERT_TRUE(lab.up(1)) << lab.error;
    c.before_open();
    ASSERT_TRUE(lab.start_window());
    frm_main& w = *lab.win;
    ASSERT_EQ(interface_list.size(), 1u);  // listed whatever the rights
    lab.manager->capture_wait();
    c.after_open();
    const std::string expected = std::string("Status: ERROR: cannot capture on va0: ") + c.reason;
    EXPECT_TRUE(wait_until([&] { return w.status_text() == expected; })) << w.status_text();
    w.grab().save(QString("/tmp/discovery_start_%1.png").arg(c.name));
    w.discover_action();
    EXPECT_EQ(w.status_text(), "Status: ERROR: no adapter is capturing: nothing can be received");
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscoveryCaptureRefused, ::testing::ValuesIn(orvane::test::capture_refusals()),
                         orvane::test::capture_refusal_name);

}  // namespace
