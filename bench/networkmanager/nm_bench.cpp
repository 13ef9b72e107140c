// The network manager's receive path against the radio simulator, inside network namespaces of
// this program (nothing reaches the machine's network). Needs root.
//
//   nm_bench [seconds of flood, default 3] [radios answering one discovery, default 1000]
//
// 1. Flood: one radio answers a discovery again and again; frames per second from the capture
//    threads through the frame queue to frame_dispatch, and frames the full queue dropped.
// 2. Many radios: that many radios answer one "Discover Networks"; time until every radio-add
//    step ran on the GUI thread.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/frame_dispatch.h"
#include "shell/frm_main.h"
#include "sim/netns.h"

namespace {

using clock_type = std::chrono::steady_clock;

int fail(const std::string& what) {
  std::fprintf(stderr, "nm_bench: %s\n", what.c_str());
  return 1;
}

void pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::string radios_config(int count, double flood_seconds) {
  std::string radios;
  for (int i = 0; i < count; ++i) {
    if (i) radios += ",";
    radios += "{\"serial\": " + std::to_string(14000 + i) + ", \"interface\": \"vb0\", \"model\": \"K63An\"}";
  }
  char flood[64];
  std::snprintf(flood, sizeof flood, "%.1f", flood_seconds);
  return std::string("{\"interfaces\": [\"vb0\"], \"flood_seconds\": ") + flood + ", \"radios\": [" + radios + "]}";
}

// A main window over the adapter manager, with the process-wide reference set.
std::unique_ptr<frm_main> open_main_window(orvane::adapter_manager_t& manager) {
  frm_main::setup_t setup;
  setup.adapters = &manager;
  setup.filter = orvane::adapter_filter;
  auto w = std::make_unique<frm_main>(setup);
  main_window_ref_set(w.get());
  return w;
}

void close_main_window(orvane::adapter_manager_t& manager, std::unique_ptr<frm_main>& w) {
  main_window_ref_set(nullptr);
  manager.capture_stop_all();
  w.reset();
}

}  // namespace

int main(int argc, char** argv) {
  const int flood_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int radio_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"))
    return fail("cannot make the veth pair");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char tmpl[] = "/tmp/nm_bench_XXXXXX";
  if (!mkdtemp(tmpl)) return fail("no temporary folder");
  setenv("XDG_CONFIG_HOME", tmpl, 1);
  int qargc = 1;
  char name[] = "nm_bench";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  std::setlocale(LC_NUMERIC, "C");

  orvane::adapter_manager_t manager;
  std::printf("nm_bench: frame workers 4, frame queue 4096\n");

  // 1. Flood.
  {
    orvane::sim::simulator sim;
    std::string error;
    if (!sim.start(&peer, radios_config(1, flood_seconds), &error)) return fail("simulator: " + error);
    auto w = open_main_window(manager);
    if (iface_choices.size() != 1) return fail("adapter va0 not listed");
    const auto t0 = clock_type::now();
    w->discover_action();
    pump(flood_seconds * 1000 + 300);
    const double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    const uint64_t dispatched = w->frames.dispatched.load(), dropped = w->frames.dropped.load();
    close_main_window(manager, w);
    const std::string log = sim.stop();
    const size_t at = log.rfind("# sent ");
    const unsigned long long sent = at == std::string::npos ? 0 : std::strtoull(log.c_str() + at + 7, nullptr, 10);
    std::printf("flood: %.2f s, simulator sent %llu frames, dispatched %llu (%.0f frames/s), dropped %llu (%.2f%%)\n",
                secs, sent, static_cast<unsigned long long>(dispatched), dispatched / secs,
                static_cast<unsigned long long>(dropped),
                dispatched + dropped ? 100.0 * dropped / static_cast<double>(dispatched + dropped) : 0.0);
  }

  // 2. Many radios answering one discovery.
  {
    orvane::sim::simulator sim;
    std::string error;
    if (!sim.start(&peer, radios_config(radio_count, 0), &error)) return fail("simulator: " + error);
    auto w = open_main_window(manager);
    const auto t0 = clock_type::now();
    w->discover_action();
    const auto limit = t0 + std::chrono::seconds(30);
    while (w->radio_add_steps.load() < static_cast<uint64_t>(radio_count) && clock_type::now() < limit) pump(1);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    const uint64_t steps = w->radio_add_steps.load();
    const uint64_t dropped = w->frames.dropped.load();
    close_main_window(manager, w);
    sim.stop();
    std::printf("discovery of %d radios: %llu radio-add steps ran after %.1f ms (%llu frames dropped)\n",
                radio_count, static_cast<unsigned long long>(steps), ms, static_cast<unsigned long long>(dropped));
  }
  iface_choices.clear();
  return 0;
}
