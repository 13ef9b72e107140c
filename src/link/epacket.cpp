/*
 * Turns request parameters into packets held in single zeroed heap blocks, and computes the
 * Internet and UDP checksums. Each request builder lays out its field bytes in wire order and
 * passes them through a text or opcode helper to epacket_new, which sizes the block, writes the
 * parts in sequence and frames the result if the connection is raw. Field bytes are copied, so a
 * builder's own buffers may go once the packet exists. The caller owns the result; null means a
 * failed allocation or an oversized length.
 */
#include "link/epacket.h"

#include "common/eaddr.h"

#include <arpa/inet.h>

#include <cstring>

namespace orvane {

namespace {

inline uint8_t* block_data(epacket* p) { return reinterpret_cast<uint8_t*>(p + 1) + EPACKET_HEAD_ROOM; }

epacket* alloc_packet(uint32_t length) {
  // Zeroed memory is relied on: fields given a length but no data, and the padding of short
  // frames, are not written later and must read as zero.
  void* block = std::calloc(1, sizeof(epacket) + EPACKET_HEAD_ROOM + size_t{length} + EPACKET_TAIL_ROOM);
  if (!block) return nullptr;
  auto* p = static_cast<epacket*>(block);
  p->length = length;
  p->data = block_data(p);
  return p;
}

inline void put_be16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// An IPv4 value holds the first octet in its lowest byte; on the wire it goes first.
inline void put_ipv4(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t ipv4_value(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24;
}

epacket* opcode_packet(const conninfo_t* conn, uint8_t opcode, uint16_t version, const uint8_t* fields = nullptr,
                       uint32_t field_len = 0) {
  return epacket_new_opcode(conn, ecmd.op[opcode], version, -1, fields, field_len);
}

// N is deduced from the array, so the keyword goes out without a terminator: ecmd.bc gives a
// packet of 6 + 2 + 1 = 9 bytes.
template <size_t N>
epacket* text_packet(const conninfo_t* conn, const uint8_t (&keyword)[N], const uint8_t* fields = nullptr,
                     uint32_t field_len = 0) {
  return epacket_new_text(conn, keyword, N, nullptr, 0, MARKER_REQUEST, fields, field_len);
}

// Index, big-endian length, data: the field layout of one burst block.
epacket* burst_block(const conninfo_t* conn, uint8_t opcode, uint16_t version, uint8_t index, const uint8_t* data,
                     uint16_t data_len) {
  const uint32_t n = 3u + data_len;
  auto* fields = static_cast<uint8_t*>(std::calloc(1, n));
  if (!fields) return nullptr;
  fields[0] = index;
  put_be16(fields + 1, data_len);
  if (data && data_len) std::memcpy(fields + 3, data, data_len);
  epacket* p = opcode_packet(conn, opcode, version, fields, n);
  std::free(fields);
  return p;
}

epacket* address_triple(const conninfo_t* conn, const uint8_t* keyword, uint32_t keyword_len, uint32_t address,
                        uint32_t netmask, uint32_t gateway) {
  uint8_t fields[12];
  put_ipv4(fields, address);
  put_ipv4(fields + 4, netmask);
  put_ipv4(fields + 8, gateway);
  return epacket_new_text(conn, keyword, keyword_len, nullptr, 0, MARKER_REQUEST, fields, sizeof fields);
}

}  // namespace

epacket* epacket_new(const conninfo_t* conn, const uint8_t* cmd, uint32_t cmd_len, const uint8_t* extra,
                     uint32_t extra_len, uint8_t marker, int32_t value16, int32_t value8, const uint8_t* fields,
                     uint32_t field_len) {
  // Added up in 64 bits so that large lengths cannot wrap before the check. An opcode packet with
  // 6 field bytes takes 6 + 1 + 1 + 2 + 6 = 16, with the marker at 7, the version at 8 and the
  // fields at 10.
  const uint64_t total64 = uint64_t{6} + cmd_len + extra_len + 1 + (value16 >= 0 ? 2 : 0) + (value8 >= 0 ? 1 : 0) +
                           field_len;
  // Keeps the header and both margins within 32 bits as well, so the cast below loses nothing and
  // framing can add 14 without wrapping.
  if (total64 > UINT32_MAX - sizeof(epacket) - EPACKET_HEAD_ROOM - EPACKET_TAIL_ROOM) return nullptr;
  epacket* p = alloc_packet(static_cast<uint32_t>(total64));
  if (!p) return nullptr;
  uint8_t* w = p->data;
  std::memcpy(w, ecmd.magic, sizeof ecmd.magic);
  w += sizeof ecmd.magic;
  if (cmd_len) std::memcpy(w, cmd, cmd_len);
  w += cmd_len;
  if (extra && extra_len) std::memcpy(w, extra, extra_len);
  w += extra_len;
  *w++ = marker;
  // Only a negative value means absent, so version 0 is still written as two zero bytes.
  if (value16 >= 0) {
    put_be16(w, static_cast<uint32_t>(value16));
    w += 2;
  }
  if (value8 >= 0) *w++ = static_cast<uint8_t>(value8);
  if (fields && field_len) std::memcpy(w, fields, field_len);
  // Framed in place: on a raw connection data now points at the Ethernet header, 14 bytes before
  // the magic. Freeing is unaffected, since it takes the block's own address.
  epacket_wrap_ethernet(conn, p, p);
  return p;
}

epacket* epacket_new_text(const conninfo_t* conn, const uint8_t* keyword, uint32_t keyword_len,
                          const uint8_t* extra, uint32_t extra_len, uint8_t marker, const uint8_t* fields,
                          uint32_t field_len) {
  return epacket_new(conn, keyword, keyword_len, extra, extra_len, marker, -1, -1, fields, field_len);
}

epacket* epacket_new_opcode(const conninfo_t* conn, uint8_t opcode, uint16_t version, int32_t value8,
                            const uint8_t* fields, uint32_t field_len) {
  return epacket_new(conn, &opcode, 1, nullptr, 0, MARKER_REQUEST, version, value8, fields, field_len);
}

void epacket_wrap_ethernet(const conninfo_t* conn, const epacket* pkt, epacket* view) {
  view->length = pkt->length;
  view->data = pkt->data;
  if (!conn || conn->is_udp) return;
  // pkt must not be framed yet; a second pass would step back 14 bytes more and count another
  // header.
  view->data -= ETH_HEADER_LEN;
  view->length += ETH_HEADER_LEN;
  // A 10-byte packet gives a 24-byte frame, raised to 64 with 40 bytes of tail room. Even an empty
  // packet needs only 50 of the 64 available.
  if (view->length < ETH_MIN_FRAME) view->length = ETH_MIN_FRAME;
  put_be16(view->data + 12, ETHERTYPE_ORVANE);
}

epacket* epacket_dup(const epacket* src) {
  if (!src) return nullptr;
  // length and data are taken as they stand, so a framed source yields a copy that begins with its
  // Ethernet header and has fresh head room before it.
  epacket* p = alloc_packet(src->length);
  if (!p) return nullptr;
  if (src->length) std::memcpy(p->data, src->data, src->length);
  return p;
}

epacket* epacket_bc(const conninfo_t* conn) { return text_packet(conn, ecmd.bc); }
epacket* epacket_status(const conninfo_t* conn) { return text_packet(conn, ecmd.status); }
epacket* epacket_rssi(const conninfo_t* conn) { return text_packet(conn, ecmd.rssi); }
epacket* epacket_crashdump(const conninfo_t* conn) { return text_packet(conn, ecmd.crashdump); }

epacket* epacket_config(const conninfo_t* conn, uint32_t address, uint32_t netmask, uint32_t gateway) {
  return address_triple(conn, ecmd.config, sizeof ecmd.config, address, netmask, gateway);
}

epacket* epacket_ethonly(const conninfo_t* conn, uint32_t address, uint32_t netmask, uint32_t gateway) {
  // An unset field falls back to the radio's factory address.
  constexpr uint32_t default_address = ipv4_value(172, 16, 8, 1);
  constexpr uint32_t default_netmask = ipv4_value(255, 255, 0, 0);
  if (address == 0) address = default_address;
  if (gateway == 0) gateway = default_address;
  if (netmask == 0) netmask = default_netmask;
  return address_triple(conn, ecmd.ethonly, sizeof ecmd.ethonly, address, netmask, gateway);
}

epacket* epacket_discover(const conninfo_t* conn) { return opcode_packet(conn, OP_DISCOVER, 3); }
epacket* epacket_get_init(const conninfo_t* conn) { return opcode_packet(conn, OP_GET_INIT, 0); }
epacket* epacket_get_burst(const conninfo_t* conn) { return opcode_packet(conn, OP_GET_BURST, 0); }
epacket* epacket_get_done(const conninfo_t* conn) { return opcode_packet(conn, OP_GET_DONE, 0); }

epacket* epacket_put_init(const conninfo_t* conn, uint32_t total_size, uint16_t block_size) {
  uint8_t fields[6];
  // A total of 1000000 and blocks of 1024 give the bytes 00 0F 42 40 04 00.
  put_be32(fields, total_size);
  put_be16(fields + 4, block_size);
  return opcode_packet(conn, OP_PUT_INIT, 2, fields, sizeof fields);
}

epacket* epacket_put_burst_init(const conninfo_t* conn, uint8_t block_count) {
  return opcode_packet(conn, OP_PUT_BURST_INIT, 0, &block_count, 1);
}

epacket* epacket_put_burst(const conninfo_t* conn, uint8_t block_index, const uint8_t* data, uint16_t data_len) {
  return burst_block(conn, OP_PUT_BURST, 1, block_index, data, data_len);
}

epacket* epacket_put_burst_done(const conninfo_t* conn) { return opcode_packet(conn, OP_PUT_BURST_DONE, 1); }

epacket* epacket_put_tx_done(const conninfo_t* conn, const char* digest, uint32_t digest_len) {
  return opcode_packet(conn, OP_PUT_TX_DONE, 0, reinterpret_cast<const uint8_t*>(digest), digest_len);
}

epacket* epacket_swupdate_init(const conninfo_t* conn, uint32_t total_size, uint16_t block_size, const char* model,
                               uint8_t model_len) {
  // Four bytes of size, two of block size, one of model length, the model and a terminator: a
  // 3-character model gives 8 + 3 = 11.
  const uint32_t n = 8u + model_len;
  auto* fields = static_cast<uint8_t*>(std::calloc(1, n));
  if (!fields) return nullptr;
  put_be32(fields, total_size);
  put_be16(fields + 4, block_size);
  fields[6] = model_len;
  if (model && model_len) std::memcpy(fields + 7, model, model_len);
  // fields[7 + model_len] stays 0: the radio reads the model as a C string.
  epacket* p = opcode_packet(conn, OP_SWUPDATE_INIT, 1, fields, n);
  std::free(fields);
  return p;
}

epacket* epacket_swupdate_burst_init(const conninfo_t* conn, uint8_t block_count) {
  return opcode_packet(conn, OP_SWUPDATE_BURST_INIT, 0, &block_count, 1);
}

epacket* epacket_swupdate_burst(const conninfo_t* conn, uint8_t block_index, const uint8_t* data,
                                uint16_t data_len) {
  return burst_block(conn, OP_SWUPDATE_BURST, 0, block_index, data, data_len);
}

epacket* epacket_swupdate_burst_done(const conninfo_t* conn) {
  return opcode_packet(conn, OP_SWUPDATE_BURST_DONE, 0);
}

epacket* epacket_swupdate_tx_done(const conninfo_t* conn, const char* digest, uint32_t digest_len) {
  return opcode_packet(conn, OP_SWUPDATE_TX_DONE, 0, reinterpret_cast<const uint8_t*>(digest), digest_len);
}

epacket* epacket_set_ip(const conninfo_t* conn, const char* address_text) {
  uint8_t fields[4];
  put_ipv4(fields, ip_text_to_u32(address_text ? address_text : ""));
  return opcode_packet(conn, OP_SET_IP, 0, fields, sizeof fields);
}

epacket* epacket_peers(const conninfo_t* conn) { return opcode_packet(conn, OP_PEERS, 0); }

uint16_t inet_checksum(uint16_t prev, const uint8_t* data, size_t len) {
  // prev is a finished checksum, so it is complemented back into the running sum; 0xFFFF becomes
  // 0.
  uint32_t sum = static_cast<uint16_t>(~ntohs(prev));
  auto add = [&sum](uint32_t word) {
    sum += word;
    // Both terms are at most 0xFFFF, so one subtraction is enough to fold the carry back in:
    // 0xFFFF + 2 = 0x10001 becomes 2.
    if (sum >= 0x10000) sum -= 0xFFFF;
  };
  size_t i = 0;
  for (; i + 1 < len; i += 2) add(uint32_t{data[i]} << 8 | data[i + 1]);
  // An odd last byte is the high half of a word padded with zero: 12 34 56 sums to 0x1234 + 0x5600
  // = 0x6834 and yields 0x97CB. When calls are chained, only the last piece may have an odd
  // length.
  if (i < len) add(uint32_t{data[i]} << 8);
  return htons(static_cast<uint16_t>(~sum));
}

uint16_t udp_checksum(const uint8_t* ip_header, const uint8_t* udp_header, const uint8_t* data, size_t len) {
  // The UDP length counts twice, in the pseudo-header and in the header itself. The header's
  // checksum field is left out, which equals counting it as zero. 18 bytes is even, so data starts
  // on a word boundary.
  uint8_t pseudo[18];
  std::memcpy(pseudo, ip_header + 12, 8);  // source and destination address
  pseudo[8] = 0;
  pseudo[9] = ip_header[9];               // protocol
  std::memcpy(pseudo + 10, udp_header + 4, 2);  // UDP length
  std::memcpy(pseudo + 12, udp_header, 6);      // source port, destination port, length
  const uint16_t head = inet_checksum(0xFFFF, pseudo, sizeof pseudo);
  return inet_checksum(head, data, len);
}

}  // namespace orvane
