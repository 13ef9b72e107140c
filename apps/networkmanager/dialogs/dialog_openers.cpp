/*
 * Turns each dialog request into a plain result struct. The functions build their dialog as a
 * local object, pass it what the request holds, wait in nm_dialogs::run_modal until it closes, and
 * copy the outcome before the dialog is destroyed on return. Chosen values are copied only after a
 * confirmation, so the caller has to look at the cancelled, accepted, confirmed or decided flag
 * before using them.
 */
#include "dialogs/dialog_openers.h"

#include "dialogs/dialog_util.h"
#include "dialogs/frm_diag_browser_open.h"
#include "dialogs/frm_diag_bulk_beacon_settings.h"
#include "dialogs/frm_diag_find.h"
#include "dialogs/frm_diag_link_bulk_throttle.h"
#include "dialogs/frm_diag_monitor_setup.h"
#include "dialogs/frm_diag_new_radio.h"
#include "dialogs/frm_global_editor.h"
#include "dialogs/frm_select_network_model.h"

select_network_model_result frm_select_network_model_run(const select_network_model_request& q) {
  frm_select_network_model d;
  nm_dialogs::run_modal(d, q.parent);
  select_network_model_result r;
  r.cancelled = d.cancelled;
  if (!d.cancelled) r.model = d.model;
  return r;
}

global_editor_result frm_global_editor_run(const global_editor_request& q) {
  frm_global_editor d;
  // Has to come before run_modal, which returns only once the dialog has closed.
  d.setup(q.model, q.ssid, q.frequency, q.channel_width);
  nm_dialogs::run_modal(d, q.parent);
  global_editor_result r;
  r.cancelled = d.cancelled;
  if (!d.cancelled) {
    r.ssid = d.ssid;
    r.frequency = d.channel;
    r.channel_width = d.channel_width;
  }
  return r;
}

new_radio_result frm_diag_new_radio_run(const new_radio_request& q) {
  frm_diag_new_radio d(static_cast<unsigned>(q.model_kinds), q.model_choices, q.ask_serial);
  d.setWindowTitle(QString::fromStdString(q.title));
  nm_dialogs::run_modal(d, q.parent);
  new_radio_result r;
  r.accepted = d.accepted;
  if (d.accepted) {
    r.model = d.model_key;
    r.serial = d.serial();
  }
  return r;
}

find_result frm_diag_find_run(const find_request& q) {
  frm_diag_find d;
  nm_dialogs::run_modal(d, q.parent);
  find_result r;
  r.confirmed = d.accepted;
  if (d.accepted) r.serial = d.serial();
  return r;
}

monitor_setup_result frm_diag_monitor_setup_run(const monitor_setup_request& q) {
  frm_diag_monitor_setup d(q.value);
  d.setWindowTitle(QString::fromStdString(q.title));
  nm_dialogs::run_modal(d, q.parent);
  monitor_setup_result r;
  r.accepted = d.accepted;
  if (d.accepted) r.value = d.value();
  return r;
}

bulk_beacon_result frm_diag_bulk_beacon_settings_run(const bulk_beacon_request& q) {
  // Clamped before the cast because the constructor takes an unsigned count: -1 would otherwise
  // become 4294967295 radios.
  frm_diag_bulk_beacon_settings d(static_cast<unsigned>(q.radios < 0 ? 0 : q.radios));
  d.load(q.values);
  nm_dialogs::run_modal(d, q.parent);
  bulk_beacon_result r;
  r.cancelled = d.cancelled;
  if (!d.cancelled) r.values = d.save();
  return r;
}

link_bulk_throttle_result frm_diag_link_bulk_throttle_run(const link_bulk_throttle_request& q) {
  frm_diag_link_bulk_throttle d;
  d.load(q.link);
  nm_dialogs::run_modal(d, q.parent);
  link_bulk_throttle_result r;
  r.cancelled = d.cancelled;
  if (!d.cancelled) r.values = d.save();
  return r;
}

browser_open_result frm_diag_browser_open_run(const browser_open_request& q) {
  frm_diag_browser_open d(q.br0, q.br1, q.eth0, q.eth1, q.wlan0);
  // The constructor has already accepted when at most one address was on offer, so no window
  // appears then. With none on offer the result is decided but its address is empty.
  if (!d.accepted) nm_dialogs::run_modal(d, q.parent);
  browser_open_result r;
  r.decided = d.accepted;
  // The dialog presets address to the first offered entry, so copying it without this test would
  // hand back a choice the user cancelled.
  if (d.accepted) r.address = d.address;
  return r;
}
