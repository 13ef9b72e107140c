#pragma once
// One QApplication on the offscreen platform for a program or test body that makes its own (the
// network tests after their fork, the benchmarks), with the C numeric locale and the built-in
// schemas registered.
#include <QApplication>

#include <clocale>
#include <cstdlib>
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

}  // namespace nm_test
