#pragma once
// The connection of one radio: over which adapter or socket its packets come and go.
// Header-only so the radio details record can keep a copy without depending on the link library.
#include <cstdint>
#include <cstring>

struct pcap_if;
typedef struct pcap_if pcap_if_t;

namespace orvane {

struct adapter_t;

struct conninfo_t {
  adapter_t* adapter;         // adapter the frame came in on; null for UDP
  pcap_if_t* device;          // that adapter's capture device; null for UDP
  uint8_t peer_mac[8];        // radio's MAC, then 2 zero bytes
  uint8_t local_mac[8];       // our adapter's MAC, then 2 zero bytes
  uint32_t is_udp;
  uint32_t is_raw;
  uint32_t is_crashdump;
  int sock;                   // UDP socket the datagram arrived on
  uint32_t ipv4;              // network byte order, as received
  uint16_t port;              // network byte order, as received
  uint8_t port_pad[2];

  // Zero-filled, padding included, so byte copies and comparisons are well defined.
  conninfo_t() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
  conninfo_t(const conninfo_t& o) { std::memcpy(static_cast<void*>(this), &o, sizeof(*this)); }
  conninfo_t& operator=(const conninfo_t& o) {
    if (this != &o) std::memcpy(static_cast<void*>(this), &o, sizeof(*this));
    return *this;
  }

  // Same radio: peer MAC slot, IPv4 address and port slot are equal.
  bool operator==(const conninfo_t& o) const {
    return std::memcmp(peer_mac, o.peer_mac, sizeof(peer_mac)) == 0 && ipv4 == o.ipv4 &&
           port == o.port && std::memcmp(port_pad, o.port_pad, sizeof(port_pad)) == 0;
  }
  bool operator!=(const conninfo_t& o) const { return !(*this == o); }
};

}  // namespace orvane
