#include "ping_engine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

#include "common/eaddr.h"
#include "common/estring.h"

using orvane::str_format;

namespace {

constexpr int64_t FAR_AWAY = INT64_MAX;

// <linux/icmp.h> clashes with <net/if.h>; the raw socket filter of linux/icmp.h.
constexpr int RAW_ICMP_FILTER = 1;
constexpr uint32_t ICMP_TYPE_ECHOREPLY = 0;
struct raw_icmp_filter {
  uint32_t data;
};

// a + ms * 1000 without overflow.
int64_t add_ms(int64_t at_us, uint64_t ms) {
  if (ms > static_cast<uint64_t>((FAR_AWAY - at_us) / 1000)) return FAR_AWAY;
  return at_us + static_cast<int64_t>(ms) * 1000;
}

void put_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A wall time in us since 1970 as seconds and microseconds.
orvane::time_of_day_t time_of_day_of_us(uint64_t us) {
  return {static_cast<uint32_t>(us / 1000000), static_cast<uint32_t>(us % 1000000)};
}

int64_t wall_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A reply came after its request left: at least 1 us, whatever the clock's resolution or a step.
uint64_t round_trip_us(int64_t sent_ns, int64_t arrived_ns) {
  return static_cast<uint64_t>(std::max<int64_t>(1, (arrived_ns - sent_ns + 999) / 1000));
}

int64_t timeout_ns(const ping_settings_t& st) {
  return static_cast<int64_t>(std::min<uint64_t>(st.timeout, INT64_MAX / 2000000)) * 1000000;
}

// The inner delay in us, bounded so that a steady time plus it cannot overflow.
int64_t inner_delay_us(const ping_settings_t& st) {
  return static_cast<int64_t>(std::min<uint64_t>(st.inner_delay, INT64_MAX / 4));
}

// Under the session lock: a send decided now, to go once its inner delay is over; its time.
int64_t send_queue(session_t& s) {
  const int64_t at = orvane::steady_us() + inner_delay_us(s.settings);
  s.sends_at.push_back(at);
  return at;
}

// A dotted number with a part that has a leading 0: the conversion would read it in octal.
bool octal_part(const std::string& text) {
  if (text.find_first_not_of("0123456789.") != std::string::npos) return false;
  for (const std::string& p : orvane::str_split(text, ".", 0))
    if (p.size() > 1 && p[0] == '0') return true;
  return false;
}

bool same_stamp(const orvane::time_of_day_t& a, const orvane::time_of_day_t& b) {
  return a.seconds == b.seconds && a.microseconds == b.microseconds;
}

// Under the session lock: an answered request leaves the pending list; a late copy of its
// reply is still known.
void remember_answered(session_t& s, const ping_request_t& r) {
  s.answered[s.answered_count++ % session_t::ANSWERED_KEPT] = {r.ident, r.seq, r.stamp};
}

// Under the session lock: every try of a counted run has its outcome.
bool all_counted(const session_t& s) {
  return !s.settings.continuous && s.received + s.lost + s.failed >= s.settings.count;
}

std::string read_small_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The friendly name: ifalias when set, else the device name; bytes kept.
std::string friendly_name(const std::string& dev) {
  std::string alias = read_small_file("/sys/class/net/" + dev + "/ifalias");
  while (!alias.empty() && (alias.back() == '\n' || alias.back() == '\r')) alias.pop_back();
  return alias.empty() ? dev : alias;
}

void copy_name(char (&to)[256], const std::string& from) {
  const std::size_t n = std::min<std::size_t>(from.size(), sizeof to - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

int open_icmp_socket(uint32_t ip) {
  const int sock = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (sock < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  // A raw ICMP socket sees every ICMP message to its address: echo replies only.
  raw_icmp_filter filter{};
  filter.data = ~(1U << ICMP_TYPE_ECHOREPLY);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::setsockopt(sock, SOL_RAW, RAW_ICMP_FILTER, &filter, sizeof filter) != 0) {
    ::close(sock);
    return -1;
  }
  // Many targets' replies arrive on one socket in bursts: room for a few thousand of them.
  const int room = 4 << 20;
  if (::setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
    ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  // The kernel's arrival time of each reply: round trips do not include the receiver's wake-up.
  const int on = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  return sock;
}

}  // namespace

// ---------------------------------------------------------------- wire format

uint16_t icmp_checksum(const void* data, std::size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  while (length > 1) {
    uint16_t word;
    std::memcpy(&word, p, 2);
    sum += word;
    p += 2;
    length -= 2;
  }
  if (length) sum += *p;
  while (sum >> 16) sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<uint16_t>(~sum);
}

bool icmp_echo_build(uint8_t* out, std::size_t out_size, uint16_t ident, uint16_t seq, const orvane::time_of_day_t& now,
                     uint64_t size, bool rand_data) {
  if (size < 4 || size > 1450 || out_size < 16 + size) return false;
  out[0] = 8;
  out[1] = 0;
  out[2] = out[3] = 0;
  std::memcpy(out + 4, &ident, 2);
  std::memcpy(out + 6, &seq, 2);
  put_le32(out + 8, now.seconds);
  put_le32(out + 12, now.microseconds);
  for (uint64_t i = 0; i < size; ++i)
    out[16 + i] = rand_data ? static_cast<uint8_t>(std::rand()) : static_cast<uint8_t>(i % 256);
  const uint16_t sum = icmp_checksum(out, 16 + size);
  std::memcpy(out + 2, &sum, 2);
  return true;
}

bool icmp_reply_parse(const uint8_t* data, std::size_t length, icmp_reply_t* out) {
  if (!data || length < 20) return false;
  const std::size_t ihl = static_cast<std::size_t>(data[0] & 0x0F) * 4;
  if (ihl < 20 || length < ihl + 8) return false;
  if (data[9] != 1) return false;
  std::memcpy(&out->ident, data + ihl + 4, 2);
  std::memcpy(&out->seq, data + ihl + 6, 2);
  out->stamped = length >= ihl + 16;
  out->stamp = out->stamped ? orvane::time_of_day_t{get_le32(data + ihl + 8), get_le32(data + ihl + 12)}
                            : orvane::time_of_day_t{};
  return true;
}

// ---------------------------------------------------------------- routes

std::vector<route_t> route_table_parse(const std::string& text) {
  std::vector<route_t> routes;
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::istringstream f(line);
    std::string dev, dest, gateway, flags, refcnt, use, metric, mask;
    if (!(f >> dev >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    auto hex = [](const std::string& s, uint32_t* v) {
      if (s.empty() || s.size() > 8 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
      *v = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
      return true;
    };
    route_t r;
    if (!hex(dest, &r.dest) || !hex(gateway, &r.gateway) || !hex(mask, &r.mask)) continue;
    r.ifindex = dev.size() < IF_NAMESIZE ? ::if_nametoindex(dev.c_str()) : 0;
    routes.push_back(r);
  }
  return routes;
}

std::vector<route_t> print_route_table(const std::string& path) {
  std::vector<route_t> routes = route_table_parse(read_small_file(path));
  std::printf("Destination     Gateway         Netmask         Index\n");
  std::printf("--------------- --------------- --------------- -------\n");
  for (const route_t& r : routes)
    std::printf("%-15s %-15s %-15s %lu\n", orvane::ip_u32_to_text(r.dest).c_str(),
                orvane::ip_u32_to_text(r.gateway).c_str(), orvane::ip_u32_to_text(r.mask).c_str(),
                static_cast<unsigned long>(r.ifindex));
  std::printf("\n");
  std::fflush(stdout);
  return routes;
}

// ---------------------------------------------------------------- engine

ping_engine::ping_engine() { wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

ping_engine::~ping_engine() {
  ping_close();
  for (auto& a : adapters)
    for (auto& i : a->ifaces)
      for (auto& ad : i.addrs)
        if (ad.sock >= 0) ::close(ad.sock);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ping_engine::local_ipv4_list() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    const int err = errno;
    std::printf("Call to GetAdaptersAddresses failed with error: %d\n", err);
    std::printf("\tError: %s", std::strerror(err));
    std::fflush(stdout);
    return;
  }
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (ifaddrs* dev = list; dev; dev = dev->ifa_next) {
    if (!dev->ifa_addr || dev->ifa_addr->sa_family != AF_PACKET || !dev->ifa_name) continue;
    const std::string name = dev->ifa_name;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(dev->ifa_addr);
    if ((dev->ifa_flags & IFF_LOOPBACK) || !(dev->ifa_flags & IFF_RUNNING) || ll->sll_halen != 6) continue;
    std::vector<const ifaddrs*> v4;
    for (ifaddrs* a = list; a; a = a->ifa_next)
      if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && a->ifa_name && name == a->ifa_name) v4.push_back(a);
    if (v4.empty()) continue;

    auto adapter = std::make_unique<local_adapter_t>();
    local_iface_t& f = adapter->ifaces.emplace_back();
    f.index = ::if_nametoindex(name.c_str());
    copy_name(f.guid, name);
    copy_name(f.name, friendly_name(name));
    std::memcpy(f.mac, ll->sll_addr, 6);
    std::printf("index     = %u\n", f.index);
    std::printf("guid      = %s\n", f.guid);
    std::printf("name      = %s\n", f.name);
    std::printf("MAC       = ");
    for (int i = 0; i < 5; ++i) std::printf("%.2X:", f.mac[i]);
    std::printf("%.2X\n", f.mac[5]);
    for (const ifaddrs* a : v4) {
      local_addr_t& ad = f.addrs.emplace_back();
      ad.ip = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
      if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr && a->ifa_broadaddr->sa_family == AF_INET)
        ad.broadcast = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
      if (a->ifa_netmask && a->ifa_netmask->sa_family == AF_INET)
        ad.netmask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
      std::printf("ip        = %s\n", orvane::ip_u32_to_text(ad.ip).c_str());
      std::printf("broadcast = %s\n", orvane::ip_u32_to_text(ad.broadcast).c_str());
      std::printf("netmask   = %s\n", orvane::ip_u32_to_text(ad.netmask).c_str());
      ad.sock = open_icmp_socket(ad.ip);
    }
    ifreq req{};
    std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", name.c_str());
    if (probe >= 0 && ::ioctl(probe, SIOCGIFMTU, &req) == 0) f.mtu = static_cast<uint16_t>(req.ifr_mtu);
    adapter->valid = true;
    std::printf("mtu       = %d\n", static_cast<int>(f.mtu));
    std::printf("\n");
    adapters.push_back(std::move(adapter));
  }
  if (probe >= 0) ::close(probe);
  ::freeifaddrs(list);
  std::fflush(stdout);
}

int ping_engine::icmp_echo_send(session_t& s) {
  if (s.settings.inner_delay) orvane::sleep_us(inner_delay_us(s.settings));
  std::lock_guard lk(s.lock);
  return echo_send(s, false);
}

// The identifier is the first draw after seeding with the whole seconds, so it is one value per
// second: seeding (costly, and serialised inside the C library) happens once per second.
uint16_t ping_engine::echo_ident(time_t now) {
  std::lock_guard g(ident_lock_);
  if (now != ident_second_) {
    std::srand(static_cast<unsigned>(now));
    ident_ = static_cast<uint16_t>(std::rand() & 0xFFFF);
    ident_second_ = now;
  }
  return ident_;
}

// Under the session lock. From the loop the TTL is set only when it differs from the socket's last.
int ping_engine::echo_send(session_t& s, bool loop) {
  ping_request_t r;
  uint8_t msg[ICMP_MESSAGE_MAX];
  r.ident = htons(echo_ident(std::time(nullptr)));
  ++s.seq;
  r.seq = htons(s.seq);
  orvane::time_of_day_t now{};
  orvane::get_time_of_day(&now);
  r.stamp = now;
  if (!icmp_echo_build(msg, sizeof msg, r.ident, r.seq, now, s.settings.size, s.settings.rand_data)) {
    send_failed(s, "size", EINVAL);
    return -1;
  }
  const int sock = s.adapter && s.iface < s.adapter->ifaces.size() && s.addr < s.adapter->ifaces[s.iface].addrs.size()
                       ? s.adapter->ifaces[s.iface].addrs[s.addr].sock
                       : -1;
  const int ttl = static_cast<int>(std::min<uint64_t>(s.settings.ttl, 255));
  const bool cached = loop && sock >= 0 && static_cast<std::size_t>(sock) < ttl_set_.size() && ttl_set_[sock] == ttl;
  if (!cached) {
    if (::setsockopt(sock, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
      send_failed(s, "setsockopt(IP_TTL)", errno);
      return -1;
    }
    if (loop) {
      if (ttl_set_.size() <= static_cast<std::size_t>(sock)) ttl_set_.resize(static_cast<std::size_t>(sock) + 1, -1);
      ttl_set_[sock] = ttl;
    }
  }
  r.status = 2;
  r.received_us = 0;
  r.sent_wall_ns = wall_ns();
  r.sent_us = static_cast<uint64_t>(r.sent_wall_ns / 1000);
  r.sent_steady_us = orvane::steady_us();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = s.target;
  const ssize_t n = ::sendto(sock, msg, 16 + s.settings.size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (n < 0) {
    send_failed(s, "sendto", errno);
    return -1;
  }
  s.pending.push_back(r);
  ++s.sent;
  return static_cast<int>(n);
}

// Under the session lock. A request that never left is neither sent nor lost: the row keeps its
// state and the report does not count it. Its record only paces the next try (interval) and
// counts towards the run's end, so a target that cannot send still finishes.
void ping_engine::send_failed(session_t& s, const char* what, int err) {
  if (!s.error_printed) {
    s.error_printed = true;
    std::printf("ping %s: %s: %s\n", orvane::ip_u32_to_text(s.target).c_str(), what, std::strerror(err));
    std::fflush(stdout);
  }
  ping_request_t r;
  r.status = 5;
  r.sent_us = static_cast<uint64_t>(orvane::time_us());
  r.sent_steady_us = orvane::steady_us();
  r.seq = htons(s.seq);
  ++s.failed;
  s.pending.push_back(r);
}

// Under the session lock.
void ping_engine::duplicate(session_t& s) {
  ++s.duplicates;
  mark_changed(s);
}

void ping_engine::mark_lost(session_t& s, ping_request_t& r) {
  r.lost = true;
  r.lost_us = static_cast<uint64_t>(orvane::time_us());
  ++s.lost;
  {
    std::lock_guard g(s.last.lock);
    s.last.status = 4;
    s.last.lost = s.lost;
    s.last.rtt_us = static_cast<uint64_t>(std::max<int64_t>(0, orvane::steady_us() - r.sent_steady_us));
  }
  mark_changed(s);
}

// Under the session lock. Sends decided but still in their inner delay count as made.
bool ping_engine::more_to_send(session_t& s) {
  return s.settings.continuous || s.sent + s.failed + s.sends_at.size() < s.settings.count;
}

// Under the session lock: the send goes once its inner delay is over.
void ping_engine::send_next(session_t& s) {
  if (more_to_send(s)) send_queue(s);
}

// Under the session lock, at the decision time `now` (steady us). A target has one chain of
// requests: only the newest request (its next not decided yet) can start a send, a reply
// never does (adaptive aside, from the receiver), and without adaptive the next request never
// goes before the interval since the previous send, so a late pass does not catch up.
void ping_engine::session_pass(session_t& s, int64_t now, int64_t* next_due) {
  const ping_settings_t& st = s.settings;
  int64_t due = FAR_AWAY;
  for (auto it = s.pending.begin(); it != s.pending.end();) {
    ping_request_t& r = *it;
    const int64_t at_interval = add_ms(r.sent_steady_us, st.interval);
    const int64_t at_timeout = add_ms(r.sent_steady_us, st.timeout);
    const bool interval_due = now >= at_interval;
    bool waiting = (r.status == 2 || r.status == 3) && !r.lost;
    if (waiting && now >= at_timeout) {
      mark_lost(s, r);
      waiting = false;
    }
    if (!r.next_decided) {
      bool go;
      if (st.adaptive)
        go = r.status == 1 || r.lost || (r.status == 5 && interval_due) || (waiting && !st.wait_reply && interval_due);
      else
        go = interval_due && !(waiting && st.wait_reply);
      if (go) {
        send_next(s);
        r.next_decided = true;
        if (r.status == 2) r.status = 3;
      }
    }
    if (!waiting && (r.next_decided || all_counted(s))) {
      if (r.status == 1) remember_answered(s, r);
      if (tracking && r.status != 5) s.history.push_back(r);
      it = s.pending.erase(it);
      continue;
    }
    if (waiting) due = std::min(due, at_timeout);
    if (!r.next_decided && !(waiting && st.wait_reply) && !(st.adaptive && r.status == 1))
      due = std::min(due, at_interval);
    ++it;
  }
  if (all_counted(s)) s.run_flags &= ~2U;
  *next_due = due;
}

void ping_engine::session_finish(session_t& s) {
  s.run_flags = 8;
  ++sessions_finished_;
  { std::lock_guard g(slots_lock); }
  slots_wake_.notify_all();
}

// ---------------------------------------------------------------- slots

bool ping_engine::wait_gate() {
  std::unique_lock lk(slots_lock);
  slots_wake_.wait(lk, [&] { return gate_ != 0; });
  return gate_ > 0;
}

void ping_engine::thread_running(int slot) {
  bool all = false;
  {
    std::lock_guard g(slots_lock);
    thread_slots[slot].flags |= 4;
    all = (thread_slots[0].flags & 4) && (thread_slots[1].flags & 4) && (thread_slots[2].flags & 4);
    if (all) all_running_ = true;
  }
  if (all) {
    slots_wake_.notify_all();
    on_threads_running();
  }
}

void ping_engine::thread_finished(int slot) {
  bool all = false;
  {
    std::lock_guard g(slots_lock);
    thread_slots[slot].flags = 8;
    thread_slots[slot].aux = 0;
    all = (thread_slots[0].flags & 8) && (thread_slots[1].flags & 8) && (thread_slots[2].flags & 8);
  }
  slots_wake_.notify_all();
  if (all) on_threads_finished();
}

bool ping_engine::threads_all_running() {
  std::lock_guard g(slots_lock);
  return (thread_slots[0].flags & 4) && (thread_slots[1].flags & 4) && (thread_slots[2].flags & 4);
}

bool ping_engine::threads_all_idle() {
  std::lock_guard g(slots_lock);
  for (auto& s : thread_slots)
    if (s.flags != 0 || s.aux != 0) return false;
  return true;
}

bool ping_engine::threads_all_finished() {
  std::lock_guard g(slots_lock);
  return (thread_slots[0].flags & 8) && (thread_slots[1].flags & 8) && (thread_slots[2].flags & 8);
}

void ping_engine::threads_stop() {
  {
    std::lock_guard g(slots_lock);
    for (auto& s : thread_slots) s.flags &= ~2U;
  }
  slots_wake_.notify_all();
  refresh_wake_.notify_all();
  wake_workers();
}

// A session's row shows something new.
void ping_engine::mark_changed(session_t& s) {
  ++s.changes;
  mark_dirty();
}

// The refresher sleeps while nothing changed: the change that ends its sleep wakes it.
void ping_engine::mark_dirty() {
  if (!dirty.exchange(true) && refresher_idle_) {
    { std::lock_guard g(slots_lock); }
    refresh_wake_.notify_all();
  }
}

void ping_engine::wake_workers() {
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
}

// ---------------------------------------------------------------- the run's loop

// One thread serves every target: it drains the replies, then runs the targets whose time has
// come (interval, time-out, a send at the end of its inner delay). Replies are drained before
// any time-out is decided, and a reply counts by the kernel's arrival time, so neither a late
// wake-up of this thread nor the order of its work turns an answer into a loss or inflates a
// round trip.
struct ping_engine::loop_state {
  static constexpr unsigned BATCH = 64;
  static constexpr std::size_t DATAGRAM = 1540;
  // Targets by due time (steady us); an entry whose time is not the target's timer_due is stale.
  std::vector<std::pair<int64_t, session_t*>> heap;
  std::vector<uint8_t> data = std::vector<uint8_t>(BATCH * DATAGRAM);
  std::vector<mmsghdr> msgs = std::vector<mmsghdr>(BATCH);
  std::vector<iovec> iov = std::vector<iovec>(BATCH);
  std::vector<sockaddr_in> from = std::vector<sockaddr_in>(BATCH);
  using control_t = std::array<char, CMSG_SPACE(sizeof(timespec)) + 64>;
  std::vector<control_t> control = std::vector<control_t>(BATCH);
  std::vector<std::pair<int, const local_adapter_t*>> sockets;
  std::vector<pollfd> polls;  // the sockets, for a look without waiting
  // Requests sent since the sockets were last read: a long round of sends reads between.
  unsigned sends = 0;
  static constexpr unsigned SENDS_BETWEEN_READS = 64;
};

void ping_engine::loop_schedule(loop_state& st, session_t& s, int64_t due) {
  if (!s.in_loop || due >= s.timer_due) return;
  s.timer_due = due;
  st.heap.emplace_back(due, &s);
  std::push_heap(st.heap.begin(), st.heap.end(), std::greater<>());
}

void ping_engine::loop_service(loop_state& st, session_t& s, int64_t now) {
  int64_t due = FAR_AWAY;
  bool done = false;
  {
    std::lock_guard lk(s.lock);
    // The sends whose inner delay is over by `at`; true when there was one.
    const auto send_due = [&](int64_t at) {
      bool any = false;
      while (!s.sends_at.empty() && s.sends_at.front() <= at && (s.run_flags & 2)) {
        s.sends_at.pop_front();
        echo_send(s, true);
        ++st.sends;
        any = true;
      }
      return any;
    };
    if (s.run_flags & 2) {
      send_due(now);
      session_pass(s, now, &due);
      // What this pass decided without an inner delay goes at once; one more pass takes it in.
      if (send_due(orvane::steady_us())) session_pass(s, now, &due);
    }
    done = !(s.run_flags & 2);
    if (!done && !s.sends_at.empty()) due = std::min(due, s.sends_at.front());
  }
  if (done) {
    s.in_loop = false;
    session_finish(s);
    return;
  }
  // A bound on the wait; what is due already waits for the next round, so others take turns.
  loop_schedule(st, s, std::max(std::min(due, now + 1'000'000), now + 1));
}

// Reads every reply waiting in one socket: all that arrived before `bound_ns` (wall) at least,
// and no further than the first one that arrived after it, so a flood cannot hold the loop.
void ping_engine::loop_receive(loop_state& st, int sock, const local_adapter_t* adapter, int64_t bound_ns) {
  for (;;) {
    for (unsigned i = 0; i < loop_state::BATCH; ++i) {
      st.iov[i] = {st.data.data() + i * loop_state::DATAGRAM, loop_state::DATAGRAM};
      msghdr& h = st.msgs[i].msg_hdr;
      h = msghdr{};
      h.msg_name = &st.from[i];
      h.msg_namelen = sizeof(sockaddr_in);
      h.msg_iov = &st.iov[i];
      h.msg_iovlen = 1;
      h.msg_control = st.control[i].data();
      h.msg_controllen = st.control[i].size();
    }
    const int n = ::recvmmsg(sock, st.msgs.data(), loop_state::BATCH, MSG_DONTWAIT, nullptr);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        std::printf("recvfrom: %s\n", std::strerror(errno));
        std::fflush(stdout);
      }
      return;
    }
    const int64_t read_ns = wall_ns();
    const int64_t steady_now = orvane::steady_us();
    bool past_bound = false;
    for (int i = 0; i < n; ++i) {
      // The kernel's arrival time: the time this datagram waited in the socket does not count.
      int64_t arrived_ns = read_ns;
      for (cmsghdr* c = CMSG_FIRSTHDR(&st.msgs[i].msg_hdr); c; c = CMSG_NXTHDR(&st.msgs[i].msg_hdr, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
          timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          arrived_ns = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
      if (arrived_ns > bound_ns) past_bound = true;
      icmp_reply_t reply;
      if (!icmp_reply_parse(st.data.data() + static_cast<std::size_t>(i) * loop_state::DATAGRAM, st.msgs[i].msg_len,
                            &reply))
        continue;
      const auto found = match_.find({adapter, st.from[i].sin_addr.s_addr});
      if (found == match_.end()) continue;
      session_t& s = *found->second;
      bool reschedule = false;
      {
        std::lock_guard lk(s.lock);
        bool matched = false;
        for (ping_request_t& r : s.pending) {
          if (r.ident != reply.ident || r.seq != reply.seq || r.status == 5) continue;
          // A reply to an earlier request of the same identifier and sequence (another run, a
          // deleted target) carries that request's send time.
          if (reply.stamped && !same_stamp(reply.stamp, r.stamp)) continue;
          matched = true;
          // A copy of a reply already counted: the request was answered once.
          if (r.status == 1) {
            duplicate(s);
            break;
          }
          // Counted when it arrived before its time-out, however late it is read; with a
          // time-out of 0, when it is read before the request is declared lost.
          if (r.lost || (s.settings.timeout != 0 && arrived_ns - r.sent_wall_ns >= timeout_ns(s.settings))) break;
          r.received_us = static_cast<uint64_t>(arrived_ns / 1000);
          r.rtt_us = round_trip_us(r.sent_wall_ns, arrived_ns);
          r.status = 1;
          ++s.received;
          {
            std::lock_guard g(s.last.lock);
            s.last.status = 1;
            s.last.rtt_us = r.rtt_us;
            s.last.received = s.received;
            s.last.time = time_of_day_of_us(r.received_us);
          }
          mark_changed(s);
          // Adaptive: the newest request's reply sends the next one; a late reply sends nothing.
          if (s.settings.adaptive && !r.next_decided) {
            send_next(s);
            r.next_decided = true;
          }
          // Otherwise the target's timer (interval or time-out of this request) stands.
          reschedule = s.settings.adaptive || s.settings.wait_reply || all_counted(s);
          break;
        }
        if (!matched)
          for (std::size_t k = 0; k < std::min(s.answered_count, session_t::ANSWERED_KEPT); ++k) {
            const session_t::answered_t& a = s.answered[k];
            if (a.ident == reply.ident && a.seq == reply.seq && (!reply.stamped || same_stamp(reply.stamp, a.stamp))) {
              duplicate(s);
              break;
            }
          }
      }
      if (reschedule) loop_schedule(st, s, steady_now);
    }
    if (past_bound || static_cast<unsigned>(n) < loop_state::BATCH) return;
  }
}

// Reads the sockets that poll found readable: fds[i] is the socket of st.sockets[i].
void ping_engine::loop_receive_ready(loop_state& st, const pollfd* fds, std::size_t count) {
  const int64_t bound = wall_ns();
  for (std::size_t i = 0; i < count; ++i)
    if (fds[i].revents & (POLLIN | POLLERR)) loop_receive(st, st.sockets[i].first, st.sockets[i].second, bound);
  st.sends = 0;
}

// Between the sends of a long round: what has come in so far, without waiting.
void ping_engine::loop_receive_polled(loop_state& st) {
  st.sends = 0;
  if (st.polls.empty() || ::poll(st.polls.data(), st.polls.size(), 0) <= 0) return;
  loop_receive_ready(st, st.polls.data(), st.polls.size());
}

void ping_engine::ping_rx_thread() {
  if (!wait_gate()) return;
  // Reset before reporting running: the sender starts only once all three run.
  match_.clear();
  ttl_set_.clear();
  std::vector<pollfd> fds;
  std::vector<const local_adapter_t*> fd_adapter;
  fds.push_back({wake_fd_, POLLIN, 0});
  fd_adapter.push_back(nullptr);
  for (auto& sp : sessions) {
    session_t& s = *sp;
    {
      std::lock_guard lk(s.lock);
      s.pending.clear();
      s.history.clear();
      s.sends_at.clear();
      s.received = s.sent = s.lost = 0;
      s.duplicates = 0;
      s.answered_count = 0;
      s.failed = 0;
      s.error_printed = false;
      s.timer_due = FAR_AWAY;
      s.in_loop = false;
      std::lock_guard g(s.last.lock);
      s.last.status = 0;
      s.last.received = s.last.lost = s.last.rtt_us = 0;
      s.last.time = {};
    }
    mark_changed(s);
    if (!s.adapter || !s.adapter->valid) continue;
    match_.try_emplace({s.adapter, s.target}, &s);
  }
  for (auto& a : adapters) {
    if (!a->valid) continue;
    for (auto& f : a->ifaces)
      for (auto& ad : f.addrs)
        if (ad.sock >= 0) {
          fds.push_back({ad.sock, POLLIN, 0});
          fd_adapter.push_back(a.get());
        }
  }
  loop_state st;
  for (std::size_t i = 1; i < fds.size(); ++i) {
    st.sockets.emplace_back(fds[i].fd, fd_adapter[i]);
    st.polls.push_back({fds[i].fd, POLLIN, 0});
  }
  thread_running(0);
  wait_all_running();
  bool poll_error_printed = false;
  std::vector<session_t*> arrived;
  while (thread_slots[0].flags & 2) {
    timespec wait{};
    const timespec* wait_for = nullptr;
    if (!st.heap.empty()) {
      const int64_t left = std::max<int64_t>(0, st.heap.front().first - orvane::steady_us());
      wait = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
      wait_for = &wait;
    }
    const int n = ::ppoll(fds.data(), fds.size(), wait_for, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (!poll_error_printed) {
        poll_error_printed = true;
        std::printf("poll: %s\n", std::strerror(errno));
        std::fflush(stdout);
      }
      orvane::sleep_us(1000);  // the targets' time-outs still run
      // Without a working poll every socket is looked at.
      for (std::size_t i = 1; i < fds.size(); ++i) fds[i].revents = POLLIN;
    }
    if (n > 0 && fds[0].revents) {
      uint64_t v;
      [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &v, sizeof v);
      {
        std::lock_guard g(handover_lock_);
        arrived.swap(handover_);
      }
      for (session_t* s : arrived) {
        int64_t first;
        {
          std::lock_guard lk(s->lock);
          s->run_flags |= 4;
          s->in_loop = true;
          first = send_queue(*s);  // the first request goes whatever the count
        }
        loop_schedule(st, *s, first);
      }
      arrived.clear();
    }
    // The decision time. Every reply that arrived before the wait ended is read before any
    // time-out is decided, so a loop that wakes late or is busy sending turns no answer into a
    // loss; a socket is read only when the wait found it readable.
    const int64_t now = orvane::steady_us();
    if (n != 0) loop_receive_ready(st, fds.data() + 1, fds.size() - 1);
    while (!st.heap.empty() && st.heap.front().first <= now && (thread_slots[0].flags & 2)) {
      std::pop_heap(st.heap.begin(), st.heap.end(), std::greater<>());
      const auto [due, s] = st.heap.back();
      st.heap.pop_back();
      if (!s->in_loop || due != s->timer_due) continue;
      s->timer_due = FAR_AWAY;
      loop_service(st, *s, now);
      // Many targets due at once: their replies are taken in while the round goes on.
      if (st.sends >= loop_state::SENDS_BETWEEN_READS) loop_receive_polled(st);
    }
  }
  {
    std::lock_guard g(handover_lock_);
    loop_closed_ = true;
    for (session_t* s : handover_) session_finish(*s);
    handover_.clear();
  }
  for (auto& sp : sessions)
    if (sp->in_loop) {
      sp->in_loop = false;
      session_finish(*sp);
    }
  thread_finished(0);
}

void ping_engine::wait_all_running() {
  std::unique_lock lk(slots_lock);
  slots_wake_.wait(lk, [&] { return all_running_; });
}

// Clears the run bit of every session still going and wakes the loop.
void ping_engine::sessions_stop() {
  for (auto& sp : sessions)
    if (!(sp->run_flags & 8)) sp->run_flags &= ~2U;
  wake_workers();
}

void ping_engine::ping_tx_thread() {
  if (!wait_gate()) return;
  thread_running(1);
  wait_all_running();
  std::vector<session_t*> start;
  for (auto& sp : sessions) {
    session_t& s = *sp;
    if (!(thread_slots[1].flags & 2) || !s.settings.enabled) {
      session_finish(s);  // a target that is off, or a run stopped while starting, takes no part
      continue;
    }
    s.run_flags = 2;
    start.push_back(&s);
  }
  {
    std::lock_guard g(handover_lock_);
    if (loop_closed_) {
      for (session_t* s : start) session_finish(*s);
    } else {
      handover_.insert(handover_.end(), start.begin(), start.end());
    }
  }
  wake_workers();
  const uint64_t total = sessions.size();
  {
    std::unique_lock lk(slots_lock);
    bool stopped = false;
    while (sessions_finished_ < total) {
      if (!stopped && !(thread_slots[1].flags & 2)) {
        stopped = true;
        lk.unlock();
        sessions_stop();
        lk.lock();
        continue;
      }
      slots_wake_.wait(lk);
    }
  }
  threads_stop();
  thread_finished(1);
}

void ping_engine::results_refresh_thread() {
  if (!wait_gate()) return;
  thread_running(2);
  wait_all_running();
  std::unique_lock lk(slots_lock);
  const auto stopping = [&] { return !(thread_slots[2].flags & 2); };
  while (!stopping()) {
    if (dirty && !refresh_pending_) {
      dirty = false;
      refresh_pending_ = true;
      lk.unlock();
      on_results_refresh();
      lk.lock();
    }
    // At most one redraw a frame, and no look while nothing changed.
    refresh_wake_.wait_for(lk, std::chrono::microseconds(std::max<int64_t>(1000, refresh_period_us.load())),
                           stopping);
    refresher_idle_ = true;
    refresh_wake_.wait(lk, [&] { return stopping() || dirty; });
    refresher_idle_ = false;
  }
  lk.unlock();
  sessions_stop();
  thread_finished(2);
}

bool ping_engine::run_active() { return !(threads_all_idle() || threads_all_finished()); }

bool ping_engine::ping_start() {
  if (run_active()) return false;
  join_workers();
  if (wake_fd_ < 0) wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    on_status(str_format("ERROR: cannot start the run: %s", std::strerror(errno)));
    return false;
  }
  uint64_t v;
  [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &v, sizeof v);
  uint32_t before[3];
  {
    std::lock_guard g(slots_lock);
    for (int i = 0; i < 3; ++i) {
      before[i] = thread_slots[i].flags;
      thread_slots[i].flags = 2;
      thread_slots[i].aux = 0;
    }
    all_running_ = false;
    gate_ = 0;
  }
  sessions_finished_ = 0;
  refresh_pending_ = false;
  {
    std::lock_guard g(handover_lock_);
    handover_.clear();
    loop_closed_ = false;
  }
  try {
    rx_ = std::thread(&ping_engine::ping_rx_thread, this);
    tx_ = std::thread(&ping_engine::ping_tx_thread, this);
    refresher_ = std::thread(&ping_engine::results_refresh_thread, this);
  } catch (const std::system_error& e) {
    // The threads made so far leave at the gate: nothing was reset, sent or counted.
    {
      std::lock_guard g(slots_lock);
      gate_ = -1;
      for (int i = 0; i < 3; ++i) {
        thread_slots[i].flags = before[i];
        thread_slots[i].aux = 0;
      }
    }
    slots_wake_.notify_all();
    join_workers();
    on_status(str_format("ERROR: cannot start the run: %s", e.code().message().c_str()));
    return false;
  }
  for (auto& sp : sessions) sp->run_flags = 0;
  {
    std::lock_guard g(slots_lock);
    gate_ = 1;
  }
  slots_wake_.notify_all();
  return true;
}

void ping_engine::join_workers() {
  for (std::thread* t : {&rx_, &tx_, &refresher_})
    if (t->joinable()) t->join();
}

void ping_engine::ping_close() {
  if (!threads_all_idle()) {
    threads_stop();
    std::unique_lock lk(slots_lock);
    slots_wake_.wait(lk, [&] {
      return (thread_slots[0].flags & 8) && (thread_slots[1].flags & 8) && (thread_slots[2].flags & 8);
    });
  }
  join_workers();
}

// ---------------------------------------------------------------- targets

bool ping_engine::ipv4_text_valid(const std::string& text, bool wildcard) {
  const std::vector<std::string> parts = orvane::str_split(text, ".", 0);
  if (parts.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string& p = parts[i];
    if (p.empty()) return false;
    if (wildcard && p == "*") continue;
    if (p.find_first_not_of("0123456789") != std::string::npos) return false;
    // The conversion reads a part with a leading 0 in octal (010 is 8, 08 does not convert):
    // what is shown would not be what is pinged.
    if (p.size() > 1 && p[0] == '0') return false;
    if (p.size() > 3) return false;
    const int v = std::atoi(p.c_str());
    if (v > 255) return false;
    if (i == 0 && v == 0) return false;
    if (i == 3 && (v == 0 || v == 255)) return false;
  }
  return true;
}

int ping_engine::targets_check(std::string text) {
  orvane::str_replace_all(text, " ", "");
  const bool star = orvane::str_contains(text, "*");
  const bool comma = orvane::str_contains(text, ",");
  if (!orvane::str_contains(text, "-")) {
    if (star && comma) return -9;
    if (star) return ipv4_text_valid(text, true) ? 0 : -10;
    if (comma) {
      for (const std::string& item : orvane::str_split(text, ",", 0))
        if (!ipv4_text_valid(item, false)) return -14;
      return 0;
    }
    return ipv4_text_valid(text, false) ? 0 : -15;
  }
  const std::vector<std::string> parts = orvane::str_split(text, "-", 0);
  if (star) return -1;
  if (comma) return -2;
  if (orvane::str_count_char(text, "-") >= 2) return -3;
  if (parts.size() < 2) return -4;
  if (!ipv4_text_valid(parts[0], false)) return -5;
  if (!ipv4_text_valid(parts[1], false)) return -6;
  if (ntohl(orvane::ip_text_to_u32(parts[1])) < ntohl(orvane::ip_text_to_u32(parts[0]))) return -7;
  return 0;
}

std::string ping_engine::targets_error_text(int code, std::string text) {
  orvane::str_replace_all(text, " ", "");
  const std::vector<std::string> parts = orvane::str_split(text, "-", 0);
  const std::string first = parts.size() > 0 ? parts[0] : std::string();
  const std::string second = parts.size() > 1 ? parts[1] : std::string();
  switch (code) {
    case -1: return "Wildcards are not allowed when using range format";
    case -2: return "Comma delimination not allowed when using range format";
    case -3: return "Only one range at a time";
    case -4: return "Rang is not complete";
    case -5: return first + " is invalid(1)";
    case -6: return second + " is invalid(2)";
    case -7: return "Invalid range " + second + " is lower than " + first;
    case -9: return "Comma delimination not allowed when using wildcard format";
    case -10: return text + " is invalid";
    case -14: return text + " is invalid(3)";
    case -15: return text + " is invalid(4)";
    default: return {};
  }
}

void ping_engine::targets_error(int code, const std::string& text) {
  const std::string message = targets_error_text(code, text);
  if (!message.empty()) on_error_prompt(message);
}

void ping_engine::parse_targets(std::string text) {
  orvane::str_replace_all(text, " ", "");
  const int code = targets_check(text);
  auto add_range = [&](uint32_t low, uint32_t high) {
    const uint64_t n = static_cast<uint64_t>(high) - low + 1;
    if (n > PING_TARGETS_MAX) {
      on_status(str_format("ERROR: too many targets (%llu, at most %d)", static_cast<unsigned long long>(n),
                           PING_TARGETS_MAX));
      return;
    }
    for (uint64_t a = low; a <= high; ++a) {
      const std::string dotted = orvane::ip_u32_to_text(htonl(static_cast<uint32_t>(a)));
      if (ipv4_text_valid(dotted, false)) add_ip(dotted, routes);
    }
  };
  if (code != 0) {
    if (text.empty() || octal_part(text)) {
      targets_error(code, text);
      return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &res) != 0 || !res) {
      targets_error(code, text);
      return;
    }
    add_ip(orvane::ip_u32_to_text(reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr), routes);
    ::freeaddrinfo(res);
  } else if (orvane::str_contains(text, "-")) {
    const std::vector<std::string> parts = orvane::str_split(text, "-", 0);
    add_range(ntohl(orvane::ip_text_to_u32(parts[0])), ntohl(orvane::ip_text_to_u32(parts[1])));
  } else if (orvane::str_contains(text, "*")) {
    std::string low = text, high = text;
    orvane::str_replace_all(low, "*", "1");
    orvane::str_replace_all(high, "*", "254");
    add_range(ntohl(orvane::ip_text_to_u32(low)), ntohl(orvane::ip_text_to_u32(high)));
  } else if (orvane::str_contains(text, ",")) {
    for (const std::string& item : orvane::str_split(text, ",", 0)) add_ip(item, routes);
  } else {
    add_ip(text, routes);
  }
  if (!sessions.empty()) on_targets_added();
}

bool ping_engine::add_ip(const std::string& text, const std::vector<route_t>& route_table) {
  if (sessions.size() >= static_cast<std::size_t>(PING_TARGETS_MAX) || octal_part(text)) return false;
  in_addr converted{};
  if (!::inet_aton(text.c_str(), &converted)) return false;  // never a target of 0.0.0.0
  const uint32_t dst = converted.s_addr;
  const route_t* route = nullptr;
  for (const route_t& r : route_table)
    if ((r.dest != 0 || r.mask != 0) && (r.dest & r.mask) == (dst & r.mask)) {
      route = &r;
      break;
    }
  if (!route)
    for (const route_t& r : route_table)
      if (r.dest == 0 && r.mask == 0) {
        route = &r;
        break;
      }
  if (!route) return false;
  bool added = false;
  for (auto& a : adapters) {
    if (!a->valid) continue;
    for (std::size_t fi = 0; fi < a->ifaces.size() && !added; ++fi) {
      local_iface_t& f = a->ifaces[fi];
      for (std::size_t ai = 0; ai < f.addrs.size() && !added; ++ai) {
        if (route->ifindex != f.index) continue;
        if (shown(dst)) continue;
        auto s = std::make_unique<session_t>();
        s->adapter = a.get();
        s->iface = static_cast<uint32_t>(fi);
        s->addr = static_cast<uint32_t>(ai);
        s->target = dst;
        s->source = f.addrs[ai].ip;
        s->settings = options;
        s->settings.enabled = true;
        s->row = static_cast<int>(sessions.size());
        s->row_text = text;
        shown_.insert(dst);
        session_t& ref = *s;
        {
          std::lock_guard lk(ref.lock);
          sessions.push_back(std::move(s));
          on_target_added(ref);
        }
        on_sessions_count(sessions.size());
        added = true;
      }
    }
    if (added) break;
  }
  return added;
}

bool ping_engine::session_remove(const session_t* s) {
  const auto it = std::find_if(sessions.begin(), sessions.end(),
                               [&](const std::unique_ptr<session_t>& p) { return p.get() == s; });
  if (it == sessions.end()) return false;
  if (shown(s->target)) shown_.erase(shown_.find(s->target));
  sessions.erase(it);
  on_sessions_count(sessions.size());
  return true;
}

void ping_engine::sessions_clear() {
  sessions.clear();
  shown_.clear();
  on_sessions_count(0);
}

bool ping_engine::shown(uint32_t target) {
  if (shown_.size() != sessions.size()) {  // the list was changed from outside
    shown_.clear();
    for (const auto& s : sessions) shown_.insert(s->target);
  }
  return shown_.count(target) != 0;
}

// ---------------------------------------------------------------- results texts

std::string ping_time_text(const orvane::time_of_day_t& t) {
  const time_t secs = static_cast<time_t>(t.seconds);
  tm local{};
  ::localtime_r(&secs, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return str_format("%s.%06ld", buf, static_cast<long>(t.microseconds));
}

std::string ping_time_text_us(uint64_t us) {
  return ping_time_text(time_of_day_of_us(us));
}

std::optional<std::string> tbl_ping_results_column_text(const std::vector<std::unique_ptr<session_t>>& sessions,
                                                        int column, int64_t row) {
  if (row < 0 || row >= static_cast<int64_t>(sessions.size()) || !sessions[static_cast<std::size_t>(row)])
    return std::nullopt;
  session_t& s = *sessions[static_cast<std::size_t>(row)];
  std::lock_guard g(s.last.lock);
  switch (column) {
    case 0: return orvane::ip_u32_to_text(s.target);
    case 1: return orvane::ip_u32_to_text(s.source);
    case 2:
      switch (s.last.status) {
        case 1: return "Received";
        case 2: return "Waiting";
        case 4: return "Lost";
        default: return "N/A";
      }
    case 3: return str_format("%i", static_cast<int>(s.settings.size));
    case 4:
      if (s.last.rtt_us == 0) return "N/A";
      return str_format("%.3lf", static_cast<double>(s.last.rtt_us) / 1000.0);
    case 5: return str_format("%i", static_cast<int>(s.settings.ttl));
    case 6: {
      if (s.received == 0 && s.lost == 0) return std::string();
      const unsigned long long lost = s.last.lost;
      const unsigned long long total = s.last.received + lost;
      const double percent = total ? static_cast<double>(lost) / static_cast<double>(total) * 100.0 : 0.0;
      const std::string of =
          s.settings.continuous ? std::string("infinite") : str_format("%lld", static_cast<long long>(s.settings.count));
      std::string text =
          s.last.time.seconds || s.last.time.microseconds
              ? str_format("%s : lost %llu/%llu (%.2f %%) : %llu of %s", ping_time_text(s.last.time).c_str(), lost,
                           total, percent, total, of.c_str())
              : str_format("lost %llu/%llu (%.2f %%) : %llu of %s", lost, total, percent, total, of.c_str());
      if (const unsigned long long copies = s.duplicates) text += str_format(" : duplicates %llu", copies);
      return text;
    }
    default: return std::string();
  }
}
