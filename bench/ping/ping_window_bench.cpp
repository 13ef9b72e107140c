// The ping window during a run of 1,000 targets at interval 10 ms in a namespace: results
// refreshes per second, GUI-thread time per refresh, and how long a posted no-op waits.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/eaddr.h"
#include "controls/earrayctrl.h"
#include "frm_main.h"
#include "shell/gui_post.h"
#include "sim/netns.h"

namespace {

// The window with its refresh measured.
class bench_window : public frm_main {
 public:
  int refreshes = 0;
  double refresh_ms = 0;

 protected:
  void on_results_refresh() override {
    orvane::shell::post_to_gui(this, [this] {
      QElapsedTimer t;
      t.start();
      tbl_results->View().viewport()->repaint();
      refresh_ms += static_cast<double>(t.nsecsElapsed()) / 1e6;
      ++refreshes;
      results_refresh_done();
    });
  }
};

int fail(const char* what) {
  std::fprintf(stderr, "ping_window_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!orvane::sim::enter_isolation().empty()) return fail("cannot make network namespaces; run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "pb0", "02:00:00:00:02:01", "eth0", "02:00:00:00:02:02", "10.2.0.1/24",
                             "10.2.0.2/24") ||
      peer.run({"ip", "route", "add", "local", "10.3.0.0/22", "dev", "lo"}) != 0 ||
      orvane::sim::run_command({"ip", "route", "add", "10.3.0.0/22", "via", "10.2.0.2"}) != 0)
    return fail("cannot set up the namespaces");
  setenv("XDG_CONFIG_HOME", "/tmp/ping_window_bench_config", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  std::fflush(stdout);
  bench_window w;
  w.show();
  w.options.continuous = true;
  w.options.interval = 10;
  for (uint32_t a = 0x0A030001; w.sessions.size() < 1000; ++a) {
    const std::string t = orvane::ip_u32_to_text(__builtin_bswap32(a));
    if (ping_engine::ipv4_text_valid(t, false)) w.add_ip(t, w.routes);
  }
  if (w.sessions.size() != 1000) return fail("targets not added");
  w.start_action();
  // A posted no-op every 50 ms: the time until the GUI thread runs it.
  std::vector<double> waits;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, &w, [&] {
    const auto posted = std::chrono::steady_clock::now();
    orvane::shell::post_to_gui(&w, [&waits, posted] {
      waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count());
    });
  });
  probe.start(50);
  QTimer::singleShot(seconds * 1000, &w, [&] {
    probe.stop();
    w.stop_action();
  });
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, &w, [&] {
    if (!w.run_active()) app.quit();
  });
  done.start(20);
  app.exec();
  std::sort(waits.begin(), waits.end());
  const double median = waits.empty() ? -1 : waits[waits.size() / 2];
  const double worst = waits.empty() ? -1 : waits.back();
  std::printf("ping_window_bench: 1000 targets, interval 10 ms, %d s: %.1f results refreshes per second, "
              "%.3f ms GUI-thread time per refresh, posted no-op waited median %.3f ms, worst %.3f ms (%zu probes)\n",
              seconds, w.refreshes / static_cast<double>(seconds), w.refreshes ? w.refresh_ms / w.refreshes : 0.0,
              median, worst, waits.size());
  return 0;
}
