/*
 * Runs the network side of a spectrum sweep: connects to the radio, sends a binary request,
 * gathers the answer, converts it to trace values and passes them to the window's hooks.
 * tcp_connect_start spawns the connect thread, which starts the receive thread once the socket is
 * up; that thread then alternates request and answer until sweep_running drops. Stopping sets
 * flags and writes to an eventfd that the polls also watch. Flags, socket, hooks, request and
 * timing are shared between threads, each under its own mutex.
 */
#include "sweep_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

int sweep_sock = -1;

namespace {

using steady = std::chrono::steady_clock;

std::mutex flag_lock;
std::condition_variable flag_changed;
// Indexed by thread_flag_t. handler_stopped starts out true, so a stop before the first connect
// finds nothing to wait for instead of blocking for good.
bool flags[3] = {false, false, true};
// The receive thread made a loop pass in this run; handler_started alone is cleared again when a
// short-lived run ends before the connect thread looks.
bool handler_seen = false;

std::mutex sock_lock;  // sweep_sock is shared by the three threads
std::mutex hooks_lock;
sweep_hooks_t hooks;
bool hooks_off = false;
std::mutex req_lock;
sweep_request_t request;
std::mutex timing_lock;
sweep_timing_t timing;

connect_arg_t connect_arg;
std::mutex threads_lock;
std::thread connect_thr, handler_thr, stop_thr;
std::atomic<int> live_threads{0};
std::atomic<bool> stop_requested{false};

int wake_fd() {
  static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd;
}

void wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const auto r = ::write(wake_fd(), &one, sizeof(one));
}

// A wake left over from the last run would keep the eventfd readable, and each poll in the next
// run would return at once.
void drain_wake() {
  uint64_t v;
  while (::read(wake_fd(), &v, sizeof(v)) > 0) {
  }
}

sweep_timing_t timing_get() {
  std::lock_guard<std::mutex> g(timing_lock);
  return timing;
}

// Copies the hook under the lock and calls it after release, so a slow hook holds up no other
// thread and one that calls sweep_set_hooks does not deadlock. button_reset and sweep_store do the
// same.
void status_post(const std::string& text) {
  std::function<void(const std::string&)> f;
  {
    std::lock_guard<std::mutex> g(hooks_lock);
    if (!hooks_off) f = hooks.status_post;
  }
  if (f) f(text);
}

void button_reset() {
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> g(hooks_lock);
    if (!hooks_off) f = hooks.sweep_button_reset;
  }
  if (f) f();
}

int sock_get() {
  std::lock_guard<std::mutex> g(sock_lock);
  return sweep_sock;
}

void sock_set(int s) {
  std::lock_guard<std::mutex> g(sock_lock);
  sweep_sock = s;
}

// Closes the socket once, whichever thread gets there first.
void sock_close(int s) {
  std::lock_guard<std::mutex> g(sock_lock);
  // The comparison makes a second call harmless: the system may already have given the same
  // descriptor number to something else, which a repeated close would hit.
  if (s >= 0 && sweep_sock == s) {
    ::close(s);
    sweep_sock = -1;
  }
}

// Drops what is buffered now (never more, so a flooding peer cannot hold the thread here).
int drop_buffered(int s) {
  int avail = 0;
  if (::ioctl(s, FIONREAD, &avail) != 0 || avail <= 0) return 0;
  int dropped = 0;
  uint8_t junk[4096];
  while (dropped < avail) {
    // Reads at most what FIONREAD reported: with 5000 bytes waiting, one read can take 4096 and
    // the next asks for 904. The returned count lets the assembler reduce what it still expects
    // from a short block.
    const ssize_t n =
        ::recv(s, junk, std::min(sizeof(junk), static_cast<size_t>(avail - dropped)), MSG_DONTWAIT);
    if (n <= 0) break;
    dropped += static_cast<int>(n);
  }
  return dropped;
}

void send_request(int s, const sweep_request_t& r) {
  uint8_t buf[20];
  int len = 0;
  if (r.model_type == 1) {
    sweep_req_build_vexa(buf, r);
    len = 20;
  } else if (r.model_type >= 2 && r.model_type <= 5) {
    sweep_req_build_k41(buf, r);
    len = 17;
  } else {
    return;
  }
  send_all(s, buf, &len);
}

// Writes a single-precision float, lowest byte first whatever the host's order: 915.0 is
// 0x4464C000 and goes out as 00 C0 64 44.
void put_float(uint8_t* p, double v) {
  const float f = static_cast<float>(v);
  uint32_t x;
  std::memcpy(&x, &f, sizeof(x));
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(x >> (8 * i));
}

template <class F>
bool start_thread(std::thread& slot, F f) {
  try {
    std::lock_guard<std::mutex> g(threads_lock);
    ++live_threads;  // counted before it runs, so sweep_idle never sees a gap
    slot = std::thread([f] {
      f();
      --live_threads;
    });
    return true;
  } catch (const std::system_error&) {
    --live_threads;
    return false;
  }
}

// Takes the thread out of its slot under the lock but waits without it: the connect thread needs
// threads_lock to start the receive thread, so waiting with it held could deadlock. An empty slot
// returns at once, and a thread that meets itself is detached, since it cannot join itself.
void join(std::thread& slot) {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(threads_lock);
    t = std::move(slot);
  }
  if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  else if (t.joinable()) t.detach();
}

// Connects without blocking past a stop or the bound; 0, or -1 with errno set.
int connect_wait(int s, const sockaddr_in& a, std::chrono::milliseconds limit) {
  // Non-blocking only while connecting; success restores the old flags, so send_all later blocks
  // normally. On failure they stay changed, and the caller closes the socket.
  const int fl = ::fcntl(s, F_GETFL);
  ::fcntl(s, F_SETFL, fl | O_NONBLOCK);
  int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
  if (rc != 0 && errno == EINPROGRESS) {
    const auto deadline = steady::now() + limit;
    for (;;) {
      if (stop_requested) {
        errno = ECANCELED;
        return -1;
      }
      int wait = -1;
      if (limit.count() >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
        if (left <= 0) {
          errno = ETIMEDOUT;
          return -1;
        }
        wait = static_cast<int>(left);
      }
      pollfd p[2] = {{s, POLLOUT, 0}, {wake_fd(), POLLIN, 0}};
      const int r = ::poll(p, 2, wait);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) continue;
      if (p[1].revents) continue;  // the stop test above decides
      // POLLOUT also reports a connect that failed, so SO_ERROR tells the two apart.
      int err = 0;
      socklen_t len = sizeof(err);
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        errno = err;
        return -1;
      }
      rc = 0;
      break;
    }
  }
  if (rc != 0) return -1;
  ::fcntl(s, F_SETFL, fl);
  return 0;
}

// A stop and the start of the receive loop agree under the flags' lock: either the stop comes
// first and the loop never runs, or it comes after and clears what was set here.
bool run_unless_stopped() {
  if (const auto hold = timing_get().on_connected) hold();
  {
    std::lock_guard<std::mutex> g(flag_lock);
    if (stop_requested) return false;
    flags[sweep_running] = true;
    flags[handler_started] = false;
    flags[handler_stopped] = false;
    handler_seen = false;
  }
  flag_changed.notify_all();
  return true;
}


}  // namespace

// The flags are set before the wake, so a thread roused by it already finds them changed.
void sweep_stop_request() {
  {
    std::lock_guard<std::mutex> g(flag_lock);
    flags[sweep_running] = false;
    stop_requested = true;
  }
  flag_changed.notify_all();
  wake();
}

void thread_flag_set(thread_flag_t flag, bool value) {
  {
    std::lock_guard<std::mutex> g(flag_lock);
    flags[flag] = value;
  }
  flag_changed.notify_all();
}

bool thread_flag_get(thread_flag_t flag) {
  std::lock_guard<std::mutex> g(flag_lock);
  return flags[flag];
}

void sweep_set_hooks(sweep_hooks_t h) {
  std::lock_guard<std::mutex> g(hooks_lock);
  hooks = std::move(h);
  hooks_off = false;
}

void sweep_request_update(const sweep_request_t& r) {
  std::lock_guard<std::mutex> g(req_lock);
  request = r;
}

sweep_request_t sweep_request_get() {
  std::lock_guard<std::mutex> g(req_lock);
  return request;
}

void sweep_set_timing(const sweep_timing_t& t) {
  std::lock_guard<std::mutex> g(timing_lock);
  timing = t;
}

// On entry *len is the wanted size, on return the size sent, after a failure too. It loops because
// send may take only part. MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE, which by default ends the process.
int send_all(int sock, const uint8_t* buf, int* len) {
  int sent = 0;
  int rc = 0;
  while (sent < *len) {
    const ssize_t n = ::send(sock, buf + sent, static_cast<size_t>(*len - sent), MSG_NOSIGNAL);
    if (n < 0) {
      rc = -1;
      break;
    }
    sent += static_cast<int>(n);
  }
  *len = sent;
  return rc;
}

void sweep_req_build_vexa(uint8_t* b, const sweep_request_t& r) {
  std::memset(b, 0, 20);
  b[0] = 's';
  b[1] = 'w';
  b[6] = static_cast<uint8_t>(r.detector & 0xFF);
  put_float(b + 7, r.center);
  put_float(b + 11, r.span);
  put_float(b + 15, r.rbw);
  b[19] = static_cast<uint8_t>(r.trace_avg & 0xFF);
}

void sweep_req_build_k41(uint8_t* b, const sweep_request_t& r) {
  std::memset(b, 0, 17);
  b[0] = 's';
  b[1] = 'w';
  b[2] = static_cast<uint8_t>(r.ref_index + 1);
  b[3] = static_cast<uint8_t>(r.detector & 0xFF);
  put_float(b + 4, r.center);
  put_float(b + 8, r.span);
  put_float(b + 12, r.rbw);
  b[16] = static_cast<uint8_t>(r.trace_avg & 0xFF);
}

int sweep_receive_size(int model_type, int sweep_bytes) {
  // A K41 answer has one leading byte: 1460 sweep bytes make 1461. The clamp keeps the block
  // within the assembler's buffer.
  if (model_type >= 2 && model_type <= 5) return std::clamp(sweep_bytes + 1, 1, kSweepBlockMax);
  return 1460;
}

// Two bytes make one point, in hundredths. With offset -33 and reference 0, a raw 10000 gives 100
// - 126 - 33 = -59, and -59 * 0.02 + 1.8 = 0.62. Vexa blocks are low byte first from byte 0; K41
// blocks are high byte first from byte 1 and also subtract the reference.
std::vector<double> sweep_convert(const uint8_t* block, const sweep_request_t& r) {
  std::vector<double> v;
  const int size = sweep_receive_size(r.model_type, r.sweep_bytes);
  if (r.model_type == 1) {
    const int points = std::min(r.sweep_bytes / 2, size / 2);
    v.reserve(static_cast<std::size_t>(std::max(points, 0)));
    for (int i = 0; i < points; ++i) {
      const unsigned raw = block[2 * i] | block[2 * i + 1] << 8;
      const double l = raw / 100.0 - 126.0 + r.sample_offset;
      v.push_back(l * 0.02 + 1.8);
    }
  } else if (r.model_type >= 2 && r.model_type <= 5) {
    const int points = std::min(r.sweep_bytes / 2, (size - 1) / 2);
    std::vector<unsigned> raw(static_cast<std::size_t>(std::max(points, 0)));
    for (int i = 0; i < points; ++i) raw[static_cast<std::size_t>(i)] = block[1 + 2 * i] << 8 | block[2 + 2 * i];
    // The first K41 point is replaced by its neighbour, so its own received value never reaches
    // the trace.
    if (points > 1) raw[0] = raw[1];
    for (unsigned x : raw) {
      const double l = x / 100.0 - 126.0 - r.ref + r.sample_offset;
      v.push_back(l * 0.02 + 1.8);
    }
  }
  return v;
}

// Bytes dropped from the socket settle part of the debt left by a short block. If 1000 of 1461
// came, 461 are owed; dropping 200 leaves 261, so this block takes up to 1722 and finish then
// returns the last 1461, from offset 261. Capping owed_ at want_ keeps the total within buf_,
// which holds two full blocks. Zeroing the buffer makes missing bytes read as zero.
void sweep_assembler_t::start(int want, int dropped) {
  want_ = std::clamp(want, 1, kSweepBlockMax);
  owed_ = std::clamp(owed_ - std::max(dropped, 0), 0, want_);
  have_ = 0;
  std::memset(buf_, 0, sizeof(buf_));
}

bool sweep_assembler_t::received(int n) {
  have_ = std::clamp(have_ + n, 0, owed_ + want_);
  return have_ >= owed_ + want_;
}

const uint8_t* sweep_assembler_t::finish() {
  const int from = have_ > want_ ? have_ - want_ : 0;
  owed_ = have_ < want_ ? want_ - have_ : 0;
  have_ = 0;
  return buf_ + from;
}

void sweep_store(const double* values, int count) {
  std::function<void(std::vector<double>)> f;
  {
    std::lock_guard<std::mutex> g(hooks_lock);
    if (!hooks_off) f = hooks.store;
  }
  if (f) f(std::vector<double>(values, values + count));
}

// Must not be called from the receive thread: it would wait for a flag which that thread sets on
// its way out.
void tcp_handler_wait_stop() {
  thread_flag_set(sweep_running, false);
  wake();
  std::unique_lock<std::mutex> g(flag_lock);
  flag_changed.wait(g, [] { return flags[handler_stopped]; });
}

void tcp_connect_start(const char* address, uint16_t port) {
  // An earlier run has to be over before the shared state is reset: clearing stop_requested or the
  // eventfd while an old thread still polls could make it miss its stop. With a sweep still
  // running, the joins block until it ends.
  join(connect_thr);
  join(handler_thr);
  join(stop_thr);
  stop_requested = false;
  drain_wake();
  std::snprintf(connect_arg.address, sizeof(connect_arg.address), "%s", address ? address : "");
  connect_arg.port = port;
  start_thread(connect_thr, [] { tcp_connect_thread_func(&connect_arg); });
}

int tcp_connect_thread_func(connect_arg_t* arg) {
  std::printf("DC: %s: Start\n", "tcp_connect_thread_func");
  std::fflush(stdout);
  bool failed = true;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(arg->port);
  a.sin_addr.s_addr = ::inet_addr(arg->address);
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sock_set(s);
  const int on = 1;
  if (s < 0) {
    status_post("ERROR: Connect (1)");
    std::perror("socket");
  } else if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
             ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0) {
    status_post("ERROR: Connect (2)");
    std::perror("setsockopt");
    sock_close(s);
  } else if (connect_wait(s, a, timing_get().connect_timeout) != 0) {
    // A stop during the connect ends it quietly; the stopper tells the window.
    if (!stop_requested) {
      status_post("ERROR: Connect (3)");
      std::perror("connet");
    }
    sock_close(s);
  } else if (!run_unless_stopped()) {
    sock_close(s);
  } else {
    status_post("Connected");
    if (!start_thread(handler_thr, [] { tcp_handler_thread(); })) {
      status_post("ERROR: Connect (4)");
      // The receive thread never ran, so its closing flags are set here; without handler_stopped,
      // tcp_stop_thread would wait for ever.
      thread_flag_set(sweep_running, false);
      thread_flag_set(handler_started, false);
      thread_flag_set(handler_stopped, true);
      sock_close(s);
    } else {
      std::unique_lock<std::mutex> g(flag_lock);
      const bool came = flag_changed.wait_until(g, steady::now() + timing_get().start_limit, [] {
        return handler_seen || flags[handler_stopped] || stop_requested.load();
      });
      const bool started = handler_seen;
      g.unlock();
      if (started || stop_requested) {
        failed = false;
      } else {
        (void)came;
        status_post("ERROR: Connect (5)");
        tcp_handler_wait_stop();
      }
    }
  }
  if (failed && !stop_requested) button_reset();
  std::printf("DC: %s: Stop\n", "tcp_connect_thread_func");
  std::fflush(stdout);
  return 0;
}

int tcp_handler_thread() {
  std::printf("DC: %s : Start\n", "tcp_handler_thread");
  std::fflush(stdout);
  const int s = sock_get();
  sweep_assembler_t block;
  sweep_request_t asked;
  // Each request starts a fresh block: bytes still waiting from an earlier one are dropped first.
  auto request_next = [&] {
    const int dropped = drop_buffered(s);
    // The settings are kept with the request, so the answer is converted with the ones it was
    // asked for even if the window changes them meanwhile.
    asked = sweep_request_get();
    block.start(sweep_receive_size(asked.model_type, asked.sweep_bytes), dropped);
    send_request(s, asked);
  };
  request_next();
  auto last = steady::now();
  while (thread_flag_get(sweep_running)) {
    {
      std::lock_guard<std::mutex> g(flag_lock);
      flags[handler_started] = true;
      handler_seen = true;
    }
    flag_changed.notify_all();
    const auto gap = timing_get().block_gap;
    int wait = 100;
    if (block.pending()) {
      // Rounded up, because 0.4 ms left would otherwise become a wait of 0 and the loop would spin
      // until the gap is over.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(last + gap - steady::now()).count();
      wait = static_cast<int>(std::clamp<long long>(left, 0, 100));
    }
    pollfd p[2] = {{s, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
    const int pr = ::poll(p, 2, wait);
    if (pr < 0) {
      if (errno == EINTR) continue;
      status_post("ERROR: Comms (1)");
      std::perror("select");
      thread_flag_set(sweep_running, false);
      break;
    }
    if (p[1].revents) {
      if (!thread_flag_get(sweep_running)) break;
      continue;
    }
    if (pr > 0 && p[0].revents) {
      const ssize_t n = ::recv(s, block.tail(), static_cast<size_t>(block.room()), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n <= 0) {
        if (n < 0) {
          status_post("ERROR: Failed to receive packet (1)");
          std::perror("recv");
        } else {
          status_post("ERROR: Remote sent that it is disconnected (1)");
        }
        sock_close(s);
        thread_flag_set(sweep_running, false);
        break;
      }
      last = steady::now();
      if (!block.received(static_cast<int>(n))) continue;
    } else if (!block.pending() || steady::now() - last < gap) {
      continue;
    }
    // Whole, or short after the gap's silence: missing bytes read as zero. A block without a
    // known model has no conversion and is dropped.
    const std::vector<double> v = sweep_convert(block.finish(), asked);
    if (!v.empty()) sweep_store(v.data(), static_cast<int>(v.size()));
    request_next();
  }
  sock_close(s);
  std::printf("DC: %s : Stop\n", "tcp_handler_thread");
  std::fflush(stdout);
  // The hook runs before handler_stopped is set, so whoever waits for that flag knows this call is
  // over.
  button_reset();
  thread_flag_set(handler_started, false);
  thread_flag_set(handler_stopped, true);
  return 0;
}

void tcp_stop_thread() {
  sweep_stop_request();
  // The connect thread comes first: it may still be starting the receive thread, and joining that
  // slot earlier could find it empty.
  join(connect_thr);
  join(handler_thr);
  {
    std::unique_lock<std::mutex> g(flag_lock);
    flag_changed.wait(g, [] { return flags[handler_stopped]; });
  }
  sock_set(-1);
  button_reset();
}

void tcp_stop_start() {
  join(stop_thr);
  start_thread(stop_thr, [] { tcp_stop_thread(); });
}

void sweep_shutdown() {
  {
    std::lock_guard<std::mutex> g(hooks_lock);
    hooks_off = true;
    hooks = {};
  }
  // The stopper goes first, as it joins the same two slots; after that the stop sequence runs on
  // the calling thread. A hook copied just before the switch-off may still be running, and the
  // joins wait for it.
  join(stop_thr);
  tcp_stop_thread();
}

bool sweep_idle() { return live_threads.load() == 0; }
