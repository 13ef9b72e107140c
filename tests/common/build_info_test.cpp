/*
 * Checks the length and allowed characters of the build stamp and revision texts, not their
 * values, which differ between builds.
 */
#include "common/build_info.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BuildInfo, StampIsFourteenDigitsAndRevisionFortyHexDigits) {
  const char* stamp = orvane::build_stamp();
  ASSERT_EQ(std::strlen(stamp), 14u);
  EXPECT_EQ(std::strspn(stamp, "0123456789"), 14u);
  const char* rev = orvane::git_revision();
  ASSERT_EQ(std::strlen(rev), 40u);
  EXPECT_EQ(std::strspn(rev, "0123456789abcdef"), 40u);
}
