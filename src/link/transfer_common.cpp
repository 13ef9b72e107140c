/*
 * Sends finished packets, computes MD5 digests and keeps delayed work from touching a transfer
 * that has ended. Timers, workers and callbacks each hold a weak reference to the shared anchor;
 * to use the transfer they lock the anchor's mutex and compare an epoch or run number taken when
 * they were set up. Ending or restarting changes that number, so older work gives up.
 */
#include "link/transfer_common.h"

#include <tomcrypt.h>

#include <cerrno>

#include "link/eadapter.h"

namespace orvane {

std::string transfer_send_conn(const conninfo_t& conn, const epacket* pkt) {
  if (!pkt) return {};
  // The builders already framed the packet for this connection.
  epacket view{};
  // A null connection makes this a plain copy of length and pointer; passing conn would put a
  // second Ethernet header in front on a raw connection.
  epacket_wrap_ethernet(nullptr, pkt, &view);
  if (conn.is_udp) {
    if (udp_send_all(conn.sock, conn.ipv4, conn.port, view.data, view.length) >= 0) return {};
    return udp_refused_text(conn.ipv4, conn.port, errno);
  }
  std::string refused;
  if (conn.adapter && conn.adapter->owner &&
      conn.adapter->owner->send(conn.device, conn.peer_mac, view.data, view.length, &refused) == -1)
    return "on " + refused;
  return {};
}

uint32_t transfer_answer::be32(uint32_t offset) const {
  // Zero also stands for missing bytes, so a caller that must tell the two apart has to ask has()
  // first.
  if (!has(offset, 4)) return 0;
  const uint8_t* p = bytes + offset;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Defined here so that the header needs no tomcrypt types; the destructor is defaulted below it
// because unique_ptr must see the complete type.
struct transfer_md5::state {
  hash_state md;
};

transfer_md5::transfer_md5() : state_(std::make_unique<state>()) { reset(); }
transfer_md5::~transfer_md5() = default;

void transfer_md5::reset() { md5_init(&state_->md); }

void transfer_md5::update(const uint8_t* bytes, size_t length) {
  if (bytes && length) md5_process(&state_->md, bytes, static_cast<unsigned long>(length));
}

std::string transfer_md5::hex() {
  unsigned char sum[16];
  md5_done(&state_->md, sum);
  static const char digits[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    // High digit first: 0xA7 becomes "a7".
    out[2 * i] = digits[sum[i] >> 4];
    out[2 * i + 1] = digits[sum[i] & 15];
  }
  return out;
}

std::string md5_hex(const uint8_t* bytes, size_t length) {
  transfer_md5 md;
  md.update(bytes, length);
  return md.hex();
}

transfer_base::transfer_base(const conninfo_t& connection)
    : conn(connection), anchor_(std::make_shared<detail::transfer_anchor>()) {}

transfer_base::~transfer_base() {
  std::lock_guard<std::recursive_mutex> g(anchor_->mutex);
  anchor_->alive = false;
}

void transfer_base::send(const epacket* pkt) {
  if (!pkt) return;
  ++requests_sent;
  const std::string why = sender ? sender(conn, pkt) : transfer_send_conn(conn, pkt);
  if (why.empty()) return;
  // Paced sends run without the lock; the bookkeeping takes it.
  std::lock_guard<std::recursive_mutex> g(anchor_->mutex);
  // The run is compared too, so the same text is reported again after a restart.
  const bool told = why == refused_ && refused_run_ == anchor_->run;
  refused_ = why;
  refused_run_ = anchor_->run;
  if (told || !on_refused) return;
  notify([this, why] {
    if (on_refused) on_refused(why);
  });
}

std::string transfer_base::last_refused() const {
  std::lock_guard<std::recursive_mutex> g(anchor_->mutex);
  return refused_;
}

void transfer_base::timer_begin(transfer_timer_t& t, int64_t delay_ms, int64_t interval_ms, std::function<int()> fn) {
  const uint64_t epoch = ++t.epoch_;
  std::weak_ptr<detail::transfer_anchor> weak = anchor_;
  transfer_timer_t* tp = &t;
  timer_start(&t.state_, delay_ms, interval_ms, [weak, tp, epoch, fn = std::move(fn)]() -> int {
    const anchor_ptr a = weak.lock();
    if (!a) return -1;
    std::lock_guard<std::recursive_mutex> g(a->mutex);
    // alive is tested first because tp points into the transfer and may dangle once that is gone.
    if (!a->alive || tp->epoch_ != epoch) return -1;
    return fn();
  });
}

void transfer_base::timer_end(transfer_timer_t& t) {
  // Ticks read epoch_ under the mutex and it is not atomic, so the caller must hold the lock.
  ++t.epoch_;
  timer_stop(&t.state_);
}

void transfer_base::worker_begin(transfer_timer_t& t, std::function<void(const worker_lock&)> fn) {
  const uint64_t epoch = ++t.epoch_;
  std::weak_ptr<detail::transfer_anchor> weak = anchor_;
  transfer_timer_t* tp = &t;
  timer_start(&t.state_, 0, 0, [weak, tp, epoch, fn = std::move(fn)]() -> int {
    const anchor_ptr a = weak.lock();
    if (!a) return -1;
    // Captures a by reference, so it works only while fn is running and must not be kept.
    const worker_lock relock = [&a, tp, epoch](lock_t& held) {
      held = lock_t(a->mutex);
      if (a->alive && tp->epoch_ == epoch) return true;
      held.unlock();
      return false;
    };
    fn(relock);
    return -1;
  });
}

bool transfer_base::notify(std::function<void()> call) {
  // This copy keeps the anchor alive if an inline call destroys the transfer; after the call only
  // a may be used, not members.
  const anchor_ptr a = anchor_;
  const uint64_t run = a->run;
  std::weak_ptr<detail::transfer_anchor> weak = a;
  auto wrapped = [weak, run, call = std::move(call)] {
    const anchor_ptr held = weak.lock();
    if (!held) return;
    std::lock_guard<std::recursive_mutex> g(held->mutex);
    if (!held->alive || held->run != run) return;
    call();
  };
  if (sink)
    sink(std::move(wrapped));
  else
    wrapped();
  return a->alive && a->run == run;
}

}  // namespace orvane
