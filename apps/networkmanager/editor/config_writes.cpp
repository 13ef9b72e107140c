/*
 * Turns edits of radios and links into lists of pending writes, and stores such a list as one
 * unit. The *_writes functions only append to the caller's list and touch no database. writes_try
 * then plays the list on a scratch copy per radio, and either copies the scratches over the active
 * databases or reports the first refusal. config_refusal_text makes that refusal readable, and the
 * link's flags are brought in line separately afterwards.
 */
#include "editor/config_writes.h"

#include "cfgdb/cfgdb.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "model/config_names.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "radio/eradiodetails.h"
#include "radio/rd_vocab.h"

#include <algorithm>

namespace {

// Lives only inside config_writes_apply, under the editor's editing lock.
constexpr const char* kScratch = "active~pending";

bool write_one(radio_t* r, const std::string& db, const config_write_t& w) {
  // Tested first, because a row to add has an empty column as well and would otherwise be stored
  // as a plain value.
  if (w.row_add) return r->config.addrow(db, w.key);
  if (w.column.empty()) return r->config.set(db, w.key, w.value);
  // An empty list has no rows (the store would make one empty row of it).
  return r->config.deltable(db, w.key) && (w.value.empty() || r->config.setlist(db, w.key, w.column, w.value, " "));
}

// A pre-shared key written from a passphrase ("H::" bytes or "T::" text) whose passphrase no
// WPA radio takes; the store checks its length in bytes only.
const char* psk_problem(const config_write_t& w) {
  // List writes and keys that do not end in _psk, whatever their case, are not checked here.
  if (!w.column.empty() || !orvane::str_ends_with(orvane::str_tolower(w.key), "_psk")) return nullptr;
  const std::string passphrase = hexkey_decode(w.value);
  // The value counts as a passphrase when it carries the T:: prefix or when decoding and encoding
  // it again gives the same text. Anything else under a _psk key is left to the store's own check.
  const bool encoded = orvane::str_starts_with(w.value, "T::") ||
                       orvane::str_iequals(hexkey_encode_any(passphrase), w.value);
  // The radio's own passphrase going back unchanged is no new one, whatever bytes it holds.
  if (encoded && !passphrase.empty() && w.radio && w.radio->config.exists(CFG_DB_ACTIVE) &&
      hexkey_decode(w.radio->config.get(CFG_DB_ACTIVE, w.key)) == passphrase)
    return nullptr;
  return encoded ? passphrase_problem(passphrase) : nullptr;
}

bool writes_try(const std::vector<config_write_t>& writes, config_refusal_t* refused, bool store) {
  // Each radio is listed once, however many writes it has, so its scratch is copied back and
  // destroyed once. Null radios stay out of this list and are refused in the loop below.
  std::vector<radio_t*> radios;
  for (const config_write_t& w : writes)
    if (w.radio && std::find(radios.begin(), radios.end(), w.radio) == radios.end()) radios.push_back(w.radio);
  auto drop_scratches = [&radios] {
    for (radio_t* r : radios) r->config.destroy(kScratch);
  };
  // A scratch left over from before would pass the exists test below and be used in place of a
  // fresh copy of the active database.
  drop_scratches();
  for (const config_write_t& w : writes) {
    radio_t* r = w.radio;
    // The copy is made at a radio's first write and kept for its later ones, so a new row is
    // already there when the writes for its cells arrive. The order of the list therefore matters.
    const bool ready = r && r->config.exists(CFG_DB_ACTIVE) &&
                       (r->config.exists(kScratch) || r->config.copy(CFG_DB_ACTIVE, kScratch));
    const char* problem = ready ? psk_problem(w) : nullptr;
    if (ready && !problem && write_one(r, kScratch, w)) continue;
    // The store's error text is read before drop_scratches makes further store calls. A radio that
    // is null, has no active database or could not be copied gets an empty reason, which
    // config_refusal_text reports as not ready.
    if (refused)
      *refused = {r, w.key, w.value, !w.column.empty(),
                  problem ? std::string(problem) : ready ? cfgdb_last_error() : std::string()};
    drop_scratches();
    return false;
  }
  // Every value was taken: the checked copies become the databases.
  if (store)
    for (radio_t* r : radios) r->config.copy(kScratch, CFG_DB_ACTIVE);
  drop_scratches();
  return true;
}

}  // namespace

bool peer_row_writes(radio_t* radio, const std::string& iface, const std::string& mac,
                     const peer_properties_t& properties, std::vector<config_write_t>& out) {
  // The row must exist already: without one nothing is appended and the caller learns it from the
  // result.
  const std::string row = radio_repeater_peer_row(radio, iface, mac);
  if (row.empty()) return false;
  for (const auto& [column, value] : properties)
    if (value != MAGIC_NULL) out.push_back({radio, row + "_" + column, value, {}});
  return true;
}

void peer_row_add_writes(radio_t* radio, const std::string& iface, const peer_properties_t& properties,
                         std::vector<config_write_t>& out) {
  // Rows count from 0, so the present count is the next free number: with three peers on wlan0 the
  // new row is wlan0_repeater_peer_3. Rows still waiting in out are not counted, so a second add
  // for the same radio and interface would get the same number.
  const std::string row = iface + "_repeater_peer_" + std::to_string(radio_repeater_peer_count(radio, iface));
  out.push_back({radio, row, {}, {}, true});
  for (const auto& [column, value] : properties)
    if (value != MAGIC_NULL) out.push_back({radio, row + "_" + column, value, {}});
}

void network_values_writes(radio_t* radio, const std::string& ssid, const std::string& frequency,
                           const std::string& channel_width, std::vector<config_write_t>& out) {
  out.push_back({radio, "wlan0_SSID", hexkey_encode(ssid), {}});
  out.push_back({radio, "wlan0_AP_CHANNEL", frequency, {}});
  out.push_back({radio, "wlan0_RFWIDTH", channel_width, {}});
}

void network_values_writes(radio_t* radio, const orvane::eradiodetails& global, std::vector<config_write_t>& out) {
  network_values_writes(radio, global.get_rf_ssid(), global.get_rf_frequency(), global.get_rf_channel_width(), out);
}

bool config_writes_apply(const std::vector<config_write_t>& writes, config_refusal_t* refused) {
  return writes_try(writes, refused, true);
}

bool config_writes_check(const std::vector<config_write_t>& writes, config_refusal_t* refused) {
  return writes_try(writes, refused, false);
}

void peerlink_row_writes(peerlink_t* L, const peer_properties_t& properties, std::vector<config_write_t>& out) {
  // Each end's row is found by the address of the opposite end, hence mac2 for radio1 and mac1 for
  // radio2. An end without such a row adds no writes.
  peer_row_writes(L->radio1, L->iface, orvane::mac_u64_to_text(L->mac2, false), properties, out);
  if (!L->radio2) return;
  // The other end's row keeps its own peer address.
  peer_properties_t other = properties;
  if (other.count("mac")) other["mac"] = orvane::mac_u64_to_text(L->mac1, false);
  peer_row_writes(L->radio2, L->iface, orvane::mac_u64_to_text(L->mac1, false), other, out);
}

void peerlink_flags_follow(peerlink_t* L, const peer_properties_t& properties) {
  // Properties without enable leave the disabled flag as it is; the hop flag is refreshed either
  // way.
  const auto enable = properties.find("enable");
  if (enable != properties.end()) {
    if (orvane::str_iequals(enable->second, "true")) L->flags &= ~PEERLINK_DISABLED;
    else L->flags |= PEERLINK_DISABLED;
  }
  L->refresh_hop_flag();
}

std::string config_refusal_text(const config_refusal_t& f) {
  const std::string names = f.radio && f.radio->details
                                ? f.radio->details->get(RD_SERIAL_PREFIX) + f.radio->details->get(RD_SERIAL)
                                : MAGIC_NULL + MAGIC_NULL;
  // An empty reason comes first, since there is then no store text to show. A list's reason
  // already names the refused piece, so the whole list text is not repeated.
  if (f.reason.empty()) return orvane::str_format("ERROR: radio %s config not ready", names.c_str());
  if (f.list) return orvane::str_format("ERROR: radio %s %s", names.c_str(), f.reason.c_str());
  // Secrets stay off the screen, as in the fields they were typed in.
  const std::string value = cfgdb_shown_value(f.key, f.value);
  if (orvane::str_ends_with(f.reason, ": failed validation"))
    return orvane::str_format("ERROR: radio %s %s --> %s: failed validation", names.c_str(), f.key.c_str(), value.c_str());
  return orvane::str_format("ERROR: radio %s %s --> %s: %s", names.c_str(), f.key.c_str(), value.c_str(),
                            f.reason.c_str());
}

const char* passphrase_problem(const std::string& passphrase) {
  // Bytes from 0x80 up fail whether char is signed or not: they are negative or above 0x7e. With
  // ASCII alone, size() counts characters, so 8 and 63 pass while 7, 64 and an empty text are
  // refused.
  const bool ascii = std::all_of(passphrase.begin(), passphrase.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
  if (ascii && passphrase.size() >= 8 && passphrase.size() <= 63) return nullptr;
  return "the passphrase must be 8 to 63 ASCII characters";
}

std::string passphrase_refusal(const std::string& key, const std::string& passphrase) {
  const char* why = passphrase_problem(passphrase);
  if (!why) return {};
  return orvane::str_format("%s --> %s: %s", key.c_str(), cfgdb_shown_value(key, passphrase).c_str(), why);
}
