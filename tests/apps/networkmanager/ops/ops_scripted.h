#pragma once
// What the editor-fixture tests of bulk actions share: the status line, and a guard that resets
// every opener and prompt the tests script.
#include <string>

#include "controls/estatusbar.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "shell/prompts.h"

namespace nm_ops_test {

inline std::string status_of(frm_network& e) { return e.status_bar->label.GetText().toStdString(); }

struct scripted {
  ~scripted() {
    frm_diag_vdl_editor_opener().set({});
    frm_diag_bulk_beacon_settings_opener().set({});
    frm_diag_link_editor_opener().set({});
    frm_diag_link_bulk_throttle_opener().set({});
    frm_global_editor_opener().set({});
    frm_diag_new_radio_opener().set({});
    orvane::shell::set_prompt_handler({});
  }
};

}  // namespace nm_ops_test
