/*
 * Checks packet builders, Ethernet wrapping, duplication, connection equality and checksums
 * against fixed bytes. A table of builder cases drives the parameterized tests: each row is built
 * with no connection, with a UDP one and with a raw one, and compared with the same expected
 * packet. The frame tests build a bare packet first and wrap it as a second step, because the
 * wrapped view points into the packet's own block. An epacket_ptr therefore has to stay alive as
 * long as the view taken from it.
 */
#include "link/epacket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using orvane::conninfo_t;
using orvane::epacket;
using orvane::epacket_ptr;
using bytes = std::vector<uint8_t>;

// Copies exactly length bytes from the current data pointer, so a bare packet compares without the
// room around it, while a wrapped view brings its Ethernet header and padding along.
bytes view_bytes(const epacket& p) { return bytes(p.data, p.data + p.length); }

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The terminating NUL is not part of the result, so a row that expects one on the wire spells it
// out, as swupdate_init does with its last {0x00}.
bytes str(const std::string& s) { return bytes(s.begin(), s.end()); }

const bytes MAGIC = str("orvane");

conninfo_t raw_conn() {
  conninfo_t c;
  c.is_raw = 1;
  return c;
}

conninfo_t udp_conn() {
  conninfo_t c;
  c.is_udp = 1;
  return c;
}

constexpr uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24;
}

struct builder_case {
  const char* name;
  // A std::function lets plain builder functions and lambdas that fix extra arguments share one
  // column. The returned packet belongs to the caller.
  std::function<epacket*(const conninfo_t*)> build;
  bytes expected;  // the packet from its magic
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
  // of the struct's bytes.
  friend void PrintTo(const builder_case& c, std::ostream* os) { *os << c.name; }
};

// Rows pass the length separately: put_burst sends all 3 bytes, swupdate_burst asks for 2 and must
// stop after 0xad.
const uint8_t BLOCK[] = {0xde, 0xad, 0xbe};

std::vector<builder_case> builder_cases() {
  return {
      {"bc", orvane::epacket_bc, cat({MAGIC, str("bc"), {0xff}})},
      {"status", orvane::epacket_status, cat({MAGIC, str("status"), {0xff}})},
      {"rssi", orvane::epacket_rssi, cat({MAGIC, str("rssi"), {0xff}})},
      {"crashdump", orvane::epacket_crashdump, cat({MAGIC, str("crashdump"), {0xff}})},
      {"config_sends_values_unchanged",
       [](const conninfo_t* c) { return orvane::epacket_config(c, 0, 0, ip(10, 0, 0, 1)); },
       cat({MAGIC, str("config"), {0xff, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1}})},
      {"config_first_octet_first",
       [](const conninfo_t* c) {
         return orvane::epacket_config(c, ip(192, 168, 1, 20), ip(255, 255, 255, 0), ip(192, 168, 1, 1));
       },
       cat({MAGIC, str("config"), {0xff, 192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1}})},
      {"ethonly_substitutes_zero_fields",
       [](const conninfo_t* c) { return orvane::epacket_ethonly(c, 0, 0, ip(10, 0, 0, 1)); },
       cat({MAGIC, str("ethonly"), {0xff, 172, 16, 8, 1, 255, 255, 0, 0, 10, 0, 0, 1}})},
      {"ethonly_zero_gateway",
       [](const conninfo_t* c) { return orvane::epacket_ethonly(c, ip(10, 1, 2, 3), ip(255, 0, 0, 0), 0); },
       cat({MAGIC, str("ethonly"), {0xff, 10, 1, 2, 3, 255, 0, 0, 0, 172, 16, 8, 1}})},
      {"discover", orvane::epacket_discover, cat({MAGIC, {0x01, 0xff, 0x00, 0x03}})},
      {"get_init", orvane::epacket_get_init, cat({MAGIC, {0x02, 0xff, 0x00, 0x00}})},
      {"get_burst", orvane::epacket_get_burst, cat({MAGIC, {0x03, 0xff, 0x00, 0x00}})},
      {"get_done", orvane::epacket_get_done, cat({MAGIC, {0x04, 0xff, 0x00, 0x00}})},
      {"put_init", [](const conninfo_t* c) { return orvane::epacket_put_init(c, 70000, 1024); },
       cat({MAGIC, {0x05, 0xff, 0x00, 0x02, 0x00, 0x01, 0x11, 0x70, 0x04, 0x00}})},
      {"put_burst_init", [](const conninfo_t* c) { return orvane::epacket_put_burst_init(c, 32); },
       cat({MAGIC, {0x0d, 0xff, 0x00, 0x00, 32}})},
      {"put_burst", [](const conninfo_t* c) { return orvane::epacket_put_burst(c, 7, BLOCK, 3); },
       cat({MAGIC, {0x06, 0xff, 0x00, 0x01, 7, 0x00, 0x03, 0xde, 0xad, 0xbe}})},
      {"put_burst_empty_block", [](const conninfo_t* c) { return orvane::epacket_put_burst(c, 0, nullptr, 0); },
       cat({MAGIC, {0x06, 0xff, 0x00, 0x01, 0, 0x00, 0x00}})},
      {"put_burst_done", orvane::epacket_put_burst_done, cat({MAGIC, {0x07, 0xff, 0x00, 0x01}})},
      {"put_tx_done", [](const conninfo_t* c) { return orvane::epacket_put_tx_done(c, "ab12", 4); },
       cat({MAGIC, {0x0e, 0xff, 0x00, 0x00}, str("ab12")})},
      {"swupdate_init",
       [](const conninfo_t* c) { return orvane::epacket_swupdate_init(c, 0x01020304, 0x0506, "K63An-1234", 10); },
       cat({MAGIC, {0x08, 0xff, 0x00, 0x01, 1, 2, 3, 4, 5, 6, 10}, str("K63An-1234"), {0x00}})},
      {"swupdate_burst_init", [](const conninfo_t* c) { return orvane::epacket_swupdate_burst_init(c, 255); },
       cat({MAGIC, {0x09, 0xff, 0x00, 0x00, 255}})},
      {"swupdate_burst", [](const conninfo_t* c) { return orvane::epacket_swupdate_burst(c, 200, BLOCK, 2); },
       cat({MAGIC, {0x0a, 0xff, 0x00, 0x00, 200, 0x00, 0x02, 0xde, 0xad}})},
      {"swupdate_burst_done", orvane::epacket_swupdate_burst_done, cat({MAGIC, {0x0b, 0xff, 0x00, 0x00}})},
      {"swupdate_tx_done", [](const conninfo_t* c) { return orvane::epacket_swupdate_tx_done(c, "d1", 2); },
       cat({MAGIC, {0x0c, 0xff, 0x00, 0x00}, str("d1")})},
      {"set_ip", [](const conninfo_t* c) { return orvane::epacket_set_ip(c, "192.168.7.20"); },
       cat({MAGIC, {0x10, 0xff, 0x00, 0x00, 192, 168, 7, 20}})},
      {"peers", orvane::epacket_peers, cat({MAGIC, {0x14, 0xff, 0x00, 0x00}})},
  };
}

class BuilderBytes : public ::testing::TestWithParam<builder_case> {};

TEST_P(BuilderBytes, BareAndUdpFormsAreThePacket) {
  const auto& tc = GetParam();
  epacket_ptr bare(tc.build(nullptr));
  ASSERT_TRUE(bare);
  // Both forms are held against the same bytes: a UDP packet gets no header from the builder,
  // since the socket supplies the addressing.
  EXPECT_EQ(view_bytes(*bare), tc.expected);
  const conninfo_t udp = udp_conn();
  epacket_ptr u(tc.build(&udp));
  ASSERT_TRUE(u);
  EXPECT_EQ(view_bytes(*u), tc.expected);
}

TEST_P(BuilderBytes, RawFormIsPaddedFrame) {
  const auto& tc = GetParam();
  const conninfo_t raw = raw_conn();
  epacket_ptr p(tc.build(&raw));
  ASSERT_TRUE(p);
  // Parentheses matter in bytes(12, 0): it means twelve zero bytes, the two MAC addresses that the
  // builder leaves empty, while braces would give the two bytes 12 and 0.
  bytes expected = cat({bytes(12, 0), {0x38, 0x42}, tc.expected});
  // Only short frames grow. The longest row, swupdate_init with 28 bytes, makes a frame of 42, so
  // each row ends up at 64; LongPacketIsNotPadded covers frames beyond that.
  if (expected.size() < 64) expected.resize(64, 0);
  EXPECT_EQ(view_bytes(*p), expected);
  // Taking the view again without a connection changes nothing.
  epacket view{};
  orvane::epacket_wrap_ethernet(nullptr, p.get(), &view);
  EXPECT_EQ(view.length, p->length);
  EXPECT_EQ(view.data, p->data);
}

// GoogleTest accepts only letters, digits and underscores in a generated test name, and no
// duplicates, so the name of a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(AllRequests, BuilderBytes, ::testing::ValuesIn(builder_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EpacketFrame, DiscoverFromKnownSourceMatchesWireExample) {
  epacket_ptr p(orvane::epacket_discover(nullptr));
  ASSERT_TRUE(p);
  // Six bytes of magic plus opcode, marker and a two-byte version make 10.
  ASSERT_EQ(p->length, 10u);
  conninfo_t raw = raw_conn();
  epacket frame{};
  orvane::epacket_wrap_ethernet(&raw, p.get(), &frame);
  ASSERT_EQ(frame.length, 64u);
  const uint8_t dst[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const uint8_t src[6] = {0x02, 0, 0, 0, 0, 0x01};
  // The addresses are written through the view into p's block, in the header space the wrap left
  // for them.
  std::memcpy(frame.data, dst, 6);
  std::memcpy(frame.data + 6, src, 6);
  bytes expected = cat({bytes(dst, dst + 6), bytes(src, src + 6), {0x38, 0x42}, MAGIC, {0x01, 0xff, 0x00, 0x03}});
  // Header and packet take 14 + 10 = 24 bytes, so 40 zero bytes of padding follow.
  expected.resize(64, 0);
  EXPECT_EQ(view_bytes(frame), expected);
}

TEST(EpacketFrame, LongPacketIsNotPadded) {
  for (uint32_t payload : {36u, 37u, 200u}) {  // packets of 49, 50 and 213 bytes
    bytes data(payload, 0x5a);
    epacket_ptr p(orvane::epacket_put_tx_done(nullptr, reinterpret_cast<const char*>(data.data()), payload));
    ASSERT_TRUE(p);
    // Read before the wrap, so that the expected frame length comes from the bare packet.
    const uint32_t packet_len = p->length;
    conninfo_t raw = raw_conn();
    epacket frame{};
    orvane::epacket_wrap_ethernet(&raw, p.get(), &frame);
    // 50 is 64 minus the 14 header bytes. As in the builder table, put_tx_done adds 10 bytes to
    // its text, so a payload of 36 gives 46 and a padded frame of 64, and 200 gives 210 and a
    // frame of 224.
    EXPECT_EQ(frame.length, packet_len < 50 ? 64u : packet_len + 14) << payload;
    // The header goes in front of the packet in the same block; a wrap that copied the packet
    // elsewhere would fail here.
    EXPECT_EQ(frame.data + 14, p->data);
  }
}

TEST(EpacketFrame, WrapWithoutConnectionOrForUdpKeepsView) {
  epacket_ptr p(orvane::epacket_bc(nullptr));
  ASSERT_TRUE(p);
  conninfo_t udp = udp_conn();
  // Both casts give the braced list a single element type; nullptr beside a conninfo_t* would
  // leave it undeducible.
  for (const conninfo_t* c : {static_cast<const conninfo_t*>(nullptr), static_cast<const conninfo_t*>(&udp)}) {
    epacket view{};
    orvane::epacket_wrap_ethernet(c, p.get(), &view);
    EXPECT_EQ(view.length, 9u);
    EXPECT_EQ(view.data, p->data);
  }
}

// The 42 bytes are 14 for Ethernet, 20 for IPv4 without options and 8 for UDP. The cast to int
// makes the index truly negative, as negating a uint32_t would wrap to a huge one.
TEST(EpacketFrame, HeadRoomHoldsFullUdpHeaders) {
  epacket_ptr p(orvane::epacket_bc(nullptr));
  ASSERT_TRUE(p);
  // 42 bytes in front and 64 zero bytes behind belong to the block.
  for (uint32_t i = 1; i <= orvane::EPACKET_HEAD_ROOM; ++i) EXPECT_EQ(p->data[-static_cast<int>(i)], 0);
  for (uint32_t i = 0; i < orvane::EPACKET_TAIL_ROOM; ++i) EXPECT_EQ(p->data[p->length + i], 0);
}

TEST(EpacketDup, CopiesBytesWithRoomAndDoesNotWrap) {
  EXPECT_EQ(orvane::epacket_dup(nullptr), nullptr);
  const uint8_t bytes_in[] = {1, 2, 3, 4, 5};
  // The source is a constant array with no spare room, so duplication may only read it, and the
  // wrap below can work only on the copy with its own room.
  epacket src{5, const_cast<uint8_t*>(bytes_in)};
  epacket_ptr d(orvane::epacket_dup(&src));
  ASSERT_TRUE(d);
  EXPECT_EQ(view_bytes(*d), bytes(bytes_in, bytes_in + 5));
  EXPECT_NE(d->data, bytes_in);
  conninfo_t raw = raw_conn();
  epacket frame{};
  orvane::epacket_wrap_ethernet(&raw, d.get(), &frame);
  // The copy itself still holds 5 bytes; framing is a separate step that turns 14 + 5 into the
  // padded 64.
  EXPECT_EQ(frame.length, 64u);
  EXPECT_EQ(frame.data[12], 0x38);
  EXPECT_EQ(frame.data[13], 0x42);
}

TEST(EpacketNew, GeneralBuilderPlacesEveryPart) {
  const uint8_t cmd[] = {'x', 'y'};
  const uint8_t extra[] = {0xaa};
  const uint8_t fields[] = {0x10, 0x20};
  // Each part has its own value, so a swapped pair shows. The extra byte 0xaa goes between command
  // and marker, and 0x1234 is written as 12 34.
  epacket_ptr p(orvane::epacket_new(nullptr, cmd, 2, extra, 1, 0xfe, 0x1234, 0x56, fields, 2));
  ASSERT_TRUE(p);
  EXPECT_EQ(view_bytes(*p), cat({MAGIC, {'x', 'y', 0xaa, 0xfe, 0x12, 0x34, 0x56, 0x10, 0x20}}));
}

TEST(EpacketCommands, OpcodeRunEqualsPosition) {
  for (size_t i = 0; i < sizeof orvane::ecmd.op; ++i) EXPECT_EQ(orvane::ecmd.op[i], i);
}

TEST(EpacketConninfo, DiffersOnlyInAdapterLocalMacOrFlagsCompareEqual) {
  conninfo_t a, b;
  a.peer_mac[0] = b.peer_mac[0] = 0x02;
  a.ipv4 = b.ipv4 = ip(10, 0, 0, 7);
  // Just some address that differs from the one in a; it is not meant to be followed.
  b.adapter = reinterpret_cast<orvane::adapter_t*>(&b);
  b.local_mac[3] = 9;
  b.is_raw = 1;
  b.sock = 12;
  EXPECT_EQ(a, b);
  // The port does count, so two UDP peers behind one address stay distinct.
  b.port = 1;
  EXPECT_NE(a, b);
}

// Reference sums worked out by hand from RFC 1071's example and a captured IPv4/UDP datagram.
TEST(EpacketChecksum, InternetChecksumMatchesRfcExample) {
  const uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  // The first argument is a finished checksum, the complement of the sum so far, so 0xFFFF starts
  // from a sum of zero. The four words add up to 0x2ddf0, and folding the carry back in gives
  // 0xddf2.
  const uint16_t sum = orvane::inet_checksum(0xFFFF, rfc, sizeof rfc);
  // Sum is 0xddf2, the checksum its complement 0x220d, in network order.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&sum);
  EXPECT_EQ(b[0], 0x22);
  EXPECT_EQ(b[1], 0x0d);
  // Continuing from a partial sum gives the same result as one pass.
  const uint16_t part = orvane::inet_checksum(0xFFFF, rfc, 4);
  // The split has to fall on an even offset, or the high and low bytes of the later words would
  // change places.
  EXPECT_EQ(orvane::inet_checksum(part, rfc + 4, 4), sum);
  // Odd length: the last byte is the high byte of a word.
  const uint8_t odd[] = {0x12};
  const uint16_t s1 = orvane::inet_checksum(0xFFFF, odd, 1);
  const uint8_t* o = reinterpret_cast<const uint8_t*>(&s1);
  // The lone 0x12 counts as 0x1200, whose complement is 0xedff.
  EXPECT_EQ(o[0], 0xed);
  EXPECT_EQ(o[1], 0xff);
}

TEST(EpacketChecksum, UdpChecksumVerifiesToZeroOverWholeDatagram) {
  // 10.0.0.1:1234 -> 10.0.0.2:14402, payload "hi".
  uint8_t iph[20] = {0x45, 0, 0, 30, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
  // Ports 0x04d2 and 0x3842 are 1234 and 14402, and the length 10 is 8 header bytes plus 2 of
  // data. The checksum field stays zero until the sum has been taken.
  uint8_t udph[8] = {0x04, 0xd2, 0x38, 0x42, 0x00, 0x0a, 0, 0};
  const uint8_t data[] = {'h', 'i'};
  const uint16_t c = orvane::udp_checksum(iph, udph, data, 2);
  // Copied without a byte swap, since the result is already in network order.
  std::memcpy(udph + 6, &c, 2);
  // A receiver sums pseudo-header, header with checksum, and data: the result must be 0.
  uint8_t all[12 + 8 + 2] = {10, 0, 0, 1, 10, 0, 0, 2, 0, 17, 0, 10};
  std::memcpy(all + 12, udph, 8);
  std::memcpy(all + 20, data, 2);
  // Data that includes its own checksum sums to 0xFFFF, and the complement of that is 0.
  EXPECT_EQ(orvane::inet_checksum(0xFFFF, all, sizeof all), 0);
}

}  // namespace
