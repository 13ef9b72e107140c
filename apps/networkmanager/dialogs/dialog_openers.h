#pragma once
// The dialogs of this folder as the default answers of their openers (editor/dialogs.h): each
// runs its dialog modally over the request's parent and hands back what the caller reads.

#include "editor/dialogs.h"

select_network_model_result frm_select_network_model_run(const select_network_model_request& q);
global_editor_result frm_global_editor_run(const global_editor_request& q);
new_radio_result frm_diag_new_radio_run(const new_radio_request& q);
find_result frm_diag_find_run(const find_request& q);
monitor_setup_result frm_diag_monitor_setup_run(const monitor_setup_request& q);
bulk_beacon_result frm_diag_bulk_beacon_settings_run(const bulk_beacon_request& q);
link_bulk_throttle_result frm_diag_link_bulk_throttle_run(const link_bulk_throttle_request& q);
browser_open_result frm_diag_browser_open_run(const browser_open_request& q);
