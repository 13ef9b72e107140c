// Windows painted in the test process before a namespace test forks, and one painted in the child.
#include <QApplication>
#include <gtest/gtest.h>

#include "discovery_support.h"
#include "frm_main.h"

using namespace disc_test;

namespace {

// Large enough for the raster engine to split its fills over Qt's global thread pool.
void paint_a_window() {
  config_home home;
  frm_main w;
  w.resize(1300, 600);
  w.show();
  QApplication::processEvents();
  EXPECT_FALSE(w.grab().isNull());
}

}  // namespace

// The child used to hang in its first paint, waiting on pool workers that only the parent had.
TEST(DiscoveryIsolation, WindowsPaintedBeforeAndInsideTheChild) {
  ORVANE_REQUIRE_NETNS();
  paint_a_window();
  paint_a_window();
  disc_test::run_isolated([] { paint_a_window(); }, std::chrono::seconds(20));
}
