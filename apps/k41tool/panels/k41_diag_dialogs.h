/*
 * Declares two dialogs whose controls are public pointers, so that the opener can read a field
 * while the dialog object still lives. The add dialog writes straight into the caller's table. The
 * settings dialog changes nothing outside itself and reports through a flag and its fields.
 */
#pragma once
// The diagnostics panel's dialogs: "Add Radio(s) to Test" and "Diag Settings".

#include "frm_main.h"

#include <QDialog>

class QPushButton;

class frm_diag_add : public QDialog {
 public:
  frm_diag_add(Upp::eArrayCtrl& table, const k41_look& style, const std::string& radio_address,
               QWidget* parent = nullptr);
  // 0 valid, -1 to -6 with its message shown.
  int validate();
  void add_rows();
  void reset();
  void add_next();
  void add_close();
  void cancel();

  Upp::eStaticText* lbl_prefix = nullptr;
  Upp::EditInt* edit_remote = nullptr;
  Upp::eStaticText* lbl_dash = nullptr;
  Upp::EditInt* edit_end = nullptr;
  Upp::eOption* opt_range = nullptr;
  Upp::eOption* opt_rep[3] = {};
  Upp::EditInt* edit_rep[3] = {};
  QPushButton* btn_next = nullptr;
  QPushButton* btn_close = nullptr;
  QPushButton* btn_cancel = nullptr;

 protected:
  void reject() override;

 private:
  // Takes a repeater number from 1 to 3, although the arrays count from 0.
  void repeater_changed(int n);
  // Borrowed, so the table must outlive the dialog.
  Upp::eArrayCtrl& table_;
  k41_look style_;
};

class frm_diag_settings : public QDialog {
 public:
  frm_diag_settings(int iterations, bool infinite, QWidget* parent = nullptr);
  int validate() const;
  void ok();
  void cancel();

  Upp::EditInt* edit_iterations = nullptr;
  Upp::eOption* opt_infinite = nullptr;
  QPushButton* btn_ok = nullptr;
  QPushButton* btn_cancel = nullptr;
  // Turns true only when ok() passes its check.
  bool accepted = false;

 protected:
  void reject() override;

 private:
  void infinite_changed();
};
