/*
 * Checks how radio model texts are classified and parsed. The classifier maps a text to a family
 * number, with 0 for unknown, and the record uses that family to fill its names, or falls back to
 * a generic rule. The shared catalogue supplies the expected values for known models, while
 * hand-written rows cover suffixes, odd bytes and near misses.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue.h"
#include "radio/model.h"

namespace {

using orvane::model_family;
using orvane::model_t;
using radio_test::catalogue;

// Changes A to Z only, independent of the locale, so other bytes pass through as they are.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string ascii_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

TEST(ModelFamily, EveryCatalogueTextClassifiesBackInAnyLetterCase) {
  for (const auto& row : catalogue) {
    // Only these columns are tried because the others don't name one family: the base k63a, for
    // example, is shared by five rows.
    for (int col : {radio_test::col_model, radio_test::col_display, radio_test::col_display_short}) {
      const std::string text = row.texts[col];
      // The short name "Vexa 900" is the one catalogue text the classifier does not know.
      const int expected = text == "Vexa 900" ? 0 : row.family;
      for (const std::string& spelled : {text, ascii_lower(text), ascii_upper(text)})
        EXPECT_EQ(model_family(spelled), expected) << '"' << spelled << '"';
    }
  }
}

// K41MT has to win over K41M, since K41MTX begins with both. An LP mark counts before a further
// suffix too, so K41Eg-lp-2 is 7, while K63An-mm-2 falls back to 12. A foreign byte in front
// spoils the match, but one at the end doesn't.
TEST(ModelFamily, TrickyTexts) {
  struct row {
    const char* text;
    int family;
  };
  const row rows[] = {
      // Model-line texts enter a branch whose inner tests all fail.
      {"k41", 0}, {"k41e", 0}, {"k63a", 0}, {"k52", 0}, {"pellar+", 0},
      {"vexa900", 16}, {"ondr", 19},
      // Compatible ids
      {"k63an", 12}, {"k41eg", 6}, {"k63aa", 0}, {"K63Aa", 0}, {"k63aa-lp", 15},
      // MIMO is decided by the end of the text only.
      {"K63An-mm-2", 12}, {"K63An-mimo", 21}, {"Tvn 2.4 MIMO", 21}, {"K63An-MM", 21},
      {"Talvren 2.4GHz LP", 0}, {"K63An-lp", 0},
      {"Talvren 5.8GHz+", 0}, {"Tvn 5.8", 15}, {"Talvren 900", 13}, {"Tvn 4.9", 14},
      {"K41E", 0}, {"K41Ex", 0}, {"K41Eg-lp-2", 7}, {"K41EG LP", 7},
      {"K41MT", 20}, {"K41MTX", 20}, {"K41M", 2}, {"K41Mx", 2}, {"K41X", 0},
      {"Pel+ VHF", 4}, {"pellar+xuhf", 5}, {"Pellar+", 0},
      {"Vexa 900", 0}, {"VEXA 900MHZ", 16}, {"vexa", 0},
      {"K52Cx", 17}, {"k52m-3", 18}, {"K52X", 0},
      {"ONDR-2", 19}, {"Ondralux", 19},
      {"", 0}, {"xyz", 0}, {"\xC4K63An", 0}, {"K63An\xFF", 12},
  };
  for (const auto& r : rows) EXPECT_EQ(model_family(r.text), r.family) << '"' << r.text << '"';
}

TEST(ModelRecord, DefaultRecordIsAllMissing) {
  const model_t m;
  for (const std::string* f : {&m.model_base, &m.model, &m.model_sub, &m.model_compatible, &m.model_display,
                               &m.model_display_short, &m.model_schema, &m.serial_prefix, &m.model_variant,
                               &m.model_raw})
    EXPECT_EQ(*f, MAGIC_NULL);
  EXPECT_EQ(m.family, 0);
}

TEST(ModelRecord, CatalogueTextsFillTheGroupAndKeepTheInputRaw) {
  for (const auto& row : catalogue) {
    for (int col : {radio_test::col_model, radio_test::col_display, radio_test::col_display_short}) {
      // Upper-case input shows that the names come from the catalogue in their own spelling, while
      // model_raw keeps what was passed in.
      const std::string input = ascii_upper(row.texts[col]);
      // Skipped because the classifier returns 0 for this text, so its record wouldn't hold the
      // catalogue group.
      if (input == "VEXA 900") continue;
      const model_t m(input);
      SCOPED_TRACE(input);
      EXPECT_EQ(m.family, row.family);
      EXPECT_EQ(m.model, row.texts[radio_test::col_model]);
      EXPECT_EQ(m.model_base, row.texts[radio_test::col_base]);
      EXPECT_EQ(m.model_sub, row.texts[radio_test::col_sub]);
      EXPECT_EQ(m.model_compatible, row.texts[radio_test::col_compatible]);
      EXPECT_EQ(m.model_schema, row.texts[radio_test::col_schema]);
      EXPECT_EQ(m.model_display, row.texts[radio_test::col_display]);
      EXPECT_EQ(m.model_display_short, row.texts[radio_test::col_display_short]);
      EXPECT_EQ(m.serial_prefix, row.texts[radio_test::col_prefix]);
      EXPECT_EQ(m.model_raw, input);
    }
  }
}

// The variant is what follows the first hyphen, so K63An-mm-2 gives mm-2. An -lp part directly
// after the model is passed over, which makes K41Eg-lp-2 give 2, and a text that ends in -lp has
// no variant, not even K41Eg-2-lp. An empty rest gives the sentinel.
TEST(ModelRecord, VariantRule) {
  struct row {
    const char* text;
    std::string variant;
  };
  const row rows[] = {
      {"K63An-3", "3"},           {"K63An-mm", "mm"},          {"K63Aa-lp", MAGIC_NULL},
      {"K41Eg-lp-2", "2"},        {"K41Eg-2-lp", MAGIC_NULL},  {"K63An-", MAGIC_NULL},
      {"ONDR-2", "2"},            {"K63An", MAGIC_NULL},       {"K41Eg-LP-7", "7"},
      {"K41Eg-lp-", MAGIC_NULL},  {"K63An-mm-2", "mm-2"},      {"-", MAGIC_NULL},
  };
  for (const auto& r : rows) EXPECT_EQ(model_t(r.text).model_variant, r.variant) << '"' << r.text << '"';
  const model_t ondr("ONDR-2");
  EXPECT_EQ(ondr.family, 19);
  EXPECT_EQ(ondr.model, "ONDR");
}

// An unknown text becomes its own model and display name, and its lower-case form serves as base,
// compatible id and schema. The serial prefix is the fourth character plus a hyphen, Q- here, so
// the three letters of xyz give none. The variant is also stored separately but isn't cut from the
// model.
TEST(ModelRecord, UnknownModelsFollowTheGenericRule) {
  const model_t m("AB1Q9-x");
  EXPECT_EQ(m.family, 0);
  EXPECT_EQ(m.model, "AB1Q9-x");
  EXPECT_EQ(m.model_base, "ab1q9-x");
  EXPECT_EQ(m.model_sub, "");
  EXPECT_EQ(m.model_compatible, "ab1q9-x");
  EXPECT_EQ(m.model_schema, "ab1q9-x");
  EXPECT_EQ(m.model_display, "AB1Q9-x");
  EXPECT_EQ(m.model_display_short, "AB1Q9-x");
  EXPECT_EQ(m.serial_prefix, "Q-");
  EXPECT_EQ(m.model_variant, "x");
  EXPECT_EQ(m.model_raw, "AB1Q9-x");

  const model_t xyz("xyz");
  EXPECT_EQ(xyz.serial_prefix, MAGIC_NULL);
  EXPECT_EQ(xyz.model_variant, MAGIC_NULL);

  // An empty input is kept as empty names, which differ from the sentinel used for the missing
  // prefix and variant.
  const model_t empty("");
  EXPECT_EQ(empty.family, 0);
  EXPECT_EQ(empty.model, "");
  EXPECT_EQ(empty.model_display, "");
  EXPECT_EQ(empty.model_display_short, "");
  EXPECT_EQ(empty.serial_prefix, MAGIC_NULL);
  EXPECT_EQ(empty.model_variant, MAGIC_NULL);
}

// The fourth byte becomes the prefix even when it isn't ASCII, and only X and Z are lowered.
TEST(ModelRecord, LowerCasingTouchesAsciiLettersOnly) {
  const model_t m("\xC4\xD6X\xFFZ");
  EXPECT_EQ(m.model_base, "\xC4\xD6x\xFFz");
  EXPECT_EQ(m.serial_prefix, "\xFF-");
}

// Reusing a record must not leave anything behind: the variant 3 from the first parse has to be
// gone after the second.
TEST(ModelRecord, ParseReplacesTheWholeRecord) {
  model_t m("K63An-3");
  ASSERT_EQ(m.model_variant, "3");
  m.parse("xyz");
  EXPECT_EQ(m.family, 0);
  EXPECT_EQ(m.model, "xyz");
  EXPECT_EQ(m.model_sub, "");
  EXPECT_EQ(m.model_variant, MAGIC_NULL);
  EXPECT_EQ(m.serial_prefix, MAGIC_NULL);
  m.parse("Pellar+ UHF");
  EXPECT_EQ(m.family, 5);
  EXPECT_EQ(m.model_sub, SUB_MODEL_NONE);
  // An empty sub-model is a known value and must stay distinct from a missing one.
  EXPECT_NE(m.model_sub, MAGIC_NULL);
  EXPECT_EQ(m.model_raw, "Pellar+ UHF");
}

}  // namespace
