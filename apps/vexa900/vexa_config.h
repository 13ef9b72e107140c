#pragma once
// The Vexa 900 configuration record, its descriptor table and the CRC-protected
// type-length-value message that the radio, the configurator and the files share.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr uint32_t VEXA_FIELD_COUNT = 45;
constexpr uint32_t VEXA_HEADER_SIZE = 45;
constexpr uint32_t VEXA_AREA_MAX = 0x20000;
constexpr uint32_t VEXA_ACCESS_LIST_COUNT = 32;
constexpr uint32_t VEXA_DEST_IP_COUNT = 50;
constexpr uint32_t VEXA_STATIC_ARP_COUNT = 100;

enum vexa_field_type : uint16_t {
  VEXA_TYPE_U8 = 0,
  VEXA_TYPE_U8_ALT = 1,
  VEXA_TYPE_U16 = 2,
  VEXA_TYPE_U16_ALT = 3,
  VEXA_TYPE_U32 = 4,
  VEXA_TYPE_S32 = 5,
  VEXA_TYPE_S32_ALT = 6,
  VEXA_TYPE_BLOCK = 7,
  VEXA_TYPE_TEXT = 8,
};

struct vexa_field_desc_t {
  uint16_t id;
  uint16_t type;
  uint16_t length;
  int32_t min;
  int32_t max;
};

struct vexa_field_table_t {
  char tag[32];
  uint32_t count;
  vexa_field_desc_t fields[VEXA_FIELD_COUNT];
};

struct vexa_access_entry_t {
  uint32_t type;  // 0 empty, 1 Single, 2 Range, 3 Netmask
  uint32_t start;
  uint32_t stop;
};

struct vexa_static_arp_t {
  uint32_t ip;  // 0: empty entry
  uint8_t mac[6];
};

// Addresses are held with the first octet in the most significant byte.
struct vexa_config_t {
  uint32_t net_ip;
  uint32_t net_gateway;
  uint32_t net_netmask;
  char radioid[12];
  int32_t sdi_baud;
  uint32_t sdi_termtimer;
  int32_t rf_retries;
  uint8_t net_arpproxy;
  int32_t net_tcp_mss;
  int32_t net_tcp_window;
  int32_t sdi_parity;
  int32_t sdi_databits;
  int32_t sdi_stopbits;
  char passphrase[65];
  uint8_t rf_mode;
  int32_t rf_dwell_time;
  uint8_t net_multicast;
  uint8_t net_netbios;
  int32_t rf_fragmentation;
  vexa_access_entry_t ip_access_list[VEXA_ACCESS_LIST_COUNT];
  uint32_t rf_buf_count;
  int32_t rf_cs_level;
  uint8_t rf_unicast_mode;
  uint8_t rf_crypto;
  uint8_t net_tcp_keepalive_proxy;
  uint8_t rf_hopping;
  uint8_t rf_channel;
  uint32_t rf_slottime;
  uint32_t rf_backoff;
  uint16_t sdi_udp_port;
  uint32_t sdi_dest_ips[VEXA_DEST_IP_COUNT];
  uint8_t sdi_enabled;
  uint8_t sdi_hops;
  uint16_t sdi_max_packet_size;
  uint32_t rf_peer_timeout;
  uint32_t rf_peer_drop;
  uint8_t rf_network_id;
  uint8_t discover_only;
  uint8_t net_ip_access_list_enable;
  uint8_t net_ipv6;
  uint32_t rf_distance;
  uint32_t rf_alignment_len;
  uint8_t modbus_little_endian;
  vexa_static_arp_t static_arps[VEXA_STATIC_ARP_COUNT];
  uint32_t reset_interval;
};

// The console name of a field (its id's), or null past the table.
const char* vexa_field_name(uint32_t id);

void vexa_field_table_init(vexa_field_table_t& table);
void vexa_config_defaults(vexa_config_t& record, uint32_t serial);
uint32_t vexa_config_size(const vexa_config_t& record);
// The whole message, zero-padded to its size; empty when memory runs out.
std::vector<uint8_t> vexa_config_encode(const vexa_config_t& record, const vexa_field_table_t& table);
// Writes one record at position and returns the position after it. The message must have room.
uint32_t vexa_field_encode(const vexa_field_table_t& table, uint32_t id, uint8_t* message, uint32_t position,
                           const vexa_config_t& value);
// 0, or 1 (size or area length), 2 (CRC), 5 (type), 6 (length), 7 (text too long),
// 12 (record or area past the area or the message), 13 (tag length).
int vexa_config_decode(vexa_config_t& record, vexa_field_table_t& table, const uint8_t* message, std::size_t size);
void vexa_config_print(const vexa_config_t& record, std::FILE* out = stdout);
