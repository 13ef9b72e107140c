// Entry of the window tests: the whole process moves into network and mount namespaces of its
// own before Qt starts (a forked Qt process is not safe), so the radio's veth, the simulator and
// a small tmpfs stay inside the test. One QApplication on the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "sim/netns_harness.h"
#include "window_support.h"

namespace vexa_test {
bool g_isolated = false;
std::string g_isolation_error;
}  // namespace vexa_test

int main(int argc, char** argv) {
  std::string why;
  if (orvane::sim::netns_supported(&why)) {
    vexa_test::g_isolation_error = orvane::sim::enter_isolation();
    vexa_test::g_isolated = vexa_test::g_isolation_error.empty();
  } else {
    vexa_test::g_isolation_error = why;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
