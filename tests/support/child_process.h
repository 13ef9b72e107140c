#pragma once
// Work done in a forked child: as another user (root passes every mode bit, an ordinary user does
// not) or under limits that would hurt the test program itself.
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace test_support {

constexpr uid_t kNobody = 65534;

// The child's exit code: fn's result (0..255), or -1 when the child did not exit by itself.
inline int in_child(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(fn() & 0xff);
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

// For a forked child only: from here on it is nobody, without any group of root's.
inline bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
         ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// For a forked child only: the address space may grow by at most `more` bytes past its size now.
inline bool limit_address_space_growth(rlim_t more) {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages <= 0) return false;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + more;
  const rlimit l{limit, limit};
  return ::setrlimit(RLIMIT_AS, &l) == 0;
}

// Sanitizers reserve their shadow memory up front: under them an address-space limit fails
// every allocation, not only the one tried.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressLimitWorks = false;
#elif defined(__has_feature)
constexpr bool kAddressLimitWorks = !(__has_feature(address_sanitizer) || __has_feature(thread_sanitizer));
#else
constexpr bool kAddressLimitWorks = true;
#endif

}  // namespace test_support
