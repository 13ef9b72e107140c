#pragma once
// One session (target 10.0.0.9 from 10.1.1.1) of an engine without sockets, times in UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ping_test_engine.h"

struct one_session : ::testing::Test {
  test_engine e;
  session_t* s = nullptr;
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    fake_adapter(e, 1, {"10.1.1.1"});
    ASSERT_TRUE(e.add_ip("10.0.0.9", {route_of("0.0.0.0", "0.0.0.0", 1)}));
    s = e.sessions[0].get();
  }
};
