/*
 * Pairs the 21 model groups with the texts they must hold, written out by hand, so that a wrong
 * constant shows up as a difference instead of being compared with itself. A macro gathers the
 * addresses of one group's eight constants, and the literals beside it stand in the same order.
 * Tests walk the rows and pick a text through the column enum, so the macro, the literals and the
 * enum must keep one common order.
 */
#pragma once
// The model catalogue as the tests expect it, spelled out independently of the constants.
#include <array>
#include <string>

#include "radio/model_vocab.h"

namespace radio_test {

// Both arrays use the same index: constants[i] points to the string whose expected content is
// texts[i].
struct catalogue_row {
  // Number that the classifier must return for this model; the rows run from 1 to 21 without a
  // gap, and 0 is left for unknown texts.
  int family;
  // The constants under test
  const std::string* constants[8];
  // Expected texts: MODEL, BASE, SUB, COMPATIBLE, SCHEMA, DISPLAY, DISPLAY_SHORT, SERIAL_PREFIX
  const char* texts[8];
};

// Token pasting builds the names, so K41C yields &K41C_MODEL, &K41C_BASE and so on, and a group
// that lacks one of the eight constants fails to compile.
#define RADIO_TEST_GROUP(g)                                                                        \
  {                                                                                                \
    &g##_MODEL, &g##_BASE, &g##_SUB, &g##_COMPATIBLE, &g##_SCHEMA, &g##_DISPLAY, &g##_DISPLAY_SHORT, \
        &g##_SERIAL_PREFIX                                                                         \
  }

// The size is fixed: a row too many fails to compile, but a missing one would leave a zeroed row
// with null texts. Some texts repeat across rows, as k63an does in 12 and 21, so a compatible id
// alone doesn't identify a family.
inline const std::array<catalogue_row, 21> catalogue = {{
    {1, RADIO_TEST_GROUP(K41C), {"K41C", "k41", "C", "k41c", "k41c", "K41C UHF", "K41C UHF", "C-"}},
    {2, RADIO_TEST_GROUP(K41M), {"K41M", "k41", "M", "k41m", "k41m", "K41M VHF", "K41M VHF", "M-"}},
    {3, RADIO_TEST_GROUP(K41H), {"K41H", "k41", "H", "k41h", "k41h", "K41H VHF", "K41H VHF", "H-"}},
    {4, RADIO_TEST_GROUP(PELLAR_VHF),
     {"Pellar+VHF", "pellar+", "", "pellar+vhf", "pellar+vhf", "Pellar+ VHF", "Pel+ VHF", "R-"}},
    {5, RADIO_TEST_GROUP(PELLAR_UHF),
     {"Pellar+UHF", "pellar+", "", "pellar+uhf", "pellar+uhf", "Pellar+ UHF", "Pel+ UHF", "R-"}},
    {6, RADIO_TEST_GROUP(K41EG), {"K41Eg", "k41e", "g", "k41eg", "k41eg", "K41Eg 2.4GHz", "K41Eg 2.4", "E-"}},
    {7, RADIO_TEST_GROUP(K41EG_LP),
     {"K41Eg-lp", "k41e", "g-lp", "k41eg", "k41eg-lp", "K41Eg 2.4GHz LP", "K41Eg 2.4 LP", "E-"}},
    {8, RADIO_TEST_GROUP(K41ED), {"K41Ed", "k41e", "d", "k41ed", "k41ed", "K41Ed 900MHz", "K41Ed 900", "E-"}},
    {9, RADIO_TEST_GROUP(K41EP), {"K41Ep", "k41e", "p", "k41ep", "k41ep", "K41Ep 4.9GHz", "K41Ep 4.9", "E-"}},
    {10, RADIO_TEST_GROUP(K41ES), {"K41Es", "k41e", "s", "k41es", "k41es", "K41Es 900MHz", "K41Es 900", "E-"}},
    {11, RADIO_TEST_GROUP(K41EA), {"K41Ea", "k41e", "a", "k41ea", "k41ea", "K41Ea 5.8GHz", "K41Ea 5.8", "E-"}},
    {12, RADIO_TEST_GROUP(K63AN), {"K63An", "k63a", "n", "k63an", "k63a", "Talvren 2.4GHz", "Tvn 2.4", "Z-"}},
    {13, RADIO_TEST_GROUP(K63AD), {"K63Ad", "k63a", "d", "k63ad", "k63a", "Talvren 900MHz", "Tvn 900", "Z-"}},
    {14, RADIO_TEST_GROUP(K63AP), {"K63Ap", "k63a", "p", "k63ap", "k63a", "Talvren 4.9GHz", "Tvn 4.9", "Z-"}},
    {15, RADIO_TEST_GROUP(K63AA_LP),
     {"K63Aa-lp", "k63a", "a-lp", "k63aa", "k63a", "Talvren 5.8GHz", "Tvn 5.8", "Z-"}},
    {16, RADIO_TEST_GROUP(VEXA900),
     {"vexa900", "vexa900", "9", "vexa900", "vexa900", "Vexa 900MHz", "Vexa 900", "D-"}},
    {17, RADIO_TEST_GROUP(K52C), {"K52C", "k52", "C", "k52c", "k52", "K52C UHF", "K52C UHF", "C-"}},
    {18, RADIO_TEST_GROUP(K52M), {"K52M", "k52", "M", "k52m", "k52", "K52M VHF", "K52M VHF", "M-"}},
    {19, RADIO_TEST_GROUP(ONDR), {"ONDR", "ondr", "", "ondr", "ondr", "Ondralux", "Ondralux", "A-"}},
    {20, RADIO_TEST_GROUP(K41MT), {"K41MT", "k41", "MT", "k41mt", "k41mt", "K41MT VHF", "K41MT VHF", "M-"}},
    {21, RADIO_TEST_GROUP(K63AN_MM),
     {"K63An-mm", "k63a", "n-mm", "k63an", "k63a", "Talvren 2.4GHz MIMO", "Tvn 2.4MM", "Z-"}},
}};

#undef RADIO_TEST_GROUP

// Unscoped so that a column converts to int and indexes texts directly; col_prefix is 7, the last
// slot.
enum column { col_model, col_base, col_sub, col_compatible, col_schema, col_display, col_display_short, col_prefix };

}  // namespace radio_test
