/*
 * Computes a CRC-32 bit by bit and steps a pseudo-random generator whose whole state is one 64-bit
 * number.
 */
#include "common/echecksum.h"

namespace orvane {

uint32_t crc32_table_entry(uint8_t index) {
  uint32_t r = index;
  for (int i = 0; i < 8; ++i) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return r;
}

// Data may be fed in pieces by passing each result as the next crc.
uint32_t crc32_update(uint32_t crc, const void* data, int count) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < count; ++i) crc = (crc >> 8) ^ crc32_table_entry(static_cast<uint8_t>(crc ^ p[i]));
  return crc;
}

int random_t::next() {
  state = state * 0x5851F42D4C957F2Dull + 1;
  return static_cast<int>((state >> 32) & 0x7FFFFFFF);
}

}  // namespace orvane
