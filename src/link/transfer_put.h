#pragma once
// The burst engine behind the configuration put and the software update: init, then bursts of at
// most max_burst_blocks blocks (announced, sent back to back, missing ones resent until the radio
// has them all), then the MD5 digest of the whole body.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/transfer_common.h"

namespace orvane {

// Copies of one request sent in the current round, against the answers taken for it. Answers carry
// no request number; a radio answers its requests in order, each after about the same delay. When a
// round ends, its copies beyond the ones answered are owed: their answers are still on the way (the
// answer taken was the first copy's: the radio is slower than a resend period) or will never come
// (it was the last copy's: the others, or their answers, were lost). Owed answers describe an older
// state of the radio and are dropped when they come, one each. Nothing owed outlives the next round
// that ends: answered in order, what was owed before it has come by then or never will.
//
// Which answers count as owed:
// - Within a burst (the last round ended on a list of missing blocks) the owed copies were all
//   answered from one unchanged state: an answer saying the same as the one that ended the round is
//   owed; anything else belongs to the current round, and the owed answers were lost.
// - Otherwise the time decides. If the answer taken was the first copy's, copy c's answer is due
//   (sent_c - sent_1) after it. An answer to the current round that comes more than half the gap
//   between the first two copies before the first owed one is due is its own, and the owed ones
//   were lost. When the current request is resent, owed answers due more than the slack before
//   are lost (they would have come). Other answers are owed.
// - A dropped answer that came as long after the current round's first copy as the answer that
//   ends the round came after its last copy, and not about when the first owed answer was due
//   (each within a quarter of the gap, at most 100 ms), was the first copy's own answer: that copy
//   is not owed. Without this a copy lost once would cost every later round one resend period.
// So a lost request or answer costs at most one resend period in all when the next round's request
// follows within half a period, and at most two otherwise; an answer later than a resend period is
// never taken for a later round.
struct late_answers_t {
  // The current round.
  uint64_t sent = 0;   // copies sent
  uint64_t taken = 0;  // answers taken for it
  std::vector<uint64_t> sent_ms;  // when each copy went out
  std::vector<uint64_t> dropped_ms;  // answers dropped as owed that may have been its own: delay after the first
  // What the last round that ended left.
  uint64_t owed = 0;      // answers still to come for its copies
  std::vector<uint64_t> owed_due_ms;  // when each would come, were the first copy the one answered
  uint64_t ended_ms = 0;  // when it ended
  uint64_t gap_ms = 0;    // between its first two copies
  std::optional<std::string> ended_with;  // what ended it, when it ended within the burst
  // False: owed answers never expire and the count alone decides (the older rule, for comparison).
  bool timed = true;

  // A new run: nothing sent, nothing owed.
  void reset() {
    const bool keep = timed;
    *this = late_answers_t();
    timed = keep;
  }
  void copy_sent(uint64_t now_ms) {
    // A resend: what was due well before it would have come by now, had it been coming.
    if (timed && sent > 0 && owed > 0 && !ended_with) {
      while (!owed_due_ms.empty() && owed_due_ms.front() + slack(gap_ms) < now_ms) owed_due_ms.erase(owed_due_ms.begin());
      owed = owed_due_ms.size();
    }
    sent_ms.push_back(now_ms);
    ++sent;
  }
  // False for an answer owed to an earlier round.
  bool take(uint64_t now_ms, std::string_view said = {}) {
    if (owed > 0) {
      const uint64_t due = owed_due_ms.empty() ? ended_ms + gap_ms : owed_due_ms.front();
      if (ended_with) {
        if (said == *ended_with) {
          drop_owed();
          return false;
        }
        clear_owed();
      } else if (timed && sent > 0 && now_ms + gap_ms / 2 < due) {
        clear_owed();
      } else {
        // One that comes about when the first owed answer is due may well be it.
        const uint64_t off_due = now_ms > due ? now_ms - due : due - now_ms;
        if (timed && sent > 0 && off_due > slack(gap_ms)) dropped_ms.push_back(now_ms - sent_ms.front());
        drop_owed();
        return false;
      }
    }
    ++taken;
    return true;
  }
  // The answer just taken ends the round; the burst goes on.
  void next_round(uint64_t now_ms, std::string_view said) {
    close_round(now_ms);
    ended_with.emplace(said);
  }
  void next_burst(uint64_t now_ms) {
    close_round(now_ms);
    ended_with.reset();
  }

 private:
  // How far a radio's answer delay may wander from one request to the next.
  static uint64_t slack(uint64_t gap) { return std::min<uint64_t>(gap / 4, 100); }
  void drop_owed() {
    --owed;
    if (!owed_due_ms.empty()) owed_due_ms.erase(owed_due_ms.begin());
  }
  void clear_owed() {
    owed = 0;
    owed_due_ms.clear();
  }
  void close_round(uint64_t now_ms) {
    uint64_t unanswered = sent > taken ? sent - taken : 0;
    const uint64_t gap = sent_ms.size() > 1 ? sent_ms[1] - sent_ms[0] : 0;
    const uint64_t own = sent_ms.empty() ? 0 : now_ms - sent_ms.back();
    for (const uint64_t d : dropped_ms)
      if (unanswered > 0 && d + slack(gap) >= own && d <= own + slack(gap)) --unanswered;
    if (timed) {
      owed = std::min<uint64_t>(unanswered, sent_ms.size());
      owed_due_ms.clear();
      for (size_t i = sent_ms.size() - owed; i < sent_ms.size(); ++i)
        owed_due_ms.push_back(now_ms + (sent_ms[i] - sent_ms[0]));
    } else {
      owed += unanswered;
    }
    ended_ms = now_ms;
    gap_ms = gap;
    sent = taken = 0;
    sent_ms.clear();
    dropped_ms.clear();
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
  void late_answer(retry_t& r);
  void on_init_answer(const transfer_answer& a);
  void on_burst_init_answer(const transfer_answer& a);
  void on_burst_done_answer(const conninfo_t& from, const transfer_answer& a);
  void on_tx_done_answer(const transfer_answer& a);
};

}  // namespace orvane
