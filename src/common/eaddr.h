#pragma once
// IPv4 and MAC text/value conversions, the serial <-> MAC rule and repeater route texts.
// The conversions do not validate: callers check user text with the validators first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// IPv4: the first octet of the dotted text is the lowest byte.
uint32_t ip_text_to_u32(std::string_view text);
std::string ip_u32_to_text(uint32_t ip);
// kind (low byte): 0 host, 1 netmask, 2 network; see the .cpp for the full table.
bool ip_text_is_valid(std::string_view text, unsigned kind);

// MAC: six bytes in text order; the u64 holds the first byte in bits 40-47.
struct mac_rec_t {
  uint8_t bytes[6];
  uint64_t value;
  std::string text;
};

uint64_t mac_bytes_to_u64(const uint8_t* bytes);
std::string mac_bytes_to_text(const uint8_t* bytes, bool upper);
uint64_t mac_text_to_u64(std::string_view text);
std::string mac_u64_to_text(uint64_t mac, bool upper);
void mac_rec_from_text(std::string_view text, mac_rec_t* rec, bool upper);
void mac_rec_from_u64(uint64_t mac, mac_rec_t* rec, bool upper);
void mac_rec_from_bytes(const uint8_t* bytes, mac_rec_t* rec, bool upper);
bool mac_text_is_canonical(std::string_view text);
bool mac_text_is_valid(std::size_t min_length, std::string_view text);

// Serial <-> MAC: four MACs per radio (eth0, eth1, wlan0, wlan1) from the maker's base.
constexpr uint64_t MAC_SERIAL_BASE = 0x025EA7000000ull;
constexpr uint64_t MAC_SERIAL_ORIGIN = 13424;

uint64_t serial_to_mac(uint64_t serial);
uint64_t serial_to_mac1(uint64_t serial);
uint64_t serial_to_mac2(uint64_t serial);
uint64_t serial_to_mac3(uint64_t serial);
uint32_t mac_to_serial(uint64_t mac);
std::string mac_to_serial_text(uint64_t mac);
std::string mac_bytes_to_serial_text(const uint8_t* bytes);
uint64_t mac_group_base(uint64_t mac);
uint64_t mac_group_base1(uint64_t mac);
uint64_t mac_group_base2(uint64_t mac);
uint64_t mac_group_base3(uint64_t mac);
std::string mac_group_base_text(uint64_t mac, bool upper);
std::string mac_group_base1_text(uint64_t mac, bool upper);
std::string mac_group_base2_text(uint64_t mac, bool upper);
std::string mac_group_base3_text(uint64_t mac, bool upper);

// Repeater route "a,b,c,d": the last number is always the fourth hop (the destination).
struct route_rec_t {
  uint8_t hop[4];
  uint8_t count;        // numbers given, 1-4
  char number[4][4];    // as typed; "0" where no number was given
  char joined[16];      // "%s,%s,%s,%s" of the four number texts
};

// False (and an all-zero record) for anything but one to four numbers 0-255 of 1-3 digits.
bool parse_route(const char* text, route_rec_t* rec);

}  // namespace orvane
