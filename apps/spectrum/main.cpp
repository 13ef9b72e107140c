/*
 * Sets up the application object and hands control to GuiMainFn_.
 */
#include "frm_main.h"

#include "shell/shell.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoSpectrumAnalyzer");
  return GuiMainFn_(app);
}
