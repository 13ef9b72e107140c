/*
 * Checks the CRC-32 routine against zlib and known results, the random number generator against
 * its recurrence, and the helpers that join two words into one. The CRC routine does not invert
 * its value, so the comparisons with the usual CRC-32 do that around the call.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/echecksum.h"

using namespace orvane;

TEST(Crc32, TableEntriesAreTheReflectedIeeeTable) {
  const z_crc_t* table = get_crc_table();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(crc32_table_entry(static_cast<uint8_t>(i)), table[i]) << i;
}

TEST(Crc32, NoInversionInside) {
  EXPECT_EQ(crc32_update(0, "abc", 3), 0xCA6598D0u);
  EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
  EXPECT_EQ(crc32_update(0x12345678u, "abc", 0), 0x12345678u);
  // A negative length is treated as no data and returns the start value.
  EXPECT_EQ(crc32_update(0, "abc", -1), 0u);
  // Passing the previous result on continues the same CRC.
  EXPECT_EQ(crc32_update(crc32_update(0, "a", 1), "bc", 2), 0xCA6598D0u);
  // The usual CRC-32 follows when the caller inverts before and after.
  EXPECT_EQ(crc32_update(0xFFFFFFFFu, "123456789", 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
}

TEST(Crc32, MatchesZlibForAnyStartValue) {
  std::mt19937 rng(11);
  for (std::size_t n : {0, 1, 2, 7, 64, 1000, 65536}) {
    std::vector<unsigned char> d(n + 1);  // never a null buffer: zlib treats that specially
    for (auto& b : d) b = static_cast<unsigned char>(rng());
    for (uint32_t x : {0u, 1u, 0xFFFFFFFFu, 0xDEADBEEFu, static_cast<uint32_t>(rng())}) {
      // zlib inverts the value on entry and again on exit. Inverting the start value and the
      // result here cancels both.
      const uint32_t expected = static_cast<uint32_t>(crc32(x ^ 0xFFFFFFFFu, d.data(), static_cast<uInt>(n))) ^ 0xFFFFFFFFu;
      EXPECT_EQ(crc32_update(x, d.data(), static_cast<int>(n)), expected) << n << " " << x;
    }
  }
}

TEST(Random, LinearCongruentialSequence) {
  random_t r;
  EXPECT_EQ(r.state, 1u);
  // The state 1 becomes 6364136223846793006, and the upper 32 bits of that, without the top bit,
  // are 1481765933.
  EXPECT_EQ(r.next(), 1481765933);
  EXPECT_EQ(r.next(), 1085377743);
  random_t a, b(1);
  for (int i = 0; i < 1000; ++i) {
    const int x = a.next();
    EXPECT_EQ(x, b.next());
    EXPECT_GE(x, 0);
  }
  random_t s(0xFFFFFFFFu);
  EXPECT_EQ(s.state, 0xFFFFFFFFull);
  uint64_t state = 0xFFFFFFFFull;
  for (int i = 0; i < 5; ++i) {
    // The 64-bit multiplication is meant to wrap; unsigned arithmetic makes that well defined.
    state = state * 6364136223846793005ull + 1;
    EXPECT_EQ(s.next(), static_cast<int>((state >> 32) & 0x7FFFFFFF));
  }
}

TEST(WordPacking, FirstArgumentIsTheLowHalf) {
  EXPECT_EQ(u8_pair_to_u16(0x34, 0x12), 0x1234);
  EXPECT_EQ(u8_pair_to_u16(0xFF, 0xFF), 0xFFFF);
  EXPECT_EQ(u16_pair_to_u32(0x5678, 0x1234), 0x12345678u);
  EXPECT_EQ(u16_pair_to_u32(0xFFFF, 0x8000), 0x8000FFFFu);
  EXPECT_EQ(u32_pair_to_u64(1, 2), 0x0000000200000001ull);
  EXPECT_EQ(u32_pair_to_u64(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFFFFFFFFFull);
}
