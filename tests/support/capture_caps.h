#pragma once
// Takes the rights raw capture needs (CAP_NET_RAW, CAP_NET_ADMIN) from the calling process, as a
// user without them starts the programs. For a test's forked child: it does not get them back.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::test {

inline bool drop_capture_rights() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (unsigned cap : {unsigned{CAP_NET_RAW}, unsigned{CAP_NET_ADMIN}}) {
    const unsigned bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace orvane::test
