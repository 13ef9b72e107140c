/*
 * Checks the conversions between text, number and byte forms of IPv4 and MAC addresses, the
 * mapping between serial numbers and groups of four MAC addresses, and the parser for
 * comma-separated routes. The tests share no changing state and can run in any order. Most walk a
 * table of inputs and print the failing text, and the conversions are checked in both directions
 * where the pair exists.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "common/eaddr.h"

using namespace orvane;

namespace {
// The address that serial 13424 maps to, 02:5e:a7:00:00:00. The serial tests write their expected
// addresses as offsets from it.
constexpr uint64_t B = MAC_SERIAL_BASE;
}

TEST(Ipv4, TextToValueAndBack) {
  // The first number lands in the lowest byte: 10, 20, 30 and 40 are 0x0A, 0x14, 0x1E and 0x28,
  // which read from the top give 0x281E140A.
  EXPECT_EQ(ip_text_to_u32("10.20.30.40"), 0x281E140Au);
  EXPECT_EQ(ip_u32_to_text(0x281E140Au), "10.20.30.40");
  EXPECT_EQ(ip_u32_to_text(0), "0.0.0.0");
  EXPECT_EQ(ip_u32_to_text(0xFFFFFFFFu), "255.255.255.255");
  // Same layout as inet_pton's network-order word on this little-endian host.
  in_addr a{};
  ASSERT_EQ(inet_pton(AF_INET, "192.168.1.254", &a), 1);
  EXPECT_EQ(ip_text_to_u32("192.168.1.254"), a.s_addr);
}

TEST(Ipv4, ScanRulesMissingNumbersAndModulo) {
  struct row {
    const char* text;
    uint32_t expected;
  };
  const row rows[] = {
      {"", 0},
      {"1.2.3", 0x00030201u},
      {"1.2", 0x0201u},
      {"256.257.1.1", 0x01010100u},
      {"1.2.x.4", 0x0201u},
      {" 1. 2.3.4", 0x04030201u},
      {"1.2.3.4.5", 0x04030201u},
      {"1..3.4", 0x01u},
      {"-1.0.0.0", 0xFFu},
  };
  for (const row& r : rows) EXPECT_EQ(ip_text_to_u32(r.text), r.expected) << r.text;
}

TEST(Ipv4, ValidityByRuleKind) {
  struct row {
    const char* text;
    unsigned kind;
    bool valid;
  };
  const row rows[] = {
      {"10.0.0.1", 0, true},          {"0.1.2.3", 0, false},         {"10.0.0.0", 0, false},
      {"10.0.0.255", 0, false},       {"1.2.3", 0, false},           {"1.2.3.4.", 0, false},
      {"1a.2.3.4", 0, false},         {"256.1.1.1", 0, false},       {"001.002.003.004", 0, true},
      {"172.16.5.0", 2, true},        {"172.16.5.255", 2, false},    {"0.16.5.1", 2, false},
      {"255.255.255.0", 1, true},     {"0.0.0.0", 1, true},          {"255.255.255.255", 1, true},
      {"0.0.0.0", 3, true},           {"1.1.1.255", 3, false},       {"0.0.0.0", 4, true},
      {"1.1.1.255", 4, true},         {"0.1.1.0", 5, true},          {"1.1.1.255", 5, false},
      {"0.0.0.255", 6, true},         {"0.0.0.0", 0x100, false},     {"0.0.0.0", 0x101, true},
      {"1.2.3.4", 1, true},           {"1..3.4", 1, false},          {"1.2.3.", 1, false},
      {"1.2.3.4 ", 1, false},         {"+1.2.3.4", 1, false},        {"1.2.3.1234", 1, false},
      {"1.2.3.4444", 1, false},       {"11111.2.3.4", 1, false},     {"1.2.3.4.5.6", 1, false},
      {"", 1, false},                 {"1234567890123456", 1, false}, {".1.2.3", 1, false},
  };
  for (const row& r : rows) EXPECT_EQ(ip_text_is_valid(r.text, r.kind), r.valid) << r.text << " kind " << r.kind;
}

TEST(Mac, ConversionsInBothCases) {
  // The first byte is the highest of the 48-bit value, the opposite of the IPv4 order above.
  // Several bytes contain letters, so the upper and lower case outputs differ.
  const uint8_t bytes[6] = {0x02, 0x5E, 0xA7, 0x0A, 0xBC, 0xFF};
  EXPECT_EQ(mac_bytes_to_u64(bytes), 0x025EA70ABCFFull);
  EXPECT_EQ(mac_bytes_to_text(bytes, false), "02:5e:a7:0a:bc:ff");
  EXPECT_EQ(mac_bytes_to_text(bytes, true), "02:5E:A7:0A:BC:FF");
  EXPECT_EQ(mac_text_to_u64("02:5e:a7:0a:bc:ff"), 0x025EA70ABCFFull);
  EXPECT_EQ(mac_text_to_u64("02:5E:A7:0A:BC:FF"), 0x025EA70ABCFFull);
  EXPECT_EQ(mac_u64_to_text(0xFFFF025EA70ABCFFull, false), "02:5e:a7:0a:bc:ff");  // high bits ignored
  EXPECT_EQ(mac_u64_to_text(0, true), "00:00:00:00:00:00");
  // Partial texts: the bytes that were read keep their place.
  EXPECT_EQ(mac_text_to_u64("0a:1b"), 0x0A1B00000000ull);
  // A group may have a single digit: a is read as 0x0A.
  EXPECT_EQ(mac_text_to_u64("a:b:c:d:e:f"), 0x0A0B0C0D0E0Full);
  EXPECT_EQ(mac_text_to_u64(""), 0u);
}

TEST(Mac, RecordKeepsThreeFormsConsistent) {
  mac_rec_t r;
  // The input mixes cases to show that the stored text is written anew in the case asked for, not
  // copied.
  mac_rec_from_text("0A:1b:2C:3d:4E:5f", &r, false);
  EXPECT_EQ(r.value, 0x0A1B2C3D4E5Full);
  EXPECT_EQ(r.text, "0a:1b:2c:3d:4e:5f");
  const uint8_t expect[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  EXPECT_EQ(std::memcmp(r.bytes, expect, 6), 0);
  // The same record is filled again with the same address. Only the letter case changes, so a
  // stale text would show.
  mac_rec_from_u64(0x0A1B2C3D4E5Full, &r, true);
  EXPECT_EQ(r.text, "0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(std::memcmp(r.bytes, expect, 6), 0);
  mac_rec_from_bytes(expect, &r, false);
  EXPECT_EQ(r.value, 0x0A1B2C3D4E5Full);
  EXPECT_EQ(r.text, "0a:1b:2c:3d:4e:5f");
}

TEST(Mac, CanonicalAndValidChecks) {
  struct row {
    const char* text;
    bool canonical;
  };
  // Six groups of exactly two hex digits with colons between them, in either case. Length alone
  // does not decide: 0a:1b:2c:3d:4e::f and 0a1:b:2c:3d:4e:5f have the right 17 characters and are
  // refused.
  const row canon[] = {
      {"0A:1b:2C:3d:4E:5f", true},  {"0a:1b:2c:3d:4e", false},    {"0a-1b-2c-3d-4e-5f", false},
      {"0a:1b:2c:3d:4e:5g", false}, {"0a:1b:2c:3d:4e:5f:", false}, {"0a:1b:2c:3d:4e::f", false},
      {"0a1:b:2c:3d:4e:5f", false}, {"", false},                   {"00:00:00:00:00:00", true},
  };
  for (const row& r : canon) EXPECT_EQ(mac_text_is_canonical(r.text), r.canonical) << r.text;

  struct vrow {
    std::size_t min;
    const char* text;
    bool valid;
  };
  // This check also takes an unfinished address, as long as each character fits its place: 0a:1
  // passes with a minimum of 0, but 0: has a colon where a digit belongs. The number is a minimum
  // length only, so two characters fail against 3 and a text of 20 passes against 17.
  const vrow valid[] = {
      {17, "0a:1b:2c:3d:4e:5f", true}, {17, "0A:1B:2C:3D:4E:5F", true}, {17, "0a:1b:2c:3d:4e:5G", false},
      {17, "0a:1b:2c:3d:4e", false},   {0, "", true},                   {0, "0a:1", true},
      {0, "0a:1b:", true},             {0, "0a-", false},               {0, "0:", false},
      {17, "0a:1b:2c:3d:4e:5f:00", true}, {3, "0a", false},             {2, "0a", true},
  };
  for (const vrow& r : valid) EXPECT_EQ(mac_text_is_valid(r.min, r.text), r.valid) << r.min << " " << r.text;
  // A named string is passed so that the test can see the caller's upper case text is left
  // unchanged.
  std::string mine = "0A:BC";
  EXPECT_TRUE(mac_text_is_valid(0, mine));
  EXPECT_EQ(mine, "0A:BC");
}

TEST(SerialMac, RuleBothWays) {
  EXPECT_EQ(serial_to_mac(13424), B);
  EXPECT_EQ(mac_u64_to_text(serial_to_mac(13424), false), "02:5e:a7:00:00:00");
  // Each serial owns four addresses in a row, so one serial further is four addresses further:
  // 13425 has B + 4 to B + 7.
  EXPECT_EQ(serial_to_mac(13425), B + 4);
  EXPECT_EQ(serial_to_mac1(13425), B + 5);
  EXPECT_EQ(serial_to_mac2(13425), B + 6);
  EXPECT_EQ(serial_to_mac3(13425), B + 7);
  // Each address of a group leads back to the same serial and the same four group addresses. For B
  // + 6, the offset 6 divided by 4 gives 1, hence serial 13425.
  for (uint64_t m = B + 4; m < B + 8; ++m) {
    EXPECT_EQ(mac_to_serial(m), 13425u);
    EXPECT_EQ(mac_group_base(m), B + 4);
    EXPECT_EQ(mac_group_base1(m), B + 5);
    EXPECT_EQ(mac_group_base2(m), B + 6);
    EXPECT_EQ(mac_group_base3(m), B + 7);
  }
  EXPECT_EQ(mac_to_serial_text(B), "13424");
  EXPECT_EQ(mac_group_base_text(B + 6, false), "02:5e:a7:00:00:04");
  EXPECT_EQ(mac_group_base1_text(B + 6, true), "02:5E:A7:00:00:05");
  EXPECT_EQ(mac_group_base2_text(B + 6, false), "02:5e:a7:00:00:06");
  EXPECT_EQ(mac_group_base3_text(B + 6, false), "02:5e:a7:00:00:07");
  const uint8_t bytes[6] = {0x02, 0x5E, 0xA7, 0x00, 0x00, 0x06};
  EXPECT_EQ(mac_bytes_to_serial_text(bytes), "13425");
}

TEST(SerialMac, SerialsBelowTheOriginWrap) {
  // 42 is 13382 below 13424, and four addresses for each serial make that 53528 below the base.
  EXPECT_EQ(serial_to_mac(42), B - 53528);
  EXPECT_EQ(mac_to_serial(B - 53528), 42u);
  // The text form keeps the full 64-bit result. The negative offset wraps before the division by
  // 4, which leaves 2^62 + 42; the 32-bit result of mac_to_serial drops the 2^62 and gives 42.
  EXPECT_EQ(mac_to_serial_text(B - 53528), "4611686018427387946");
  EXPECT_EQ(serial_to_mac(0), B - 53696);
  EXPECT_EQ(mac_to_serial(serial_to_mac(0)), 0u);
  EXPECT_EQ(mac_to_serial_text(serial_to_mac(13424 + 7)), "13431");
  EXPECT_EQ(mac_to_serial_text(serial_to_mac(100000)), "100000");
  EXPECT_EQ(mac_to_serial_text(B - 53696 + 4 * 5), "4611686018427387909");
  // The round trip has to hold on both sides of the origin. For 4000000000 the address offset no
  // longer fits in 32 bits.
  for (uint32_t s : {0u, 1u, 9999u, 13423u, 13424u, 4000000000u}) EXPECT_EQ(mac_to_serial(serial_to_mac(s)), s);
}

TEST(Route, AcceptedTexts) {
  struct row {
    const char* text;
    uint8_t hop[4];
    uint8_t count;
    const char* number[4];
    const char* joined;
  };
  // The last number always goes into the last place and the others fill from the front, with zeros
  // between: 1,2 becomes 1,0,0,2. The count tells how many numbers were given. The digits are kept
  // as written, so 007 has the value 7 but stays 007 in the joined text.
  const row rows[] = {
      {"5", {0, 0, 0, 5}, 1, {"0", "0", "0", "5"}, "0,0,0,5"},
      {"7", {0, 0, 0, 7}, 1, {"0", "0", "0", "7"}, "0,0,0,7"},
      {"1,2", {1, 0, 0, 2}, 2, {"1", "0", "0", "2"}, "1,0,0,2"},
      {"1,2,3", {1, 2, 0, 3}, 3, {"1", "2", "0", "3"}, "1,2,0,3"},
      {"1,2,3,4", {1, 2, 3, 4}, 4, {"1", "2", "3", "4"}, "1,2,3,4"},
      {"255,255,255,255", {255, 255, 255, 255}, 4, {"255", "255", "255", "255"}, "255,255,255,255"},
      {"007,0", {7, 0, 0, 0}, 2, {"007", "0", "0", "0"}, "007,0,0,0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    route_rec_t rec;
    // Fills the record with a non-zero pattern, so that a place the parser leaves unwritten does
    // not pass for a zero.
    std::memset(&rec, 0xAA, sizeof rec);
    ASSERT_TRUE(parse_route(r.text, &rec));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(rec.hop[i], r.hop[i]);
      EXPECT_STREQ(rec.number[i], r.number[i]);
    }
    EXPECT_EQ(rec.count, r.count);
    EXPECT_STREQ(rec.joined, r.joined);
  }
}

TEST(Route, RejectedTextsLeaveAZeroRecord) {
  // In 1,2,3,256 the fault comes last, so numbers already read must not remain in the record.
  const char* rejected[] = {"",     "1,,2",   ",1",       "1,",      "1,2,3,4,5", "256", "1000",
                            "12a",  " 1",     "1 ,2",     "-1",      "1;2",       ",",   "1,2,3,256",
                            "1234567890123456", "1,2,3,4,",  "0x1"};
  route_rec_t zero;
  // The comparison below covers every byte of the record, so the reference is zeroed as raw
  // memory, padding included.
  std::memset(&zero, 0, sizeof zero);
  for (const char* t : rejected) {
    route_rec_t rec;
    std::memset(&rec, 0xAA, sizeof rec);
    EXPECT_FALSE(parse_route(t, &rec)) << t;
    EXPECT_EQ(std::memcmp(&rec, &zero, sizeof rec), 0) << t;
  }
  route_rec_t rec;
  EXPECT_FALSE(parse_route(nullptr, &rec));
  EXPECT_FALSE(parse_route("1", nullptr));
}
