#pragma once
// What the three burst transfers share: the callback sink, sending over a connection, bounded
// reads of answers, the MD5 digest, and timers that never reach a transfer after it is gone.
//
// Locking: every transfer has one recursive mutex (in its anchor). start, reply, cancel/abort, every
// timer tick and every posted callback run under it, so they never overlap. The sink receives each
// callback as a closure; the closure takes the mutex itself and does nothing when the transfer was
// destroyed or its run ended (cancel, abort, a new start) after the call was made.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "common/etime.h"
#include "link/conninfo.h"
#include "link/epacket.h"

namespace orvane {

// Runs (or queues) one callback. Empty: the callback runs inline on the calling thread.
using callback_sink = std::function<void(std::function<void()>)>;
// Puts one finished request on the wire; the default is transfer_send_conn. Gives why the system
// refused it ("to <address>:<port>: <reason>" or "on <adapter>: <reason>"), empty when it went out
// or there is nothing to tell. A sender that returns nothing never reports a refusal.
class transfer_send_fn {
 public:
  transfer_send_fn() = default;
  transfer_send_fn(std::nullptr_t) {}
  template <class F>
    requires(!std::same_as<std::decay_t<F>, transfer_send_fn>) &&
            std::invocable<F&, const conninfo_t&, const epacket*>
  transfer_send_fn(F f) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, const conninfo_t&, const epacket*>>)
      fn_ = [f = std::move(f)](const conninfo_t& c, const epacket* p) mutable {
        f(c, p);
        return std::string();
      };
    else
      fn_ = std::move(f);
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }
  std::string operator()(const conninfo_t& conn, const epacket* pkt) const { return fn_ ? fn_(conn, pkt) : std::string(); }

 private:
  std::function<std::string(const conninfo_t&, const epacket*)> fn_;
};

// The UDP socket of a UDP connection, otherwise the adapter manager that owns its adapter. Gives
// the refusal as a transfer_send_fn does.
std::string transfer_send_conn(const conninfo_t& conn, const epacket* pkt);

// One slot of a block table; length 0 means empty.
struct transfer_block_t {
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> data;
  void reset() {
    length = 0;
    data.reset();
  }
};

// An answer as received. Every read names its bytes; nothing past `length` is ever touched.
struct transfer_answer {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;

  bool has(uint32_t offset, uint32_t count) const {
    return bytes && offset <= length && count <= length - offset;
  }
  // 0 when the byte is not there.
  uint8_t u8(uint32_t offset) const { return has(offset, 1) ? bytes[offset] : 0; }
  uint32_t be32(uint32_t offset) const;
  int opcode() const { return has(EPACKET_CMD_OFFSET, 1) ? bytes[EPACKET_CMD_OFFSET] : -1; }
  int result() const { return u8(EPACKET_FIELDS_OFFSET); }
};

// Incremental MD5 whose text form is the 32 lower-case hex characters the radios compare.
class transfer_md5 {
 public:
  transfer_md5();
  ~transfer_md5();
  transfer_md5(const transfer_md5&) = delete;
  transfer_md5& operator=(const transfer_md5&) = delete;
  void reset();
  void update(const uint8_t* bytes, size_t length);
  std::string hex();  // finishes; reset before feeding again

 private:
  struct state;
  std::unique_ptr<state> state_;
};

std::string md5_hex(const uint8_t* bytes, size_t length);

namespace detail {
struct transfer_anchor {
  std::recursive_mutex mutex;
  bool alive = true;  // cleared under the mutex before the transfer's members go away
  uint64_t run = 0;   // bumped by start, cancel and abort: calls of an older run are dropped
};
}  // namespace detail

// A timer state of the transfer. Each start has its own epoch, so a tick already waiting for the
// mutex when its timer was stopped or restarted gives up.
class transfer_timer_t {
 public:
  uint32_t value() const { return state_.value(); }
  operator uint32_t() const { return value(); }

 private:
  friend class transfer_base;
  timer_state_t state_;
  uint64_t epoch_ = 0;
};

class transfer_base {
 public:
  transfer_base(const transfer_base&) = delete;
  transfer_base& operator=(const transfer_base&) = delete;

  conninfo_t conn;
  std::atomic<bool> done{false};
  std::atomic<bool> active{false};
  void* user = nullptr;
  callback_sink sink;                      // set before start
  transfer_send_fn sender;                 // set before start; empty sends over `conn`
  std::atomic<uint64_t> requests_sent{0};  // every packet handed to the wire
  // Why the system refused a request, through the sink: once for each new reason of a run, not on
  // every resend. The transfer goes on and ends as it would without it.
  std::function<void(const std::string& what)> on_refused;

  bool matches(const conninfo_t& other) const { return other == conn; }
  void send(const epacket* pkt);
  // The newest refusal of this transfer; empty when none came.
  std::string last_refused() const;

 protected:
  using anchor_ptr = std::shared_ptr<detail::transfer_anchor>;
  using lock_t = std::unique_lock<std::recursive_mutex>;

  explicit transfer_base(const conninfo_t& connection);
  ~transfer_base();

  lock_t lock() { return lock_t(anchor_->mutex); }
  // Under the lock: the object stays usable only while this holds.
  bool current(uint64_t run) const { return anchor_->alive && anchor_->run == run; }
  uint64_t run_id() const { return anchor_->run; }
  void new_run() { ++anchor_->run; }
  // Called first by the destructor of the concrete transfer, under the lock.
  void retire() { anchor_->alive = false; }

  // Ticks run fn under the lock while this start of t is current and the transfer lives.
  void timer_begin(transfer_timer_t& t, int64_t delay_ms, int64_t interval_ms, std::function<int()> fn);
  void timer_end(transfer_timer_t& t);
  // A one-shot worker on t that runs without the lock: it gets a function that takes the lock and
  // reports false (leaving the lock free) once the transfer is gone or t was stopped or restarted.
  using worker_lock = std::function<bool(lock_t&)>;
  void worker_begin(transfer_timer_t& t, std::function<void(const worker_lock&)> fn);

  // Hands a call to the sink. False when, after an inline call, the run is no longer current:
  // the caller must then leave without touching anything.
  bool notify(std::function<void()> call);

  anchor_ptr anchor_;

 private:
  std::string refused_;      // under the lock
  uint64_t refused_run_ = 0;  // the run refused_ was told in
};

}  // namespace orvane
