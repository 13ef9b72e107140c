// The discovery program's main body, driven: a radio is found, a Get Config of it runs (into
// $ORVANE_TEST_OUT), then the window closes.
#include <QTableView>

#include <cstdlib>
#include <string>

#include "controls/eprogress.h"
#include "frm_main.h"
#include "frm_tracker_transfer.h"
#include "shell/prompts.h"
#include "support/close_driver.h"

int main(int argc, char** argv) {
  orvane::shell::app app(argc, argv, "kvoDiscovery");
  const char* out = std::getenv("ORVANE_TEST_OUT");
  const QString path = QString::fromLocal8Bit(out ? out : "/nonexistent") + "/got.cfg";
  orvane::shell::set_file_handler([path](const orvane::shell::file_request&) { return path; });
  orvane::shell::set_prompt_handler([](const orvane::shell::prompt_request&) { return 0; });
  int ticks = 0;
  return orvane::test::drive_to_close<frm_main>(
      app, GuiMainFn_,
      [&ticks](frm_main& w) {
        if (w.list_model->size() == 0) {
          if (ticks++ % 100 == 0) w.discover_action();  // again now and then, until it answers
          return false;
        }
        w.list->selectAll();
        w.menu_config_get_action();
        return true;
      },
      [](frm_main& w) {
        auto* row = w.config_get_list.size() == 0 ? nullptr : w.transfer_window->row_at(0);
        return row && row->progress->getValue() > 5;
      });
}
