#pragma once
// A program's own main body, driven: once its main window shows, start() is called until it says
// that it started a job (it may take several steps); once running() holds, "JOB RUNNING" is
// printed and the window is closed as its close box closes it. The process must then end by
// itself; what the main body returned is printed as "MAIN RETURNED <code>".
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

#include "shell/shell.h"

namespace orvane::test {

// The status text a driver waits for before it closes, as the test gave it (close_support.h).
inline QString close_on() { return qEnvironmentVariable("ORVANE_CLOSE_ON"); }

template <class Window>
int drive_to_close(orvane::shell::app& app, int (*main_body)(orvane::shell::app&), std::function<bool(Window&)> start,
                   std::function<bool(Window&)> running) {
  QTimer timer;
  int step = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    Window* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* x = dynamic_cast<Window*>(top); x && x->isVisible()) w = x;
    if (!w) return;
    if (step == 0) {
      if (start(*w)) step = 1;
    } else if (step == 1 && running(*w)) {
      step = 2;
      timer.stop();
      std::printf("JOB RUNNING\n");
      std::fflush(stdout);
      w->close();
    }
  });
  timer.start(20);
  const int code = main_body(app);
  std::printf("MAIN RETURNED %d\n", code);
  std::fflush(stdout);
  return code;
}

}  // namespace orvane::test
