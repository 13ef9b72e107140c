#pragma once
// Small helpers the link tests share: body bytes and the connection of a received raw frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/conninfo.h"
#include "link/eadapter.h"

namespace orvane::sim {

// Bytes that are not all alike, so a misplaced block shows.
inline std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 99;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// The connection a frame that came in on adapter `a` stands for, as the programs' frame workers set it.
inline conninfo_t raw_conn_of(adapter_t* a, const uint8_t* frame) {
  conninfo_t c;
  c.adapter = a;
  c.device = a->device;
  std::memcpy(c.peer_mac, frame + 6, 6);
  std::memcpy(c.local_mac, frame, 6);
  c.is_raw = 1;
  return c;
}

}  // namespace orvane::sim
