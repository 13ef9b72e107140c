// kvoK41nb's start-up, closing its window once the status named by K41_CLOSE_ON shows.
#include "frm_main.h"

#include "shell/shell.h"
#include "support/close_probe.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoK41nb", {.console = false});
  return orvane::test::run_close_probe<frm_main>(
      "K41_CLOSE_ON", [](const frm_main& w) { return w.status_text(); }, [&] { return GuiMainFn_(app); });
}
