#pragma once
// "New Radio" / "Dummy" / "Convert": the serial number and, where the network allows both, the
// model of a radio placed without discovery.

#include <QDialog>
#include <QPushButton>

#include <map>
#include <string>

#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"

class frm_diag_new_radio : public QDialog {
 public:
  // network_type 1: only models[1], 2: only models[2], 3: both.
  frm_diag_new_radio(unsigned network_type, std::map<int, std::string> models, bool show_serial);
  ~frm_diag_new_radio() override;

  // -1 (after the error box) when the serial row is shown and holds no serial number, else 0.
  int ok_check();
  // The serial field's number; -2147483648 when it holds none.
  int serial() const;
  void ok_action();
  void cancel_action();
  void first_model_action();
  void second_model_action();

  // Controls of a hidden row get no parent: they are not on the window.
  Upp::eStaticText serial_label;
  Upp::EditIntNotNull serial_field;
  Upp::eStaticText model_label;
  Upp::eOption first_model;
  Upp::eOption second_model;
  QPushButton btn_cancel;
  QPushButton btn_ok;
  bool show_serial = false;
  bool accepted = false;
  int model_key = 0;  // 0 for a network type other than 1 to 3

 protected:
  void reject() override { cancel_action(); }

 private:
  std::map<int, std::string> models_;
};
