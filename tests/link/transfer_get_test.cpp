// Configuration get against the in-process radio, with inline and with posted callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>

#include "link/discover_get_config.h"
#include "link/transfer_fake.h"
#include "sim/test_data.h"

namespace orvane::test {
namespace {

using sim::pattern;

// Runs a configuration get against the fake radio and checks what it reports, the body it
// assembles and how many requests it sends. The start request 0x02 is answered with the size and
// block size, one 0x03 brings the blocks, and 0x04 closes the run. Requests leave through the
// transfer's sender, answers enter through reply() on the radio's own thread, and results collect
// in the recorder under its mutex. A typical test sets up the radio, starts the transfer, waits
// for its end, then settles the radio and drains the queue before it reads the results.
class GetTransfer : public ::testing::TestWithParam<bool> {
 protected:
  // Members are destroyed in reverse order: the transfer goes first, while the recorder, radio and
  // queue its callbacks point to still exist.
  posting_queue queue;
  std::unique_ptr<fake_radio> radio = std::make_unique<fake_radio>();
  conninfo_t conn = udp_conn();
  recorder rec;
  std::unique_ptr<discover_get_config> t;

  void make() {
    t = std::make_unique<discover_get_config>(conn);
    if (GetParam()) t->sink = queue.sink();
    t->sender = radio->sender();
    // Short periods keep the time-outs quick: an unanswered start gives up after four periods,
    // about 400 ms.
    t->start_period_ms = 100;
    t->burst_period_ms = 100;
    t->gap_timeout_ms = 150;
    rec.attach(*t);
    // The recorder's attach() leaves on_data alone, so it is set here. The bytes are copied inside
    // the callback because the transfer releases its buffer when the run ends.
    t->on_data = [this](unsigned char* b, unsigned n) {
      rec.add([&] {
        rec.data.assign(b, b + n);
        ++rec.data_calls;
        rec.ended = true;
      });
    };
    radio->deliver = [this](const uint8_t* b, uint32_t n) { return t->reply(conn, b, n); };
  }
  // The radio settles before the queue drains, because a late delivery may still post callbacks;
  // the other way round, one could be posted after the drain.
  void run_to_end() {
    make();
    t->start();
    ASSERT_TRUE(rec.wait_end());
    radio->settle();
    queue.drain();
  }
  // The radio stops first, since its thread calls reply() on the transfer. It is halted but not
  // destroyed, as the transfer's sender still points to it until the reset.
  void TearDown() override {
    radio->halt();
    t.reset();
    queue.drain();
  }
};

struct body_case {
  const char* name;
  size_t size;
  uint32_t block_size;
};

// The sizes cover the edges of the block split: 10 bytes by 4 give blocks of 4, 4 and 2, 1024 by
// 1024 exactly one, and 5000 by 999 six with 5 bytes in the last. The 300000 bytes need 293
// blocks, so their indexes outgrow one byte.
TEST_P(GetTransfer, BodiesOfEverySizeArriveWhole) {
  const body_case cases[] = {{"empty", 0, 1024},   {"ten", 10, 4},          {"three_thousand", 3000, 1024},
                             {"one_block", 1024, 1024}, {"big", 300000, 1024}, {"odd_blocks", 5000, 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Same order as in TearDown; the old radio may be replaced only once the transfer that sends
    // to it is gone.
    radio->halt();
    t.reset();
    radio = std::make_unique<fake_radio>();
    rec.reset();
    radio->config = pattern(c.size);
    radio->get_block_size = c.block_size;
    run_to_end();
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.data_calls, 1);
    EXPECT_EQ(rec.data, radio->config);
    EXPECT_TRUE(t->done);
    EXPECT_FALSE(t->active);
    EXPECT_EQ(radio->count(0x02), 1);
    // A single request brings the whole set of blocks, so the count is 1 whatever their number,
    // and 0 for an empty body.
    EXPECT_EQ(radio->count(0x03), c.size ? 1 : 0);
    EXPECT_EQ(radio->count(0x04), 1);
    ASSERT_FALSE(rec.progress.empty());
    EXPECT_EQ(rec.progress.back(), 1.0);
    EXPECT_EQ(t->data, nullptr);  // released with the end of the run
  }
}

TEST_P(GetTransfer, BlocksOutOfOrderReportProgressAndAssembleInIndexOrder) {
  radio->config = pattern(10);
  radio->get_block_size = 4;
  radio->get_order = {2, 0, 1};
  run_to_end();
  // Progress counts bytes, not blocks: block 2 holds the last 2 of 10 bytes (0.2), block 0 adds 4
  // (0.6), block 1 the other 4 (1.0). The second 1.0 comes with the end of the run.
  EXPECT_EQ(rec.progress, (std::vector<double>{0.2, 0.6, 1.0, 1.0}));
  EXPECT_EQ(rec.data, radio->config);
}

// One way to break a run and the error it must end with. In the table, kind 1 is a size over the
// limit, 2 a malformed or repeated answer, 3 a result code from the radio and 4 a time-out; what a
// step means depends on its kind.
struct fault_case {
  const char* name;
  std::function<void(fake_radio&, discover_get_config&)> setup;
  int kind, step;
  const char* text;
};

TEST_P(GetTransfer, FaultsEndWithTheirError) {
  // Overwrites the big-endian length of a block answer: 11 bytes of answer header, one zero byte
  // and the index in bytes 12 to 15 come before it, and the data starts at byte 20.
  auto set_len = [](std::vector<uint8_t>& a, uint32_t len) {
    a[16] = static_cast<uint8_t>(len >> 24);
    a[17] = static_cast<uint8_t>(len >> 16);
    a[18] = static_cast<uint8_t>(len >> 8);
    a[19] = static_cast<uint8_t>(len);
  };
  const fault_case cases[] = {
      {"start_result", [](fake_radio& r, discover_get_config&) { r.result_for[0x02] = 1; }, 3, 1,
       "ERR_ALREADY_SENDING"},
      {"index_at_block_count",
       [](fake_radio& r, discover_get_config&) {
         r.edit_block = [](uint32_t i, std::vector<uint8_t>& a) {
           // Byte 15 is the low byte of the index. Ten bytes by 4 make blocks 0 to 2, so 3 is the
           // first index out of range.
           if (i == 1) a[15] = 3;
         };
       },
       2, 1, ""},
      {"same_block_twice", [](fake_radio& r, discover_get_config&) { r.duplicate[0x03] = 1; }, 2, 2, ""},
      {"block_longer_than_block_size",
       [&](fake_radio& r, discover_get_config&) {
         r.edit_block = [&](uint32_t i, std::vector<uint8_t>& a) {
           if (i == 0) {
             set_len(a, 5);
             // The extra byte makes the answer really hold the 5 bytes it claims, so only the
             // block size of 4 is exceeded.
             a.push_back(0);
           }
         };
       },
       2, 4, ""},
      {"block_past_its_answer",
       [](fake_radio& r, discover_get_config&) {
         r.edit_block = [](uint32_t i, std::vector<uint8_t>& a) {
           // The length still says 4 while only 2 data bytes are left.
           if (i == 0) a.resize(a.size() - 2);
         };
       },
       2, 4, ""},
      {"block_size_zero",
       [](fake_radio& r, discover_get_config&) {
         // The block size fills bytes 15 to 18 of the start answer; clearing the low byte turns 4
         // into 0.
         r.edit_start = [](std::vector<uint8_t>& a) { a[18] = 0; };
       },
       2, 3, ""},
      {"size_above_maximum", [](fake_radio&, discover_get_config& t) { t.max_size = 9; }, 1, 2, ""},
      // The last block holds more or less than what remains of the size: refused at once.
      {"lengths_past_the_size",
       [&](fake_radio& r, discover_get_config&) {
         r.edit_block = [&](uint32_t i, std::vector<uint8_t>& a) {
           if (i == 2) {
             // A length of 4 fits the block size, and the two added bytes back it up, but only 2
             // of the 10 bytes remain for block 2.
             set_len(a, 4);
             a.push_back(1);
             a.push_back(2);
           }
         };
       },
       2, 4, ""},
      {"lengths_short_of_the_size",
       [&](fake_radio& r, discover_get_config&) {
         r.edit_block = [&](uint32_t i, std::vector<uint8_t>& a) {
           if (i == 2) {
             set_len(a, 1);
             a.pop_back();
           }
         };
       },
       2, 4, ""},
      {"no_start_answer", [](fake_radio& r, discover_get_config&) { r.silent = true; }, 4, 1, ""},
      {"no_block", [](fake_radio& r, discover_get_config&) { r.drop_first[0x03] = 100; }, 4, 2, ""},
      {"blocks_stop", [](fake_radio& r, discover_get_config&) { r.get_order = {0, 2}; }, 4, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    radio->halt();
    t.reset();
    radio = std::make_unique<fake_radio>();
    rec.reset();
    radio->config = pattern(10);
    radio->get_block_size = 4;
    // The transfer has to exist before the setup, which may change its limits, and the setup has
    // to be done before the start.
    make();
    c.setup(*radio, *t);
    t->start();
    ASSERT_TRUE(rec.wait_end());
    radio->settle();
    queue.drain();
    EXPECT_EQ(rec.first_error(), std::make_tuple(c.kind, c.step, std::string(c.text)));
    // The radio goes on delivering the blocks it had queued after the failure; none of them may
    // raise a second error.
    EXPECT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.data_calls, 0);
    for (double f : rec.progress) EXPECT_LE(f, 1.0);
    EXPECT_TRUE(t->done);
    EXPECT_FALSE(t->active);
    if (c.kind == 4 && c.step == 1) {
      // The first request and three resends, then the time-out.
      EXPECT_EQ(radio->count(0x02), 4);
    }
    if (c.kind == 4 && c.step == 2) {
      EXPECT_EQ(radio->count(0x03), 4);
    }
    EXPECT_EQ(radio->count(0x04), 0);
  }
}

TEST_P(GetTransfer, ShortStartAnswerIsIgnoredAndTheResendRecovers) {
  radio->config = pattern(3000);
  // A full start answer has 19 bytes; 15 keep the size but cut off the block size. Only the first
  // answer is cut, so the resend gets a whole one.
  radio->truncate_to[0x02] = 15;
  run_to_end();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.data, radio->config);
  EXPECT_EQ(radio->count(0x02), 2);
}

TEST_P(GetTransfer, ShortBlockAnswerIsIgnored) {
  radio->config = pattern(10);
  radio->get_block_size = 4;
  // The header of a block answer takes 20 bytes, so 19 lose the last byte of the length.
  radio->truncate_to[0x03] = 19;  // every block of the first answer set loses its header
  run_to_end();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.data, radio->config);
  EXPECT_EQ(radio->count(0x03), 2);
}

TEST_P(GetTransfer, RepeatedStartAnswerDoesNotRestartTheBlocks) {
  radio->config = pattern(3000);
  radio->duplicate[0x02] = 1;
  run_to_end();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.data, radio->config);
  EXPECT_EQ(radio->count(0x03), 1);
}

// A radio with an empty configuration announces size 0: the get ends at once with an empty body,
// asks for no block and still says it is done.
TEST_P(GetTransfer, EmptyConfigurationEndsAtOnceWithAnEmptyBody) {
  radio->config.clear();
  // A block size of 0 is no error here, unlike in the fault table, where 10 bytes were still to
  // come.
  radio->get_block_size = 0;
  run_to_end();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.data_calls, 1);
  EXPECT_TRUE(rec.data.empty());
  EXPECT_EQ(radio->count(0x03), 0);
  EXPECT_EQ(radio->count(0x04), 1);
  EXPECT_TRUE(t->done);
  EXPECT_FALSE(t->active);
}

// reply() returns whether the answer was taken: the transfer must be active, the address must
// match the connection and the opcode must be one of the get's.
TEST_P(GetTransfer, AnswersThatAreNotOursAreNotTaken) {
  radio->silent = true;
  make();
  const auto start_answer = fake_radio::answer(0x02, 0);
  EXPECT_FALSE(t->reply(conn, start_answer.data(), static_cast<uint32_t>(start_answer.size())));  // not active
  t->start();
  conninfo_t other_port = conn, other_ip = conn, other_mac = conn;
  other_port.port = htons(1);
  other_ip.ipv4 = htonl(0x0A000103);
  other_mac.peer_mac[0] = 2;
  for (const auto& c : {other_port, other_ip, other_mac})
    EXPECT_FALSE(t->reply(c, start_answer.data(), static_cast<uint32_t>(start_answer.size())));
  const auto put_answer = fake_radio::answer(0x05, 0);
  EXPECT_FALSE(t->reply(conn, put_answer.data(), static_cast<uint32_t>(put_answer.size())));
  // An early done answer is taken as the get's own, yet it does not end the run.
  const auto done_answer = fake_radio::answer(0x04, 0);
  EXPECT_TRUE(t->reply(conn, done_answer.data(), static_cast<uint32_t>(done_answer.size())));
  const uint8_t tiny[] = {'o', 'r', 'v'};
  EXPECT_FALSE(t->reply(conn, tiny, sizeof tiny));
  EXPECT_TRUE(t->active);
  EXPECT_FALSE(t->done);
}

TEST_P(GetTransfer, CancelEndsTheRunAndSendsNothing) {
  radio->silent = true;
  make();
  t->start();
  t->cancel();
  ASSERT_TRUE(rec.wait_end());
  queue.drain();
  EXPECT_EQ(rec.cancelled, 1);
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_TRUE(t->done);
  EXPECT_FALSE(t->active);
  // Longer than three periods: a timer still running would have brought the count to 4.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(radio->count(0x02), 1);
  queue.drain();
  EXPECT_TRUE(rec.errors.empty());  // the start timer died with the run
}

TEST_P(GetTransfer, StartAgainAfterAnEndBeginsANewRun) {
  radio->config = pattern(2000);
  radio->result_for[0x02] = 3;
  run_to_end();
  EXPECT_EQ(std::get<0>(rec.first_error()), 3);
  {
    // The radio reads its settings under this mutex while it handles a request, so a change
    // between runs takes it too.
    std::lock_guard<std::mutex> g(radio->m);
    radio->result_for.clear();
  }
  // Only the end flag and the errors are cleared; the started count carries on, which is why it is
  // 2 below.
  rec.add([&] {
    rec.ended = false;
    rec.errors.clear();
  });
  t->start();
  ASSERT_TRUE(rec.wait_end());
  radio->settle();
  queue.drain();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.data, radio->config);
  EXPECT_EQ(rec.started, 2);
}

TEST_P(GetTransfer, ErrorCallbackMayCancelFromInside) {
  radio->silent = true;
  make();
  // The run ends only once cancel() has returned: its cancel notice comes before its cleanup.
  t->on_cancelled = [this] { rec.add([&] { ++rec.cancelled; }); };
  t->on_error = [this](int k, int s, const char*) {
    // Called outside rec.add(): with inline callbacks, cancel() runs on_cancelled on this thread,
    // and that takes the recorder's mutex, which is not recursive.
    t->cancel();
    rec.add([&] {
      rec.errors.emplace_back(k, s, "");
      rec.ended = true;
    });
  };
  t->start();
  ASSERT_TRUE(rec.wait_end());
  queue.drain();
  EXPECT_EQ(rec.first_error(), std::make_tuple(4, 1, std::string()));
  EXPECT_TRUE(t->done);
  EXPECT_EQ(t->start_request, nullptr);
}

TEST_P(GetTransfer, DestroyedWhileItsTimersRunIsNotTouchedAgain) {
  radio->silent = true;
  make();
  // Set after make(), which would put it back to 100. The start now times out after about 4 ms, so
  // the reset falls among running timers.
  t->start_period_ms = 1;
  t->start();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  t.reset();
  // On a loaded machine the start may already have timed out before the reset; nothing may come after it.
  size_t before = 0;
  rec.add([&] { before = rec.errors.size(); });
  // Well past the 4 ms at which the start would have timed out.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  queue.drain();
  rec.add([&] { EXPECT_EQ(rec.errors.size(), before); });
}

TEST_P(GetTransfer, StartRequestIsResentOnePeriodApart) {
  radio->silent = true;
  make();
  const auto t0 = clock_type::now();
  t->start();
  ASSERT_TRUE(rec.wait_end());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count();
  std::lock_guard<std::mutex> g(radio->m);
  ASSERT_EQ(radio->request_ms.size(), 4u);
  // The 5 ms of slack covers stamps cut to whole milliseconds. There is no upper bound, as a busy
  // machine may be late.
  for (size_t i = 1; i < 4; ++i) EXPECT_GE(radio->request_ms[i] - radio->request_ms[i - 1], 95);
  EXPECT_GE(elapsed, 395);
}

// A sender that reports refusals: each new reason is told once, a repeat is not; a request that
// goes out in between does not make the same reason news again.
TEST_P(GetTransfer, RefusedSendsToldOncePerReason) {
  radio->silent = true;
  make();
  const std::vector<std::string> reasons = {"to 10.0.1.2:14402: Network is unreachable",
                                            "to 10.0.1.2:14402: Network is unreachable", "", "on va0: Network is down"};
  std::atomic<size_t> n{0};
  // Replaces the radio's sender, so the radio sees nothing. The four start requests take the four
  // entries in turn; an empty string means the request went out. The counter is atomic because
  // resends need not come from the test's thread.
  t->sender = [&reasons, &n](const conninfo_t&, const epacket*) { return reasons[n++ % reasons.size()]; };
  std::vector<std::string> told;
  t->on_refused = [&](const std::string& what) { rec.add([&] { told.push_back(what); }); };
  t->start();
  ASSERT_TRUE(rec.wait_end());
  queue.drain();
  EXPECT_EQ(t->last_refused(), reasons[3]);  // takes the transfer's lock: not under the recorder's
  std::lock_guard<std::mutex> g(rec.m);
  EXPECT_EQ(told, (std::vector<std::string>{reasons[0], reasons[3]}));
  // Refusals do not end the run; it still ends with the ordinary start time-out.
  EXPECT_EQ(rec.errors, (std::vector<std::tuple<int, int, std::string>>{{4, 1, ""}}));
}

// Runs each TEST_P twice, false as "inline" and true as "posted".
INSTANTIATE_TEST_SUITE_P(Sinks, GetTransfer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "posted" : "inline"; });

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the sanitizer through __has_feature. The check is nested because a preprocessor
// without it could not parse the call in the same condition.
#define ORVANE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro instead. Either way the twenty-second test below is left out.
#define ORVANE_SANITIZED 1
#endif

#ifndef ORVANE_SANITIZED
// The radios count on these periods: four start requests 5 s apart, the time-out at 20 s.
TEST(GetTransferRealPeriods, StartTimesOutAfterTwentySeconds) {
  fake_radio radio;
  radio.silent = true;
  recorder rec;
  // Declared last so that it is destroyed first, before the recorder and radio it points to. Its
  // periods keep their defaults.
  discover_get_config t(udp_conn());
  t.sender = radio.sender();
  rec.attach(t);
  const auto t0 = clock_type::now();
  t.start();
  ASSERT_TRUE(rec.wait_end(std::chrono::milliseconds(25000)));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count();
  EXPECT_EQ(rec.first_error(), std::make_tuple(4, 1, std::string()));
  EXPECT_EQ(radio.count(0x02), 4);
  EXPECT_GE(elapsed, 20000);
  EXPECT_LT(elapsed, 21500);
}
#endif

}  // namespace
}  // namespace orvane::test
