#pragma once
// Matching received frames and datagrams against the commands they answer, and parsing the
// discovery answers (versions 1, 2, 3) and the peer list. Every read is bounds-checked: a short
// or malformed answer is refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/conninfo.h"

namespace orvane {

class eradiodetails;

struct peer_record_t {
  uint64_t mac = ~uint64_t{0};
  uint8_t flags = 0;
  uint8_t flag4 = 0;
  int8_t rssi = 127;  // 127: no value
  uint8_t flag5 = 0;
  uint8_t level2 = 127;
  uint16_t rate = 0;  // tenths of Mbps
  uint8_t state = 0;  // 0..4: DISABLED, LISTENING, LEARNING, FORWARDING, BLOCKING
  uint8_t connected = 0;
  uint32_t list_type = 0;
};

struct peer_list_t {
  uint64_t mac = 0;  // answering radio
  std::string key;   // conninfo_key_id of its connection
  uint32_t list_type = 0;
  std::vector<peer_record_t> records;
};

inline constexpr uint32_t PEER_LIST_MAX = 128;
inline constexpr uint32_t PEER_RECORD_SIZE = 11;

// Position after the marker, or 0 when data is not this command. Unstripped data is a whole
// Ethernet frame (EtherType 0x3842, or IPv4/UDP); stripped data starts at the command.
uint32_t epacket_match(const uint8_t* data, uint32_t length, const uint8_t* cmd, uint32_t cmd_len, uint8_t marker,
                       bool stripped, bool* reply, bool* denied);

// items: packet bytes from offset 10. Null for other versions, a connection that is neither raw
// nor UDP, or any malformed item.
std::unique_ptr<eradiodetails> parse_answer(const conninfo_t* conn, uint32_t version, const uint8_t* items,
                                            uint32_t length);
std::unique_ptr<eradiodetails> parse_answer_v2(const conninfo_t* conn, const uint8_t* items, uint32_t length);
std::unique_ptr<eradiodetails> parse_answer_v3(const conninfo_t* conn, const uint8_t* items, uint32_t length);
// answer: the whole "bc" answer from its magic.
std::unique_ptr<eradiodetails> parse_answer_v1(const conninfo_t* conn, const uint8_t* answer, uint32_t length);
// data: packet bytes from offset 11. The version is not looked at.
std::unique_ptr<peer_list_t> parse_peer_list(const conninfo_t* conn, uint32_t version, const uint8_t* data,
                                             uint32_t length);

// A length byte and that many bytes; nothing when they do not fit in `available` bytes.
std::optional<std::string> read_lstring(const uint8_t* bytes, size_t available);
std::string ip_bytes_to_text(const uint8_t* bytes);
std::string mac_bytes_to_text_lc(const uint8_t* bytes);

}  // namespace orvane
