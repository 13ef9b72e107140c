// Painting the network window: 1,000 radios with two links each at zoom 1.0 from cached pictures,
// right after a zoom change (every visible picture rendered again), at zoom 0.25 with every radio
// visible; and the snapshot of the whole network.
//
//   nm_diagram_bench [radios, default 1000] [paints per figure, default 5]
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_network.h"
#include "common/eaddr.h"
#include "editor/frm_network.h"
#include "model/peerlink.h"
#include "radio/rd_vocab.h"

namespace {

using nm_bench::clock_type;
using nm_bench::ms_since;

double paint_ms(frm_network& e, int repeats) {
  QImage view(e.scroll->page(), QImage::Format_ARGB32_Premultiplied);
  const auto t0 = clock_type::now();
  for (int i = 0; i < repeats; ++i) {
    QPainter p(&view);
    e.Paint(p);
  }
  return ms_since(t0) / repeats;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 1000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  nm_bench::gui g;

  frm_network e(nullptr, nullptr);
  e.resize(1280, 900);
  e.show();
  QApplication::processEvents();
  e.Layout();
  const int cols = 40;
  for (int i = 0; i < count; ++i) {
    const int serial = 15000 + i;
    radio_t* r = nm_bench::make_radio(serial);
    if (!r) return 1;
    // A grid in the middle of the canvas, 130 x 170 apart; each radio linked to its right neighbour.
    r->box.moveTo(e.scroll->x() + (i % cols) * 130, e.scroll->y() + (i / cols) * 170);
    if (i % cols + 1 < cols && i + 1 < count)
      r->repeater_peer_add("wlan0", repeater_peer_defaults(r, nm_bench::mac_of(serial + 1, 2)));
    if (i % cols > 0) r->repeater_peer_add("wlan0", repeater_peer_defaults(r, nm_bench::mac_of(serial - 1, 2)));
    e.radio_index.push_back({r->details->get(RD_KEY_ID), r});
    e.radios.insert(e.radios.begin(), r);
  }
  e._update_links();
  std::printf("nm_diagram_bench: %d radios, %zu links, view %dx%d\n", count, e.peerlinks.size(), e.scroll->page().width(),
              e.scroll->page().height());

  paint_ms(e, 1);  // first pictures
  std::printf("zoom 1.0, cached pictures: %.1f ms per paint\n", paint_ms(e, repeats));
  double changed = 0;
  for (int i = 0; i < repeats; ++i) {
    e.zoom = (i % 2) ? 1.0 : 1.02;
    changed += paint_ms(e, 1);
  }
  std::printf("after a zoom change (pictures rendered again): %.1f ms per paint\n", changed / repeats);
  e.zoom = 0.25;
  paint_ms(e, 1);
  std::printf("zoom 0.25, every radio visible: %.1f ms per paint\n", paint_ms(e, repeats));
  const auto t0 = clock_type::now();
  const QImage snap = e.snapshot_image();
  std::printf("snapshot: %dx%d in %.1f ms\n", snap.width(), snap.height(),
              ms_since(t0));
  return 0;
}
