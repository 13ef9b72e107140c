// The discovery window against 1,000 simulated radios, raw and over UDP, inside network namespaces
// of this program (nothing reaches the machine's network). Needs root.
//
//   discovery_bench [radios, default 1000]
// Prints the time from Discover to every row listed, the replies handled per second and the
// longest stall of the GUI thread (the list re-sorts after every add).
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/eoption.h"
#include "monitors.h"
#include "frm_main.h"
#include "sim/netns.h"

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "discovery_bench: %s\n", what.c_str());
  return 1;
}

std::string radio_ip(int i) { return "10.1." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250); }

std::string config(int radios) {
  std::ostringstream o;
  o << R"({"interfaces": ["vb0", "vb1"], "udp": {"address": "0.0.0.0", "port": 14402}, "radios": [)";
  for (int i = 0; i < radios; ++i)
    o << (i ? "," : "") << R"({"serial": )" << 14000 + i << R"(, "interface": ")" << (i % 2 ? "vb1" : "vb0")
      << R"(", "udp": true, "udp_source": ")" << radio_ip(i) << R"(", "model": ")" << (i % 2 ? "K52C" : "K63An")
      << R"(", "rf_ssid": "net)" << i % 7 << "\"}";
  o << "]}";
  return o.str();
}

struct figures {
  double seconds = 0;
  int rows = 0;
  double longest_stall_ms = 0;
};

// Presses Discover and runs the event loop until `want` rows are listed (or 60 s pass), timing
// the gaps between 1 ms ticks of the GUI thread.
figures run(frm_main& w, int want) {
  figures f;
  QElapsedTimer total, tick;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    f.longest_stall_ms = std::max(f.longest_stall_ms, static_cast<double>(tick.nsecsElapsed()) / 1e6);
    tick.restart();
  });
  w.clear_list();
  ticker.start();
  tick.start();
  total.start();
  w.discover_action();
  // UDP answers can be lost: stop when no row came for two seconds.
  QElapsedTimer quiet;
  quiet.start();
  int seen = 0;
  qint64 last_row_ns = 0;
  while (w.list_model->size() < want && quiet.elapsed() < 2000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (w.list_model->size() != seen) {
      seen = w.list_model->size();
      last_row_ns = total.nsecsElapsed();
      quiet.restart();
    }
  }
  f.seconds = static_cast<double>(last_row_ns) / 1e9;
  f.rows = w.list_model->size();
  ticker.stop();
  return f;
}

void print(const char* what, const figures& f) {
  std::printf("%-4s %5d rows in %7.3f s   %8.0f replies/s   longest GUI stall %7.2f ms\n", what, f.rows, f.seconds,
              f.seconds > 0 ? f.rows / f.seconds : 0.0, f.longest_stall_ms);
}

// RSSI Fast Poll of every listed radio for `seconds`: requests the radios saw, answers handled and
// the longest GUI stall, against the 10 requests per radio and second the period asks for.
void rssi_fast_poll(frm_main& w, orvane::sim::simulator& sim, int seconds) {
  auto count_rssi = [&sim] {
    const std::string log = sim.read_log();
    long n = 0;
    for (size_t at = log.find(" rssi "); at != std::string::npos; at = log.find(" rssi ", at + 1)) ++n;
    return n;
  };
  w.list->selectAll();
  w.rssi_action(true);
  long answers = 0;
  for (size_t i = 0; i < w.rssi_list.size(); ++i) {
    auto* e = w.rssi_list.at(i);
    auto inner = e->on_value;
    e->on_value = [inner, &answers](int k, int r, int q, bool ok) {
      ++answers;
      if (inner) inner(k, r, q, ok);
    };
  }
  // The first turn lays out a thousand rows of widgets: measured on its own.
  QElapsedTimer first;
  first.start();
  QApplication::processEvents();
  const double layout_ms = static_cast<double>(first.nsecsElapsed()) / 1e6;
  const long before = count_rssi();
  double stall = 0;
  QElapsedTimer total, tick;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    stall = std::max(stall, static_cast<double>(tick.nsecsElapsed()) / 1e6);
    tick.restart();
  });
  ticker.start();
  tick.start();
  total.start();
  while (total.elapsed() < seconds * 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  const double secs = static_cast<double>(total.nsecsElapsed()) / 1e9;
  ticker.stop();
  w.rssi_window->remove_all();
  QApplication::processEvents();
  const long requests = count_rssi() - before;
  const double expected = 10.0 * static_cast<double>(w.list_model->size());
  std::printf("rssi fast poll of %d radios for %.1f s: %8.0f requests/s (expected %.0f), %8.0f answers/s, longest GUI stall %7.2f ms"
              " (first layout of the rows %.0f ms)\n",
              w.list_model->size(), secs, requests / secs, expected, answers / secs, stall, layout_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int radios = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01", "10.1.0.1/16", "10.1.0.254/16") ||
      !orvane::sim::add_veth(peer, "va1", "02:00:00:00:00:02", "vb1", "02:00:00:00:01:02"))
    return fail("cannot make the veth pairs");
  if (orvane::sim::run_command({"ip", "route", "add", "default", "dev", "va0"}) != 0) return fail("default route");
  // One address per radio, so every UDP answer comes from a radio of its own.
  const std::string batch = "/tmp/discovery_bench_" + std::to_string(::getpid()) + ".ip";
  {
    std::ofstream b(batch);
    for (int i = 0; i < radios; ++i) b << "addr add " << radio_ip(i) << "/16 dev vb0\n";
  }
  const int rc = peer.run({"ip", "-batch", batch});
  std::remove(batch.c_str());
  if (rc != 0) return fail("radio addresses");
  orvane::sim::simulator sim;
  std::string error;
  if (!sim.start(&peer, config(radios), &error)) return fail(error);

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", "/tmp/discovery_bench_config", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  orvane::adapter_manager_t manager;
  adapter_manager = &manager;
  if (!udp_thread_start()) return fail("udp thread");
  std::printf("discovery_bench: %d simulated radios (raw on two adapters, UDP each from its own address)\n", radios);
  {
    frm_main w;
    w.show();
    // Sorted, so every add re-sorts the list as it does for a user with a sorted column.
    w.list->sortByColumn(6, Qt::AscendingOrder);
    print("raw", run(w, radios));
    rssi_fast_poll(w, sim, 3);
    w.use_udp_option->Set(1);
    w.use_udp_action();
    print("udp", run(w, radios));
  }
  udp_thread_stop();
  adapter_manager = nullptr;
  sim.stop();
  return 0;
}
