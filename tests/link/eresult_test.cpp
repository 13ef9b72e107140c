/*
 * Holds err_name to chosen table rows, to "UNKNOWN" for codes outside the table, to distinct names
 * for valid codes and to one shared string object across threads.
 */
#include "link/eresult.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ErrName, TableRowsAndUnknown) {
  const std::vector<std::pair<int, std::string>> rows = {
      {0, "ERR_SUCCESS"},           {1, "ERR_ALREADY_SENDING"},
      {16, "ERR_GUNZIP_FAILED"},    {30, "ERR_SWUPDATE_WRONG_MODEL"},
      {41, "ERR_IP_ACCESS_LIST_WR_FAILED"},
      {42, "ERR_RESERVED_1"},       {43, "ERR_RESERVED_2"},
      {44, "ERR_RESERVED_3"},       {45, "ERR_RESERVED_4"},
      {46, "ERR_RESERVED_5"},       {47, "ERR_RESERVED_6"},
      {48, "ERR_LOCKED_DOWN"},      {49, "ERR_DATA_ERROR"},
      {50, "UNKNOWN"},              {-1, "UNKNOWN"},
      {255, "UNKNOWN"},             {INT32_MIN, "UNKNOWN"},
  };
  for (const auto& [code, name] : rows) EXPECT_EQ(orvane::err_name(code), name) << code;
}

TEST(ErrName, EveryCodeHasItsOwnName) {
  std::vector<std::string> seen;
  for (int c = 0; c < orvane::ERR_CODE_COUNT; ++c) {
    const std::string& n = orvane::err_name(c);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test, and
    // it also rules out "UNKNOWN" for a valid code.
    EXPECT_EQ(n.rfind("ERR_", 0), 0u) << c;
    for (const auto& s : seen) EXPECT_NE(s, n) << c;
    seen.push_back(n);
  }
}

TEST(ErrName, SameObjectFromManyThreads) {
  std::vector<const std::string*> got(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element, so no lock is needed; the joins come before the reads.
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, i] { got[i] = &orvane::err_name(48); });
  for (auto& t : threads) t.join();
  for (const auto* p : got) EXPECT_EQ(p, &orvane::err_name(48));
}

}  // namespace
