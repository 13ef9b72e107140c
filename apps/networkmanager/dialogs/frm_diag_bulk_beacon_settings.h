#pragma once
// "Bulk Beacon Settings": one beacon interval and random adjuster for several radios, optionally
// with a step added per radio.

#include <QDialog>
#include <QPushButton>

#include <map>
#include <string>

#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"

class frm_diag_bulk_beacon_settings : public QDialog {
 public:
  explicit frm_diag_bulk_beacon_settings(unsigned int count);
  ~frm_diag_bulk_beacon_settings() override;

  void layout();
  // "AP_BCNRAND" and "AP_BCNINT"; the step becomes 0.
  void load(const std::map<std::string, std::string>& values);
  // "AP_BCNRAND", "AP_BCNINT", "PER_RADIO", "NUM_RADIOS", "STEP", always all five.
  std::map<std::string, std::string> save() const;
  // 0 when the fields may be accepted; 1 after the message box that says why not.
  int ok_check();
  void ok_action();
  void cancel_action();

  QPushButton btn_cancel;
  QPushButton btn_ok;
  Upp::eStaticText count_label;
  Upp::eStaticText count_value;
  Upp::eStaticText adjuster_label;
  Upp::eOption adjuster_option;
  Upp::eStaticText interval_label;
  Upp::EditInt interval_field;
  Upp::eStaticText adjustment_label;
  Upp::eOption adjustment_option;
  Upp::eStaticText radios_label;
  Upp::EditInt radios_field;
  Upp::eStaticText step_label;
  Upp::EditInt step_field;
  bool cancelled = false;

 protected:
  // The radios the action writes: the adjustment sum is checked for them, whatever the editable
  // "Number of Radios:" field says.
  unsigned int selected_count = 0;
  void reject() override { cancel_action(); }
};
