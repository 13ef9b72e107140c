#pragma once
// The real iperf3 server for tests: "iperf3 -s" in a peer namespace, ready once its log says
// it listens, killed and reaped with the object (and with the test process).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/estring.h"
#include "sim/netns.h"

// iperf3 -s in the peer's namespace, ready once it says it listens; killed with the object.
class iperf3_server {
 public:
  explicit iperf3_server(const orvane::sim::peer_ns& peer) {
    char dir[] = "/tmp/iperf3-server-XXXXXX";
    if (!::mkdtemp(dir)) return;
    dir_ = dir;
    // Its report goes to a file: a pipe that nobody reads would stall the server once full.
    log_ = dir_ + "/server.log";
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      orvane::sim::die_with_parent(parent);
      const std::string ns = "/proc/" + std::to_string(peer.pid()) + "/ns/net";
      const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execlp("iperf3", "iperf3", "-s", "-p", "5201", "--forceflush", "--logfile", log_.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !ready_) {
      std::FILE* f = std::fopen(log_.c_str(), "r");
      if (f) {
        char buf[512];
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        ready_ = std::strstr(buf, "Server listening") != nullptr;
      }
      if (!ready_) ::usleep(20000);
    }
  }
  ~iperf3_server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!log_.empty()) ::unlink(log_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string dir_, log_;
  bool ready_ = false;
};
