// The ping engine with 1,000 targets answered by the kernel in a namespace: requests per second,
// engine CPU time per second of run, threads, start-up time, and the round trip it adds over
// iputils ping.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/eaddr.h"
#include "ping_test_engine.h"
#include "sim/netns.h"

namespace {

using steady = std::chrono::steady_clock;

struct bench_engine : ping_engine {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::atomic<int64_t> running_at{0};
  ~bench_engine() override { ping_close(); }
  void on_threads_running() override { running_at = orvane::steady_us(); }
  void on_threads_finished() override {
    {
      std::lock_guard g(m);
      finished = true;
    }
    cv.notify_all();
  }
};

double cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The address list and route table print to the console; keep them out of the figures.
void engine_up(ping_engine& e) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);
  e.local_ipv4_list();
  e.routes = print_route_table();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(null);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "ping_bench: %s\n", what.c_str());
  return 1;
}

// A continuous run of every target for the given time.
void run_case(bench_engine& e, uint64_t interval_ms, int seconds) {
  for (auto& s : e.sessions) {
    s->settings = ping_settings_t{};
    s->settings.continuous = true;
    s->settings.interval = interval_ms;
    s->settings.timeout = 2000;
  }
  e.finished = false;
  const double cpu0 = cpu_seconds();
  const int64_t t0 = orvane::steady_us();
  e.ping_start();
  int64_t all_sessions_at = 0;
  int peak_threads = 0;
  while (orvane::steady_us() - t0 < seconds * 1000000LL) {
    peak_threads = std::max(peak_threads, thread_count());
    if (!all_sessions_at &&
        std::all_of(e.sessions.begin(), e.sessions.end(), [](auto& s) { return (s->run_flags & 4) != 0; }))
      all_sessions_at = orvane::steady_us();
    ::usleep(20000);
  }
  uint64_t sent = 0, received = 0, lost = 0;
  for (auto& s : e.sessions) {
    sent += s->sent;
    received += s->received;
    lost += s->lost;
  }
  const double elapsed = static_cast<double>(orvane::steady_us() - t0) / 1e6;
  const double cpu = cpu_seconds() - cpu0;
  e.ping_stop();
  {
    std::unique_lock lk(e.m);
    e.cv.wait(lk, [&] { return e.finished; });
  }
  e.ping_close();
  std::printf("%zu targets, interval %llu ms, %d s: %.0f requests/s (received %llu, lost %llu), engine CPU %.3f s per s,"
              " peak threads %d, Start to all three workers running %.1f ms, to all session threads running %.1f ms\n",
              e.sessions.size(), static_cast<unsigned long long>(interval_ms), seconds,
              static_cast<double>(sent) / elapsed, static_cast<unsigned long long>(received),
              static_cast<unsigned long long>(lost), cpu / elapsed, peak_threads,
              static_cast<double>(e.running_at - t0) / 1000.0,
              all_sessions_at ? static_cast<double>(all_sessions_at - t0) / 1000.0 : -1.0);
}

double iputils_avg_ms(const char* target, int count) {
  const std::string cmd = std::string("ping -n -q -c ") + std::to_string(count) + " -i 0.01 " + target + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  double mn = -1, avg = -1, mx = -1, md = -1;
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "rtt min/avg/max/mdev = %lf/%lf/%lf/%lf", &mn, &avg, &mx, &md) == 4) break;
  ::pclose(p);
  return avg;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "pb0", "02:00:00:00:02:01", "eth0", "02:00:00:00:02:02", "10.2.0.1/24",
                             "10.2.0.2/24") ||
      peer.run({"ip", "route", "add", "local", "10.3.0.0/22", "dev", "lo"}) != 0 ||
      orvane::sim::run_command({"ip", "route", "add", "10.3.0.0/22", "via", "10.2.0.2"}) != 0)
    return fail("cannot set up the namespaces");
  bench_engine e;
  std::fflush(stdout);
  engine_up(e);
  e.options.inner_delay = 0;
  for (uint32_t a = ntohl(::inet_addr("10.3.0.1")); e.sessions.size() < 1000; ++a) {
    const std::string t = orvane::ip_u32_to_text(htonl(a));
    if (ping_engine::ipv4_text_valid(t, false)) e.add_ip(t, e.routes);
  }
  e.options.inner_delay = 500;
  if (e.sessions.size() != 1000) return fail("targets not added");
  std::printf("ping_bench (%d threads before the run)\n", thread_count());
  run_case(e, 1000, seconds);
  run_case(e, 10, seconds);
  {
    // Where replies went missing: drops at the raw sockets and in the kernel's ICMP counters.
    std::string raw, snmp;
    if (FILE* f = std::fopen("/proc/net/raw", "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, f)) raw += line;
      std::fclose(f);
    }
    if (FILE* f = std::fopen("/proc/net/snmp", "r")) {
      char line[1024];
      while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "Icmp:", 5)) snmp += line;
      std::fclose(f);
    }
    std::printf("raw sockets (last column: drops):\n%s%s", raw.c_str(), snmp.c_str());
  }

  // Round trip over iputils ping: one target, 200 requests 10 ms apart each.
  bench_engine one;
  engine_up(one);
  one.options.count = 200;
  one.options.interval = 10;
  one.tracking = true;
  one.add_ip("10.3.0.1", one.routes);
  one.ping_start();
  {
    std::unique_lock lk(one.m);
    one.cv.wait(lk, [&] { return one.finished; });
  }
  one.ping_close();
  double sum = 0;
  for (const ping_request_t& r : one.sessions[0]->history) sum += static_cast<double>(r.rtt_us);
  const double engine_ms = one.sessions[0]->history.empty() ? -1 : sum / one.sessions[0]->history.size() / 1000.0;
  const double iputils_ms = iputils_avg_ms("10.3.0.1", 200);
  std::printf("round trip to one target, 200 requests: engine %.3f ms, iputils ping %.3f ms, added %.3f ms\n",
              engine_ms, iputils_ms, engine_ms - iputils_ms);
  return 0;
}
