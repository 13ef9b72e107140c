#pragma once
// Client of the radio's spectrum sweep service (TCP port 12000): one connection, one request
// outstanding, every answer converted into one trace of normalised values. Three threads: the
// connect thread, the receive thread and the stopper. No Qt: the window hands in hooks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The connect thread's argument: dotted IPv4 text (NUL-terminated) and port in host order.
struct connect_arg_t {
  char address[18];
  uint16_t port;
};

// What a request is built from, kept by the window as its controls change.
struct sweep_request_t {
  int model_type = 0;  // 1 Vexa 900, 2..5 K41C, K41M, K41H, K41F
  int detector = 0;
  int trace_avg = 2;
  int sample_offset = -33;
  int ref_index = 0;
  double center = 915.0;
  double span = 30.0;
  double rbw = 12.5;
  double ref = 0.0;
  int sweep_bytes = 1460;
};

// The window's side, called from the worker threads.
struct sweep_hooks_t {
  std::function<void(const std::string&)> status_post;
  std::function<void()> sweep_button_reset;
  std::function<void(std::vector<double>)> store;
};

enum thread_flag_t { sweep_running, handler_started, handler_stopped };
void thread_flag_set(thread_flag_t flag, bool value);
bool thread_flag_get(thread_flag_t flag);

// The connected socket, -1 when none.
extern int sweep_sock;

void sweep_set_hooks(sweep_hooks_t hooks);
void sweep_request_update(const sweep_request_t& r);
sweep_request_t sweep_request_get();

// Settable for tests: the connect's bound (negative: none, as the radio's own), the silence after
// which a short answer is converted as it is, and the wait for the receive thread's first pass.
struct sweep_timing_t {
  std::chrono::milliseconds connect_timeout{-1};
  std::chrono::milliseconds block_gap{50};
  std::chrono::milliseconds start_limit{200000};
  // Runs on the connect thread when the connect succeeded, before the receive loop may start.
  std::function<void()> on_connected;
};
void sweep_set_timing(const sweep_timing_t& t);

// Largest answer block: 1460 sweep bytes after the leading byte of a K41 answer.
constexpr int kSweepBlockMax = 1461;

// Puts one answer block together from the pieces TCP delivers. Every request starts a fresh
// block; what was still buffered for an earlier request is dropped before it goes out. After a
// short block the device may still send that block's rest ahead of the next answer, so the block
// then takes up to that many bytes more and keeps the newest: stale bytes always come first.
class sweep_assembler_t {
 public:
  // A request goes out for an answer of want bytes; dropped stale bytes were discarded just before.
  void start(int want, int dropped);
  // Where the next received bytes go, and how many fit.
  uint8_t* tail() { return buf_ + have_; }
  int room() const { return owed_ + want_ - have_; }
  // n bytes were put at tail(); true when the block is whole.
  bool received(int n);
  bool pending() const { return have_ > 0; }
  // The block of want bytes: the newest, or all there are followed by zeros (a short block). Ends
  // the block; bytes a short block lacked count as still owed by the device.
  const uint8_t* finish();

 private:
  uint8_t buf_[2 * kSweepBlockMax] = {};
  int want_ = 1;
  int have_ = 0;
  int owed_ = 0;
};

void tcp_connect_start(const char* address, uint16_t port);
int tcp_connect_thread_func(connect_arg_t* arg);
int tcp_handler_thread();
void tcp_stop_thread();
// The stopper's first step, which never blocks: ends the receive loop and any connect under way.
void sweep_stop_request();
// Starts tcp_stop_thread on a thread of its own ("Disable Sweep").
void tcp_stop_start();
// Stops the sweep and joins every thread of the client (window closing); nothing is called on
// the hooks afterwards.
void sweep_shutdown();
// No thread of the client is running.
bool sweep_idle();

int send_all(int sock, const uint8_t* buf, int* len);
void sweep_req_build_vexa(uint8_t* buf, const sweep_request_t& r);  // 20 bytes
void sweep_req_build_k41(uint8_t* buf, const sweep_request_t& r);   // 17 bytes
void sweep_store(const double* values, int count);
void tcp_handler_wait_stop();

// Bytes of one answer for a model type; points of the trace.
int sweep_receive_size(int model_type, int sweep_bytes);
// Converts one answer block (receive size bytes, missing bytes zero); empty for model type 0.
std::vector<double> sweep_convert(const uint8_t* block, const sweep_request_t& r);
