/*
 * Keeps the status bits of a link in step with the repeater-peer rows stored at its two ends, and
 * supplies the keys and default properties that new rows start with. The refresh methods look up
 * each end's row by the MAC of the opposite end and change one bit of flags each. The default key
 * is a single text for the whole program behind a mutex: peer_link_key_set checks it before
 * storing, and repeater_peer_defaults copies its start into new rows. The hexkey functions turn
 * raw bytes into "H::" text and back.
 */
#include "model/peerlink.h"

#include "common/eaddr.h"
#include "common/estring.h"
#include "model/radio.h"
#include "model/repeater_peer.h"
#include "radio/rd_vocab.h"

#include <mutex>

namespace {

// Guards key_setting. Readers get a copy made under the lock, so nobody keeps a reference into the
// shared text.
std::mutex key_lock;
std::string key_setting = PEER_LINK_KEY_DEFAULT;

bool hop_not_one(radio_t* radio, const std::string& iface, uint64_t mac) {
  const peer_properties_t row = radio_repeater_peer_get(radio, iface, orvane::mac_u64_to_text(mac, false));
  const auto it = row.find("hop");
  // The hop is compared as text, so "01" also counts as not one hop.
  return it == row.end() || it->second != "1";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string encode(const std::string& bytes) {
  std::string out = "H::";
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ':';
    // Without the unsigned cast a byte such as 0xE8 could be negative where char is signed, and
    // the shift would index before the digit table.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

void peerlink_t::refresh_hop_flag() {
  const bool a = hop_not_one(radio1, iface, mac2);
  // A link whose second radio is not known yet is judged by the first end alone.
  const bool b = radio2 ? hop_not_one(radio2, iface, mac1) : false;
  flags = (a || b) ? (flags | PEERLINK_NOT_SINGLE_HOP) : (flags & ~PEERLINK_NOT_SINGLE_HOP);
}

void peerlink_t::refresh_enable_flag() {
  for (radio_t* end : {radio1, radio2}) {
    if (!end) continue;
    const peer_properties_t row =
        radio_repeater_peer_get(end, iface, orvane::mac_u64_to_text(end == radio1 ? mac2 : mac1, false));
    const auto it = row.find("enable");
    if (it == row.end()) continue;
    // Every text other than "true" in whatever case, such as "1" or an empty one, marks the link
    // disabled.
    if (orvane::str_iequals(it->second, "true")) flags &= ~PEERLINK_DISABLED;
    else flags |= PEERLINK_DISABLED;
    // The first end that has the property decides; going on would let the other end's row
    // overwrite the answer.
    return;
  }
}

bool peer_link_key_valid(const std::string& hex_text) {
  // n bytes take 3n - 1 characters: "5a" has 2, 32 bytes have 95. The remainder test therefore
  // refuses a trailing ":" ("5a:" has 3) and a half byte at the end.
  if (hex_text.empty() || hex_text.size() > 32 * 3 - 1 || hex_text.size() % 3 != 2) return false;
  for (std::size_t i = 0; i < hex_text.size(); ++i) {
    const bool separator = i % 3 == 2;
    if (separator ? hex_text[i] != ':' : hex_value(hex_text[i]) < 0) return false;
  }
  return true;
}

std::string peer_link_key() {
  std::lock_guard<std::mutex> g(key_lock);
  return key_setting;
}

bool peer_link_key_set(const std::string& hex_text) {
  if (!peer_link_key_valid(hex_text)) return false;
  std::lock_guard<std::mutex> g(key_lock);
  key_setting = orvane::str_tolower(hex_text);
  return true;
}

std::map<std::string, std::string> repeater_peer_defaults(radio_t* radio, std::string mac) {
  std::map<std::string, std::string> p;
  // The null marker is recognised by its exact text, so it is passed on unchanged.
  if (mac != MAGIC_NULL) mac = orvane::str_tolower(mac);
  const std::string base = radio && radio->details ? radio->details->get(RD_MODEL_BASE) : MAGIC_NULL;
  // New rows take the first 16 bytes of the setting, the length of a "CCMP" key.
  const std::string key = peer_link_key().substr(0, 16 * 3 - 1);
  if (base == "k41e") {
    p = {{"mac", mac}, {"hop", "1"}, {"keytype", "CCMP"}, {"key", key}, {"rates", ""}, {"enable", "true"}};
  } else if (base == "k63a") {
    p = {{"batchacks", "false"},
         {"bridgedev", "br0"},
         {"cost", "100"},
         {"enable", "true"},
         {"force40mhz", "false"},
         {"hop", "1"},
         {"htrates", ""},
         {"ht", "true"},
         {"key", key},
         {"keytype", "CCMP"},
         {"mac", mac},
         {"prio", "15"},
         {"rates", ""},
         {"throttlemode", "0"},
         {"inthrottletarget", "70000"},
         {"inthrottleceiling", "72000"},
         {"outthrottletarget", "70000"},
         {"outthrottleceiling", "72000"},
         {"timeout", "10000"},
         {"linkthresholdmode", "0"},
         {"linkupsignalthreshold", "-80"},
         {"linkuppacketcount", "5"},
         {"linkdownsignalthreshold", "-85"},
         {"linkdownpacketcount", "20"},
         {"linkmaxpacketlost", "50"},
         {"static", "false"}};
  } else if (base == "k52") {
    p = {{"mac", mac}, {"hop", "1"}, {"enable", "true"}, {"fixed", "false"}, {"unicast", "false"}};
  }
  // A model base without a branch above gives an empty map.
  return p;
}

int keytype_key_length(const std::string& keytype) {
  static const std::pair<const char*, int> lengths[] = {{"none", 0},  {"wep64", 5}, {"wep128", 13},
                                                        {"tkip", 32}, {"ccmp", 16}, {"ccmp256", 32}};
  for (const auto& [name, length] : lengths)
    if (orvane::str_iequals(keytype, name)) return length;
  return 0;
}

bool keytype_key_valid(const std::string& keytype, std::string& key) {
  orvane::str_replace_all(key, " ", "");
  orvane::str_replace_all(key, ":*$", "");
  const int n = keytype_key_length(keytype);
  // An unknown key type has length 0 just like "none", so it accepts an empty key and nothing
  // else.
  if (n == 0) return key.empty();
  // Length alone decides: "ccmp" has n = 16 and asks for 47 characters. The key stays stripped
  // even when the answer is false.
  return key.size() == static_cast<std::size_t>(3 * n - 1);
}

std::string hexkey_encode(const std::string& bytes) {
  if (bytes.size() > 32) return MAGIC_NULL;
  return encode(bytes);
}

// The same form without the 32-byte limit, so the null marker is never returned.
std::string hexkey_encode_any(const std::string& bytes) { return encode(bytes); }

std::string hexkey_decode(const std::string& text) {
  if (orvane::str_starts_with(text, "H::")) {
    std::string out;
    // Groups are found by position, not by their ":". "H::5A:0C" is read at 3 and 6, so each group
    // before the last needs two digits to keep the later ones aligned.
    for (std::size_t pos = 3; text.size() > 3 && pos < text.size(); pos += 3) {
      // The group's leading hex digits; a group that does not begin with one is skipped.
      int v = hex_value(text[pos]);
      if (v < 0) continue;
      // A digit without a second one stands for its own value: "A" gives 10.
      if (pos + 1 < text.size() && hex_value(text[pos + 1]) >= 0) v = v * 16 + hex_value(text[pos + 1]);
      out += static_cast<char>(v & 0xFF);
    }
    return out;
  }
  if (orvane::str_starts_with(text, "T::")) return text.substr(3);
  return {};
}
