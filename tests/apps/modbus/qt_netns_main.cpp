// GoogleTest entry for the monitors' window tests: the whole test process moves into network and
// mount namespaces of its own before Qt starts any thread, so the radio's namespace and the veth
// pair between them never touch the machine's network.
#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "qt_netns.h"
#include "sim/netns.h"

namespace modbus_test {
std::string g_isolation_error;
}

int main(int argc, char** argv) {
  modbus_test::g_isolation_error = orvane::sim::enter_isolation();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
