// Repeater-peer rows, link keys and their text forms, and peer links with their hop flag.
#include <gtest/gtest.h>

#include "cfgdb/cfgdb.h"
#include "nm_net_fixture.h"

namespace {

using nm_test::wlan0_of;

// Builds a radio with a loaded configuration, which the row functions need. The radio takes
// ownership of the details, and a schema that fails to load is reported while the radio is still
// returned.
std::unique_ptr<radio_t> configured(int serial = 15234, const std::string& model = "K63An") {
  auto r = std::make_unique<radio_t>(QImage());
  r->details.reset(nm_test::radio_details(serial, "AP_BRIDGE", model));
  EXPECT_TRUE(r->config_load_schema("AP_BRIDGE"));
  return r;
}

TEST(RepeaterPeerRows, LookupsAndTheirLetterCase) {
  auto r = configured();
  EXPECT_EQ(radio_repeater_peer_count(r.get(), "wlan0"), 0);
  // The address goes through repeater_peer_defaults, which turns it into lower case, so the stored
  // row holds 02:5e:a7:00:00:0a. The lookup further down finds it by either spelling.
  ASSERT_TRUE(r->repeater_peer_add("wlan0", repeater_peer_defaults(r.get(), "02:5E:A7:00:00:0A")));
  ASSERT_TRUE(r->repeater_peer_add("wlan0", repeater_peer_defaults(r.get(), "02:5e:a7:00:00:0b")));
  EXPECT_EQ(radio_repeater_peer_count(r.get(), "wlan0"), 2);
  // Addresses come back as numbers, first byte highest: 02:5e:a7:00:00:0a is 0x025EA700000A.
  EXPECT_EQ(radio_repeater_peer_macs(r.get(), "wlan0"), (std::vector<uint64_t>{0x025EA700000Aull, 0x025EA700000Bull}));
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5E:A7:00:00:0A")["mac"], "02:5e:a7:00:00:0a");
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a")["cost"], "100");
  EXPECT_TRUE(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0c").empty());
  // Update and remove compare with the lower-case form only.
  EXPECT_FALSE(radio_repeater_peer_update(r.get(), "wlan0", "02:5E:A7:00:00:0A", {{"cost", "7"}}));
  EXPECT_TRUE(radio_repeater_peer_update(r.get(), "wlan0", "02:5e:a7:00:00:0a", {{"cost", "7"}}));
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a")["cost"], "7");
  // MAGIC_NULL in an update means "leave this column alone". The call succeeds and the cost stays
  // 7.
  EXPECT_TRUE(radio_repeater_peer_update(r.get(), "wlan0", "02:5e:a7:00:00:0a", {{"cost", MAGIC_NULL}, {"hop", MAGIC_NULL}}));
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a")["cost"], "7");
  EXPECT_FALSE(radio_repeater_peer_remove(r.get(), "wlan0", "02:5E:A7:00:00:0B"));
  EXPECT_TRUE(radio_repeater_peer_remove(r.get(), "wlan0", "02:5e:a7:00:00:0b"));
  EXPECT_EQ(radio_repeater_peer_count(r.get(), "wlan0"), 1);
  EXPECT_EQ(radio_repeater_peers(r.get(), "wlan0").size(), 1u);
}

TEST(RepeaterPeerRows, ARefusedAddLeavesNoRowAndNamesTheWrite) {
  auto r = configured();
  auto props = repeater_peer_defaults(r.get(), "02:5e:a7:00:00:0a");
  props["hop"] = "0";  // below the column's range
  cfgdb_last_error();
  EXPECT_FALSE(r->repeater_peer_add("wlan0", props));
  // The properties hold other columns with valid values, yet one refused value must leave no
  // partly written row behind.
  EXPECT_EQ(radio_repeater_peer_count(r.get(), "wlan0"), 0);
  // The error names the full cell: interface, table, row index 0 and column.
  EXPECT_NE(cfgdb_last_error().find("wlan0_repeater_peer_0_hop"), std::string::npos);
}

TEST(RepeaterPeerRows, ColumnsFollowTheModelBase) {
  auto r = configured();
  // Only the address is given, but reading the row returns all 26 columns of this model base.
  ASSERT_TRUE(r->repeater_peer_add("wlan0", {{"mac", "02:5e:a7:00:00:0a"}}));
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a").size(), 26u);
  // The same rows read for other model bases.
  r->details->set(RD_MODEL_BASE, "k41e");
  auto k41e = radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a");
  EXPECT_EQ(k41e.size(), 6u);
  r->details->set(RD_MODEL_BASE, "k52");
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a").size(), 5u);
  // A column can be listed for a model base and still read as the null marker.
  EXPECT_EQ(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a")["fixed"], MAGIC_NULL);
  r->details->set(RD_MODEL_BASE, "vexa900");
  EXPECT_TRUE(radio_repeater_peer_get(r.get(), "wlan0", "02:5e:a7:00:00:0a").empty());
  EXPECT_EQ(radio_repeater_peers(r.get(), "wlan0").size(), 1u);  // the row is there, read as empty
  EXPECT_TRUE(radio_repeater_peers(r.get(), "wlan0").at(0).empty());

  // A radio without a loaded configuration: counting gives zero, adding is refused and reading
  // gives an empty row, so callers need no check of their own beforehand.
  radio_t bare{QImage()};
  bare.details.reset(nm_test::radio_details(15000));
  EXPECT_EQ(radio_repeater_peer_count(&bare, "wlan0"), 0);
  EXPECT_FALSE(bare.repeater_peer_add("wlan0", {{"mac", "02:5e:a7:00:00:0a"}}));
  EXPECT_TRUE(radio_repeater_peer_read(&bare, "wlan0_repeater_peer_0").empty());
}

TEST(RepeaterPeerRows, MissingKeyCellIsEmptyForK63aAndTheNullMarkerForK41e) {
  auto r = configured();
  ASSERT_TRUE(r->repeater_peer_add("wlan0", {{"mac", "02:5e:a7:00:00:0a"}}));
  // A key cell that is not there: row 5 of a table with one row.
  EXPECT_EQ(radio_repeater_peer_read(r.get(), "wlan0_repeater_peer_5")["key"], "");
  EXPECT_EQ(radio_repeater_peer_read(r.get(), "wlan0_repeater_peer_5")["mac"], "");
  r->details->set(RD_MODEL_BASE, "k41e");
  EXPECT_EQ(radio_repeater_peer_read(r.get(), "wlan0_repeater_peer_5")["key"], MAGIC_NULL);
  // The row was added with an address only, so this key was filled in by default.
  EXPECT_EQ(radio_repeater_peer_read(r.get(), "wlan0_repeater_peer_0")["key"], "5a:0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a");
}

TEST(LinkKeys, KeyLengthsAndValidation) {
  struct row {
    const char* type;
    std::string key;
    bool valid;
    // The key text expected after the call, or null where the case does not check it.
    const char* cleaned;
  };
  // Sixteen bytes as two digits each with 15 colons between them: 16 * 3 - 1 = 47 characters. The
  // cases with 46 and 48 characters must both fail.
  const std::string k47 = "5a:0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a";
  // Stray characters are removed first and the length is judged afterwards. A single extra space
  // is therefore harmless, but spaces in place of the colons leave 32 bare digits, which is not a
  // valid form. In "5a:0c:*$e8" the colon before the stray characters goes with them.
  const std::vector<row> rows = {
      {"CCMP", k47, true, nullptr},
      {"CCMP", k47.substr(0, 46), false, nullptr},
      {"CCMP", k47 + "0", false, nullptr},
      {"ccmp", "5a 0c e8 71 9f 26 b3 d4 08 6b c1 3e 97 f0 2d 4a", false, "5a0ce8719f26b3d4086bc13e97f02d4a"},
      {"CCMP", "5a :0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a", true, "5a:0c:e8:71:9f:26:b3:d4:08:6b:c1:3e:97:f0:2d:4a"},
      {"CCMP", "5a:0c:*$e8", false, "5a:0ce8"},
      {"NONE", "", true, nullptr},
      {"NONE", "00", false, nullptr},
      {"unknown", "", true, nullptr},
      {"unknown", "00:11", false, nullptr},
      {"wep64", "01:02:03:04:05", true, nullptr},
  };
  for (const row& c : rows) {
    // keytype_key_valid rewrites the key it is given, so each case passes a copy.
    std::string key = c.key;
    EXPECT_EQ(keytype_key_valid(c.type, key), c.valid) << c.type << " " << c.key;
    if (c.cleaned) {
      EXPECT_EQ(key, c.cleaned);
    }
  }
  EXPECT_EQ(keytype_key_length("TKIP"), 32);
  EXPECT_EQ(keytype_key_length("wep128"), 13);
  EXPECT_EQ(keytype_key_length("ccmp256"), 32);
  // An unknown type has length 0, which is why the table above accepts only an empty key for it.
  EXPECT_EQ(keytype_key_length("x"), 0);
}

TEST(LinkKeys, HexTextForms) {
  EXPECT_EQ(hexkey_encode("abc"), "H::61:62:63");
  EXPECT_EQ(hexkey_encode(""), "H::");
  // Three characters of prefix plus 32 * 3 - 1 = 95 for the bytes make 98. hexkey_encode stops at
  // 32 bytes and returns the null marker for 33, while hexkey_encode_any goes on: 3 + 98 = 101.
  EXPECT_EQ(hexkey_encode(std::string(32, 'x')).size(), 98u);
  EXPECT_EQ(hexkey_encode(std::string(33, 'x')), MAGIC_NULL);
  EXPECT_EQ(hexkey_encode_any(std::string(33, 'x')).size(), 101u);
  // The explicit length is needed because the zero byte would otherwise end the string at once.
  EXPECT_EQ(hexkey_encode(std::string("\x00\xff", 2)), "H::00:FF");
  // Decoding skips a pair that is not hexadecimal and keeps the rest, accepts a single last digit
  // as a byte, and takes text after T:: as it stands. The H must be a capital: "h::61" gives
  // nothing.
  const std::vector<std::pair<std::string, std::string>> decode = {
      {"H::61:62:63", "abc"}, {"h::61", ""}, {"H::61:zz:63", "ac"}, {"T::hello", "hello"}, {"H::", ""},
      {"H::6", "\x06"},        {"other", ""}, {"H::4a:4B", "JK"}};
  for (const auto& [in, out] : decode) EXPECT_EQ(hexkey_decode(in), out) << in;
}

TEST(LinkKeys, DefaultsPerModelBaseUseTheKeySetting) {
  auto r = configured();
  auto p = repeater_peer_defaults(r.get(), "02:5E:A7:00:00:0A");
  EXPECT_EQ(p.size(), 26u);
  EXPECT_EQ(p["mac"], "02:5e:a7:00:00:0a");
  EXPECT_EQ(p["key"], PEER_LINK_KEY_DEFAULT);
  EXPECT_EQ(p["keytype"], "CCMP");
  EXPECT_EQ(p["batchacks"], "false");
  // The null marker passes through as it is, without being treated as an address.
  EXPECT_EQ(repeater_peer_defaults(r.get(), MAGIC_NULL)["mac"], MAGIC_NULL);
  r->details->set(RD_MODEL_BASE, "k41e");
  EXPECT_EQ(repeater_peer_defaults(r.get(), "x").size(), 6u);
  r->details->set(RD_MODEL_BASE, "k52");
  EXPECT_EQ(repeater_peer_defaults(r.get(), "x").size(), 5u);
  r->details->set(RD_MODEL_BASE, "other");
  EXPECT_TRUE(repeater_peer_defaults(r.get(), "x").empty());

  // A 32-byte key setting: new rows take its first 16 bytes.
  std::string key32;
  // 32 pairs joined by colons, the first 16 "aa" and the last 16 "bb", so a single "bb" in a row's
  // key would show that the cut came too late.
  for (int i = 0; i < 32; ++i) key32 += (i ? ":" : "") + std::string(i < 16 ? "aa" : "bb");
  ASSERT_TRUE(peer_link_key_set(key32));
  r->details->set(RD_MODEL_BASE, "k63a");
  std::string key = repeater_peer_defaults(r.get(), "x")["key"];
  // 47 characters are 16 bytes with their colons, the length CCMP asks for.
  EXPECT_EQ(key.size(), 47u);
  EXPECT_EQ(key.find("bb"), std::string::npos);
  EXPECT_TRUE(keytype_key_valid("CCMP", key));
  EXPECT_FALSE(peer_link_key_set("zz:11"));
  EXPECT_FALSE(peer_link_key_set(key32 + ":cc"));  // 33 bytes
  // Both refused values leave the earlier setting in place.
  EXPECT_EQ(peer_link_key(), key32);
  // The key setting outlives this test, so the default is put back for the ones after it.
  ASSERT_TRUE(peer_link_key_set(PEER_LINK_KEY_DEFAULT));
}

TEST(PeerLinks, HopFlagFromBothEnds) {
  auto a = configured(15000), b = configured(15001);
  peerlink_t l;
  // The link holds plain pointers to the radios; a and b are declared first and so outlive it.
  l.radio1 = a.get();
  l.mac1 = nm_test::wlan0_value(15000);
  l.mac2 = nm_test::wlan0_value(15001);
  l.iface = "wlan0";
  // Set beforehand to show that refresh_hop_flag changes only its own bit and keeps the selection.
  l.flags = PEERLINK_SELECTED;
  l.refresh_hop_flag();  // no row at all
  EXPECT_EQ(l.flags, PEERLINK_SELECTED | PEERLINK_NOT_SINGLE_HOP);
  // A default row counts as single hop, so adding it at the first end is enough to clear the flag
  // while the second radio is not known.
  ASSERT_TRUE(a->repeater_peer_add("wlan0", repeater_peer_defaults(a.get(), wlan0_of(15001))));
  l.refresh_hop_flag();  // second radio unknown: the first row decides
  EXPECT_EQ(l.flags, PEERLINK_SELECTED);
  // Once both radios are known both need a row for the other end, and a missing one counts as not
  // single hop.
  l.radio2 = b.get();
  l.refresh_hop_flag();  // the second has no row
  EXPECT_EQ(l.flags, PEERLINK_SELECTED | PEERLINK_NOT_SINGLE_HOP);
  auto props = repeater_peer_defaults(b.get(), wlan0_of(15000));
  // Two hops at one end are enough to keep the flag, although the first radio's row still says
  // single hop.
  props["hop"] = "2";
  ASSERT_TRUE(b->repeater_peer_add("wlan0", props));
  l.refresh_hop_flag();
  EXPECT_EQ(l.flags, PEERLINK_SELECTED | PEERLINK_NOT_SINGLE_HOP);
  // Changing the row does not touch the link; the flag follows only after the next refresh.
  ASSERT_TRUE(radio_repeater_peer_update(b.get(), "wlan0", wlan0_of(15000), {{"hop", "1"}}));
  l.refresh_hop_flag();
  EXPECT_EQ(l.flags, PEERLINK_SELECTED);
}

}  // namespace
