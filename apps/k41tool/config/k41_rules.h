#pragma once
// The General panel's rules that need no widget: interface numbers, the key list's view rule and
// choice lists, the Square-D ranges, the DF1 retries and the wizard check over plain inputs.

#include "config/k41_config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Data Interface list index <-> the `sdi` number.
int sdi_from_index(int index);
// The list index for an `sdi` value text; "None" (0) for anything outside 0 to 5 or no number.
int index_from_sdi(const std::string& value);

// Whether the key list shows an entry under the view.
bool view_shows(const config_entry_t& e, uint32_t view_filter);

// Labels of a choice key's list, entry 0 first; empty for a key without labels.
std::vector<std::string> choice_labels(const std::string& key, int32_t model_id);
// The entry of a choice value: the number minus min; -1 (no entry) outside the list; 0 without a
// number.
int choice_index(const std::string& value, int64_t min, std::size_t entries);

// Low and high texts of "PLC Range 1:" to "Radio Range 2:" for a fence address.
std::array<std::pair<std::string, std::string>, 5> square_d_ranges(std::optional<int> fence);
// Wireless retries for a DF1 mode index (0..5).
int df1_retries(int df1_index);

// The frequency band of a model: false for 0 and above 4.
bool model_band(int32_t model_id, double& lo, double& hi);

// What the wizard's controls hold, read as text or state.
struct wizard_input {
  int sdi_index = 0;
  std::string address;        // Address edit text
  std::optional<double> frequency;
  bool repeater_on[3] = {false, false, false};
  std::optional<int> repeater[3];
  std::optional<int> destination;  // the edit's converter accepted 0..255
  std::string baud, databits, stopbits;
  int parity = 0;
  std::optional<int> retries;
  int plcproto = 0;
  int df1 = 0;
  bool ascii = false;
  bool encrypt1 = false, encrypt4 = false;
  std::string passp1, passp4;
  // An edited passphrase still holds characters that stood for bytes the field could not show.
  bool passp1_unshown = false, passp4_unshown = false;
  bool keepalive = false, arp = false;
  std::string fence;
};

struct wizard_result {
  int code = 0;
  std::string status;        // "ERROR: ..." shown as "Status: %s"
  bool frequency_message = false;  // status is the whole bar text (formatted with the frequency)
};

// Checks the inputs and writes the wizard keys into the model's table as the wizard check does.
wizard_result wizard_check(const wizard_input& in, k41_config_model& m);
