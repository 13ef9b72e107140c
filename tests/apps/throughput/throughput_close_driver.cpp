// The throughput tester's main body, driven: a test run with iperf3 goes on, then the window closes.
#include "frm_main.h"
#include "modules/eiperf/eiperf.h"
#include "support/close_driver.h"

#include <QPushButton>

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoThroughput");
  return orvane::test::drive_to_close<frm_main>(
      app, GuiMainFn_,
      [](frm_main& w) {
        w.sample_count->setText(QStringLiteral("1000"));
        w.btn_start->click();
        return true;
      },
      [](frm_main& w) { return !w.graph->series.empty(); });
}
