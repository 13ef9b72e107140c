/*
 * Reads and edits the peer rows of one interface in a radio's active database, through the radio's
 * config object. Lookups count the table's rows and scan them by index for a mac cell, so a row is
 * known by its position and its name is rebuilt from interface and index for each access. Reads
 * return property maps limited to the model's columns, while the writers store whatever columns
 * the caller's map carries. MAGIC_NULL marks an absent value: searches skip rows with such a mac,
 * and writes leave such properties out.
 */
#include "model/repeater_peer.h"

#include "cfgdb/cfgdb.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "model/radio.h"
#include "radio/rd_vocab.h"

namespace {

std::string table_of(const std::string& iface) { return iface + "_repeater_peer"; }
// For iface "wlan0" and n 2 this gives "wlan0_repeater_peer_2"; a cell name adds another
// underscore and the column.
std::string row_of(const std::string& iface, int n) { return table_of(iface) + "_" + std::to_string(n); }

bool has_active(radio_t* radio) { return radio && radio->config.exists(CFG_DB_ACTIVE); }

std::string cell(radio_t* radio, const std::string& row, const std::string& column) {
  return radio->config.get(CFG_DB_ACTIVE, row + "_" + column);
}

std::string model_base_of(radio_t* radio) { return radio->details ? radio->details->get(RD_MODEL_BASE) : MAGIC_NULL; }

// The row whose lower-cased mac equals mac exactly; -1 when none.
int row_matching_lower(radio_t* radio, const std::string& iface, const std::string& mac) {
  // The count is 0 for a null radio or an absent active database, so the loop body then never
  // touches radio.
  const int count = radio_repeater_peer_count(radio, iface);
  for (int n = 0; n < count; ++n) {
    const std::string m = cell(radio, row_of(iface, n), "mac");
    if (m == MAGIC_NULL) continue;
    // Just the stored side is lowered, so callers must pass mac in lower case: a stored
    // "AA:BB:CC:DD:EE:FF" is found by "aa:bb:cc:dd:ee:ff" but not by its own spelling.
    if (orvane::str_tolower(m) == mac) return n;
  }
  return -1;
}

}  // namespace

const std::vector<std::string>& repeater_peer_columns(const std::string& model_base) {
  // Static storage keeps the returned references valid after the call, including the empty list
  // handed out for an unlisted base.
  static const std::vector<std::string> k41e = {"mac", "hop", "keytype", "key", "rates", "enable"};
  static const std::vector<std::string> k63a = {
      "batchacks",          "bridgedev",          "cost",          "enable",     "force40mhz",
      "hop",                "htrates",            "ht",            "key",        "keytype",
      "mac",                "prio",               "rates",         "throttlemode", "inthrottletarget",
      "inthrottleceiling",  "outthrottletarget",  "outthrottleceiling", "timeout", "linkthresholdmode",
      "linkupsignalthreshold", "linkuppacketcount", "linkdownsignalthreshold", "linkdownpacketcount",
      "linkmaxpacketlost",  "static"};
  static const std::vector<std::string> k52 = {"mac", "hop", "enable", "fixed", "unicast"};
  static const std::vector<std::string> none;
  if (model_base == "k41e") return k41e;
  if (model_base == "k63a") return k63a;
  if (model_base == "k52") return k52;
  return none;
}

int radio_repeater_peer_count(radio_t* radio, const std::string& iface) {
  if (!has_active(radio)) return 0;
  return radio->config.rows(CFG_DB_ACTIVE, table_of(iface));
}

std::vector<uint64_t> radio_repeater_peer_macs(radio_t* radio, const std::string& iface) {
  std::vector<uint64_t> out;
  const int count = radio_repeater_peer_count(radio, iface);
  for (int n = 0; n < count; ++n) {
    const std::string m = cell(radio, row_of(iface, n), "mac");
    // A row without a mac still adds an entry, 0, so an entry's position in the vector equals its
    // row index. The mask keeps the low 48 bits, the width of a MAC address.
    out.push_back(m == MAGIC_NULL ? 0 : orvane::mac_text_to_u64(m) & 0xFFFFFFFFFFFFull);
  }
  return out;
}

peer_properties_t radio_repeater_peer_read(radio_t* radio, const std::string& row) {
  peer_properties_t out;
  if (!has_active(radio)) return out;
  const std::string base = model_base_of(radio);
  for (const std::string& column : repeater_peer_columns(base)) {
    std::string v = cell(radio, row, column);
    // The mac and key cells get special care: text is lowered, and MAGIC_NULL becomes an empty
    // string on k63a but stays as it is on other bases. Other columns pass through unchanged,
    // MAGIC_NULL included.
    const bool lowered = column == "mac" || (column == "key" && base != "k52");
    if (lowered) {
      if (v != MAGIC_NULL) v = orvane::str_tolower(v);
      else if (base == "k63a") v.clear();
    }
    out[column] = v;
  }
  return out;
}

peer_properties_t radio_repeater_peer_get(radio_t* radio, const std::string& iface, const std::string& mac) {
  if (!has_active(radio)) return {};
  const int count = radio_repeater_peer_count(radio, iface);
  for (int n = 0; n < count; ++n) {
    const std::string m = cell(radio, row_of(iface, n), "mac");
    if (m == MAGIC_NULL) continue;
    // Ignores case on both sides, unlike row_matching_lower, so mac may come in any case. The
    // first match wins.
    if (orvane::str_iequals(m, mac)) return radio_repeater_peer_read(radio, row_of(iface, n));
  }
  return {};
}

std::string radio_repeater_peer_row(radio_t* radio, const std::string& iface, const std::string& mac) {
  const int n = row_matching_lower(radio, iface, mac);
  return n < 0 ? std::string() : row_of(iface, n);
}

std::map<int, peer_properties_t> radio_repeater_peers(radio_t* radio, const std::string& iface) {
  std::map<int, peer_properties_t> out;
  const int count = radio_repeater_peer_count(radio, iface);
  // Keys are row indexes, so rows without a mac leave gaps: with macs in rows 0 and 2 alone, the
  // map holds keys 0 and 2.
  for (int n = 0; n < count; ++n)
    if (cell(radio, row_of(iface, n), "mac") != MAGIC_NULL) out[n] = radio_repeater_peer_read(radio, row_of(iface, n));
  return out;
}

bool radio_repeater_peer_update(radio_t* radio, const std::string& iface, const std::string& mac,
                                const peer_properties_t& properties) {
  if (!has_active(radio) || radio_repeater_peer_count(radio, iface) < 1) return false;
  const int n = row_matching_lower(radio, iface, mac);
  if (n < 0) return false;
  const std::string row = row_of(iface, n);
  for (const auto& [column, value] : properties) {
    if (value == MAGIC_NULL) continue;
    // The map runs in column-name order and the loop ends at the first refused write, so after a
    // false result earlier columns may already hold their new values.
    if (!radio->config.set(CFG_DB_ACTIVE, row + "_" + column, value)) return false;
  }
  return true;
}

bool radio_t::repeater_peer_add(const std::string& iface, const peer_properties_t& properties) {
  if (!config.exists(CFG_DB_ACTIVE)) return false;
  // Indexes start at 0, so the present count is the index of the new row: with rows 0 to 2 the
  // count is 3 and the new name ends in "_3".
  const int n = radio_repeater_peer_count(this, iface);
  if (n < 0) return false;
  const std::string row = row_of(iface, n);
  if (!config.addrow(CFG_DB_ACTIVE, row)) return false;
  for (const auto& [column, value] : properties) {
    if (value == MAGIC_NULL) continue;
    if (config.set(CFG_DB_ACTIVE, row + "_" + column, value)) continue;
    // The refused write's reason outlives the row's removal.
    const std::string reason = cfgdb_last_error();
    const bool debug = cfgdb_get_debug();
    // Debug is off while the half-filled row is removed and the reason put back; the caller's
    // setting returns afterwards.
    cfgdb_set_debug(false);
    config.delrow(CFG_DB_ACTIVE, row);
    // Comes after delrow so that the refused write's reason is the last one recorded. The "%s"
    // keeps percent signs in that text from being read as a format.
    cfgdb_error("%s", reason.c_str());
    cfgdb_set_debug(debug);
    return false;
  }
  return true;
}

bool radio_repeater_peer_remove(radio_t* radio, const std::string& iface, const std::string& mac) {
  if (!has_active(radio)) return false;
  const int n = row_matching_lower(radio, iface, mac);
  if (n < 0) return false;
  return radio->config.delrow(CFG_DB_ACTIVE, row_of(iface, n));
}
