/*
 * Builds throwaway network namespaces for tests and runs programs in them. A forked child that
 * does nothing but hold a second namespace open stands for the peer. Commands, veth ends and
 * packet sockets get into that namespace through /proc/<pid>/ns/net, so they need the child alive.
 * Both the one-shot commands and the long-running simulator follow the same path: fork, tie the
 * child to its parent, join the namespace if asked, exec, and later reap through wait_child with a
 * deadline. The simulator adds a temporary folder for its config and request log, and counts as
 * started once it has printed READY.
 */
#include "sim/netns.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace orvane::sim {

namespace {

// Call it straight after the failing call, before anything else can change errno.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// setns moves the calling thread alone, so use this in a forked child or on a short-lived thread;
// there is no way back here. The descriptor can be closed at once, since the thread itself then
// keeps the namespace.
bool join_netns_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return ok;
}

// The pointers handed to execvp point into argv's own strings, so argv must be non-empty and stay
// alive. Exit code 127 tells the parent that the program could not be run.
[[noreturn]] void exec_argv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
  ::_exit(127);
}

// Collects output until one whole line equals want. The full buffer is split again after each
// read, so a line arriving in pieces ("REA", then "DY\n") is still found. End of file, an error or
// the deadline gives false; either way seen gets all that was read, for the error message.
bool read_line_until(int fd, const std::string& want, clock::time_point deadline, std::string* seen) {
  std::string buf;
  char chunk[256];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
    std::istringstream lines(buf);
    std::string line;
    while (std::getline(lines, line))
      if (line == want) {
        *seen = buf;
        return true;
      }
  }
  *seen = buf;
  return false;
}

}  // namespace

// Waits for a child until the deadline; kills it then. Returns the wait status, or -1 when killed.
int wait_child(pid_t pid, clock::time_point deadline) {
  // A pidfd becomes readable when the process ends, so the poll below wakes at once instead of
  // sleeping in steps.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      // The killed child is still reaped, or it would stay behind as a zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      status = -1;
      break;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      ::usleep(2000);  // kernels without pidfd
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return status;
}

// In a freshly forked child: die with the parent, so nothing outlives a crashed test.
void die_with_parent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that died between fork and prctl sends no signal any more; the changed parent id
  // shows that case.
  if (::getppid() != parent) ::_exit(127);
}


// Gives an empty string on success, otherwise the step that failed. Threads already running keep
// their old namespaces, so call it before starting any; children forked later inherit the new
// ones.
std::string enter_isolation() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return errno_text("unshare");
  // Without private propagation, the /sys changes below could spread to the host's mounts.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno_text("mount private");
  ::umount2("/sys", MNT_DETACH);
  // A sysfs mount shows the network devices of the namespace it was mounted from, so the old one
  // would still list the host's.
  if (::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) return errno_text("mount sysfs");
  if (run_command({"ip", "link", "set", "lo", "up"}) != 0) return "ip link set lo up failed";
  return {};
}

// Returns the program's exit code, 126 when the namespace could not be joined, or -1 for an empty
// argv, a failed fork, death by a signal or more than 20 seconds of running.
int run_command(const std::vector<std::string>& argv, pid_t netns_of) {
  if (argv.empty()) return -1;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    die_with_parent(parent);
    if (netns_of > 0 && !join_netns_of(netns_of)) ::_exit(126);
    exec_argv(argv);
  }
  const int st = wait_child(pid, clock::now() + std::chrono::seconds(20));
  if (st < 0 || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

// ---- peer namespace ----

peer_ns::peer_ns() {
  // ready carries one byte from the child, 'y' once it has its own namespace; hold carries no
  // data, and its closing tells the child to end.
  int ready[2], hold[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(hold, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    die_with_parent(parent);
    ::close(ready[0]);
    ::close(hold[1]);
    const char ok = ::unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    // Blocks until the last write end of hold is closed. The child has closed its own copy above,
    // otherwise this read would never see end of file.
    char c;
    while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char c = 'n';
  pollfd p{ready[0], POLLIN, 0};
  const bool got = pid > 0 && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  hold_fd_ = hold[1];
  if (pid > 0 && got && c == 'y') {
    // pid_ is set only after the child has confirmed its namespace, as run() and the functions
    // below join through it.
    pid_ = pid;
    if (run({"ip", "link", "set", "lo", "up"}) != 0) std::fprintf(stderr, "peer_ns: lo not up\n");
  } else if (pid > 0) {
    ::close(hold_fd_);
    hold_fd_ = -1;
    wait_child(pid, clock::now() + std::chrono::seconds(5));
  }
}

// Closing hold must come first: it lets the child leave by itself, where waiting first would last
// the full 5 seconds and end in a kill.
peer_ns::~peer_ns() {
  if (hold_fd_ >= 0) ::close(hold_fd_);
  if (pid_ > 0) wait_child(pid_, clock::now() + std::chrono::seconds(5));
}

namespace {
std::string base36(unsigned long v) {
  std::string s;
  // The loop body runs at least once, so 0 gives "0"; 71 gives 'z' (35), then '1' in front: "1z".
  do {
    s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
    v /= 36;
  } while (v != 0);
  return s;
}
}  // namespace

// Linux interface names hold at most 15 characters: 4 of the prefix, 5 for the pid, the dash and 5
// for the counter. With prefix "veth0" and pid 1000 the first name is "vethrs-0".
std::string unique_name(const std::string& prefix) {
  static std::atomic<unsigned long> counter{0};
  // pid_max is at most 2^22 (5 base-36 digits); 36^5 names per process before the counter wraps.
  const unsigned long n = counter.fetch_add(1) % 60466176UL;
  return prefix.substr(0, 4) + base36(static_cast<unsigned long>(getpid())) + "-" + base36(n);
}

bool add_veth(const peer_ns& peer, const std::string& local, const std::string& local_mac, const std::string& remote,
              const std::string& remote_mac, const std::string& local_ip, const std::string& remote_ip) {
  if (!peer.ok()) return false;
  // The remote end is created directly inside the peer's namespace, so its later setup has to go
  // through peer.run.
  if (run_command({"ip", "link", "add", local, "address", local_mac, "type", "veth", "peer", "name", remote,
                   "address", remote_mac, "netns", std::to_string(peer.pid())}) != 0)
    return false;
  if (!local_ip.empty() && run_command({"ip", "addr", "add", local_ip, "dev", local}) != 0) return false;
  if (!remote_ip.empty() && peer.run({"ip", "addr", "add", remote_ip, "dev", remote}) != 0) return false;
  if (run_command({"ip", "link", "set", local, "up"}) != 0 || peer.run({"ip", "link", "set", remote, "up"}) != 0)
    return false;
  // The carrier (IFF_RUNNING) comes up a moment after both ends are up; programs that list their
  // running interfaces at start must not race it.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool running = false;
  // Waits at most 400 times 5 ms, about 2 seconds.
  for (int i = 0; i < 400 && !running; ++i) {
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", local.c_str());
    running = ::ioctl(probe, SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_RUNNING);
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(probe);
  return running;
}

// The caller owns the returned descriptor; -1 means that joining, creating or binding failed. The
// calling thread never changes its namespace.
int packet_socket_in(const peer_ns& peer, const std::string& ifname, uint16_t ethertype) {
  int fd = -1;
  // A socket belongs to the namespace it was made in: make it on a thread that joined peer's.
  std::thread maker([&] {
    if (!join_netns_of(peer.pid())) return;
    const int s = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ethertype));
    if (s < 0) return;
    sockaddr_ll addr{};
    addr.sll_family = AF_PACKET;
    addr.sll_protocol = htons(ethertype);
    // Looked up on the joined thread, so the name is resolved among the peer's interfaces; 0 means
    // there is no such one.
    addr.sll_ifindex = static_cast<int>(::if_nametoindex(ifname.c_str()));
    if (addr.sll_ifindex == 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(s);
      return;
    }
    fd = s;
  });
  maker.join();
  return fd;
}

// ---- simulator ----

std::string simulator_script() { return std::string(ORVANE_SOURCE_DIR) + "/tests/sim/radiosim.py"; }

std::string python_interpreter() {
#ifdef ORVANE_PYTHON3
  return ORVANE_PYTHON3;
#else
  return "python3";
#endif
}

// The process is stopped before its folder goes, since it may still be writing its log there.
simulator::~simulator() {
  if (pid_ > 0) stop();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string sim_script(const std::string& file) { return std::string(ORVANE_SOURCE_DIR) + "/tests/sim/" + file; }

// An empty script means the default simulator, a bare file name is taken from the folder of that
// simulator, and anything with a slash is used as given.
bool simulator::start(const peer_ns* peer, const std::string& config_json, std::string* error,
                      std::chrono::milliseconds ready_limit, const std::string& script) {
  std::string program = simulator_script();
  if (!script.empty())
    program = script.find('/') == std::string::npos
                  ? std::filesystem::path(program).replace_filename(script).string()
                  : script;
  return start(peer, {python_interpreter(), program}, config_json, error, ready_limit);
}

bool simulator::start(const peer_ns* peer, const std::vector<std::string>& program, const std::string& config_json,
                      std::string* error, std::chrono::milliseconds ready_limit) {
  // A second start replaces the running program but keeps the folder and log path, so a program
  // that appends to its log, as mbserver.c does, adds to the earlier requests.
  if (pid_ > 0) stop();
  if (dir_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-sim-XXXXXX";
    if (!::mkdtemp(templ.data())) {
      *error = errno_text("mkdtemp");
      return false;
    }
    dir_ = templ;
  }
  const std::string config_path = dir_ + "/config.json";
  log_path_ = dir_ + "/requests.log";
  {
    // The inner scope closes the file, so the config is written out before the program starts.
    std::ofstream out(config_path, std::ios::trunc);
    out << config_json;
    if (!out) {
      *error = "cannot write " + config_path;
      return false;
    }
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    *error = errno_text("pipe");
    return false;
  }
  // Built before the fork: the child of a threaded test only execs.
  std::vector<std::string> argv = program;
  for (const std::string& a : {std::string("--config"), config_path, std::string("--log"), log_path_}) argv.push_back(a);
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t peer_pid = peer ? peer->pid() : 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    die_with_parent(parent);
    if (peer_pid > 0 && !join_netns_of(peer_pid)) ::_exit(126);
    ::dup2(out[1], STDOUT_FILENO);
    exec_argv(argv);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    *error = errno_text("fork");
    return false;
  }
  // Stored before the wait for READY, so that stop() can clean up when it fails.
  pid_ = pid;
  out_fd_ = out[0];
  std::string seen;
  // A program that ends early closes the last write end of the pipe, so the failure shows at once
  // and not only after ready_limit.
  if (!read_line_until(out_fd_, "READY", clock::now() + ready_limit, &seen)) {
    *error = "simulator not ready in time; its output: " + seen;
    stop();
    return false;
  }
  return true;
}

// May be called again after the program has ended: the process and pipe steps are then skipped and
// the log is returned as before.
std::string simulator::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (wait_child(pid_, clock::now() + std::chrono::seconds(5)) < 0)
      std::fprintf(stderr, "simulator had to be killed\n");
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
  return read_log();
}

// A log that was never created reads as an empty string.
std::string simulator::read_log() const {
  std::ifstream in(log_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace orvane::sim
