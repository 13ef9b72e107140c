#include "common/etime.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane {

namespace detail {

struct timer_block {
  std::mutex mutex;  // guards generation and the waits; never held during a callback
  std::condition_variable wake;
  std::atomic<uint32_t> word{0};
  uint64_t generation = 0;  // bumped by every start, so a superseded thread knows it
  std::mutex call_mutex;    // keeps calls of an old and a new thread on one state from overlapping
};

}  // namespace detail

namespace {

constexpr uint32_t kRunning = 1;
constexpr uint32_t kStopped = 3;
constexpr int64_t kLongestWaitMs = int64_t{10} * 365 * 24 * 3600 * 1000;  // keeps deadlines from overflowing

using block_ptr = std::shared_ptr<detail::timer_block>;

bool alive(const detail::timer_block& b, uint64_t generation) {
  return b.word.load() == kRunning && b.generation == generation;
}

// Waits up to ms; true when the timer is still the running one afterwards.
bool wait_for(detail::timer_block& b, uint64_t generation, int64_t ms) {
  std::unique_lock lock(b.mutex);
  if (ms > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min(ms, kLongestWaitMs));
    b.wake.wait_until(lock, deadline, [&] { return !alive(b, generation); });
  }
  return alive(b, generation);
}

void timer_body(block_ptr b, uint64_t generation, int64_t delay_ms, int64_t interval_ms,
                std::function<int()> callback) {
  bool go = delay_ms == 0 || wait_for(*b, generation, delay_ms);
  while (go) {
    {
      std::lock_guard call(b->call_mutex);
      {
        std::lock_guard lock(b->mutex);
        if (!alive(*b, generation)) break;
      }
      if (callback() < 0) break;
    }
    if (interval_ms == 0) break;
    go = wait_for(*b, generation, interval_ms);
  }
  // Release whatever the callback holds (possibly the owner) before the final write.
  callback = nullptr;
  std::lock_guard lock(b->mutex);
  if (b->generation == generation) b->word.store(kStopped);
}

}  // namespace

void sleep_us(int64_t us) {
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void sleep_ms(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t steady_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int get_time_of_day(time_of_day_t* tv, void*) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (tv) {
    tv->seconds = static_cast<uint32_t>(ts.tv_sec);
    tv->microseconds = static_cast<uint32_t>(ts.tv_nsec / 1000);
  }
  return 0;
}

int64_t detail::time_of_day_to_us(const time_of_day_t& tv) {
  // Zero-extended: the seconds field stays positive past 2038.
  return static_cast<int64_t>(uint64_t{tv.seconds} * 1000000u + tv.microseconds);
}

int64_t time_us() {
  time_of_day_t tv{};
  get_time_of_day(&tv);
  return detail::time_of_day_to_us(tv);
}

timer_state_t::timer_state_t() : block_(std::make_shared<detail::timer_block>()) {}

timer_state_t::~timer_state_t() {
  if (value() == kRunning) timer_stop(this);
}

uint32_t timer_state_t::value() const { return block_->word.load(); }

void timer_start(timer_state_t* state, int64_t delay_ms, int64_t interval_ms, timer_callback_t callback, void* user) {
  timer_start(state, delay_ms, interval_ms, [callback, user] { return callback(user); });
}

void timer_start(timer_state_t* state, int64_t delay_ms, int64_t interval_ms, std::function<int()> callback) {
  block_ptr b = state->block_;
  uint64_t generation;
  {
    std::lock_guard lock(b->mutex);
    generation = ++b->generation;
    b->word.store(kRunning);
  }
  b->wake.notify_all();  // a superseded thread waiting on this state ends now
  std::thread(timer_body, b, generation, delay_ms, interval_ms, std::move(callback)).detach();
}

void timer_stop(timer_state_t* state) {
  detail::timer_block& b = *state->block_;
  {
    std::lock_guard lock(b.mutex);
    if (b.word.load() == kStopped) return;
    b.word.store(kStopped);
  }
  b.wake.notify_all();
}

}  // namespace orvane
