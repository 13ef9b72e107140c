/*
 * Maps stored mode values to the names shown to users, by an exact, case-sensitive search of a
 * small fixed table.
 */
#include "pages/pending_names.h"

#include <string_view>
#include <utility>

// Goes once the network diagram's mode_display_name lands (it owns the name).
std::string mode_display_name(const std::string& mode) {
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"AP_BRIDGE", "AP Bridge"},          {"AP_VDLINK", "Vintro Direct Link"}, {"AP_MASQ", "AP Masquerade"},
      {"AP_ROUTE", "AP Router"},           {"STA_BRIDGE", "Station Bridge"},    {"STA_WIREPONT", "Wirepoint"},
      {"STA_MASQ", "Station Masquerade"}, {"STA_ROUTE", "Station Router"},     {"ONDRALUX", "Ondralux(tm)"},
      {"ETHONLY", "Ethernet Only"}};
  for (const auto& [value, text] : names)
    if (mode == value) return std::string(text);
  // A mode that is not in the table is returned unchanged, so callers still have a text to show.
  return mode;
}
