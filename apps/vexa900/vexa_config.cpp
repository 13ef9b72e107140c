/*
 * Converts a radio configuration between the in-memory record, a checksummed message of
 * type-length-value records, and console text. The table kFields drives encoding and decoding: a
 * field's index is its id in the message, and its type, width and offset say how the value is laid
 * out and where it lives in the record. Encoding sizes the buffer, writes the fields in id order
 * and computes the checksum last; decoding verifies the checksum before it walks the records.
 * Fields absent from a message keep what the caller's record held, so that record must be filled
 * before decoding.
 */
#include "vexa_config.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "common/echecksum.h"
#include "vexa_bytes.h"

namespace {

using namespace vexa_bytes;

// One row of the built-in table. The length is the width in the message, which for blocks can
// differ from the width in memory; min and max are only handed on to the descriptor table, and
// neither encoding nor decoding compares values with them.
struct field_spec {
  const char* name;
  uint16_t type;
  uint16_t length;
  int32_t min;
  int32_t max;
  std::size_t offset;
};

// Takes name and offset from the same member, so the two cannot drift apart. Limits go through
// int32_t: 0xFFFFFFFE is kept as -2 and 0xFFFFFFFF as -1, so whoever compares an unsigned field
// must cast them back to uint32_t.
#define VEXA_FIELD(n, t, l, mn, mx) {#n, t, l, static_cast<int32_t>(mn), static_cast<int32_t>(mx), offsetof(vexa_config_t, n)}

// The position of a row is the field's id in the message. Inserting or reordering rows would
// renumber the fields after them and make existing messages decode into the wrong members or fail
// on the type.
constexpr field_spec kFields[VEXA_FIELD_COUNT] = {
    VEXA_FIELD(net_ip, 4, 4, 0, 0xFFFFFFFEu),
    VEXA_FIELD(net_gateway, 4, 4, 0, 0xFFFFFFFEu),
    VEXA_FIELD(net_netmask, 4, 4, 0, 0xFFFFFFFFu),
    VEXA_FIELD(radioid, 8, 12, 0, 0),
    VEXA_FIELD(sdi_baud, 5, 4, 2400, 1000000),
    VEXA_FIELD(sdi_termtimer, 4, 4, 0, 5000),
    VEXA_FIELD(rf_retries, 6, 4, 0, 99),
    VEXA_FIELD(net_arpproxy, 0, 1, 0, 1),
    VEXA_FIELD(net_tcp_mss, 6, 4, 128, 1460),
    VEXA_FIELD(net_tcp_window, 6, 4, 128, 6144),
    VEXA_FIELD(sdi_parity, 6, 4, 0, 2),
    VEXA_FIELD(sdi_databits, 6, 4, 7, 8),
    VEXA_FIELD(sdi_stopbits, 6, 4, 1, 2),
    VEXA_FIELD(passphrase, 8, 65, 0, 0),
    VEXA_FIELD(rf_mode, 0, 1, 0, 3),
    VEXA_FIELD(rf_dwell_time, 5, 4, 24000, 1000000),
    VEXA_FIELD(net_multicast, 0, 1, 0, 1),
    VEXA_FIELD(net_netbios, 0, 1, 0, 1),
    VEXA_FIELD(rf_fragmentation, 6, 4, 128, 4000),
    VEXA_FIELD(ip_access_list, 7, 384, 0, 0),
    VEXA_FIELD(rf_buf_count, 4, 4, 1, 70),
    VEXA_FIELD(rf_cs_level, 6, 4, -130, 0),
    VEXA_FIELD(rf_unicast_mode, 0, 1, 0, 1),
    VEXA_FIELD(rf_crypto, 0, 1, 0, 1),
    VEXA_FIELD(net_tcp_keepalive_proxy, 0, 1, 0, 1),
    VEXA_FIELD(rf_hopping, 0, 1, 0, 1),
    VEXA_FIELD(rf_channel, 0, 1, 1, 13),
    VEXA_FIELD(rf_slottime, 4, 4, 0, 0xFFFFFFFFu),
    VEXA_FIELD(rf_backoff, 4, 4, 0, 0xFFFFFFFFu),
    VEXA_FIELD(sdi_udp_port, 2, 2, 1024, 65535),
    VEXA_FIELD(sdi_dest_ips, 7, 200, 0, 0),
    VEXA_FIELD(sdi_enabled, 0, 1, 0, 1),
    VEXA_FIELD(sdi_hops, 0, 1, 1, 255),
    VEXA_FIELD(sdi_max_packet_size, 2, 2, 1, 1024),
    VEXA_FIELD(rf_peer_timeout, 4, 4, 0, 0xFFFFFFFFu),
    VEXA_FIELD(rf_peer_drop, 4, 4, 0, 0xFFFFFFFFu),
    VEXA_FIELD(rf_network_id, 0, 1, 0, 255),
    VEXA_FIELD(discover_only, 0, 1, 0, 1),
    VEXA_FIELD(net_ip_access_list_enable, 0, 1, 0, 1),
    VEXA_FIELD(net_ipv6, 0, 1, 0, 1),
    VEXA_FIELD(rf_distance, 4, 4, 0, 100),
    VEXA_FIELD(rf_alignment_len, 4, 4, 128, 1500),
    VEXA_FIELD(modbus_little_endian, 0, 1, 0, 1),
    VEXA_FIELD(static_arps, 7, 1000, 0, 0),
    VEXA_FIELD(reset_interval, 4, 4, 0, 0xFFFFFFFFu),
};
#undef VEXA_FIELD

// Indexes of the three block rows in kFields, counted from 0. They have to follow the table if it
// changes, since the block branches of the encoder and the decoder pick the layout by them.
constexpr uint16_t kIdAccessList = 19;
constexpr uint16_t kIdDestIps = 30;
constexpr uint16_t kIdStaticArps = 43;

// The id is not checked here; callers keep it below VEXA_FIELD_COUNT.
uint8_t* field_ptr(vexa_config_t& r, uint32_t id) { return reinterpret_cast<uint8_t*>(&r) + kFields[id].offset; }
const uint8_t* field_ptr(const vexa_config_t& r, uint32_t id) {
  return reinterpret_cast<const uint8_t*>(&r) + kFields[id].offset;
}

// Characters of a text field, never past its storage.
uint32_t text_length(const vexa_config_t& r, uint32_t id) {
  return static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(field_ptr(r, id)), kFields[id].length));
}

uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d;
}

// The format must hold exactly four %hhu conversions, which receive the octets from the most
// significant down.
void print_ip(std::FILE* out, const char* format, uint32_t v) {
  std::fprintf(out, format, static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
               static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v));
}

}  // namespace

const char* vexa_field_name(uint32_t id) { return id < VEXA_FIELD_COUNT ? kFields[id].name : nullptr; }

// Clearing the whole table also empties the tag, which stays empty until a message has been
// decoded into the table.
void vexa_field_table_init(vexa_field_table_t& table) {
  std::memset(&table, 0, sizeof table);
  table.count = VEXA_FIELD_COUNT;
  for (uint16_t id = 0; id < VEXA_FIELD_COUNT; ++id)
    table.fields[id] = {id, kFields[id].type, kFields[id].length, kFields[id].min, kFields[id].max};
}

// Clearing comes first because several fields, among them radioid, net_multicast and static_arps,
// are not assigned below and rely on being zero. It also supplies the terminator that the
// passphrase copy leaves out.
void vexa_config_defaults(vexa_config_t& r, uint32_t serial) {
  std::memset(&r, 0, sizeof r);
  r.net_ip = ip(172, 16, 8, static_cast<uint8_t>(100 + serial % 100));
  r.net_gateway = ip(172, 16, 8, 1);
  r.net_netmask = ip(255, 255, 0, 0);
  r.sdi_baud = 19200;
  r.sdi_termtimer = 10;
  r.rf_retries = 7;
  r.net_arpproxy = 0;
  r.net_tcp_mss = 1460;
  r.net_tcp_window = 6144;
  r.sdi_parity = 0;
  r.sdi_databits = 8;
  r.sdi_stopbits = 1;
  std::memcpy(r.passphrase, "brusk", 5);
  r.rf_mode = 1;
  r.rf_dwell_time = 13714;  // below the descriptor's minimum; taken as it is
  r.rf_fragmentation = 4000;
  // Type 3 is a netmask entry, so the third member holds a mask rather than the end of a range.
  r.ip_access_list[0] = {3, ip(172, 16, 0, 0), ip(255, 255, 0, 0)};
  r.rf_buf_count = 6;
  r.rf_cs_level = -80;
  r.rf_unicast_mode = 1;
  r.rf_crypto = 1;
  r.net_tcp_keepalive_proxy = 1;
  r.rf_hopping = 0;
  r.rf_channel = 7;
  r.rf_slottime = 200;
  r.rf_backoff = 200;
  r.sdi_udp_port = 1412;
  r.sdi_dest_ips[0] = ip(224, 0, 0, 1);
  r.sdi_hops = 1;
  r.sdi_max_packet_size = 1024;
  r.rf_peer_timeout = 1800;
  r.rf_peer_drop = 20;
  r.rf_alignment_len = 1500;
  r.modbus_little_endian = 1;
}

// Adds the header, six bytes of record head per field and the value widths, then rounds up to a
// multiple of 16. With the defaults that is 45 + 45 * 6 + 1692 bytes of fixed-width values + 5
// passphrase characters = 2012, rounded to 2016.
uint32_t vexa_config_size(const vexa_config_t& r) {
  uint32_t size = VEXA_HEADER_SIZE;
  for (uint32_t id = 0; id < VEXA_FIELD_COUNT; ++id) {
    uint32_t length = kFields[id].length;
    if (kFields[id].type == VEXA_TYPE_TEXT) {
      const uint8_t* text = field_ptr(r, id);
      length = 0;
      // Counts non-zero bytes over the whole storage, while the encoder stops at the first zero.
      // The count can therefore exceed what is written but never fall short of it, which keeps the
      // encoder inside the buffer.
      for (uint32_t i = 0; i < kFields[id].length; ++i) length += text[i] != 0;
    }
    size += 6 + length;
  }
  return (size + 15) / 16 * 16;
}

// Writes id, type and length as big-endian 16-bit numbers, then the value, so a record takes 6 +
// length bytes. The caller supplies the room and an id below VEXA_FIELD_COUNT.
uint32_t vexa_field_encode(const vexa_field_table_t& table, uint32_t id, uint8_t* m, uint32_t pos,
                           const vexa_config_t& r) {
  // The size rule counts the built-in widths, so the bytes written follow them too.
  (void)table;
  const field_spec& d = kFields[id];
  const uint8_t* value = field_ptr(r, id);
  uint16_t length = d.length;
  // Text goes out at its actual length without a terminator; an empty text still gets a record,
  // with length 0.
  if (d.type == VEXA_TYPE_TEXT) length = static_cast<uint16_t>(text_length(r, id));
  put_be16(m + pos, static_cast<uint16_t>(id));
  put_be16(m + pos + 2, d.type);
  put_be16(m + pos + 4, length);
  uint8_t* out = m + pos + 6;
  switch (d.type) {
    case VEXA_TYPE_U8:
    case VEXA_TYPE_U8_ALT:
      out[0] = value[0];
      break;
    case VEXA_TYPE_U16:
    case VEXA_TYPE_U16_ALT: {
      uint16_t v;
      std::memcpy(&v, value, 2);
      put_be16(out, v);
      break;
    }
    case VEXA_TYPE_U32:
    case VEXA_TYPE_S32:
    case VEXA_TYPE_S32_ALT: {
      // Signed values travel as their bit pattern: -80 in rf_cs_level is written as FF FF FF B0.
      uint32_t v;
      std::memcpy(&v, value, 4);
      put_be32(out, v);
      break;
    }
    case VEXA_TYPE_TEXT:
      std::memcpy(out, value, length);
      break;
    case VEXA_TYPE_BLOCK:
      if (id == kIdAccessList) {
        for (uint32_t i = 0; i < VEXA_ACCESS_LIST_COUNT; ++i) {
          put_be32(out + i * 12, r.ip_access_list[i].type);
          put_le32(out + i * 12 + 4, r.ip_access_list[i].start);
          put_le32(out + i * 12 + 8, r.ip_access_list[i].stop);
        }
      } else if (id == kIdDestIps) {
        for (uint32_t i = 0; i < VEXA_DEST_IP_COUNT; ++i) put_le32(out + i * 4, r.sdi_dest_ips[i]);
      } else if (id == kIdStaticArps) {
        // An entry takes 10 bytes in the message, 4 of address and 6 of MAC, but the struct is
        // normally padded to 12, so the array cannot be copied whole.
        for (uint32_t i = 0; i < VEXA_STATIC_ARP_COUNT; ++i) {
          put_le32(out + i * 10, r.static_arps[i].ip);
          std::memcpy(out + i * 10 + 4, r.static_arps[i].mac, 6);
        }
      }
      break;
    default:
      break;
  }
  return pos + 6 + length;
}

// Header layout: checksum at 0, area length at 4, a zero word at 8, tag length at 12 and the tag
// from 13, with the records starting at 45.
std::vector<uint8_t> vexa_config_encode(const vexa_config_t& r, const vexa_field_table_t& table) {
  std::vector<uint8_t> m;
  try {
    m.assign(vexa_config_size(r), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  uint32_t pos = VEXA_HEADER_SIZE;
  for (uint32_t id = 0; id < VEXA_FIELD_COUNT; ++id) pos = vexa_field_encode(table, id, m.data(), pos, r);
  // The area length leaves out the padding, so the decoder stops before it. With the defaults it
  // is 2012 - 45 = 1967, and the last 4 bytes of the 2016 are padding.
  put_be32(m.data() + 4, pos - VEXA_HEADER_SIZE);
  put_be32(m.data() + 8, 0);
  m[12] = 7;
  std::memcpy(m.data() + 13, "vexa900", 7);
  // Must come last: the checksum covers everything from byte 4 to the end, including header
  // fields, records and padding.
  put_be32(m.data(), orvane::crc32_update(0, m.data() + 4, static_cast<int>(m.size() - 4)));
  return m;
}

namespace {

// Reverses vexa_field_encode for one value. It checks nothing itself: the decoder has already
// matched type and length against kFields, so the reads from v and the writes to the record stay
// within bounds.
void store_value(vexa_config_t& r, uint32_t id, const uint8_t* v, uint16_t length) {
  uint8_t* dst = field_ptr(r, id);
  switch (kFields[id].type) {
    case VEXA_TYPE_U8:
    case VEXA_TYPE_U8_ALT:
      dst[0] = v[0];
      break;
    case VEXA_TYPE_U16:
    case VEXA_TYPE_U16_ALT: {
      const uint16_t x = get_be16(v);
      std::memcpy(dst, &x, 2);
      break;
    }
    case VEXA_TYPE_U32:
    case VEXA_TYPE_S32:
    case VEXA_TYPE_S32_ALT: {
      const uint32_t x = get_be32(v);
      std::memcpy(dst, &x, 4);
      break;
    }
    case VEXA_TYPE_TEXT:
      // Clearing the whole field removes the tail of a longer earlier text and terminates the new
      // one, whose length the decoder keeps below the storage size.
      std::memset(dst, 0, kFields[id].length);
      std::memcpy(dst, v, length);
      break;
    case VEXA_TYPE_BLOCK:
      if (id == kIdAccessList) {
        for (uint32_t i = 0; i < VEXA_ACCESS_LIST_COUNT; ++i)
          r.ip_access_list[i] = {get_be32(v + i * 12), get_le32(v + i * 12 + 4), get_le32(v + i * 12 + 8)};
      } else if (id == kIdDestIps) {
        for (uint32_t i = 0; i < VEXA_DEST_IP_COUNT; ++i) r.sdi_dest_ips[i] = get_le32(v + i * 4);
      } else if (id == kIdStaticArps) {
        for (uint32_t i = 0; i < VEXA_STATIC_ARP_COUNT; ++i) {
          r.static_arps[i].ip = get_le32(v + i * 10);
          std::memcpy(r.static_arps[i].mac, v + i * 10 + 4, 6);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Fields are stored as the walk reaches them, so a failure further on leaves the earlier ones
// already changed; a caller that needs all or nothing should decode into a copy. If an id occurs
// twice, the later record wins.
int vexa_config_decode(vexa_config_t& r, vexa_field_table_t& table, const uint8_t* m, std::size_t size) {
  if (size < VEXA_HEADER_SIZE) return 1;
  const uint32_t area = get_be32(m + 4);
  if (area == 0 || area > VEXA_AREA_MAX) return 1;
  // The size must be that of the whole message with its padding, since the checksum runs to the
  // last byte.
  if (get_be32(m) != orvane::crc32_update(0, m + 4, static_cast<int>(size - 4))) return 2;
  // Every byte the walk reads lies inside the record area, and the area inside the message.
  if (area > size - VEXA_HEADER_SIZE) return 12;
  const uint8_t* records = m + VEXA_HEADER_SIZE;
  uint32_t pos = 0;
  while (pos < area) {
    // A record head needs six bytes. Testing this first also keeps the unsigned subtraction in the
    // length test below from wrapping: with 20 bytes left, a length of up to 14 passes.
    if (area - pos < 6) return 12;
    const uint16_t id = get_be16(records + pos);
    const uint16_t type = get_be16(records + pos + 2);
    const uint16_t length = get_be16(records + pos + 4);
    if (length > area - pos - 6) return 12;
    // Records with an id of 45 or more are stepped over by their length without an error.
    if (id < VEXA_FIELD_COUNT) {
      const vexa_field_desc_t& d = table.fields[id];
      if (type != d.type) return 5;
      if (type == VEXA_TYPE_TEXT) {
        // A text as long as its field is refused, because no room would remain for the terminator:
        // a passphrase may have at most 64 characters in its 65 bytes.
        if (length >= d.length) return 7;
      } else if (length != d.length) {
        return 6;
      }
      // The table may come from anywhere: never store more than the record's own field holds.
      if (d.type != kFields[id].type || (type != VEXA_TYPE_TEXT && length != kFields[id].length) ||
          (type == VEXA_TYPE_TEXT && length >= kFields[id].length))
        return 6;
      store_value(r, id, records + pos + 6, length);
    }
    pos += 6 + length;
  }
  // The tag starts at byte 13, so 32 characters end exactly at the 45-byte header. A tag of full
  // length fills table.tag without a terminator, so read it with a bound.
  if (m[12] > 32) return 13;
  // Reached only once the walk has succeeded, so a failed decode leaves the previous tag in place.
  std::memset(table.tag, 0, sizeof table.tag);
  std::memcpy(table.tag, m + 13, m[12]);
  return 0;
}

void vexa_config_print(const vexa_config_t& r, std::FILE* out) {
  // The extra zero byte terminates a radioid that uses all 12 of its bytes.
  char radioid[sizeof r.radioid + 1] = {};
  std::memcpy(radioid, r.radioid, sizeof r.radioid);
  print_ip(out, "net_ip = %hhu.%hhu.%hhu.%hhu\n", r.net_ip);
  print_ip(out, "net_gateway = %hhu.%hhu.%hhu.%hhu\n", r.net_gateway);
  print_ip(out, "net_netmask = %hhu.%hhu.%hhu.%hhu\n", r.net_netmask);
  std::fprintf(out, "radioid = %s\n", radioid);
  std::fprintf(out, "sdi_baud = %i\n", r.sdi_baud);
  std::fprintf(out, "sdi_termtimer = %u\n", r.sdi_termtimer);
  std::fprintf(out, "rf_retries = %i\n", r.rf_retries);
  std::fprintf(out, "net_arpproxy = %hhu\n", r.net_arpproxy);
  std::fprintf(out, "net_tcp_mss = %i\n", r.net_tcp_mss);
  std::fprintf(out, "net_tcp_window = %i\n", r.net_tcp_window);
  std::fprintf(out, "sdi_parity = %i\n", r.sdi_parity);
  std::fprintf(out, "sdi_databits = %i\n", r.sdi_databits);
  std::fprintf(out, "sdi_stopbits = %i\n", r.sdi_stopbits);
  // The passphrase is masked so that the printed output does not disclose it.
  std::fprintf(out, "passphrase = ********\n");
  std::fprintf(out, "rf_mode = %hhu\n", r.rf_mode);
  std::fprintf(out, "rf_dwell_time = %i\n", r.rf_dwell_time);
  std::fprintf(out, "net_multicast = %hhu\n", r.net_multicast);
  std::fprintf(out, "net_netbios = %hhu\n", r.net_netbios);
  std::fprintf(out, "rf_fragmentation = %i\n", r.rf_fragmentation);
  for (const auto& e : r.ip_access_list) {
    // Empty slots are left out and no index is printed, so the output does not show which slot an
    // entry occupies.
    if (e.type == 0) continue;
    std::fprintf(out, "ip_access_list: type = %u\n", e.type);
    print_ip(out, "ip_access_list: start_ip = %hhu.%hhu.%hhu.%hhu\n", e.start);
    print_ip(out, "ip_access_list: stop_ip = %hhu.%hhu.%hhu.%hhu\n", e.stop);
  }
  std::fprintf(out, "rf_buf_count = %u\n", r.rf_buf_count);
  std::fprintf(out, "rf_cs_level = %i\n", r.rf_cs_level);
  std::fprintf(out, "rf_unicast_mode = %hhu\n", r.rf_unicast_mode);
  std::fprintf(out, "rf_crypto = %hhu\n", r.rf_crypto);
  std::fprintf(out, "net_tcp_keepalive_proxy = %hhu\n", r.net_tcp_keepalive_proxy);
  std::fprintf(out, "rf_hopping = %hhu\n", r.rf_hopping);
  std::fprintf(out, "rf_channel = %hhu\n", r.rf_channel);
  std::fprintf(out, "rf_slottime = %u\n", r.rf_slottime);
  std::fprintf(out, "rf_backoff = %u\n", r.rf_backoff);
  std::fprintf(out, "sdi_udp_port = %hu\n", r.sdi_udp_port);
  for (uint32_t d : r.sdi_dest_ips)
    if (d != 0) print_ip(out, "sdi_dest_ips: ip = %hhu.%hhu.%hhu.%hhu\n", d);
  std::fprintf(out, "sdi_enabled = %hhu\n", r.sdi_enabled);
  std::fprintf(out, "sdi_hops = %hhu\n", r.sdi_hops);
  std::fprintf(out, "sdi_max_packet_size = %hu\n", r.sdi_max_packet_size);
  std::fprintf(out, "rf_peer_timeout = %u\n", r.rf_peer_timeout);
  std::fprintf(out, "rf_peer_drop = %u\n", r.rf_peer_drop);
  std::fprintf(out, "rf_network_id = %hhu\n", r.rf_network_id);
  std::fprintf(out, "discover_only = %hhu\n", r.discover_only);
  std::fprintf(out, "net_ip_access_list_enable = %hhu\n", r.net_ip_access_list_enable);
  std::fprintf(out, "net_ipv6 = %hhu\n", r.net_ipv6);
  std::fprintf(out, "rf_distance = %u\n", r.rf_distance);
  std::fprintf(out, "rf_alignment_len = %u\n", r.rf_alignment_len);
  std::fprintf(out, "modbus_little_endian = %hhu\n", r.modbus_little_endian);
  for (const auto& a : r.static_arps) {
    if (a.ip == 0) continue;
    std::fprintf(out, "static_arps: ip = %hhu.%hhu.%hhu.%hhu mac = %02X:%02X:%02X:%02X:%02X:%02X\n",
                 static_cast<unsigned char>(a.ip >> 24), static_cast<unsigned char>(a.ip >> 16),
                 static_cast<unsigned char>(a.ip >> 8), static_cast<unsigned char>(a.ip), a.mac[0], a.mac[1],
                 a.mac[2], a.mac[3], a.mac[4], a.mac[5]);
  }
  std::fprintf(out, "reset_interval = %u\n", r.reset_interval);
}
