#pragma once
// The burst engine behind the configuration put and the software update: init, then bursts of at
// most max_burst_blocks blocks (announced, sent back to back, missing ones resent until the radio
// has them all), then the MD5 digest of the whole body.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "link/transfer_common.h"

namespace orvane {

// Copies of one request sent in the current round, against the answers taken for it. Answers carry
// no request number: once a round is over, the answers still owed to its copies describe an older
// state of the radio and are dropped when they come late. A round ends when its burst completes, or
// on an answer that lists missing blocks: the copies sent before those blocks go again were answered
// from the state before them, and their lists would resend the blocks once more. Within a burst
// those copies were all answered from one unchanged state, so an answer that says anything else
// than the one that ended the round belongs to the current round (the answers still owed were
// lost). Across bursts only the count decides, since a radio may answer copies for a burst it has
// closed in its own way. A lost answer that cannot be told apart costs at most one resend period.
struct late_answers_t {
  uint64_t sent = 0;   // copies sent in the current round
  uint64_t taken = 0;  // answers taken for it
  uint64_t owed = 0;   // answers still to come for copies of earlier rounds
  std::optional<std::string> ended_with;  // what the answer that ended the last round within the burst said
  // False for an answer owed to an earlier round.
  bool take(std::string_view said = {}) {
    if (owed > 0) {
      if (!ended_with || said == *ended_with) {
        --owed;
        return false;
      }
      owed = 0;
    }
    ++taken;
    return true;
  }
  // The answer just taken ends the round; the burst goes on.
  void next_round(std::string_view said) {
    close_round();
    ended_with.emplace(said);
  }
  void next_burst() {
    close_round();
    ended_with.reset();
  }

 private:
  void close_round() {
    owed += sent > taken ? sent - taken : 0;
    sent = taken = 0;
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

  void late_answer(retry_t& r);
  void on_init_answer(const transfer_answer& a);
  void on_burst_init_answer(const transfer_answer& a);
  void on_burst_done_answer(const conninfo_t& from, const transfer_answer& a);
  void on_tx_done_answer(const transfer_answer& a);
};

}  // namespace orvane
