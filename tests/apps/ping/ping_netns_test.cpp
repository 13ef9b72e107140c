// Runs of the engine against the kernel's ICMP and the ICMP responder, all inside namespaces of
// the test: the engine's namespace with veth pairs to peers that answer as targets.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/eaddr.h"
#include "common/estring.h"
#include "ping_files.h"
#include "ping_test_engine.h"
#include "sim/netns_harness.h"

namespace {

using orvane::sim::peer_ns;
using orvane::sim::run_command;

// Engine namespace: dev_a 10.1.0.1 <-> a 10.1.0.2 (kernel), dev_b 10.2.0.1 <-> b 10.2.0.2 (kernel,
// and every address of 10.3.0.0/24 through it).
struct lab {
  peer_ns a, b;
  const std::string dev_a = orvane::sim::unique_name("pa"), dev_b = orvane::sim::unique_name("pb");
  bool ok = false;
  lab() {
    ok = add_veth(a, dev_a, "02:00:00:00:01:01", "eth0", "02:00:00:00:01:02", "10.1.0.1/24", "10.1.0.2/24") &&
         add_veth(b, dev_b, "02:00:00:00:02:01", "eth0", "02:00:00:00:02:02", "10.2.0.1/24", "10.2.0.2/24") &&
         b.run({"ip", "route", "add", "local", "10.3.0.0/24", "dev", "lo"}) == 0 &&
         run_command({"ip", "route", "add", "10.3.0.0/24", "via", "10.2.0.2"}) == 0;
  }
};

// Fast settings: short waits, so a run takes a fraction of a second.
void quick(ping_settings_t& o, uint64_t count = 4) {
  o = ping_settings_t{};
  o.count = count;
  o.interval = 20;
  o.timeout = 1000;
  o.inner_delay = 100;
}

// A bounded wait for something a peer writes (its log), without asserting how long it took.
bool wait_for_log(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The kernel answers an echo in well under a millisecond; the sanitizers slow the sending side
// only, but a loaded machine can hold the peer's softirq for a while: 20 ms in the normal build,
// more where everything runs several times slower.
uint64_t kernel_answer_timeout_ms() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 200;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return 200;
#else
  return 20;
#endif
#else
  return 20;
#endif
}

void engine_up(test_engine& e) {
  e.local_ipv4_list();
  e.routes = print_route_table();
}

session_t& target(test_engine& e, const std::string& text) {
  for (auto& s : e.sessions)
    if (s->row_text == text) return *s;
  ADD_FAILURE() << "no target " << text;
  return *e.sessions.at(0);
}

std::vector<unsigned> seqs(const session_t& s) {
  std::vector<unsigned> out;
  for (const ping_request_t& r : s.history) out.push_back(ntohs(r.seq));
  return out;
}

std::string column(test_engine& e, const session_t& s, int col) {
  for (std::size_t i = 0; i < e.sessions.size(); ++i)
    if (e.sessions[i].get() == &s) return tbl_ping_results_column_text(e.sessions, col, static_cast<int64_t>(i)).value();
  return "<no row>";
}

TEST(PingKernel, AddressListCountsSequencesAndCarriesThemOver) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    ASSERT_TRUE(l.ok);
    test_engine e;
    // The console lines of the address list.
    std::fflush(stdout);
    char path[] = "/tmp/ping-list-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    engine_up(e);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    for (const std::string& line : {"guid      = " + l.dev_a + "\nname      = " + l.dev_a +
                                        "\nMAC       = 02:00:00:00:01:01\nip        = 10.1.0.1\nbroadcast = ",
                                    std::string("netmask   = 255.255.255.0\nmtu       = 1500\n\n"),
                                    "guid      = " + l.dev_b + "\n",
                                    std::string("Destination     Gateway         Netmask         Index\n"),
                                    std::string("10.3.0.0        10.2.0.2        255.255.255.0   ")})
      EXPECT_TRUE(orvane::str_contains(text.str(), line)) << line << "\nin:\n" << text.str();
    EXPECT_FALSE(orvane::str_contains(text.str(), "guid      = lo\n"));
    ASSERT_EQ(2u, e.adapters.size());
    for (auto& a : e.adapters) EXPECT_GE(a->ifaces[0].addrs[0].sock, 0) << "raw socket";

    quick(e.options);
    e.tracking = true;
    e.parse_targets("10.1.0.2,10.2.0.2");
    ASSERT_EQ(2u, e.sessions.size());
    session_t& a = target(e, "10.1.0.2");
    session_t& b = target(e, "10.2.0.2");
    EXPECT_EQ("10.1.0.1", orvane::ip_u32_to_text(a.source));
    EXPECT_EQ("10.2.0.1", orvane::ip_u32_to_text(b.source));
    const int threads_before = thread_count();
    ASSERT_TRUE(e.run());
    EXPECT_EQ(threads_before, threads_back_to(threads_before)) << "no worker is left";
    for (session_t* s : {&a, &b}) {
      EXPECT_EQ(4u, s->sent);
      EXPECT_EQ(4u, s->received);
      EXPECT_EQ(0u, s->lost);
      EXPECT_TRUE(s->pending.empty());
      EXPECT_EQ((std::vector<unsigned>{1, 2, 3, 4}), seqs(*s));
      EXPECT_EQ("Received", column(e, *s, 2));
      EXPECT_TRUE(orvane::str_ends_with(column(e, *s, 6), " : lost 0/4 (0.00 %) : 4 of 4")) << column(e, *s, 6);
      EXPECT_NE("N/A", column(e, *s, 4));
      for (const ping_request_t& r : s->history) {
        EXPECT_EQ(1u, r.status);
        EXPECT_GE(r.received_us, r.sent_us);
        EXPECT_GT(r.rtt_us, 0u);
        // The interval separates requests that had their answer.
      }
      auto it = s->history.begin();
      for (auto next = std::next(it); next != s->history.end(); ++it, ++next)
        EXPECT_GE(next->sent_us - it->sent_us, 19000u);
    }
    EXPECT_EQ(1, e.runnings);
    EXPECT_GE(e.refreshes, 1);

    ASSERT_TRUE(e.run());
    EXPECT_EQ((std::vector<unsigned>{5, 6, 7, 8}), seqs(a));

    a.seq = 65534;
    a.settings.count = 3;
    b.settings.enabled = false;
    ASSERT_TRUE(e.run());
    EXPECT_EQ((std::vector<unsigned>{65535, 0, 1}), seqs(a));
    EXPECT_EQ(3u, a.received);
    // A disabled target takes no part.
    EXPECT_EQ(0u, b.sent);
    EXPECT_EQ("N/A", column(e, b, 2));
    EXPECT_EQ("", column(e, b, 6));
    EXPECT_EQ(8u, b.run_flags);
  });
}

TEST(PingKernel, LossWhenTheKernelIgnoresEchoRequests) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(0, l.a.run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}));
    test_engine e;
    engine_up(e);
    quick(e.options, 3);
    e.options.interval = 50;
    e.options.timeout = 1000;
    e.tracking = true;
    e.parse_targets("10.1.0.2");
    ASSERT_TRUE(e.run());
    session_t& s = *e.sessions[0];
    EXPECT_EQ(3u, s.sent);
    EXPECT_EQ(3u, s.lost);
    EXPECT_EQ(0u, s.received);
    EXPECT_EQ("Lost", column(e, s, 2));
    EXPECT_EQ("lost 3/3 (100.00 %) : 3 of 3", column(e, s, 6)) << "no reply: no time";
    EXPECT_GE(s.last.rtt_us, 1000000u);
    ASSERT_EQ(3u, s.history.size());
    // Without a reply the next request goes at the interval; each is lost only at the time-out.
    auto it = s.history.begin();
    for (auto next = std::next(it); next != s.history.end(); ++it, ++next) {
      EXPECT_GE(next->sent_us - it->sent_us, 49000u);
      EXPECT_LT(next->sent_us - it->sent_us, 900000u) << "at the interval, not at the time-out";
    }
    for (const ping_request_t& r : s.history) {
      EXPECT_GE(r.lost_us - r.sent_us, 999000u);
      EXPECT_EQ(0u, r.rtt_us);
    }

    // A time-out shorter than the interval: each request is lost at its time-out, and the next
    // still waits for the interval since the previous send, with or without wait-for-reply.
    for (const bool wait_reply : {false, true}) {
      e.sessions_clear();
      quick(e.options, 3);
      e.options.interval = 200;
      e.options.timeout = 20;
      e.options.wait_reply = wait_reply;
      e.parse_targets("10.1.0.2");
      ASSERT_TRUE(e.run());
      session_t& t = *e.sessions[0];
      EXPECT_EQ(3u, t.sent) << wait_reply;
      EXPECT_EQ(3u, t.lost) << wait_reply;
      ASSERT_EQ(3u, t.history.size()) << wait_reply;
      auto at = t.history.begin();
      for (auto next = std::next(at); next != t.history.end(); ++at, ++next) {
        EXPECT_GE(next->sent_us - at->sent_us, 199999u) << "not at the time-out " << wait_reply;
        EXPECT_GE(at->lost_us - at->sent_us, 19000u) << wait_reply;
      }
    }
  });
}

TEST(PingKernel, AdaptiveContinuousStopDisabledOwnAddressAndTimeOutZero) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    ASSERT_TRUE(l.ok);
    test_engine e;
    engine_up(e);

    // Adaptive: the next request follows the reply, long before the interval.
    quick(e.options, 5);
    e.options.interval = 30000;
    e.options.adaptive = true;
    e.tracking = true;
    e.parse_targets("10.1.0.2");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(e.run());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "not at the interval";
    EXPECT_EQ(5u, e.sessions[0]->received);
    EXPECT_EQ(5u, e.sessions[0]->sent);
    e.sessions_clear();

    // Continuous until Stop.
    quick(e.options);
    e.options.continuous = true;
    e.parse_targets("10.2.0.2");
    const int before = e.finishes;
    ASSERT_EQ(e.sessions.size(), 1u);
    ASSERT_TRUE(e.ping_start());
    session_t& c = *e.sessions[0];
    for (int i = 0; i < 5000 && c.received < 5; ++i) ::usleep(1000);
    EXPECT_GE(c.received, 5u);
    EXPECT_TRUE(e.run_active());
    EXPECT_TRUE(e.threads_all_running());
    EXPECT_TRUE(orvane::str_ends_with(column(e, c, 6), " of infinite")) << column(e, c, 6);
    e.ping_stop();
    ASSERT_TRUE(e.wait_end(before, std::chrono::milliseconds(10000)));
    EXPECT_FALSE(e.run_active());
    e.sessions_clear();

    // One of the engine's own addresses: the kernel's reply counts once.
    quick(e.options);
    e.parse_targets("10.1.0.1");
    ASSERT_TRUE(e.run());
    EXPECT_EQ(4u, e.sessions[0]->received);
    EXPECT_EQ(4u, e.sessions[0]->sent);
    e.sessions_clear();

    // A time-out of 0 declares a request lost at the first look after its send, unless its
    // reply was matched before: the kernel answers an own address while the request is being
    // sent, so the reply is already waiting when the loop looks next.
    quick(e.options, 20);
    e.options.timeout = 0;
    e.options.interval = 5;
    e.options.inner_delay = 0;
    e.tracking = true;
    e.parse_targets("10.1.0.1");
    ASSERT_TRUE(e.run());
    session_t& z = *e.sessions[0];
    EXPECT_EQ(20u, z.sent);
    EXPECT_GE(z.received, 1u) << "a reply matched before the first look counts";
    EXPECT_EQ(20u, z.received + z.lost);
    EXPECT_EQ(0u, z.duplicates);
    ASSERT_EQ(20u, z.history.size());
    uint64_t answered = 0;
    for (const ping_request_t& r : z.history) {
      if (r.status != 1) continue;
      ++answered;
      EXPECT_GT(r.rtt_us, 0u);
    }
    EXPECT_EQ(z.received, answered);
  });
}

TEST(PingKernel, WholeSubnetAnsweredByTheKernel) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    ASSERT_TRUE(l.ok);
    test_engine e;
    engine_up(e);
    quick(e.options, 2);
    e.options.interval = 100;
    e.options.timeout = 2000;
    e.parse_targets("10.3.0.*");
    ASSERT_EQ(254u, e.sessions.size());
    ASSERT_TRUE(e.run(std::chrono::milliseconds(30000)));
    int answered = 0;
    for (auto& s : e.sessions) {
      EXPECT_EQ("10.2.0.1", orvane::ip_u32_to_text(s->source));
      if (s->received == 2 && s->sent == 2) ++answered;
    }
    EXPECT_EQ(254, answered);
  });
}

// 100 targets every 10 ms without inner delay: 10,000 echoes a second, every one answered by
// the kernel and counted, on an idle machine and with every core kept busy by other processes.
TEST(PingKernel, BurstOfAHundredTargetsAtTenMillisecondsLosesNothingAlsoWithEveryCoreBusy) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        lab l;
        ASSERT_TRUE(l.ok);
        test_engine e;
        engine_up(e);
        e.options = ping_settings_t{};
        e.options.count = 100;
        e.options.interval = 10;
        e.options.inner_delay = 0;
        e.options.timeout = 1000;
        e.parse_targets("10.3.0.1-10.3.0.100");
        ASSERT_EQ(100u, e.sessions.size());
        for (const bool busy : {false, true}) {
          std::unique_ptr<busy_cores> load;
          if (busy) load = std::make_unique<busy_cores>();
          ASSERT_TRUE(e.run(std::chrono::milliseconds(30000))) << (busy ? "busy" : "idle");
          load.reset();
          uint64_t sent = 0, received = 0, lost = 0;
          for (auto& s : e.sessions) {
            sent += s->sent;
            received += s->received;
            lost += s->lost;
          }
          EXPECT_EQ(10000u, sent) << (busy ? "busy" : "idle");
          EXPECT_EQ(10000u, received) << (busy ? "busy" : "idle");
          EXPECT_EQ(0u, lost) << (busy ? "busy" : "idle");
        }
      },
      std::chrono::seconds(120));
}

TEST(PingKernel, TimeExceededFromARouterNeverCounts) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    // here 10.5.0.1 <-> r 10.5.0.2 | r 10.6.0.1 (r_out) <-> d 10.6.0.2
    peer_ns r, d;
    ASSERT_TRUE(add_veth(r, orvane::sim::unique_name("pr"), "02:00:00:00:05:01", "eth0", "02:00:00:00:05:02",
                         "10.5.0.1/24", "10.5.0.2/24"));
    const std::string r_out = orvane::sim::unique_name("r");
    ASSERT_EQ(0, r.run({"ip", "link", "add", r_out, "type", "veth", "peer", "name", "eth0", "netns",
                        std::to_string(d.pid())}));
    ASSERT_EQ(0, r.run({"ip", "addr", "add", "10.6.0.1/24", "dev", r_out}));
    ASSERT_EQ(0, r.run({"ip", "link", "set", r_out, "up"}));
    ASSERT_EQ(0, r.run({"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"}));
    ASSERT_EQ(0, d.run({"ip", "addr", "add", "10.6.0.2/24", "dev", "eth0"}));
    ASSERT_EQ(0, d.run({"ip", "link", "set", "eth0", "up"}));
    ASSERT_EQ(0, d.run({"ip", "route", "add", "default", "via", "10.6.0.1"}));
    ASSERT_EQ(0, run_command({"ip", "route", "add", "10.6.0.0/24", "via", "10.5.0.2"}));
    test_engine e;
    engine_up(e);
    quick(e.options, 2);
    e.options.timeout = 300;
    e.parse_targets("10.6.0.2");
    ASSERT_TRUE(e.run());
    EXPECT_EQ(2u, e.sessions[0]->received) << "through the router";
    e.sessions[0]->settings.ttl = 1;
    ASSERT_TRUE(e.run());
    EXPECT_EQ(0u, e.sessions[0]->received);
    EXPECT_EQ(2u, e.sessions[0]->lost);
    EXPECT_EQ(2u, e.sessions[0]->sent);
  });
}

// The responder answers in ways the kernel does not: one address per behaviour.
TEST(PingResponder, RepliesTheKernelWouldNotSend) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    peer_ns c;
    ASSERT_TRUE(add_veth(c, orvane::sim::unique_name("pc"), "02:00:00:00:04:01", "eth0", "02:00:00:00:04:02",
                         "10.4.0.1/24", "10.4.0.2/24"));
    ASSERT_EQ(0, c.run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}));
    const struct {
      const char* ip;
      const char* mode;
      uint64_t min_received, max_received;
      uint64_t sent, lost;
    } rows[] = {
        {"10.4.0.2", "echo", 3, 3, 3, 0},          {"10.4.0.3", "duplicate", 3, 3, 3, 0},
        {"10.4.0.4", "late", 0, 0, 3, 3},          {"10.4.0.5", "wrong_type", 0, 0, 3, 3},
        {"10.4.0.6", "bad_checksum", 3, 3, 3, 0},  {"10.4.0.7", "truncated", 0, 0, 3, 3},
        {"10.4.0.8", "other_source", 0, 0, 3, 3},  {"10.4.0.9", "other_ident", 0, 0, 3, 3},
        {"10.4.0.10", "other_seq", 0, 0, 3, 3},     {"10.4.0.12", "stale_stamp", 0, 0, 3, 3},
    };
    std::string modes;
    for (const auto& r : rows) {
      if (std::string(r.ip) != "10.4.0.2") {
        ASSERT_EQ(0, c.run({"ip", "addr", "add", std::string(r.ip) + "/24", "dev", "eth0"}));
      }
      modes += std::string(modes.empty() ? "" : ", ") + "\"" + r.ip + "\": \"" + r.mode + "\"";
    }
    // Another late one, so that late replies of one run cannot meet the next run's requests.
    ASSERT_EQ(0, c.run({"ip", "addr", "add", "10.4.0.11/24", "dev", "eth0"}));
    modes += ", \"10.4.0.11\": \"late\"";
    ASSERT_EQ(0, c.run({"ip", "addr", "add", "10.4.0.99/24", "dev", "eth0"}));
    orvane::sim::simulator sim;
    std::string err;
    ASSERT_TRUE(sim.start(&c, {orvane::sim::python_interpreter(), orvane::sim::sim_script("icmpsim.py")},
                          "{\"modes\": {" + modes + "}, \"delay_ms\": 450, \"other_source\": \"10.4.0.99\"}", &err))
        << err;
    test_engine e;
    engine_up(e);
    quick(e.options, 3);
    e.options.interval = 100;
    e.options.timeout = 250;
    for (const auto& r : rows) e.parse_targets(r.ip);
    ASSERT_EQ(std::size(rows), e.sessions.size());
    ASSERT_TRUE(e.run());
    for (const auto& r : rows) {
      session_t& s = target(e, r.ip);
      EXPECT_GE(s.received, r.min_received) << r.mode;
      EXPECT_LE(s.received, r.max_received) << r.mode;
      EXPECT_EQ(r.sent, s.sent) << r.mode;
      EXPECT_EQ(r.lost, s.lost) << r.mode;
    }
    // Every behaviour was asked for.
    const std::string log = sim.read_log();
    for (const auto& r : rows) EXPECT_TRUE(orvane::str_contains(log, std::string(r.ip) + " ")) << r.ip;

    // Time-out 0: lost at the first pass after the send, before any reply can be matched.
    e.sessions_clear();
    quick(e.options, 3);
    e.options.timeout = 0;
    e.parse_targets("10.4.0.11");
    ASSERT_TRUE(e.run());
    EXPECT_EQ(3u, e.sessions[0]->sent);
    EXPECT_EQ(3u, e.sessions[0]->lost);
    EXPECT_EQ(0u, e.sessions[0]->received);

    // Wait for reply: the next request only once the late reply is in.
    e.sessions_clear();
    quick(e.options, 2);
    e.options.interval = 10;
    e.options.timeout = 3000;
    e.options.wait_reply = true;
    e.tracking = true;
    e.parse_targets("10.4.0.4");
    ASSERT_TRUE(e.run());
    session_t& w = *e.sessions[0];
    EXPECT_EQ(2u, w.received);
    ASSERT_EQ(2u, w.history.size());
    EXPECT_GE(w.history.back().sent_us - w.history.front().sent_us, 440000u);
    EXPECT_GE(w.history.front().rtt_us, 440000u);
  });
}

// A responder that answers every request twice: each request counts once, toward the count;
// the copies are duplicates, and the round trip shown is the first reply's.
TEST(PingResponder, EveryReplyTwiceCountsOncePerRequest) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    peer_ns c;
    ASSERT_TRUE(add_veth(c, orvane::sim::unique_name("pc"), "02:00:00:00:04:01", "eth0", "02:00:00:00:04:02",
                         "10.4.0.1/24", "10.4.0.2/24"));
    ASSERT_EQ(0, c.run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}));
    orvane::sim::simulator sim;
    std::string err;
    ASSERT_TRUE(sim.start(&c, {orvane::sim::python_interpreter(), orvane::sim::sim_script("icmpsim.py")},
                          "{\"default\": \"duplicate\"}", &err))
        << err;
    test_engine e;
    engine_up(e);
    // Interval 20 ms: the copy (1 ms after the reply) finds its request still pending; interval
    // 0: every request goes at once and a copy may come after its request was retired.
    for (const uint64_t interval : {20, 0}) {
      e.sessions_clear();
      quick(e.options, 10);
      e.options.interval = interval;
      e.options.timeout = 2000;
      e.tracking = true;
      e.parse_targets("10.4.0.2");
      ASSERT_EQ(1u, e.sessions.size());
      ASSERT_TRUE(e.run()) << interval;
      session_t& s = *e.sessions[0];
      EXPECT_EQ(10u, s.sent) << interval;
      EXPECT_EQ(10u, s.received) << interval;
      EXPECT_EQ(0u, s.lost) << interval;
      EXPECT_GE(s.duplicates, 1u) << interval;
      EXPECT_LE(s.duplicates, 10u) << interval;
      // The detail rows and the summary agree.
      ASSERT_EQ(10u, s.history.size()) << interval;
      std::vector<unsigned> expected;
      for (unsigned i = 1; i <= 10; ++i) expected.push_back(i);
      if (interval) {
        EXPECT_EQ(expected, seqs(s));
      }
      for (const ping_request_t& r : s.history) EXPECT_EQ(1u, r.status) << interval;
      const std::string details = column(e, s, 6);
      EXPECT_TRUE(orvane::str_contains(details, "lost 0/10 (0.00 %) : 10 of 10 : duplicates ")) << details;
      {
        std::lock_guard g(s.last.lock);
        EXPECT_EQ(10u, s.last.received) << interval;
        if (interval) {
          EXPECT_EQ(s.history.back().rtt_us, s.last.rtt_us) << "the first reply's round trip";
        }
      }
      EXPECT_EQ(orvane::str_format("10.4.0.2,10.4.0.1,0,10,0.00,%llu\n", static_cast<unsigned long long>(s.duplicates.load())),
                report_summary_line(s, true));
    }
  });
}

// The requests the responder logged for one destination.
std::size_t requests_seen(const orvane::sim::simulator& sim, const std::string& ip) {
  std::istringstream in(sim.read_log());
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line))
    if (orvane::str_starts_with(line, ip + " ")) ++n;
  return n;
}

// A link whose round trip (150 ms) is longer than the interval (100 ms): every reply comes after
// the next request left. The target still gets one request per interval, no more; each late
// reply counts for its own request.
TEST(PingResponder, RoundTripLongerThanTheIntervalKeepsOneRequestPerInterval) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        peer_ns c;
        ASSERT_TRUE(
            add_veth(c, "pd0", "02:00:00:00:07:01", "eth0", "02:00:00:00:07:02", "10.7.0.1/24", "10.7.0.2/24"));
        ASSERT_EQ(0, c.run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}));
        ASSERT_EQ(0, c.run({"ip", "addr", "add", "10.7.0.3/24", "dev", "eth0"}));
        orvane::sim::simulator sim;
        std::string err;
        ASSERT_TRUE(sim.start(&c, {orvane::sim::python_interpreter(), orvane::sim::sim_script("icmpsim.py")},
                              "{\"default\": \"late\", \"delay_ms\": 150}", &err))
            << err;
        test_engine e;
        engine_up(e);
        e.options = ping_settings_t{};
        e.options.interval = 100;
        e.options.timeout = 10000;
        e.tracking = true;
        const struct {
          const char* ip;
          bool adaptive;
        } modes[] = {{"10.7.0.2", false}, {"10.7.0.3", true}};
        for (const auto& m : modes) {
          e.sessions_clear();
          e.options.count = 20;
          e.options.adaptive = m.adaptive;
          e.options.continuous = false;
          e.parse_targets(m.ip);
          ASSERT_EQ(1u, e.sessions.size());
          session_t& s = *e.sessions[0];
          // Count 20: twenty requests, each answered and counted.
          const std::size_t seen_before = requests_seen(sim, m.ip);
          ASSERT_TRUE(e.run(std::chrono::milliseconds(60000))) << m.ip;
          EXPECT_EQ(20u, s.sent) << m.ip;
          EXPECT_EQ(20u, s.received) << m.ip;
          EXPECT_EQ(0u, s.lost) << m.ip;
          ASSERT_EQ(20u, s.history.size()) << m.ip;
          for (const ping_request_t& r : s.history) {
            EXPECT_EQ(1u, r.status) << m.ip;
            EXPECT_GE(r.rtt_us, 150000u) << "counted for its own request " << m.ip;
          }
          auto it = s.history.begin();
          for (auto next = std::next(it); next != s.history.end(); ++it, ++next)
            EXPECT_GE(next->sent_us - it->sent_us, 100000u - 1) << "at the interval since the previous send " << m.ip;
          // The run ends with the last reply; the responder logs a request before it answers it.
          EXPECT_EQ(20u, requests_seen(sim, m.ip) - seen_before) << m.ip;

          // Continuous for 2 s: no more requests than one per interval over the time it ran.
          e.options.continuous = true;
          e.sessions_clear();
          e.parse_targets(m.ip);
          ASSERT_EQ(1u, e.sessions.size());
          session_t& c2 = *e.sessions[0];
          const std::size_t seen_start = requests_seen(sim, m.ip);
          const int before = e.finishes;
          const auto t0 = std::chrono::steady_clock::now();
          ASSERT_TRUE(e.ping_start());
          std::this_thread::sleep_for(std::chrono::seconds(2));
          e.ping_stop();
          ASSERT_TRUE(e.wait_end(before, std::chrono::milliseconds(20000))) << m.ip;
          const auto span_ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
          const uint64_t allowed = 1 + static_cast<uint64_t>(span_ms) / 100;
          EXPECT_GE(c2.sent, 2u) << m.ip;
          EXPECT_LE(c2.sent, allowed) << m.ip;
          // Every reply that came is counted once, for its own request.
          EXPECT_LE(c2.received, c2.sent) << m.ip;
          EXPECT_GE(c2.received, 1u) << m.ip;
          EXPECT_EQ(0u, c2.lost) << m.ip;
          // What the responder saw: the requests sent, once each (a reply in flight may still
          // be logged after the stop, never a request more).
          ASSERT_TRUE(wait_for_log([&] { return requests_seen(sim, m.ip) - seen_start >= c2.sent; })) << m.ip;
          EXPECT_EQ(c2.sent, requests_seen(sim, m.ip) - seen_start) << m.ip;
        }
      },
      std::chrono::seconds(150));
}

// Ten thousand targets, each answered by the kernel at once, with a short time-out: the loop
// spends far longer sending a round than the time-out, and still counts every reply that
// arrived in time, however late it reads it.
TEST(PingKernel, TenThousandTargetsWithAShortTimeOutLoseNothing) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        peer_ns b;
        ASSERT_TRUE(
            add_veth(b, "pt0", "02:00:00:00:08:01", "eth0", "02:00:00:00:08:02", "10.8.0.1/24", "10.8.0.2/24"));
        ASSERT_EQ(0, b.run({"ip", "route", "add", "local", "10.32.0.0/18", "dev", "lo"}));
        ASSERT_EQ(0, run_command({"ip", "route", "add", "10.32.0.0/18", "via", "10.8.0.2"}));
        test_engine e;
        engine_up(e);
        e.options = ping_settings_t{};
        e.options.count = 2;
        e.options.interval = 1000;
        e.options.inner_delay = 0;
        e.options.timeout = kernel_answer_timeout_ms();
        e.parse_targets("10.32.0.1-10.32.39.254");
        ASSERT_GE(e.sessions.size(), 10000u);
        ASSERT_TRUE(e.run(std::chrono::milliseconds(120000)));
        uint64_t sent = 0, received = 0, lost = 0;
        for (auto& s : e.sessions) {
          sent += s->sent;
          received += s->received;
          lost += s->lost;
        }
        EXPECT_EQ(2 * e.sessions.size(), sent);
        EXPECT_EQ(0u, lost);
        EXPECT_EQ(sent, received);
        // Every reply has its round trip: never 0, never "N/A" in the results.
        std::size_t no_time = 0;
        for (auto& s : e.sessions)
          if (s->last.rtt_us == 0) ++no_time;
        EXPECT_EQ(0u, no_time);
      },
      std::chrono::seconds(240));
}

}  // namespace
