// kvoK41nb's main body, driven: the command line starts a read; once the status the test names
// shows, the window closes.
#include "frm_main.h"

#include "shell/shell.h"
#include "support/close_driver.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoK41nb", {.console = false});
  return orvane::test::drive_to_close<frm_main>(
      app, GuiMainFn_, [](frm_main&) { return true; },
      [want = orvane::test::close_on()](frm_main& w) { return w.status_text() == want; });
}
