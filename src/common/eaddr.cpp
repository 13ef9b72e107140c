/*
 * Converts IPv4 addresses, MAC addresses and radio serials between text and numbers, and parses
 * comma-separated routes. The MAC functions meet in one 48-bit number: text and byte arrays are
 * turned into it first, and records are filled from it by mac_rec_from_u64. The serial arithmetic
 * works on the same number, with four consecutive MACs to a serial. The IPv4 and MAC readers take
 * partial text and leave zeros for the rest, so strict checking lies in the separate validators,
 * while parse_route checks its own input.
 */
#include "common/eaddr.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "common/estring.h"

namespace orvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At least five digits, zero-padded ("%05llu"), without the process locale.
std::string serial_text(uint64_t serial) {
  // Room for the 20 digits of the largest 64-bit number. to_chars writes no terminating zero, so
  // the string is built up to the end pointer it returns.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, serial);
  std::string digits(buf, r.ptr);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

}  // namespace

uint32_t ip_text_to_u32(std::string_view text) {
  // Reads like scanf("%u.%u.%u.%u"): white space before a number, an optional sign; a number
  // that is missing (and every one after it) counts as 0.
  uint32_t ip = 0;
  std::size_t i = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (i >= text.size() || text[i] != '.') break;
      ++i;
    }
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !is_digit(text[i])) break;
    uint32_t v = 0;
    while (i < text.size() && is_digit(text[i])) v = v * 10 + static_cast<uint32_t>(text[i++] - '0');
    // The arithmetic is unsigned and only the low eight bits are kept below, so -1 becomes 255 and
    // 256 becomes 0.
    if (negative) v = 0u - v;
    ip |= (v & 0xFF) << (8 * octet);
  }
  return ip;
}

std::string ip_u32_to_text(uint32_t ip) {
  std::string out;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) out += '.';
    char buf[4];
    const auto r = std::to_chars(buf, buf + sizeof buf, (ip >> (8 * octet)) & 0xFF);
    out.append(buf, r.ptr);
  }
  return out;
}

bool ip_text_is_valid(std::string_view text, unsigned kind) {
  if (text.size() < 7 || text.size() > 15) return false;
  const std::vector<std::string> pieces = str_split(text, ".", 0);
  if (pieces.size() != 4 || std::count(text.begin(), text.end(), '.') != 3) return false;
  unsigned value[4];
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string& p = pieces[k];
    // Three digits keep the value at 999 or less before the range check. Leading zeros are allowed
    // and read as decimal, so 010 is 10.
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), is_digit)) return false;
    value[k] = 0;
    for (char c : p) value[k] = value[k] * 10 + static_cast<unsigned>(c - '0');
    if (value[k] > 255) return false;
  }
  const unsigned first = value[0];
  const unsigned last = value[3];
  // Only the low byte picks the rule, so 0x102 is judged as 2. A last octet of 0 is refused for
  // kind 0 alone; 255 is refused for kinds 0, 2, 3 and 5.
  switch (kind & 0xFF) {
    case 0:  // host
      return first != 0 && last != 0 && last != 255;
    case 2:  // network
      return first != 0 && last != 255;
    case 3:
    case 5:
      return last != 255;
    default:  // 1 netmask, 4, 6 and above
      return true;
  }
}

uint64_t mac_bytes_to_u64(const uint8_t* bytes) {
  uint64_t v = 0;
  for (int i = 0; i < 6; ++i) v = v << 8 | bytes[i];
  return v;
}

std::string mac_bytes_to_text(const uint8_t* bytes, bool upper) { return bytes_to_hex(bytes, 6, ":", upper); }

uint64_t mac_text_to_u64(std::string_view text) {
  // Like scanf with "%02x:" six times: one or two hex digits a byte; reading stops at the
  // first byte that is not there, and the bytes not read stay 0.
  uint8_t bytes[6] = {};
  std::size_t i = 0;
  for (int b = 0; b < 6; ++b) {
    if (b > 0) {
      if (i >= text.size() || text[i] != ':') break;
      ++i;
    }
    // One digit is enough for a byte, so 1:2 gives 0x010200000000. In 0a1b the first byte takes
    // two digits, no colon follows, and the result is 0x0A0000000000.
    int digits = 0;
    unsigned v = 0;
    while (digits < 2 && i < text.size() && hex_value(text[i]) >= 0) {
      v = v * 16 + static_cast<unsigned>(hex_value(text[i++]));
      ++digits;
    }
    if (digits == 0) break;
    bytes[b] = static_cast<uint8_t>(v);
  }
  return mac_bytes_to_u64(bytes);
}

std::string mac_u64_to_text(uint64_t mac, bool upper) {
  uint8_t bytes[6];
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(mac >> (8 * (5 - i)));
  return mac_bytes_to_text(bytes, upper);
}

void mac_rec_from_u64(uint64_t mac, mac_rec_t* rec, bool upper) {
  // Bits above 47 are dropped first, so that value stays equal to what bytes and text show.
  mac &= 0xFFFFFFFFFFFFull;
  for (int i = 0; i < 6; ++i) rec->bytes[i] = static_cast<uint8_t>(mac >> (8 * (5 - i)));
  rec->value = mac;
  rec->text = mac_bytes_to_text(rec->bytes, upper);
}

void mac_rec_from_text(std::string_view text, mac_rec_t* rec, bool upper) {
  mac_rec_from_u64(mac_text_to_u64(text), rec, upper);
}

void mac_rec_from_bytes(const uint8_t* bytes, mac_rec_t* rec, bool upper) {
  mac_rec_from_u64(mac_bytes_to_u64(bytes), rec, upper);
}

bool mac_text_is_canonical(std::string_view text) {
  // Six pairs of digits and five colons make 17 characters. Digits of either case pass.
  if (text.size() != 17) return false;
  const std::vector<std::string> pieces = str_split(text, ":", 0);
  if (pieces.size() != 6 || std::count(text.begin(), text.end(), ':') != 5) return false;
  return std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) {
    return p.size() == 2 && hex_value(p[0]) >= 0 && hex_value(p[1]) >= 0;
  });
}

// Accepts the beginning of a MAC as well as a whole one: each third character must be a colon and
// the others hex digits. With min_length 0 both an empty text and 02:5e: pass; a min_length of 17
// refuses anything shorter than a full address.
bool mac_text_is_valid(std::size_t min_length, std::string_view text) {
  const std::string lower = str_tolower(text);
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if ((i + 1) % 3 == 0) {
      if (c != ':') return false;
    } else if (!is_digit(c) && !(c >= 'a' && c <= 'f')) {
      return false;
    }
  }
  return min_length == 0 || lower.size() >= min_length;
}

// The origin serial maps to the base MAC and each following serial lies four higher: 13424 gives
// 02:5e:a7:00:00:00 and 13425 gives 02:5e:a7:00:00:04.
uint64_t serial_to_mac(uint64_t serial) { return serial * 4 + (MAC_SERIAL_BASE - MAC_SERIAL_ORIGIN * 4); }
uint64_t serial_to_mac1(uint64_t serial) { return serial_to_mac(serial) + 1; }
uint64_t serial_to_mac2(uint64_t serial) { return serial_to_mac(serial) + 2; }
uint64_t serial_to_mac3(uint64_t serial) { return serial_to_mac(serial) + 3; }

uint32_t mac_to_serial(uint64_t mac) {
  // The shift drops which of the four MACs was given, so all of them yield the same serial. The
  // sum wraps in 32 bits, which also brings back serials under the origin: base minus 4 gives
  // 13423.
  return static_cast<uint32_t>((mac - MAC_SERIAL_BASE) >> 2) + static_cast<uint32_t>(MAC_SERIAL_ORIGIN);
}

std::string mac_to_serial_text(uint64_t mac) { return serial_text(((mac - MAC_SERIAL_BASE) >> 2) + MAC_SERIAL_ORIGIN); }
std::string mac_bytes_to_serial_text(const uint8_t* bytes) { return mac_to_serial_text(mac_bytes_to_u64(bytes)); }

// Rounds down to the first MAC of the group, measured from the base: base + 6 gives base + 4.
uint64_t mac_group_base(uint64_t mac) { return ((mac - MAC_SERIAL_BASE) & ~uint64_t{3}) + MAC_SERIAL_BASE; }
uint64_t mac_group_base1(uint64_t mac) { return mac_group_base(mac) + 1; }
uint64_t mac_group_base2(uint64_t mac) { return mac_group_base(mac) + 2; }
uint64_t mac_group_base3(uint64_t mac) { return mac_group_base(mac) + 3; }
std::string mac_group_base_text(uint64_t mac, bool upper) { return mac_u64_to_text(mac_group_base(mac), upper); }
std::string mac_group_base1_text(uint64_t mac, bool upper) { return mac_u64_to_text(mac_group_base1(mac), upper); }
std::string mac_group_base2_text(uint64_t mac, bool upper) { return mac_u64_to_text(mac_group_base2(mac), upper); }
std::string mac_group_base3_text(uint64_t mac, bool upper) { return mac_u64_to_text(mac_group_base3(mac), upper); }

bool parse_route(const char* text, route_rec_t* rec) {
  if (!rec) return false;
  // Cleared before any check and filled only after the last one, so a refused text leaves no
  // partial route behind.
  std::memset(rec, 0, sizeof *rec);
  if (!text) return false;
  // Looks at 16 bytes at most, so an overlong text is refused without searching for its end. The
  // longest route, 255,255,255,255, has 15 characters and just fits joined with its zero.
  const std::size_t len = strnlen(text, 16);
  if (len < 1 || len > 15) return false;
  const std::string_view t(text, len);
  const std::size_t n = static_cast<std::size_t>(std::count(t.begin(), t.end(), ',')) + 1;
  if (n > 4) return false;

  // Numbers as typed, in the order given.
  std::string typed[4];
  std::size_t k = 0;
  for (char c : t) {
    if (c == ',') {
      if (typed[k].empty()) return false;
      ++k;
    } else if (is_digit(c) && typed[k].size() < 3) {
      typed[k] += c;
    } else {
      return false;
    }
  }
  if (typed[k].empty()) return false;

  // The last number is the destination (fourth place); the others fill from the first.
  std::string place[4] = {"0", "0", "0", "0"};
  uint8_t hop[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    // For 5,7 the 5 goes to the first place and the 7 to the fourth, giving 5,0,0,7 with a count
    // of 2. A single number goes straight to the fourth place.
    const std::size_t at = (i == n - 1) ? 3 : i;
    unsigned v = 0;
    for (char c : typed[i]) v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 255) return false;
    hop[at] = static_cast<uint8_t>(v);
    // The text is kept as typed: 007 stores hop 7 but stays 007 in number and joined.
    place[at] = typed[i];
  }
  const std::string joined = place[0] + "," + place[1] + "," + place[2] + "," + place[3];
  for (int i = 0; i < 4; ++i) {
    rec->hop[i] = hop[i];
    std::memcpy(rec->number[i], place[i].c_str(), place[i].size() + 1);
  }
  rec->count = static_cast<uint8_t>(n);
  std::memcpy(rec->joined, joined.c_str(), joined.size() + 1);
  return true;
}

}  // namespace orvane
