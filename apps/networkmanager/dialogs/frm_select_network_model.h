#pragma once
// "New Network": the frequency band of a new network, handed back as the model that stands for it.

#include <QDialog>
#include <QPushButton>

#include <string>

#include "controls/earrayctrl.h"
#include "controls/estatictext.h"

class frm_select_network_model : public QDialog {
 public:
  frm_select_network_model();
  ~frm_select_network_model() override;

  void ok_action();
  void cancel_action();

  bool cancelled = true;
  std::string model;
  Upp::eStaticText label;
  Upp::eArrayCtrl list;
  QPushButton btn_cancel;
  QPushButton btn_ok;

  struct network_type_t {
    const char* text;
    const char* model;
  };
  static const network_type_t network_types[4];

 protected:
  // Escape and the close box close the window and leave the members alone.
  void reject() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void layout_controls();
};
