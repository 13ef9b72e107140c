#pragma once
// A time in whole seconds ("Monitor Interval", "Discover Duration"; the caller sets the title).

#include <QDialog>
#include <QPushButton>

#include "controls/eedit.h"
#include "controls/estatictext.h"

class frm_diag_monitor_setup : public QDialog {
 public:
  // The callers keep value x 1000 as a signed 32-bit millisecond count.
  static constexpr int max_seconds = 2147483;

  explicit frm_diag_monitor_setup(int value);
  ~frm_diag_monitor_setup() override;

  // -1 (after the error box) for an empty field, no number, or a number out of range, else 0.
  int ok_check();
  // The field's number; -2147483648 for an empty field.
  int value() const;
  void ok_action();
  void cancel_action();

  Upp::eStaticText label;
  Upp::EditInt interval_field;
  Upp::eStaticText unit_label;
  QPushButton btn_cancel;
  QPushButton btn_ok;
  bool accepted = false;

 protected:
  void reject() override { cancel_action(); }
};
