#pragma once
// The real iperf3 server for tests: "iperf3 -s" in a peer namespace, ready once it says it
// listens, killed and reaped with the object (and with the test process).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/estring.h"
#include "sim/netns.h"

// iperf3 -s in the peer's namespace, ready once it says it listens; killed with the object.
class iperf3_server {
 public:
  explicit iperf3_server(const orvane::sim::peer_ns& peer) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      orvane::sim::die_with_parent(parent);
      const std::string ns = "/proc/" + std::to_string(peer.pid()) + "/ns/net";
      const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      ::dup2(out[1], STDOUT_FILENO);
      ::execlp("iperf3", "iperf3", "-s", "-p", "5201", "--forceflush", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    fd_ = out[0];
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !orvane::str_contains(seen, "Server listening")) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    ready_ = orvane::str_contains(seen, "Server listening");
  }
  ~iperf3_server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool ready_ = false;
};

