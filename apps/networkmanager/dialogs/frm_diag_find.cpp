/*
 * Builds a small fixed-size dialog around one number field limited to 14000 to 77999. The OK
 * button leads to ok_action, which closes the window only after ok_check finds no error; otherwise
 * the window stays open for a correction. After the close, the caller reads accepted first and
 * then serial().
 */
#include "dialogs/frm_diag_find.h"

#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "shell/prompts.h"

frm_diag_find::frm_diag_find() {
  setWindowTitle(QStringLiteral("Find Radio"));
  label.setParent(this);
  label.SetText("Serial:");
  serial_field.setParent(this);
  serial_field.MinMax(14000, 77999);
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });

  // One width serves both columns, so the label and Cancel line up on the left, the field and OK
  // on the right.
  const int w = std::max({Upp::static_text_width(label, 0, 0), Upp::edit_ctrl_width(serial_field, "99999", 0, 0),
                          Upp::button_width(btn_cancel, 0, 0), Upp::button_width(btn_ok, 0, 0)});
  label.setGeometry(10, 10, w, 25);
  serial_field.setGeometry(10 + w + 5, 10, w, 25);
  btn_cancel.setGeometry(10, 40, w, 25);
  btn_ok.setGeometry(10 + w + 5, 40, w, 25);
  setFixedSize(Upp::children_extent(this, 0, 0, 10, 10));
}

frm_diag_find::~frm_diag_find() = default;

int frm_diag_find::ok_check() {
  // Only an error value is refused. An empty field passes, so a caller must expect -2147483648
  // from serial() even when accepted is true.
  if (Upp::IsError(serial_field.GetData())) {
    orvane::shell::error_ok(this, nm_dialogs::error_title, "Error Invalid Serial(1)");
    return -1;
  }
  return 0;
}

int frm_diag_find::serial() const { return nm_dialogs::field_int(serial_field); }

void frm_diag_find::ok_action() {
  if (ok_check() != 0) return;
  accepted = true;
  QDialog::done(QDialog::Accepted);
}

void frm_diag_find::cancel_action() { QDialog::done(QDialog::Rejected); }
