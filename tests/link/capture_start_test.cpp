// Opening the captures: side by side and off the caller's thread, sends that wait for the opens,
// the console lines after the opens, the ring's size, and captures that cannot open or that end
// by themselves. All inside namespaces of the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/eadapter.h"
#include "link/eanswer.h"
#include "link/epacket.h"
#include "sim/netns_harness.h"
#include "support/capture_support.h"

namespace {

using namespace std::chrono_literals;
using orvane::adapter_manager_t;
using orvane::adapter_t;
using orvane::capture_failure_t;

const uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// What the process writes to standard output while it lives, read back on demand; passed on to
// standard error at the end, so that no message of a failing check is lost.
class stdout_copy {
 public:
  stdout_copy() {
    std::fflush(stdout);
    char path[] = "/tmp/capture_start_XXXXXX";
    fd_ = ::mkstemp(path);
    path_ = path;
    saved_ = ::dup(1);
    ::dup2(fd_, 1);
  }
  ~stdout_copy() {
    const std::string all = text();
    std::fwrite(all.data(), 1, all.size(), stderr);
    ::dup2(saved_, 1);
    ::close(saved_);
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  std::string text() const {
    std::fflush(stdout);
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  int fd_ = -1, saved_ = -1;
  std::string path_;
};

// Adapters whose discovery answer (a reply addressed to them) came in.
struct answered {
  std::mutex m;
  std::condition_variable cv;
  std::set<std::string> adapters;
  orvane::frame_callback callback() {
    return [this](adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) {
      if (h->caplen < 24 || orvane::frame_ethertype(f) != orvane::ETHERTYPE_ORVANE || std::memcmp(f, a->mac, 6) != 0)
        return;
      bool reply = false;
      const uint8_t op = orvane::ecmd.op[orvane::OP_DISCOVER];
      if (!orvane::epacket_match(f + 20, h->caplen - 20, &op, 1, 0xff, true, &reply, nullptr) || !reply) return;
      std::lock_guard<std::mutex> g(m);
      adapters.insert(a->device->name);
      cv.notify_all();
    };
  }
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, 10s, [&] { return adapters.size() >= n; });
  }
};

void discover_everywhere(adapter_manager_t& m) {
  for (pcap_if_t* dev : m.get_devs()) {
    orvane::epacket_ptr p(orvane::epacket_discover(nullptr));
    orvane::conninfo_t c;
    c.device = dev;
    std::memcpy(c.peer_mac, BROADCAST, 6);
    orvane::epacket frame{};
    orvane::epacket_wrap_ethernet(&c, p.get(), &frame);
    m.send(dev, BROADCAST, frame.data, frame.length);
  }
}

TEST(CaptureStart, OpensSideBySideOffTheCallersThreadAndAnEarlyDiscoverWaitsForThem) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    constexpr int kPairs = 4;
    orvane::test::radio_pairs lab;
    ASSERT_TRUE(lab.up(kPairs)) << lab.error;
    stdout_copy out;
    orvane::test::open_gate gate;
    answered got;
    adapter_manager_t m;
    gate.hold(m);
    m.refresh(orvane::adapter_filter);
    ASSERT_EQ(m.get_devs().size(), static_cast<size_t>(kPairs));
    m.capture_all_any_start(got.callback());
    // Returned with every open still held, all of them under way at once.
    ASSERT_TRUE(gate.wait_waiting(kPairs));
    {
      std::lock_guard<std::mutex> g(m.lock);
      for (adapter_t* a : m.adapters) EXPECT_EQ(a->handle, nullptr) << a->name;
    }
    EXPECT_EQ(m.get_name(m.get_devs()[0]), "va0");  // the list answers meanwhile
    EXPECT_EQ(out.text().find("capturing on"), std::string::npos) << "printed before the open";
    gate.release();
    // Sent at once: the sends wait for the opens and go out on every capture.
    discover_everywhere(m);
    for (pcap_if_t* dev : m.get_devs()) EXPECT_TRUE(m.capturing(dev)) << dev->name;
    EXPECT_TRUE(got.wait_for(kPairs)) << got.adapters.size();
    const std::string text = out.text();
    for (int i = 0; i < kPairs; ++i)
      EXPECT_NE(text.find("capturing on va" + std::to_string(i) + "\n"), std::string::npos) << text;
  });
}

TEST(CaptureStart, RingStaysWithinFourMiBAndKeepsFullEthernetFrames) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    orvane::sim::peer_ns peer;
    ASSERT_TRUE(peer.ok() && orvane::test::add_pairs(peer, 1));
    adapter_manager_t m;
    m.refresh(orvane::adapter_filter);
    ASSERT_EQ(m.get_devs().size(), 1u);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // captured length, length on the wire
    m.capture_all([&](adapter_t*, const pcap_pkthdr* h, const uint8_t*) {
      std::lock_guard<std::mutex> g(mu);
      seen.emplace_back(h->caplen, h->len);
      cv.notify_all();
    }, orvane::ETHERTYPE_ORVANE);
    {
      std::lock_guard<std::mutex> g(m.lock);
      const size_t ring = orvane::capture_ring_bytes(m.adapters[0]->handle);
      EXPECT_GT(ring, 0u);
      EXPECT_LE(ring, size_t{4} << 20);
    }
    // The largest frame a radio sends (1514 bytes without a VLAN tag) arrives whole.
    const int sock = orvane::sim::packet_socket_in(peer, "vb0", orvane::ETHERTYPE_ORVANE);
    ASSERT_GE(sock, 0);
    std::vector<uint8_t> frame(1514, 0x5a);
    const uint8_t to[6] = {0x02, 0, 0, 0, 0, 0x01};
    std::memcpy(frame.data(), to, 6);
    orvane::frame_set_ethertype(frame.data(), orvane::ETHERTYPE_ORVANE);
    ASSERT_EQ(::send(sock, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    ::close(sock);
    std::unique_lock<std::mutex> g(mu);
    ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], std::make_pair(uint32_t{1514}, uint32_t{1514}));
  });
}

// A capture refused or lost: the failure reaches the sink with the system's reason, the adapter
// stays listed but is not capturing, and the console says so after the open.
class CaptureRefused : public ::testing::TestWithParam<orvane::test::capture_refusal> {};

TEST_P(CaptureRefused, ReportsTheAdapterAndTheSystemsReason) {
  ORVANE_REQUIRE_NETNS();
  const orvane::test::capture_refusal& c = GetParam();
  orvane::sim::run_isolated([&c] {
    orvane::sim::peer_ns peer;
    ASSERT_TRUE(peer.ok() && orvane::test::add_pairs(peer, 1));
    c.before_open();
    stdout_copy out;
    std::mutex mu;
    std::condition_variable cv;
    std::vector<capture_failure_t> failures;
    adapter_manager_t m;
    m.set_failure_sink([&](const std::vector<capture_failure_t>& f) {
      std::lock_guard<std::mutex> g(mu);
      failures.insert(failures.end(), f.begin(), f.end());
      cv.notify_all();
    });
    m.refresh(orvane::adapter_filter);
    ASSERT_EQ(m.get_devs().size(), 1u);  // listed whatever the rights
    pcap_if_t* dev = m.get_devs()[0];
    m.capture_all_any([](adapter_t*, const pcap_pkthdr*, const uint8_t*) {});
    EXPECT_EQ(m.capturing(dev), c.opens);
    c.after_open();
    {
      std::unique_lock<std::mutex> g(mu);
      ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return !failures.empty(); }));
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures[0].name, "va0");
      EXPECT_EQ(failures[0].reason, c.reason);
      EXPECT_EQ(failures[0].fault, c.fault);
      EXPECT_EQ(failures[0].device, dev);
      const std::string text = orvane::capture_failure_text(failures[0]);
      EXPECT_EQ(text, std::string("ERROR: cannot capture on va0: ") + c.reason);
      EXPECT_EQ(out.text().find(text + "\n") != std::string::npos, !c.opens) << out.text();
    }
    EXPECT_FALSE(m.capturing(dev));
    m.set_failure_sink(nullptr);
  });
}

// The status line's text: every adapter named up to three, else the first and the count; the fix
// once when rights are missing.
TEST(CaptureFailuresText, NamesTheAdaptersTheReasonAndTheFix) {
  using orvane::capture_fault_t;
  const capture_failure_t down{"eth1", "That device is not up", capture_fault_t::not_up, nullptr};
  const capture_failure_t gone{"eth2", "The interface disappeared", capture_fault_t::ended, nullptr};
  const std::string perm = "You don't have permission to perform this capture on that device";
  auto no_rights = [&](const char* name) { return capture_failure_t{name, perm, capture_fault_t::no_permission, nullptr}; };
  struct row {
    std::vector<capture_failure_t> failures;
    std::string hint;
    std::string text;
  };
  const row rows[] = {
      {{}, "", ""},
      {{down}, "", "ERROR: cannot capture on eth1: That device is not up"},
      {{down, gone}, "", "ERROR: cannot capture on eth1: That device is not up; eth2: The interface disappeared"},
      {{no_rights("a"), no_rights("b")}, "UDP discovery works without it",
       "ERROR: cannot capture on a, b: no permission (needs root or CAP_NET_RAW; UDP discovery works without it)"},
      {{no_rights("a"), down, no_rights("b")}, "",
       "ERROR: cannot capture on a, b: no permission; eth1: That device is not up (needs root or CAP_NET_RAW)"},
      {{no_rights("a"), no_rights("b"), no_rights("c"), no_rights("d"), no_rights("e"), no_rights("f"),
        no_rights("g"), no_rights("h")},
       "UDP discovery works without it",
       "ERROR: cannot capture on a and 7 other adapters: no permission (needs root or CAP_NET_RAW; UDP discovery "
       "works without it)"},
      {{down, gone, down, gone}, "",
       "ERROR: cannot capture on eth1: That device is not up; and on 3 other adapters"},
  };
  for (const row& r : rows) EXPECT_EQ(orvane::capture_failures_text(r.failures, r.hint), r.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureRefused, ::testing::ValuesIn(orvane::test::capture_refusals()),
                         orvane::test::capture_refusal_name);

}  // namespace
