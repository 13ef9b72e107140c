// Configuration put and software update against the in-process radio, inline and posted callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"
#include "link/eresult.h"
#include "link/transfer_fake.h"
#include "sim/test_data.h"

namespace orvane::test {
namespace {

using sim::pattern;

enum class kind { put, update, vexa };

struct opcodes {
  int init, burst_init, block, burst_done, tx_done;
};
constexpr opcodes put_ops{0x05, 0x0d, 0x06, 0x07, 0x0e};
constexpr opcodes update_ops{0x08, 0x09, 0x0a, 0x0b, 0x0c};

class PutTransfer : public ::testing::TestWithParam<bool> {
 protected:
  posting_queue queue;
  std::unique_ptr<fake_radio> radio = std::make_unique<fake_radio>();
  conninfo_t conn = udp_conn();
  recorder rec;
  std::unique_ptr<transfer_put_engine> t;
  opcodes op = put_ops;

  void make(kind k, const std::vector<uint8_t>& body, bool accept = false, const std::string& model = "K63An",
            bool adaptive = false) {
    if (k == kind::put) {
      t = std::make_unique<discover_put_config>(conn, body.data(), static_cast<uint32_t>(body.size()), adaptive, accept);
      op = put_ops;
    } else {
      t = std::make_unique<discover_put_swupdate>(conn, body.data(), static_cast<uint32_t>(body.size()), adaptive,
                                                  k == kind::vexa && model == "K63An" ? "Vexa900-X" : model);
      op = update_ops;
    }
    if (GetParam()) t->sink = queue.sink();
    t->sender = radio->sender();
    for (retry_t* r : {&t->init_retry, &t->burst_init_retry, &t->burst_done_retry, &t->tx_done_retry})
      r->period_ms = 100;
    rec.attach(*t);
    t->on_status = [this](const char* s) { rec.add([&] { rec.status.emplace_back(s); }); };
    t->on_finished = [this] {
      rec.add([&] {
        ++rec.finished;
        rec.ended = true;
      });
    };
    radio->deliver = [this](const uint8_t* b, uint32_t n) { return t->reply(conn, b, n); };
  }
  void fresh() {
    radio->halt();
    t.reset();
    queue.drain();
    radio = std::make_unique<fake_radio>();
    rec.reset();
  }
  void finish_run() {
    ASSERT_TRUE(rec.wait_end());
    radio->settle();
    queue.drain();
  }
  // An answer of result 0 with these fields, handed to the transfer as coming from `from`.
  bool give_from(const conninfo_t& from, int opcode, const std::vector<uint8_t>& fields = {}) {
    auto a = fake_radio::answer(opcode, 0);
    a.insert(a.end(), fields.begin(), fields.end());
    return t->reply(from, a.data(), static_cast<uint32_t>(a.size()));
  }
  // The same as the radio's.
  bool give(int opcode, const std::vector<uint8_t>& fields = {}) { return give_from(conn, opcode, fields); }
  // The answer to the n-th request of `copy_op` (from 1), given as a radio that answers every copy
  // SLOW_RADIO_MS after it would: slower than the 150 ms resend period of these tests.
  static constexpr int SLOW_RADIO_MS = 200;
  bool answer_copy(int copy_op, int nth, int opcode, const std::vector<uint8_t>& fields = {}) {
    int64_t at = -1;
    const bool seen = wait_for([&] {
      std::lock_guard<std::mutex> g(radio->m);
      int k = 0;
      for (size_t i = 0; i < radio->requests.size() && at < 0; ++i)
        if (radio->requests[i] == copy_op && ++k == nth) at = radio->request_ms[i];
      return at >= 0;
    });
    EXPECT_TRUE(seen) << "no request " << nth << " of " << copy_op;
    std::this_thread::sleep_until(clock_type::time_point(std::chrono::milliseconds(at + SLOW_RADIO_MS)));
    return give(opcode, fields);
  }
  // The digest went out: the radio accepts it and the run ends clean.
  void answer_transfer_done() {
    ASSERT_TRUE(wait_for([&] { return radio->count(0x0e) >= 1; }));
    ASSERT_TRUE(give(0x0e));
    queue.drain();
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(t->state, 6);
  }
  void run(kind k, const std::vector<uint8_t>& body) {
    make(k, body);
    t->start();
    finish_run();
  }
  void TearDown() override {
    radio->halt();
    t.reset();
    queue.drain();
  }
};

struct body_case {
  const char* name;
  kind k;
  size_t size;
  std::vector<uint32_t> bursts;
  std::vector<uint32_t> lengths;  // empty: not checked
};

TEST_P(PutTransfer, BodiesArriveWholeWithTheirDigest) {
  const std::vector<uint32_t> full(255, 1024);
  std::vector<uint32_t> big = full;
  for (int i = 0; i < 37; ++i) big.push_back(1024);
  big.push_back(992);
  const body_case cases[] = {
      {"put_empty", kind::put, 0, {0}, {}},
      {"put_ten", kind::put, 10, {1}, {10}},
      {"put_three_thousand", kind::put, 3000, {3}, {1024, 1024, 952}},
      {"put_exact_burst", kind::put, 261120, {255}, full},
      {"put_two_bursts", kind::put, 300000, {255, 38}, big},
      {"update_empty", kind::update, 0, {0}, {}},
      {"update_ten", kind::update, 10, {1}, {10}},
      {"update_1300", kind::update, 1300, {2}, {1024, 276}},
      {"update_two_bursts", kind::update, 300000, {255, 38}, big},
      {"vexa_1300", kind::vexa, 1300, {1, 1, 1}, {512, 512, 276}},
      {"vexa_3000", kind::vexa, 3000, {1, 1, 1, 1, 1, 1}, {512, 512, 512, 512, 512, 440}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const auto body = pattern(c.size);
    run(c.k, body);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(t->state, 6);
    EXPECT_TRUE(t->done);
    EXPECT_FALSE(t->active);
    std::lock_guard<std::mutex> g(radio->m);
    EXPECT_EQ(radio->body, body);
    EXPECT_TRUE(radio->digest_ok);
    EXPECT_EQ(radio->digest, md5_hex(body.data(), body.size()));
    EXPECT_EQ(radio->announced_size, c.size);
    EXPECT_EQ(radio->announced_block_size, c.k == kind::vexa ? 512u : 1024u);
    EXPECT_EQ(radio->burst_sizes, c.bursts);
    if (!c.lengths.empty()) {
      EXPECT_EQ(radio->block_lengths, c.lengths);
    }
    EXPECT_EQ(t->data, nullptr);  // released with the end of the run
  }
}

TEST_P(PutTransfer, StatusAndProgressFollowEachBlock) {
  run(kind::put, pattern(3000));
  EXPECT_EQ(rec.status,
            (std::vector<std::string>{"bytes left to send: 1976", "bytes left to send: 952", "last block: 952"}));
  EXPECT_EQ(rec.progress, (std::vector<double>{1024.0 / 3000, 2048.0 / 3000, 1.0}));
}

TEST_P(PutTransfer, VexaModelsGetSingleBlockBurstsWithAdaptivePause) {
  make(kind::update, pattern(1300), false, "vEXA900 base");
  t->start();
  finish_run();
  EXPECT_EQ(rec.status, (std::vector<std::string>{"bytes left to send: 788", "bytes left to send: 276",
                                                  "last block: 276"}));
  EXPECT_TRUE(t->adaptive_pause);
  EXPECT_EQ(t->max_burst_blocks, 1u);
  EXPECT_EQ(t->block_size, 512u);
  EXPECT_EQ(radio->model, "vEXA900 base");
}

TEST_P(PutTransfer, MissingBlocksAreResentInTheRadiosOrder) {
  struct missing_case {
    const char* name;
    std::set<std::pair<int, int>> lost;
    std::vector<std::vector<uint8_t>> listed;  // named besides the lost ones
    int first, second;
  };
  const missing_case cases[] = {
      {"lost_3_and_7", {{0, 7}, {0, 3}}, {{}, {}}, 3, 7},
      {"listed_7_then_3", {}, {{7, 3}, {}}, 7, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    radio->drop_blocks = c.lost;
    radio->extra_missing = c.listed;
    run(kind::put, pattern(10 * 1024));
    EXPECT_TRUE(rec.errors.empty());
    std::lock_guard<std::mutex> g(radio->m);
    ASSERT_EQ(radio->blocks_seen.size(), 12u);
    EXPECT_EQ(radio->blocks_seen[10], std::make_pair(0, c.first));
    EXPECT_EQ(radio->blocks_seen[11], std::make_pair(0, c.second));
    int burst_done = 0;
    for (int r : radio->requests) burst_done += r == 0x07;
    EXPECT_EQ(burst_done, 2);
    EXPECT_TRUE(radio->digest_ok);
  }
}

// Answers driven by hand: an init answer in state 3 and a burst-done answer outside state 5 are
// taken and change nothing but the measured round trip.
TEST_P(PutTransfer, AnswersOutOfTheirStateAreTakenAndChangeNothing) {
  radio->silent = true;
  make(kind::put, pattern(3000));
  t->burst_init_retry.period_ms = 5000;
  t->start();
  ASSERT_TRUE(give(0x05));
  EXPECT_EQ(t->state, 3);
  EXPECT_EQ(radio->count(0x0d), 1);
  EXPECT_TRUE(give(0x05));
  EXPECT_EQ(t->state, 3);
  EXPECT_EQ(radio->count(0x0d), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(give(0x07, {0}));
  EXPECT_EQ(t->state, 3);
  EXPECT_GE(t->rtt_ms, 30u);
  EXPECT_EQ(t->sent, 0u);
  EXPECT_EQ(radio->count(0x0d), 1);
  EXPECT_EQ(radio->count(0x0e), 0);
  EXPECT_TRUE(give(0x06));
  EXPECT_TRUE(give(0x0e));
  EXPECT_EQ(t->state, 3);
  EXPECT_TRUE(t->active);
  t->abort(false, false);
  queue.drain();
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(rec.finished, 0);
}

// The pause before a block is half the round trip, and a round trip counts as at most 700 ms.
TEST_P(PutTransfer, AdaptivePauseFollowsTheMeasuredRoundTrip) {
  const std::pair<int, uint64_t> cases[] = {{40, 20}, {900, 350}};
  for (const auto& [round_trip, pause] : cases) {
    SCOPED_TRACE(round_trip);
    fresh();
    radio->silent = true;
    make(kind::put, pattern(1024), false, "", true);
    t->burst_init_retry.period_ms = 5000;
    std::mutex m;
    std::vector<std::pair<int, clock_type::time_point>> sent;
    t->sender = [&](const conninfo_t&, const epacket* p) {
      std::lock_guard<std::mutex> g(m);
      sent.emplace_back(p->data[6], clock_type::now());
    };
    t->start();
    ASSERT_TRUE(give(0x05));
    std::this_thread::sleep_for(std::chrono::milliseconds(round_trip));
    const auto answered = clock_type::now();
    ASSERT_TRUE(give(0x0d));
    const uint64_t rtt = t->rtt_ms;
    EXPECT_GE(rtt, static_cast<uint64_t>(std::min(round_trip, 700)));
    EXPECT_LE(rtt, round_trip >= 700 ? 700u : static_cast<uint64_t>(round_trip) + 200);
    clock_type::time_point block_at{};
    ASSERT_TRUE(wait_for([&] {
      std::lock_guard<std::mutex> g(m);
      for (const auto& [op, at] : sent)
        if (op == 0x06) block_at = at;
      return block_at != clock_type::time_point{};
    }));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(block_at - answered).count();
    EXPECT_GE(waited, static_cast<int64_t>(pause));
    t->abort(false, false);
    queue.drain();
  }
}

TEST_P(PutTransfer, LateCopiesOfAMissingListDoNotResendTwice) {
  radio->drop_blocks = {{0, 2}, {0, 5}};
  radio->duplicate[0x07] = 3;
  // The copies come right behind the first answer, and the resend waits half the 60 ms round trip
  // before each block: they arrive while it runs however loaded the machine, and no request is
  // asked again meanwhile.
  radio->delay_ms = 60;
  make(kind::put, pattern(8 * 1024), false, "K63An", true);
  for (retry_t* r : {&t->init_retry, &t->burst_init_retry, &t->burst_done_retry, &t->tx_done_retry})
    r->period_ms = 5000;
  t->start();
  finish_run();
  EXPECT_TRUE(rec.errors.empty());
  std::lock_guard<std::mutex> g(radio->m);
  ASSERT_EQ(radio->blocks_seen.size(), 10u);
  EXPECT_EQ(radio->blocks_seen[8], std::make_pair(0, 2));
  EXPECT_EQ(radio->blocks_seen[9], std::make_pair(0, 5));
  EXPECT_TRUE(radio->digest_ok);
}

// Answers carry no burst number: the answers to the resent copies of burst 1's requests come after
// burst 1 is over and must not act for burst 2. The radio answers each copy late, after the resend
// (its first answer shows how late).
TEST_P(PutTransfer, LateAnswersOfTheBurstBeforeDoNotActForTheNext) {
  radio->silent = true;
  make(kind::put, pattern(300000));
  for (retry_t* r : {&t->burst_init_retry, &t->burst_done_retry}) r->period_ms = 150;
  t->init_retry.period_ms = 5000;
  t->start();
  ASSERT_TRUE(answer_copy(0x05, 1, 0x05));
  ASSERT_TRUE(wait_for([&] { return radio->count(0x0d) >= 2; }));  // burst 1 announced twice
  ASSERT_TRUE(answer_copy(0x0d, 1, 0x0d));
  ASSERT_TRUE(wait_for([&] { return radio->count(0x07) >= 2; }));  // its burst done asked twice
  EXPECT_EQ(radio->count(0x06), 255);
  ASSERT_TRUE(answer_copy(0x07, 1, 0x07, {0}));  // burst 1 complete: burst 2 is announced
  EXPECT_EQ(t->state, 4);
  EXPECT_EQ(t->sent, 261120u);
  // The late answer to burst 1's second announcement must not start burst 2's blocks.
  ASSERT_TRUE(give(0x0d));
  EXPECT_EQ(t->state, 4);
  // The late "0 missing" for burst 1's second burst-done request comes while burst 2 is announced
  // or sent: it is dropped, so burst 2 waits for its own answer.
  ASSERT_TRUE(give(0x07, {0}));
  ASSERT_TRUE(answer_copy(0x0d, 3, 0x0d));  // burst 2's own announcement answer
  EXPECT_EQ(t->state, 5);
  ASSERT_TRUE(wait_for([&] { return radio->count(0x07) >= 3; }));
  EXPECT_EQ(radio->count(0x06), 255 + 38);
  ASSERT_TRUE(answer_copy(0x07, 3, 0x07, {1, 4}));  // burst 2's own answer: block 4 missing
  ASSERT_TRUE(wait_for([&] { return radio->count(0x06) == 255 + 38 + 1; }));
  ASSERT_TRUE(wait_for([&] { return radio->count(0x07) >= 5; }));
  EXPECT_EQ(radio->count(0x0e), 0);
  ASSERT_TRUE(answer_copy(0x07, 5, 0x07, {0}));
  EXPECT_EQ(t->sent, 300000u);
  answer_transfer_done();
}

// A put ends done only on answers from its own radio: a whole answer sequence from another port of
// the same address or from another address is not taken, nor is anything once the put has ended
// (the next operation of that radio is offered it instead). The empty body included.
TEST_P(PutTransfer, AnswersOfAnotherConnectionOrAfterTheEndAreNotTaken) {
  for (const size_t size : {size_t{0}, size_t{3000}}) {
    SCOPED_TRACE(size);
    fresh();
    radio->silent = true;
    make(kind::put, pattern(size));
    t->start();
    const conninfo_t others[] = {udp_conn(0x0A000102, 14403), udp_conn(0x0A000103, 14402)};
    for (const conninfo_t& other : others) {
      for (const auto& [opcode, fields] : std::vector<std::pair<int, std::vector<uint8_t>>>{
               {0x05, {}}, {0x0d, {}}, {0x07, {0}}, {0x0e, {}}})
        EXPECT_FALSE(give_from(other, opcode, fields));
    }
    EXPECT_EQ(t->state, 2);
    EXPECT_TRUE(t->active);
    t->abort(false, false);
    EXPECT_FALSE(give(0x05));
    EXPECT_FALSE(give(0x0e));
    queue.drain();
    EXPECT_EQ(rec.finished, 0);
    EXPECT_TRUE(rec.errors.empty());
  }
}

// Within one burst: the burst-done request was resent before the radio's first (late) answer, which
// lists block 1. After block 1 is resent, what comes next for the copies sent before it was
// answered from the radio's state before the resend.
struct stale_round_row {
  const char* name;
  bool stale_answers_come;  // the answers owed to the copies come (else they were lost)
  // Burst-done answers given next, each with whether it resends block 1.
  std::vector<std::pair<std::vector<uint8_t>, bool>> then;
  int blocks;  // blocks the radio saw when the burst completes
};

TEST_P(PutTransfer, AnswersOwedToCopiesBeforeAResendDoNotResendAgain) {
  const stale_round_row rows[] = {
      // The late answers to the copies still say "missing 1": dropped; the next answer ends the burst.
      {"stale_list_then_complete", true, {{{0}, false}}, 4},
      // Those late answers were lost: "0 missing" cannot be one of them and ends the burst at once.
      {"stale_answers_lost", false, {{{0}, false}}, 4},
      // The resent block was lost too: the current list is taken after the stale ones.
      {"resent_block_lost_again", true, {{{1, 1}, true}, {{0}, false}}, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fresh();
    radio->silent = true;
    make(kind::put, pattern(3001));
    t->burst_done_retry.period_ms = 150;
    t->init_retry.period_ms = 5000;
    t->start();
    ASSERT_TRUE(answer_copy(0x05, 1, 0x05));
    ASSERT_TRUE(answer_copy(0x0d, 1, 0x0d));
    ASSERT_TRUE(wait_for([&] { return radio->count(0x07) >= 2; }));  // asked, then asked again
    EXPECT_EQ(radio->count(0x06), 3);
    ASSERT_TRUE(answer_copy(0x07, 1, 0x07, {1, 1}));  // the answer to the first copy
    const int copies = 2;
    int blocks = 4;
    ASSERT_TRUE(wait_for([&] { return radio->count(0x06) == blocks && radio->count(0x07) > copies; }));
    if (row.stale_answers_come) {
      for (int i = 1; i < copies; ++i) {
        ASSERT_TRUE(answer_copy(0x07, i + 1, 0x07, {1, 1}));
        EXPECT_NE(t->burst_done_retry.request, nullptr);  // dropped: the current copy stays out
      }
    }
    for (const auto& [answer, resends] : row.then) {
      const int asked = radio->count(0x07);
      ASSERT_TRUE(give(0x07, answer));
      if (resends) {
        ++blocks;
        ASSERT_TRUE(wait_for([&] { return radio->count(0x06) == blocks && radio->count(0x07) > asked; }));
      }
    }
    EXPECT_EQ(t->sent, 3001u);  // the last answer ended the burst at once
    EXPECT_EQ(radio->count(0x06), row.blocks);
    answer_transfer_done();
  }
}

// A burst-done answer naming a block the burst does not have is stale or damaged: it is ignored and
// the request asked again on its timer.
TEST_P(PutTransfer, MissingIndexBeyondTheBurstIsIgnored) {
  radio->extra_missing = {{200, 1}};
  run(kind::update, pattern(3000));
  EXPECT_TRUE(rec.errors.empty());
  std::lock_guard<std::mutex> g(radio->m);
  EXPECT_EQ(radio->blocks_seen.size(), 3u);  // nothing resent for that answer
  EXPECT_EQ(std::count(radio->requests.begin(), radio->requests.end(), 0x0b), 2);
  EXPECT_TRUE(radio->digest_ok);
}

// No burst-done loop runs without bound: a radio that keeps naming a block beyond the burst, or
// keeps missing the same block, ends the transfer with the burst-done time-out within its limit.
TEST_P(PutTransfer, BurstDoneRoundsWithoutProgressEndWithinTheResendLimit) {
  for (const bool beyond : {true, false}) {
    SCOPED_TRACE(beyond ? "beyond_the_burst" : "same_block_missing");
    fresh();
    if (beyond)
      radio->extra_missing.assign(50, {200});
    else
      radio->lose_block[{0, 1}] = 50;
    run(kind::put, pattern(3000));
    EXPECT_EQ(rec.first_error(), std::make_tuple(4, 3, std::string()));
    EXPECT_EQ(t->state, 8);
    // Six copies that found nothing more, resent by the timer or after resending the block; the
    // first round of the second case found blocks 0 and 2.
    EXPECT_EQ(radio->count(0x07), beyond ? 6 : 1 + 6);
  }
}

struct accept_case {
  const char* name;
  kind k;
  bool accept;
  const char* model;
  int result;
  int kind_, step;
};

TEST_P(PutTransfer, InitResultsAcceptedByModelOrFlag) {
  const accept_case cases[] = {
      {"put_accepting_32", kind::put, true, "", 32, 0, 0},
      {"put_not_accepting_32", kind::put, false, "", 32, 3, 2},
      {"put_accepting_other", kind::put, true, "", 5, 3, 1},
      {"vexa_32", kind::update, false, "VEXA900", 32, 0, 0},
      {"vexa_other", kind::update, false, "vexa900", 5, 3, 1},
      {"other_model_32", kind::update, false, "K63An", 32, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    radio->result_for[c.k == kind::put ? 0x05 : 0x08] = c.result;
    make(c.k, pattern(2000), c.accept, c.model);
    t->start();
    finish_run();
    if (c.kind_ == 0) {
      EXPECT_TRUE(rec.errors.empty());
      EXPECT_EQ(rec.finished, 1);
    } else {
      EXPECT_EQ(rec.first_error(), std::make_tuple(c.kind_, c.step, err_name(c.result)));
      EXPECT_EQ(t->state, 8);
    }
  }
}

struct fault_case {
  const char* name;
  std::function<void(fake_radio&, const opcodes&)> setup;
  int kind_, step;
  std::string text;
  int count_op;  // 0..4 index into the opcodes, -1 none
  int count;
};

TEST_P(PutTransfer, FaultsEndWithTheirError) {
  const fault_case cases[] = {
      {"burst_init_result", [](fake_radio& r, const opcodes& o) { r.result_for[o.burst_init] = 4; }, 3, 3,
       err_name(4), -1, 0},
      {"burst_done_result", [](fake_radio& r, const opcodes& o) { r.result_for[o.burst_done] = 6; }, 3, 4,
       err_name(6), -1, 0},
      {"tx_done_result", [](fake_radio& r, const opcodes& o) { r.result_for[o.tx_done] = 7; }, 3, 5, err_name(7),
       -1, 0},
      {"no_init_answer", [](fake_radio& r, const opcodes&) { r.silent = true; }, 4, 1, "", 0, 6},
      {"no_burst_init_answer", [](fake_radio& r, const opcodes& o) { r.drop_first[o.burst_init] = 100; }, 4, 2, "", 1,
       6},
      {"no_burst_done_answer", [](fake_radio& r, const opcodes& o) { r.drop_first[o.burst_done] = 100; }, 4, 3, "", 3,
       6},
      {"no_tx_done_answer", [](fake_radio& r, const opcodes& o) { r.drop_first[o.tx_done] = 100; }, 4, 4, "", 4, 21},
  };
  for (kind k : {kind::put, kind::update}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (k == kind::put ? " put" : " update"));
      fresh();
      const opcodes& o = k == kind::put ? put_ops : update_ops;
      c.setup(*radio, o);
      run(k, pattern(3000));
      EXPECT_EQ(rec.first_error(), std::make_tuple(c.kind_, c.step, c.text));
      EXPECT_EQ(rec.errors.size(), 1u);
      EXPECT_EQ(t->state, 8);
      EXPECT_TRUE(t->done);
      EXPECT_FALSE(t->active);
      if (c.count_op >= 0) {
        const int ops[] = {o.init, o.burst_init, o.block, o.burst_done, o.tx_done};
        EXPECT_EQ(radio->count(ops[c.count_op]), c.count);
      }
    }
  }
}

TEST_P(PutTransfer, ShortAnswersAreIgnoredAndResendsRecover) {
  for (int cut : {0x05, 0x0d, 0x07, 0x0e}) {
    SCOPED_TRACE(cut);
    fresh();
    radio->truncate_to[cut] = cut == 0x07 ? 12 : 10;
    radio->drop_blocks = {{0, 1}};  // so the burst-done answer carries a list to cut
    run(kind::put, pattern(3000));
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(radio->count(cut), 2 + (cut == 0x07 ? 1 : 0));
  }
}

TEST_P(PutTransfer, DuplicatedAnswersDoNotRepeatOrEndBursts) {
  for (int dup : {0x05, 0x0d, 0x06, 0x07, 0x0e}) {
    SCOPED_TRACE(dup);
    fresh();
    radio->duplicate[dup] = 2;
    const auto body = pattern(300000);
    run(kind::put, body);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.finished, 1);
    std::lock_guard<std::mutex> g(radio->m);
    EXPECT_EQ(radio->blocks_seen.size(), 293u);
    EXPECT_EQ(radio->body, body);
  }
}

TEST_P(PutTransfer, AbortTellingTheRadioSendsTheAllFDigestOnce) {
  radio->delay_ms = 20;
  make(kind::put, pattern(300000));
  t->start();
  ASSERT_TRUE(wait_for([&] { return radio->count(0x06) > 5; }));
  t->abort(true, true);
  ASSERT_TRUE(rec.wait_end());
  queue.drain();
  EXPECT_EQ(rec.cancelled, 1);
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(t->state, 7);
  EXPECT_EQ(t->data, nullptr);
  const size_t sent = [&] {
    std::lock_guard<std::mutex> g(radio->m);
    return radio->requests.size();
  }();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  radio->settle();
  queue.drain();
  std::lock_guard<std::mutex> g(radio->m);
  EXPECT_EQ(radio->requests.size(), sent);
  EXPECT_EQ(radio->requests.back(), 0x0e);
  EXPECT_EQ(radio->digest, TRANSFER_ABORT_DIGEST);
  EXPECT_TRUE(rec.errors.empty());  // the sending thread ended quietly
}

TEST_P(PutTransfer, AbortWithoutNoticeOnlyEndsTheRun) {
  radio->silent = true;
  make(kind::update, pattern(3000));
  t->start();
  t->abort(false, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  queue.drain();
  EXPECT_EQ(t->state, 2);
  EXPECT_TRUE(t->done);
  EXPECT_FALSE(t->active);
  EXPECT_EQ(rec.cancelled, 0);
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_EQ(radio->count(0x08), 1);
}

TEST_P(PutTransfer, ErrorCallbackAbortsFromInsideAndTellsTheRadio) {
  radio->drop_first[0x07] = 100;
  make(kind::put, pattern(3000));
  t->on_error = [this](int k, int s, const char*) {
    t->abort(false, true);
    rec.add([&] {
      rec.errors.emplace_back(k, s, "");
      rec.ended = true;
    });
  };
  t->start();
  finish_run();
  EXPECT_EQ(rec.first_error(), std::make_tuple(4, 3, std::string()));
  EXPECT_EQ(t->state, 7);
  std::lock_guard<std::mutex> g(radio->m);
  EXPECT_EQ(radio->digest, TRANSFER_ABORT_DIGEST);
}

TEST_P(PutTransfer, ModelTextTooLongForItsLengthByteIsRefused) {
  make(kind::update, pattern(100), false, std::string(256, 'm'));
  t->start();
  finish_run();
  EXPECT_EQ(rec.first_error(), std::make_tuple(1, 1, std::string()));
  EXPECT_EQ(radio->count(0x08), 0);
  fresh();
  make(kind::update, pattern(100), false, std::string(255, 'm'));
  t->start();
  finish_run();
  EXPECT_EQ(rec.finished, 1);
  EXPECT_EQ(radio->model, std::string(255, 'm'));
}

TEST_P(PutTransfer, InitRequestCarriesSizeBlockSizeAndModel) {
  make(kind::update, pattern(70000), false, "abc");
  std::vector<std::vector<uint8_t>> seen;
  t->sender = [&](const conninfo_t&, const epacket* p) { seen.emplace_back(p->data, p->data + p->length); };
  t->start();
  t->abort(false, false);
  ASSERT_FALSE(seen.empty());
  const std::vector<uint8_t> fields(seen[0].begin() + 10, seen[0].end());
  EXPECT_EQ(fields, (std::vector<uint8_t>{0, 1, 0x11, 0x70, 4, 0, 3, 'a', 'b', 'c', 0}));
}

TEST_P(PutTransfer, AdaptivePauseIsHalfTheRoundTrip) {
  radio->delay_ms = 40;
  make(kind::put, pattern(4 * 1024), false, "", true);
  t->start();
  finish_run();
  EXPECT_GE(t->rtt_ms, 40u);
  std::lock_guard<std::mutex> g(radio->m);
  std::vector<int64_t> at;
  for (size_t i = 0; i < radio->requests.size(); ++i)
    if (radio->requests[i] == 0x06) at.push_back(radio->request_ms[i]);
  ASSERT_EQ(at.size(), 4u);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 19);
}

TEST_P(PutTransfer, DestroyedWhileSendingIsNotTouchedAgain) {
  make(kind::put, pattern(300000));
  t->start();
  ASSERT_TRUE(wait_for([&] { return radio->count(0x06) > 3; }));
  radio->halt();
  t.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.drain();
  EXPECT_EQ(rec.finished, 0);
}

TEST_P(PutTransfer, InitIsResentFiveTimesOnePeriodApart) {
  radio->silent = true;
  make(kind::put, pattern(10));
  t->start();
  finish_run();
  std::lock_guard<std::mutex> g(radio->m);
  ASSERT_EQ(radio->request_ms.size(), 6u);
  for (size_t i = 1; i < 6; ++i) EXPECT_GE(radio->request_ms[i] - radio->request_ms[i - 1], 95);
}

// One lost copy of a request, in a put of several bursts: the request goes once more, and every
// later burst-init and burst-done request goes out once. The radio loses the first copy of the n-th
// request of that opcode; the period is the radios' own, far longer than a burst takes to go out,
// so the next round always follows within half of it.
struct lost_copy_row {
  const char* name;
  int op_index;  // 1 burst init, 3 burst done, 4 transfer done
  int burst;     // 0-based burst whose request loses its first copy
};

void lost_copy_table(kind k, size_t size, int bursts) {
  const lost_copy_row rows[] = {
      {"burst_init_first", 1, 0},        {"burst_init_middle", 1, bursts / 2}, {"burst_init_last", 1, bursts - 1},
      {"burst_done_first", 3, 0},        {"burst_done_middle", 3, bursts / 2}, {"burst_done_last", 3, bursts - 1},
      {"transfer_done", 4, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    posting_queue queue;
    fake_radio radio;
    recorder rec;
    const conninfo_t conn = udp_conn();
    const auto body = pattern(size);
    const auto n = static_cast<uint32_t>(body.size());
    std::unique_ptr<transfer_put_engine> t;
    if (k == kind::put)
      t = std::make_unique<discover_put_config>(conn, body.data(), n, false, false);
    else
      t = std::make_unique<discover_put_swupdate>(conn, body.data(), n, false, k == kind::vexa ? "VEXA900-2" : "K63An");
    const opcodes& o = k == kind::put ? put_ops : update_ops;
    const int ops[] = {o.init, o.burst_init, o.block, o.burst_done, o.tx_done};
    radio.drop_nth[ops[row.op_index]] = {row.burst + 1};
    t->sender = radio.sender();
    rec.attach(*t);
    t->on_finished = [&] {
      rec.add([&] {
        ++rec.finished;
        rec.ended = true;
      });
    };
    radio.deliver = [&](const uint8_t* p, uint32_t len) { return t->reply(conn, p, len); };
    t->start();
    ASSERT_TRUE(rec.wait_end(std::chrono::seconds(60)));
    radio.settle();
    queue.drain();
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(t->state, 6);
    radio.halt();
    std::lock_guard<std::mutex> g(radio.m);
    EXPECT_EQ(radio.body, body);
    EXPECT_TRUE(radio.digest_ok);
    EXPECT_EQ(static_cast<int>(radio.burst_sizes.size()), bursts);
    auto copies = [&](int op) { return static_cast<int>(std::count(radio.requests.begin(), radio.requests.end(), op)); };
    EXPECT_EQ(copies(o.burst_init), bursts + (row.op_index == 1));
    EXPECT_EQ(copies(o.burst_done), bursts + (row.op_index == 3));
    EXPECT_EQ(copies(o.tx_done), 1 + (row.op_index == 4));
    EXPECT_EQ(copies(o.init), 1);
  }
}

TEST(PutLostCopy, ConfigurationPutOfThreeBursts) { lost_copy_table(kind::put, 530000, 3); }
TEST(PutLostCopy, SoftwareUpdateOfThreeBursts) { lost_copy_table(kind::update, 530000, 3); }
TEST(PutLostCopy, VexaUpdateOfEightBursts) { lost_copy_table(kind::vexa, 4096, 8); }

// A return path that delays each answer by its own amount, so answers overtake one another, with
// losses and repeats: every transfer ends done with the body whole, and each request goes out only
// as often as its losses need (a lost copy, or an answer later than the resend period, costs one
// copy more; a lost block one burst-done round more).
struct return_path_row {
  const char* name;
  size_t size;
  std::map<int, std::set<int>> lost_copies;       // opcode -> its n-th requests lost
  std::map<std::pair<int, int>, int> lost_blocks;  // (burst, index) -> times lost
  std::map<std::pair<int, int>, int> delays;       // (opcode, n-th request) -> answer delay, ms
  std::map<std::pair<int, int>, int> repeats;      // (opcode, n-th request) -> answer again this much later
  int default_delay_ms;
  int burst_init, burst_done;  // copies sent
};

TEST(PutReturnPath, EveryAnswerActsInItsOwnRound) {
  constexpr uint64_t PERIOD_MS = 1000;
  const return_path_row rows[] = {
      // Two first copies lost in one transfer: the announcement of burst 1, the burst done of burst 2.
      {"two_lost_requests", 530000, {{0x0d, {1}}, {0x07, {2}}}, {}, {}, {}, 200, 3 + 1, 3 + 1},
      // Burst done lost, then the block it names lost again: the fresh answer repeats the list.
      {"repeated_missing_list", 300000, {{0x07, {1}}}, {{{0, 7}, 2}}, {}, {}, 200, 2, 2 + 1 + 2},
      // Burst 1's "0 missing" comes after the resend; the resend's own answer comes once burst 2 is
      // under way, where a block was lost.
      {"fast_resend_answer_overtaken", 530000, {}, {{{1, 200}, 1}}, {{{0x07, 1}, 1050}, {{0x07, 2}, 400}}, {}, 200,
       3, 3 + 1 + 1},
      // Burst 1's "0 missing" comes twice, the repeat while burst 2 (a block lost) awaits its answer.
      {"duplicated_zero_missing", 300000, {}, {{{1, 10}, 1}}, {}, {{{0x07, 1}, 400}}, 300, 2, 2 + 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake_radio radio;
    recorder rec;
    const conninfo_t conn = udp_conn();
    const auto body = pattern(row.size);
    discover_put_config t(conn, body.data(), static_cast<uint32_t>(body.size()), false, false);
    for (retry_t* r : {&t.burst_init_retry, &t.burst_done_retry, &t.tx_done_retry}) r->period_ms = PERIOD_MS;
    radio.drop_nth = row.lost_copies;
    radio.lose_block = row.lost_blocks;
    radio.repeat_after = row.repeats;
    radio.delay_of = [&row](int op, int nth) {
      const auto d = row.delays.find({op, nth});
      return d == row.delays.end() ? row.default_delay_ms : d->second;
    };
    t.sender = radio.sender();
    rec.attach(t);
    t.on_finished = [&] {
      rec.add([&] {
        ++rec.finished;
        rec.ended = true;
      });
    };
    radio.deliver = [&](const uint8_t* p, uint32_t len) { return t.reply(conn, p, len); };
    t.start();
    ASSERT_TRUE(rec.wait_end(std::chrono::seconds(60)));
    radio.halt();
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.finished, 1);
    std::lock_guard<std::mutex> g(radio.m);
    EXPECT_EQ(radio.body, body);
    EXPECT_TRUE(radio.digest_ok);
    auto copies = [&](int op) { return static_cast<int>(std::count(radio.requests.begin(), radio.requests.end(), op)); };
    EXPECT_EQ(copies(0x05), 1);
    EXPECT_EQ(copies(0x0d), row.burst_init);
    EXPECT_EQ(copies(0x07), row.burst_done);
    EXPECT_EQ(copies(0x0e), 1);
  }
}

// The rule itself, on a made-up clock (ms): copies sent, answers and the verdict each gets, the
// answers that end a round.
struct late_step {
  char what;  // 's' copy sent, 'a' answer (verdict), 'e' answer taken, ends the round
  uint64_t at;
  answer_is verdict = answer_is::current;
  const char* said = "";
};

struct late_row {
  const char* name;
  uint64_t seen_ms;  // the link's answer delay seen so far
  std::vector<late_step> steps;
};

TEST(LateAnswers, EachAnswerActsOnlyInItsOwnRound) {
  using v = answer_is;
  const late_row rows[] = {
      // A fast link: the first copy was lost (its answer would be later than any seen), so the
      // resend's answer leaves nothing owed and the next round's answer is its own.
      {"fast_link_lost_copy", 1, {{'s', 0}, {'s', 2000}, {'e', 2001}, {'s', 2300}, {'e', 2301}}},
      // A radio slower than the resend: the first copy's answer ends the round, the second's
      // comes once the next round is out, too soon to be its answer, and is owed.
      {"slow_radio_owed_answer",
       200,
       {{'s', 0}, {'s', 150}, {'e', 200}, {'s', 210}, {'a', 300, v::owed}, {'e', 410}}},
      // The owed answer could be the next round's own as well: held back until a second one comes.
      {"slow_radio_unsure_then_two",
       200,
       {{'s', 0}, {'s', 150}, {'e', 200}, {'s', 210}, {'a', 410, v::unsure}, {'a', 420, v::current}}},
      // Within a burst the owed answers repeat the list that ended their round; another list is
      // the current round's at once.
      {"other_list_is_current",
       200,
       {{'s', 0, v::current, "1:5"}, {'s', 150}, {'e', 200, v::current, "1:5"}, {'s', 210}, {'e', 410, v::current, "0"}}},
      // An answer already taken comes again, too soon to be the next round's: a repeat.
      {"repeat_of_an_answer_taken", 300, {{'s', 0}, {'e', 300}, {'s', 600}, {'a', 700, v::repeat}, {'e', 900}}},
      // No copy of the round is out: nothing can be its answer.
      {"no_copy_out", 200, {{'s', 0}, {'e', 200}, {'a', 250, v::repeat}}},
      // Faster than any answer seen, with nothing else to give it: the link is faster than thought.
      {"faster_link", 300, {{'s', 0}, {'e', 300}, {'s', 1300}, {'e', 1350}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    answer_window_t w;
    w.seen(row.seen_ms);
    late_answers_t late;
    for (const auto& step : row.steps) {
      SCOPED_TRACE(step.at);
      if (step.what == 's') {
        late.copy_sent(step.at);
        continue;
      }
      EXPECT_EQ(late.take(step.at, step.said, w), step.verdict);
      if (step.what == 'e') late.end_round(step.at, step.said, w);
    }
  }
}

TEST(LateAnswers, UnsureAnswersAskAgainOnceOwedCopiesCannotAnswer) {
  answer_window_t w;
  w.seen(200);  // window 100 to 850 ms
  late_answers_t late;
  late.copy_sent(0);
  late.copy_sent(150);
  ASSERT_EQ(late.take(200, "", w), answer_is::current);
  late.end_round(200, "", w);
  EXPECT_EQ(late.settled_at(w), 150u + 850 + 1);
  late.copy_sent(210);
  EXPECT_EQ(late.take(410, "", w), answer_is::unsure);
  late.copy_sent(late.settled_at(w));  // asked again
  EXPECT_EQ(late.take(late.settled_at(w) + 200, "", w), answer_is::current);
}

INSTANTIATE_TEST_SUITE_P(Sinks, PutTransfer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "posted" : "inline"; });

TEST(TransferDigest, Md5OfReferenceTexts) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, hex] : rows) {
    EXPECT_EQ(md5_hex(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), hex);
    transfer_md5 md;  // fed in pieces
    for (const char* p = text; *p; ++p) md.update(reinterpret_cast<const uint8_t*>(p), 1);
    EXPECT_EQ(md.hex(), hex);
  }
}

}  // namespace
}  // namespace orvane::test
