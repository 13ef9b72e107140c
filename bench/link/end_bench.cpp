// How long the adapter manager takes to end its captures, as both programs end after their window
// closes: refresh, every adapter capturing, then the manager destroyed. Veth adapters in a
// namespace of this program, up and capturing. Needs root.
//
//   end_bench [repeats, default 5] [adapters, default 16]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/eadapter.h"
#include "sim/netns.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

std::string local_name(int i) { return "ve" + std::to_string(i); }

// Side 0 is the local end and side 1 the peer end. With at most 64 adapters, i + 1 reaches 0x40
// and fits the two hex digits.
std::string mac_of(int side, int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "02:00:00:01:%02x:%02x", side, i + 1);
  return buf;
}

// One run's times, and how many adapters were really capturing before the end, which shows whether
// the end time covers as many captures as were asked for.
struct figure {
  double open_ms = 0;
  double end_ms = 0;
  std::size_t capturing = 0;
};

figure run_once(int n) {
  figure f;
  // Held by pointer so that the destruction can be placed between two clock readings instead of at
  // the end of the scope.
  auto m = std::make_unique<orvane::adapter_manager_t>();
  m->refresh([n](const pcap_if_t* d) {
    if (!orvane::adapter_filter(d)) return false;
    for (int i = 0; i < n; ++i)
      if (local_name(i) == d->name) return true;
    return false;
  });
  const auto t0 = clock_type::now();
  m->capture_all([](orvane::adapter_t*, const pcap_pkthdr*, const uint8_t*) {}, orvane::ETHERTYPE_ANY);
  f.open_ms = ms_since(t0);
  // Counted between the two timed stretches, so the lookups add to neither figure.
  for (pcap_if_t* d : m->get_devs()) f.capturing += m->capturing(d) ? 1 : 0;
  const auto t1 = clock_type::now();
  // Runs the manager's destructor here; this one call is the whole of end_ms.
  m.reset();
  f.end_ms = ms_since(t1);
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Sets how many pairs are made and the largest row of the table: 16 by default, held between 1
  // and 64.
  const int most = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 64) : 16;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty()) {
    std::fprintf(stderr, "end_bench: cannot make network namespaces (%s); run as root\n", err.c_str());
    return 1;
  }
  orvane::sim::peer_ns peer;
  for (int i = 0; i < most; ++i)
    if (!orvane::sim::add_veth(peer, local_name(i), mac_of(0, i), "vp" + std::to_string(i), mac_of(1, i))) {
      std::fprintf(stderr, "end_bench: cannot make the veth pairs\n");
      return 1;
    }
  std::printf("ending the captures (adapter manager destroyed), median of %d\n", repeats);
  std::printf("%9s %10s %12s %12s %14s\n", "adapters", "capturing", "open ms", "end ms", "end ms/adapter");
  std::vector<int> counts = {1, 6, most};
  // Drops a repeated neighbour: with 6 adapters the list {1, 6, 6} becomes {1, 6}.
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (int n : counts) {
    // A row cannot use more adapters than there are pairs: with 4, the row for 6 is left out and
    // those for 1 and 4 remain.
    if (n > most) continue;
    std::vector<double> open, end;
    std::size_t capturing = 0;
    for (int r = 0; r < repeats; ++r) {
      const figure f = run_once(n);
      open.push_back(f.open_ms);
      end.push_back(f.end_ms);
      // Keeps the count of the last repeat, whereas the times are medians over the repeats.
      capturing = f.capturing;
    }
    // The last column divides by the adapters asked for, n, and not by the number found capturing.
    std::printf("%9d %10zu %12.1f %12.1f %14.1f\n", n, capturing, median(open), median(end), median(end) / n);
  }
  return 0;
}
