// Storing peer-list answers in a large network: one answer for the radio found last in the index
// walk, and a whole poll in which every radio answers once.
//
//   nm_peerinfo_bench [radios, default 1000] [repeats, default 3]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_network.h"
#include "editor/frm_network.h"
#include "link/eanswer.h"

using nm_bench::clock_type;
using nm_bench::us_since;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  nm_bench::gui g;
  frm_network e(nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    radio_t* r = nm_bench::make_radio(15000 + i);
    if (!r) return 1;
    e.radio_index.push_back({r->details->get_key_id(), r});
    e.radios.push_back(r);
  }
  orvane::peer_list_t list;
  list.list_type = 4;
  list.records.resize(8);
  // The answering MAC is the last radio's wlan1 address, known only to its configuration.
  list.mac = orvane::serial_to_mac(static_cast<uint64_t>(15000 + count - 1)) + 3;
  double one = 1e300, poll = 1e300;
  for (int k = 0; k < repeats; ++k) {
    auto t0 = clock_type::now();
    e.peerinfos_add(&list);
    one = std::min(one, us_since(t0));
    t0 = clock_type::now();
    for (int i = 0; i < count; ++i) {
      list.mac = orvane::serial_to_mac(static_cast<uint64_t>(15000 + i)) + 2;
      e.peerinfos_add(&list);
    }
    poll = std::min(poll, us_since(t0));
    list.mac = orvane::serial_to_mac(static_cast<uint64_t>(15000 + count - 1)) + 3;
  }
  std::printf("radios: %d\n", count);
  std::printf("one answer, last radio by its configured wlan1 MAC: %.1f us\n", one);
  std::printf("whole poll (every radio answers once): %.1f ms, %.1f us per answer\n", poll / 1000.0, poll / count);
  return 0;
}
