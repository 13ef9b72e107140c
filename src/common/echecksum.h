#pragma once
// Table-free CRC-32, a 64-bit linear congruential generator and joining of small words.
#include <cstdint>

namespace orvane {

// Reflected IEEE 802.3 polynomial without the usual pre- and post-inversion: callers start from 0.
uint32_t crc32_update(uint32_t crc, const void* data, int count);
uint32_t crc32_table_entry(uint8_t index);

struct random_t {
  uint64_t state;

  random_t() : state(1) {}
  explicit random_t(uint32_t seed) : state(seed) {}
  int next();  // 0..0x7FFFFFFF
};

// The first argument is always the low half.
constexpr uint16_t u8_pair_to_u16(uint8_t lo, uint8_t hi) { return static_cast<uint16_t>(lo | hi << 8); }
constexpr uint32_t u16_pair_to_u32(uint16_t lo, uint16_t hi) { return uint32_t{lo} | uint32_t{hi} << 16; }
constexpr uint64_t u32_pair_to_u64(uint32_t lo, uint32_t hi) { return uint64_t{lo} | uint64_t{hi} << 32; }

}  // namespace orvane
