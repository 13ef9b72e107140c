#pragma once
// One QApplication on the offscreen platform for a program or test body that makes its own (the
// network tests after their fork, the benchmarks), with the C numeric locale and the built-in
// schemas registered.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>

#include "cfgdb/schema_resources.h"

namespace nm_test {

struct gui {
  int argc = 1;
  char name[16] = "nm";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  gui() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    register_schema_resources();
  }
};

// Runs the event loop until done holds or the limit passed; whether it holds.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(8)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

}  // namespace nm_test
