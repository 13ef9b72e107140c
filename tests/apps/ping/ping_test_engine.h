#pragma once
// An engine whose window hooks are recorded, for tests and the benchmark.
#include <arpa/inet.h>
#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ping_engine.h"

struct test_engine : ping_engine {
  std::mutex m;
  std::condition_variable cv;
  int runnings = 0;
  int finishes = 0;
  int refreshes = 0;
  int targets_added_calls = 0;
  std::vector<std::string> prompts;
  std::vector<std::string> statuses;
  std::vector<session_t*> rows;

  ~test_engine() override { ping_close(); }

  void on_threads_running() override {
    std::lock_guard g(m);
    ++runnings;
  }
  void on_threads_finished() override {
    {
      std::lock_guard g(m);
      ++finishes;
    }
    cv.notify_all();
  }
  void on_results_refresh() override {
    {
      std::lock_guard g(m);
      ++refreshes;
    }
    results_refresh_done();
  }
  void on_target_added(session_t& s) override { rows.push_back(&s); }
  void on_targets_added() override { ++targets_added_calls; }
  void on_error_prompt(const std::string& message) override { prompts.push_back(message); }
  void on_status(const std::string& text) override { statuses.push_back(text); }

  // Starts a run and waits for its end; false when it did not end in time.
  bool run(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    int before;
    {
      std::lock_guard g(m);
      before = finishes;
    }
    if (!ping_start()) return false;
    return wait_end(before, limit);
  }
  bool wait_end(int finishes_before, std::chrono::milliseconds limit) {
    std::unique_lock lk(m);
    const bool ended = cv.wait_for(lk, limit, [&] { return finishes > finishes_before; });
    lk.unlock();
    if (ended) ping_close();
    return ended;
  }
};

inline uint32_t ip_of(const char* text) { return ::inet_addr(text); }

inline route_t route_of(const char* dest, const char* mask, uint32_t ifindex, const char* gateway = "0.0.0.0") {
  route_t r;
  r.dest = ip_of(dest);
  r.mask = ip_of(mask);
  r.gateway = ip_of(gateway);
  r.ifindex = ifindex;
  return r;
}

// An adapter that exists only in the list (its sockets invalid unless given).
inline local_adapter_t* fake_adapter(ping_engine& e, uint32_t index, const std::vector<const char*>& ips,
                                     bool valid = true) {
  auto a = std::make_unique<local_adapter_t>();
  local_iface_t& f = a->ifaces.emplace_back();
  f.index = index;
  for (const char* ip : ips) f.addrs.push_back(local_addr_t{ip_of(ip), 0, 0, -1});
  a->valid = valid;
  e.adapters.push_back(std::move(a));
  return e.adapters.back().get();
}

inline int tasks_listed() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Threads of this process. One thread is started and joined first, so that a helper thread a
// runtime starts with the first new thread (the thread sanitizer's) is there in every count. A
// joined thread can still be listed for a moment after the join returns: the count is taken once
// it has held for 20 ms.
inline int thread_count() {
  std::thread([] {}).join();
  int n = tasks_listed();
  for (int held = 0; held < 4;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int now = tasks_listed();
    held = now == n ? held + 1 : 0;
    n = now;
  }
  return n;
}

// The thread count once it is back to `n` (joined threads leave the list a moment late), or what
// it still is after two seconds.
inline int threads_back_to(int n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int now = tasks_listed();
  while (now > n && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = tasks_listed();
  }
  return now;
}

// For a forked child only: no new thread can be made from here on (until allow_new_threads,
// when `for_good` is false). Root is never held to RLIMIT_NPROC, so the child becomes nobody
// (descriptors already open stay usable) with a limit of 0. False when a thread can still be made.
inline bool forbid_new_threads(bool for_good = true) {
  if (::geteuid() != 65534 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                ::setresuid(65534, 65534, 65534) != 0))
    return false;
  rlimit now{};
  ::getrlimit(RLIMIT_NPROC, &now);
  const rlimit none{0, for_good ? 0 : now.rlim_max};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) return false;
  try {
    std::thread([] {}).join();
    return false;
  } catch (const std::system_error&) {
    return true;
  }
}

// Undoes forbid_new_threads(false).
inline bool allow_new_threads() {
  rlimit now{};
  ::getrlimit(RLIMIT_NPROC, &now);
  now.rlim_cur = now.rlim_max;
  return ::setrlimit(RLIMIT_NPROC, &now) == 0;
}

// One busy loop per core (or the given number), in child processes, for as long as it lives.
struct busy_cores {
  std::vector<pid_t> pids;
  explicit busy_cores(long n = ::sysconf(_SC_NPROCESSORS_ONLN)) {
    for (long i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) asm volatile("");
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~busy_cores() {
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  }
  busy_cores(const busy_cores&) = delete;
  busy_cores& operator=(const busy_cores&) = delete;
};
