#pragma once
// "Browser Open": which of a radio's interface addresses to use when its details have no "ip".

#include <QDialog>
#include <QPushButton>

#include <array>
#include <string>

#include "controls/eoption.h"
#include "controls/estatictext.h"

class frm_diag_browser_open : public QDialog {
 public:
  // An empty text or the null marker is not offered. With at most one address offered the dialog
  // is accepted at once, so the caller need not run it.
  frm_diag_browser_open(std::string br0_ip, std::string br1_ip, std::string eth0_ip, std::string eth1_ip,
                        std::string wlan0_ip);
  ~frm_diag_browser_open() override;

  void select_choice(Upp::eOption& choice);
  void ok_action();
  void cancel_action();

  std::string address;
  Upp::eStaticText label;
  std::array<Upp::eOption, 5> choices;
  QPushButton btn_cancel;
  QPushButton btn_ok;
  bool accepted = false;

 protected:
  void reject() override { cancel_action(); }
};
