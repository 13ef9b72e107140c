#pragma once
// A peer link between two radios that hold repeater-peer rows for each other. The network window
// creates and owns its links; history entries only point at them.

#include <cstdint>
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

  radio_t* radio1 = nullptr;
  uint64_t mac1 = 0;
  radio_t* radio2 = nullptr;  // null until a radio of the network has the peer MAC
  uint64_t mac2 = 0;
  std::string iface;
  uint32_t flags = 0;
};
