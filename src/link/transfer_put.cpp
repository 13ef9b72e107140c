/*
 * Sends a byte buffer to the radio as a chain of requests, each kept in a resend record until its
 * answer arrives. Control alternates between reply, which routes an answer by opcode to the
 * handler for that step, and worker callbacks, which send the blocks of a burst with a pause
 * before each. Every burst ends with a question about missing blocks; a non-empty list leads to a
 * resend pass, an empty one to the next burst or the closing digest. The `state` field, the
 * pending request and the late-answer records decide together whether an answer still counts.
 */
#include "link/transfer_put.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "link/eresult.h"

namespace orvane {

const transfer_put_ops put_config_ops = {
    OP_PUT_INIT,         OP_PUT_BURST_INIT,      OP_PUT_BURST,      OP_PUT_BURST_DONE, OP_PUT_TX_DONE,
    epacket_put_burst_init, epacket_put_burst, epacket_put_burst_done, epacket_put_tx_done,
};

const transfer_put_ops put_swupdate_ops = {
    OP_SWUPDATE_INIT,  OP_SWUPDATE_BURST_INIT,      OP_SWUPDATE_BURST,      OP_SWUPDATE_BURST_DONE,
    OP_SWUPDATE_TX_DONE, epacket_swupdate_burst_init, epacket_swupdate_burst, epacket_swupdate_burst_done,
    epacket_swupdate_tx_done,
};

namespace {
constexpr uint32_t RESULT_ANSWER_LEN = EPACKET_FIELDS_OFFSET + 1;
// Byte 11 of a burst-done answer holds the count and the list follows, one byte per block index: a
// count of 3 needs an answer of at least 15 bytes.
constexpr uint32_t MISSING_LIST_OFFSET = 12;
}  // namespace

transfer_put_engine::transfer_put_engine(const conninfo_t& connection, const uint8_t* bytes, uint32_t length,
                                         bool adaptive, const transfer_put_ops& ops)
    : transfer_base(connection), adaptive_pause(adaptive), ops_(ops) {
  // With ticks on time, init goes out at 0, 5, 10, 15, 20 and 25 s and times out at 30 s. The
  // burst requests time out after 12 s, the closing digest after 42 s.
  init_retry.max_resends = 5;
  init_retry.period_ms = 5000;
  burst_init_retry.max_resends = 5;
  burst_init_retry.period_ms = 2000;
  burst_done_retry.max_resends = 5;
  burst_done_retry.period_ms = 2000;
  tx_done_retry.max_resends = 20;
  tx_done_retry.period_ms = 2000;
  // Without its bytes the transfer cannot start; start reports that as a local failure.
  data.reset(new (std::nothrow) uint8_t[length ? length : 1]);
  if (data) {
    size = length;
    if (length && bytes) std::memcpy(data.get(), bytes, length);
  }
}

transfer_put_engine::~transfer_put_engine() { shutdown(); }

void transfer_put_engine::shutdown() {
  auto g = lock();
  // release takes the lock that is already held here, so the lock must be re-entrant.
  release();
  retire();
  on_progress = nullptr;
  on_status = nullptr;
  on_error = nullptr;
  on_started = nullptr;
  on_cancelled = nullptr;
  on_finished = nullptr;
}

// Kind 1 is a request or buffer that could not be made, 3 a result the radio refused with, 4 a
// time-out. The run is marked ended before the callback is told. Workers must return at once when
// this gives false.
bool transfer_put_engine::fail(int kind, int step, const std::string& text) {
  done = true;
  active = false;
  state = 8;
  // Nothing more goes to the radio once the run has failed.
  retry_end(init_retry);
  retry_end(burst_init_retry);
  retry_end(burst_done_retry);
  retry_end(tx_done_retry);
  return notify([this, kind, step, text] {
    if (on_error) on_error(kind, step, text.c_str());
  });
}

void transfer_put_engine::retry_end(retry_t& r) {
  // The timer goes first because its tick sends the request. This can run inside that very tick,
  // when retry_tick gives up and calls fail.
  timer_end(r.timer);
  r.request.reset();
}

// Takes ownership of the request. The late-answer record is kept from earlier rounds on purpose:
// answers to their copies may still arrive and must be told apart from this round's.
void transfer_put_engine::retry_begin(retry_t& r, epacket* request, int timeout_step, bool stamp, bool timer_first) {
  retry_end(r);
  r.request.reset(request);
  r.resends = 0;
  r.timeout_step = timeout_step;
  // Resends do not stamp again, so a round trip is measured from the first copy.
  if (stamp) sent_at_ms = now_ms();
  r.late.copy_sent(now_ms());
  if (!timer_first) send(r.request.get());
  timer_from(r, static_cast<int64_t>(r.period_ms));
  if (timer_first) send(r.request.get());
}

// Moves only the next tick; later ones follow at the normal period. With a copy sent at 0, a 2000
// ms period and owed answers settled at 900, an unsure answer at 300 arms a 600 ms delay, giving
// ticks at 900 and 2900.
void transfer_put_engine::timer_from(retry_t& r, int64_t delay_ms) {
  retry_t* rp = &r;
  r.next_tick_ms = now_ms() + static_cast<uint64_t>(delay_ms);
  const auto period = static_cast<int64_t>(r.period_ms);
  timer_begin(r.timer, delay_ms, period, [this, rp] { return retry_tick(*rp, rp->timeout_step); });
}

int transfer_put_engine::retry_tick(retry_t& r, int timeout_step) {
  // A limit of 0 resends for ever. Returning -1 ends the timer, 0 keeps it running.
  if (r.max_resends != 0 && r.resends >= r.max_resends) {
    fail(4, timeout_step);
    return -1;
  }
  if (r.max_resends != 0) ++r.resends;
  r.next_tick_ms = now_ms() + r.period_ms;
  r.late.copy_sent(now_ms());
  send(r.request.get());
  return 0;
}

bool transfer_put_engine::current_answer(retry_t& r, answer_is verdict) {
  switch (verdict) {
    case answer_is::current:
      return true;
    case answer_is::owed:
      // The radio is answering: an owed answer does not use up one of the current request's
      // resends, so answers owed to copies that were lost cannot run it into its time-out.
      if (r.resends > 0) --r.resends;
      return false;
    case answer_is::repeat:
      return false;
    case answer_is::unsure:
      // Ask again as soon as no owed copy can answer any more, when that comes before the next tick.
      if (r.request) {
        const uint64_t at = r.late.settled_at(window), now = now_ms();
        if (at > now && at < r.next_tick_ms) timer_from(r, static_cast<int64_t>(at - now));
      }
      return false;
  }
  return false;
}

void transfer_put_engine::stop_all() {
  retry_end(init_retry);
  retry_end(burst_init_retry);
  retry_end(burst_done_retry);
  retry_end(tx_done_retry);
  timer_end(burst_timer);
  timer_end(resend_timer);
  {
    std::lock_guard<std::mutex> b(blocks_lock);
    for (auto& slot : blocks) slot.reset();
  }
  burst_buffer.reset();
}

// Drops the body as well, so a later start on this object fails with kind 1, step 1.
void transfer_put_engine::release() {
  auto g = lock();
  stop_all();
  data.reset();
}

void transfer_put_engine::start() {
  auto g = lock();
  rtt_ms = 0;
  sent_at_ms = 0;
  burst_buffer.reset();
  burst_length = 0;
  burst_blocks = 0;
  missing_count = 0;
  sent = 0;
  digest.reset();
  for (retry_t* r : {&init_retry, &burst_init_retry, &burst_done_retry, &tx_done_retry}) r->late.reset();
  window = answer_window_t();
  // Two resend periods, here 4000 ms, is how long an old copy is taken to be answerable until a
  // real delay has been seen.
  window.unknown_hi_ms = 2 * std::max(burst_init_retry.period_ms, burst_done_retry.period_ms);
  burst_done_stalls = 0;
  listed = false;
  if (done || active) stop_all();
  new_run();
  done = false;
  active = true;
  if (!notify([this] {
        if (on_started) on_started();
      }))
    return;
  // Fixed for the run, so that block offsets and burst sizes agree from the first burst to the
  // last.
  max_burst_blocks = geometry_.max_burst_blocks;
  block_size = geometry_.block_size;
  // The geometry can switch the adaptive pause on but never off.
  if (geometry_.adaptive) adaptive_pause = true;
  epacket* request = data ? build_init_() : nullptr;
  if (!request) {
    fail(1, 1);
    return;
  }
  state = 2;
  retry_begin(init_retry, request, 1, false, false);
}

// Cuts the next burst from `sent` onwards. With 255 blocks of 1024, a body of 600000 bytes gives
// two bursts of 261120 and a last one of 77760: 75 full blocks and one of 960. An empty body gives
// a burst of 0 blocks and still goes through every step. The count travels in one byte, so
// max_burst_blocks must not exceed 255.
epacket* transfer_put_engine::make_burst() {
  const uint32_t left = size - sent;
  burst_blocks = std::min(left / block_size + (left % block_size ? 1u : 0u), max_burst_blocks);
  burst_length = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{burst_blocks} * block_size, left));
  burst_buffer.reset(new (std::nothrow) uint8_t[burst_length ? burst_length : 1]());
  if (!burst_buffer || !data) return nullptr;
  if (burst_length) std::memcpy(burst_buffer.get(), data.get() + sent, burst_length);
  return ops_.burst_init(&conn, static_cast<uint8_t>(burst_blocks));
}

void transfer_put_engine::measure_rtt() {
  const uint64_t now = static_cast<uint64_t>(steady_ms());
  rtt_ms = std::min(now - sent_at_ms, MAX_RTT_MS);
}

int64_t transfer_put_engine::block_pause() const {
  // Half the round trip, in microseconds: 80 ms gives 40000. The cap in measure_rtt keeps the
  // pause at 350000 or less.
  return adaptive_pause ? static_cast<int64_t>(rtt_ms * 1000 / 2) : BLOCK_PAUSE_US;
}

// True means the packet belonged to this transfer, even when it was stale or too short to act on.
// Block answers are taken without effect: only the burst-done list tells what arrived.
bool transfer_put_engine::reply(const conninfo_t& from, const uint8_t* payload, uint32_t length) {
  auto g = lock();
  if (!active || !matches(from)) return false;
  const transfer_answer a{payload, length};
  const int op = a.opcode();
  const uint64_t run = run_id();
  if (op < 0) return false;
  // Answers too short for their fields are taken and ignored: the resends recover.
  const bool full = a.has(0, RESULT_ANSWER_LEN);
  if (op == ops_.op_init) {
    if (full) on_init_answer(a);
  } else if (op == ops_.op_burst_init) {
    if (full) on_burst_init_answer(a);
  } else if (op == ops_.op_block) {
  } else if (op == ops_.op_burst_done) {
    on_burst_done_answer(from, a);
  } else if (op == ops_.op_tx_done) {
    if (full) on_tx_done_answer(a);
  } else {
    return false;
  }
  // The run id was read before the handler ran. If another run has begun since, its body and
  // timers must not be released here.
  if (current(run) && done) release();
  return true;
}

void transfer_put_engine::on_init_answer(const transfer_answer& a) {
  // Only the answer to the init request acts; a late copy must not restart the bursts.
  if (state != 2) return;
  init_retry.late.end_round(now_ms(), {}, window);  // the link's first answer delay
  retry_end(init_retry);
  const int result = a.result();
  if (const int step = init_failure_(result)) {
    fail(3, step, err_name(result));
    return;
  }
  epacket* request = make_burst();
  if (!request) {
    fail(1, 2);
    return;
  }
  // State 3 waits for the first burst's announcement to be answered; later bursts wait for theirs
  // in state 4.
  state = 3;
  retry_begin(burst_init_retry, request, 2, true, true);
}

void transfer_put_engine::on_burst_init_answer(const transfer_answer& a) {
  // A late answer to a copy of an earlier burst's announcement must not start this burst's blocks
  // before the radio has taken the announcement.
  if (!current_answer(burst_init_retry, burst_init_retry.late.take(now_ms(), {}, window))) return;
  if (state >= 5 || !burst_init_retry.request) return;
  burst_init_retry.late.end_round(now_ms(), {}, window);
  state = 5;
  retry_end(burst_init_retry);
  measure_rtt();
  if (a.result() != ERR_SUCCESS) {
    fail(3, 3, err_name(a.result()));
    return;
  }
  // The blocks go out from a worker because each one is preceded by a sleep, which must not hold
  // up the caller of reply.
  worker_begin(burst_timer, [this](const worker_lock& relock) { send_burst(relock); });
}

void transfer_put_engine::on_burst_done_answer(const conninfo_t& from, const transfer_answer& a) {
  if (!a.has(0, MISSING_LIST_OFFSET)) return;
  const uint8_t n = a.u8(11);
  if (!a.has(MISSING_LIST_OFFSET, n)) return;  // the list runs past the answer
  measure_rtt();
  const uint8_t* list = a.bytes + MISSING_LIST_OFFSET;
  // A list naming a block this burst does not have, or one the radio had already, is stale or
  // damaged: only the timer asks again, so a radio that keeps sending it runs into the time-out.
  const uint8_t* asked_end = missing + (listed ? missing_count : 0);
  for (uint8_t i = 0; i < n; ++i)
    if (list[i] >= burst_blocks || (listed && std::find(static_cast<const uint8_t*>(missing), asked_end, list[i]) == asked_end)) return;
  // The result and the whole list identify the answer, so an owed answer from an earlier round is
  // confused with this one only if it names the same blocks.
  const std::string_view said(reinterpret_cast<const char*>(a.bytes) + EPACKET_FIELDS_OFFSET,
                              MISSING_LIST_OFFSET - EPACKET_FIELDS_OFFSET + n);
  if (!current_answer(burst_done_retry, burst_done_retry.late.take(now_ms(), said, window))) return;
  if (state != 5 || !burst_done_retry.request) return;
  burst_done_retry.late.end_round(now_ms(), said, window);
  retry_end(burst_done_retry);
  // A round that finds no block more than the one before counts against the resend limit.
  const bool progress = n == 0 || n < (listed ? missing_count : burst_blocks);
  if (!progress && ++burst_done_stalls > burst_done_retry.max_resends && burst_done_retry.max_resends != 0) {
    fail(4, 3);
    return;
  }
  std::memset(missing, 0, sizeof missing);
  std::memcpy(missing, list, n);
  missing_count = n;
  listed = n > 0;
  if (a.result() != ERR_SUCCESS) {
    fail(3, 4, err_name(a.result()));
    return;
  }
  if (n > 0) {
    worker_begin(resend_timer, [this](const worker_lock& relock) { resend_missing(relock); });
    return;
  }
  {
    // Each burst is hashed once, in block order, when the radio reports nothing missing. Hashing
    // earlier or after a resend pass would break the digest of the body.
    std::lock_guard<std::mutex> b(blocks_lock);
    for (uint32_t i = 0; i < burst_blocks; ++i) digest.update(blocks[i].data.get(), blocks[i].length);
  }
  state = 4;
  sent += burst_length;
  burst_done_stalls = 0;
  if (sent < size) {
    epacket* request = make_burst();
    if (!request) {
      fail(1, 3);
      return;
    }
    retry_begin(burst_init_retry, request, 2, true, true);
    return;
  }
  const std::string hex = digest.hex();
  epacket* request = ops_.tx_done(&from, hex.data(), static_cast<uint32_t>(hex.size()));
  if (!request) {
    fail(1, 4);
    return;
  }
  retry_begin(tx_done_retry, request, 4, true, false);
}

void transfer_put_engine::on_tx_done_answer(const transfer_answer& a) {
  // State 4 is also the wait for a later burst's announcement, so the pending request is what
  // shows that the digest was sent.
  if (state != 4 || !tx_done_retry.request) return;
  tx_done_retry.late.end_round(now_ms(), {}, window);
  retry_end(tx_done_retry);
  done = true;
  active = false;
  const int result = a.result();
  if (result != ERR_SUCCESS) {
    state = 8;
    const std::string name = err_name(result);
    notify([this, name] {
      if (on_error) on_error(3, 5, name.c_str());
    });
    return;
  }
  state = 6;
  notify([this] {
    if (on_finished) on_finished();
  });
}

void transfer_put_engine::abort(bool notify_caller, bool tell_radio) {
  auto g = lock();
  // The old run is ended before anything is released. The abort digest is then sent once, without
  // a resend record, and its answer is refused by reply because `active` is false.
  new_run();
  done = true;
  active = false;
  release();
  if (tell_radio) {
    epacket_ptr request(ops_.tx_done(&conn, TRANSFER_ABORT_DIGEST, 32));
    if (request) {
      state = 7;
      send(request.get());
    }
  }
  if (notify_caller) notify([this] {
      if (on_cancelled) on_cancelled();
    });
}

epacket* transfer_put_engine::block_request(uint32_t index) {
  std::lock_guard<std::mutex> b(blocks_lock);
  const transfer_block_t& slot = blocks[index];
  return ops_.block(&conn, static_cast<uint8_t>(index), slot.data.get(), static_cast<uint16_t>(slot.length));
}

bool transfer_put_engine::pause_then_send(lock_t& held, const worker_lock& relock, const epacket* request) {
  const int64_t pause = block_pause();
  // Replies and abort can get in during the sleep, so `done` is read again before sending. True
  // with `done` set still means the lock is held and the caller may clean up.
  held.unlock();
  sleep_us(pause);
  if (!relock(held)) return false;
  if (!done) send(request);
  return true;
}

void transfer_put_engine::send_burst(const worker_lock& relock) {
  lock_t g;
  if (!relock(g)) return;
  const uint32_t count = burst_blocks;
  for (uint32_t i = 0; i < count && !done; ++i) {
    uint32_t length = block_size;
    // Only a block that would run past the end is shortened. At 522240 sent of 600000, block 75
    // would end at 600064, so it gets 77760 % 1024 = 960 bytes. The 64-bit sums cannot wrap.
    if (uint64_t{sent} + uint64_t{i + 1} * block_size > size) length = (size - sent) % block_size;
    {
      std::lock_guard<std::mutex> b(blocks_lock);
      transfer_block_t& slot = blocks[i];
      // The copy stays in its slot after sending, for resend_missing and for the digest.
      slot.reset();
      slot.data.reset(new (std::nothrow) uint8_t[length ? length : 1]());
      if (slot.data) {
        slot.length = length;
        std::memcpy(slot.data.get(), burst_buffer.get() + uint64_t{i} * block_size, length);
      }
    }
    epacket_ptr request(blocks[i].data ? block_request(i) : nullptr);
    if (!request) {
      if (!fail(1, 7)) return;
      break;
    }
    if (!pause_then_send(g, relock, request.get())) return;
    if (done) break;
    // Progress counts bytes sent, not bytes confirmed, and does not move during resend passes.
    const uint64_t through = uint64_t{sent} + uint64_t{i} * block_size + length;
    const std::string status = through < size ? "bytes left to send: " + std::to_string(size - through)
                                              : "last block: " + std::to_string(length);
    const double fraction = size ? static_cast<double>(through) / static_cast<double>(size) : 1.0;
    if (!notify([this, status] {
          if (on_status) on_status(status.c_str());
        }))
      return;
    if (!notify([this, fraction] {
          if (on_progress) on_progress(fraction);
        }))
      return;
  }
  after_sending(g, 8);
}

void transfer_put_engine::resend_missing(const worker_lock& relock) {
  lock_t g;
  if (!relock(g)) return;
  // Our own copy: an answer handled meanwhile may rewrite the list.
  const std::vector<uint8_t> list(missing, missing + missing_count);
  for (const uint8_t index : list) {
    if (done) break;
    if (index >= burst_blocks) continue;  // not a block of this burst
    epacket_ptr request(block_request(index));
    if (!request) {
      if (!fail(1, 5)) return;
      break;
    }
    if (!pause_then_send(g, relock, request.get())) return;
    if (done) break;
  }
  after_sending(g, 6);
}

void transfer_put_engine::after_sending(lock_t& held, int step) {
  (void)held;
  epacket* request = done ? nullptr : ops_.burst_done(&conn);
  if (!request) {
    if (!fail(1, step)) return;
  } else {
    retry_begin(burst_done_retry, request, 3, true, false);
    // Rounds that found nothing more have used up resends already.
    if (step == 6) burst_done_retry.resends = std::min<uint64_t>(burst_done_stalls, burst_done_retry.max_resends);
  }
  if (done) release();
}

}  // namespace orvane
