#pragma once
// A program's own main body, driven: once its main window shows, start() is called until it says
// that it started a job (it may take several steps); once running() holds, "JOB RUNNING" is printed and the window is closed as its close box closes it.
// The process must then end by itself.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

#include "shell/shell.h"

namespace orvane::test {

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
  return main_body(app);
}

}  // namespace orvane::test
