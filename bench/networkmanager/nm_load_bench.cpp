// Loading a network file of many linked radios through the main window's loader (time until the
// status line says the load ended, the longest time the window thread did not get back to its
// event loop, link objects kept), then radios added one by one as discovery answers them.
//
//   nm_load_bench [sizes..., default 250 500 1000 2000] [-a added radios, default 1000]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/networkmanager/nm_test_util.h"
#include "bench_network.h"
#include "common/egzip.h"
#include "controls/estatusbar.h"
#include "editor/frm_network.h"
#include "cfgdb/eio.h"
#include "cfgdb/schema_resources.h"
#include "model/network_file.h"
#include "model/peerlink.h"
#include "model/repeater_peer.h"
#include "shell/frm_main.h"
#include "shell/prompts.h"

using nm_bench::clock_type;
using nm_bench::ms_since;

namespace {

// Watches the window thread: the longest gap between two turns of its event loop.
struct stall_watch {
  // The timeout handler captures this object's address, so a watch has to stay where it was
  // constructed. The timer is a member, so the connection ends with it.
  QTimer timer;
  QElapsedTimer clock;
  // Milliseconds on the clock below. Ticks at 3 and 48 with nothing between them make the longest
  // gap 45.
  qint64 last = 0, longest = 0;
  stall_watch() {
    // The shortest whole-millisecond interval: an idle event loop ticks about once a millisecond,
    // so a much larger gap means that one turn held the thread.
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    // The clock has to run before the first tick reads it. As last starts at 0, the wait for that
    // first tick counts as a gap too.
    clock.start();
    timer.start();
  }
};

// Returns a new object that the caller must pass on or free: config_text and network_bytes put it
// in a smart pointer, and main hands it to radio_add.
orvane::eradiodetails* radio_details(int serial) {
  // The initializer of a function-local static runs once, so the schemas are registered on the
  // first call and not again for each radio. The comma expression just supplies the value true.
  static const bool registered = (register_schema_resources(), true);
  (void)registered;
  auto* d = new orvane::eradiodetails;
  d->set_model("K63An");
  d->set(RD_SERIAL, "TVN-" + std::to_string(serial));
  d->set(RD_MODE, "AP_BRIDGE");
  d->set(RD_VERSION, "202401010000");
  d->set(RD_ETH0_MAC, nm_bench::mac_of(serial, 0));
  d->set(RD_ETH1_MAC, nm_bench::mac_of(serial, 1));
  d->set(RD_WLAN0_MAC, nm_bench::mac_of(serial, 2));
  d->set(RD_WLAN1_MAC, nm_bench::mac_of(serial, 3));
  // The address part is the same for every radio, so the eth0 MAC alone keeps the keys apart.
  d->set(RD_KEY_ID, nm_bench::mac_of(serial, 0) + ",10.0.0.1");
  return d;
}

std::string config_text(int serial, const std::vector<int>& peers) {
  radio_t t{QImage()};
  t.details.reset(radio_details(serial));
  // An empty string is the result when the schema does not load.
  if (!t.config_load_schema("AP_BRIDGE")) return {};
  // Peers are named by MAC number 2 of the other radio, the one radio_details stores as its wlan0
  // address; the links between radios depend on both using the same number.
  for (int p : peers) t.repeater_peer_add("wlan0", repeater_peer_defaults(&t, nm_bench::mac_of(p, 2)));
  orvane::eio_mem mem;
  t.config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &mem, false);
  // Built from pointer and length, so the copy does not depend on a terminating zero.
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

// A chain of radios, each linked to the one before and after it.
std::string network_bytes(int count) {
  network_file_content_t c;
  c.expected = static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    const int serial = 20000 + i;
    std::vector<int> peers;
    // The ends of the chain have one peer, the others two. With a count of 3, radio 20000 gets
    // {20001}, 20001 gets {20000, 20002} and 20002 gets {20001}.
    if (i > 0) peers.push_back(serial - 1);
    if (i + 1 < count) peers.push_back(serial + 1);
    network_file_radio_t r;
    std::unique_ptr<orvane::eradiodetails> d(radio_details(serial));
    r.details = *d;
    r.config_text = config_text(serial, peers);
    // Fifty radios to a row: number 120 lands at x = 100 * 20 = 2000 and y = 150 * 2 = 300.
    r.x = 100 * (i % 50);
    r.y = 150 * (i / 50);
    c.radios.push_back(std::move(r));
  }
  const std::string content = network_file_content_write(c);
  std::vector<uint8_t> gz;
  orvane::gzip_deflate(content.data(), content.size(), 6, gz);
  return std::string(gz.begin(), gz.end());
}

std::string status_of(frm_main& w) { return w.status_bar->label.GetText().toStdString(); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int added = 1000;
  for (int i = 1; i < argc; ++i) {
    // The value after -a is consumed here, so it is not taken for a network size. Sizes below 2
    // are raised to 2, the shortest chain that has a link.
    if (std::string(argv[i]) == "-a" && i + 1 < argc) added = std::atoi(argv[++i]);
    else sizes.push_back(std::max(2, std::atoi(argv[i])));
  }
  if (sizes.empty()) sizes = {250, 500, 1000, 2000};
  nm_bench::gui g;
  nm_test::config_home home;
  QTemporaryDir dir;

  std::printf("%-8s %10s %12s %8s %10s\n", "radios", "load ms", "stall ms", "links", "kept");
  for (int n : sizes) {
    const QString path = dir.filePath(QString("net%1.netcfg").arg(n));
    {
      const std::string bytes = network_bytes(n);
      // The file object ends with this block, which closes it and writes out its buffer before the
      // loader opens the same path.
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) return 1;
      f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    nm_test::main_window w;
    // Answers the loader's request for a file with the generated path, so it must be installed
    // before network_load asks.
    orvane::shell::set_file_handler([path](const orvane::shell::file_request&) { return path; });
    stall_watch watch;
    const auto t0 = clock_type::now();
    w->network_load();
    for (;;) {
      // Loading goes on inside the event loop, so the events have to be pumped here. The call
      // returns when nothing is pending, or after about 50 ms, and the status text is then checked
      // again.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      const std::string s = status_of(*w.win);
      if (s.find("Done Loading") != std::string::npos || s.find("ERROR") != std::string::npos) break;
      // Gives up after ten minutes; the row is still printed, with whatever was loaded by then.
      if (ms_since(t0) > 600000) break;
    }
    const double took = ms_since(t0);
    orvane::shell::set_file_handler({});
    // With no network row there is no editor, and the counts below are printed as zeros.
    frm_network* e = w->rows().empty() ? nullptr : w->rows()[0]->editor.get();
    const std::size_t radios = e ? e->radio_index.size() : 0;
    const std::size_t links = e ? e->peerlinks.size() : 0;
    // Adds the link objects moved to the removed list to the live ones, so links discarded and
    // rebuilt during the load show up as kept exceeding links.
    const std::size_t kept = e ? e->peerlinks.size() + e->removed_peerlinks.size() : 0;
    std::printf("%-8zu %10.0f %12lld %8zu %10zu\n", radios, took, static_cast<long long>(watch.longest), links, kept);
    std::fflush(stdout);
    if (e) e->hide();
  }

  // Radios answering a discovery one by one, each answer its own step of the window thread.
  {
    frm_network e(nullptr, nullptr);
    double longest = 0;
    const auto t0 = clock_type::now();
    for (int i = 0; i < added; ++i) {
      const auto t = clock_type::now();
      // Each call is timed by itself as well as within the total, so a single slow step is not
      // hidden by the mean.
      e.radio_add(radio_details(40000 + i));
      longest = std::max(longest, ms_since(t));
    }
    std::printf("added %d radios one by one: %.0f ms, longest step %.1f ms\n", added, ms_since(t0), longest);
  }
  return 0;
}
