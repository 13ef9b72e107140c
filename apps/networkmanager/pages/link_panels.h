#pragma once
// What the peer-link and direct-link editors share: the standard and high-throughput rate families
// with their "Dynamic" boxes, the bridge devices, the time-out, the link thresholds and the
// throttling, laid out in two columns, and their property-map keys in both directions.

#include "controls/eedit.h"
#include "pages/page_common.h"

#include <array>
#include <map>
#include <string>

class QComboBox;
class QWidget;

namespace Upp {
class eOption;
}

struct link_panels_t {
  // Builds the panels into parent from y on; with_static adds "Static Peer:" beside "Batch Acknowledge:".
  void build(QWidget* parent, int y, bool with_static);
  // Dual-stream rates with MIMO, "Use 40Mhz If allowed" with 40 MHz channels.
  void flags_apply(bool mimo, bool wide);
  // Both "Dynamic" handlers, both drop lists at "Off".
  void defaults();
  // Integer field ranges, lengths and required flags; widest drops ranges and required flags.
  void limits(bool widest);
  // Clears both rate families and "Use 40Mhz If allowed" before a load.
  void load_begin();
  // Applies one map entry when it is one of the panels' keys; false for any other key.
  bool load_key(const std::string& key, const std::string& value);
  // Each "Dynamic" ticked exactly when none of its rates is.
  void load_end();
  // bridge_none: the value written for "None" (left out when null).
  void save_into(std::map<std::string, std::string>& m, const char* bridge_none) const;

  bool mimo = false;
  bool wide = false;
  Upp::eOption* standard_dynamic = nullptr;
  std::array<Upp::eOption*, 12> standard_rates{};  // tab order: 1 2 5.5 11 6 9 12 18 24 36 48 54
  std::array<Upp::eOption*, 4> bridge_devices{};    // None br0 br1 br2
  Upp::EditInt* timeout = nullptr;
  Upp::eOption* batchacks = nullptr;
  Upp::eOption* static_peer = nullptr;
  QComboBox* threshold_mode = nullptr;
  std::array<Upp::EditInt*, 5> link_fields{};
  Upp::eOption* ht_dynamic = nullptr;
  std::array<Upp::eOption*, 16> ht_rates{};
  Upp::eOption* force40mhz = nullptr;
  QWidget* dual_group = nullptr;
  QComboBox* throttle_mode = nullptr;
  std::array<Upp::EditInt*, 4> throttle_fields{};
  // The y below the left column.
  int bottom = 0;
  option_group standard, ht, bridge;
};

// A text's leading decimal number (white space and a sign allowed) within the 32-bit range.
bool link_leading_int(const std::string& text, long long& out);
