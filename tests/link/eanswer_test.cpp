/*
 * Feeds hand-built byte blocks to the answer parsers and checks both the values they store and the
 * input they refuse. epacket_match skips link headers and magic, recognises the command and
 * returns the offset behind its marker. parse_answer reads the items of versions 2 and 3,
 * parse_peer_list reads fixed-size records, and parse_answer_v1 takes a block that still begins
 * with the magic. The helpers build an answer as a list of items, so a test can swap, drop or cut
 * one. A refused answer gives a null result, not a partly filled one.
 */
#include "link/eanswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/epacket.h"
#include "radio/eradiodetails.h"

namespace {

using orvane::conninfo_t;
using bytes = std::vector<uint8_t>;

bytes str(const std::string& s) { return bytes(s.begin(), s.end()); }

bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bytes join(const std::vector<bytes>& parts) {
  bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One length byte, then the text without a closing zero. The length is cut to 8 bits, so s may
// hold at most 255 characters.
bytes lstr(const std::string& s) { return cat({{static_cast<uint8_t>(s.size())}, str(s)}); }
bytes mac_item(std::initializer_list<uint8_t> m) { return cat({{6}, bytes(m)}); }
// The length follows the argument: {} gives a lone 0, which stands for an address left out, and
// three bytes give an item of invalid length.
bytes ip_item(std::initializer_list<uint8_t> a) { return cat({{static_cast<uint8_t>(a.size())}, bytes(a)}); }

conninfo_t conn(bool raw = true) {
  conninfo_t c;
  const uint8_t mac[6] = {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00};
  std::memcpy(c.peer_mac, mac, 6);
  if (raw)
    c.is_raw = 1;
  else
    c.is_udp = 1;
  c.ipv4 = 0x0100000a;  // 10.0.0.1
  return c;
}

// ---- matcher ----

struct match_case {
  const char* name;
  bytes data;
  std::string cmd;
  uint8_t marker;
  bool stripped;
  // Offset of the first byte after the marker, or 0 for no match. A raw frame gives 14 + 6 + 1 + 1
  // = 22 for Ethernet header, magic, opcode and marker; the IPv4 case adds 28 and gives 50.
  uint32_t want;
  bool reply;
  bool denied;
  friend void PrintTo(const match_case& c, std::ostream* os) { *os << c.name; }
};

bytes eth(uint16_t type) {
  bytes h(12, 0x11);
  h.push_back(static_cast<uint8_t>(type >> 8));
  h.push_back(static_cast<uint8_t>(type));
  return h;
}

bytes ipv4_udp(uint8_t protocol) {
  bytes h = eth(0x0800);
  // 20 bytes of IPv4 header and 8 of UDP. 0x45 means version 4 with a header of five 32-bit words,
  // and byte 9 holds the protocol: 17 for UDP, 6 for TCP.
  bytes ip(28, 0);
  ip[0] = 0x45;
  ip[9] = protocol;
  return cat({h, ip});
}

const bytes MAGIC = str("orvane");
const bytes OP1 = {0x01};

std::vector<match_case> match_cases() {
  const bytes discover_answer = cat({MAGIC, {0x01, 0xff, 0x00, 0x03}});
  // Denial is read differently for the two command forms. An opcode answer is denied when the
  // third byte after the marker is 48; with 47, or with no such byte, it is not. A text answer
  // needs reply before the marker and then the full length-prefixed Denied with a capital D; a cut
  // or lower-case one still matches at 12 but is not denied. The bc answer is marked 0xfe, so a bc
  // request with 0xff does not match.
  return {
      {"raw_frame_opcode", cat({eth(0x3842), discover_answer}), "\x01", 0xff, false, 22, true, false},
      {"stripped_opcode", cat({{0x01, 0xff, 0x00, 0x03}}), "\x01", 0xff, true, 2, true, false},
      {"ipv4_udp_frame", cat({ipv4_udp(17), discover_answer}), "\x01", 0xff, false, 50, true, false},
      {"ipv4_tcp_frame_refused", cat({ipv4_udp(6), discover_answer}), "\x01", 0xff, false, 0, false, false},
      {"ipv4_frame_too_short", cat({eth(0x0800), bytes(20, 0)}), "\x01", 0xff, false, 0, false, false},
      {"other_ethertype_refused", cat({eth(0x86dd), discover_answer}), "\x01", 0xff, false, 0, false, false},
      {"shorter_than_ethernet_header", bytes(13, 0), "\x01", 0xff, false, 0, false, false},
      {"wrong_magic", cat({eth(0x3842), str("orvanf"), {0x01, 0xff}}), "\x01", 0xff, false, 0, false, false},
      {"wrong_marker", cat({{0x01, 0xfe, 0, 3}}), "\x01", 0xff, true, 0, false, false},
      {"other_opcode", cat({{0x14, 0xff, 0, 0}}), "\x01", 0xff, true, 0, false, false},
      {"opcode_locked_down", cat({{0x02, 0xff, 0x00, 0x00, 48}}), "\x02", 0xff, true, 2, true, true},
      {"opcode_other_result", cat({{0x02, 0xff, 0x00, 0x00, 47}}), "\x02", 0xff, true, 2, true, false},
      {"opcode_result_missing", cat({{0x02, 0xff, 0x00, 0x00}}), "\x02", 0xff, true, 2, true, false},
      {"text_denied", cat({str("config"), str("reply"), {0xff}, lstr("Denied")}), "config", 0xff, true, 12, true,
       true},
      {"text_denied_lower_case", cat({str("config"), str("reply"), {0xff}, lstr("denied")}), "config", 0xff, true,
       12, true, false},
      {"text_denied_cut", cat({str("config"), str("reply"), {0xff, 6}, str("Deni")}), "config", 0xff, true, 12,
       true, false},
      {"text_without_reply", cat({str("config"), {0xff}, lstr("Denied")}), "config", 0xff, true, 7, false, false},
      {"text_marker_254", cat({str("bc"), str("reply"), {0xfe}}), "bc", 0xfe, true, 8, true, false},
      {"bc_request_is_not_answer", cat({str("bc"), {0xff}}), "bc", 0xfe, true, 0, false, false},
      {"ends_after_command", str("config"), "config", 0xff, true, 0, false, false},
      {"ends_after_reply", cat({str("config"), str("reply")}), "config", 0xff, true, 0, false, false},
      {"shorter_than_command", str("conf"), "config", 0xff, true, 0, false, false},
      {"empty", {}, "config", 0xff, true, 0, false, false},
  };
}

class Match : public ::testing::TestWithParam<match_case> {};

TEST_P(Match, OffsetAndFlags) {
  const auto& tc = GetParam();
  // Both start true, so a call that returns 0 without clearing them fails the test.
  bool reply = true, denied = true;
  const uint32_t got =
      orvane::epacket_match(tc.data.data(), static_cast<uint32_t>(tc.data.size()),
                            reinterpret_cast<const uint8_t*>(tc.cmd.data()), static_cast<uint32_t>(tc.cmd.size()),
                            tc.marker, tc.stripped, &reply, &denied);
  EXPECT_EQ(got, tc.want);
  EXPECT_EQ(reply, tc.reply);
  EXPECT_EQ(denied, tc.denied);
}

INSTANTIATE_TEST_SUITE_P(Answers, Match, ::testing::ValuesIn(match_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchFlags, NullOutFlagsAreAllowed) {
  const bytes d = {0x01, 0xff, 0x00, 0x03};
  EXPECT_EQ(orvane::epacket_match(d.data(), 4, OP1.data(), 1, 0xff, true, nullptr, nullptr), 2u);
}

// ---- discovery answers ----

std::vector<bytes> v3_items() {
  // The position in this list is the item number the tests use: 2 is the serial, 7 the mode, 15 to
  // 24 the IP settings, 25 the root bridge flag and 26 the peers. Item 26 is a count followed by
  // six bytes for each peer, with no length byte before the addresses.
  return {
      cat({{4}, {0x00, 0x00, 0x01, 0x02}}),  // hops 258
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x00, 0x04}),
      lstr("14000"),
      lstr("K63An"),
      lstr("3.1.0"),
      lstr("1.0"),
      lstr("plant-net"),
      lstr("master ap bridge"),
      lstr("2437"),
      lstr("20"),
      lstr("north-1"),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00}),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x01}),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x02}),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x03}),
      ip_item({10, 9, 0, 1}),
      ip_item({255, 255, 255, 0}),
      ip_item({10, 9, 0, 254}),
      ip_item({10, 9, 0, 1}),
      ip_item({}),
      ip_item({}),
      ip_item({}),
      ip_item({}),
      ip_item({}),
      ip_item({}),
      {1, 1},
      cat({{2}, {0x02, 0x5e, 0xa7, 0x00, 0x0a, 0x00}, {0x02, 0x5e, 0xa7, 0x00, 0x0b, 0x00}}),
  };
}

std::unique_ptr<orvane::eradiodetails> v3(const bytes& b, const conninfo_t* c) {
  return orvane::parse_answer(c, 3, b.data(), static_cast<uint32_t>(b.size()));
}

TEST(ParseV3, FullAnswerFillsEveryKey) {
  const conninfo_t c = conn();
  auto rd = v3(join(v3_items()), &c);
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->get("mac"), "02:5e:a7:00:09:00");
  EXPECT_EQ(rd->hops(), 258u);
  EXPECT_EQ(rd->get("hops"), "258");
  EXPECT_EQ(rd->get("last_hop_mac"), "02:5e:a7:00:00:04");
  EXPECT_EQ(rd->last_hop_mac()[5], 0x04);
  EXPECT_EQ(rd->get("serial"), "14000");
  EXPECT_EQ(rd->get("model"), "K63An");
  EXPECT_EQ(rd->get("mode"), "Master Bridge");
  EXPECT_EQ(rd->get("rf_ssid"), "plant-net");
  EXPECT_EQ(rd->get("radio_id"), "north-1");
  EXPECT_EQ(rd->get("wlan1_mac"), "02:5e:a7:00:09:03");
  EXPECT_EQ(rd->get("ip"), "10.9.0.1");
  EXPECT_EQ(rd->get("ip_netmask"), "255.255.255.0");
  EXPECT_EQ(rd->get("br0_ip"), "10.9.0.1");
  // An item sent with length 0 is stored as empty text, while a key that was never set reads as
  // __MAGIC_NULL__, as rf_qam does below.
  EXPECT_EQ(rd->get("br2_ip"), "");
  EXPECT_EQ(rd->get("is_root_bridge"), "true");
  EXPECT_EQ(rd->get("peer_count"), "2");
  EXPECT_EQ(rd->get("peer_1_mac"), "02:5e:a7:00:0b:00");
  EXPECT_EQ(rd->get("key_id"), "02:5e:a7:00:09:00,10.0.0.1");
  EXPECT_EQ(rd->get("rf_qam"), "__MAGIC_NULL__");
}

TEST(ParseV3, UdpConnectionParsesOthersDoNot) {
  const bytes b = join(v3_items());
  const conninfo_t udp = conn(false);
  EXPECT_TRUE(v3(b, &udp));
  conninfo_t neither = conn();
  neither.is_raw = 0;
  EXPECT_FALSE(v3(b, &neither));
  EXPECT_FALSE(v3(b, nullptr));
}

TEST(ParseV3, CutAfterItem25FailsBecauseItEndsAtLastByte) {
  auto items = v3_items();
  items.pop_back();
  // Nothing is left to read the peer count from. That is refused, not taken as no peers, which has
  // to be sent as an explicit 0.
  const conninfo_t c = conn();
  EXPECT_FALSE(v3(join(items), &c));
}

TEST(ParseV3, EveryTruncationIsRefused) {
  const bytes full = join(v3_items());
  const conninfo_t c = conn();
  for (size_t n = 0; n < full.size(); ++n) {
    // Each prefix gets its own vector, so the cut is also the end of the data and a read beyond it
    // leaves the vector.
    const bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_FALSE(v3(cut, &c)) << "cut at " << n;
  }
}

TEST(ParseV3, TrailingBytesAfterLastItemAreIgnored) {
  bytes b = join(v3_items());
  b.insert(b.end(), {0, 0, 0});
  const conninfo_t c = conn();
  EXPECT_TRUE(v3(b, &c));
}

struct v3_edit {
  const char* name;
  size_t index;
  bytes item;
  bool parses;
  const char* key;
  const char* value;
  friend void PrintTo(const v3_edit& c, std::ostream* os) { *os << c.name; }
};

class ParseV3Item : public ::testing::TestWithParam<v3_edit> {};

TEST_P(ParseV3Item, RuleOfItem) {
  const auto& tc = GetParam();
  auto items = v3_items();
  // The swap happens before joining, so the items behind it move with the new length and stay well
  // formed; a refusal comes from this item alone.
  items[tc.index] = tc.item;
  const conninfo_t c = conn();
  auto rd = v3(join(items), &c);
  ASSERT_EQ(static_cast<bool>(rd), tc.parses);
  if (rd && tc.key) {
    EXPECT_EQ(rd->get(tc.key), tc.value);
  }
}

// Item 15, ip, must have four bytes, but the addresses from 18 on may be empty; a length of 3 is
// refused for netmask and br1 alike. Serial and model may not hold __MAGIC_NULL__, the text get
// returns for a missing key. The bridge mode is recognised in upper case too, and other text such
// as Slave is kept. In peer_macs_cut the count 2 calls for 12 bytes and 11 follow.
INSTANTIATE_TEST_SUITE_P(
    Items, ParseV3Item,
    ::testing::Values(v3_edit{"hops_length_3", 0, cat({{3}, {0, 0, 1}}), false, nullptr, nullptr},
                      v3_edit{"last_hop_length_5", 1, cat({{5}, bytes(5, 1)}), false, nullptr, nullptr},
                      v3_edit{"serial_missing_value", 2, lstr("__MAGIC_NULL__"), false, nullptr, nullptr},
                      v3_edit{"model_missing_value", 3, lstr("__MAGIC_NULL__"), false, nullptr, nullptr},
                      v3_edit{"mode_plain", 7, lstr("Slave"), true, "mode", "Slave"},
                      v3_edit{"mode_ap_bridge_upper", 7, lstr("MASTER AP BRIDGE"), true, "mode", "Master Bridge"},
                      v3_edit{"eth0_mac_length_0", 11, {0}, false, nullptr, nullptr},
                      v3_edit{"ip_empty_refused", 15, ip_item({}), false, nullptr, nullptr},
                      v3_edit{"netmask_length_3", 16, ip_item({255, 255, 0}), false, nullptr, nullptr},
                      v3_edit{"br0_empty", 18, ip_item({}), true, "br0_ip", ""},
                      v3_edit{"br1_length_3", 19, ip_item({1, 2, 3}), false, nullptr, nullptr},
                      v3_edit{"wlan1_address", 24, ip_item({192, 168, 0, 9}), true, "wlan1_ip", "192.168.0.9"},
                      v3_edit{"root_bridge_false", 25, {1, 0}, true, "is_root_bridge", "false"},
                      v3_edit{"root_bridge_length_2", 25, {2, 0, 0}, false, nullptr, nullptr},
                      v3_edit{"peer_count_0", 26, {0}, true, "peer_count", "0"},
                      v3_edit{"peer_macs_cut", 26, cat({{2}, bytes(6, 1), bytes(5, 1)}), false, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseV3, PeerCountZeroSetsNoMacKeys) {
  auto items = v3_items();
  items[26] = {0};
  const conninfo_t c = conn();
  auto rd = v3(join(items), &c);
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->get("peer_0_mac"), "__MAGIC_NULL__");
}

TEST(ParseAnswer, OtherVersionsGiveNothing) {
  const bytes b = join(v3_items());
  const conninfo_t c = conn();
  // 0x0300 is 3 with its two bytes swapped, so the caller has to pass the version in host byte
  // order.
  for (uint32_t v : {0u, 1u, 4u, 0x0300u}) EXPECT_FALSE(orvane::parse_answer(&c, v, b.data(), 100)) << v;
}

TEST(ParseAnswer, EmptyItemsAreRefused) {
  const conninfo_t c = conn();
  const uint8_t none = 0;
  EXPECT_FALSE(orvane::parse_answer(&c, 2, &none, 0));
  EXPECT_FALSE(orvane::parse_answer(&c, 3, &none, 0));
  EXPECT_FALSE(orvane::parse_answer(&c, 3, nullptr, 40));
}

std::vector<bytes> v2_items(const std::string& model, std::vector<bytes> width) {
  std::vector<bytes> items = {
      lstr("14001"),
      lstr(model),
      lstr("2.9"),
      lstr("0.9"),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x04}),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x05}),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x06}),
      mac_item({0x02, 0x5e, 0xa7, 0x00, 0x09, 0x07}),
      lstr("v2-net"),
      lstr("Master AP Bridge"),
      cat({{1}, {0x02, 0x5e, 0xa7, 0x00, 0x0c, 0x00}}),
      {0x00, 0x03, 0xaa, 0x00, 0xbb},  // netpass, 16-bit length
      lstr("450125000"),
  };
  // Joined into one entry, so width stays item 13 of the list however many strings it holds. A
  // K52C answer has three there: width, modulation and rate.
  items.push_back(join(width));
  for (int i = 0; i < 5; ++i) items.push_back(i == 2 ? ip_item({10, 2, 0, 1}) : ip_item({}));
  return items;
}

std::unique_ptr<orvane::eradiodetails> v2(const bytes& b) {
  const conninfo_t c = conn();
  return orvane::parse_answer(&c, 2, b.data(), static_cast<uint32_t>(b.size()));
}

TEST(ParseV2, NeedsBytesAfterItem18) {
  const bytes items = join(v2_items("K63An", {lstr("20")}));
  // Item 18 ends at the last byte here, which is refused although all items are complete; two more
  // bytes are needed behind it.
  EXPECT_FALSE(v2(items));
  auto rd = v2(cat({items, {0, 0}}));
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->get("serial"), "14001");
  EXPECT_EQ(rd->get("mode"), "Master Bridge");
  EXPECT_EQ(rd->get("peer_count"), "1");
  EXPECT_EQ(rd->get("peer_0_mac"), "02:5e:a7:00:0c:00");
  EXPECT_EQ(rd->get("eth0_ip"), "10.2.0.1");
  EXPECT_EQ(rd->get("wlan1_ip"), "");
  EXPECT_EQ(rd->get("ip"), "__MAGIC_NULL__");
  int n = 0;
  const uint8_t* np = rd->get_binary("netpass", &n);
  ASSERT_NE(np, nullptr);
  // The value has a zero byte in the middle, so it is compared by length, and np is used while rd
  // still exists.
  EXPECT_EQ(bytes(np, np + n), (bytes{0xaa, 0x00, 0xbb}));
  // One byte after item 18 is not enough: its length byte would end at the last byte.
  EXPECT_FALSE(v2(cat({items, {0}})));
}

TEST(ParseV2, K52LineReadsModulationAndRateWithWidth) {
  // Modulation and rate chosen so that another model reads them as two address items.
  const std::vector<bytes> width = {lstr("1250"), cat({{4}, {10, 0, 0, 1}}), lstr("")};
  auto k52 = v2(cat({join(v2_items("K52C", width)), {0, 0}}));
  ASSERT_TRUE(k52);
  EXPECT_EQ(k52->get("rf_channel_width"), "1250");
  EXPECT_EQ(k52->get("rf_qam"), std::string("\x0a\x00\x00\x01", 4));
  EXPECT_EQ(k52->get("rf_baudrate"), "");
  EXPECT_EQ(k52->get("br0_ip"), "");
  auto other = v2(cat({join(v2_items("K63An", width)), {0, 0}}));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->get("rf_qam"), "__MAGIC_NULL__");
  EXPECT_EQ(other->get("br0_ip"), "10.0.0.1");  // every later item shifted by two
  EXPECT_EQ(other->get("br1_ip"), "");
}

TEST(ParseV2, NetpassReachingPastTheEndFails) {
  auto items = v2_items("K63An", {lstr("20")});
  // Keeps items 0 to 11, so netpass is the last one. 0x0040 announces 64 bytes, but two follow,
  // plus the two zeros added below.
  items.resize(12);
  items[11] = {0x00, 0x40, 0x01, 0x02};  // 64 bytes announced
  EXPECT_FALSE(v2(cat({join(items), {0, 0}})));
}

TEST(ParseV2, EveryTruncationIsRefused) {
  const bytes full = cat({join(v2_items("K52C", {lstr("1250"), lstr("16"), lstr("9600")})), {0, 0}});
  ASSERT_TRUE(v2(full));
  for (size_t n = 0; n + 1 < full.size(); ++n)
    EXPECT_FALSE(v2(bytes(full.begin(), full.begin() + static_cast<long>(n)))) << "cut at " << n;
}

// ---- version 1 ("bc") ----

bytes v1_answer(const std::string& model) {
  // The three addresses have no length byte: four bytes each, straight after the marker.
  // Length-prefixed texts follow, with the model last.
  return cat({MAGIC, str("bc"), str("reply"), {0xfe}, {192, 168, 5, 2}, {255, 255, 255, 0}, {192, 168, 5, 1},
              lstr("Master AP Bridge"), lstr("old-net"), lstr("r-7"), lstr("2.0.1"), lstr(model)});
}

TEST(ParseV1, FillsSettingsAndSerialFromMakerMac) {
  const conninfo_t c = conn(false);
  const bytes a = v1_answer("K63An");
  auto rd = orvane::parse_answer_v1(&c, a.data(), static_cast<uint32_t>(a.size()));
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->get("ip"), "192.168.5.2");
  EXPECT_EQ(rd->get("ip_netmask"), "255.255.255.0");
  EXPECT_EQ(rd->get("ip_gateway"), "192.168.5.1");
  EXPECT_EQ(rd->get("mode"), "Master Bridge");
  EXPECT_EQ(rd->get("rf_ssid"), "old-net");
  EXPECT_EQ(rd->get("radio_id"), "r-7");
  EXPECT_EQ(rd->get("version"), "2.0.1");
  EXPECT_EQ(rd->get("model"), "K63An");
  // The answer carries neither serial nor MAC. Both come from the connection: peer_mac
  // 02:5e:a7:00:09:00 gives the serial 14000.
  EXPECT_EQ(rd->get("serial"), "14000");
  EXPECT_EQ(rd->get("mac"), "02:5e:a7:00:09:00");
}

TEST(ParseV1, ForeignMacHasNoSerialAndEmptyModelHasUnknownPrefix) {
  conninfo_t c = conn();
  // With another first byte the address no longer yields a serial; the answer still parses, with
  // N/A in its place.
  c.peer_mac[0] = 0x00;
  const bytes a = v1_answer("");
  auto rd = orvane::parse_answer_v1(&c, a.data(), static_cast<uint32_t>(a.size()));
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->get("serial"), "N/A");
  EXPECT_EQ(rd->get("serial_prefix"), "U-");
}

TEST(ParseV1, RefusesMissingMarkerTruncationAndMissingValue) {
  const conninfo_t c = conn();
  const bytes a = v1_answer("K63An");
  // Unlike version 2, the last item may end at the last byte, so each length below a.size() fails
  // while a.size() itself parses, as the first version 1 test shows.
  for (size_t n = 0; n < a.size(); ++n)
    EXPECT_FALSE(orvane::parse_answer_v1(&c, a.data(), static_cast<uint32_t>(n))) << "cut at " << n;
  bytes no_marker = a;
  // Index 13 is the marker: 6 bytes of magic, 2 of bc and 5 of reply come before it.
  no_marker[13] = 0xff;
  EXPECT_FALSE(orvane::parse_answer_v1(&c, no_marker.data(), static_cast<uint32_t>(no_marker.size())));
  const bytes magic_null = v1_answer("__MAGIC_NULL__");
  EXPECT_FALSE(orvane::parse_answer_v1(&c, magic_null.data(), static_cast<uint32_t>(magic_null.size())));
  conninfo_t neither = c;
  neither.is_raw = 0;
  EXPECT_FALSE(orvane::parse_answer_v1(&neither, a.data(), static_cast<uint32_t>(a.size())));
}

// ---- peer list ----

bytes peer_records(size_t n) {
  bytes out;
  for (size_t i = 0; i < n; ++i) {
    // A record is 11 bytes: address, flags, signal, level and a 16-bit rate. 0x3b is binary
    // 00111011: bits 3, 4 and 5 are connected, flag4 and flag5, and the bits below give state 3.
    // 0xc4 is read as signed, 196 - 256 = -60, and 01 2c is 256 + 44 = 300.
    const bytes rec = {0x02, 0x5e, 0xa7, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i),
                       0x3b,  // state 3, connected, flag4 and flag5
                       0xc4,  // -60 dBm
                       0x05, 0x01, 0x2c};
    out.insert(out.end(), rec.begin(), rec.end());
  }
  return out;
}

TEST(ParsePeerList, DecodesRecords) {
  const conninfo_t c = conn();
  const bytes d = cat({{6, 2}, peer_records(2)});
  auto list = orvane::parse_peer_list(&c, 0, d.data(), static_cast<uint32_t>(d.size()));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->mac, 0x025ea7000900u);
  EXPECT_EQ(list->key, "02:5e:a7:00:09:00,10.0.0.1");
  EXPECT_EQ(list->list_type, 6u);
  ASSERT_EQ(list->records.size(), 2u);
  const auto& r = list->records[1];
  EXPECT_EQ(r.mac, 0x025ea7000001u);
  EXPECT_EQ(r.flags, 0x3b);
  EXPECT_EQ(r.state, 3);
  EXPECT_EQ(r.connected, 1);
  EXPECT_EQ(r.flag4, 1);
  EXPECT_EQ(r.flag5, 1);
  EXPECT_EQ(r.rssi, -60);
  EXPECT_EQ(r.level2, 5);
  EXPECT_EQ(r.rate, 300);
  EXPECT_EQ(r.list_type, 6u);
}

TEST(ParsePeerList, CountLimitAndLength) {
  const conninfo_t c = conn();
  const bytes full = cat({{1, 128}, peer_records(128)});
  // 2 header bytes and 128 records of 11 make 2 + 1408 = 1410, so 1409 cuts the last record by one
  // byte.
  ASSERT_EQ(full.size(), 1410u);
  auto list = orvane::parse_peer_list(&c, 0, full.data(), 1410);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->records.size(), 128u);
  EXPECT_FALSE(orvane::parse_peer_list(&c, 0, full.data(), 1409));
  // All 129 records are there, so it is the count that is refused, not the length.
  const bytes over = cat({{1, 129}, peer_records(129)});
  EXPECT_FALSE(orvane::parse_peer_list(&c, 0, over.data(), static_cast<uint32_t>(over.size())));
  const bytes empty = {4, 0};
  // A list with no records is a valid answer and gives an object, unlike a header cut to one byte.
  auto none = orvane::parse_peer_list(&c, 0, empty.data(), 2);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->records.empty());
  EXPECT_FALSE(orvane::parse_peer_list(&c, 0, empty.data(), 1));
  conninfo_t neither = c;
  neither.is_raw = 0;
  EXPECT_FALSE(orvane::parse_peer_list(&neither, 0, full.data(), 1410));
}

TEST(AnswerText, Helpers) {
  const uint8_t ip[4] = {10, 0, 255, 7};
  EXPECT_EQ(orvane::ip_bytes_to_text(ip), "10.0.255.7");
  const uint8_t mac[6] = {0x02, 0xAB, 0, 1, 0xfe, 0x10};
  EXPECT_EQ(orvane::mac_bytes_to_text_lc(mac), "02:ab:00:01:fe:10");
  const uint8_t ls[] = {3, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(orvane::read_lstring(ls, 5).value_or("?"), "abc");
  // Four bytes are just enough for the length byte and three letters. One byte less is refused,
  // not shortened to ab.
  EXPECT_EQ(orvane::read_lstring(ls, 4).value_or("?"), "abc");
  EXPECT_FALSE(orvane::read_lstring(ls, 3));
  EXPECT_FALSE(orvane::read_lstring(ls, 0));
}

}  // namespace
