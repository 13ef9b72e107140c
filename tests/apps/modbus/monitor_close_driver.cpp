// A monitor's main body, driven: the command line starts polling; after a poll the window closes.
#include "frm_main.h"
#include "support/close_driver.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, MONITOR_PROGRAM);
  return orvane::test::drive_to_close<frm_main>(
      app, GuiMainFn_, [](frm_main&) { return true; },
      [](frm_main& w) { return w.status_text().startsWith(QStringLiteral("Status: Got Status(")); });
}
