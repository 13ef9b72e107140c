#pragma once
// Network tests in namespaces of their own: nothing a test sends can reach the machine's network.
//
// ORVANE_REQUIRE_NETNS() skips the test where namespaces cannot be made (fails under CI).
// run_isolated(body) runs body in a forked child inside fresh network and mount namespaces, with
// /sys mounted for that network namespace; the child's assertion failures fail the test.
// Inside, peer_ns is a second namespace (the radios' side), joined to ours by veth pairs.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvane::sim {

// Tries to create a network namespace; false with the reason when that is not permitted.
bool netns_supported(std::string* why);

#define ORVANE_REQUIRE_NETNS()                                                                   \
  do {                                                                                           \
    std::string orvane_netns_why;                                                                \
    if (!::orvane::sim::netns_supported(&orvane_netns_why)) {                                    \
      if (std::getenv("CI")) FAIL() << "network namespaces required under CI: " << orvane_netns_why; \
      GTEST_SKIP() << "network namespaces not available here: " << orvane_netns_why;             \
    }                                                                                            \
  } while (0)

// Runs body in a child process inside new network and mount namespaces; the child is killed after
// the limit. Adds a failure when the child fails, crashes or times out.
void run_isolated(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60));

// Runs a program to completion (argv[0] looked up on PATH); returns its exit status or -1.
int run_command(const std::vector<std::string>& argv, pid_t netns_of = 0);

// A second network namespace held by a sleeping child process; gone when that process ends.
class peer_ns {
 public:
  peer_ns();
  ~peer_ns();
  peer_ns(const peer_ns&) = delete;
  peer_ns& operator=(const peer_ns&) = delete;

  pid_t pid() const { return pid_; }
  bool ok() const { return pid_ > 0; }
  // Runs a command inside this namespace; returns its exit status or -1.
  int run(const std::vector<std::string>& argv) const { return run_command(argv, pid_); }

 private:
  pid_t pid_ = -1;
  int hold_fd_ = -1;
};

// A veth pair: `local` in the caller's namespace, `remote` in peer; both up, MACs and optional
// IPv4 addresses (with prefix, e.g. "10.1.0.1/24") set.
bool add_veth(const peer_ns& peer, const std::string& local, const std::string& local_mac, const std::string& remote,
              const std::string& remote_mac, const std::string& local_ip = {}, const std::string& remote_ip = {});

// The radio simulator, running in a namespace, reading its set-up from a JSON file.
class simulator {
 public:
  simulator() = default;
  ~simulator();
  simulator(const simulator&) = delete;
  simulator& operator=(const simulator&) = delete;

  // Writes the configuration, starts the simulator in peer's namespace (or ours when null), and
  // waits for its ready line. False with a message when it did not get ready in time.
  bool start(const peer_ns* peer, const std::string& config_json, std::string* error,
             std::chrono::milliseconds ready_limit = std::chrono::milliseconds(10000));
  // Stops it (SIGTERM, then SIGKILL) and returns its log of requests.
  std::string stop();
  const std::string& log_path() const { return log_path_; }
  std::string read_log() const;

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string dir_;
  std::string log_path_;
};

// The simulator's script and interpreter.
std::string simulator_script();
std::string python_interpreter();

}  // namespace orvane::sim
