#pragma once
// What the ping benchmarks share: an engine that says when its run ended, process CPU, and
// fping run as a child with its per-target summary lines read back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ping_test_engine.h"
#include "sim/netns.h"

struct bench_engine : ping_engine {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  ~bench_engine() override { ping_close(); }
  void on_threads_finished() override {
    {
      std::lock_guard g(m);
      finished = true;
    }
    cv.notify_all();
  }
};

inline double cpu_of(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline rusage self_usage() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u;
}

// The address list and route table print to the console; keep them out of the figures.
inline void engine_up(ping_engine& e) {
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

// The kernel of a peer namespace answers every address of 10.3.0.0/22, reached over pb0.
inline bool kernel_peer_up(const orvane::sim::peer_ns& peer) {
  return orvane::sim::add_veth(peer, "pb0", "02:00:00:00:02:01", "eth0", "02:00:00:00:02:02", "10.2.0.1/24",
                               "10.2.0.2/24") &&
         peer.run({"ip", "route", "add", "local", "10.3.0.0/22", "dev", "lo"}) == 0 &&
         orvane::sim::run_command({"ip", "route", "add", "10.3.0.0/22", "via", "10.2.0.2"}) == 0;
}

inline bool fping_present() { return orvane::sim::run_command({"sh", "-c", "command -v fping >/dev/null"}) == 0; }

struct fping_output {
  std::vector<std::pair<unsigned long long, unsigned long long>> per_target;  // xmt, rcv
  std::vector<double> avg_ms, max_ms;  // per target with replies
  double seconds = 0, cpu = 0;
  long switches = 0;
  uint64_t duplicates = 0;  // reply lines "duplicate for [n]" (not with -q)
  std::string first_line;
};

// Runs fping with args (argv[0] "fping"); with stop_after > 0 it is interrupted (SIGINT, its
// way to end a loop and print the summary) after that many seconds.
inline fping_output fping_spawn(std::vector<std::string> args, double stop_after = 0) {
  fping_output f;
  extern char** environ;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return f;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  pid_t pid = 0;
  const int64_t t0 = orvane::steady_us();
  const int rc = ::posix_spawnp(&pid, "fping", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return f;
  }
  std::thread stopper;
  if (stop_after > 0)
    stopper = std::thread([pid, stop_after] {
      std::this_thread::sleep_for(std::chrono::duration<double>(stop_after));
      ::kill(pid, SIGINT);
    });
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage u{};
  ::wait4(pid, &status, 0, &u);
  if (stopper.joinable()) stopper.join();
  f.seconds = static_cast<double>(orvane::steady_us() - t0) / 1e6;
  f.cpu = cpu_of(u);
  f.switches = u.ru_nvcsw + u.ru_nivcsw;
  f.first_line = text.substr(0, text.find('\n'));
  // "10.3.0.1 : xmt/rcv/%loss = 100/100/0%, min/avg/max = 0.02/0.04/0.10"
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(" : duplicate for [") != std::string::npos) ++f.duplicates;
    unsigned long long xmt = 0, rcv = 0;
    const std::size_t at = line.find("xmt/rcv/%loss = ");
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "xmt/rcv/%%loss = %llu/%llu", &xmt, &rcv) != 2)
      continue;
    f.per_target.emplace_back(xmt, rcv);
    double mn = 0, avg = 0, hi = 0;
    const std::size_t m = line.find("min/avg/max = ");
    if (m != std::string::npos && std::sscanf(line.c_str() + m, "min/avg/max = %lf/%lf/%lf", &mn, &avg, &hi) == 3) {
      f.avg_ms.push_back(avg);
      f.max_ms.push_back(hi);
    }
  }
  return f;
}

// A tool's summary over its targets into a benchmark's result (sent, received, lost, ran, note).
template <class R>
void fping_counts(const fping_output& out, R* r) {
  for (const auto& [xmt, rcv] : out.per_target) {
    r->sent += xmt;
    r->received += rcv;
    r->lost += xmt - std::min(xmt, rcv);
  }
  r->ran = !out.per_target.empty();
  if (!r->ran) r->note = "fping said: " + out.first_line;
}

// Runs another program (args[0] its path) to its end and returns what it wrote to standard
// output (its standard error goes nowhere); false when it could not be started.
inline bool program_output(std::vector<std::string> args, std::string* text) {
  extern char** environ;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return false;
  }
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text->append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return true;
}
