#pragma once
// "Find Radio": asks for the serial number of a radio of the network.

#include <QDialog>
#include <QPushButton>

#include "controls/eedit.h"
#include "controls/estatictext.h"

class frm_diag_find : public QDialog {
 public:
  frm_diag_find();
  ~frm_diag_find() override;

  // -1 (after the error box) when the text is no serial number, else 0; an empty field passes.
  int ok_check();
  // The field's number; -2147483648 for an empty field.
  int serial() const;
  void ok_action();
  void cancel_action();

  Upp::eStaticText label;
  Upp::EditInt serial_field;
  QPushButton btn_cancel;
  QPushButton btn_ok;
  bool accepted = false;

 protected:
  void reject() override { cancel_action(); }
};
