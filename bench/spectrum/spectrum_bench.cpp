// Spectrum analyser figures: the paint time of one sweep at 940 x 548 with the channel plan on
// and off, and sweeps per second against the sweep simulator over veth, answering at once with
// whole blocks and with short ones.
#include <QApplication>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "analyzer.h"
#include "sim/netns.h"
#include "sweep_client.h"

using steady = std::chrono::steady_clock;

namespace {

double paint_ms(spectrum::eAnalyzer& a, int rounds) {
  a.render();
  const auto t0 = steady::now();
  for (int i = 0; i < rounds; ++i) a.render();
  return std::chrono::duration<double, std::milli>(steady::now() - t0).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string isolation = orvane::sim::enter_isolation();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  spectrum::eAnalyzer a;
  a.resize(940, 548);
  std::vector<double> t(730);
  for (int i = 0; i < 730; ++i) t[static_cast<std::size_t>(i)] = -0.6 + 0.9 * std::exp(-std::pow((i - 365) / 30.0, 2));
  a.SetTrace(t.data(), 730);
  a.SetShowMarker(true);
  a.SetShowDelta(true);
  a.SetDisplayLine(true);
  a.SetShowChannels(true);
  const double on = paint_ms(a, 200);
  a.SetShowChannels(false);
  const double off = paint_ms(a, 200);
  std::printf("paint of one sweep at 940 x 548: %.3f ms with channels, %.3f ms without (%.0f and %.0f sweeps/s)\n", on,
              off, 1000 / on, 1000 / off);

  if (!isolation.empty()) {
    std::printf("sweeps per second: not measured (no network namespace: %s)\n", isolation.c_str());
    return 0;
  }
  orvane::sim::peer_ns peer;
  if (!peer.ok() || !orvane::sim::add_veth(peer, "swb0", "02:00:00:53:42:01", "swb1", "02:00:00:53:42:02",
                                           "10.81.0.1/24", "10.81.0.2/24")) {
    std::printf("sweeps per second: not measured (no veth pair)\n");
    return 0;
  }
  orvane::sim::simulator sim;
  std::atomic<long> sweeps{0};
  // Sweeps per second over 3 s after the first, with the device answering as config says.
  auto rate = [&](const char* config, const char* what) {
    std::string err;
    if (!sim.start(&peer, {orvane::sim::python_interpreter(), orvane::sim::sim_script("sweepsim.py")}, config, &err)) {
      std::printf("%s: simulator did not start: %s\n", what, err.c_str());
      return;
    }
    sweeps = 0;
    sweep_set_hooks({[](const std::string&) {}, [] {}, [&sweeps](std::vector<double>) { ++sweeps; }});
    sweep_request_t r;
    r.model_type = 1;
    r.center = 914.9;
    r.span = 30;
    r.rbw = 20.833334;
    sweep_request_update(r);
    tcp_connect_start("10.81.0.2", 12000);
    const auto limit = steady::now() + std::chrono::seconds(5);
    while (sweeps < 1 && steady::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long first = sweeps;
    const auto t0 = steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long n = sweeps - first;
    const double secs = std::chrono::duration<double>(steady::now() - t0).count();
    sweep_shutdown();
    std::printf("sweeps per second against the simulator (%s, Python peer): %.1f (%ld in %.2f s)\n", what, n / secs,
                n, secs);
  };
  rate(R"({"mode": "normal"})", "1460-byte answers");
  // Each answer stops short: the client waits for the device's silence before it shows one.
  rate(R"({"mode": "short100"})", "100-byte answers, default gap");
  return 0;
}
