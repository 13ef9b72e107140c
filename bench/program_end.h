#pragma once
// The time a program takes to end after its main window closes, with many adapters capturing:
// its own main body runs in a namespace of this process with veth adapters up; once every capture
// is open the window closes as its close box closes it, and the time until the main body returns
// is printed. Used by the discovery and network manager benchmarks.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/eadapter.h"
#include "shell/shell.h"
#include "sim/netns.h"

namespace orvane::bench {

// argv[1]: adapters (default 16). The process's own settings, runtime and temporary folders.
template <class Window>
int program_end(int argc, char** argv, const char* program, int (*main_body)(orvane::shell::app&),
                orvane::adapter_manager_t* const& manager) {
  const int adapters = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty()) {
    std::fprintf(stderr, "%s: cannot make network namespaces (%s); run as root\n", argv[0], err.c_str());
    return 1;
  }
  orvane::sim::peer_ns peer;
  for (int i = 0; i < adapters; ++i) {
    char a[24], b[24];
    std::snprintf(a, sizeof a, "02:00:00:02:00:%02x", i + 1);
    std::snprintf(b, sizeof b, "02:00:00:02:01:%02x", i + 1);
    if (!orvane::sim::add_veth(peer, "ve" + std::to_string(i), a, "vp" + std::to_string(i), b)) {
      std::fprintf(stderr, "%s: cannot make the veth pairs\n", argv[0]);
      return 1;
    }
  }
  char folder[] = "/tmp/program_end_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("XDG_CONFIG_HOME", folder, 1);
  setenv("XDG_RUNTIME_DIR", folder, 1);
  setenv("TMPDIR", folder, 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int one = 1;
  char* args[] = {const_cast<char*>(program), nullptr};
  orvane::shell::app app(one, args, program, {.console = false});
  QElapsedTimer closed;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    Window* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* x = dynamic_cast<Window*>(top); x && x->isVisible()) w = x;
    if (!w || !manager || manager->opening()) return;
    timer.stop();
    closed.start();
    w->close();
  });
  timer.start(20);
  const int code = main_body(app);
  const double ms = static_cast<double>(closed.nsecsElapsed()) / 1e6;
  std::printf("%s with %d adapters: ends %.1f ms after its window closed (main body returned %d)\n", program,
              adapters, ms, code);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return code;
}

}  // namespace orvane::bench
