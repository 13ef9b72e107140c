#pragma once
// "Global Network Settings": the SSID, channel width and channel that every radio of a network
// shares, offered as the network's model allows.

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "radio/hwprofile.h"
#include "radio/model.h"

// One row of the width table; the pointers are controls of the dialog.
struct width_row_t {
  Upp::eOption* option = nullptr;
  std::string width_text;
  Upp::eStaticText* label = nullptr;
  Upp::eStaticText* rate = nullptr;
  Upp::eStaticText* compatibility = nullptr;
  Upp::eStaticText* use = nullptr;
};

struct channel_choice_t {
  std::string frequency_key;
  std::string display_text;
};

// The SSID field counts UTF-8 bytes: an SSID has at most 32 of them.
class ssid_edit_t : public Upp::EditString {
 protected:
  int input_length(const QString& text) const override { return static_cast<int>(text.toUtf8().size()); }
};

class frm_global_editor : public QDialog {
 public:
  frm_global_editor();
  ~frm_global_editor() override;

  void setup(const std::string& model, const std::string& ssid, const std::string& channel, const std::string& width);
  // The row step of setup, on model_record and hw_profile as they are.
  void fill_rows();
  void width_selected(Upp::eOption& option);
  void fill_channels();
  void ok_action();
  void cancel_action();

  // R20 and R40 of the highest set has_mcs_N flag (802.11n, short guard interval); 0 and 0 for none.
  static std::pair<double, double> max_rates(const orvane::hwprofile_t& profile);

  orvane::model_t model_record;
  orvane::hwprofile_t hw_profile;
  std::string ssid;
  std::string channel;
  std::string channel_width;
  std::vector<width_row_t> width_rows;
  std::vector<channel_choice_t> channel_choices;
  bool cancelled = true;

  QWidget panel_ssid;
  QWidget panel_header;
  std::array<QWidget, 4> panel_rows;
  QWidget panel_channel;
  QWidget panel_buttons;
  std::array<Upp::eOption, 4> width_options;
  std::array<std::array<Upp::eStaticText, 4>, 4> cells;  // per row: label, rate, compatibility, use
  Upp::eStaticText ssid_label;
  ssid_edit_t ssid_field;
  std::array<Upp::eStaticText, 4> header_cells;
  Upp::eStaticText channel_label;
  QComboBox channel_list;
  QPushButton btn_cancel;
  QPushButton btn_ok;

 protected:
  // Escape and the close box close the window and leave the members alone.
  void reject() override;

 private:
  void layout_panels();
  void select_channel_key(const std::string& key);
  int used_rows_ = 0;
  int row_height_ = 40;
};
