#pragma once
// Network namespaces for tests and benchmarks: nothing sent inside can reach the machine's
// network. No test framework here (the benchmark uses it too); see netns_harness.h for tests.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane::sim {

// Moves the calling process (single-threaded) into new network and mount namespaces, mounts /sys
// for the new network namespace and brings loopback up. Empty on success, else the reason.
std::string enter_isolation();

using clock = std::chrono::steady_clock;
// Waits for a child until the deadline, killing it then. The wait status, or -1 when killed.
int wait_child(pid_t pid, clock::time_point deadline);
// In a freshly forked child: die with the parent, so nothing outlives a crashed test.
void die_with_parent(pid_t parent);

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

// A name for a network object (device, bridge, namespace) that no other test uses at the same
// time: the prefix (at most 4 characters kept), this process's id and a counter, within the
// kernel's 15 characters for a device name. A pair that is still being torn down never meets it.
std::string unique_name(const std::string& prefix);

// A veth pair: `local` in the caller's namespace, `remote` in peer; both up, MACs and optional
// IPv4 addresses (with prefix, e.g. "10.1.0.1/24") set.
bool add_veth(const peer_ns& peer, const std::string& local, const std::string& local_mac, const std::string& remote,
              const std::string& remote_mac, const std::string& local_ip = {}, const std::string& remote_ip = {});

// An AF_PACKET socket bound to ifname inside peer's namespace, usable from any thread; -1 on
// failure. ethertype 0x0003 receives every frame.
int packet_socket_in(const peer_ns& peer, const std::string& ifname, uint16_t ethertype);

// The radio simulator, running in a namespace, reading its set-up from a JSON file.
class simulator {
 public:
  simulator() = default;
  ~simulator();
  simulator(const simulator&) = delete;
  simulator& operator=(const simulator&) = delete;

  // Writes the configuration, starts the simulator in peer's namespace (or ours when null), and
  // waits for its ready line. False with a message when it did not get ready in time. The script
  // is radiosim.py unless another simulator (a path, or a file name beside radiosim.py) is named.
  bool start(const peer_ns* peer, const std::string& config_json, std::string* error,
             std::chrono::milliseconds ready_limit = std::chrono::milliseconds(10000),
             const std::string& script = {});

  // The same for another simulator program: argv (for example {python_interpreter(),
  // sim_script("icmpsim.py")}), to which "--config <file> --log <file>" are appended.
  bool start(const peer_ns* peer, const std::vector<std::string>& program, const std::string& config_json,
             std::string* error, std::chrono::milliseconds ready_limit = std::chrono::milliseconds(10000));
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
// Another file of tests/sim, such as the simulator of another protocol.
std::string sim_script(const std::string& file);
std::string python_interpreter();

}  // namespace orvane::sim
