// Plans against a real iperf3 server in a peer namespace, each direction shaped with tc tbf at a
// rate of its own (upload 20 Mbit/s, download 40 Mbit/s) so that the rates show the direction.
#include <QApplication>
#include <QTest>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/estring.h"
#include "modules/eiperf/eiperf.h"
#include "modules/eiperf/eiperf_lines.h"
#include "iperf3_server.h"
#include "sim/netns_harness.h"

namespace {

using orvane::sim::peer_ns;
using clock_t_ = std::chrono::steady_clock;

// dev 10.7.0.1 <-> peer 10.7.0.2 with the server; upload shaped at 20, download at 40 Mbit/s.
struct lab {
  peer_ns peer;
  const std::string dev = orvane::sim::unique_name("pt");
  bool ok = false;
  lab() {
    ok = add_veth(peer, dev, "02:00:00:00:07:01", "eth0", "02:00:00:00:07:02", "10.7.0.1/24", "10.7.0.2/24") &&
         orvane::sim::run_command({"tc", "qdisc", "add", "dev", dev, "root", "tbf", "rate", "20mbit", "burst",
                                   "64kbit", "latency", "200ms"}) == 0 &&
         peer.run({"tc", "qdisc", "add", "dev", "eth0", "root", "tbf", "rate", "40mbit", "burst", "64kbit", "latency",
                   "200ms"}) == 0;
  }
};

// What a plan reported, with the time of each status.
struct plan_log {
  std::vector<std::string> statuses;
  std::vector<clock_t_::time_point> status_at;
  std::vector<int> runs;
  std::vector<std::string> output;
  bool finished = false;

  void start(Upp::eIperf& r, int connect_timeout) {
    r.Start([this] { finished = true; }, [this, &r] { runs.push_back(r.run_count); },
            [this](const std::string& s) {
              statuses.push_back(s);
              status_at.push_back(clock_t_::now());
            },
            [this](const std::string& s) { output.push_back(s); }, connect_timeout);
  }
  bool wait(int seconds = 60) {
    const auto until = clock_t_::now() + std::chrono::seconds(seconds);
    while (!finished && clock_t_::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qWait(5);
    }
    return finished;
  }
  // Mean of the per-stream interval rates printed between the n-th "Test: Running" and its end.
  std::vector<double> run_rates() const {
    std::vector<double> means;
    double sum = 0;
    int count = 0;
    for (const std::string& line : output) {
      std::string l = line;
      if (!l.empty() && l.back() == '\n') l.pop_back();
      const Upp::eiperf_line_t p = Upp::eiperf_line_parse(l);
      if (p.sample) {
        sum += p.value;
        ++count;
      }
      if (orvane::str_ends_with(l, "receiver") && count) {
        means.push_back(sum / count);
        sum = 0;
        count = 0;
      }
    }
    return means;
  }
};

void setup(Upp::eIperf& r, const char* host, int type, int repeat, int duration) {
  r.host = host;
  r.port = 5201;
  r.streams = 1;
  r.duration = duration;
  r.test_type = type;
  r.units = 1;
  r.repeat = repeat;
  r.run_count = 1;
  r.reverse = 1;
  r.stop_grace_ms = 2000;
}

// iperf3 clients still running as our children (the server excluded).
int iperf3_children(pid_t server) {
  int n = 0;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      const int pid = std::atoi(e->d_name);
      if (pid <= 0 || pid == server) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string s;
      std::getline(stat, s);
      const std::size_t close = s.rfind(')');
      if (close == std::string::npos || !orvane::str_contains(s, "(iperf3)")) continue;
      std::istringstream rest(s.substr(close + 2));
      char state;
      int ppid;
      rest >> state >> ppid;
      if (ppid == ::getpid()) ++n;
    }
    ::closedir(d);
  }
  return n;
}

TEST(EiperfPlan, UpAndDownRepeatTwoAlternatesWithPauses) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        lab l;
        ASSERT_TRUE(l.ok);
        iperf3_server server(l.peer);
        ASSERT_TRUE(server.ready());
        Upp::eIperf r;
        setup(r, "10.7.0.2", 2, 2, 2);
        r.pause_ms = 3000;  // long enough to tell apart from back-to-back runs under any load
        plan_log log;
        log.start(r, 5000);
        ASSERT_TRUE(log.wait());
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), log.runs);
        ASSERT_EQ(8u, log.statuses.size());
        for (std::size_t i = 0; i < 8; i += 2) {
          EXPECT_EQ("Test: Running", log.statuses[i]);
          EXPECT_EQ("Test: Done", log.statuses[i + 1]);
        }
        // The pause between runs.
        for (std::size_t i = 2; i < 8; i += 2)
          EXPECT_GE(log.status_at[i] - log.status_at[i - 1], std::chrono::milliseconds(2900));
        const std::vector<double> rates = log.run_rates();
        ASSERT_EQ(4u, rates.size());
        for (std::size_t i = 0; i < 4; ++i) {
          const double shaped = i % 2 == 0 ? 20 : 40;  // up, down, up, down
          // A loose floor: a loaded machine (the sanitizer suite on every core) slows iperf3 too.
          EXPECT_GT(rates[i], shaped * 0.4) << "run " << i + 1;
          EXPECT_LT(rates[i], shaped * 1.3) << "run " << i + 1;
        }
        EXPECT_EQ(0, iperf3_children(server.pid()));
        EXPECT_EQ("Download", r.direction_text) << "the last run was a download";
      },
      std::chrono::seconds(120));
}

TEST(EiperfPlan, DownloadRepeatThreeRunsBackToBack) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        lab l;
        ASSERT_TRUE(l.ok);
        iperf3_server server(l.peer);
        ASSERT_TRUE(server.ready());
        Upp::eIperf r;
        setup(r, "10.7.0.2", 1, 3, 1);
        r.pause_ms = 3000;  // would show as gaps of 3 s
        plan_log log;
        log.start(r, 5000);
        ASSERT_TRUE(log.wait());
        EXPECT_EQ((std::vector<int>{1, 2, 3}), log.runs);
        ASSERT_EQ(6u, log.statuses.size());
        // The iperf3 server reopens its listener after each test, so a client that connects at that
        // instant is reset ("unable to receive control message"): a back-to-back run may fail there.
        int done = 0;
        for (std::size_t i = 0; i < 6; i += 2) {
          EXPECT_EQ("Test: Running", log.statuses[i]);
          if (log.statuses[i + 1] == "Test: Done") {
            ++done;
          } else {
            EXPECT_EQ("Test: Failed", log.statuses[i + 1]);
          }
        }
        EXPECT_GE(done, 2);
        for (std::size_t i = 2; i < 6; i += 2)
          EXPECT_LT(log.status_at[i] - log.status_at[i - 1], std::chrono::milliseconds(2500)) << "no pause";
        for (double rate : log.run_rates()) EXPECT_GT(rate, 40 * 0.4);  // the loose floor of the test above
        EXPECT_EQ("Download", r.direction_text);
        EXPECT_EQ("Mbps", r.unit_text);
        EXPECT_EQ(1, r.colour_offset);
        if (log.statuses[5] == "Test: Done") {
          EXPECT_FALSE(r.series.empty());
        }
      },
      std::chrono::seconds(120));
}

TEST(EiperfPlan, RefusedAndSilentAddressesFailAndThePlanGoesOn) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        lab l;
        ASSERT_TRUE(l.ok);
        Upp::eIperf r;
        // No server: refused, and the next run still starts.
        setup(r, "10.7.0.2", 0, 2, 1);
        plan_log refused;
        refused.start(r, 5000);
        ASSERT_TRUE(refused.wait());
        EXPECT_EQ((std::vector<std::string>{"Test: Running", "Test: Failed", "Test: Running", "Test: Failed"}),
                  refused.statuses);
        // iperf3's reason reaches the Output log, once per failed run.
        int reasons = 0;
        for (const std::string& o : refused.output)
          reasons += orvane::str_contains(o, "iperf3: error - unable to connect to server") ? 1 : 0;
        EXPECT_EQ(2, reasons);
        // An address whose MAC nobody has: the connect time-out ends the run.
        ASSERT_EQ(0, orvane::sim::run_command({"ip", "neigh", "add", "10.7.0.50", "lladdr", "02:00:00:00:00:99", "dev",
                                               l.dev, "nud", "permanent"}));
        setup(r, "10.7.0.50", 0, 1, 5);
        plan_log silent;
        const auto t0 = clock_t_::now();
        silent.start(r, 1000);
        ASSERT_TRUE(silent.wait());
        EXPECT_EQ((std::vector<std::string>{"Test: Running", "Test: Failed"}), silent.statuses);
        // Without the time-out the kernel would retry the connection for about two minutes.
        EXPECT_LT(clock_t_::now() - t0, std::chrono::seconds(20)) << "ended by the 1 s connect time-out";
      },
      std::chrono::seconds(120));
}

TEST(EiperfPlan, StopEndsThePlanAndClosingJoins) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        lab l;
        ASSERT_TRUE(l.ok);
        iperf3_server server(l.peer);
        ASSERT_TRUE(server.ready());
        {
          Upp::eIperf r;
          setup(r, "10.7.0.2", 0, 3, 20);
          plan_log log;
          log.start(r, 5000);
          const auto until = clock_t_::now() + std::chrono::seconds(20);
          while (r.series.empty() && clock_t_::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
          }
          ASSERT_FALSE(r.series.empty());
          r.Stop();
          ASSERT_TRUE(log.wait(20));
          EXPECT_EQ((std::vector<int>{1}), log.runs) << "no further run";
          EXPECT_EQ((std::vector<std::string>{"Test: Running", "Test: Stopped"}), log.statuses);
          // iperf3 printed its summary on the interrupt.
          bool summary = false;
          for (const std::string& o : log.output) summary = summary || orvane::str_contains(o, "sender");
          EXPECT_TRUE(summary);
          EXPECT_EQ(0, iperf3_children(server.pid()));
          EXPECT_EQ(-1, r.test);
        }
        // Closing mid-run: the runner stops its plan and joins.
        auto r = std::make_unique<Upp::eIperf>();
        setup(*r, "10.7.0.2", 0, 3, 20);
        plan_log log;
        log.start(*r, 5000);
        const auto until = clock_t_::now() + std::chrono::seconds(20);
        while (r->series.empty() && clock_t_::now() < until) {
          QApplication::processEvents(QEventLoop::AllEvents, 20);
          QTest::qWait(5);
        }
        const auto t0 = clock_t_::now();
        r.reset();
        EXPECT_LT(clock_t_::now() - t0, std::chrono::seconds(15)) << "stopped, not run to its 20 s";
        EXPECT_EQ(0, iperf3_children(server.pid()));
      },
      std::chrono::seconds(120));
}

// The server dies mid-run: iperf3 then prints its last interval again, which must count once.
TEST(EiperfPlan, AServerKilledMidRunGivesEachIntervalOnce) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        lab l;
        ASSERT_TRUE(l.ok);
        iperf3_server server(l.peer);
        ASSERT_TRUE(server.ready());
        Upp::eIperf r;
        setup(r, "10.7.0.2", 0, 1, 20);
        r.streams = 2;
        plan_log log;
        log.start(r, 5000);
        const auto until = clock_t_::now() + std::chrono::seconds(30);
        while ((r.counts.size() < 2 || r.counts[0] < 2 || r.counts[1] < 2) && clock_t_::now() < until) {
          QApplication::processEvents(QEventLoop::AllEvents, 20);
          QTest::qWait(5);
        }
        ASSERT_EQ(2u, r.counts.size());
        ::kill(server.pid(), SIGKILL);
        ASSERT_TRUE(log.wait(30));
        EXPECT_EQ((std::vector<std::string>{"Test: Running", "Test: Failed"}), log.statuses);
        std::map<int, std::vector<double>> ends;  // per stream ([SUM] -1), the interval ends shown
        std::map<int, unsigned> shown;
        for (const std::string& o : log.output) {
          std::string line = o;
          if (!line.empty() && line.back() == '\n') line.pop_back();
          const Upp::eiperf_line_t p = Upp::eiperf_line_parse(line);
          if (!p.interval) continue;
          ends[p.key].push_back(p.end);
          if (p.sample) ++shown[p.key];
        }
        ASSERT_EQ(3u, ends.size());
        for (const auto& [key, e] : ends) {
          SCOPED_TRACE(key);
          for (std::size_t i = 1; i < e.size(); ++i) EXPECT_GT(e[i], e[i - 1]) << "each interval once";
          if (key < 0) continue;
          EXPECT_EQ(shown[key], r.counts[static_cast<std::size_t>(r.key_index.at(key))]) << "one sample per line";
        }
        EXPECT_EQ(0, iperf3_children(server.pid()));
      },
      std::chrono::seconds(120));
}

TEST(EiperfPlan, AProgramThatCannotStartSaysWhy) {
  const struct {
    const char* program;
    const char* status;
    const char* output;
  } rows[] = {
      {"/nonexistent/iperf3", "ERROR: iperf3 not found", "/nonexistent/iperf3: cannot start: No such file or directory\n"},
      {"iperf3-not-on-path", "ERROR: iperf3 not found", "iperf3-not-on-path: cannot start: No such file or directory\n"},
      {"/tmp", "Test: Alloc Failed", "/tmp: cannot start: Permission denied\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.program);
    Upp::eIperf r;
    setup(r, "127.0.0.1", 2, 3, 1);
    r.program = row.program;
    plan_log log;
    log.start(r, -1);
    ASSERT_TRUE(log.wait(10));
    EXPECT_EQ((std::vector<std::string>{row.status}), log.statuses);
    EXPECT_EQ((std::vector<std::string>{row.output}), log.output);
    EXPECT_TRUE(log.runs.empty());
    EXPECT_TRUE(r.get_flag(Upp::eIperf::FLAG_DONE));
  }
}

}  // namespace
