/*
 * Supplies the one shared opener behind each editor dialog. A macro stamps out an accessor
 * function per dialog, and every accessor returns a reference to its own static opener, filled on
 * the first call with the function that runs the real dialog. Callers go through the accessor and
 * then run(), so a handler installed later with set() takes effect for every caller at once.
 */
#include "editor/dialogs.h"

#include "dialogs/dialog_openers.h"
#include "pages/frm_diag_link_editor.h"
#include "pages/frm_diag_radio_editor.h"
#include "pages/frm_diag_vdl_editor.h"

// Each opener starts with its dialog as the answer, where the dialog is built.
#define NM_DIALOG_OPENER(name, request, result, dialog_run) \
  dialog_opener<request, result>& name() {                   \
    static dialog_opener<request, result> opener = [] {      \
      dialog_opener<request, result> o;                      \
      o.set(dialog_run);                                     \
      return o;                                              \
    }();                                                     \
    return opener;                                           \
  }

// The local static is built once, on the first call, so an opener needs no set-up at program
// start. A handler set later is not overwritten by further calls, because the lambda that installs
// the dialog does not run again.
NM_DIALOG_OPENER(frm_select_network_model_opener, select_network_model_request, select_network_model_result, frm_select_network_model_run)
NM_DIALOG_OPENER(frm_global_editor_opener, global_editor_request, global_editor_result, frm_global_editor_run)
NM_DIALOG_OPENER(frm_diag_new_radio_opener, new_radio_request, new_radio_result, frm_diag_new_radio_run)
NM_DIALOG_OPENER(frm_diag_find_opener, find_request, find_result, frm_diag_find_run)
NM_DIALOG_OPENER(frm_diag_monitor_setup_opener, monitor_setup_request, monitor_setup_result, frm_diag_monitor_setup_run)
NM_DIALOG_OPENER(frm_diag_radio_editor_opener, radio_editor_request, radio_editor_result, frm_diag_radio_editor_run)
NM_DIALOG_OPENER(frm_diag_link_editor_opener, link_editor_request, link_editor_result, frm_diag_link_editor_run)
NM_DIALOG_OPENER(frm_diag_vdl_editor_opener, vdl_editor_request, vdl_editor_result, frm_diag_vdl_editor_run)
NM_DIALOG_OPENER(frm_diag_bulk_beacon_settings_opener, bulk_beacon_request, bulk_beacon_result, frm_diag_bulk_beacon_settings_run)
NM_DIALOG_OPENER(frm_diag_link_bulk_throttle_opener, link_bulk_throttle_request, link_bulk_throttle_result, frm_diag_link_bulk_throttle_run)
NM_DIALOG_OPENER(frm_diag_browser_open_opener, browser_open_request, browser_open_result, frm_diag_browser_open_run)
