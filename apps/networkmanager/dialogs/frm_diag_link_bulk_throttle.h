#pragma once
// "Bulk Throttle Editor": the throttle mode and rates that several peer links take at once, filled
// from the first of them.

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <array>
#include <map>
#include <string>

#include "controls/eedit.h"
#include "controls/estatictext.h"

class peerlink_t;

class frm_diag_link_bulk_throttle : public QDialog {
 public:
  frm_diag_link_bulk_throttle();
  ~frm_diag_link_bulk_throttle() override;

  void controls_update();
  void load(peerlink_t* link);
  void load_map(const std::map<std::string, std::string>& values);
  // "throttlemode" and the four rates as typed, always all five.
  std::map<std::string, std::string> save() const;
  void ok_action();
  void cancel_action();

  // The rate keys in the order of the fields.
  static const std::array<const char*, 4> rate_keys;

  QPushButton btn_cancel;
  QPushButton btn_ok;
  Upp::eStaticText heading;
  Upp::eStaticText mode_label;
  QComboBox mode_list;
  std::array<Upp::eStaticText, 4> rate_labels;
  std::array<Upp::EditIntNotNull, 4> rate_fields;
  peerlink_t* link = nullptr;
  bool cancelled = false;

 protected:
  void reject() override { cancel_action(); }
};
