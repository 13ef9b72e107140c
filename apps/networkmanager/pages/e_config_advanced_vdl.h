/*
 * A settings page for direct wireless links, made of six panels of controls with load() and save()
 * to carry their values between the configuration and the screen. The label tables run parallel to
 * the arrays of option boxes, so an index into a table is also an index into its boxes. Three
 * option groups tie the boxes together, and key() forms the configuration key of each device
 * setting.
 */
#pragma once
// Direct links of a wireless device ("Vintro Direct Link"): the rates a link may use, its bridge,
// time-out, batch acknowledging, link-up and link-down thresholds and throttling. Every key is the
// device name followed by a fixed suffix.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <array>
#include <memory>
#include <string>

class QComboBox;
class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_vdl : public e_config {
 public:
  // Not in ascending order: 11 is followed by 6, so a box must be found by its position and not by
  // comparing rates.
  static constexpr std::array<const char*, 12> rate_labels{"1", "2", "5.5", "11", "6", "9",
                                                           "12", "18", "24", "36", "48", "54"};
  static constexpr std::array<const char*, 8> ht_labels{"6.5 / 7.2", "13 / 14.4", "19.5 / 21.7", "26 / 28.8",
                                                        "39 / 43.3", "52 / 57.8", "58.5 / 65",   "65 / 72.2"};
  // Entry i stands for MCS 8 + i and is about twice ht_labels[i], as two streams carry double the
  // data: 13 against 6.5 for i = 0.
  static constexpr std::array<const char*, 8> dual_labels{"13 / 14.4", "26 / 28.8",   "39 / 43.3",   "52 / 57.8",
                                                          "78 / 86.7", "103 / 115.6", "117 / 130.3", "130 / 144.4"};
  static constexpr std::array<const char*, 4> bridge_names{"None", "br0", "br1", "br2"};

  e_config_advanced_vdl(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  // Defined out of line because eOption, eStaticText and QComboBox are only declared here, and
  // unique_ptr needs the complete type to delete them.
  ~e_config_advanced_vdl() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  bool mimo = false;
  bool chan_width_40 = false;

  // Members are destroyed in reverse order, so the controls declared below go before these panels.
  // A Qt parent deletes the children it still has, so a control placed in a panel must keep going
  // first or it would be deleted twice.
  std::unique_ptr<QWidget> std_panel, ht_panel, misc_panel, dual_panel, link_panel, throttle_panel;

  std::unique_ptr<Upp::eStaticText> std_caption;
  std::unique_ptr<Upp::eOption> std_dynamic;
  std::array<std::unique_ptr<Upp::eOption>, 12> rates;  // in rate_labels order

  std::unique_ptr<Upp::eStaticText> ht_caption;
  std::unique_ptr<Upp::eOption> ht_dynamic;
  std::array<std::unique_ptr<Upp::eOption>, 8> ht_rates;  // MCS 0 to 7
  std::unique_ptr<Upp::eOption> use_40;

  std::unique_ptr<Upp::eStaticText> misc_caption;
  std::unique_ptr<Upp::eStaticText> bridge_label;
  std::array<std::unique_ptr<Upp::eOption>, 4> bridges;  // "None", "br0", "br1", "br2"
  std::unique_ptr<Upp::eStaticText> timeout_label;
  std::unique_ptr<Upp::EditIntNotNull> timeout;
  std::unique_ptr<Upp::eOption> batch_ack;

  std::unique_ptr<Upp::eStaticText> dual_caption;
  std::array<std::unique_ptr<Upp::eOption>, 8> dual_rates;  // MCS 8 to 15

  std::unique_ptr<Upp::eStaticText> link_caption;
  std::unique_ptr<Upp::eStaticText> threshold_mode_label;
  std::unique_ptr<QComboBox> threshold_mode;
  std::unique_ptr<Upp::eStaticText> up_signal_label;
  std::unique_ptr<Upp::EditIntNotNull> up_signal;
  std::unique_ptr<Upp::eStaticText> up_count_label;
  std::unique_ptr<Upp::EditIntNotNull> up_count;
  std::unique_ptr<Upp::eStaticText> down_signal_label;
  std::unique_ptr<Upp::EditIntNotNull> down_signal;
  std::unique_ptr<Upp::eStaticText> down_count_label;
  std::unique_ptr<Upp::EditIntNotNull> down_count;
  std::unique_ptr<Upp::eStaticText> max_loss_label;
  std::unique_ptr<Upp::EditIntNotNull> max_loss;

  std::unique_ptr<Upp::eStaticText> throttle_caption;
  std::unique_ptr<Upp::eStaticText> throttle_mode_label;
  std::unique_ptr<QComboBox> throttle_mode;
  std::unique_ptr<Upp::eStaticText> in_target_label;
  std::unique_ptr<Upp::EditIntNotNull> in_target;
  std::unique_ptr<Upp::eStaticText> in_burst_label;
  std::unique_ptr<Upp::EditIntNotNull> in_burst;
  std::unique_ptr<Upp::eStaticText> out_target_label;
  std::unique_ptr<Upp::EditIntNotNull> out_target;
  std::unique_ptr<Upp::eStaticText> out_burst_label;
  std::unique_ptr<Upp::EditIntNotNull> out_burst;

  std::unique_ptr<Upp::eOption> enable;

  option_group std_group;     // "Dynamic" and the twelve standard rates
  option_group ht_group;      // "Dynamic" and MCS 0 to 15 over two panels
  option_group bridge_group;  // single choice

 private:
  // Adds no separator, so the suffix must bring its own: "wlan0" and "_x" give "wlan0_x".
  std::string key(const char* suffix) const { return device + suffix; }
  text_pair pairs;
};
