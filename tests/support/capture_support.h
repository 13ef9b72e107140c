#pragma once
// What the capture start-up tests share: taking the capture rights away, holding the opens, and
// the ways a capture is refused or lost.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "link/eadapter.h"
#include "sim/netns.h"

namespace orvane::test {

// The MAC of side 0 (ours, va<i>) or 1 (the radios', vb<i>) of veth pair i.
inline std::string pair_mac(int side, int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "02:00:00:00:%02x:%02x", static_cast<unsigned>(side) & 0xffu,
                static_cast<unsigned>(i + 1) & 0xffu);
  return buf;
}

// n veth pairs va<i> (ours) to vb<i> (in peer).
inline bool add_pairs(const orvane::sim::peer_ns& peer, int n) {
  for (int i = 0; i < n; ++i)
    if (!orvane::sim::add_veth(peer, "va" + std::to_string(i), pair_mac(0, i), "vb" + std::to_string(i),
                               pair_mac(1, i)))
      return false;
  return true;
}

// The radios' namespace joined by n pairs, with the simulator playing one radio of the K63 line
// (a network of its own) behind each vb<i>.
struct radio_pairs {
  orvane::sim::peer_ns peer;
  orvane::sim::simulator sim;
  std::string error;

  bool up(int n) {
    if (!peer.ok() || !add_pairs(peer, n)) return (error = "veth pairs", false);
    std::string interfaces, radios;
    for (int i = 0; i < n; ++i) {
      const std::string vb = "\"vb" + std::to_string(i) + "\"";
      interfaces += (i ? ", " : "") + vb;
      radios += std::string(i ? ", " : "") + R"({"serial": )" + std::to_string(14000 + i) + R"(, "interface": )" + vb +
                R"(, "model": "K63An", "mode": "AP_BRIDGE", "rf_ssid": "n)" + std::to_string(i) + "\"}";
    }
    return sim.start(&peer, R"({"interfaces": [)" + interfaces + R"(], "radios": [)" + radios + "]}", &error);
  }
};

// Takes the rights raw capture needs (CAP_NET_RAW, CAP_NET_ADMIN) from the calling process, as a
// user without them starts the programs. For a test's forked child: it does not get them back.
inline bool drop_capture_rights() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (unsigned cap : {unsigned{CAP_NET_RAW}, unsigned{CAP_NET_ADMIN}}) {
    const unsigned bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Holds every open that passes it until released (at most 20 s), counting the opens held.
struct open_gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;

  void pass() {
    std::unique_lock<std::mutex> g(m);
    ++waiting;
    cv.notify_all();
    cv.wait_for(g, std::chrono::seconds(20), [this] { return open; });
    --waiting;
  }
  // Whether n opens are held at once within 10 s.
  bool wait_waiting(int n) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::seconds(10), [&] { return waiting == n; });
  }
  void release() {
    std::lock_guard<std::mutex> g(m);
    open = true;
    cv.notify_all();
  }
  // Every capture the manager opens passes this gate first.
  void hold(orvane::adapter_manager_t& manager) {
    manager.handle_open = [this](const char* device) {
      pass();
      return orvane::capture_handle_open(device);
    };
  }
};

// A capture on va0 (the only adapter) refused at its open or lost afterwards, with the reason the
// system gives.
struct capture_refusal {
  const char* name;
  std::function<void()> before_open;  // in the test's namespace, once the pair exists
  std::function<void()> after_open;   // once the opens are done
  bool opens;                         // the open succeeds and the capture is lost afterwards
  const char* reason;
  orvane::capture_fault_t fault;
};

// The status line after it, for an adapter the user chose or not; empty when nothing is shown.
inline std::string refusal_status(const capture_refusal& c, bool chosen, const std::string& hint) {
  if (!chosen && c.fault == orvane::capture_fault_t::not_up) return {};
  if (c.fault == orvane::capture_fault_t::no_permission)
    return "Status: ERROR: cannot capture on va0: no permission (needs root or CAP_NET_RAW" +
           (hint.empty() ? std::string() : "; " + hint) + ")";
  return std::string("Status: ERROR: cannot capture on va0: ") + c.reason;
}

inline void PrintTo(const capture_refusal& c, std::ostream* os) { *os << c.name; }

inline std::vector<capture_refusal> capture_refusals() {
  return {
      {"WithoutCaptureRights", [] { ASSERT_TRUE(drop_capture_rights()); }, [] {}, false,
       "You don't have permission to perform this capture on that device", orvane::capture_fault_t::no_permission},
      {"AdapterDown", [] { ASSERT_EQ(orvane::sim::run_command({"ip", "link", "set", "va0", "down"}), 0); }, [] {},
       false, "That device is not up", orvane::capture_fault_t::not_up},
      {"AdapterRemoved", [] {}, [] { ASSERT_EQ(orvane::sim::run_command({"ip", "link", "del", "va0"}), 0); }, true,
       "The interface disappeared", orvane::capture_fault_t::ended},
  };
}

inline std::string capture_refusal_name(const ::testing::TestParamInfo<capture_refusal>& info) {
  return info.param.name;
}

}  // namespace orvane::test
