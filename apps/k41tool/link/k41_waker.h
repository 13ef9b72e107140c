#pragma once
// Wakes the job thread from its poll: Cancel, a deferred-step request and a finished GUI section
// each signal it, so the thread never spins while it waits.

#include <atomic>
#include <cstdint>
#include <memory>

class k41_waker {
 public:
  k41_waker();
  ~k41_waker();
  k41_waker(const k41_waker&) = delete;
  k41_waker& operator=(const k41_waker&) = delete;

  int fd() const { return fd_; }
  void signal();
  // Empties the counter after a wake-up.
  void drain();
  // Waits for a signal at most timeout_ms (-1: no limit).
  void wait(int timeout_ms);

 private:
  int fd_ = -1;
};

// One piece of work handed to the GUI thread while the job thread waits for it.
struct k41_section_token {
  enum state_t : int { pending, running, done, abandoned, dropped };
  explicit k41_section_token(std::shared_ptr<k41_waker> w) : waker(std::move(w)) {}
  // GUI side: false when the job thread gave up waiting (the call then does nothing).
  bool begin() {
    int expected = pending;
    return state.compare_exchange_strong(expected, running);
  }
  void finish() {
    state.store(done);
    waker->signal();
  }
  // Job side: gives up a section that has not started; false when it already runs or ran.
  bool abandon() {
    int expected = pending;
    return state.compare_exchange_strong(expected, abandoned);
  }
  // The posted call was destroyed without running (its window is gone).
  void drop() {
    int expected = pending;
    if (state.compare_exchange_strong(expected, dropped)) waker->signal();
  }
  std::atomic<int> state{pending};
  std::shared_ptr<k41_waker> waker;
};

// Held only by the posted call: when the last copy of the call goes unrun, the section is dropped.
struct k41_section_drop {
  explicit k41_section_drop(std::shared_ptr<k41_section_token> t) : token(std::move(t)) {}
  ~k41_section_drop() { token->drop(); }
  k41_section_drop(const k41_section_drop&) = delete;
  k41_section_drop& operator=(const k41_section_drop&) = delete;
  std::shared_ptr<k41_section_token> token;
};
