/*
 * Lets a window test end early when the process could not enter its namespaces, going by one error
 * string shared across the test program.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace modbus_test {
// Why the test process could not enter its namespaces; empty when it did.
extern std::string g_isolation_error;
}  // namespace modbus_test

// Use it directly in the test body: FAIL and GTEST_SKIP return only from the function they expand
// in. With CI set, missing namespaces fail the test instead of skipping it.
#define MODBUS_REQUIRE_ISOLATION()                                                                    \
  do {                                                                                                \
    if (!::modbus_test::g_isolation_error.empty()) {                                                  \
      if (std::getenv("CI")) FAIL() << "namespaces required under CI: " << ::modbus_test::g_isolation_error; \
      GTEST_SKIP() << "network namespaces not available here: " << ::modbus_test::g_isolation_error;  \
    }                                                                                                 \
  } while (0)
