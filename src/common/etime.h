#pragma once
// Clocks, sleeps and timer threads.
//
// A timer is one detached thread per timer_start. Its state is a small handle the owner keeps
// (usually a member): it reads 0 (never started), 1 (running) or 3 (stopped). The thread shares
// the state block with the handle, so an owner may be destroyed right after timer_stop. A timer
// that has been stopped or restarted never calls back again once its current call (if any) has
// returned, and the calls made on one state never overlap. The user data is the caller's: an
// owner that may go away while a callback runs passes a callback holding shared ownership of it.
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane {

void sleep_us(int64_t us);
void sleep_ms(int64_t ms);
int64_t steady_us();
int64_t steady_ms();

struct time_of_day_t {
  uint32_t seconds;       // since 1970-01-01 00:00 UTC
  uint32_t microseconds;  // 0..999999
};

int get_time_of_day(time_of_day_t* tv, void* ignored = nullptr);
int64_t time_us();

namespace detail {
struct timer_block;
// time_us over a given record (zero-extended fields), for checking dates past 2038.
int64_t time_of_day_to_us(const time_of_day_t& tv);
}

class timer_state_t {
 public:
  timer_state_t();
  ~timer_state_t();  // stops the timer; does not wait for its thread
  timer_state_t(const timer_state_t&) = delete;
  timer_state_t& operator=(const timer_state_t&) = delete;

  uint32_t value() const;
  operator uint32_t() const { return value(); }

 private:
  friend void timer_start(timer_state_t*, int64_t, int64_t, std::function<int()>);
  friend void timer_stop(timer_state_t*);
  std::shared_ptr<detail::timer_block> block_;
};

using timer_callback_t = int (*)(void* user);

// A negative callback result ends the timer; interval 0 makes a one-shot. The interval runs from
// the end of one call to the start of the next. Starting a running state supersedes its thread.
void timer_start(timer_state_t* state, int64_t delay_ms, int64_t interval_ms, timer_callback_t callback, void* user);
void timer_start(timer_state_t* state, int64_t delay_ms, int64_t interval_ms, std::function<int()> callback);
// Never waits; callable from any thread, inside a callback too.
void timer_stop(timer_state_t* state);

}  // namespace orvane
