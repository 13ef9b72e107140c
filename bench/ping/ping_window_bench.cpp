// The ping window during runs of 1, 100 and 1,000 targets in a namespace, its results redrawn
// as often as every 1 ms (before) and at most once a frame and 25 times a second (after):
// refreshes per second, GUI-thread time per refresh, the process's CPU per echo beside fping's,
// and how long a posted no-op waits.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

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
#include "ping_bench_support.h"
#include "sim/netns.h"

namespace {

// The window with its refresh measured.
class bench_window : public frm_main {
 public:
  int refreshes = 0;
  double refresh_ms = 0;
  bool whole_view = false;  // redraw the whole view, as before

 protected:
  void on_results_refresh() override {
    orvane::shell::post_to_gui(this, [this] {
      QElapsedTimer t;
      t.start();
      if (whole_view)
        tbl_results->View().viewport()->repaint();
      else
        tbl_results->View().viewport()->repaint(results_area());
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

struct window_figures {
  double refreshes_per_s = 0, refresh_ms = 0, cpu_us_per_echo = 0, wait_median = -1, wait_worst = -1;
  uint64_t echoes = 0;
};

// One run of n targets, count requests each at the interval, in a fresh window. With
// `old_pace` the whole results view is redrawn as often as every 1 ms, as before; else the rows
// that show results, at most once a frame and 25 times a second.
window_figures window_run(QApplication& app, int n, uint64_t interval, uint64_t count, bool old_pace) {
  window_figures f;
  bench_window w;
  w.show();
  w.options.count = count;
  w.options.interval = interval;
  w.options.inner_delay = 0;
  w.options.timeout = 1000;
  for (uint32_t a = 0x0A030001; static_cast<int>(w.sessions.size()) < n; ++a) {
    const std::string t = orvane::ip_u32_to_text(__builtin_bswap32(a));
    if (ping_engine::ipv4_text_valid(t, false)) w.add_ip(t, w.routes);
  }
  if (static_cast<int>(w.sessions.size()) != n) return f;
  // The window's first paint is not part of the run.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  rusage u0{}, u1{};
  ::getrusage(RUSAGE_SELF, &u0);
  QElapsedTimer clock;
  clock.start();
  w.start_action();
  if (old_pace) {
    w.refresh_period_us = 1000;
    w.whole_view = true;
  }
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
  QTimer done;
  QObject::connect(&done, &QTimer::timeout, &w, [&] {
    if (!w.run_active()) app.quit();
  });
  done.start(20);
  app.exec();
  probe.stop();
  ::getrusage(RUSAGE_SELF, &u1);
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const auto cpu = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  for (auto& s : w.sessions) f.echoes += s->sent;
  std::sort(waits.begin(), waits.end());
  f.wait_median = waits.empty() ? -1 : waits[waits.size() / 2];
  f.wait_worst = waits.empty() ? -1 : waits.back();
  f.refreshes_per_s = w.refreshes / seconds;
  f.refresh_ms = w.refreshes ? w.refresh_ms / w.refreshes : 0.0;
  f.cpu_us_per_echo = f.echoes ? (cpu(u1) - cpu(u0)) / static_cast<double>(f.echoes) * 1e6 : 0;
  return f;
}

double fping_cpu_us_per_echo(int n, uint64_t interval, uint64_t count) {
  std::vector<std::string> args = {"fping", "-q", "-i", "0", "-p", std::to_string(interval), "-c",
                                   std::to_string(count), "-t", "1000", "-b", "72"};
  for (uint32_t a = 0x0A030001; static_cast<int>(args.size()) < 12 + n; ++a) {
    const std::string t = orvane::ip_u32_to_text(__builtin_bswap32(a));
    if (ping_engine::ipv4_text_valid(t, false)) args.push_back(t);
  }
  const fping_output out = fping_spawn(args);
  unsigned long long sent = 0;
  for (const auto& pt : out.per_target) sent += pt.first;
  return sent ? out.cpu / static_cast<double>(sent) * 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!orvane::sim::enter_isolation().empty()) return fail("cannot make network namespaces; run as root");
  orvane::sim::peer_ns peer;
  if (!kernel_peer_up(peer)) return fail("cannot set up the namespaces");
  setenv("XDG_CONFIG_HOME", "/tmp/ping_window_bench_config", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const bool with_fping = fping_present();
  std::printf("ping_window_bench: the window over a run of %d s%s\n", seconds,
              with_fping ? "" : "; fping is not installed: its side is skipped (apt-get install fping)");
  const struct {
    int targets;
    uint64_t interval;
  } loads[] = {{1, 4}, {100, 10}, {1000, 100}};
  for (const auto& l : loads) {
    const uint64_t count = static_cast<uint64_t>(seconds) * 1000 / l.interval;
    const double fp = with_fping ? fping_cpu_us_per_echo(l.targets, l.interval, count) : -1;
    for (const bool old_pace : {true, false}) {
      const window_figures f = window_run(app, l.targets, l.interval, count, old_pace);
      std::printf("  %4d targets, interval %3llu ms (%5.0f echoes/s), %-20s: %6.1f refreshes/s, %.3f ms per "
                  "refresh, CPU %6.2f us/echo",
                  l.targets, static_cast<unsigned long long>(l.interval), l.targets * 1000.0 / l.interval,
                  old_pace ? "before (every 1 ms)" : "after (at most 25/s)", f.refreshes_per_s, f.refresh_ms,
                  f.cpu_us_per_echo);
      if (fp > 0) std::printf(" = %.2f x fping's %.2f us/echo", f.cpu_us_per_echo / fp, fp);
      std::printf(", posted no-op waited median %.3f ms worst %.3f ms\n", f.wait_median, f.wait_worst);
      std::fflush(stdout);
    }
  }
  return 0;
}
