// Capture-path throughput and discovery round trip against the radio simulator, inside network
// namespaces of this program (nothing reaches the machine's network). Needs root.
//
//   link_bench [seconds of flood, default 3] [discovery round trips, default 50]
#include <pcap/pcap.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/eadapter.h"
#include "link/eanswer.h"
#include "link/epacket.h"
#include "radio/eradiodetails.h"
#include "sim/netns.h"

namespace {

using clock_type = std::chrono::steady_clock;
const uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Builds the discovery packet, wraps it in an Ethernet frame for dev and sends that frame to the
// broadcast address, so the radio's address need not be known. Both measurements use it: the first
// sends one per round trip, the second a single one to set off the flood.
void send_discovery(orvane::adapter_manager_t& m, pcap_if_t* dev) {
  orvane::epacket_ptr p(orvane::epacket_discover(nullptr));
  orvane::conninfo_t c;
  c.device = dev;
  orvane::epacket frame{};
  orvane::epacket_wrap_ethernet(&c, p.get(), &frame);
  m.send(dev, BROADCAST, frame.data, frame.length);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "link_bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int flood_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int round_trips = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"))
    return fail("cannot make the veth pair");

  // One manager serves both measurements. Each starts its own capture on dev and stops it again
  // before the next begins.
  orvane::adapter_manager_t m;
  m.refresh(orvane::adapter_filter);
  // The first entry is taken as va0 below, so the list must hold exactly one adapter.
  if (m.get_devs().size() != 1) return fail("adapter va0 not listed");
  pcap_if_t* dev = m.get_devs()[0];

  // 1. Round trip: discovery request out, parsed answer back in the callback.
  {
    orvane::sim::simulator sim;
    std::string error;
    if (!sim.start(&peer, R"({"interfaces": ["vb0"], "radios": [{"serial": 14000, "interface": "vb0"}]})", &error))
      return fail(error);
    // Guards answers, which the capture callback raises while this function waits on cv for it.
    std::mutex mu;
    std::condition_variable cv;
    int answers = 0;
    m.capture(dev, [&](orvane::adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) {
      const uint32_t len = h->caplen;
      // The length check comes first because the code below reads up to byte 23 and takes the
      // payload from byte 24. The address check passes only frames sent to this adapter itself,
      // which drops the broadcast request should the capture see it.
      if (len < 24 || std::memcmp(f, a->mac, 6) != 0) return;
      const uint8_t op = orvane::ecmd.op[orvane::OP_DISCOVER];
      bool reply = false;
      // The opcode alone is not enough, as a request carries it too; the frame must also be marked
      // as a reply.
      if (!orvane::epacket_match(f, len, &op, 1, 0xff, false, &reply, nullptr) || !reply) return;
      orvane::conninfo_t c;
      c.is_raw = 1;
      std::memcpy(c.peer_mac, f + 6, 6);
      // Bytes 22 and 23 are joined with the high byte first: 0x01 and 0x2c give 300. Only an
      // answer that parses is counted, so the round trip includes the parsing.
      if (!orvane::parse_answer(&c, uint32_t{f[22]} << 8 | f[23], f + 24, len - 24)) return;
      std::lock_guard<std::mutex> g(mu);
      ++answers;
      cv.notify_all();
    }, orvane::ETHERTYPE_ORVANE);
    std::vector<double> us;
    for (int i = 0; i < round_trips; ++i) {
      const auto t0 = clock_type::now();
      send_discovery(m, dev);
      std::unique_lock<std::mutex> g(mu);
      // Round i waits until more than i answers have been counted in total. Because the count is
      // tested and not just the wake-up, an answer that arrives before the wait begins is not
      // lost, and a spurious wake-up does no harm. After two seconds without one the program ends
      // with an error.
      if (!cv.wait_for(g, std::chrono::seconds(2), [&] { return answers > i; })) return fail("no discovery answer");
      us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
    }
    // The callback refers to mu, cv and answers, so the capture is stopped before they go out of
    // scope.
    m.capture_stop(dev);
    // Sorting puts the minimum first, the median in the middle and the maximum last. There is at
    // least one value, as round_trips is at least 1.
    std::sort(us.begin(), us.end());
    std::printf("discovery round trip over %d polls: min %.0f us, median %.0f us, max %.0f us\n", round_trips,
                us.front(), us[us.size() / 2], us.back());
  }

  // 2. Throughput: the simulator repeats its answer as fast as it can; count what reaches the callback.
  {
    orvane::sim::simulator sim;
    std::string error;
    // The flood is asked to last two seconds longer than the window, to cover the half second of
    // settling before it: for 3 seconds, 5 are asked and 3.5 are needed.
    const std::string cfg = R"({"interfaces": ["vb0"], "flood_seconds": )" + std::to_string(flood_seconds + 2) +
                            R"(, "radios": [{"serial": 14000, "interface": "vb0"}]})";
    if (!sim.start(&peer, cfg, &error)) return fail(error);
    std::atomic<uint64_t> frames{0};
    m.capture_any(dev, [&](orvane::adapter_t*, const pcap_pkthdr*, const uint8_t*) { ++frames; });
    send_discovery(m, dev);
    // Let the flood start, then measure over a fixed window.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t f0 = frames.load();
    const auto t0 = clock_type::now();
    std::this_thread::sleep_for(std::chrono::seconds(flood_seconds));
    const uint64_t f1 = frames.load();
    // The rate is divided by the time really passed, since a sleep may last longer than asked.
    const double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    pcap_stat st{};
    {
      std::lock_guard<std::mutex> g(m.lock);
      // The statistics need the open handle, so they are read before capture_stop and under the
      // manager's lock. If no handle is found, st stays zero and the line shows no drops.
      if (orvane::adapter_t* a = m.find(dev); a && a->handle) pcap_stats(a->handle, &st);
    }
    // Counts from the start of the capture and so also includes the settling time, unlike f1 - f0.
    // It is read before the simulator is stopped, so the simulator's own total may be higher
    // without a frame having been lost.
    const uint64_t total = frames.load();
    m.capture_stop(dev);
    const std::string log = sim.stop();
    const size_t at = log.rfind("# sent ");
    // Skips the seven characters of the marker and reads the number behind it: "# sent 1200" gives
    // 1200. The last such line of the log is used, and 0 stands if there is none.
    const unsigned long long sent = at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + 7, nullptr, 10);
    std::printf("capture path: %.0f frames/s handed to the callback over %.1f s (%llu frames; pcap dropped %u)\n",
                static_cast<double>(f1 - f0) / secs, secs, static_cast<unsigned long long>(f1 - f0), st.ps_drop);
    std::printf("simulator sent %llu answers in all, the callback saw %llu\n", sent,
                static_cast<unsigned long long>(total));
  }
  return 0;
}
