/*
 * Builds the capability profile of a radio from a fixed table and prints it as text. build()
 * resets the profile, looks up the sub-model's row, then expands it: a plan code becomes a channel
 * list, a bit mask becomes width flags, and two booleans select the rates. Tables of names paired
 * with member pointers let build() set the rate flags by index and print() dump them by name. A
 * model line or sub-model that is not found leaves the null profile.
 */
#include "radio/hwprofile.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "common/estring.h"

namespace orvane {

namespace {

using flag_ptr = bool hwprofile_t::*;

// Pairs a flag's printed name with a pointer to the member, so one loop can set or print a whole
// group.
struct flag_entry_t {
  const char* name;
  flag_ptr flag;
};

// The printed name is the member's own name turned into text, so renaming a member also changes
// the dump.
#define ORVANE_FLAG(f) flag_entry_t { #f, &hwprofile_t::f }

// The 60 capability flags in dump order.
const std::array<flag_entry_t, 4> width_flags = {
    ORVANE_FLAG(has_chan_width_5), ORVANE_FLAG(has_chan_width_10), ORVANE_FLAG(has_chan_width_20),
    ORVANE_FLAG(has_chan_width_40)};

// The position is the MCS number. build() relies on this when it splits the table at 8, and it
// walks mcs_def_flags with the same index, so both tables must keep the same order and length.
const std::array<flag_entry_t, 16> mcs_flags = {
    ORVANE_FLAG(has_mcs_0),  ORVANE_FLAG(has_mcs_1),  ORVANE_FLAG(has_mcs_2),  ORVANE_FLAG(has_mcs_3),
    ORVANE_FLAG(has_mcs_4),  ORVANE_FLAG(has_mcs_5),  ORVANE_FLAG(has_mcs_6),  ORVANE_FLAG(has_mcs_7),
    ORVANE_FLAG(has_mcs_8),  ORVANE_FLAG(has_mcs_9),  ORVANE_FLAG(has_mcs_10), ORVANE_FLAG(has_mcs_11),
    ORVANE_FLAG(has_mcs_12), ORVANE_FLAG(has_mcs_13), ORVANE_FLAG(has_mcs_14), ORVANE_FLAG(has_mcs_15)};

const std::array<flag_entry_t, 16> mcs_def_flags = {
    ORVANE_FLAG(has_mcs_def_0),  ORVANE_FLAG(has_mcs_def_1),  ORVANE_FLAG(has_mcs_def_2),
    ORVANE_FLAG(has_mcs_def_3),  ORVANE_FLAG(has_mcs_def_4),  ORVANE_FLAG(has_mcs_def_5),
    ORVANE_FLAG(has_mcs_def_6),  ORVANE_FLAG(has_mcs_def_7),  ORVANE_FLAG(has_mcs_def_8),
    ORVANE_FLAG(has_mcs_def_9),  ORVANE_FLAG(has_mcs_def_10), ORVANE_FLAG(has_mcs_def_11),
    ORVANE_FLAG(has_mcs_def_12), ORVANE_FLAG(has_mcs_def_13), ORVANE_FLAG(has_mcs_def_14),
    ORVANE_FLAG(has_mcs_def_15)};

// The first four legacy rates are the DSSS/CCK ones, absent from OFDM-only cards.
const std::array<flag_entry_t, 12> legacy_flags = {
    ORVANE_FLAG(has_legacy_10),  ORVANE_FLAG(has_legacy_20),  ORVANE_FLAG(has_legacy_55),
    ORVANE_FLAG(has_legacy_110), ORVANE_FLAG(has_legacy_60),  ORVANE_FLAG(has_legacy_90),
    ORVANE_FLAG(has_legacy_120), ORVANE_FLAG(has_legacy_180), ORVANE_FLAG(has_legacy_240),
    ORVANE_FLAG(has_legacy_360), ORVANE_FLAG(has_legacy_480), ORVANE_FLAG(has_legacy_540)};

// Must keep the order of legacy_flags, because build() sets both from one index.
const std::array<flag_entry_t, 12> legacy_def_flags = {
    ORVANE_FLAG(has_legacy_def_10),  ORVANE_FLAG(has_legacy_def_20),  ORVANE_FLAG(has_legacy_def_55),
    ORVANE_FLAG(has_legacy_def_110), ORVANE_FLAG(has_legacy_def_60),  ORVANE_FLAG(has_legacy_def_90),
    ORVANE_FLAG(has_legacy_def_120), ORVANE_FLAG(has_legacy_def_180), ORVANE_FLAG(has_legacy_def_240),
    ORVANE_FLAG(has_legacy_def_360), ORVANE_FLAG(has_legacy_def_480), ORVANE_FLAG(has_legacy_def_540)};

#undef ORVANE_FLAG

enum class plan_t { band_2_4, band_5_8, band_4_9, band_900 };

// One bit for each width, so a row can combine them: 5, 10 and 20 MHz together make 7.
constexpr unsigned width_5 = 1, width_10 = 2, width_20 = 4, width_40 = 8;
constexpr unsigned widths_all = width_5 | width_10 | width_20 | width_40;

// Rows are filled by position, so a field added or moved here must be added or moved in each row
// below. The texts are copied into strings by build(), and locked applies to both antennas.
struct profile_row_t {
  std::string_view sub;
  plan_t plan;
  const char* downgradeable;
  const char* atten_power;
  const char* atten_mode;
  const char* wlan_card;
  const char* ath_max_power;
  const char* ant0_offset;
  const char* ant1_offset;
  bool locked;
  const char* ant0_val;
  const char* ant1_val;
  const char* tr_switch_gpio;
  unsigned widths;
  bool two_streams;  // MCS 0-15 rather than 0-7
  bool dsss;         // all legacy rates rather than OFDM only
};

// The newer stamp replaces whatever stamp a row holds when build() is called with newer set.
constexpr const char* stamp_2016 = "201608241022";
constexpr const char* stamp_newer = "202510230844";

// Matched in this order.
constexpr std::array<profile_row_t, 8> profile_rows = {{
    {"n", plan_t::band_2_4, stamp_2016, "12", "24", "Norvios 2.4GHz", "24", "0", "-3", true, "1", "0", "10",
     widths_all, false, true},
    {"a", plan_t::band_5_8, stamp_2016, "0", "58", "Norvios 5.8GHz", "22", "0", "0", true, "1", "0", "10",
     widths_all, false, false},
    {"p", plan_t::band_4_9, stamp_2016, "180", "49", "Norvios 4.9GHz", "0", "8", "7", true, "1", "0", "10",
     width_20, false, false},
    {"d", plan_t::band_900, stamp_2016, "0", "900", "Norvios 900MHz", "16", "0", "0", true, "1", "1", "10",
     width_5 | width_10 | width_20, false, true},
    {"n-lp", plan_t::band_2_4, stamp_2016, "0", "24", "Norvios 2.4GHz", "40", "0", "-3", false, "3", "3", "7",
     widths_all, true, true},
    {"n-mm", plan_t::band_2_4, "202112031127", "0", "24", "MIKROTIK 2.4GHz", "59", "0", "0", false, "3", "3",
     "7", widths_all, true, true},
    {"a-lp", plan_t::band_5_8, stamp_2016, "0", "58", "MIKROTIK 5.8GHz", "40", "0", "0", false, "3", "3", "7",
     widths_all, true, false},
    {"p-lp", plan_t::band_4_9, stamp_2016, "0", "49", "Norvios 4.9GHz", "40", "0", "0", false, "3", "3", "7",
     width_20, true, false},
}};

// Adds to the list without clearing it, so the caller must pass an empty one.
void append_plan(std::vector<hwprofile_frequency_t>& out, plan_t plan) {
  switch (plan) {
    case plan_t::band_2_4:
      for (int32_t ch = 1; ch <= 11; ++ch) out.push_back({ch, 2412 + 5 * (ch - 1)});
      break;
    case plan_t::band_5_8:
      // Lists each channel number from 149 to 165, 5 MHz apart, which gives 17 entries ending at
      // 5825.
      for (int32_t ch = 149; ch <= 165; ++ch) out.push_back({ch, 5745 + 5 * (ch - 149)});
      break;
    case plan_t::band_4_9:
      // Here the channel number is derived from the frequency: 4960 gives 192 and 4980 gives 196.
      for (int32_t mhz : {4960, 4980}) out.push_back({(mhz - 4000) / 5, mhz});
      break;
    case plan_t::band_900:
      // These are frequencies on air, 907 to 922. They lie 1520 below the 2.4 GHz frequencies of
      // the same channel numbers, the same shift that to_rf_frequency_mhz() applies.
      for (int32_t ch = 4; ch <= 7; ++ch) out.push_back({ch, 907 + 5 * (ch - 4)});
      break;
  }
}

// Field lines: the name left-aligned in a 19-character column.
void append_field(std::string& out, const char* name, const char* value) {
  // The padding widens short names but never cuts long ones. The longest flag names, such as
  // has_legacy_def_110, have 18 characters and still fit the column.
  out += str_format("%-19s= %s\n", name, value);
}
void append_field(std::string& out, const char* name, const std::string& value) {
  append_field(out, name, value.c_str());
}
// Relies on the const char* overload. Without it the text chosen here would convert to bool in
// preference to std::string, and this function would call itself without end.
void append_field(std::string& out, const char* name, bool value) {
  append_field(out, name, value ? "true" : "false");
}

// The table length is a template parameter because the flag groups differ in size.
template <std::size_t N>
void append_flags(std::string& out, const hwprofile_t& p, const std::array<flag_entry_t, N>& flags) {
  for (const flag_entry_t& f : flags) append_field(out, f.name, p.*(f.flag));
}

}  // namespace

hwprofile_t::hwprofile_t(std::string model_line, std::string sub_model, bool newer) {
  build(std::move(model_line), std::move(sub_model), newer);
}

void hwprofile_t::build(std::string model_line, std::string sub_model, bool newer) {
  // Start from the null profile so a rebuild never keeps an earlier channel list.
  *this = hwprofile_t();
  // Lower case matches the spelling of the table's sub-models, so "N-LP" finds the "n-lp" row.
  model_line = str_tolower(model_line);
  sub_model = str_tolower(sub_model);
  if (model_line != MODEL_ID_K63A) return;

  const profile_row_t* row = nullptr;
  for (const profile_row_t& r : profile_rows) {
    // Compares the whole text, so "n-lp" does not stop at the "n" row.
    if (sub_model == r.sub) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return;

  // Cleared only once a row is found, so is_null tells callers whether the remaining fields carry
  // table values.
  is_null = false;
  downgradeable = newer ? stamp_newer : row->downgradeable;
  atten_power = row->atten_power;
  atten_mode = row->atten_mode;
  wlan_card = row->wlan_card;
  ath_max_power = row->ath_max_power;
  // The same for each row, which is why it is not a table column.
  active_chain = "0";
  ant0_offset = row->ant0_offset;
  ant1_offset = row->ant1_offset;
  ant0_locked = row->locked;
  ant1_locked = row->locked;
  ant0_val = row->ant0_val;
  ant1_val = row->ant1_val;
  tr_switch_gpio = row->tr_switch_gpio;
  append_plan(frequencies, row->plan);

  // The "d" row's mask of 7 sets 5, 10 and 20 MHz and leaves 40 off; the "p" row's mask of 4 sets
  // 20 MHz alone.
  has_chan_width_5 = (row->widths & width_5) != 0;
  has_chan_width_10 = (row->widths & width_10) != 0;
  has_chan_width_20 = (row->widths & width_20) != 0;
  has_chan_width_40 = (row->widths & width_40) != 0;
  for (std::size_t i = 0; i < mcs_flags.size(); ++i) {
    // Rates 0 to 7 are on for each row found, and 8 to 15 only with two streams. The default flags
    // always equal the supported ones.
    const bool on = i < 8 || row->two_streams;
    this->*(mcs_flags[i].flag) = on;
    this->*(mcs_def_flags[i].flag) = on;
  }
  for (std::size_t i = 0; i < legacy_flags.size(); ++i) {
    // Indexes 0 to 3 are the DSSS/CCK rates, so the "a" row starts at has_legacy_60 while the "n"
    // row has the full set.
    const bool on = i >= 4 || row->dsss;
    this->*(legacy_flags[i].flag) = on;
    this->*(legacy_def_flags[i].flag) = on;
  }
}

// Collects the dump in one string and writes it with a single call. A null profile prints too,
// with is_null true, no frequency lines and its flags false.
void hwprofile_t::print() const {
  std::string out;
  append_field(out, "is_null", is_null);
  append_field(out, "downgradeable", downgradeable);
  append_field(out, "atten_power", atten_power);
  append_field(out, "atten_mode", atten_mode);
  append_field(out, "wlan_card", wlan_card);
  append_field(out, "ath_max_power", ath_max_power);
  append_field(out, "active_chain", active_chain);
  append_field(out, "ant0_offset", ant0_offset);
  append_field(out, "ant1_offset", ant1_offset);
  append_field(out, "ant0_locked", ant0_locked);
  append_field(out, "ant1_locked", ant1_locked);
  append_field(out, "ant0_val", ant0_val);
  append_field(out, "ant1_val", ant1_val);
  append_field(out, "tr_switch_gpio", tr_switch_gpio);
  // The first line for a 2.4 GHz profile reads "frequencies(0): 1 : 2412", that is index, channel
  // and MHz.
  for (std::size_t i = 0; i < frequencies.size(); ++i)
    out += str_format("frequencies(%zu): %i : %i\n", i, frequencies[i].channel, frequencies[i].mhz);
  append_flags(out, *this, width_flags);
  append_flags(out, *this, mcs_flags);
  append_flags(out, *this, mcs_def_flags);
  append_flags(out, *this, legacy_flags);
  append_flags(out, *this, legacy_def_flags);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Pushes the dump out at once, as standard output may be buffered when it is not a terminal.
  std::fflush(stdout);
}

}  // namespace orvane
