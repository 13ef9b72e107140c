/*
 * Lets a test drive a real session against the simulated radio and wait for what it reports. The
 * recorder hands the session a sink whose calls land in its lists under one mutex and wake the
 * waiting test thread. The network is joined first, then the radio started in the peer's
 * namespace, then the session run; the file helpers carry messages and images in and out.
 */
#pragma once
// What the session and window tests share: a sink that records, and the simulator in a namespace.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/netns.h"
#include "tcp_session.h"

namespace vexa_test {

constexpr const char* kRadioAddress = "10.90.0.2";

// Records every sink call; calls run inline on the session's threads.
struct recorder {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> statuses;
  std::vector<uint32_t> titles;
  std::vector<uint64_t> versions;
  int buttons_restored = 0;
  int config_calls = 0;
  std::optional<tcp_config_snapshot_t> config;

  // The callbacks hold a pointer to this recorder, so it must outlive the session that uses the
  // sink.
  tcp_session_sink_t sink() {
    tcp_session_sink_t s;
    s.status = [this](const std::string& t) { note([&] { statuses.push_back(t); }); };
    s.title = [this](uint32_t serial) { note([&] { titles.push_back(serial); }); };
    s.version = [this](uint64_t v) { note([&] { versions.push_back(v); }); };
    s.buttons = [this](bool r, bool w, bool u, bool b, bool c) {
      // Counts only the pattern with the first four flags set and the last clear, which wait_end
      // takes as the end of a run. The count is not reset, so a second run on the same recorder
      // would not be waited for.
      note([&] { buttons_restored += r && w && u && b && !c; });
    };
    s.config = [this](std::optional<tcp_config_snapshot_t> c) {
      note([&] {
        ++config_calls;
        config = std::move(c);
      });
    };
    return s;
  }
  template <class F>
  void note(F f) {
    {
      std::lock_guard<std::mutex> hold(m);
      f();
    }
    cv.notify_all();
  }
  // The predicate runs with m held, so it must read the members directly; calling saw or joined
  // from it would deadlock. Returns false when the limit passes first.
  bool wait_for(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> hold(m);
    return cv.wait_for(hold, limit, pred);
  }
  bool wait_end() {
    return wait_for([this] { return buttons_restored > 0; });
  }
  bool wait_status(const std::string& text) {
    return wait_for([&] {
      for (const auto& s : statuses)
        if (s == text) return true;
      return false;
    });
  }
  bool saw(const std::string& text) {
    std::lock_guard<std::mutex> hold(m);
    for (const auto& s : statuses)
      if (s == text) return true;
    return false;
  }
  std::string joined() {
    std::lock_guard<std::mutex> hold(m);
    std::string out;
    for (const auto& s : statuses) out += s + " | ";
    return out;
  }
};

// The radio simulator in peer's namespace, at kRadioAddress, with key=value lines as its set-up.
inline bool start_radio(orvane::sim::simulator& sim, const orvane::sim::peer_ns& peer, const std::string& config,
                        std::string* error) {
  return sim.start(&peer, {VEXASIM_PATH}, config, error);
}

inline bool join_radio_network(const orvane::sim::peer_ns& peer) {
  return orvane::sim::add_veth(peer, orvane::sim::unique_name("vx"), "02:00:00:00:90:01", "vx1", "02:00:00:00:90:02", "10.90.0.1/24",
                               "10.90.0.2/24");
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vexa_test
