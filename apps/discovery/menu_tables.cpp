/*
 * Decides from a radio's model text which menu entries apply to it, and which suffix the Tools
 * entries carry. Each function is a chain of tests where the first match wins, so the order of the
 * tests is part of the rule. Nothing is stored between calls: the result depends on the arguments
 * alone.
 */
#include "menu_tables.h"

#include <charconv>

#include "common/estring.h"

using orvane::str_icontains;
using orvane::str_istarts_with;

namespace {
// With starts set, only the beginning of the text is tested; otherwise k41 may stand anywhere, and
// a k41e anywhere rules the text out.
bool k41_not_e(const std::string& mc, bool starts) {
  return (starts ? str_istarts_with(mc, "k41") && !str_istarts_with(mc, "k41e")
                 : str_icontains(mc, "k41") && !str_icontains(mc, "k41e"));
}
}  // namespace

uint64_t build_number(const std::string& version) {
  uint64_t n = 0;
  const char* b = version.data();
  const char* e = b + version.size();
  const auto r = std::from_chars(b, e, n, 10);
  // The whole text must be a decimal number that fits 64 bits. Empty text, a trailing letter as in
  // "201412101455b" or an overflow gives 0, which fails any minimum build.
  return version.empty() || r.ec != std::errc() || r.ptr != e ? 0 : n;
}

radio_menu_row_t radio_menu_row(const std::string& mc) {
  if (str_istarts_with(mc, "k52")) return {true, false, true, true};
  if (k41_not_e(mc, true)) return {true, false, true, true};
  if (str_istarts_with(mc, "k41e")) return {true, false, true, true};
  if (str_istarts_with(mc, "k63a")) return {true, true, true, true};
  if (str_istarts_with(mc, "talvren") || str_istarts_with(mc, "kaplo")) return {true, true, true, true};
  if (str_istarts_with(mc, "vexa")) return {true, false, true, true};
  if (str_istarts_with(mc, "pellar+")) return {false, false, false, true};
  return {};
}

radio_actions_row_t radio_actions_row(const std::string& mc, const std::string& version) {
  // The third flag depends on the build: "201412101455" sets it, while "201412101454" or an
  // unreadable version does not.
  if (str_istarts_with(mc, "k52")) return {true, true, build_number(version) >= 201412101455ull, false, false};
  if (k41_not_e(mc, false)) return {false, false, false, true, false};
  if (str_icontains(mc, "k41e")) return {true, true, false, false, true};
  if (str_icontains(mc, "k63a")) return {true, true, false, false, true};
  if (str_icontains(mc, "talvren") || str_icontains(mc, "kaplo")) return {true, true, false, false, true};
  // The vexa900 also contains "vexa", so it is excluded here and reaches its own row below.
  if (str_icontains(mc, "vexa") && !str_icontains(mc, "vexa900")) return {true, true, false, false, true};
  if (str_icontains(mc, "vexa900")) return {true, true, true, false, false};
  return {};
}

// Flags a branch does not name keep the defaults of radio_tools_row_t, as they all do for an
// unknown model.
radio_tools_row_t radio_tools_row(const std::string& mc, const std::string& mode) {
  radio_tools_row_t t;
  if (str_istarts_with(mc, "k52")) {
    t.console = t.console_ssh = t.rssi_monitor = t.throughput = t.serial_mac = true;
  } else if (k41_not_e(mc, false)) {
    t.console = t.modbus_monitor = t.spectrum = t.serial_mac = true;
  } else if (str_icontains(mc, "k41e")) {
    t.console = t.console_ssh = t.status_monitor = t.serial_mac = true;
  } else if (str_icontains(mc, "k63a") || str_icontains(mc, "talvren") || str_icontains(mc, "kaplo")) {
    t.console = t.console_ssh = t.peer_monitor = t.modbus_monitor = t.throughput = t.serial_mac = true;
  } else if (str_icontains(mc, "vexa") && !str_icontains(mc, "vexa900")) {
    t.console = t.console_ssh = t.peer_monitor = t.throughput = t.serial_mac = true;
  } else if (str_icontains(mc, "vexa900")) {
    t.console = t.modbus_monitor = t.rssi_monitor = t.throughput = t.serial_mac = true;
    // The only use of mode: this model gets the spectrum entry just while its mode starts with
    // "analyzer", whereas the k41 branch sets it regardless.
    t.spectrum = str_istarts_with(mode, "analyzer");
  } else if (str_istarts_with(mc, "pellar+")) {
    t.console = true;
  }
  return t;
}

tools_suffixes_t tools_menu_suffixes(bool has_radio, const std::string& mb) {
  tools_suffixes_t s;
  if (!has_radio) {
    s.general = s.k41 = s.vexa = s.throughput = s.ssh = " (No Radio Selected)";
    return s;
  }
  const char* invalid = " (Invalid Radio Selected)";
  // Each entry is judged on its own, so several can be marked at once. For "vexa900" the k41 and
  // ssh entries become invalid, while vexa and throughput keep their default suffix.
  if (!(str_icontains(mb, "k41") && !str_icontains(mb, "k41e"))) s.k41 = invalid;
  if (!str_icontains(mb, "vexa900")) s.vexa = invalid;
  if (!(str_icontains(mb, "k63a") || str_icontains(mb, "k52") || str_icontains(mb, "vexa900"))) s.throughput = invalid;
  if (!(str_icontains(mb, "k63a") || str_icontains(mb, "k41e") || str_icontains(mb, "k52"))) s.ssh = invalid;
  return s;
}
