#pragma once
// Hardware capability profile of a Talvren-line radio ("k63a" model line): channels, channel
// widths, rates, antenna settings, radio card and firmware stamp. Any other model is the null
// profile.
#include <cstdint>
#include <string>
#include <vector>

#include "radio/model_vocab.h"

namespace orvane {

struct hwprofile_frequency_t {
  int32_t channel;
  int32_t mhz;
};

struct hwprofile_t {
  bool is_null = true;
  std::string downgradeable = MAGIC_NULL;
  std::string atten_power = MAGIC_NULL;
  std::string atten_mode = MAGIC_NULL;
  std::string wlan_card = MAGIC_NULL;
  std::string ath_max_power = MAGIC_NULL;
  std::string active_chain = MAGIC_NULL;
  std::string ant0_offset = MAGIC_NULL;
  std::string ant1_offset = MAGIC_NULL;
  bool ant0_locked = false;
  bool ant1_locked = false;
  std::string ant0_val = MAGIC_NULL;
  std::string ant1_val = MAGIC_NULL;
  std::string tr_switch_gpio = MAGIC_NULL;
  std::vector<hwprofile_frequency_t> frequencies;

  bool has_chan_width_5 = false;
  bool has_chan_width_10 = false;
  bool has_chan_width_20 = false;
  bool has_chan_width_40 = false;

  bool has_mcs_0 = false, has_mcs_1 = false, has_mcs_2 = false, has_mcs_3 = false;
  bool has_mcs_4 = false, has_mcs_5 = false, has_mcs_6 = false, has_mcs_7 = false;
  bool has_mcs_8 = false, has_mcs_9 = false, has_mcs_10 = false, has_mcs_11 = false;
  bool has_mcs_12 = false, has_mcs_13 = false, has_mcs_14 = false, has_mcs_15 = false;

  bool has_mcs_def_0 = false, has_mcs_def_1 = false, has_mcs_def_2 = false, has_mcs_def_3 = false;
  bool has_mcs_def_4 = false, has_mcs_def_5 = false, has_mcs_def_6 = false, has_mcs_def_7 = false;
  bool has_mcs_def_8 = false, has_mcs_def_9 = false, has_mcs_def_10 = false, has_mcs_def_11 = false;
  bool has_mcs_def_12 = false, has_mcs_def_13 = false, has_mcs_def_14 = false, has_mcs_def_15 = false;

  // Legacy rates in units of 100 kbit/s
  bool has_legacy_10 = false, has_legacy_20 = false, has_legacy_55 = false, has_legacy_110 = false;
  bool has_legacy_60 = false, has_legacy_90 = false, has_legacy_120 = false, has_legacy_180 = false;
  bool has_legacy_240 = false, has_legacy_360 = false, has_legacy_480 = false, has_legacy_540 = false;

  bool has_legacy_def_10 = false, has_legacy_def_20 = false, has_legacy_def_55 = false;
  bool has_legacy_def_110 = false, has_legacy_def_60 = false, has_legacy_def_90 = false;
  bool has_legacy_def_120 = false, has_legacy_def_180 = false, has_legacy_def_240 = false;
  bool has_legacy_def_360 = false, has_legacy_def_480 = false, has_legacy_def_540 = false;

  hwprofile_t() = default;
  hwprofile_t(std::string model_line, std::string sub_model, bool newer);

  // Fills the profile for a model line and sub-model (letter case ignored); anything outside the
  // profile table leaves the null profile. `newer` selects the newer firmware stamp.
  void build(std::string model_line, std::string sub_model, bool newer);

  // Writes the dump to standard output.
  void print() const;
};

}  // namespace orvane
