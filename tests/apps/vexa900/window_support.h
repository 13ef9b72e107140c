#pragma once
// Shared by the window tests: whether the process runs in its own namespaces, and the radio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vexa_test {
extern bool g_isolated;
extern std::string g_isolation_error;
}  // namespace vexa_test

#define VEXA_REQUIRE_ISOLATION()                                                                  \
  do {                                                                                            \
    if (!::vexa_test::g_isolated) {                                                               \
      if (std::getenv("CI")) FAIL() << "namespaces required under CI: " << vexa_test::g_isolation_error; \
      GTEST_SKIP() << "namespaces not available: " << vexa_test::g_isolation_error;               \
    }                                                                                             \
  } while (0)
