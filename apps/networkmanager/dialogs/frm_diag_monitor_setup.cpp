/*
 * Asks for a number of seconds between 1 and max_seconds. The constructor puts the starting value
 * into the field, and OK closes the window only once ok_check accepts the content. The caller
 * reads accepted and then value().
 */
#include "dialogs/frm_diag_monitor_setup.h"

#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "shell/prompts.h"

frm_diag_monitor_setup::frm_diag_monitor_setup(int v) {
  label.setParent(this);
  label.SetText("Interval:");
  interval_field.setParent(this);
  // The upper limit gives 2147483000 ms, which still fits a signed 32-bit count; one second more
  // would give 2147484000 and overflow.
  interval_field.MinMax(1, max_seconds);
  interval_field.SetData(v);
  unit_label.setParent(this);
  unit_label.SetText("Seconds");
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });

  const int lw = Upp::static_text_width(label, 0, 0);
  const int fw = Upp::edit_ctrl_width(interval_field, "99999", 0, 0);
  const int uw = Upp::static_text_width(unit_label, 0, 0);
  label.setGeometry(10, 10, lw, 25);
  interval_field.setGeometry(10 + lw + 5, 10, fw, 25);
  unit_label.setGeometry(10 + lw + 5 + fw + 5, 10, uw, 25);
  const int row_width = lw + 5 + fw + 5 + uw;
  const int bw = std::max(Upp::button_width(btn_cancel, 0, 0), Upp::button_width(btn_ok, 0, 0));
  // Centres the two buttons under the row: with a row of 160 and buttons of 60, (160 - 130) / 2 =
  // 15, so left is 25. The maximum with 0 keeps the margin of 10 when the buttons are wider than
  // the row.
  const int left = 10 + std::max(0, (row_width - (2 * bw + 10)) / 2);
  btn_cancel.setGeometry(left, 40, bw, 25);
  btn_ok.setGeometry(left + bw + 10, 40, bw, 25);
  setFixedSize(Upp::children_extent(this, 0, 0, 10, 10));
}

frm_diag_monitor_setup::~frm_diag_monitor_setup() = default;

int frm_diag_monitor_setup::ok_check() {
  const QVariant v = interval_field.GetData();
  if (Upp::IsNull(v) || Upp::IsError(v)) {
    orvane::shell::error_ok(this, nm_dialogs::error_title, "Invalid Value");
    return -1;
  }
  return 0;
}

int frm_diag_monitor_setup::value() const { return nm_dialogs::field_int(interval_field); }

void frm_diag_monitor_setup::ok_action() {
  if (ok_check() != 0) return;
  accepted = true;
  QDialog::done(QDialog::Accepted);
}

void frm_diag_monitor_setup::cancel_action() {
  // After a cancel value() returns 1 instead of unfinished input, so only accepted tells a cancel
  // from a chosen 1.
  interval_field.SetData(1);
  QDialog::done(QDialog::Rejected);
}
