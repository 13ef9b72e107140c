// The configuration record's message: fixed vectors, the size rule, the block layouts, every
// decoder code, and decode(encode(r)) == r over random records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/echecksum.h"
#include "tcp_session.h"
#include "vexa_config.h"

namespace {

// Each test gets its own record and field table, filled by the constructor, so a decode in one
// case cannot leave values behind for another. The members are value-initialised first. The
// encoder and decoder are handed the table as well as the record, so neither is called before
// vexa_field_table_init has run.
struct fixture {
  vexa_config_t record{};
  vexa_field_table_t table{};
  fixture(uint32_t serial = 0) {
    vexa_field_table_init(table);
    vexa_config_defaults(record, serial);
  }
};

// High byte first. The casts widen each byte before the shift; a byte of 0x80 or more shifted by
// 24 as a plain int would land in the sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void wbe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
// The checksum in bytes 0 to 3 covers everything from byte 4 to the end, the area size and zero
// padding included. Call it after the last edit: otherwise the decoder answers 2 for the checksum
// and the case meant to be tested is not reached.
void fix_crc(std::vector<uint8_t>& m) { wbe32(m.data(), orvane::crc32_update(0, m.data() + 4, int(m.size() - 4))); }

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Offset of a field's value in an encoded message (walking the records).
size_t value_offset(const std::vector<uint8_t>& m, uint16_t want) {
  // Records start at 45: checksum (4), area size (4), four more bytes, tag length (1) and 32 bytes
  // for the tag. Each record has a 6-byte head of id, type and value length, two bytes each, high
  // byte first.
  size_t pos = 45;
  // The walk runs to the end of the message, not of the area, so zero padding would read as
  // records with id 0. It returns the first match, which for id 0 is the real record at the front.
  while (pos + 6 <= m.size()) {
    const uint16_t id = uint16_t(m[pos] << 8 | m[pos + 1]);
    const uint16_t len = uint16_t(m[pos + 4] << 8 | m[pos + 5]);
    if (id == want) return pos + 6;
    pos += 6 + len;
  }
  // 0 stands for "not found"; a real value starts at 51 at the earliest.
  return 0;
}

// The area of 1967 bytes after the 45-byte front part makes 2012, rounded up to a multiple of 16
// gives 2016. The loop at the end checks that the four bytes of padding, 2012 to 2015, are zero.
TEST(VexaConfig, DefaultsForSerialZeroEncodeToTheKnownMessage) {
  fixture f;
  const auto m = vexa_config_encode(f.record, f.table);
  ASSERT_EQ(m.size(), 2016u);
  EXPECT_EQ(be32(m.data() + 4), 1967u);
  EXPECT_EQ(be32(m.data()), 0xa1d4992cu);
  EXPECT_EQ(be32(m.data() + 8), 0u);
  EXPECT_EQ(m[12], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 13), 7), "vexa900");
  for (size_t i = 45 + 1967; i < m.size(); ++i) EXPECT_EQ(m[i], 0) << i;
}

TEST(VexaConfig, DefaultAddressFollowsTheSerial) {
  for (auto [serial, last] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 100}, {12345, 145}, {99, 199}, {100, 100}}) {
    fixture f(serial);
    EXPECT_EQ(f.record.net_ip, 0xAC100800u | last) << serial;
  }
}

// With both texts empty the area is 1962 bytes, and each character adds one. The message is 45
// plus the area, rounded up to 16. The last two rows sit on the edge: 45 + 1971 is exactly 2016
// and needs no padding, and one more character gives 2017 and so 2032.
TEST(VexaConfig, SizeRule) {
  struct row {
    const char* radioid;
    std::string passphrase;
    uint32_t size;
    uint32_t area;
  };
  const std::vector<row> rows = {
      {"", "12345678", 2016, 1970},
      {"ABCDEFGHIJK", std::string(64, 'p'), 2096, 2007 + 11 + 64 - 45},
      {"", "", 2016, 1962},
      {"A", std::string(8, 'x'), 2016, 1971},
      {"AB", std::string(8, 'x'), 2032, 1972},
  };
  for (const auto& r : rows) {
    fixture f;
    // The default texts are cleared first because the copies below bring no terminator; the zeros
    // left behind supply it.
    std::memset(f.record.radioid, 0, sizeof f.record.radioid);
    std::memset(f.record.passphrase, 0, sizeof f.record.passphrase);
    std::memcpy(f.record.radioid, r.radioid, std::strlen(r.radioid));
    std::memcpy(f.record.passphrase, r.passphrase.data(), r.passphrase.size());
    EXPECT_EQ(vexa_config_size(f.record), r.size) << r.radioid << "/" << r.passphrase;
    const auto m = vexa_config_encode(f.record, f.table);
    EXPECT_EQ(m.size(), r.size);
    EXPECT_EQ(be32(m.data() + 4), r.area);
  }
}

TEST(VexaConfig, BlockLayouts) {
  fixture f;
  f.record.static_arps[0] = {0x0A000102, {0x02, 0x5E, 0xA7, 0x00, 0x00, 0x10}};
  const auto m = vexa_config_encode(f.record, f.table);
  const size_t acl = value_offset(m, 19);
  EXPECT_EQ(hex(&m[acl], 12), "00000003000010ac0000ffff");
  EXPECT_EQ(hex(&m[value_offset(m, 30)], 4), "010000e0");
  EXPECT_EQ(hex(&m[value_offset(m, 43)], 10), "0201000a025ea7000010");
  EXPECT_EQ(hex(&m[value_offset(m, 0)], 4), "ac100864");
  EXPECT_EQ(hex(&m[value_offset(m, 21)], 4), "ffffffb0");  // -80
  EXPECT_EQ(hex(&m[value_offset(m, 29)], 2), "0584");      // 1412
  EXPECT_EQ(hex(&m[value_offset(m, 13)], 5), "627275736b");
  EXPECT_EQ(m[value_offset(m, 13) - 1], 5);  // a text's length field is its length
}

// Appends a record past the others, growing the area and the message as needed.
std::vector<uint8_t> with_extra_record(const std::vector<uint8_t>& m, uint16_t id, uint16_t type,
                                       const std::vector<uint8_t>& value) {
  // The old padding is cut off by copying only 45 + area bytes, so the new record follows straight
  // after the last one.
  const uint32_t area = be32(m.data() + 4);
  std::vector<uint8_t> out(m.begin(), m.begin() + 45 + area);
  out.push_back(uint8_t(id >> 8));
  out.push_back(uint8_t(id));
  out.push_back(uint8_t(type >> 8));
  out.push_back(uint8_t(type));
  out.push_back(uint8_t(value.size() >> 8));
  out.push_back(uint8_t(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  // The area size is taken before the padding is added, since padding does not count. A 4-byte
  // value on the default message makes the area 1967 + 10 = 1977, and the 2022 bytes are then
  // padded to 2032. The checksum comes last because it covers both.
  wbe32(out.data() + 4, uint32_t(out.size() - 45));
  out.resize((out.size() + 15) / 16 * 16, 0);
  fix_crc(out);
  return out;
}

// Each row bends one thing in a good message and repairs the checksum, except the changed-byte
// row, which is there to fail on it. The limits are tested from the nearest side: 44 bytes is one
// short of the front part, and an area of size - 44 ends one byte past the message.
TEST(VexaConfig, DecoderCases) {
  fixture base;
  const auto good = vexa_config_encode(base.record, base.table);
  struct row {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    int code;
  };
  // The rows with id 0 append a second net_ip record, so they also show that a repeated id is
  // checked like the first. An unknown id is stepped over by its length alone, whatever its type.
  const std::vector<row> rows = {
      {"as encoded", [&] { return good; }, 0},
      {"44 bytes", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 44); }, 1},
      {"area 0", [&] { auto m = good; wbe32(&m[4], 0); fix_crc(m); return m; }, 1},
      {"area 131073", [&] { auto m = good; wbe32(&m[4], 131073); fix_crc(m); return m; }, 1},
      {"one byte changed", [&] { auto m = good; m[200] ^= 1; return m; }, 2},
      {"id 45 skipped", [&] { return with_extra_record(good, 45, 4, {1, 2, 3, 4}); }, 0},
      {"id 1000 skipped", [&] { return with_extra_record(good, 1000, 99, {1}); }, 0},
      {"wrong type", [&] { return with_extra_record(good, 0, 5, {1, 2, 3, 4}); }, 5},
      {"wrong length", [&] { return with_extra_record(good, 0, 4, {1, 2, 3}); }, 6},
      {"radioid of 12", [&] { return with_extra_record(good, 3, 8, std::vector<uint8_t>(12, 'a')); }, 7},
      {"radioid of 11", [&] { return with_extra_record(good, 3, 8, std::vector<uint8_t>(11, 'a')); }, 0},
      {"passphrase of 65", [&] { return with_extra_record(good, 13, 8, std::vector<uint8_t>(65, 'a')); }, 7},
      {"area past the message", [&] { auto m = good; wbe32(&m[4], uint32_t(m.size() - 44)); fix_crc(m); return m; }, 12},
      {"record past the area", [&] {
         auto m = good;
         wbe32(&m[4], be32(&m[4]) - 2);  // the last record's value now ends past the area
         fix_crc(m);
         return m;
       }, 12},
      {"head past the area", [&] {
         auto m = with_extra_record(good, 45, 0, {});
         // The extra record is a bare 6-byte head with no value. Taking 3 off the area leaves half
         // a head at the end, which must be reported and not read as a record.
         wbe32(&m[4], be32(&m[4]) - 3);
         fix_crc(m);
         return m;
       }, 12},
      {"tag length 33", [&] { auto m = good; m[12] = 33; fix_crc(m); return m; }, 13},
      {"tag length 32", [&] { auto m = good; m[12] = 32; fix_crc(m); return m; }, 0},
  };
  for (const auto& r : rows) {
    fixture f;
    const auto m = r.make();
    EXPECT_EQ(vexa_config_decode(f.record, f.table, m.data(), m.size()), r.code) << r.name;
  }
}

TEST(VexaConfig, DecodeCopiesTheTagAndKeepsMissingFields) {
  fixture f;
  const auto m = vexa_config_encode(f.record, f.table);
  // Only the first record (net_ip) in the area: the rest keeps what the record held.
  auto one = m;
  // 10 is one record: a 6-byte head and the 4-byte address. The other records still lie behind it
  // in the message, so the test also shows that bytes past the area are ignored even when they are
  // not zero.
  wbe32(&one[4], 10);
  fix_crc(one);
  fixture into;
  into.record.rf_channel = 3;
  into.record.net_ip = 1;
  EXPECT_EQ(vexa_config_decode(into.record, into.table, one.data(), one.size()), 0);
  EXPECT_EQ(into.record.net_ip, 0xAC100864u);
  EXPECT_EQ(into.record.rf_channel, 3);
  EXPECT_STREQ(into.table.tag, "vexa900");
}

TEST(VexaConfig, ShortPassphraseLeavesNoTraceOfALongerOne) {
  fixture f;
  const auto m = vexa_config_encode(f.record, f.table);  // "brusk"
  fixture into;
  // The old text is longer than the decoded one, so a decoder that copied only the five new
  // characters, or only those and a terminator, would leave z's for the loop below to find.
  std::memset(into.record.passphrase, 'z', 64);
  ASSERT_EQ(vexa_config_decode(into.record, into.table, m.data(), m.size()), 0);
  EXPECT_STREQ(into.record.passphrase, "brusk");
  for (size_t i = 5; i < sizeof into.record.passphrase; ++i) EXPECT_EQ(into.record.passphrase[i], 0) << i;
}

// Fills the raw bytes of the struct, which relies on it being plain data, then rebuilds the two
// texts so that they are valid.
vexa_config_t random_record(std::mt19937& g) {
  vexa_config_t r;
  auto* bytes = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) bytes[i] = uint8_t(g());
  // Texts are terminated and zero after the terminator; padding between fields is not compared.
  auto text = [&](char* s, size_t n) {
    // The remainder is at most n - 1, so at least one byte is left for the terminator. The
    // characters run from '!' to 'z'.
    const size_t len = g() % n;
    for (size_t i = 0; i < n; ++i) s[i] = i < len ? char('!' + g() % 90) : 0;
  };
  text(r.radioid, sizeof r.radioid);
  text(r.passphrase, sizeof r.passphrase);
  return r;
}

TEST(VexaConfig, DecodeOfEncodeGivesTheRecordBack) {
  // The fixed seed makes a failing round n come out the same on the next run.
  std::mt19937 g(1234);
  vexa_field_table_t table;
  vexa_field_table_init(table);
  for (int n = 0; n < 200; ++n) {
    const vexa_config_t r = random_record(g);
    const auto m = vexa_config_encode(r, table);
    ASSERT_EQ(m.size() % 16, 0u);
    vexa_config_t back;
    // The target starts from defaults and not from r, so a field that the decoder fails to store
    // is likely to differ from the random one.
    vexa_config_defaults(back, 0);
    ASSERT_EQ(vexa_config_decode(back, table, m.data(), m.size()), 0);
    // Compare through the encoder: padding bytes inside the struct are not part of the record.
    EXPECT_EQ(vexa_config_encode(back, table), m) << n;
    // The comparison through the encoder cannot notice a field that the encoder itself leaves out,
    // so these fields are compared directly as well.
    EXPECT_EQ(back.net_ip, r.net_ip);
    EXPECT_EQ(std::memcmp(back.ip_access_list, r.ip_access_list, sizeof r.ip_access_list), 0);
    EXPECT_EQ(std::memcmp(back.sdi_dest_ips, r.sdi_dest_ips, sizeof r.sdi_dest_ips), 0);
    EXPECT_STREQ(back.passphrase, r.passphrase);
    // The entries are compared member by member, because the struct may have padding after the six
    // MAC bytes.
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(back.static_arps[i].ip, r.static_arps[i].ip);
      EXPECT_EQ(std::memcmp(back.static_arps[i].mac, r.static_arps[i].mac, 6), 0);
    }
  }
}

TEST(VexaConfig, PrintShowsEveryLineAndMasksThePassphrase) {
  fixture f;
  std::strcpy(f.record.radioid, "ABCDEFGHIJK");
  // Entry 2 is set while 0 and 1 stay empty, so the printer has to pass over empty entries and not
  // stop at the first one.
  f.record.static_arps[2] = {0x0A000102, {0x02, 0x5E, 0xA7, 0x0a, 0x0b, 0xFF}};
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  vexa_config_print(f.record, out);
  // The buffer and its length are only settled once the stream is flushed or closed, so the text
  // is read after this. The buffer then belongs to the caller, hence the free.
  std::fclose(out);
  const std::string text(buf, len);
  std::free(buf);
  for (const char* line : {"net_ip = 172.16.8.100\n", "net_gateway = 172.16.8.1\n", "net_netmask = 255.255.0.0\n",
                           "radioid = ABCDEFGHIJK\n", "sdi_baud = 19200\n", "passphrase = ********\n",
                           "rf_dwell_time = 13714\n", "ip_access_list: type = 3\n",
                           "ip_access_list: start_ip = 172.16.0.0\n", "ip_access_list: stop_ip = 255.255.0.0\n",
                           "rf_cs_level = -80\n", "sdi_udp_port = 1412\n", "sdi_dest_ips: ip = 224.0.0.1\n",
                           "static_arps: ip = 10.0.1.2 mac = 02:5E:A7:0A:0B:FF\n", "reset_interval = 0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("brusk"), std::string::npos);
  // 45 fields less the three lists, plus three lines for the one access entry, one for the
  // destination and one for the static ARP: 47. Unused list entries must therefore print nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 45 - 3 + 3 + 1 + 1);
}

// The key comes from the passphrase padded with zeros to 64 bytes, whose checksum is pinned here
// too. The decrypted packet reads: marker, padded size 0010, length 0010, type 01, argument 0000,
// status 00, checksum. With no payload it is a single AES block.
TEST(VexaSession, KeyAndReadRequestVectors) {
  uint8_t buf[64] = {};
  std::memcpy(buf, "brusk", 5);
  EXPECT_EQ(orvane::crc32_update(0, buf, 64), 0x2cdaa0eeu);
  uint8_t key[32];
  tcp_key_derive("brusk", key);
  EXPECT_EQ(hex(key, 32), "dcfe9640661542c9dac1be1465836e2ae421296eb66d7ab86eededb1e295e2cd");

  orvane::ecrypt_t plain_check;
  ASSERT_EQ(plain_check.set_key(key), 0);
  const auto p = tcp_packet_build(plain_check, 1, 0, 0, nullptr, 0);
  ASSERT_EQ(p.size(), 16u);
  EXPECT_EQ(hex(p.data(), 16), "0cb9177ae3a6505ddad251bb900ddc4c");
  uint8_t back[16];
  ASSERT_EQ(plain_check.decrypt(p.data(), back, 16), 0);
  EXPECT_EQ(hex(back, 16), "e57cf6010010001001000000de98869d");
}

// The padded size is 16 plus the payload rounded up to 16; the length is 16 plus the payload as it
// is. A payload of 17 gives 48 and 33.
TEST(VexaSession, PacketLengths) {
  uint8_t key[32];
  tcp_key_derive("brusk", key);
  orvane::ecrypt_t c;
  ASSERT_EQ(c.set_key(key), 0);
  const uint8_t payload[32] = {};
  for (auto [n, padded, length] : std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{0, 16, 16}, {8, 32, 24}, {16, 32, 32}, {17, 48, 33}}) {
    auto p = tcp_packet_build(c, 4, 0, 0, payload, n);
    ASSERT_EQ(p.size(), padded);
    ASSERT_EQ(c.decrypt(p.data(), p.data(), p.size()), 0);
    EXPECT_EQ((p[4] << 8 | p[5]), int(padded));
    EXPECT_EQ((p[6] << 8 | p[7]), int(length));
    // The checksum was computed with its own field at zero, so it is taken out and the field
    // cleared before computing it again.
    const uint32_t crc = be32(&p[12]);
    wbe32(&p[12], 0);
    EXPECT_EQ(orvane::crc32_update(0, p.data(), int(p.size())), crc);
  }
}

// 24 is the last code with a name; 25 and 200 check that anything beyond falls back to a fixed
// text.
TEST(VexaSession, ResultNames) {
  EXPECT_STREQ(tcp_result_name(0), "TCP_ERR_SUCCESS");
  EXPECT_STREQ(tcp_result_name(24), "TCP_ERR_RESET");
  EXPECT_STREQ(tcp_result_name(25), "UNKNOWN");
  EXPECT_STREQ(tcp_result_name(200), "UNKNOWN");
}

// The hello's version text: the leading digits count, a suffix after them is allowed.
TEST(VexaSession, VersionTexts) {
  struct row {
    const char* text;
    bool ok;
    uint64_t version;
  };
  // The number must fit 64 bits: the largest value passes, and one more is refused even with a
  // suffix behind it. A text without a leading digit is refused.
  const row rows[] = {
      {"202501150800", true, 202501150800ull},
      {"202501150800rc1", true, 202501150800ull},
      {"7 beta", true, 7},
      {"18446744073709551615", true, UINT64_MAX},
      {"rc1", false, 0},
      {"", false, 0},
      {"1234567890123456789012345", false, 0},
      {"18446744073709551616rc1", false, 0},
  };
  for (const row& r : rows) {
    uint64_t v = 99;
    EXPECT_EQ(tcp_version_parse(reinterpret_cast<const uint8_t*>(r.text), std::strlen(r.text), &v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.version) << r.text;
    }
  }
}

// The vectors above, checked by a second AES implementation when one is installed.
TEST(VexaSession, ReadRequestVectorMatchesOpenssl) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl not installed";
  // The input and the key repeat the plain packet and the derived key of KeyAndReadRequestVectors,
  // so they have to change together. -nopad keeps the output at one block.
  FILE* p = popen("printf 'e57cf6010010001001000000de98869d' | xxd -r -p 2>/dev/null | openssl enc -aes-256-ecb -nopad "
                  "-K dcfe9640661542c9dac1be1465836e2ae421296eb66d7ab86eededb1e295e2cd | od -An -tx1 | tr -d ' \\n'",
                  "r");
  ASSERT_NE(p, nullptr);
  char out[128] = {};
  const size_t n = fread(out, 1, sizeof out - 1, p);
  pclose(p);
  // Without xxd, openssl gets empty input and the pipeline prints nothing, which is taken as a
  // skip and not as a failure.
  if (n == 0) GTEST_SKIP() << "xxd not available";
  EXPECT_STREQ(out, "0cb9177ae3a6505ddad251bb900ddc4c");
}

}  // namespace
