// kvoVexa900's start-up, closing its window once the status named by VEXA_CLOSE_ON shows.
#include "frm_main.h"

#include "controls/estatusbar.h"
#include "shell/shell.h"
#include "support/close_probe.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoVexa900", {.console = false});
  return orvane::test::run_close_probe<frm_main>(
      "VEXA_CLOSE_ON", [](const frm_main& w) { return w.status_bar->label.GetText(); },
      [&] { return GuiMainFn_(app); });
}
