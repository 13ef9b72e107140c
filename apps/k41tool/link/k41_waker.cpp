/*
 * Wraps a non-blocking eventfd: signal adds one, and wait polls until then or the timeout and
 * drains the counter, so several signals make one wake-up.
 */
#include "k41_waker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

k41_waker::k41_waker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

k41_waker::~k41_waker() {
  if (fd_ >= 0) ::close(fd_);
}

void k41_waker::signal() {
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

void k41_waker::drain() {
  uint64_t v = 0;
  if (fd_ >= 0) (void)!::read(fd_, &v, sizeof v);
}

void k41_waker::wait(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  while (::poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {
  }
  drain();
}

