// The network file's content: records written in the order and encodings of the format, read back,
// version 1, and every malformed record reported.
#include <gtest/gtest.h>

#include "model/network_file.h"
#include "radio/rd_vocab.h"

#include <cmath>
#include <cstring>

namespace {

using bytes = std::string;

// Checks the network file's content as bytes in memory, before any compression. radio() fills a
// record with values that differ from field to field, so swapped fields show up; the tests then
// pass it through network_file_content_write and parse it back. Version 2 is a four-byte version
// followed by records of two-byte tag, two-byte kind, four-byte length and value, where kind 15
// holds further records. be32, rec and t32 read or build such big-endian pieces by hand, so the
// layout is checked apart from the program's own writer.
network_file_radio_t radio(const std::string& serial, int x, int y) {
  network_file_radio_t r;
  r.x = x;
  r.y = y;
  r.details.set(RD_SERIAL, serial);
  r.details.set_model("K63An");
  r.details.set(RD_VERSION, "202401010000");
  r.details.set(RD_VERSION_BOOTLOADER, "1.2 (abc)");
  r.details.set(RD_ETH0_MAC, "02:5e:a7:00:09:00");
  r.details.set(RD_ETH1_MAC, "02:5e:a7:00:09:01");
  r.details.set(RD_WLAN0_MAC, "02:5e:a7:00:09:02");
  r.details.set(RD_WLAN1_MAC, "02:5e:a7:00:09:03");
  r.details.set(RD_RF_SSID, "plant");
  r.details.set(RD_MODE, "AP_BRIDGE");
  r.details.set(RD_RF_FREQUENCY, "2437");
  r.details.set(RD_RF_CHANNEL_WIDTH, "20");
  r.details.set(RD_BR0_IP, "10.1.2.3");
  r.details.set(RD_BR1_IP, "10.1.2.4");
  r.details.set(RD_ETH0_IP, "10.1.2.5");
  r.details.set(RD_ETH1_IP, "10.1.2.6");
  r.details.set(RD_WLAN0_IP, "10.1.2.7");
  r.details.set(RD_WLAN1_IP, "10.1.2.8");
  r.config_text = "AVS_MODE='AP_BRIDGE'\n";
  return r;
}

// Each byte goes through uint8_t first: where char is signed, 0xF0 would otherwise widen to
// 0xFFFFFFF0 and spoil the higher bytes. The bytes 00 00 03 20 give 800. The caller makes sure
// that four bytes are there.
uint32_t be32(const bytes& b, size_t at) {
  return uint32_t{uint8_t(b[at])} << 24 | uint32_t{uint8_t(b[at + 1])} << 16 | uint32_t{uint8_t(b[at + 2])} << 8 |
         uint8_t(b[at + 3]);
}

bool parse(const bytes& b, network_file_content_t& out, std::string& error) {
  return network_file_content_parse(reinterpret_cast<const uint8_t*>(b.data()), b.size(), out, error);
}

TEST(NetworkFileContent, WrittenInTheFormatsOrder) {
  network_file_content_t c;
  c.key = "2.4GHz:plant:2437MHz:20MHz";
  c.width = 800;
  c.height = 591;
  c.scroll_x = -5;
  c.scroll_y = 16000;
  c.zoom = 1.1;
  c.radios.push_back(radio("TVN-15000", 120, 340));
  const bytes b = network_file_content_write(c);
  EXPECT_EQ(be32(b, 0), 2u);
  // The top-level tags in order, each {tag, kind, length}.
  std::vector<std::pair<uint16_t, uint16_t>> tags;
  size_t pos = 4;
  // Jumps from header to header, 8 bytes plus the value's length, so records nested in a radio are
  // passed over and only top-level tags are collected.
  while (pos + 8 <= b.size()) {
    tags.emplace_back(static_cast<uint16_t>(uint8_t(b[pos]) << 8 | uint8_t(b[pos + 1])),
                      static_cast<uint16_t>(uint8_t(b[pos + 2]) << 8 | uint8_t(b[pos + 3])));
    pos += 8 + be32(b, pos + 4);
  }
  // Ending exactly at the size shows that the lengths add up and nothing trails the last record.
  EXPECT_EQ(pos, b.size());
  // The order is not ascending, and it is held as it stands: 29 to 31 come after 33, and the
  // radio, tag 3, is last. Kind 5 is a signed number, 6 an unsigned one, 11 text and 15 a list.
  EXPECT_EQ(tags, (std::vector<std::pair<uint16_t, uint16_t>>{
                      {1, 11}, {2, 6}, {28, 6}, {32, 6}, {33, 6}, {29, 5}, {30, 5}, {31, 6}, {34, 6}, {3, 15}}));
  // 10.1.2.3 is stored last octet first.
  const bytes ip = "\x03\x02\x01\x0a";
  // The length 8 must be given because the literal starts with a zero byte and would otherwise be
  // empty. It is the header of tag 21, kind 12, with a value of 4 bytes.
  EXPECT_NE(b.find(bytes("\x00\x15\x00\x0c\x00\x00\x00\x04", 8) + ip), bytes::npos);
  // "wlan1_ip" goes out as tag 26 too, so a second save keeps it.
  EXPECT_NE(b.find(bytes("\x00\x1a\x00\x0c\x00\x00\x00\x04\x08\x02\x01\x0a", 12)), bytes::npos);
}

TEST(NetworkFileContent, SaveAndLoadKeepEveryField) {
  network_file_content_t c;
  c.monitor_interval_ms = 5000;
  c.discover_duration_ms = 7000;
  c.width = 1024;
  c.height = 700;
  c.scroll_x = 100;
  c.scroll_y = 200;
  c.zoom = 0.5;
  c.radios.push_back(radio("TVN-15000", 120, 340));
  c.radios.push_back(radio("TVN-15001", -30, 10));
  c.radios[1].dummy = true;
  // The count decides how many of the peer_N_mac entries are written, so it has to match the two
  // set below.
  c.radios[0].details.set(RD_PEER_COUNT, "2");
  c.radios[0].details.set("peer_0_mac", "02:5e:a7:00:0a:02");
  c.radios[0].details.set("peer_1_mac", "02:5e:a7:00:0b:02");
  network_file_content_t back;
  std::string error;
  ASSERT_TRUE(parse(network_file_content_write(c), back, error)) << error;
  // c.expected was not set above, so this number comes from the radios written.
  EXPECT_EQ(back.expected, 2u);
  EXPECT_EQ(back.monitor_interval_ms, 5000u);
  EXPECT_EQ(back.discover_duration_ms, 7000u);
  EXPECT_TRUE(back.has_size);
  EXPECT_EQ(back.width, 1024u);
  EXPECT_TRUE(back.has_scroll);
  EXPECT_EQ(back.scroll_y, 200);
  EXPECT_DOUBLE_EQ(back.zoom, 0.5);
  ASSERT_EQ(back.radios.size(), 2u);
  const auto& r = back.radios[0];
  EXPECT_EQ(r.x, 120);
  EXPECT_EQ(r.y, 340);
  EXPECT_FALSE(r.dummy);
  EXPECT_TRUE(back.radios[1].dummy);
  // A position left of the origin must keep its sign.
  EXPECT_EQ(back.radios[1].x, -30);
  for (const std::string& key : {RD_SERIAL, RD_MODEL, RD_MODEL_BASE, RD_VERSION, RD_VERSION_BOOTLOADER, RD_ETH0_MAC,
                                 RD_ETH1_MAC, RD_WLAN0_MAC, RD_WLAN1_MAC, RD_RF_SSID, RD_MODE, RD_RF_FREQUENCY,
                                 RD_RF_CHANNEL_WIDTH, RD_BR0_IP, RD_BR1_IP, RD_ETH0_IP, RD_ETH1_IP, RD_WLAN0_IP,
                                 RD_WLAN1_IP})
    EXPECT_EQ(r.details.get(key), c.radios[0].details.get(key)) << key;
  // radio() sets no key id: the reader makes it from the eth0 MAC.
  EXPECT_EQ(r.details.get(RD_KEY_ID), "UNKNOWN:02:5e:a7:00:09:00");
  EXPECT_EQ(r.details.get("peer_1_mac"), "02:5e:a7:00:0b:02");
  EXPECT_EQ(r.details.get(RD_PEER_COUNT), "2");
  EXPECT_EQ(r.config_text, "AVS_MODE='AP_BRIDGE'\n");
  // A second save of the loaded network keeps the peer list.
  network_file_content_t again;
  ASSERT_TRUE(parse(network_file_content_write(back), again, error));
  EXPECT_EQ(again.radios[0].details.get("peer_0_mac"), "02:5e:a7:00:0a:02");
}

// Every zoom the wheel can reach (it keeps the zoom on hundredths) comes back equal, also after
// further saves; the stored number is the zoom in hundredths, rounded.
TEST(NetworkFileContent, EveryWheelZoomComesBackEqual) {
  // Covers zooms from 0.04 to 4.00.
  for (int hundredths = 4; hundredths <= 400; ++hundredths) {
    network_file_content_t c;
    // Gives the double nearest to the hundredth, in the form the wheel leaves it.
    c.zoom = std::round(hundredths / 100.0 * 100) / 100;
    SCOPED_TRACE(c.zoom);
    const bytes b = network_file_content_write(c);
    // Header of tag 31, kind 6, length 4; the value starts 8 bytes after it.
    const size_t at = b.find(bytes("\x00\x1f\x00\x06\x00\x00\x00\x04", 8));
    ASSERT_NE(at, bytes::npos);
    // Rounding matters here: 0.29 * 100 is slightly below 29 as a double, and cutting off the
    // fraction would store 28.
    EXPECT_EQ(be32(b, at + 8), static_cast<uint32_t>(hundredths));
    network_file_content_t back;
    std::string error;
    ASSERT_TRUE(parse(b, back, error)) << error;
    // Compared exactly, not nearly: a tiny difference could grow from save to save.
    EXPECT_EQ(back.zoom, c.zoom);
    network_file_content_t again;
    ASSERT_TRUE(parse(network_file_content_write(back), again, error)) << error;
    EXPECT_EQ(again.zoom, c.zoom);
  }
  // A zoom below the file's range is stored as 0, which reads back as 1.
  for (double odd : {0.0, -0.5, std::nan("")}) {
    network_file_content_t c;
    c.zoom = odd;
    network_file_content_t back;
    std::string error;
    ASSERT_TRUE(parse(network_file_content_write(c), back, error)) << error;
    EXPECT_EQ(back.zoom, 1.0) << odd;
  }
}

TEST(NetworkFileContent, PeerCountRules) {
  struct row {
    const char* count;  // nullptr: absent
    bool list;
    size_t peers;
  };
  // The list is written when the count reads as a number other than 0, and holds entries only when
  // it is above 0. So "-1" gives an empty list, " 1" gives one entry in spite of the space, and
  // "x" counts as 0.
  for (const row& c : std::vector<row>{{nullptr, false, 0}, {"0", false, 0}, {"-1", true, 0}, {" 1", true, 1}, {"x", false, 0}}) {
    network_file_content_t f;
    f.radios.push_back(radio("TVN-1", 0, 0));
    if (c.count) f.radios[0].details.set(RD_PEER_COUNT, c.count);
    // Set in each row, also where the count allows no peer, so whether it comes back depends on
    // the count alone.
    f.radios[0].details.set("peer_0_mac", "02:5e:a7:00:0a:02");
    const bytes b = network_file_content_write(f);
    // Tag 17 with kind 15, the start of the peer list's header.
    const bool has_list = b.find(bytes("\x00\x11\x00\x0f", 4)) != bytes::npos;
    EXPECT_EQ(has_list, c.list) << (c.count ? c.count : "absent");
    network_file_content_t back;
    std::string error;
    ASSERT_TRUE(parse(b, back, error));
    EXPECT_EQ(back.radios[0].details.get("peer_0_mac") != MAGIC_NULL, c.peers == 1);
  }
}

// Takes the length from value, so a record made here is well formed; the tests damage it
// afterwards by cutting bytes off. rec(7, 11, "TVN-1") is 8 + 5 = 13 bytes.
bytes rec(uint16_t tag, uint16_t kind, const bytes& value) {
  bytes b;
  b += static_cast<char>(tag >> 8);
  b += static_cast<char>(tag);
  b += static_cast<char>(kind >> 8);
  b += static_cast<char>(kind);
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((value.size() >> s) & 0xFF);
  return b + value;
}

const bytes V2("\x00\x00\x00\x02", 4);

TEST(NetworkFileContent, MalformedRecordsAndVersions) {
  // A complete radio with only a serial and x = 7; the fields left out do not make it malformed.
  const bytes good_radio = rec(3, 15, rec(7, 11, "TVN-1") + rec(4, 5, bytes("\x00\x00\x00\x07", 4)));
  struct row {
    const char* what;
    bytes content;
    std::string error;
    size_t radios;
  };
  // rec(1, 11, "abc") has 11 bytes, so cutting it to 10 leaves a length of 3 with two bytes behind
  // it. In the nested rows the cut is made before the outer rec, whose length then fits, so the
  // damage lies at the inner level alone. The numbers follow the level: data(4) to data(6) for the
  // top, 7 and 8 for a radio, 9 and 10 for a peer entry, with the cut header before the value that
  // is too long.
  const std::vector<row> rows = {
      {"header cut", V2 + bytes("\x00\x01\x00", 3), "ERROR: Loading Network: data(4)", 0},
      {"value past the end", V2 + rec(1, 11, "abc").substr(0, 10), "ERROR: Loading Network: data(5)", 0},
      {"tag 0", V2 + rec(0, 11, "x"), "ERROR: Loading Network: data(6)", 0},
      // A radio read whole before the damaged one is dropped too: the file gives no network.
      {"radio sub-header cut", V2 + good_radio + rec(3, 15, bytes("\x00\x07\x00", 3)), "ERROR: Loading Network: data(7)", 0},
      {"radio sub-value too long", V2 + good_radio + rec(3, 15, rec(7, 11, "abcdef").substr(0, 9)),
       "ERROR: Loading Network: data(8)", 0},
      {"peer entry cut", V2 + rec(3, 15, rec(17, 15, bytes("\x00\x12", 2))), "ERROR: Loading Network: data(9)", 0},
      {"peer value too long", V2 + rec(3, 15, rec(17, 15, rec(18, 13, "abcdef").substr(0, 10))),
       "ERROR: Loading Network: data(10)", 0},
      {"another version", bytes("\x00\x00\x00\x03", 4), "ERROR: Loading Network: version(1)", 0},
      {"no radios", V2 + rec(1, 11, "k"), "", 0},
      {"unknown tags skipped", V2 + rec(99, 11, "x") + good_radio, "", 1},
  };
  for (const row& c : rows) {
    network_file_content_t out;
    std::string error;
    // An empty error text in the row stands for success, so the result and the message are checked
    // against each other.
    EXPECT_EQ(parse(c.content, out, error), c.error.empty()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(out.radios.size(), c.radios) << c.what;
  }
}

TEST(NetworkFileContent, KindMismatchesFallBackAndTheMonitorIntervalStaysSane) {
  // The lengths are right and only kinds or values are off, so the parse succeeds and each bad
  // field falls back by itself: a serial stored as a number, a MAC of 3 bytes, a frequency stored
  // as text, and an x of kind 6 where 5 is expected.
  const bytes content = V2 + rec(28, 6, bytes("\x00\x00\x00\x00", 4)) +
                        rec(3, 15, rec(7, 6, "abcd") + rec(11, 13, "abc") + rec(19, 11, "2437") +
                                       rec(21, 11, "192.168.0.1") + rec(4, 6, bytes("\x00\x00\x00\x05", 4)));
  network_file_content_t out;
  std::string error;
  ASSERT_TRUE(parse(content, out, error)) << error;
  EXPECT_EQ(out.monitor_interval_ms, 30000u);
  const auto& d = out.radios.at(0).details;
  EXPECT_EQ(d.get(RD_SERIAL), MAGIC_NULL);
  EXPECT_EQ(d.get(RD_ETH0_MAC), MAGIC_NULL);
  EXPECT_EQ(d.get(RD_RF_FREQUENCY), "0");
  EXPECT_EQ(d.get(RD_BR0_IP), "192.168.0.1");  // an IP stored as text loads as that text
  EXPECT_EQ(out.radios[0].x, 0);
  network_file_content_t big;
  // 0x80000000 is one more than the largest signed 32-bit number; like 0, it gives way to 30000.
  ASSERT_TRUE(parse(V2 + rec(28, 6, bytes("\x80\x00\x00\x00", 4)), big, error));
  EXPECT_EQ(big.monitor_interval_ms, 30000u);
}

// Version 1 text: a four-byte length and the characters, with no tag or kind. t32("v") is 00 00 00
// 01 76.
bytes t32(const bytes& s) {
  bytes b;
  for (int sh = 24; sh >= 0; sh -= 8) b += static_cast<char>((s.size() >> sh) & 0xFF);
  return b + s;
}

TEST(NetworkFileContent, VersionOneAndItsBounds) {
  const bytes mac("\x02\x5e\xa7\x00\x09\x00", 6);
  // Version 1 has no tags, so position alone gives a field its meaning: x = 10, y = 20 and the
  // dummy byte, four texts, four bare MACs of 6 bytes, ssid and mode, a peer count of 1 with its
  // MAC, then frequency, width, five address texts and the configuration. A field left out would
  // shift all that follow.
  bytes radio1 = bytes("\x00\x00\x00\x0a\x00\x00\x00\x14\x01", 9) + t32("TVN-1") + t32("K63An") + t32("v") + t32("b") +
                 mac + mac + mac + mac + t32("ssid") + t32("AP_BRIDGE") + bytes("\x00\x00\x00\x01", 4) + mac +
                 t32("2437") + t32("20") + t32("10.0.0.1") + t32("") + t32("") + t32("") + t32("") + t32("X='1'\n");
  const bytes content = bytes("\x00\x00\x00\x01", 4) + t32("net") + bytes("\x00\x00\x00\x01", 4) + radio1;
  network_file_content_t out;
  std::string error;
  ASSERT_TRUE(parse(content, out, error)) << error;
  ASSERT_EQ(out.radios.size(), 1u);
  const auto& r = out.radios[0];
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_TRUE(r.dummy);
  EXPECT_EQ(r.details.get(RD_KEY_ID), "UNKNOWN:02:5e:a7:00:09:00");
  EXPECT_EQ(r.details.get("peer_0_mac"), "02:5e:a7:00:09:00");
  EXPECT_EQ(r.details.get(RD_BR0_IP), "10.0.0.1");
  EXPECT_EQ(r.config_text, "X='1'\n");
  // Every cut of the content is refused without reading past its end.
  for (size_t n = 4; n < content.size(); ++n) {
    network_file_content_t cut;
    EXPECT_FALSE(parse(content.substr(0, n), cut, error)) << n;
    EXPECT_EQ(error, "ERROR: Loading Network: data(11)") << n;
  }
}

}  // namespace
