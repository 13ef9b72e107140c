/*
 * Checks the radio record from its single values up to the texts derived from them. The first
 * tests cover the value type, which holds nothing, a text or binary bytes, and then the record
 * that stores such values by name next to a connection and a hop state. The later ones set model,
 * frequency, width and serial and compare the band, frequency, width, network key and display name
 * built from them. Absent or unparsable input mostly shows up as the MAGIC_NULL sentinel, and
 * tests of number formatting run under a German locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "radio/eradiodetails.h"

namespace {

using orvane::conninfo_t;
using orvane::eradiodetails;
using orvane::rdvalue_t;

// Zero bytes at the front and in the middle make a copy that stops at a terminator fail the length
// and content checks.
const uint8_t netpass_bytes[] = {0x00, 0x01, 0xfe, 0x00, 0xff, 0x7f};

// eth0 MAC of a serial: the maker's OUI base plus four addresses per radio.
conninfo_t raw_connection_of_serial(uint64_t serial, unsigned iface = 0) {
  // Serial 14000 gives 4 * 576 = 0x900, so its eth0 address ends in 00:09:00. With iface from 0 to
  // 3 the address stays within the four that belong to the serial; 4 would already be the next
  // radio's.
  const uint64_t mac = 0x025EA7000000ULL + 4 * (serial - 13424) + iface;
  conninfo_t c;
  // Most significant byte first: i = 0 shifts by 40 bits and i = 5 by none.
  for (int i = 0; i < 6; ++i) c.peer_mac[i] = static_cast<uint8_t>(mac >> (8 * (5 - i)));
  c.is_raw = 1;
  return c;
}

// The octets are copied in the order given, so the address reads back as a.b.c3.d whatever the
// host's byte order.
conninfo_t udp_connection(uint8_t a, uint8_t b, uint8_t c3, uint8_t d) {
  conninfo_t c;
  c.is_udp = 1;
  const uint8_t ip[4] = {a, b, c3, d};  // network byte order
  std::memcpy(&c.ipv4, ip, 4);
  c.port = 0x4238;
  return c;
}

// A null argument leaves the entry absent, which isn't the same as an empty text: K63An without a
// frequency reads "Stations", with an empty one it reads as the sentinel.
eradiodetails radio_with(const char* model, const char* frequency, const char* width) {
  eradiodetails rd;
  if (model != nullptr) rd.set_model(model);
  if (frequency != nullptr) rd.set_rf_frequency(frequency);
  if (width != nullptr) rd.set_rf_channel_width(width);
  return rd;
}

// Asking a value for the wrong kind is harmless to the caller: text() of a binary or empty value
// gives the sentinel, and data() of an empty one gives null.
TEST(RdValue, KindsSizesAndEquality) {
  const rdvalue_t none;
  EXPECT_EQ(none.type(), rdvalue_t::type_none);
  EXPECT_EQ(none.text(), MAGIC_NULL);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.data(), nullptr);

  const rdvalue_t text(std::string("abc"));
  EXPECT_EQ(text.type(), rdvalue_t::type_text);
  EXPECT_EQ(text.size(), 3u);

  const rdvalue_t bin(netpass_bytes, sizeof(netpass_bytes));
  EXPECT_EQ(bin.type(), rdvalue_t::type_binary);
  EXPECT_EQ(bin.size(), sizeof(netpass_bytes));
  EXPECT_EQ(bin.text(), MAGIC_NULL);
  ASSERT_NE(bin.data(), nullptr);
  EXPECT_EQ(std::memcmp(bin.data(), netpass_bytes, sizeof(netpass_bytes)), 0);

  // Differs from netpass_bytes in the last byte only, so equality has to compare the full length.
  const uint8_t other_bytes[] = {0x00, 0x01, 0xfe, 0x00, 0xff, 0x7e};
  EXPECT_EQ(none, rdvalue_t());
  EXPECT_EQ(text, rdvalue_t(std::string("abc")));
  EXPECT_NE(text, rdvalue_t(std::string("abd")));
  EXPECT_NE(text, none);
  EXPECT_EQ(bin, rdvalue_t(netpass_bytes, sizeof(netpass_bytes)));
  EXPECT_NE(bin, rdvalue_t(other_bytes, sizeof(other_bytes)));
  // A shorter prefix of the same bytes is a different value, so the size counts as well as the
  // content.
  EXPECT_NE(bin, rdvalue_t(netpass_bytes, 5));
  // The same three bytes as text and as binary are different values.
  EXPECT_NE(rdvalue_t(std::string("abc")), rdvalue_t("abc", 3));
  EXPECT_EQ(rdvalue_t("", 0), rdvalue_t("", 0));
}

// The source is destroyed before the bytes are compared, so a copy that merely shared its buffer
// would read freed memory here.
TEST(RdValue, CopiesOwnTheirBytesAndClearResets) {
  auto source = std::make_unique<rdvalue_t>(netpass_bytes, sizeof(netpass_bytes));
  rdvalue_t copy(*source);
  rdvalue_t assigned;
  assigned = *source;
  EXPECT_NE(copy.data(), source->data());
  source.reset();
  EXPECT_EQ(std::memcmp(copy.data(), netpass_bytes, sizeof(netpass_bytes)), 0);
  EXPECT_EQ(copy, assigned);

  // Assigning a text drops the old bytes: data() turns null and the size becomes the text's eight
  // characters.
  assigned = std::string("now text");
  EXPECT_EQ(assigned.type(), rdvalue_t::type_text);
  EXPECT_EQ(assigned.data(), nullptr);
  EXPECT_EQ(assigned.size(), 8u);

  copy.clear();
  EXPECT_EQ(copy, rdvalue_t());
  EXPECT_EQ(copy.text(), MAGIC_NULL);
  // A null pointer with a nonzero length is refused, and the cleared value stays empty.
  EXPECT_FALSE(copy.set_binary(nullptr, 4));
  EXPECT_EQ(copy.type(), rdvalue_t::type_none);
}

// One name holds one value of one kind. Reading it as the other kind gives the sentinel or null,
// just as for an absent name, and writing the other kind replaces what was there.
TEST(RadioDetails, TextAndBinaryValuesDoNotCrossOver) {
  eradiodetails rd;
  EXPECT_EQ(rd.get(RD_SERIAL), MAGIC_NULL);
  ASSERT_TRUE(rd.set_binary(RD_NETPASS, netpass_bytes, sizeof(netpass_bytes)));
  ASSERT_TRUE(rd.set_serial("14500"));
  EXPECT_EQ(rd.get(RD_NETPASS), MAGIC_NULL);

  // Preset to 99 to prove that a failed lookup writes 0 to the length and doesn't leave the
  // caller's old value standing.
  int length = 99;
  EXPECT_EQ(rd.get_binary(RD_SERIAL, &length), nullptr);
  EXPECT_EQ(length, 0);
  length = 99;
  EXPECT_EQ(rd.get_data("absent", &length), nullptr);
  EXPECT_EQ(length, 0);

  const uint8_t* bytes = rd.get_binary(RD_NETPASS, &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(length, static_cast<int>(sizeof(netpass_bytes)));
  EXPECT_EQ(std::memcmp(bytes, netpass_bytes, sizeof(netpass_bytes)), 0);
  // The length argument may be left out, and a repeated read returns the same pointer while the
  // entry is unchanged.
  EXPECT_EQ(rd.get_binary(RD_NETPASS), bytes);

  // A text overwrites a binary value and the other way round.
  ASSERT_TRUE(rd.set(RD_NETPASS, "plain"));
  EXPECT_EQ(rd.get(RD_NETPASS), "plain");
  EXPECT_EQ(rd.get_binary(RD_NETPASS), nullptr);
  ASSERT_TRUE(rd.set_binary(RD_SERIAL, netpass_bytes, 2));
  EXPECT_EQ(rd.get_serial(), MAGIC_NULL);

  // A negative length and a null pointer are both refused before anything is stored, so the
  // earlier text survives.
  EXPECT_FALSE(rd.set_binary(RD_NETPASS, netpass_bytes, -1));
  EXPECT_FALSE(rd.set_binary(RD_NETPASS, nullptr, 3));
  EXPECT_EQ(rd.get(RD_NETPASS), "plain");

  // The result tells whether an entry was there, hence true and then false for the same name.
  EXPECT_TRUE(rd.remove(RD_SERIAL));
  EXPECT_FALSE(rd.remove(RD_SERIAL));
  EXPECT_EQ(rd.get_binary(RD_SERIAL), nullptr);
}

// Assignment, copy construction and copy_from are tested side by side, because each of them has to
// duplicate the binary bytes and carry the hop count along.
TEST(RadioDetails, BinaryValueSurvivesTheRecordItWasCopiedFrom) {
  auto source = std::make_unique<eradiodetails>();
  source->set_binary(RD_NETPASS, netpass_bytes, sizeof(netpass_bytes));
  source->set_serial("20000");
  source->set_hops_number(3);

  eradiodetails assigned;
  assigned = *source;
  const eradiodetails constructed(*source);
  eradiodetails copied;
  copied.copy_from(*source);
  EXPECT_EQ(assigned, *source);
  EXPECT_EQ(constructed, *source);
  EXPECT_EQ(copied, *source);

  // Removing the entry, then the whole source, leaves every copy's bytes intact.
  source->remove(RD_NETPASS);
  EXPECT_NE(assigned, *source);
  source.reset();
  for (const eradiodetails* rd : {static_cast<const eradiodetails*>(&assigned), &constructed, static_cast<const eradiodetails*>(&copied)}) {
    int length = 0;
    const uint8_t* bytes = rd->get_binary(RD_NETPASS, &length);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(length, static_cast<int>(sizeof(netpass_bytes)));
    EXPECT_EQ(std::memcmp(bytes, netpass_bytes, sizeof(netpass_bytes)), 0);
    EXPECT_EQ(rd->hops(), 3u);
  }
  EXPECT_EQ(assigned, copied);
  // Storing five of the six bytes is enough to break equality between records that were equal a
  // line earlier.
  copied.set_binary(RD_NETPASS, netpass_bytes, 5);
  EXPECT_NE(assigned, copied);
}

// One record stores the sentinel as a text and the other lacks the entry, and both must give the
// same derived texts. set_model stores variant 4 in both, so the variant has to be overwritten in
// one and removed in the other.
TEST(RadioDetails, StoredSentinelCountsAsAbsent) {
  eradiodetails stored, absent;
  for (eradiodetails* rd : {&stored, &absent}) {
    rd->set_model("K63An-4");
    rd->set_rf_channel_width("20");
  }
  stored.set_rf_ssid(MAGIC_NULL);
  stored.set_rf_frequency(MAGIC_NULL);
  stored.set_mac(MAGIC_NULL);
  stored.set(RD_MODEL_VARIANT, MAGIC_NULL);
  absent.remove(RD_MODEL_VARIANT);

  EXPECT_EQ(stored.get_rf_ssid(), MAGIC_NULL);
  for (const eradiodetails* rd : {&stored, &absent}) {
    EXPECT_EQ(rd->ssid_text(), "");
    EXPECT_EQ(rd->frequency_text(), "Stations");
    // An absent SSID becomes an empty part, which leaves two colons in a row, and doesn't void the
    // key.
    EXPECT_EQ(rd->network_key(), "2.4GHz::Stations:20MHz");
    EXPECT_EQ(rd->get_mac_value(RD_MAC), UINT64_MAX);
    EXPECT_EQ(rd->get_model_variant_number(), 0);
  }

  // Without a model the band still has a text, but the frequency doesn't, and that makes the whole
  // key the sentinel.
  eradiodetails no_model;
  no_model.set_model_only(MAGIC_NULL);
  EXPECT_EQ(no_model.band_text(), "UNKNOWN");
  EXPECT_EQ(no_model.frequency_text(), MAGIC_NULL);
  EXPECT_EQ(no_model.network_key(), MAGIC_NULL);
}

// set_model accepts a display name, fills the whole group of model entries from the parsed result
// and keeps the input as the raw model.
TEST(RadioDetails, SetModelStoresTheParsedModel) {
  eradiodetails rd;
  rd.set_model("Talvren 2.4GHz");
  EXPECT_EQ(rd.get_model(), "K63An");
  EXPECT_EQ(rd.get_model_base(), "k63a");
  EXPECT_EQ(rd.get_model_sub(), "n");
  EXPECT_EQ(rd.get_model_compatible(), "k63an");
  EXPECT_EQ(rd.get_model_display(), "Talvren 2.4GHz");
  EXPECT_EQ(rd.get_model_display_short(), "Tvn 2.4");
  EXPECT_EQ(rd.get_model_schema(), "k63a");
  EXPECT_EQ(rd.get_serial_prefix(), "Z-");
  EXPECT_EQ(rd.get_model_raw(), "Talvren 2.4GHz");
  EXPECT_EQ(rd.get_model_variant(), MAGIC_NULL);
  EXPECT_EQ(rd.get(RD_MODEL_VARIANT), "__MAGIC_NULL__");

  rd.set_model("Pellar+VHF");
  EXPECT_EQ(rd.get_model_sub(), "");

  // set_model_only replaces the model entry alone, so the base still comes from the Pellar+VHF set
  // before it.
  rd.set_model_only("K41Ed");
  EXPECT_EQ(rd.get_model(), "K41Ed");
  EXPECT_EQ(rd.get_model_base(), "pellar+");

  rd.set_model("K63An-12");
  EXPECT_EQ(rd.get_model_variant_number(), 12);
  // Digits that don't fit an int give 0, the same result as a variant that isn't a number.
  rd.set_model("K63An-99999999999");
  EXPECT_EQ(rd.get_model_variant_number(), 0);
  rd.set_model("K63An-x");
  EXPECT_EQ(rd.get_model_variant_number(), 0);
}

// A model that matches no band is returned as its own band. That includes K41Es, although its
// catalogue display name says 900MHz, while a record without a model gives UNKNOWN.
TEST(RadioDetails, BandText) {
  const std::pair<const char*, const char*> rows[] = {
      {"K41Ed", "900MHz"}, {"K63Ad", "900MHz"}, {"K41Eg-lp", "2.4GHz"}, {"K63An-mm", "2.4GHz"},
      {"K41Ep", "4.9GHz"}, {"K63Ap", "4.9GHz"}, {"K41Ea", "5.8GHz"},    {"K63Aa-lp", "5.8GHz"},
      {"ONDR", "ONDR"},    {"K41Es", "K41Es"},  {"Foo", "Foo"},
  };
  for (const auto& [model, band] : rows) EXPECT_EQ(radio_with(model, nullptr, nullptr).band_text(), band) << model;
  EXPECT_EQ(eradiodetails().band_text(), "UNKNOWN");
  // The patterns are case-sensitive; the K41 words are not.
  eradiodetails rd;
  // The K41 words are found anywhere in the text, here between two other letters.
  rd.set_model_only("xk41EDx");
  EXPECT_EQ(rd.band_text(), "900MHz");
  rd.set_model_only("K63AD");
  EXPECT_EQ(rd.band_text(), "K63AD");
}

// Number texts must not follow the process locale, which a GUI takes from the user.
class RadioDetailsGermanLocale : public testing::Test {
 protected:
  // The name is copied into a string because a later setlocale call may overwrite the buffer it
  // returned. It is saved before the first assertion, so TearDown can restore it even when the
  // German locale is missing and the test body is skipped.
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is not installed";
    // A probe that the decimal comma is really in force; without it the tests below would pass
    // even if the code followed the locale.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5") << "the German locale is not in effect";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

// K63Ad frequencies are stored 1520 above the real ones: 2437 reads as 917MHz, and 1520 becomes 0
// and so "Stations". K41Ed isn't shifted although it is a 900 MHz model too. Leading blanks, a
// plus sign and trailing text are accepted, but a number beyond the int range gives the sentinel.
TEST_F(RadioDetailsGermanLocale, FrequencyText) {
  struct row {
    const char* model;
    const char* frequency;
    std::string expected;
  };
  // For K52 models, 136006250 rounds to 136006256 as a float, so four decimals print 136.0063.
  // Exponents and hex are read as well, 1e39 exceeds the float range, and a missing frequency
  // gives the sentinel here instead of "Stations".
  const row rows[] = {
      {"K63Ad", "2437", "917MHz"},
      {"K63Ad", "1520", "Stations"},
      // A stored 0 is a station without a frequency, before the 900 MHz shift too.
      {"K63Ad", "0", "Stations"},
      {"K63Ad", " 0 MHz", "Stations"},
      {"K63Ad", "-0", "Stations"},
      {"K63An", "0", "Stations"},
      {"K63An", nullptr, "Stations"},
      {"K63An", "2437", "2437MHz"},
      {"K63An", " +2412 MHz", "2412MHz"},
      {"K63An", "-5", "-5MHz"},
      {"K63An", "2437.9", "2437MHz"},
      {"K63Ad", "abc", MAGIC_NULL},
      {"K63An", "", MAGIC_NULL},
      {"K63An", "99999999999", MAGIC_NULL},
      {"K63An", "2147483647", "2147483647MHz"},
      {"K41Ed", "2437", "2437MHz"},
      // The K52 line reports Hz, taken through single precision.
      {"K52C", "136006250", "136.0063MHz"},
      {"K52M", "450125000", "450.1250MHz"},
      {"k52c", "1.5e8", "150.0000MHz"},
      {"K52C", " 0x10", "0.0000MHz"},
      {"K52C", "abc", MAGIC_NULL},
      {"K52C", "1e39", MAGIC_NULL},
      {"K52C", nullptr, MAGIC_NULL},
      {nullptr, "2437", MAGIC_NULL},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(radio_with(r.model, r.frequency, nullptr).frequency_text(), r.expected)
        << (r.model ? r.model : "(none)") << " " << (r.frequency ? r.frequency : "(none)");
  }
}

// Both 0 and 1520 must end up as "Stations" in the key: 0 is recognised before the shift, which
// would otherwise turn it into -1520, and 1520 becomes 0 after it. A frequency that doesn't parse
// voids the whole key.
TEST(RadioDetails, StationOnThe900MHzLineIsNamedStationsInItsNetworkKey) {
  struct row {
    const char* model;
    const char* frequency;
    std::string key;
  };
  const row rows[] = {
      {"K63Ad", "0", "900MHz:net:Stations:20MHz"},
      {"K63Ad", "1520", "900MHz:net:Stations:20MHz"},
      {"K63Ad", "2437", "900MHz:net:917MHz:20MHz"},
      {"K63An", "0", "2.4GHz:net:Stations:20MHz"},
      {"K63Ad", "abc", MAGIC_NULL},
  };
  for (const auto& r : rows) {
    eradiodetails rd = radio_with(r.model, r.frequency, "20");
    rd.set_rf_ssid("net");
    EXPECT_EQ(rd.network_key(), r.key) << r.model << " " << r.frequency;
  }
  // The shifted text itself stays as it is.
  EXPECT_EQ(eradiodetails::rf_frequency_text("K63Ad", "0"), "-1520");
}

// K52 widths are divided by 100 and printed with two decimals, so 1250 gives 12.50KHz and 625
// gives 6.25KHz. On other models the stored text isn't parsed, which is why x becomes xMHz.
TEST_F(RadioDetailsGermanLocale, ChannelWidthText) {
  struct row {
    const char* model;
    const char* width;
    std::string expected;
  };
  const row rows[] = {
      {"K63An", "20", "20MHz"},   {"K63An", "x", "xMHz"},        {"K52C", "1250", "12.50KHz"},
      {"K52M", "625", "6.25KHz"}, {"K52C", "abc", MAGIC_NULL},   {"K52C", nullptr, MAGIC_NULL},
      {nullptr, "20", MAGIC_NULL}, {"K63An", nullptr, MAGIC_NULL},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(radio_with(r.model, nullptr, r.width).channel_width_text(), r.expected)
        << (r.model ? r.model : "(none)") << " " << (r.width ? r.width : "(none)");
  }
}

// Text and key agree while all parts are known. Once the frequency fails to parse, the text shows
// the sentinel in that place, whereas the key as a whole becomes the sentinel and so can't pass
// for a real network.
TEST_F(RadioDetailsGermanLocale, NetworkTextAndKey) {
  eradiodetails rd = radio_with("K63Ad", "2437", "10");
  rd.set_rf_ssid("plant-a");
  EXPECT_EQ(rd.network_text(), "900MHz:plant-a:917MHz:10MHz");
  EXPECT_EQ(rd.network_key(), "900MHz:plant-a:917MHz:10MHz");

  rd.set_rf_frequency("abc");
  EXPECT_EQ(rd.network_key(), MAGIC_NULL);
  EXPECT_EQ(rd.network_text(), "900MHz:plant-a:__MAGIC_NULL__:10MHz");

  // The K52 line has no band of its own, so the model name leads the key; removing the width then
  // voids it.
  eradiodetails k52 = radio_with("K52C", "136006250", "1250");
  EXPECT_EQ(k52.network_key(), "K52C::136.0063MHz:12.50KHz");
  k52.remove(RD_RF_CHANNEL_WIDTH);
  EXPECT_EQ(k52.network_key(), MAGIC_NULL);
}

// The shift gives 2427 - 1520 = 907 and also applies to a K63Ad with a variant suffix, but not to
// the upper-case spelling.
TEST(RadioDetails, RfFrequencyConversion) {
  EXPECT_EQ(orvane::to_rf_frequency_mhz("K63Ad", 2427), 907);
  EXPECT_EQ(orvane::to_rf_frequency_mhz("K63Ad-5", 2427), 907);
  EXPECT_EQ(orvane::to_rf_frequency_mhz("K63AD", 2427), 2427);
  EXPECT_EQ(orvane::to_rf_frequency_mhz("K63An", 2427), 2427);
  // INT_MIN comes back unchanged, since subtracting 1520 from it would overflow a signed int.
  EXPECT_EQ(orvane::to_rf_frequency_mhz("K63Ad", INT_MIN), INT_MIN);
  EXPECT_EQ(eradiodetails::rf_frequency_text("K63Ad", "2432"), "912");
  EXPECT_EQ(eradiodetails::rf_frequency_text("K63Ad", "-2147483648"), "-2147483648");
  EXPECT_EQ(eradiodetails::rf_frequency_text("K63An", "z"), MAGIC_NULL);
}

// The defaults are in stored form, before any shift: 2432 for k63ad stands for 912 MHz. An id in
// other letter case or outside the table gives 0 for both values.
TEST(RadioDetails, ModelDefaultsUseTheExactCompatibleId) {
  struct row {
    const char* compatible;
    int mhz;
    int width;
  };
  const row rows[] = {
      {"k63an", 2437, 20}, {"k41eg", 2437, 20}, {"k63ad", 2432, 10}, {"k41ed", 2432, 10},
      {"k63aa", 5785, 20}, {"k41ea", 5785, 20}, {"k63ap", 4960, 20}, {"k41ep", 4960, 20},
      {"K63AN", 0, 0},     {"k41es", 0, 0},     {"", 0, 0},
  };
  for (const auto& r : rows) {
    eradiodetails rd;
    rd.set_model_compatible(r.compatible);
    EXPECT_EQ(rd.default_frequency_mhz(), r.mhz) << r.compatible;
    EXPECT_EQ(rd.default_channel_width_mhz(), r.width) << r.compatible;
  }
  EXPECT_EQ(eradiodetails().default_frequency_mhz(), 0);
  // Through the parsed model: the MIMO and LP groups share a compatible id.
  EXPECT_EQ(radio_with("K63An-mm", nullptr, nullptr).default_frequency_mhz(), 2437);
  EXPECT_EQ(radio_with("K63Aa-lp", nullptr, nullptr).default_frequency_mhz(), 5785);
}

// The MAC decides whether the serial is shown: the addresses of serials 14000 to 77999 count, with
// all four interfaces. The number shown is the stored serial and not one worked out from the MAC,
// hence Z-14000 for 77999 as well. Outside the range the MAC itself is the name, in upper case.
TEST(RadioDetails, DisplayNameAtTheSerialBoundaries) {
  struct row {
    uint64_t serial;
    unsigned iface;
    std::string expected;
  };
  const row rows[] = {
      {13999, 0, "02:5E:A7:00:08:FC"}, {14000, 0, "Z-14000"}, {14000, 3, "Z-14000"},
      {77999, 3, "Z-14000"},           {78000, 0, "02:5E:A7:03:F1:00"},
  };
  for (const auto& r : rows) {
    const conninfo_t c = raw_connection_of_serial(r.serial, r.iface);
    eradiodetails rd(&c);
    rd.set_model("K63An");
    rd.set_serial("14000");
    EXPECT_EQ(rd.display_name(), r.expected) << r.serial;
  }

  const conninfo_t in_range = raw_connection_of_serial(20000);
  eradiodetails no_serial(&in_range);
  // Prefix and serial are joined without a check, so with both missing the name is the sentinel
  // twice.
  EXPECT_EQ(no_serial.display_name(), "__MAGIC_NULL____MAGIC_NULL__");

  // On a UDP connection the address is the name, even with a serial stored.
  const conninfo_t udp = udp_connection(10, 0, 200, 7);
  eradiodetails over_udp(&udp);
  over_udp.set_serial("14000");
  EXPECT_EQ(over_udp.display_name(), "10.0.200.7");
}

// The key id is the peer MAC in lower case, a comma and the IPv4 address. Setting a connection
// clears the hop count and the last-hop MAC, so hop data must be set after it.
TEST(RadioDetails, ConnectionGivesTheKeyIdAndResetsTheHopState) {
  conninfo_t c = udp_connection(192, 168, 1, 20);
  const uint8_t mac[6] = {0x02, 0x5E, 0xA7, 0x0A, 0xBC, 0xDF};
  std::memcpy(c.peer_mac, mac, 6);
  EXPECT_EQ(orvane::conninfo_key_id(&c), "02:5e:a7:0a:bc:df,192.168.1.20");

  eradiodetails rd;
  rd.set_hops_number(4);
  rd.set_last_hop_mac_bytes(mac);
  rd.set_conninfo(&c);
  EXPECT_EQ(rd.get_key_id(), "02:5e:a7:0a:bc:df,192.168.1.20");
  EXPECT_EQ(rd.hops(), 0u);
  const uint8_t zero[6] = {};
  EXPECT_EQ(std::memcmp(rd.last_hop_mac(), zero, 6), 0);
  EXPECT_EQ(std::memcmp(&rd.conninfo(), &c, sizeof(c)), 0);

  // A null connection is accepted and acts as an all-zero one.
  const eradiodetails from_null(nullptr);
  EXPECT_EQ(from_null.get_key_id(), "00:00:00:00:00:00,0.0.0.0");
}

// Hex digits are read in either letter case with the first octet on top; a missing MAC gives
// UINT64_MAX.
TEST(RadioDetails, MacValue) {
  eradiodetails rd;
  rd.set_eth0_mac("0a:1b:2c:3d:4e:5f");
  rd.set_wlan1_mac("0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(rd.get_mac_value(RD_ETH0_MAC), 0x0a1b2c3d4e5fULL);
  EXPECT_EQ(rd.get_mac_value(RD_WLAN1_MAC), 0x0a1b2c3d4e5fULL);
  EXPECT_EQ(rd.get_mac_value(RD_ETH1_MAC), UINT64_MAX);
}

// Two records are equal when entries, connection and hop state all match. The order in which
// entries were set doesn't matter, which is why a and b are filled in opposite order.
TEST(RadioDetails, Equality) {
  const conninfo_t c = raw_connection_of_serial(15000);
  eradiodetails a(&c), b(&c);
  a.set_serial("15000");
  a.set_ip("10.0.0.1");
  b.set_ip("10.0.0.1");
  b.set_serial("15000");
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.equals(b));

  b.set(RD_BR2_IP, "10.0.0.2");
  EXPECT_NE(a, b);
  EXPECT_NE(b, a);
  b.remove(RD_BR2_IP);
  EXPECT_EQ(a, b);

  b.set_hops_number(1);
  EXPECT_NE(a, b);
  b.set_hops_number(0);
  const uint8_t hop[6] = {1, 2, 3, 4, 5, 6};
  b.set_last_hop_mac_bytes(hop);
  EXPECT_NE(a, b);
  // Null resets the last-hop MAC to its initial state, so b equals a again.
  b.set_last_hop_mac_bytes(nullptr);
  EXPECT_EQ(a, b);

  // The whole connection copy is compared, not only the same-radio fields.
  conninfo_t other = c;
  other.local_mac[0] = 0x42;
  // copy_values carries the entries but not the connection. d therefore stays unequal to a until
  // it is given the same connection, and one differing byte in local_mac is enough to keep them
  // apart.
  eradiodetails d;
  d.copy_values(a);
  EXPECT_NE(d, a);
  d.set_conninfo(&other);
  d.copy_values(a);
  EXPECT_NE(d, a);
  d.set_conninfo(&c);
  d.copy_values(a);
  EXPECT_EQ(d, a);

  // copy_values leaves the hop state alone; copy_from takes it.
  eradiodetails e;
  e.set_hops_number(9);
  e.copy_values(a);
  EXPECT_EQ(e.hops(), 9u);
  e.copy_from(a);
  EXPECT_EQ(e.hops(), 0u);
  EXPECT_EQ(e, a);
  // Copying a record onto itself must not clear its entries first.
  e.copy_from(e);
  EXPECT_EQ(e, a);
}

TEST(RadioDetails, LockIsUsableByCallersAndNotCopied) {
  eradiodetails a;
  a.set_ip("10.1.1.1");
  // The copy is made while this thread holds a's lock, so copying has to finish without waiting
  // for it, and the held state must not pass to b.
  a.lock();
  eradiodetails b(a);
  b.lock();  // a copy has a lock of its own
  b.unlock();
  a.unlock();
  EXPECT_EQ(b.get_ip(), "10.1.1.1");
}

}  // namespace
