/*
 * Starts a Python simulator as a child process and gives a test one connection to it, over
 * captured frames on a veth pair or datagrams on loopback. lab::up() builds the JSON set-up, has
 * transfer_sim wait for READY on the child's pipe, then fills conn. Answers arrive through the
 * capture callback or the lab's UDP thread, and both paths end in deliver(), which passes the
 * payload to the handler last given to offer(). What arrives while no handler is set is dropped.
 */
#pragma once
// A lab for the transfers over the network: the simulator with the transfer handlers in the radios'
// namespace, and our side as the real adapter manager on a veth pair or a UDP socket on loopback.
// Used by the end-to-end tests and the transfer benchmark; no test framework here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/eadapter.h"
#include "link/epacket.h"
#include "sim/netns.h"
#include "sim/test_data.h"

namespace orvane::sim {

inline constexpr uint8_t LOCAL_MAC[6] = {0x02, 0x00, 0x00, 0x00, 0x02, 0x01};
inline constexpr uint8_t RADIO_MAC[6] = {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00};  // serial 14000

// A file that cannot be opened reads as an empty string, so logged() counts 0 while there is no
// log.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}


// The simulator with the transfer handlers, started through its launcher in the radios' namespace.
class transfer_sim {
 public:
  std::string dir;

  transfer_sim() {
    // mkdtemp writes the final name over the X's in this buffer; on failure dir stays empty, which
    // the destructor checks before it removes anything.
    std::string templ = std::filesystem::temp_directory_path().string() + "/orvane-transfer-XXXXXX";
    if (::mkdtemp(templ.data())) dir = templ;
  }
  ~transfer_sim() {
    // The simulator has its log in dir, so it ends before the folder is removed.
    stop();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  bool start(const peer_ns* peer, const std::string& json, std::string* error) {
    write_file(dir + "/config.json", std::vector<uint8_t>(json.begin(), json.end()));
    int out[2];
    // Close-on-exec keeps both pipe ends out of the simulator; only the copy that dup2 puts on its
    // standard output survives the exec.
    if (dir.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
      *error = "no work folder or pipe";
      return false;
    }
    const std::string script =
        std::filesystem::path(simulator_script()).replace_filename("transfer_sim.py").string();
    const std::string python = python_interpreter();
    const std::string config = dir + "/config.json", log = dir + "/requests.log";
    const pid_t parent = ::getpid();
    const pid_t peer_pid = peer ? peer->pid() : 0;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      die_with_parent(parent);
      if (peer_pid > 0) {
        // setns runs after the fork, so only the child moves into the peer's namespace. Exit codes
        // 126 and 127 tell a failed move from a failed exec.
        const int fd = ::open(("/proc/" + std::to_string(peer_pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      }
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(python.c_str(), python.c_str(), script.c_str(), "--config", config.c_str(), "--log", log.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    std::string seen;
    const auto end = clock::now() + std::chrono::seconds(10);
    // Output is collected in seen, so a READY split over two reads is still found. A child that
    // exits early closes the pipe, and the read of 0 ends the wait before the 10 s are up.
    while (seen.find("READY") == std::string::npos && clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buf[256];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    if (seen.find("READY") == std::string::npos) {
      *error = "simulator not ready: " + seen;
      return false;
    }
    return true;
  }
  // May be called again, as the destructor does after a test's own call: pid_ and out_ are reset
  // once handled.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      wait_child(pid_, clock::now() + std::chrono::seconds(5));
      pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
  // Requests of one opcode the simulator logged.
  int logged(int op) const {
    // The blanks on both sides keep the code from matching inside a longer number: opcode 7
    // becomes " 0x07 ".
    char key[8];
    std::snprintf(key, sizeof key, " 0x%02x ", op);
    const std::string log = file("requests.log");
    int n = 0;
    // Moving on by one character lets the blank that ends one match begin the next.
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) ++n;
    return n;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Our side: either the adapter manager on va0 or a UDP socket; answers go to whatever transfer
// is offered them.
class lab {
 public:
  peer_ns peer;
  // Declared after peer, so it is destroyed first and the simulator stops while its namespace is
  // still held.
  transfer_sim sim;
  adapter_manager_t manager;
  conninfo_t conn;
  bool udp = false;

  ~lab() {
    // Captures stop here, not in the manager's destructor, because on_frame() uses m_ and offer_,
    // which are destroyed before manager. The UDP thread likewise is joined before its socket is
    // closed.
    manager.capture_stop_all();
    stop_udp_ = true;
    if (udp_thread_.joinable()) udp_thread_.join();
    if (conn.sock >= 0) ::close(conn.sock);
  }

  // Returns an empty string on success, else the reason. Call it once per lab: assigning to
  // udp_thread_ while it still runs a thread would terminate the program.
  std::string up(bool over_udp, const std::string& transfer_settings) {
    udp = over_udp;
    // Fresh names: a pair of an earlier lab may still be on its way out of the kernel.
    const std::string local = unique_name("vt"), remote = unique_name("vr");
    // transfer_settings goes in unquoted, so it must be a complete JSON value, such as an object
    // in braces.
    std::string radio = R"({"serial": 14000, "interface": ")" + remote + R"(", "udp": )" + std::string(udp ? "true" : "false") +
                        R"(, "transfer": )" + transfer_settings + "}";
    std::string config = udp ? R"({"udp": {"address": "127.0.0.1", "port": 14402}, "radios": [)" + radio + "]}"
                             : R"({"interfaces": [")" + remote + R"("], "radios": [)" + radio + "]}";
    std::string error;
    if (!udp) {
      if (!peer.ok()) return "no peer namespace";
      if (!add_veth(peer, local, "02:00:00:00:02:01", remote, "02:00:00:00:02:02")) return "no veth pair";
      if (!sim.start(&peer, config, &error)) return error;
      // The device list is read only now, since the veth pair did not exist before add_veth().
      manager.refresh(adapter_filter);
      pcap_if_t* dev = nullptr;
      for (pcap_if_t* d : manager.get_devs())
        if (local == d->name) dev = d;
      if (!dev) return local + " not listed";
      manager.capture(dev, [this](adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) { on_frame(a, h, f); },
                      ETHERTYPE_ORVANE);
      conn.adapter = manager.find(dev);
      conn.device = dev;
      std::memcpy(conn.peer_mac, RADIO_MAC, 6);
      std::memcpy(conn.local_mac, LOCAL_MAC, 6);
      conn.is_raw = 1;
      return {};
    }
    // With no peer the simulator stays in our namespace and so shares our loopback.
    if (!sim.start(nullptr, config, &error)) return error;
    conn.is_udp = 1;
    conn.sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    conn.ipv4 = htonl(INADDR_LOOPBACK);
    // Requests reach the simulator only while this constant equals the port written into the
    // configuration above, 14402.
    conn.port = htons(ORVANE_UDP_PORT);
    if (conn.sock < 0) return "no socket";
    // A get answers every block at once, and nothing resends a lost one.
    const int room = 4 << 20;
    ::setsockopt(conn.sock, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    udp_thread_ = std::thread([this] { udp_loop(); });
    return {};
  }

  // Waits for a handler call in progress, so once offer() returns the old handler is no longer
  // running and what it captured may go. A handler must not call offer() itself: the mutex is not
  // recursive.
  void offer(std::function<bool(const conninfo_t&, const uint8_t*, uint32_t)> f) {
    std::lock_guard<std::mutex> g(m_);
    offer_ = std::move(f);
  }

 private:
  void deliver(const conninfo_t& c, const uint8_t* p, uint32_t n) {
    std::lock_guard<std::mutex> g(m_);
    if (offer_) offer_(c, p, n);
  }
  void on_frame(adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) {
    // The first six bytes are the destination, so broadcasts and our own outgoing frames are
    // dropped. The length check also keeps the subtraction below from wrapping.
    if (h->caplen < ETH_HEADER_LEN + 7 || std::memcmp(f, a->mac, 6) != 0) return;
    deliver(raw_conn_of(a, f), f + ETH_HEADER_LEN, h->caplen - ETH_HEADER_LEN);
  }
  void udp_loop() {
    std::vector<uint8_t> buf(65536);
    while (!stop_udp_) {
      pollfd p{conn.sock, POLLIN, 0};
      // The 50 ms limit bounds how long the destructor waits for the thread to notice stop_udp_.
      if (::poll(&p, 1, 50) != 1) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = ::recvfrom(conn.sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      // Describes the actual sender, address and port left in network byte order. The payload lies
      // in buf, which the next datagram overwrites, so a handler must copy what it keeps.
      conninfo_t c;
      c.is_udp = 1;
      c.sock = conn.sock;
      c.ipv4 = from.sin_addr.s_addr;
      c.port = from.sin_port;
      deliver(c, buf.data(), static_cast<uint32_t>(n));
    }
  }

  std::mutex m_;
  std::function<bool(const conninfo_t&, const uint8_t*, uint32_t)> offer_;
  std::atomic<bool> stop_udp_{false};
  std::thread udp_thread_;
};

}  // namespace orvane::sim
