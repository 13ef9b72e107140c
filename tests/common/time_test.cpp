/*
 * Checks the sleeps, clocks and timers against real time. A timer calls back on a thread of its
 * own, so a test gives its callback a recorder, waits there for a number of finished calls, then
 * polls the timer's value until it reads 3, which is what it holds after a stop or after its last
 * call. Lower time bounds are exact, while upper ones allow a slack measured on the running
 * machine. Where no further call may come, the test sleeps a while longer and counts again.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "common/etime.h"

using namespace orvane;

namespace {

// Records each call's start and end time (steady ms) and lets a test wait for a call count.
struct recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int64_t> starts, ends;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  int enter() {
    // fetch_add returns the old value, 0 for a lone caller. Counting comes before the lock, so a
    // second callback that has to wait for the mutex is still seen as an overlap.
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::lock_guard lock(mutex);
    starts.push_back(steady_ms());
    return static_cast<int>(starts.size());
  }
  void leave() {
    inside.fetch_sub(1);
    std::lock_guard lock(mutex);
    ends.push_back(steady_ms());
    changed.notify_all();
  }
  int calls() {
    std::lock_guard lock(mutex);
    return static_cast<int>(ends.size());
  }
  bool wait_calls(int n, int64_t timeout_ms) {
    std::unique_lock lock(mutex);
    // The count is read under the mutex that leave() holds while it pushes, so no wake-up is lost,
    // and a count reached before the wait returns true at once. A timeout returns false.
    return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return static_cast<int>(ends.size()) >= n; });
  }
};

template <class F>
bool eventually(F condition, int64_t timeout_ms) {
  const int64_t end = steady_ms() + timeout_ms;
  while (!condition()) {
    if (steady_ms() > end) return false;
    sleep_ms(1);
  }
  return true;
}

// Ten times the measured start-to-callback round trip, at least 20 ms: holds under the sanitizers.
int64_t slack_ms() {
  static const int64_t slack = [] {
    int64_t worst = 0;
    for (int i = 0; i < 5; ++i) {
      recorder r;
      timer_state_t t;
      const int64_t t0 = steady_us();
      timer_start(&t, 0, 0, [&] { r.enter(); r.leave(); return 0; });
      r.wait_calls(1, 5000);
      worst = std::max(worst, steady_us() - t0);
      // The callback refers to r, a local of this loop, so the timer has to be finished before the
      // next round.
      eventually([&] { return t.value() == 3; }, 5000);
    }
    // worst is in microseconds and the result in milliseconds: 4000 us gives 40 ms, 1500 us would
    // give 15 and is raised to 20.
    return std::max<int64_t>(20, worst * 10 / 1000);
  }();
  return slack;
}

// Waits far longer than any step should take; it returns as soon as the condition holds.
constexpr int64_t kPatience = 10000;

}  // namespace

TEST(Clock, SleepsOfZeroOrLessReturnAtOnce) {
  const int64_t t0 = steady_us();
  sleep_us(0);
  sleep_us(-100);
  sleep_ms(0);
  sleep_ms(-5);
  EXPECT_LT(steady_us() - t0, 1000 * slack_ms());
  const int64_t t1 = steady_us();
  sleep_ms(20);
  EXPECT_GE(steady_us() - t1, 20000);
  const int64_t t2 = steady_us();
  sleep_us(3000);
  EXPECT_GE(steady_us() - t2, 3000);
}

TEST(Clock, SteadyClocksAgreeAndNeverGoBack) {
  const int64_t ms = steady_ms();
  const int64_t us = steady_us();
  // ms is read first, so with a common origin the later us, cut to milliseconds, cannot be
  // smaller.
  EXPECT_GE(us / 1000, ms);
  EXPECT_LT(us / 1000 - ms, slack_ms());
  int64_t last = steady_us();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = steady_us();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(Clock, TimeOfDayMatchesRealtimeClockAndTimeUs) {
  time_of_day_t tv{};
  // The second argument is not null but points at nothing readable, so the call must succeed
  // without following it.
  EXPECT_EQ(get_time_of_day(&tv, reinterpret_cast<void*>(1)), 0);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  EXPECT_LT(tv.microseconds, 1000000u);
  EXPECT_LE(static_cast<int64_t>(ts.tv_sec) - tv.seconds, 1 + slack_ms() / 1000);
  const int64_t us = time_us();
  const int64_t from_record = int64_t{tv.seconds} * 1000000 + tv.microseconds;
  EXPECT_GE(us, from_record);
  EXPECT_LT(us - from_record, 1000 * slack_ms() + 1000000);
}

TEST(Clock, TimeUsZeroExtendsPast2038) {
  // 0x80000000 is 2147483648, one more than a signed 32-bit integer holds. Widened without a sign
  // it gives 2147483648000005 us; with sign extension the result would be negative.
  EXPECT_EQ(detail::time_of_day_to_us({0x80000000u, 5}), int64_t{0x80000000} * 1000000 + 5);
  EXPECT_EQ(detail::time_of_day_to_us({0xFFFFFFFFu, 999999}), int64_t{0xFFFFFFFF} * 1000000 + 999999);
  EXPECT_EQ(detail::time_of_day_to_us({1, 0}), 1000000);
  EXPECT_GT(detail::time_of_day_to_us({0x80000000u, 0}), 0);
}

TEST(Timer, OneShotCallsExactlyOnceThenReadsStopped) {
  recorder r;
  timer_state_t t;
  EXPECT_EQ(t.value(), 0u);
  const int64_t t0 = steady_ms();
  timer_start(&t, 0, 0, [&] { r.enter(); r.leave(); return 0; });
  ASSERT_TRUE(r.wait_calls(1, kPatience));
  EXPECT_LT(r.starts[0] - t0, slack_ms());
  // The recorder reports the call from inside the callback, possibly before the timer has written
  // 3, so the value is polled.
  ASSERT_TRUE(eventually([&] { return t.value() == 3; }, kPatience));
  sleep_ms(slack_ms());
  EXPECT_EQ(r.calls(), 1);
}

TEST(Timer, NegativeResultOnThirdCallEndsIt) {
  recorder r;
  timer_state_t t;
  const int64_t interval = slack_ms();
  timer_start(&t, 0, interval, [&] {
    const int n = r.enter();
    r.leave();
    return n == 3 ? -1 : 0;
  });
  ASSERT_TRUE(r.wait_calls(3, kPatience));
  ASSERT_TRUE(eventually([&] { return t.value() == 3; }, kPatience));
  sleep_ms(2 * interval);
  EXPECT_EQ(r.calls(), 3);
  for (int i = 1; i < 3; ++i) EXPECT_GE(r.starts[i] - r.ends[i - 1], interval);
}

TEST(Timer, DelayComesFirstAndIntervalRunsFromCallbackEnd) {
  recorder r;
  timer_state_t t;
  // With a slack of 20 ms the first call comes after at least 40 ms, and the second starts at
  // least 40 ms after the first: 20 of work, then 20 of interval.
  const int64_t delay = 2 * slack_ms(), interval = slack_ms(), work = slack_ms();
  const int64_t t0 = steady_ms();
  timer_start(&t, delay, interval, [&] {
    const int n = r.enter();
    sleep_ms(work);
    r.leave();
    return n == 2 ? -1 : 0;
  });
  ASSERT_TRUE(r.wait_calls(2, kPatience));
  EXPECT_GE(r.starts[0] - t0, delay);
  // The period is the interval plus the callback's run time.
  EXPECT_GE(r.starts[1] - r.starts[0], interval + work);
  EXPECT_GE(r.starts[1] - r.ends[0], interval);
}

TEST(Timer, StopOnNeverStartedOrStoppedState) {
  timer_state_t t;
  const int64_t t0 = steady_us();
  timer_stop(&t);
  EXPECT_EQ(t.value(), 3u);
  timer_stop(&t);
  EXPECT_EQ(t.value(), 3u);
  EXPECT_LT(steady_us() - t0, 1000 * slack_ms());
}

TEST(Timer, StopDuringLongWaitReturnsAtOnceAndThreadEnds) {
  recorder r;
  auto token = std::make_shared<int>(0);  // held by the timer thread through its callback
  timer_state_t t;
  // The callback's copy of token raises the use count; it falls back to 1 when the timer has
  // dropped the callback.
  timer_start(&t, 0, 3600 * 1000, [&, token] { r.enter(); r.leave(); return 0; });
  ASSERT_TRUE(r.wait_calls(1, kPatience));
  const int64_t t0 = steady_us();
  timer_stop(&t);
  EXPECT_EQ(t.value(), 3u);
  EXPECT_LT(steady_us() - t0, 1000 * slack_ms());
  // The hour-long wait is cut short: the thread lets go of its callback.
  EXPECT_TRUE(eventually([&] { return token.use_count() == 1; }, kPatience));
  EXPECT_EQ(r.calls(), 1);
  EXPECT_EQ(t.value(), 3u);
}

TEST(Timer, StopDuringDelayPreventsEveryCall) {
  recorder r;
  auto token = std::make_shared<int>(0);
  timer_state_t t;
  timer_start(&t, 3600 * 1000, 1, [&, token] { r.enter(); r.leave(); return 0; });
  EXPECT_EQ(t.value(), 1u);  // written before the thread exists
  timer_stop(&t);
  EXPECT_TRUE(eventually([&] { return token.use_count() == 1; }, kPatience));
  EXPECT_EQ(r.calls(), 0);
}

TEST(Timer, StopFromInsideItsCallback) {
  recorder r;
  timer_state_t t;
  timer_start(&t, 0, 1, [&] {
    r.enter();
    // A stop that waited for the running callback would wait for itself here.
    timer_stop(&t);
    r.leave();
    return 0;
  });
  ASSERT_TRUE(r.wait_calls(1, kPatience));
  ASSERT_TRUE(eventually([&] { return t.value() == 3; }, kPatience));
  sleep_ms(slack_ms());
  EXPECT_EQ(r.calls(), 1);
}

TEST(Timer, RunningCallbackFinishesAndNoFurtherCallFollows) {
  recorder r;
  std::atomic<bool> in_call{false}, release{false};
  timer_state_t t;
  timer_start(&t, 0, 1, [&] {
    r.enter();
    in_call = true;
    while (!release) sleep_ms(1);
    r.leave();
    return 0;
  });
  ASSERT_TRUE(eventually([&] { return in_call.load(); }, kPatience));
  timer_stop(&t);  // does not wait for the running call
  EXPECT_EQ(t.value(), 3u);
  release = true;
  ASSERT_TRUE(r.wait_calls(1, kPatience));
  sleep_ms(slack_ms());
  EXPECT_EQ(r.calls(), 1);
}

TEST(Timer, RestartAtOnceLeavesOneThreadRunning) {
  recorder r;
  constexpr int kLast = 50;
  std::atomic<bool> settled{false}, stale_call{false};
  auto token = std::make_shared<int>(0);
  timer_state_t t;
  for (int gen = 1; gen <= kLast; ++gen) {
    timer_stop(&t);
    timer_start(&t, 0, 1, [&, gen, token] {
      r.enter();
      if (settled && gen != kLast) stale_call = true;
      r.leave();
      return 0;
    });
  }
  // Only the last thread is left; a superseded one never wrote 3 over its successor's 1.
  ASSERT_TRUE(eventually([&] { return token.use_count() == 2; }, kPatience));
  settled = true;
  EXPECT_EQ(t.value(), 1u);
  ASSERT_TRUE(r.wait_calls(r.calls() + 3, kPatience));
  EXPECT_FALSE(stale_call.load());
  // Includes the restarts themselves: a new timer's callback may not begin while an older one is
  // still inside.
  EXPECT_FALSE(r.overlapped.load());
  EXPECT_EQ(t.value(), 1u);
  timer_stop(&t);
  EXPECT_TRUE(eventually([&] { return token.use_count() == 1; }, kPatience));
}

TEST(Timer, RestartFromInsideItsCallback) {
  recorder r;
  timer_state_t t;
  std::function<int()> tick = [&]() -> int {
    const int n = r.enter();
    // Calls 1 and 2 each start a new one-shot from within the old one, call 3 does not, which
    // makes three in all. The restart comes before leave(), so a new call that did not wait for
    // this one would be recorded as an overlap.
    if (n < 3) timer_start(&t, 0, 0, tick);
    r.leave();
    return 0;
  };
  timer_start(&t, 0, 0, tick);
  ASSERT_TRUE(r.wait_calls(3, kPatience));
  ASSERT_TRUE(eventually([&] { return t.value() == 3; }, kPatience));
  sleep_ms(slack_ms());
  EXPECT_EQ(r.calls(), 3);
  EXPECT_FALSE(r.overlapped.load());
}

TEST(Timer, StateDestroyedRightAfterStop) {
  for (int i = 0; i < 20; ++i) {
    auto t = std::make_unique<timer_state_t>();
    timer_start(t.get(), 0, 1, [](void*) { return 0; }, nullptr);
    timer_stop(t.get());
    t.reset();  // the thread keeps its own share of the state
  }
  for (int i = 0; i < 20; ++i) {
    auto t = std::make_unique<timer_state_t>();
    timer_start(t.get(), i % 3, 1, [](void*) { return 0; }, nullptr);
    t.reset();  // destruction stops it too
  }
  // No value is compared; the remaining threads get time to run, and a use of the destroyed state
  // would show as a crash or a sanitizer report.
  sleep_ms(slack_ms());
}

namespace {

// An owner that may go away while its timer's callback runs: the callback holds a share of it.
struct owner_t : std::enable_shared_from_this<owner_t> {
  timer_state_t timer;
  std::vector<int> data = std::vector<int>(64, 7);
  // The flags live in the test, outside the owner, so they can still be read after it is
  // destroyed; they have to be set before start().
  std::atomic<bool>* destroyed;
  std::atomic<bool>* in_call;
  std::atomic<bool>* release;

  ~owner_t() { *destroyed = true; }

  void start() {
    // shared_from_this() needs an owner already held by a shared_ptr. The captured share keeps the
    // owner alive as long as the timer keeps the callback, so dropping the outside references
    // alone does not end it; the timer must be stopped.
    timer_start(&timer, 0, 1, [self = shared_from_this()] { return self->tick(); });
  }
  int tick() {
    *in_call = true;
    while (!*release) sleep_ms(1);
    int sum = 0;
    for (int v : data) sum += v;  // touches the owner after its last outside reference is gone
    return sum == 64 * 7 ? 0 : -1;
  }
};

}  // namespace

TEST(Timer, OwnerReleasedWhileCallbackRunsStaysAliveUntilItReturns) {
  std::atomic<bool> destroyed{false}, in_call{false}, release{false};
  auto owner = std::make_shared<owner_t>();
  owner->destroyed = &destroyed;
  owner->in_call = &in_call;
  owner->release = &release;
  owner->start();
  ASSERT_TRUE(eventually([&] { return in_call.load(); }, kPatience));
  timer_stop(&owner->timer);
  owner.reset();
  EXPECT_FALSE(destroyed.load());
  release = true;
  EXPECT_TRUE(eventually([&] { return destroyed.load(); }, kPatience));
}

TEST(Timer, OwnerWithWeakShareEndsItsTimerWhenGone) {
  struct holder_t {
    timer_state_t timer;
    std::atomic<int> ticks{0};
  };
  auto holder = std::make_shared<holder_t>();
  std::weak_ptr<holder_t> weak = holder;
  timer_start(&holder->timer, 0, 1, [weak] {
    // The lock holds a share for the length of one call. If the test lets go meanwhile, this
    // becomes the last share and the holder, with its timer, is destroyed on the timer's thread as
    // the callback returns.
    const auto h = weak.lock();
    if (!h) return -1;
    ++h->ticks;
    return 0;
  });
  ASSERT_TRUE(eventually([&] { return holder->ticks.load() >= 3; }, kPatience));
  timer_stop(&holder->timer);
  holder.reset();  // right after stop: a tick that is starting holds its own share
  EXPECT_TRUE(eventually([&] { return weak.expired(); }, kPatience));
}
