#pragma once
// The ping tool's engine: local addresses with one raw ICMP socket each, targets and their
// sessions, echo requests and replies, and the workers of a run. Qt-free: the window derives
// from ping_engine and overrides the hooks, which workers call from their own threads.
#include <array>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/etime.h"

struct ping_settings_t {
  uint64_t count = 4;          // requests, at least 1
  uint64_t size = 64;          // payload bytes, 4 to 1450
  uint64_t timeout = 2000;     // ms
  uint64_t ttl = 255;          // 0 to 255
  uint64_t interval = 1000;    // ms
  uint64_t inner_delay = 500;  // us
  bool continuous = false;
  bool rand_data = false;
  bool wait_reply = false;
  bool adaptive = false;
  bool enabled = true;
};

struct ping_request_t {
  uint32_t status = 0;  // 1 received, 2 waiting, 3 waiting and the next one sent, 5 never sent (never in history)
  uint64_t sent_us = 0;
  uint64_t received_us = 0;
  uint64_t rtt_us = 0;
  uint64_t lost_us = 0;
  uint16_t ident = 0;  // network byte order, as in the request
  uint16_t seq = 0;    // network byte order, as in the request
  // Schedules use the steady clock. A round trip and whether a reply came in time come from
  // the wall clock alone: the send time and the kernel's arrival stamp of the reply.
  int64_t sent_steady_us = 0;
  int64_t sent_wall_ns = 0;
  orvane::time_of_day_t stamp{};  // the send time written into the request, which its reply carries back
  bool next_decided = false;  // the target's next request was decided after this one (or none follows)
  bool lost = false;          // declared lost at its time-out
};

struct ping_last_t {
  std::mutex lock;
  uint32_t status = 0;  // 0 nothing yet, 1 reply, 4 loss
  uint64_t received = 0;
  uint64_t lost = 0;
  uint64_t rtt_us = 0;
  orvane::time_of_day_t time{};
};

struct local_addr_t {
  uint32_t ip = 0;  // network byte order
  uint32_t broadcast = 0;
  uint32_t netmask = 0;
  int sock = -1;
};

struct local_iface_t {
  char name[256] = {};
  char guid[256] = {};
  uint32_t index = 0;
  uint8_t mac[6] = {};
  std::vector<local_addr_t> addrs;
  uint16_t mtu = 0;
};

struct local_adapter_t {
  std::vector<local_iface_t> ifaces;
  bool valid = false;
};

struct route_t {
  uint32_t dest = 0;  // network byte order
  uint32_t gateway = 0;
  uint32_t mask = 0;
  uint32_t ifindex = 0;
};

struct thread_slot_t {
  std::atomic<uint32_t> flags{0};  // 2 run requested, 4 running, 8 finished
  std::atomic<uint32_t> aux{0};
};

struct session_t {
  std::mutex lock;
  local_adapter_t* adapter = nullptr;
  uint32_t iface = 0;
  uint32_t addr = 0;
  std::atomic<uint32_t> run_flags{0};
  uint32_t source = 0;  // network byte order
  uint32_t target = 0;  // network byte order
  ping_settings_t settings;
  int row = -1;
  // Written under lock; atomics because the results table reads them without it.
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> sent{0};
  std::atomic<uint64_t> lost{0};
  uint16_t seq = 0;
  std::list<ping_request_t> pending;
  std::list<ping_request_t> history;
  ping_last_t last;
  // Copies of replies already counted, in the current run (not received, not toward the count).
  std::atomic<uint64_t> duplicates{0};
  // Grows whenever what the results row shows changes, so a redraw can skip the rows that did not.
  std::atomic<uint64_t> changes{0};

  // The target text as its list row shows it.
  std::string row_text;

  // Run machinery, touched by the run's loop thread (and by the GUI thread between runs).
  uint64_t failed = 0;         // requests that never left: neither sent nor lost; under lock
  bool error_printed = false;  // under lock
  std::deque<int64_t> sends_at;  // steady times of sends decided and waiting for their inner delay; under lock
  int64_t timer_due = 0;         // the loop's timer for this target (steady us); loop only
  bool in_loop = false;          // handed to the loop for this run; loop only
  // The latest answered requests already retired, so that a late copy of their reply is known
  // as a duplicate; under lock.
  struct answered_t {
    uint16_t ident = 0, seq = 0;
    orvane::time_of_day_t stamp{};
  };
  static constexpr std::size_t ANSWERED_KEPT = 16;
  std::array<answered_t, ANSWERED_KEPT> answered{};
  std::size_t answered_count = 0;
};

// The Internet checksum (RFC 1071) in host byte order, ready to store as is.
uint16_t icmp_checksum(const void* data, std::size_t length);

// Builds an echo request (type 8) into out: 16 + size bytes. False when size is not 4 to 1450.
// rand_byte gives the payload when random data is on.
bool icmp_echo_build(uint8_t* out, std::size_t out_size, uint16_t ident, uint16_t seq, const orvane::time_of_day_t& now,
                     uint64_t size, bool rand_data);
constexpr std::size_t ICMP_MESSAGE_MAX = 1466;

// An echo reply as the receiver reads it from a raw IPv4 datagram.
struct icmp_reply_t {
  uint16_t ident = 0;  // network byte order
  uint16_t seq = 0;    // network byte order
  bool stamped = false;           // long enough to carry the request's send time back
  orvane::time_of_day_t stamp{};  // that time, when stamped
};
// False for anything that is not an ICMP datagram long enough for its IP header and 8 ICMP bytes.
bool icmp_reply_parse(const uint8_t* data, std::size_t length, icmp_reply_t* out);

// The route table read from a text in the form of /proc/net/route; printed as it is read.
std::vector<route_t> print_route_table(const std::string& path = "/proc/net/route");
std::vector<route_t> route_table_parse(const std::string& text);

constexpr int PING_TARGETS_MAX = 65536;

struct pollfd;

class ping_engine {
 public:
  ping_engine();
  virtual ~ping_engine();
  ping_engine(const ping_engine&) = delete;
  ping_engine& operator=(const ping_engine&) = delete;

  std::vector<std::unique_ptr<local_adapter_t>> adapters;
  std::vector<std::unique_ptr<session_t>> sessions;
  std::vector<route_t> routes;
  std::atomic<bool> dirty{false};
  std::atomic<bool> tracking{false};
  thread_slot_t thread_slots[3];
  std::mutex slots_lock;

  // The shortest time between two results refreshes (25 a second; the window never asks for
  // more than its screen's frames). Each one wakes the refresher and the GUI thread.
  std::atomic<int64_t> refresh_period_us{40000};

  // What new targets get (the Options page).
  ping_settings_t options;

  // ---- local addresses and requests
  void local_ipv4_list();
  int icmp_echo_send(session_t& s);

  // ---- thread slots
  void thread_running(int slot);
  void thread_finished(int slot);
  bool threads_all_running();
  bool threads_all_idle();
  bool threads_all_finished();
  void threads_stop();

  // ---- workers
  void ping_rx_thread();
  void ping_tx_thread();
  void results_refresh_thread();

  // ---- a run
  // Starts the receiver, sender and refresher; false when a run is still going or its threads
  // cannot be made (then the status says why and the targets keep their results).
  bool ping_start();
  // Stop Ping(s).
  void ping_stop() { threads_stop(); }
  // Stops a run still going, waits until every worker finished and joins them.
  void ping_close();
  // True until all three slots finished (or before the first run).
  bool run_active();

  // ---- targets
  static bool ipv4_text_valid(const std::string& text, bool wildcard);
  static int targets_check(std::string text);
  static std::string targets_error_text(int code, std::string text);
  void targets_error(int code, const std::string& text);
  void parse_targets(std::string text);
  bool add_ip(const std::string& text, const std::vector<route_t>& route_table);
  // Removes a session (and its row: the window's part); false when it is not in the list.
  bool session_remove(const session_t* s);
  void sessions_clear();

  // Called by the window once it has redrawn the results for a refresh hook.
  void results_refresh_done() { refresh_pending_ = false; }

 protected:
  // Hooks: the window posts each to its GUI thread. Workers call them without any session lock.
  virtual void on_threads_running() {}   // all three workers run: Stop may be used
  virtual void on_threads_finished() {}  // the run is over: controls back
  virtual void on_results_refresh() { results_refresh_done(); }
  // Called on the calling (GUI) thread.
  virtual void on_target_added(session_t& /*s*/) {}
  virtual void on_targets_added() {}  // targets were added by parse_targets: enable the buttons
  virtual void on_sessions_count(std::size_t /*count*/) {}
  virtual void on_error_prompt(const std::string& /*message*/) {}
  virtual void on_status(const std::string& /*text*/) {}

 private:
  int echo_send(session_t& s, bool loop);
  uint16_t echo_ident(time_t now);
  void session_pass(session_t& s, int64_t now, int64_t* next_due);
  bool more_to_send(session_t& s);
  void send_next(session_t& s);
  void send_failed(session_t& s, const char* what, int err);
  void mark_lost(session_t& s, ping_request_t& r);
  void duplicate(session_t& s);
  void wake_workers();
  void mark_dirty();
  void mark_changed(session_t& s);
  void wait_all_running();
  bool wait_gate();
  void sessions_stop();
  void join_workers();
  // The run's loop (the receiver's thread): replies, time-outs and sends of every target.
  struct loop_state;
  void loop_receive(loop_state& st, int sock, const local_adapter_t* adapter, int64_t bound_ns);
  void loop_receive_ready(loop_state& st, const pollfd* fds, std::size_t count);
  void loop_receive_polled(loop_state& st);
  void loop_service(loop_state& st, session_t& s, int64_t now);
  void loop_schedule(loop_state& st, session_t& s, int64_t due);
  void session_finish(session_t& s);

  std::condition_variable slots_wake_;
  std::condition_variable refresh_wake_;  // with slots_lock
  std::atomic<bool> refresher_idle_{false};
  std::atomic<bool> refresh_pending_{false};
  std::atomic<uint64_t> sessions_finished_{0};
  bool all_running_ = false;  // under slots_lock: this run reached all three running
  int gate_ = 0;              // under slots_lock: 0 the run's threads wait, 1 go, -1 leave at once
  std::mutex ident_lock_;
  time_t ident_second_ = -1;
  uint16_t ident_ = 0;
  int wake_fd_ = -1;
  std::thread rx_, tx_, refresher_;
  // Targets the sender hands to the loop; closed once the loop has left.
  std::mutex handover_lock_;
  std::vector<session_t*> handover_;
  bool loop_closed_ = false;
  // TTL last set on each socket by the loop, by descriptor; loop only.
  std::vector<int> ttl_set_;
  // (adapter, target) -> first session of that pair, built per run.
  std::map<std::pair<const local_adapter_t*, uint32_t>, session_t*> match_;
  // The targets' addresses, for the duplicate check of add_ip.
  std::unordered_multiset<uint32_t> shown_;
  bool shown(uint32_t target);
};

// Texts of the results columns 0 to 6 for one session; nullopt when the row has no session.
std::optional<std::string> tbl_ping_results_column_text(const std::vector<std::unique_ptr<session_t>>& sessions,
                                                        int column, int64_t row);
// Local time as "%Y/%m/%d %H:%M:%S" followed by ".%06ld".
std::string ping_time_text(const orvane::time_of_day_t& t);
std::string ping_time_text_us(uint64_t us);
