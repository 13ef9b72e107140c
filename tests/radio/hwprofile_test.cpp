/*
 * Compares hardware profiles with dumps stored as text files. A profile is built from a model
 * line, a sub-model and a newer flag, printed to captured stdout and matched as a whole, so a
 * change in any printed field shows. Further tests check input outside the table, the firmware
 * stamp, the frequency lists and the rebuilding of an existing object.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "radio/hwprofile.h"

namespace {

using orvane::hwprofile_t;

// Expected dumps, written from the profile table by gen_hwprofile_dumps.py.
std::string expected_dump(const std::string& name) {
  // Binary mode keeps line ends as they are in the file. A file that can't be opened records a
  // failure under its name and yields an empty text.
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/radio/data/hwprofile_" + name + ".txt",
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// gtest allows one stdout capture at a time, so it is opened and closed around the single print
// call.
std::string dump_of(const hwprofile_t& p) {
  testing::internal::CaptureStdout();
  p.print();
  return testing::internal::GetCapturedStdout();
}

TEST(HwProfile, DumpOfEverySubModelIsExact) {
  for (const char* sub : {"n", "a", "p", "d", "n-lp", "n-mm", "a-lp", "p-lp"}) {
    const hwprofile_t p(MODEL_ID_K63A, sub, false);
    EXPECT_FALSE(p.is_null) << sub;
    EXPECT_EQ(dump_of(p), expected_dump(sub)) << sub;
  }
}

TEST(HwProfile, NullProfileDump) {
  const hwprofile_t p;
  EXPECT_TRUE(p.is_null);
  EXPECT_TRUE(p.frequencies.empty());
  EXPECT_EQ(dump_of(p), expected_dump("null"));
}

TEST(HwProfile, ModelLineAndSubModelIgnoreLetterCase) {
  EXPECT_EQ(dump_of(hwprofile_t("K63A", "N", false)), expected_dump("n"));
  EXPECT_EQ(dump_of(hwprofile_t("k63A", "N-Mm", false)), expected_dump("n-mm"));
}

// The match covers the whole text: a trailing blank, an extra byte, or mm without its n gives the
// null profile, as does the sentinel.
TEST(HwProfile, OutsideTheTableGivesTheNullProfile) {
  const std::pair<std::string, std::string> cases[] = {
      {"k63a", "g-lp"}, {"k63a", ""},  {"k63a", MAGIC_NULL}, {"k41e", "n"},   {"k63an", "n"},
      {"", "n"},        {"k63a", "n "}, {"k63a", "mm"},       {MAGIC_NULL, "a"}, {"k63a\xC4", "n"},
  };
  const std::string null_dump = expected_dump("null");
  for (const auto& [line, sub] : cases) {
    const hwprofile_t p(line, sub, false);
    EXPECT_TRUE(p.is_null) << line << "/" << sub;
    EXPECT_EQ(dump_of(p), null_dump) << line << "/" << sub;
  }
}

TEST(HwProfile, NewerChangesOnlyTheFirmwareStamp) {
  for (const char* sub : {"n", "n-mm", "p-lp"}) {
    const hwprofile_t older(MODEL_ID_K63A, sub, false);
    const hwprofile_t newer(MODEL_ID_K63A, sub, true);
    EXPECT_EQ(newer.downgradeable, "202510230844");
    std::string expected = dump_of(older);
    // Swaps the stamp line in the older dump and expects the newer one to match it exactly, which
    // proves that no other printed line moved. The find is asserted first because replace throws
    // on npos.
    const std::string stamp_line = "downgradeable      = " + older.downgradeable + "\n";
    const auto at = expected.find(stamp_line);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, stamp_line.size(), "downgradeable      = 202510230844\n");
    EXPECT_EQ(dump_of(newer), expected) << sub;
  }
}

// Channels 149 to 165 with one entry each make 17, and the ends follow 5000 + 5 * channel: 149
// gives 5745 and 165 gives 5825.
TEST(HwProfile, FrequencyPlans) {
  const hwprofile_t a(MODEL_ID_K63A, SUB_MODEL_A, false);
  ASSERT_EQ(a.frequencies.size(), 17u);
  EXPECT_EQ(a.frequencies.front().channel, 149);
  EXPECT_EQ(a.frequencies.front().mhz, 5745);
  EXPECT_EQ(a.frequencies.back().channel, 165);
  EXPECT_EQ(a.frequencies.back().mhz, 5825);

  const hwprofile_t p(MODEL_ID_K63A, SUB_MODEL_P_LP, false);
  ASSERT_EQ(p.frequencies.size(), 2u);
  EXPECT_TRUE(p.has_chan_width_20);
  EXPECT_FALSE(p.has_chan_width_5 || p.has_chan_width_10 || p.has_chan_width_40);

  const hwprofile_t d(MODEL_ID_K63A, SUB_MODEL_D, false);
  EXPECT_FALSE(d.has_chan_width_40);
  ASSERT_EQ(d.frequencies.size(), 4u);
  EXPECT_EQ(d.frequencies.back().mhz, 922);
}

// Comparing the flags for equality checks both directions: a profile with 3 on both antennas must
// have MCS 15 and an unlocked first antenna, and any other must have neither.
TEST(HwProfile, TwoChainProfilesHaveBothAntennaValuesThree) {
  for (const char* sub : {"n", "a", "p", "d", "n-lp", "n-mm", "a-lp", "p-lp"}) {
    const hwprofile_t p(MODEL_ID_K63A, sub, false);
    const bool mimo = p.ant0_val == "3" && p.ant1_val == "3";
    EXPECT_EQ(mimo, p.has_mcs_15) << sub;
    EXPECT_EQ(mimo, !p.ant0_locked) << sub;
  }
}

// build has to empty the old lists first; appending would leave 17 + 11 = 28 frequencies in place
// of 11.
TEST(HwProfile, RebuildReplacesAnEarlierProfile) {
  hwprofile_t p(MODEL_ID_K63A, SUB_MODEL_A, false);
  p.build(MODEL_ID_K41E, SUB_MODEL_N, false);
  EXPECT_EQ(dump_of(p), expected_dump("null"));

  p.build(MODEL_ID_K63A, SUB_MODEL_A, false);
  p.build(MODEL_ID_K63A, SUB_MODEL_N, false);
  EXPECT_EQ(p.frequencies.size(), 11u);
  EXPECT_EQ(dump_of(p), expected_dump("n"));
}

}  // namespace
