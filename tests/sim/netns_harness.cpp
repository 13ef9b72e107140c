/*
 * Forks a child for each job so that the test process never changes its own namespaces, and turns
 * the child's wait status into a result. netns_supported() only tries the unshare and reports why
 * it failed, while run_isolated() runs a whole test body and adds a failure here for each bad way
 * the child can end.
 */
#include "sim/netns_harness.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace orvane::sim {

namespace {
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

bool netns_supported(std::string* why) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    *why = errno_text("fork");
    return false;
  }
  // The exit code carries errno back: a refusal with EPERM exits with 1, which strerror below
  // turns into "Operation not permitted".
  if (pid == 0) ::_exit(::unshare(CLONE_NEWNET | CLONE_NEWNS) == 0 ? 0 : errno);
  const int st = wait_child(pid, clock::now() + std::chrono::seconds(10));
  if (st >= 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0) return true;
  *why = std::string("unshare(CLONE_NEWNET) failed: ") +
         (st >= 0 && WIFEXITED(st) ? std::strerror(WEXITSTATUS(st)) : "child did not finish");
  return false;
}

void run_isolated(const std::function<void()>& body, std::chrono::seconds limit) {
  // Text still buffered at the fork would be copied into the child and printed twice, since the
  // child flushes too.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0) << errno_text("fork");
  if (pid == 0) {
    die_with_parent(parent);
    const std::string err = enter_isolation();
    if (!err.empty()) {
      std::fprintf(stderr, "isolation failed: %s\n", err.c_str());
      std::fflush(nullptr);
      ::_exit(3);
    }
    // An exception must not leave this block: it would unwind into the child's copy of the test
    // program, which would go on running tests.
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "unknown exception";
    }
    const bool failed = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    ::_exit(failed ? 1 : 0);
  }
  const int st = wait_child(pid, clock::now() + limit);
  // The -1 of a killed child is no real wait status, so it is ruled out before the macros look at
  // it.
  if (st < 0) {
    ADD_FAILURE() << "isolated test body did not finish within " << limit.count() << " s";
  } else if (WIFSIGNALED(st)) {
    ADD_FAILURE() << "isolated test body died of signal " << WTERMSIG(st);
  } else if (WIFEXITED(st) && WEXITSTATUS(st) == 3) {
    ADD_FAILURE() << "could not set up the isolated namespaces (see above)";
  } else if (WIFEXITED(st) && WEXITSTATUS(st) != 0) {
    ADD_FAILURE() << "isolated test body failed (see the failures above)";
  }
}

}  // namespace orvane::sim
