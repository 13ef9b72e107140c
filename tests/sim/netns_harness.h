#pragma once
// Network tests in namespaces of their own.
//
// ORVANE_REQUIRE_NETNS() skips the test where namespaces cannot be made (fails under CI).
// run_isolated(body) runs body in a forked child inside fresh network and mount namespaces, with
// /sys mounted for that network namespace; the child's assertion failures fail the test.
// Inside, peer_ns is a second namespace (the radios' side), joined to ours by veth pairs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "sim/netns.h"

namespace orvane::sim {

// Tries to create a network namespace; false with the reason when that is not permitted.
bool netns_supported(std::string* why);

#define ORVANE_REQUIRE_NETNS()                                                                       \
  do {                                                                                               \
    std::string orvane_netns_why;                                                                    \
    if (!::orvane::sim::netns_supported(&orvane_netns_why)) {                                        \
      if (std::getenv("CI")) FAIL() << "network namespaces required under CI: " << orvane_netns_why; \
      GTEST_SKIP() << "network namespaces not available here: " << orvane_netns_why;                 \
    }                                                                                                \
  } while (0)

// Runs body in a child process inside new network and mount namespaces; the child is killed after
// the limit. Adds a failure when the child fails, crashes or times out.
void run_isolated(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace orvane::sim
