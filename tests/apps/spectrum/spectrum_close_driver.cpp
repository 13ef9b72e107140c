// The spectrum analyser's main body, driven: a sweep runs, then the window closes.
#include "frm_main.h"
#include "support/close_driver.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoSpectrumAnalyzer");
  return orvane::test::drive_to_close<frm_main>(
      app, GuiMainFn_, [](frm_main& w) {
        w.sweep_action();
        return true;
      }, [](frm_main& w) { return w.analyzer->trace[0] != -1.0; });
}
