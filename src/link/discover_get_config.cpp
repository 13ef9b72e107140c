/*
 * Downloads a configuration from a radio as a start answer, a burst of numbered blocks and a
 * closing done request. start() sends the first request, and reply() then drives each step from
 * incoming answers: the start answer gives the sizes and allocates the slots, block answers fill
 * them, and finish() joins them for on_data. Timers cover silence at each stage and end in fail().
 * Callbacks go through notify(); when it returns false the caller must return at once without
 * touching the run's state.
 */
#include "link/discover_get_config.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "link/eresult.h"

namespace orvane {

namespace {
constexpr uint32_t START_ANSWER_LEN = 19;  // result, total size, block size
constexpr uint32_t BLOCK_HEADER_LEN = 20;  // index at 12, length at 16, bytes from 20
}  // namespace

discover_get_config::discover_get_config(const conninfo_t& connection) : transfer_base(connection) {}

discover_get_config::~discover_get_config() {
  auto g = lock();
  cleanup();
  retire();
  on_progress = nullptr;
  on_error = nullptr;
  on_started = nullptr;
  on_cancelled = nullptr;
  on_data = nullptr;
}

// Leaves the object idle and can be repeated. received, size and block_size keep their last values
// until start() zeroes them.
void discover_get_config::cleanup() {
  auto g = lock();
  active = false;
  done = true;
  timer_end(start_timer);
  timer_end(burst_timer);
  timer_end(gap_timer);
  blocks.reset();
  block_count = 0;
  filled_ = 0;
  data.reset();
  start_request.reset();
  burst_request.reset();
  start_resends = 0;
  burst_resends = 0;
  awaiting_start_ = false;
}

// Marks the run finished before notifying, so reply() sees done and cleans up once the handler
// returns. The text is captured by value, so it stays valid if the call is queued.
bool discover_get_config::fail(int kind, int step, const std::string& text) {
  done = true;
  active = false;
  return notify([this, kind, step, text] {
    if (on_error) on_error(kind, step, text.c_str());
  });
}

void discover_get_config::start() {
  auto g = lock();
  if (done || active) cleanup();
  new_run();
  active = true;
  done = false;
  received = 0;
  size = 0;
  block_size = 0;
  if (!notify([this] {
        if (on_started) on_started();
      }))
    return;
  start_request.reset(epacket_get_init(&conn));
  if (!start_request) {
    fail(1, 1);
    return;
  }
  awaiting_start_ = true;
  send(start_request.get());
  start_resends = 0;
  timer_begin(start_timer, start_period_ms, start_period_ms, [this] { return start_tick(); });
}

// Taking a new run id first makes a reply() that is still on the stack see its run as stale and
// leave the cleanup to this method.
void discover_get_config::cancel() {
  auto g = lock();
  new_run();
  done = true;
  if (!notify([this] {
        if (on_cancelled) on_cancelled();
      }))
    return;
  cleanup();
}

// The request goes out at most MAX_RESENDS + 1 times, counting the send in start(); the tick after
// the last resend fails the run. State is reset before fail(), because on_error may start another
// run whose fields must not be wiped afterwards.
int discover_get_config::start_tick() {
  if (start_resends >= MAX_RESENDS) {
    active = false;
    done = true;
    start_request.reset();
    start_resends = 0;
    awaiting_start_ = false;
    fail(4, 1);
    return -1;
  }
  ++start_resends;
  send(start_request.get());
  return 0;
}

// Covers only the wait for the first block: any block answer ends this timer, and from then on
// gap_tick() watches the transfer.
int discover_get_config::burst_tick() {
  if (burst_resends >= MAX_RESENDS) {
    active = false;
    done = true;
    burst_request.reset();
    burst_resends = 0;
    fail(4, 2);
    return -1;
  }
  ++burst_resends;
  send(burst_request.get());
  return 0;
}

// The timer is set again after each accepted block except the last, so it limits the silence
// between blocks, not the whole transfer.
int discover_get_config::gap_tick() {
  fail(4, 3);
  return -1;
}

// Returns false when the answer is not for this transfer, and true when it was taken, even if a
// handler ignored it as late or too short.
bool discover_get_config::reply(const conninfo_t& from, const uint8_t* payload, uint32_t length) {
  auto g = lock();
  if (!active || !matches(from)) return false;
  const transfer_answer a{payload, length};
  const uint64_t run = run_id();
  switch (a.opcode()) {
    case OP_GET_INIT:
      on_start_answer(from, a);
      break;
    case OP_GET_BURST:
      on_block_answer(from, a);
      break;
    case OP_GET_DONE:
      break;
    default:
      return false;
  }
  // A callback may have cancelled or restarted the run; then there is nothing left to clean.
  if (current(run) && done) cleanup();
  return true;
}

void discover_get_config::on_start_answer(const conninfo_t& from, const transfer_answer& a) {
  // A start answer counts once a run: a second one (answering a resent start request) would
  // restart the blocks already on their way.
  if (!awaiting_start_ || !a.has(0, START_ANSWER_LEN)) return;
  awaiting_start_ = false;
  timer_end(start_timer);
  if (a.result() != ERR_SUCCESS) {
    fail(3, 1, err_name(a.result()));
    return;
  }
  received = 0;
  filled_ = 0;
  size = a.be32(11);
  block_size = a.be32(15);
  // Checked before any allocation, since the size comes from the radio.
  if (size > max_size) {
    fail(1, 2);
    return;
  }
  if (size == 0) {
    // An empty configuration needs no blocks.
    finish(from);
    return;
  }
  if (block_size == 0) {
    fail(2, 3);
    return;
  }
  data.reset(new (std::nothrow) uint8_t[size]());
  if (!data) {
    fail(1, 2);
    return;
  }
  // Rounds up without a sum that could overflow: 1000 bytes in blocks of 256 give 3 + 1 = 4, and
  // 1024 bytes give exactly 4.
  block_count = size / block_size + (size % block_size ? 1 : 0);
  blocks.reset(new (std::nothrow) transfer_block_t[block_count]);
  if (!blocks) {
    fail(1, 2);
    return;
  }
  burst_request.reset(epacket_get_burst(&from));
  if (!burst_request) {
    fail(1, 3);
    return;
  }
  sleep_us(START_ANSWER_PAUSE_US);
  send(burst_request.get());
  burst_resends = 0;
  timer_begin(burst_timer, burst_period_ms, burst_period_ms, [this] { return burst_tick(); });
}

void discover_get_config::on_block_answer(const conninfo_t& from, const transfer_answer& a) {
  if (awaiting_start_ || !blocks || !a.has(0, BLOCK_HEADER_LEN)) return;
  timer_end(burst_timer);
  timer_end(gap_timer);
  const uint32_t index = a.be32(12);
  const uint32_t length = a.be32(16);
  if (index >= block_count) {
    fail(2, 1);
    return;
  }
  transfer_block_t& slot = blocks[index];
  // A nonzero length marks a filled slot. This works because rounding up leaves even the last
  // block at least one byte. A repeated block ends the run.
  if (slot.length != 0) {
    fail(2, 2);
    return;
  }
  // Every block but the last holds exactly the block size, the last one the rest: a block of
  // another length would shift every byte after it. It must also lie inside its answer.
  const uint64_t offset = uint64_t{index} * block_size;
  // With size 1000 and block size 256, index 3 has offset 768 and a share of 232. The 64-bit
  // offset keeps the product from wrapping.
  const uint64_t share = index + 1 < block_count ? block_size : size - offset;
  if (length != share || !a.has(BLOCK_HEADER_LEN, length)) {
    fail(2, 4);
    return;
  }
  slot.data.reset(new (std::nothrow) uint8_t[length]);
  if (!slot.data) {
    fail(1, 2);
    return;
  }
  std::memcpy(slot.data.get(), a.bytes + BLOCK_HEADER_LEN, length);
  slot.length = length;
  received += length;
  ++filled_;
  // size is nonzero here, as an empty configuration never gets any slots.
  const double fraction = static_cast<double>(received) / static_cast<double>(size);
  if (!notify([this, fraction] {
        if (on_progress) on_progress(fraction);
      }))
    return;
  if (filled_ == block_count) {
    finish(from);
    return;
  }
  timer_begin(gap_timer, static_cast<int64_t>(gap_timeout_ms), static_cast<int64_t>(gap_timeout_ms),
              [this] { return gap_tick(); });
}

// Joins the slots by index, so blocks may arrive in any order. The length check on each block
// makes the total equal size, which the copy into data relies on. An empty configuration still
// sends the done request and calls on_data with length 0.
bool discover_get_config::finish(const conninfo_t& from) {
  done = true;
  active = false;
  auto body = std::make_shared<std::vector<uint8_t>>();
  body->reserve(size);
  for (uint32_t i = 0; i < block_count; ++i) {
    transfer_block_t& slot = blocks[i];
    body->insert(body->end(), slot.data.get(), slot.data.get() + slot.length);
    slot.reset();
  }
  if (data && size) std::memcpy(data.get(), body->data(), size);
  epacket_ptr done_request(epacket_get_done(&from));
  if (!notify([this] {
        if (on_progress) on_progress(1.0);
      }))
    return false;
  send(done_request.get());
  done_request.reset();
  // The caller gets a copy of its own: a queued call outlives the assembly buffer.
  return notify([this, body] {
    if (on_data) on_data(body->data(), static_cast<unsigned>(body->size()));
  });
}

}  // namespace orvane
