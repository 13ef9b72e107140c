#include "link/eadapter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "common/estring.h"

namespace orvane {

namespace {

// In immediate mode every ring slot is as large as the snapshot: 64 KiB snapshots took a 128 KiB
// slot each, so 64 MiB asked for held about a thousand frames in a 128 MiB ring. The radios'
// frames are at most 1518 bytes (with a VLAN tag); 1536-byte snapshots make slots of 1600 to 1616
// bytes, two to a 4 KiB page, and 2048 slots of 1600 bytes give a ring of at most 4 MiB: room for
// about 4 ms of a 500,000 frames/s flood, and for a configuration body of hundreds of frames sent
// back to back while the capture thread drains it.
constexpr int kCaptureSnaplen = 1536;
constexpr int kCaptureBufferBytes = 2048 * 1600;

// Device lists from pcap_findalldevs stay valid for the whole run: adapters and connection
// records point into them. Released at exit.
struct device_lists {
  std::mutex m;
  std::vector<pcap_if_t*> lists;
  ~device_lists() {
    for (pcap_if_t* l : lists) pcap_freealldevs(l);
  }
};

device_lists& kept_device_lists() {
  static device_lists k;
  return k;
}

class fd_guard {
 public:
  explicit fd_guard(int fd) : fd_(fd) {}
  ~fd_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The interface's hardware address through SIOCGIFHWADDR; false when there is no such interface.
bool read_hwaddr(const char* name, sockaddr* out) {
  if (!name || std::strlen(name) >= IFNAMSIZ) return false;
  fd_guard sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return false;
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, name, std::strlen(name));
  if (::ioctl(sock.get(), SIOCGIFHWADDR, &ifr) != 0) return false;
  *out = ifr.ifr_hwaddr;
  return true;
}

// A name usable as one path component below /sys/class/net.
bool safe_ifname(std::string_view name) {
  return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos;
}

// The system's reason for a failed activation, without the device name libpcap puts in front.
// Missing rights read as libpcap says them ("socket: Operation not permitted" would not tell).
std::string activate_reason(pcap_t* h, int rc, const char* device_name) {
  std::string err = pcap_geterr(h) ? pcap_geterr(h) : "";
  const std::string prefix = std::string(device_name) + ": ";
  if (err.rfind(prefix, 0) == 0) err.erase(0, prefix.size());
  if (err.empty() || rc == PCAP_ERROR_PERM_DENIED) return pcap_statustostr(rc);
  return err;
}

}  // namespace

capture_handle_t capture_handle_open(const char* device_name) {
  capture_handle_t out;
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_t* h = pcap_create(device_name, err);
  if (!h) {
    out.reason = err[0] ? err : "cannot create a capture";
    return out;
  }
  // Immediate mode: otherwise every answer waits for the kernel's buffer time-out.
  int rc = 0;
  for (int step : {pcap_set_snaplen(h, kCaptureSnaplen), pcap_set_promisc(h, 1), pcap_set_timeout(h, 100),
                   pcap_set_immediate_mode(h, 1), pcap_set_buffer_size(h, kCaptureBufferBytes)})
    if (rc == 0) rc = step;
  if (rc == 0) rc = pcap_activate(h);
  if (rc < 0) {
    out.reason = activate_reason(h, rc, device_name);
    if (rc == PCAP_ERROR_IFACE_NOT_UP) out.fault = capture_fault_t::not_up;
    if (rc == PCAP_ERROR_PERM_DENIED) out.fault = capture_fault_t::no_permission;
    pcap_close(h);
    return out;
  }
  // Our own sends are not answers; a device without direction support still captures.
  pcap_setdirection(h, PCAP_D_IN);
  out.handle = h;
  return out;
}

std::string capture_failure_text(const capture_failure_t& failure) {
  return "ERROR: cannot capture on " + failure.name + ": " + failure.reason;
}

std::string capture_failures_text(const std::vector<capture_failure_t>& in, const std::string& hint) {
  if (in.empty()) return {};
  // libpcap's long text for missing rights would push the fix out of the status line; the console
  // keeps it.
  std::vector<capture_failure_t> failures = in;
  bool rights = false;
  for (capture_failure_t& f : failures) {
    if (f.fault != capture_fault_t::no_permission) continue;
    f.reason = "no permission";
    rights = true;
  }
  const capture_failure_t& first = failures.front();
  bool one_reason = true;
  for (const capture_failure_t& f : failures) one_reason = one_reason && f.reason == first.reason;
  std::string text = "ERROR: cannot capture on ";
  if (failures.size() <= 3) {
    // Adapters of one reason together, reasons in the order they came.
    std::vector<bool> done(failures.size(), false);
    for (std::size_t i = 0; i < failures.size(); ++i) {
      if (done[i]) continue;
      if (i > 0) text += "; ";
      std::string names;
      for (std::size_t k = i; k < failures.size(); ++k) {
        if (done[k] || failures[k].reason != failures[i].reason) continue;
        done[k] = true;
        names += (names.empty() ? "" : ", ") + failures[k].name;
      }
      text += names + ": " + failures[i].reason;
    }
  } else {
    const std::string others = std::to_string(failures.size() - 1) + " other adapters";
    if (one_reason)
      text += first.name + " and " + others + ": " + first.reason;
    else
      text += first.name + ": " + first.reason + "; and on " + others;
  }
  if (rights) text += std::string(" (") + NO_PERMISSION_FIX + (hint.empty() ? "" : "; " + hint) + ")";
  return text;
}

// ---- adapter ----

adapter_t::~adapter_t() {
  if (thread) {
    if (handle) pcap_breakloop(handle);
    if (thread->joinable()) {
      if (thread->get_id() == std::this_thread::get_id())
        thread->detach();
      else
        thread->join();
    }
    thread.reset();
  }
  if (handle) {
    pcap_close(handle);
    handle = nullptr;
  }
}

// ---- manager: list ----

adapter_manager_t::~adapter_manager_t() {
  if (starter_.joinable()) starter_.join();
  capture_stop_all();
  std::lock_guard<std::mutex> g(lock);
  for (adapter_t* a : adapters) delete a;
  adapters.clear();
}

void adapter_manager_t::refresh(const device_filter& filter) {
  capture_stop_all();  // waits for opens in progress
  std::lock_guard<std::mutex> g(lock);
  for (pcap_if_t* dev : get_filtered_devs(filter)) {
    if (!dev->name) continue;
    bool listed = false;
    for (const adapter_t* a : adapters) listed = listed || std::strcmp(a->device->name, dev->name) == 0;
    if (listed) continue;
    auto* a = new adapter_t;
    a->owner = this;
    a->device = dev;
    a->name = friendly_name(dev->name);
    adapters.push_back(a);
  }
}

std::vector<pcap_if_t*> adapter_manager_t::get_devs() {
  std::lock_guard<std::mutex> g(lock);
  std::vector<pcap_if_t*> out;
  out.reserve(adapters.size());
  for (const adapter_t* a : adapters) out.push_back(a->device);
  return out;
}

std::string adapter_manager_t::get_name(const pcap_if_t* device) {
  std::lock_guard<std::mutex> g(lock);
  const adapter_t* a = find(device);
  return a ? a->name : std::string("NA");
}

adapter_t* adapter_manager_t::find(const pcap_if_t* device) {
  for (adapter_t* a : adapters)
    if (a->device == device) return a;
  return nullptr;
}

bool adapter_manager_t::has_adapters() {
  std::lock_guard<std::mutex> g(lock);
  return !adapters.empty();
}

// ---- manager: capture ----

int adapter_manager_t::capture_open(const pcap_if_t* device, frame_callback callback, uint16_t ethertype) {
  adapter_t* a = find(device);
  if (!a) return 0;
  if (a->handle) {
    // Already capturing: the running loop takes the new filter and callback at its next frame.
    std::lock_guard<std::mutex> g(a->pending_lock);
    a->pending_callback = std::move(callback);
    a->pending_ethertype = ethertype;
    a->has_pending.store(true, std::memory_order_release);
    return 0;
  }
  capture_handle_t opened = handle_open(a->device->name);
  if (!opened.handle) return -2;
  capture_attach(a, opened.handle, std::move(callback), ethertype);
  return 0;
}

void adapter_manager_t::capture_attach(adapter_t* a, pcap_t* h, frame_callback callback, uint16_t ethertype) {
  if (a->thread) {
    // The thread of an earlier capture that stopped itself; it has left its loop.
    if (a->thread->joinable()) a->thread->join();
    a->thread.reset();
  }
  a->ethertype = ethertype;
  a->loop_failed.store(false);
  adapter_read_mac(a);
  {
    std::lock_guard<std::mutex> g(a->pending_lock);
    a->pending_callback = nullptr;
    a->has_pending.store(false, std::memory_order_relaxed);
  }
  // No capture thread runs on this adapter (one that ended was joined above), and the one started
  // below sees this write; waiting for callback_lock here, under the owner's lock, would put that
  // lock before every frame callback.
  a->callback = std::move(callback);
  a->handle = h;
  try {
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    a->thread = std::make_unique<std::thread>(capture_thread, a, h, &started);
    // The thread holds capture_lock before anyone may close the handle under it.
    ready.wait();
  } catch (const std::system_error&) {
    a->thread.reset();  // no thread: the capture delivers nothing
  }
}

int adapter_manager_t::capture_open_any(const pcap_if_t* device, frame_callback callback) {
  return capture_open(device, std::move(callback), ETHERTYPE_ANY);
}

void adapter_manager_t::capture(const pcap_if_t* device, frame_callback callback, int ethertype) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  capture_open(device, std::move(callback), static_cast<uint16_t>(ethertype));
}

void adapter_manager_t::capture_any(const pcap_if_t* device, frame_callback callback) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  capture_open_any(device, std::move(callback));
}

void adapter_manager_t::capture_all(const frame_callback& callback, int ethertype) {
  opening_begin();
  open_all(callback, static_cast<uint16_t>(ethertype), false);
}

void adapter_manager_t::capture_all_any(const frame_callback& callback) {
  opening_begin();
  open_all(callback, ETHERTYPE_ANY, true);
}

void adapter_manager_t::capture_all_any_start(const frame_callback& callback) {
  opening_begin();
  if (starter_.joinable()) starter_.join();  // an earlier start that has finished
  try {
    starter_ = std::thread([this, callback] { open_all(callback, ETHERTYPE_ANY, true); });
  } catch (const std::system_error&) {
    open_all(callback, ETHERTYPE_ANY, true);
  }
}

void adapter_manager_t::opening_begin() {
  std::unique_lock<std::mutex> g(open_lock_);
  open_cv_.wait(g, [this] { return !opening_; });
  opening_ = true;
}

void adapter_manager_t::opening_end() {
  {
    std::lock_guard<std::mutex> g(open_lock_);
    opening_ = false;
  }
  open_cv_.notify_all();
}

void adapter_manager_t::capture_wait() {
  std::unique_lock<std::mutex> g(open_lock_);
  open_cv_.wait(g, [this] { return !opening_; });
}

// Activation waits on the kernel (tens of milliseconds per adapter, more for large rings), so the
// devices are activated side by side without the manager lock; the handles are taken under it.
// Runs between opening_begin and opening_end, so no other open, send or stop comes in between.
void adapter_manager_t::open_all(const frame_callback& callback, uint16_t ethertype, bool print) {
  struct job {
    adapter_t* adapter;
    std::string device_name;
    capture_handle_t opened;
    bool running;  // capturing already: the loop takes the new callback
  };
  std::vector<job> jobs;
  {
    std::lock_guard<std::mutex> g(lock);
    for (adapter_t* a : adapters) jobs.push_back({a, a->device->name, {}, a->handle != nullptr});
  }
  {
    std::vector<std::thread> openers;
    for (job& j : jobs) {
      if (j.running) continue;
      auto run = [this, &j] { j.opened = handle_open(j.device_name.c_str()); };
      try {
        openers.emplace_back(run);
      } catch (const std::system_error&) {
        run();
      }
    }
    for (std::thread& t : openers) t.join();
  }
  std::vector<capture_failure_t> failures;
  std::vector<const pcap_if_t*> opened;
  {
    std::lock_guard<std::mutex> g(lock);
    for (job& j : jobs) {
      adapter_t* a = j.adapter;
      if (j.running) {
        capture_open(a->device, callback, ethertype);
      } else if (j.opened.handle) {
        capture_attach(a, j.opened.handle, callback, ethertype);
        opened.push_back(a->device);
      } else {
        failures.push_back({a->name, j.opened.reason, j.opened.fault, a->device});
        if (print) std::printf("%s\n", capture_failure_text(failures.back()).c_str());
        continue;
      }
      if (print) std::printf("capturing on %s\n", a->name.c_str());
    }
    if (print) std::fflush(stdout);
  }
  {
    // Not under `lock`: a failure sink may take it.
    std::lock_guard<std::mutex> g(failure_lock_);
    std::erase_if(failed_, [&opened](const capture_failure_t& x) {
      return std::find(opened.begin(), opened.end(), x.device) != opened.end();
    });
  }
  // Told before the opens count as done: whoever waited for them finds the failures told.
  failures_report(failures);
  opening_end();
  run_after_jobs();
}

bool adapter_manager_t::capturing(const pcap_if_t* device) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  const adapter_t* a = find(device);
  return a && a->handle && a->thread && !a->loop_failed.load();
}

void adapter_manager_t::set_failure_sink(capture_failure_sink sink) {
  std::lock_guard<std::mutex> g(failure_lock_);
  failure_sink_ = std::move(sink);
}

void adapter_manager_t::failures_report(const std::vector<capture_failure_t>& failures) {
  if (failures.empty()) return;
  std::lock_guard<std::mutex> g(failure_lock_);
  for (const capture_failure_t& f : failures) {
    std::erase_if(failed_, [&f](const capture_failure_t& x) { return x.device == f.device; });
    failed_.push_back(f);
  }
  if (failure_sink_) failure_sink_(failures);
}

std::string adapter_manager_t::capture_choice_text(const pcap_if_t* device) {
  if (capturing(device)) return {};
  capture_failure_t failure{get_name(device), "not capturing", capture_fault_t::other, device};
  {
    std::lock_guard<std::mutex> g(failure_lock_);
    for (const capture_failure_t& f : failed_)
      if (f.device == device) failure = f;
  }
  std::string text = capture_failures_text({failure});
  if (failure.fault == capture_fault_t::not_up) text += std::string(" (") + NOT_UP_FIX + ")";
  return text;
}

bool adapter_manager_t::opening() {
  std::lock_guard<std::mutex> g(open_lock_);
  return opening_;
}

bool adapter_manager_t::after_opens(std::function<void()> job) {
  std::lock_guard<std::mutex> g(open_lock_);
  if (!opening_) return false;
  after_jobs_.push_back(std::move(job));
  return true;
}

void adapter_manager_t::after_opens_cancel() {
  {
    std::lock_guard<std::mutex> g(open_lock_);
    after_jobs_.clear();
  }
  std::lock_guard<std::mutex> r(job_run_lock_);
}

// After opening_end: the jobs see every capture as it was opened; one queued while they run
// waits for no one, since no open is in progress then.
void adapter_manager_t::run_after_jobs() {
  std::lock_guard<std::mutex> r(job_run_lock_);
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> g(open_lock_);
      if (after_jobs_.empty()) return;
      job = std::move(after_jobs_.front());
      after_jobs_.erase(after_jobs_.begin());
    }
    if (job) job();
  }
}

std::vector<adapter_manager_t::stopping_t> adapter_manager_t::begin_stop(const std::vector<adapter_t*>& which) {
  std::vector<stopping_t> out;
  for (adapter_t* a : which) {
    if (!a->handle || a->stopping) continue;
    a->stopping = true;
    pcap_breakloop(a->handle);
    out.push_back({a, std::move(a->thread)});
  }
  return out;
}

void adapter_manager_t::finish_stop(std::vector<stopping_t>& stopping, bool take_lock) {
  // Every loop was broken at once, so the threads end together.
  std::vector<char> ended(stopping.size(), 1);
  for (std::size_t i = 0; i < stopping.size(); ++i) {
    stopping_t& s = stopping[i];
    if (s.thread && s.thread->joinable()) {
      if (s.thread->get_id() == std::this_thread::get_id())
        ended[i] = 0;  // a callback stopping its own capture: the loop ends when it returns
      else
        s.thread->join();
    }
    // The loop has been left; checked before the owner's lock, which frame callbacks wait for.
    if (ended[i]) {
      std::lock_guard<std::mutex> cg(s.adapter->capture_lock);
    }
  }
  std::vector<pcap_t*> closing;
  {
    std::unique_lock<std::mutex> g(lock, std::defer_lock);
    if (take_lock) g.lock();
    for (std::size_t i = 0; i < stopping.size(); ++i) {
      adapter_t* a = stopping[i].adapter;
      a->stopping = false;
      if (!ended[i]) {
        a->thread = std::move(stopping[i].thread);
        continue;
      }
      closing.push_back(a->handle);
      a->handle = nullptr;
    }
  }
  close_handles(closing);
}

// Closing a capture waits for the kernel to release its socket and ring (tens of milliseconds
// each), so the handles, no longer reachable from any adapter, are closed side by side.
void adapter_manager_t::close_handles(const std::vector<pcap_t*>& handles) {
  std::vector<std::thread> closers;
  for (std::size_t i = 1; i < handles.size(); ++i) {
    try {
      closers.emplace_back(pcap_close, handles[i]);
    } catch (const std::system_error&) {
      pcap_close(handles[i]);
    }
  }
  if (!handles.empty()) pcap_close(handles.front());
  for (std::thread& t : closers) t.join();
}

void adapter_manager_t::capture_close(const pcap_if_t* device) {
  adapter_t* a = find(device);
  if (!a) return;
  auto stopping = begin_stop({a});
  finish_stop(stopping, false);
}

void adapter_manager_t::capture_close_all() {
  auto stopping = begin_stop(adapters);
  finish_stop(stopping, false);
}

void adapter_manager_t::capture_stop(const pcap_if_t* device) {
  capture_wait();
  std::vector<stopping_t> stopping;
  {
    std::lock_guard<std::mutex> g(lock);
    adapter_t* a = find(device);
    if (!a) return;
    stopping = begin_stop({a});
  }
  finish_stop(stopping, true);
}

void adapter_manager_t::capture_stop_all() {
  capture_wait();
  std::vector<stopping_t> stopping;
  {
    std::lock_guard<std::mutex> g(lock);
    stopping = begin_stop(adapters);
  }
  finish_stop(stopping, true);
}

void capture_thread(adapter_t* adapter, pcap_t* handle, std::promise<void>* started) {
  std::lock_guard<std::mutex> g(adapter->capture_lock);
  started->set_value();
  if (pcap_loop(handle, -1, capture_handler, reinterpret_cast<u_char*>(adapter)) != PCAP_ERROR) return;
  // Not a stop: the adapter went away under the capture.
  adapter->loop_failed.store(true);
  if (adapter->owner)
    adapter->owner->failures_report({{adapter->name, pcap_geterr(handle), capture_fault_t::ended, adapter->device}});
}

void capture_handler(u_char* user, const pcap_pkthdr* header, const u_char* frame) {
  auto* a = reinterpret_cast<adapter_t*>(user);
  std::lock_guard<std::mutex> g(a->callback_lock);
  if (a->has_pending.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> pg(a->pending_lock);
    a->callback = std::move(a->pending_callback);
    a->pending_callback = nullptr;
    a->ethertype = a->pending_ethertype;
    a->has_pending.store(false, std::memory_order_relaxed);
  }
  if (a->ethertype != ETHERTYPE_ANY && (header->caplen < 14 || frame_ethertype(frame) != a->ethertype)) return;
  if (!a->callback) return;
  try {
    a->callback(a, header, frame);
  } catch (...) {
    // An exception must not unwind through the capture library's C frames; the frame is dropped.
  }
}

// ---- manager: send ----

int adapter_manager_t::send_on(adapter_t* adapter, const uint8_t* dst_mac, uint8_t* frame, uint32_t length) {
  if (!adapter || !frame || length < 12) return -1;
  std::memcpy(frame, dst_mac, 6);
  std::memcpy(frame + 6, adapter->mac, 6);
  return send_raw_on(adapter, frame, length);
}

int adapter_manager_t::send_raw_on(adapter_t* adapter, const uint8_t* frame, uint32_t length) {
  if (!adapter || !adapter->handle || !frame || length > INT32_MAX) return -1;
  return pcap_sendpacket(adapter->handle, frame, static_cast<int>(length));
}

int adapter_manager_t::send(const pcap_if_t* device, const uint8_t* dst_mac, uint8_t* frame, uint32_t length,
                            std::string* refused) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  adapter_t* a = find(device);
  if (!a || !a->handle) return -2;
  if (send_on(a, dst_mac, frame, length) == 0) return 0;
  if (refused) {
    // libpcap puts "send: " before the system's reason.
    std::string why = pcap_geterr(a->handle) ? pcap_geterr(a->handle) : "";
    if (why.rfind("send: ", 0) == 0) why.erase(0, 6);
    *refused = a->name + ": " + (why.empty() ? "refused" : why);
  }
  return -1;
}

void adapter_manager_t::send_raw(const pcap_if_t* device, const uint8_t* frame, uint32_t length) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  if (adapter_t* a = find(device)) send_raw_on(a, frame, length);
}

void adapter_manager_t::send_all(const uint8_t* dst_mac, uint8_t* frame, uint32_t length) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  for (adapter_t* a : adapters) send_on(a, dst_mac, frame, length);
}

void adapter_manager_t::send_socket(const pcap_if_t* device, const uint8_t* dst_mac, uint8_t* frame,
                                    uint32_t length) {
  capture_wait();
  std::lock_guard<std::mutex> g(lock);
  adapter_t* a = find(device);
  if (!a || !frame || length < 12) return;
  std::memcpy(frame, dst_mac, 6);
  std::memcpy(frame + 6, a->mac, 6);
  if (a->sock >= 0) ::send(a->sock, frame, length, MSG_NOSIGNAL);
}

std::string adapter_manager_t::friendly_name(const char* device_name) {
  if (!device_name) return {};
  const std::string name(device_name);
  if (safe_ifname(name)) {
    std::ifstream in("/sys/class/net/" + name + "/ifalias");
    std::string alias;
    if (in && std::getline(in, alias) && !alias.empty()) return alias;
  }
  return name;
}

// ---- free functions ----

std::vector<pcap_if_t*> get_filtered_devs(const device_filter& filter) {
  std::vector<pcap_if_t*> out;
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_if_t* all = nullptr;
  if (pcap_findalldevs(&all, err) != 0) {
    std::fprintf(stderr, "ERROR: get_filtered_devs: %s\n", err);
    return out;
  }
  if (!all) return out;
  {
    device_lists& k = kept_device_lists();
    std::lock_guard<std::mutex> g(k.m);
    k.lists.push_back(all);
  }
  for (pcap_if_t* d = all; d; d = d->next)
    if (!filter || filter(d)) out.push_back(d);
  return out;
}

bool adapter_filter(const pcap_if_t* device) {
  if (!device || !device->name) return false;
  // Only Ethernet interfaces carry the radios' frames: not "any", loopback, nflog, usbmon, dbus ...
  if (device->flags & PCAP_IF_LOOPBACK) return false;
  sockaddr hw{};
  if (!read_hwaddr(device->name, &hw) || hw.sa_family != ARPHRD_ETHER) return false;
  if (!device->description) return true;
  const std::string_view desc(device->description);
  for (const char* bad : {"dialup", "bluetooth", "virtual adapter", "loopback"})
    if (str_icontains(desc, bad)) return false;
  if (str_istarts_with(desc, "tap-") || str_istarts_with(device->name, "usb")) return false;
  for (const char* bad : {"ndis", "miniport", "asyncmac"})
    if (str_icontains(desc, bad)) return false;
  return true;
}

bool dev_read_mac(const pcap_if_t* device, uint8_t mac_out[6]) {
  sockaddr hw{};
  if (!device || !read_hwaddr(device->name, &hw)) return false;
  std::memcpy(mac_out, hw.sa_data, 6);
  return true;
}

void adapter_read_mac(adapter_t* adapter) { dev_read_mac(adapter->device, adapter->mac); }

uint16_t frame_ethertype(const uint8_t* frame) { return static_cast<uint16_t>(frame[12] << 8 | frame[13]); }

void frame_set_ethertype(uint8_t* frame, uint16_t value) {
  frame[12] = static_cast<uint8_t>(value >> 8);
  frame[13] = static_cast<uint8_t>(value);
}

std::string send_failure_text(const std::string& what) { return "ERROR: cannot send " + what; }

std::string udp_refused_text(uint32_t ipv4, uint16_t port, int error) {
  in_addr a{};
  a.s_addr = ipv4;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return str_format("to %s:%u: %s", text, unsigned{ntohs(port)}, std::strerror(error));
}

int udp_send_all(int sock, uint32_t ipv4, uint16_t port, const uint8_t* bytes, uint32_t length) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = port;
  to.sin_addr.s_addr = ipv4;
  uint32_t sent = 0;
  do {
    const ssize_t n = ::sendto(sock, bytes + sent, length - sent, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                               sizeof to);
    if (n < 0) return static_cast<int>(n);
    if (n == 0 && sent < length) break;  // nothing moves: do not spin
    sent += static_cast<uint32_t>(n);
  } while (sent < length);
  return static_cast<int>(sent);
}

bool socket_set_blocking(int sock, bool blocking) {
  if (sock < 0) return false;
  const int flags = ::fcntl(sock, F_GETFL, 0);
  if (flags < 0) return false;
  const int want = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(sock, F_SETFL, want) == 0;
}

std::string sockaddr_to_text(const sockaddr* address) {
  if (!address) return {};
  socklen_t len = 0;
  if (address->sa_family == AF_INET)
    len = sizeof(sockaddr_in);
  else if (address->sa_family == AF_INET6)
    len = sizeof(sockaddr_in6);
  else
    return {};
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(address, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

// ---- diagnostics ----

void hexdump_print(const uint8_t* bytes, uint32_t base_offset, uint32_t start, uint32_t length) {
  if (length == 0) return;
  std::string out = "\n";
  char buf[32];
  const uint8_t* p = bytes + start;
  for (uint32_t line = 0; line * 16u < length; ++line) {
    const uint32_t from = line * 16u;
    const uint32_t n = std::min<uint32_t>(16, length - from);
    std::snprintf(buf, sizeof buf, "0x%08X:", base_offset + from);
    out += buf;
    for (uint32_t i = 0; i < n; ++i) {
      if (i % 2 == 0) out += ' ';
      std::snprintf(buf, sizeof buf, "%02x", p[from + i]);
      out += buf;
    }
    out += ' ';
    const uint32_t groups = (n + 1) / 2;
    out.append(5u * (8 - groups), ' ');
    for (uint32_t i = 0; i < n; ++i) {
      const unsigned char c = p[from + i];
      out += (c > 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void hexdump_handler(adapter_t*, const pcap_pkthdr* header, const uint8_t* frame) {
  hexdump_print(frame, 0, 0, header->caplen);
}

void print_ip_line(const char* label, const uint8_t address[4]) {
  std::printf("%s:%u.%u.%u.%u\n", label, address[0], address[1], address[2], address[3]);
}

void print_mac_line(const char* label, const uint8_t mac[6]) {
  std::printf("%s%02X:%02X:%02X:%02X:%02X:%02X\n", label, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

size_t capture_ring_bytes(pcap_t* handle) {
  struct stat st {};
  if (!handle || pcap_fileno(handle) < 0 || ::fstat(pcap_fileno(handle), &st) != 0) return 0;
  const std::string socket_name = "socket:[" + std::to_string(st.st_ino) + "]";
  std::ifstream maps("/proc/self/maps");
  size_t total = 0;
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() < socket_name.size() ||
        line.compare(line.size() - socket_name.size(), socket_name.size(), socket_name) != 0)
      continue;
    unsigned long long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2 && to > from) total += static_cast<size_t>(to - from);
  }
  return total;
}

std::string sockaddr_ipv4_text(const sockaddr* address) {
  const auto* b = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  char buf[20];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return buf;
}

std::string adapter_info_text(const pcap_if_t* device) {
  std::string text;
  auto line = [&text](const char* fmt, const auto... args) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, args...);
    text += buf;
  };
  for (const pcap_addr* a = device ? device->addresses : nullptr; a; a = a->next) {
    if (!a->addr) continue;
    const int family = a->addr->sa_family;
    line("Address Family: #%d\r\n", family);
    if (family == AF_INET) {
      text += "Address Family Name: AF_INET\r\n";
      line("Address: %s\r\n", sockaddr_ipv4_text(a->addr).c_str());
      if (a->netmask) line("Netmask: %s\r\n", sockaddr_ipv4_text(a->netmask).c_str());
      if (a->broadaddr) line("Broadcast Address: %s\r\n", sockaddr_ipv4_text(a->broadaddr).c_str());
      if (a->dstaddr) line("Destination Address: %s\r\n", sockaddr_ipv4_text(a->dstaddr).c_str());
    } else if (family == AF_INET6) {
      text += "Address Family Name: AF_INET6\r\n";
    } else {
      text += "Address Family Name: Unknown\r\n";
    }
  }
  if (text.size() > 1024) text.resize(1024);
  return text;
}

void adapter_info_box(const pcap_if_t* device, const info_sink& show) {
  const std::string text = adapter_info_text(device);
  if (show) {
    show("info", text);
    return;
  }
  std::fprintf(stderr, "info\n%s", text.c_str());
}

}  // namespace orvane
