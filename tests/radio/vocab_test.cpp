/*
 * Compares the radio vocabulary's constants with literal texts and then puts some of them to work,
 * one as a printf-style format and four as regular expressions. Most checks go through tables that
 * pair a constant's address with its expected text, which expect_texts walks; the model groups
 * come from the shared catalogue table instead. The tests change no shared state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "common/estring.h"
#include "radio/rd_vocab.h"

namespace {

using radio_test::catalogue;

using named_constant = std::pair<const std::string*, const char*>;

// The table holds pointers, so no constant is copied. Comparing a std::string with a const char*
// compares the characters, not the addresses. The loop goes on after a mismatch, so one run
// reports every wrong text.
void expect_texts(const std::vector<named_constant>& table) {
  for (const auto& [constant, text] : table) EXPECT_EQ(*constant, text);
}

// The empty text is itself an entry of the vocabulary, so the sentinel has to be a non-empty text:
// were it empty too, a comparison could not tell the two apart.
TEST(RadioVocabulary, SentinelIsDistinctFromTheEmptySubModel) {
  EXPECT_EQ(MAGIC_NULL, "__MAGIC_NULL__");
  EXPECT_TRUE(SUB_MODEL_NONE.empty());
  EXPECT_NE(SUB_MODEL_NONE, MAGIC_NULL);
}

TEST(RadioVocabulary, StandaloneModelWordsHaveTheirTexts) {
  expect_texts({
      {&BAND_900, "900"}, {&BAND_2_4, "2.4"}, {&BAND_4_9, "4.9"}, {&BAND_5_8, "5.8"},
      {&MODEL_ID_PEL_PLUS, "pel+"}, {&MODEL_ID_VHF, "vhf"}, {&MODEL_ID_UHF, "uhf"},
      {&MODEL_ID_TALVREN, "talvren"}, {&MODEL_ID_TVN, "tvn"}, {&MODEL_ID_LP, "lp"}, {&MODEL_ID_MM, "mm"},
      {&MODEL_ID_MIMO, "mimo"}, {&MODEL_ID_PLUS, "+"}, {&MODEL_ID_K63AA_LP, "k63aa-lp"},
      {&MODEL_ID_KAPLO, "kaplo"}, {&MODEL_ID_KPL, "kpl"}, {&MODEL_ID_VEXA, "vexa"},
      {&MODEL_ID_VEXA900, "vexa900"}, {&MODEL_ID_DASH, "-"}, {&MODEL_ID_DASH_RE, "\\-"},
      {&MODEL_ID_K41, "k41"}, {&MODEL_ID_PELLAR_PLUS, "pellar+"}, {&MODEL_ID_K41E, "k41e"},
      {&MODEL_ID_K63A, "k63a"}, {&MODEL_ID_K52, "k52"}, {&MODEL_ID_K63AA, "k63aa"},
      {&SUB_MODEL_C, "C"}, {&SUB_MODEL_M, "M"}, {&SUB_MODEL_NONE, ""}, {&SUB_MODEL_A, "a"},
      {&SUB_MODEL_D, "d"}, {&SUB_MODEL_P, "p"}, {&SUB_MODEL_N, "n"}, {&SUB_MODEL_A_LP, "a-lp"},
      {&SUB_MODEL_N_LP, "n-lp"}, {&SUB_MODEL_N_MM, "n-mm"}, {&SUB_MODEL_P_LP, "p-lp"},
      {&SERIAL_PREFIX_C, "C-"}, {&SERIAL_PREFIX_M, "M-"}, {&SERIAL_PREFIX_R, "R-"},
      {&SERIAL_PREFIX_E, "E-"}, {&SERIAL_PREFIX_Z, "Z-"}, {&SERIAL_PREFIX_X, "X-"},
  });
  // The literal holds a backslash and a hyphen, which a regular expression reads as a plain
  // hyphen. Losing the backslash would leave one character.
  EXPECT_EQ(MODEL_ID_DASH_RE.size(), 2u);
}

TEST(RadioVocabulary, EveryModelGroupHasItsEightTexts) {
  for (const auto& row : catalogue) {
    // Puts the row's model text into each failure message; the column number alone would not say
    // which row failed.
    SCOPED_TRACE(row.texts[radio_test::col_model]);
    // The two arrays of a row run in parallel: constants[c] points to the string that must equal
    // texts[c].
    for (int c = 0; c < 8; ++c) EXPECT_EQ(*row.constants[c], row.texts[c]) << "column " << c;
  }
}

TEST(RadioVocabulary, RecordKeysHaveTheirTexts) {
  expect_texts({
      {&RD_MODEL, "model"}, {&RD_MODEL_BASE, "model_base"}, {&RD_MODEL_SUB, "model_sub"},
      {&RD_MODEL_COMPATIBLE, "model_compatible"}, {&RD_MODEL_DISPLAY, "model_display"},
      {&RD_MODEL_DISPLAY_SHORT, "model_display_short"}, {&RD_MODEL_SCHEMA, "model_schema"},
      {&RD_MODEL_VARIANT, "model_variant"}, {&RD_MODEL_RAW, "model_raw"}, {&RD_RF_SSID, "rf_ssid"},
      {&RD_RF_FREQUENCY, "rf_frequency"}, {&RD_RF_CHANNEL_WIDTH, "rf_channel_width"}, {&RD_RF_QAM, "rf_qam"},
      {&RD_RF_BAUDRATE, "rf_baudrate"}, {&RD_SERIAL, "serial"}, {&RD_MAC, "mac"}, {&RD_IP, "ip"},
      {&RD_IP_NETMASK, "ip_netmask"}, {&RD_IP_GATEWAY, "ip_gateway"}, {&RD_MODE, "mode"},
      {&RD_RADIO_ID, "radio_id"}, {&RD_SERIAL_PREFIX, "serial_prefix"}, {&RD_VERSION, "version"},
      {&RD_VERSION_BOOTLOADER, "version_bootloader"}, {&RD_ETH0_MAC, "eth0_mac"}, {&RD_ETH1_MAC, "eth1_mac"},
      {&RD_WLAN0_MAC, "wlan0_mac"}, {&RD_WLAN1_MAC, "wlan1_mac"}, {&RD_PEER_COUNT, "peer_count"},
      {&RD_PEER_N_MAC, "peer_%i_mac"}, {&RD_NETPASS, "netpass"}, {&RD_BR0_IP, "br0_ip"},
      {&RD_BR1_IP, "br1_ip"}, {&RD_BR2_IP, "br2_ip"}, {&RD_ETH0_IP, "eth0_ip"}, {&RD_ETH1_IP, "eth1_ip"},
      {&RD_WLAN0_IP, "wlan0_ip"}, {&RD_WLAN1_IP, "wlan1_ip"}, {&RD_HOPS, "hops"},
      {&RD_LAST_HOP_MAC, "last_hop_mac"}, {&RD_IS_ROOT_BRIDGE, "is_root_bridge"}, {&RD_KEY_ID, "key_id"},
      {&RD_UNKNOWN, "UNKNOWN"}, {&RD_BAND_900MHZ, "900MHz"}, {&RD_BAND_2_4GHZ, "2.4GHz"},
      {&RD_BAND_4_9GHZ, "4.9GHz"}, {&RD_BAND_5_8GHZ, "5.8GHz"}, {&RD_MHZ, "MHz"},
      {&RD_SCHEMA_RE_D, "(K63.d)"}, {&RD_SCHEMA_RE_N, "(K63.n)"}, {&RD_SCHEMA_RE_P, "(K63.p)"},
      {&RD_SCHEMA_RE_A, "(K63.a)"},
  });
  // This key is a format rather than a finished name: %i takes the peer's number, so 3 gives
  // "peer_3_mac".
  EXPECT_EQ(orvane::str_format(RD_PEER_N_MAC.c_str(), 3), "peer_3_mac");
}

// The dot in each pattern stands for one arbitrary character, so "(K63.d)" takes "K63Ad". With no
// anchors it also matches inside "x K63Ad" and "K63Ad-5". "K63AD" fails on its last letter's case
// and "k63ad" on its first.
TEST(RadioVocabulary, SubBandPatternsMatchCaseSensitivelyAnywhere) {
  struct row {
    const char* subject;
    const std::string* pattern;
    bool match;
  };
  const row rows[] = {
      {"K63Ad", &RD_SCHEMA_RE_D, true},         {"K63Ad-5", &RD_SCHEMA_RE_D, true},
      {"x K63Ad", &RD_SCHEMA_RE_D, true},       {"K63AD", &RD_SCHEMA_RE_D, false},
      {"Talvren 900MHz", &RD_SCHEMA_RE_D, false}, {"k63ad", &RD_SCHEMA_RE_D, false},
      {"K63An", &RD_SCHEMA_RE_N, true},         {"K63An-mm", &RD_SCHEMA_RE_N, true},
      {"K63Ap", &RD_SCHEMA_RE_P, true},         {"K63Aa-lp", &RD_SCHEMA_RE_A, true},
  };
  for (const auto& r : rows) EXPECT_EQ(orvane::str_pcre_match(r.subject, *r.pattern), r.match) << r.subject;
}

TEST(RadioVocabulary, EachTalvrenModelMatchesExactlyOneSubBandPattern) {
  const std::string* patterns[] = {&RD_SCHEMA_RE_D, &RD_SCHEMA_RE_N, &RD_SCHEMA_RE_P, &RD_SCHEMA_RE_A};
  // The number beside each model is the index in patterns of the one that must match; the plain
  // and the -mm form of K63An share index 1.
  const std::pair<const std::string*, int> models[] = {
      {&K63AD_MODEL, 0}, {&K63AN_MODEL, 1}, {&K63AN_MM_MODEL, 1}, {&K63AP_MODEL, 2}, {&K63AA_LP_MODEL, 3}};
  for (const auto& [model, expected] : models) {
    // Tries all four patterns instead of stopping at the first hit, so an overlap fails as well:
    // for index 1, patterns 0, 2 and 3 must not match.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(orvane::str_pcre_match(*model, *patterns[i]), i == expected) << *model << " " << *patterns[i];
  }
}

}  // namespace
