#pragma once
// The burst engine behind the configuration put and the software update: init, then bursts of at
// most max_burst_blocks blocks (announced, sent back to back, missing ones resent until the radio
// has them all), then the MD5 digest of the whole body.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "link/transfer_common.h"

namespace orvane {

// How long this link takes to answer, from answers that had only one copy to come from.
struct answer_window_t {
  uint64_t fastest = UINT64_MAX;
  uint64_t slowest = 0;
  uint64_t unknown_hi_ms = 4000;  // until a delay is seen

  void seen(uint64_t delay_ms) {
    fastest = std::min(fastest, delay_ms);
    slowest = std::max(slowest, delay_ms);
  }
  // No answer comes sooner than this after its copy (a millisecond clock cannot tell faster ones)...
  uint64_t lo() const { return fastest == UINT64_MAX || fastest < 10 ? 0 : fastest / 2; }
  // ...nor later than this (a wide margin: the slowest answers may never have been seen alone).
  uint64_t hi() const { return slowest == 0 && fastest == UINT64_MAX ? unknown_hi_ms : 4 * slowest + 50; }
};

// Which round an answer of one request belongs to. Answers carry no round number, and a radio may
// answer a copy after the next copy went out, so an answer can belong to a round that has ended.
// A copy's answer comes between lo and hi after it (answer_window_t). When a round ends, its copies
// sent within hi stay behind: one of them gave the answer taken, each other one owes an answer, and
// an owed answer says what ended its round (all copies of a round find the radio in one state).
// An answer already taken may also come again, within hi of its copy.
//
// An answer is:
// - the current round's when a copy of the round went out at least lo before it and no owed
//   answer saying the same can still come;
// - owed or a repeat (stale) when it comes too soon for every copy of the round and an old copy
//   saying the same can still be answered, or when no copy of the round is out;
// - unsure otherwise, and does not act. Once more unsure answers saying the same have come than
//   owed ones could, one of them is the current round's. Else the owner asks again once no owed
//   answer can come any more (settled_at): an answer taken is never a guess.
// An answer too soon for every copy that no old copy explains shows the link faster than seen.
enum class answer_is { current, owed, repeat, unsure };

struct late_answers_t {
  struct ended_t {
    std::string said;                // what ended the round
    std::vector<uint64_t> live_ms;  // its copies that could still be answered when it ended
    uint64_t owed = 0;               // answers still to come for them
    uint64_t last_ms = 0;            // its last copy
  };
  std::vector<uint64_t> sent_ms;    // copies of the current round
  std::vector<std::string> unsure;  // answers held back in this round
  std::vector<ended_t> ended;       // ended rounds that may still be answered

  void reset() { *this = late_answers_t(); }
  void copy_sent(uint64_t now_ms) { sent_ms.push_back(now_ms); }

  answer_is take(uint64_t now_ms, std::string_view said, answer_window_t& w) {
    const uint64_t hi = w.hi();
    std::erase_if(ended, [&](const ended_t& e) { return e.last_ms + hi < now_ms; });
    bool repeat = false;
    uint64_t owed = 0;
    for (const ended_t& e : ended) {
      if (e.said != said) continue;
      repeat = true;
      owed += std::min<uint64_t>(e.owed, std::count_if(e.live_ms.begin(), e.live_ms.end(),
                                                       [&](uint64_t s) { return s + hi >= now_ms; }));
    }
    const bool own = std::any_of(sent_ms.begin(), sent_ms.end(), [&](uint64_t s) { return s + w.lo() <= now_ms; });
    if (!own) {
      if (owed > 0) {
        settle(said, 1);
        return answer_is::owed;
      }
      if (repeat || sent_ms.empty()) return answer_is::repeat;
      w.seen(now_ms - sent_ms.back());
      return answer_is::current;
    }
    if (owed == 0) return answer_is::current;
    unsure.emplace_back(said);
    const auto same = static_cast<uint64_t>(std::count(unsure.begin(), unsure.end(), said));
    if (same <= owed) return answer_is::unsure;
    settle(said, same - 1);
    std::erase(unsure, std::string(said));
    return answer_is::current;
  }

  // The answer just taken ends the round.
  void end_round(uint64_t now_ms, std::string_view said, answer_window_t& w) {
    // Answers held back that said something else were owed ones.
    for (const std::string& u : unsure)
      if (u != said) settle(u, 1);
    if (sent_ms.size() == 1 && unsure.empty()) w.seen(now_ms - sent_ms.front());
    ended_t e{std::string(said), {}, 0, sent_ms.empty() ? now_ms : sent_ms.back()};
    const bool fits = std::any_of(sent_ms.begin(), sent_ms.end(),
                                  [&](uint64_t s) { return s + w.lo() <= now_ms && now_ms <= s + w.hi(); });
    // Outside what was seen: the latest copy not too soon for it gave it (the link is slower than
    // seen: its other copies may still be answered), else the last one (the link is faster).
    if (!fits && !sent_ms.empty()) {
      uint64_t from = sent_ms.back();
      for (const uint64_t s : sent_ms)
        if (s + w.lo() <= now_ms) from = s;
      w.seen(now_ms - from);
    }
    // One of the copies still answerable gave the answer; the others are owed one.
    for (const uint64_t s : sent_ms)
      if (now_ms <= s + w.hi()) e.live_ms.push_back(s);
    e.owed = e.live_ms.empty() ? 0 : e.live_ms.size() - 1;
    ended.push_back(std::move(e));
    sent_ms.clear();
    unsure.clear();
  }

  // When no owed copy can be answered any more.
  uint64_t settled_at(const answer_window_t& w) const {
    uint64_t at = 0;
    for (const ended_t& e : ended)
      if (e.owed > 0 && !e.live_ms.empty()) at = std::max(at, e.live_ms.back() + w.hi() + 1);
    return at;
  }

 private:
  void settle(std::string_view said, uint64_t answers) {
    for (ended_t& e : ended)
      while (answers > 0 && e.owed > 0 && e.said == said) {
        --e.owed;
        --answers;
      }
  }
};

// One resend record: a request that is resent on its timer until its answer comes.
struct retry_t {
  transfer_timer_t timer;
  uint64_t max_resends = 0;  // 0: no limit
  uint64_t resends = 0;
  uint64_t period_ms = 0;
  epacket_ptr request;
  late_answers_t late;
  int timeout_step = 0;
  uint64_t next_tick_ms = 0;  // when the timer sends the next copy
};

// The opcodes and builders a put-style transfer sends with.
struct transfer_put_ops {
  uint8_t op_init;
  uint8_t op_burst_init;
  uint8_t op_block;
  uint8_t op_burst_done;
  uint8_t op_tx_done;
  epacket* (*burst_init)(const conninfo_t*, uint8_t);
  epacket* (*block)(const conninfo_t*, uint8_t, const uint8_t*, uint16_t);
  epacket* (*burst_done)(const conninfo_t*);
  epacket* (*tx_done)(const conninfo_t*, const char*, uint32_t);
};

extern const transfer_put_ops put_config_ops;
extern const transfer_put_ops put_swupdate_ops;

inline constexpr char TRANSFER_ABORT_DIGEST[] = "ffffffffffffffffffffffffffffffff";

class transfer_put_engine : public transfer_base {
 public:
  transfer_md5 digest;
  bool adaptive_pause = false;
  uint64_t rtt_ms = 0;
  uint64_t sent_at_ms = 0;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> burst_buffer;
  uint32_t burst_length = 0;
  uint32_t burst_blocks = 0;
  uint32_t max_burst_blocks = 0;
  uint8_t missing_count = 0;
  uint32_t block_size = 0;
  uint32_t sent = 0;
  uint8_t missing[256] = {};
  transfer_block_t blocks[256];

  std::function<void(double)> on_progress;
  std::function<void(const char*)> on_status;
  std::function<void(int kind, int step, const char* text)> on_error;
  std::function<void()> on_started;
  std::function<void()> on_cancelled;
  std::function<void()> on_finished;

  std::atomic<int32_t> state{1};
  retry_t init_retry;
  retry_t burst_init_retry;
  retry_t burst_done_retry;
  retry_t tx_done_retry;
  transfer_timer_t burst_timer;
  transfer_timer_t resend_timer;
  std::mutex blocks_lock;
  answer_window_t window;         // answer delays seen on this link, shared by the four records
  uint32_t burst_done_stalls = 0;  // burst-done rounds of this burst that found nothing more
  bool listed = false;             // `missing` holds a list taken in this burst

  virtual ~transfer_put_engine();

  void start();
  bool reply(const conninfo_t& from, const uint8_t* payload, uint32_t length);
  void abort(bool notify_caller, bool tell_radio);
  void release();
  void stop_all();

  static constexpr int64_t BLOCK_PAUSE_US = 700;
  static constexpr uint64_t MAX_RTT_MS = 700;

 protected:
  struct geometry_t {
    uint32_t max_burst_blocks;
    uint32_t block_size;
    bool adaptive;
  };

  transfer_put_engine(const conninfo_t& connection, const uint8_t* bytes, uint32_t length, bool adaptive,
                      const transfer_put_ops& ops);
  // The concrete transfer's destructor calls this first, so no thread reaches its members.
  void shutdown();

  const transfer_put_ops& ops_;
  geometry_t geometry_{255, 1024, false};
  std::function<epacket*()> build_init_;
  // The error step an init result fails with, or 0 when the result lets the transfer go on.
  std::function<int(int result)> init_failure_;

 private:
  bool fail(int kind, int step, const std::string& text = {});
  epacket* make_burst();
  void retry_begin(retry_t& r, epacket* request, int timeout_step, bool stamp, bool timer_first);
  void retry_end(retry_t& r);
  int retry_tick(retry_t& r, int timeout_step);
  void measure_rtt();
  // The pause before each block, in microseconds (slept without the lock by pause_then_send).
  int64_t block_pause() const;
  epacket* block_request(uint32_t index);
  void send_burst(const worker_lock& relock);
  void resend_missing(const worker_lock& relock);
  void after_sending(lock_t& held, int step);
  // Sleeps the block pause without the lock, then sends unless the run ended. False when the
  // worker must end at once (the lock is then not held).
  bool pause_then_send(lock_t& held, const worker_lock& relock, const epacket* request);

  static uint64_t now_ms() { return static_cast<uint64_t>(steady_ms()); }
  // Acts on the verdict for an answer of r; true when it is the current round's.
  bool current_answer(retry_t& r, answer_is verdict);
  void timer_from(retry_t& r, int64_t delay_ms);
  void on_init_answer(const transfer_answer& a);
  void on_burst_init_answer(const transfer_answer& a);
  void on_burst_done_answer(const conninfo_t& from, const transfer_answer& a);
  void on_tx_done_answer(const transfer_answer& a);
};

}  // namespace orvane
