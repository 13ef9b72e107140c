#pragma once
// Request and answer packets of the radio protocol, their Ethernet framing and the request builders.
//
// A packet is "orvane" + command (+ "reply" in text answers) + marker (+ 16-bit version for
// opcodes) + fields. It travels as the payload of an Ethernet frame of EtherType 0x3842 or as a
// whole UDP datagram (port 14402).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "link/conninfo.h"

namespace orvane {

// One calloc'ed block: this header, HEAD_ROOM bytes, the packet, TAIL_ROOM zero bytes.
// A frame view has the same shape but is a local pointing into such a block.
struct epacket {
  uint32_t length;
  uint8_t* data;
};

inline constexpr uint32_t EPACKET_HEAD_ROOM = 42;  // Ethernet + IPv4 + UDP headers
inline constexpr uint32_t EPACKET_TAIL_ROOM = 64;  // zero padding for short frames
inline constexpr uint32_t ETH_HEADER_LEN = 14;
inline constexpr uint32_t ETH_MIN_FRAME = 64;
inline constexpr uint16_t ETHERTYPE_ORVANE = 0x3842;
inline constexpr uint16_t ETHERTYPE_IPV4 = 0x0800;
inline constexpr uint16_t ETHERTYPE_CRASHDUMP = 0xDEAD;
inline constexpr uint16_t ORVANE_UDP_PORT = 14402;
inline constexpr uint8_t MARKER_REQUEST = 255;
inline constexpr uint8_t MARKER_ALT = 254;

// Releases a packet from a builder or epacket_dup (one free of the whole block).
inline void epacket_free(epacket* p) { std::free(p); }
struct epacket_deleter {
  void operator()(epacket* p) const { epacket_free(p); }
};
using epacket_ptr = std::unique_ptr<epacket, epacket_deleter>;

// The protocol vocabulary. Opcodes sit at the position equal to their value, so op[OP_PEERS]
// is the byte 0x14.
struct ecommand_table_t {
  uint8_t magic[6];
  uint8_t reply[5];
  uint8_t bc[2];
  uint8_t config[6];
  uint8_t ethonly[7];
  uint8_t status[6];
  uint8_t rssi[4];
  uint8_t crashdump[9];
  uint8_t op[0x15];
};

inline constexpr ecommand_table_t ecmd = {
    {'o', 'r', 'v', 'a', 'n', 'e'},
    {'r', 'e', 'p', 'l', 'y'},
    {'b', 'c'},
    {'c', 'o', 'n', 'f', 'i', 'g'},
    {'e', 't', 'h', 'o', 'n', 'l', 'y'},
    {'s', 't', 'a', 't', 'u', 's'},
    {'r', 's', 's', 'i'},
    {'c', 'r', 'a', 's', 'h', 'd', 'u', 'm', 'p'},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
     0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14},
};

enum ecmd_opcode : uint8_t {
  OP_DISCOVER = 0x01,
  OP_GET_INIT = 0x02,
  OP_GET_BURST = 0x03,
  OP_GET_DONE = 0x04,
  OP_PUT_INIT = 0x05,
  OP_PUT_BURST = 0x06,
  OP_PUT_BURST_DONE = 0x07,
  OP_SWUPDATE_INIT = 0x08,
  OP_SWUPDATE_BURST_INIT = 0x09,
  OP_SWUPDATE_BURST = 0x0a,
  OP_SWUPDATE_BURST_DONE = 0x0b,
  OP_SWUPDATE_TX_DONE = 0x0c,
  OP_PUT_BURST_INIT = 0x0d,
  OP_PUT_TX_DONE = 0x0e,
  OP_SET_IP = 0x10,
  OP_PEERS = 0x14,
};

// Offsets in a packet (from the magic).
inline constexpr uint32_t EPACKET_CMD_OFFSET = 6;
inline constexpr uint32_t EPACKET_VERSION_OFFSET = 8;  // opcode packets
inline constexpr uint32_t EPACKET_FIELDS_OFFSET = 10;  // opcode packets; result code in answers

// Building blocks. value16 / value8 < 0 mean "not present". Null on allocation failure.
epacket* epacket_new(const conninfo_t* conn, const uint8_t* cmd, uint32_t cmd_len, const uint8_t* extra,
                     uint32_t extra_len, uint8_t marker, int32_t value16, int32_t value8,
                     const uint8_t* fields, uint32_t field_len);
epacket* epacket_new_text(const conninfo_t* conn, const uint8_t* keyword, uint32_t keyword_len,
                          const uint8_t* extra, uint32_t extra_len, uint8_t marker, const uint8_t* fields,
                          uint32_t field_len);
epacket* epacket_new_opcode(const conninfo_t* conn, uint8_t opcode, uint16_t version, int32_t value8,
                            const uint8_t* fields, uint32_t field_len);

// Fills view from pkt; for a raw connection (non-null, not UDP) the view becomes the Ethernet
// frame in the packet's head room, padded to 64 bytes, EtherType set, MACs left for the sender.
// view may be pkt itself.
void epacket_wrap_ethernet(const conninfo_t* conn, const epacket* pkt, epacket* view);

// Copy of length/data into a fresh block with head and tail room; not wrapped.
epacket* epacket_dup(const epacket* src);

// Request builders: with a raw connection the result is already the frame.
epacket* epacket_bc(const conninfo_t* conn);
epacket* epacket_config(const conninfo_t* conn, uint32_t address, uint32_t netmask, uint32_t gateway);
epacket* epacket_ethonly(const conninfo_t* conn, uint32_t address, uint32_t netmask, uint32_t gateway);
epacket* epacket_status(const conninfo_t* conn);
epacket* epacket_rssi(const conninfo_t* conn);
epacket* epacket_crashdump(const conninfo_t* conn);
epacket* epacket_discover(const conninfo_t* conn);
epacket* epacket_get_init(const conninfo_t* conn);
epacket* epacket_get_burst(const conninfo_t* conn);
epacket* epacket_get_done(const conninfo_t* conn);
epacket* epacket_put_init(const conninfo_t* conn, uint32_t total_size, uint16_t block_size);
epacket* epacket_put_burst_init(const conninfo_t* conn, uint8_t block_count);
epacket* epacket_put_burst(const conninfo_t* conn, uint8_t block_index, const uint8_t* data, uint16_t data_len);
epacket* epacket_put_burst_done(const conninfo_t* conn);
epacket* epacket_put_tx_done(const conninfo_t* conn, const char* digest, uint32_t digest_len);
epacket* epacket_swupdate_init(const conninfo_t* conn, uint32_t total_size, uint16_t block_size,
                               const char* model, uint8_t model_len);
epacket* epacket_swupdate_burst_init(const conninfo_t* conn, uint8_t block_count);
epacket* epacket_swupdate_burst(const conninfo_t* conn, uint8_t block_index, const uint8_t* data,
                                uint16_t data_len);
epacket* epacket_swupdate_burst_done(const conninfo_t* conn);
epacket* epacket_swupdate_tx_done(const conninfo_t* conn, const char* digest, uint32_t digest_len);
epacket* epacket_set_ip(const conninfo_t* conn, const char* address_text);
epacket* epacket_peers(const conninfo_t* conn);

// RFC 1071 sum continued from prev (network order; 0xFFFF starts afresh), result in network order.
uint16_t inet_checksum(uint16_t prev, const uint8_t* data, size_t len);
// RFC 768 checksum over pseudo-header, UDP header fields and data; ip_header is the 20-byte
// IPv4 header, udp_header the 8-byte UDP header. Result in network order.
uint16_t udp_checksum(const uint8_t* ip_header, const uint8_t* udp_header, const uint8_t* data, size_t len);

}  // namespace orvane
