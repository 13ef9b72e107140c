// The network model on a large network: _update_links over radios with four repeater peers each,
// and undo then redo of a network-global edit over all of them.
//
//   nm_model_bench [radios, default 1000] [repeats, default 5]
#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_network.h"
#include "common/eaddr.h"
#include "editor/frm_network.h"
#include "model/history_entries.h"
#include "model/peerlink.h"
#include "radio/rd_vocab.h"

using nm_bench::clock_type;
using nm_bench::ms_since;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(5, std::atoi(argv[1])) : 1000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  nm_bench::gui g;

  frm_network e(nullptr, nullptr);
  const auto t_build = clock_type::now();
  for (int i = 0; i < count; ++i) {
    const int serial = 15000 + i;
    // Built directly: the file form would rebuild every link after each radio.
    radio_t* r = nm_bench::make_radio(serial);
    if (!r) {
      std::fprintf(stderr, "nm_model_bench: radio %d has no configuration\n", serial);
      return 1;
    }
    e.radio_index.push_back({r->details->get(RD_KEY_ID), r});
    e.radios.insert(e.radios.begin(), r);
    // Four peers each: the two radios before and the two after, so every link is mutual.
    for (int off : {-2, -1, 1, 2}) {
      const int peer = 15000 + (i + off + count) % count;
      r->repeater_peer_add("wlan0", repeater_peer_defaults(r, nm_bench::mac_of(peer, 2)));
    }
  }
  std::printf("nm_model_bench: %d radios with 4 repeater peers each built in %.0f ms\n", count, ms_since(t_build));

  double total = 0;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = clock_type::now();
    e._editing_lock("bench", -1);
    e._update_links();
    e._editing_unlock("bench", -1);
    total += ms_since(t0);
  }
  std::printf("_update_links: %.1f ms per call (%zu links, %d calls)\n", total / repeats, e.peerlinks.size(), repeats);

  auto* entry = new historyentry_global_update_t(&e);
  e.global_details.set(RD_RF_SSID, "bench-net");
  const auto t_commit = clock_type::now();
  e.history.push(entry);
  const double commit_ms = ms_since(t_commit);
  double undo_ms = 0, redo_ms = 0;
  for (int i = 0; i < repeats; ++i) {
    auto t0 = clock_type::now();
    e.history.undo();
    undo_ms += ms_since(t0);
    t0 = clock_type::now();
    e.history.redo();
    redo_ms += ms_since(t0);
  }
  std::printf("global update over %d radios: commit %.1f ms, undo %.1f ms, redo %.1f ms per call\n", count, commit_ms,
              undo_ms / repeats, redo_ms / repeats);
  return 0;
}
