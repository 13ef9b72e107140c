#pragma once
// A peer link between two radios that hold repeater-peer rows for each other. The network window
// creates and owns its links; history entries only point at them.

#include <cstdint>
#include <map>
#include <string>

class radio_t;

inline constexpr uint32_t PEERLINK_SELECTED = 0x1;
inline constexpr uint32_t PEERLINK_DISABLED = 0x2;
inline constexpr uint32_t PEERLINK_NOT_SINGLE_HOP = 0x4;

class peerlink_t {
 public:
  peerlink_t() = default;
  ~peerlink_t() = default;
  peerlink_t(const peerlink_t&) = delete;
  peerlink_t& operator=(const peerlink_t&) = delete;

  // Bit 0x4 from the hop property of the rows of both ends (a missing row counts as not "1").
  void refresh_hop_flag();
  // Bit 0x2 from the "enable" property of the first end's row (else the second's); a link whose
  // rows say nothing stays as it is.
  void refresh_enable_flag();

  radio_t* radio1 = nullptr;
  uint64_t mac1 = 0;
  radio_t* radio2 = nullptr;  // null until a radio of the network has the peer MAC
  uint64_t mac2 = 0;
  std::string iface;
  uint32_t flags = 0;
};

// The default key of new repeater peers: a setting of the program, hex bytes joined by ":" (up to
// 32 bytes). New rows take its first 16 bytes.
inline const std::string PEER_LINK_KEY_DEFAULT = "5a:0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a";
std::string peer_link_key();
// A text that is not 1 to 32 hex bytes joined by ":" is refused (false) and the setting kept.
bool peer_link_key_set(const std::string& hex_text);
bool peer_link_key_valid(const std::string& hex_text);

// The properties of a new repeater peer of the radio for the MAC, by its model base.
std::map<std::string, std::string> repeater_peer_defaults(radio_t* radio, std::string mac);
int keytype_key_length(const std::string& keytype);
// Removes spaces and ":*$" from key (in place); true when its length suits the key type.
bool keytype_key_valid(const std::string& keytype, std::string& key);
// "H::" and the bytes as upper-case hex joined by ":"; the null marker over 32 bytes.
std::string hexkey_encode(const std::string& bytes);
std::string hexkey_encode_any(const std::string& bytes);
// "H::" hex or "T::" text back to bytes; anything else gives the empty text.
std::string hexkey_decode(const std::string& text);
