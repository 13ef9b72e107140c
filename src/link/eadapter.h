#pragma once
// Network adapters seen through libpcap: one capture thread per opened adapter, locked sends of
// raw frames, and the socket helpers of the UDP form of the protocol.
#include <pcap/pcap.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/conninfo.h"

namespace orvane {

struct adapter_manager_t;

// Called on the adapter's capture thread with callback_lock held; header and frame are valid only
// during the call.
using frame_callback = std::function<void(adapter_t* adapter, const pcap_pkthdr* header, const uint8_t* frame)>;
using device_filter = std::function<bool(const pcap_if_t* device)>;

inline constexpr uint16_t ETHERTYPE_ANY = 3;  // capture filter that lets every frame pass

// Why a capture could not be opened or ended, as far as the programs tell the user differently.
enum class capture_fault_t {
  other,
  not_up,         // the adapter is down: no error unless the user chose it
  no_permission,  // raw capture needs root or CAP_NET_RAW
  ended,          // a running capture stopped by itself (its adapter went away)
};

// An opened capture handle, or null with the system's reason.
struct capture_handle_t {
  pcap_t* handle = nullptr;
  std::string reason;
  capture_fault_t fault = capture_fault_t::other;
};
// Creates and activates a capture on the named device with the suite's settings.
capture_handle_t capture_handle_open(const char* device_name);

// A capture that could not be opened, or that ended by itself (its adapter went away).
struct capture_failure_t {
  std::string name;    // the adapter's friendly name
  std::string reason;  // the system's reason
  capture_fault_t fault = capture_fault_t::other;
  const pcap_if_t* device = nullptr;
};
// Told the failures of one capture_all/capture_all_any together (after all its opens ran), or of
// one capture that ended by itself.
using capture_failure_sink = std::function<void(const std::vector<capture_failure_t>& failures)>;
// The console's text for one of them: "ERROR: cannot capture on %s: %s".
std::string capture_failure_text(const capture_failure_t& failure);
// The status line's text for the failures the user relies on: every adapter named (or, past
// three, the first and the count of the others) with the reason, and for missing rights the fix
// followed by hint (empty: none). Empty when there are none.
std::string capture_failures_text(const std::vector<capture_failure_t>& failures, const std::string& hint = {});
inline constexpr const char* NO_PERMISSION_FIX = "needs root or CAP_NET_RAW";
// A capture of a down adapter opens only at start-up.
inline constexpr const char* NOT_UP_FIX = "bring it up, then start the program again";
// What a discovery request says when no adapter it would go out on is capturing.
inline constexpr const char* NO_CAPTURE_TEXT = "ERROR: no adapter is capturing: nothing can be received";

struct adapter_t {
  adapter_manager_t* owner = nullptr;
  pcap_if_t* device = nullptr;
  pcap_t* handle = nullptr;  // changed only under the owner's lock
  std::string name;
  uint16_t ethertype = 0;
  uint8_t mac[6] = {};
  frame_callback callback;
  std::mutex callback_lock;
  std::unique_ptr<std::thread> thread;
  std::mutex capture_lock;
  int sock = -1;
  bool stopping = false;  // a stop is waiting for the capture thread; changed under the owner's lock
  // A new callback and filter for a running capture, taken up by the capture thread before its
  // next frame. Swapping them in directly would wait for callback_lock under the owner's lock,
  // which a callback that sends is waiting for.
  std::mutex pending_lock;
  frame_callback pending_callback;
  uint16_t pending_ethertype = 0;
  std::atomic<bool> has_pending{false};
  std::atomic<bool> loop_failed{false};  // the capture loop ended with an error

  adapter_t() = default;
  adapter_t(const adapter_t&) = delete;
  adapter_t& operator=(const adapter_t&) = delete;
  ~adapter_t();
};

struct adapter_manager_t {
  std::mutex lock;
  std::vector<adapter_t*> adapters;

  // How a device's capture is opened; tests wrap it. Called on several threads at once.
  std::function<capture_handle_t(const char* device_name)> handle_open = capture_handle_open;

  adapter_manager_t() = default;
  adapter_manager_t(const adapter_manager_t&) = delete;
  adapter_manager_t& operator=(const adapter_manager_t&) = delete;
  ~adapter_manager_t();

  // Stops every capture, then lists the devices the filter keeps. Adapters already listed stay
  // (pointers to them remain valid); only devices not yet listed are appended.
  void refresh(const device_filter& filter);
  std::vector<pcap_if_t*> get_devs();
  std::string get_name(const pcap_if_t* device);
  adapter_t* find(const pcap_if_t* device);  // not locked
  bool has_adapters();

  // Unlocked forms, for use inside locked operations.
  int capture_open(const pcap_if_t* device, frame_callback callback, uint16_t ethertype);
  int capture_open_any(const pcap_if_t* device, frame_callback callback);
  // Locked forms.
  void capture(const pcap_if_t* device, frame_callback callback, int ethertype);
  void capture_any(const pcap_if_t* device, frame_callback callback);
  // The adapters are opened side by side; the send, capture and stop operations wait until all
  // are done.
  void capture_all(const frame_callback& callback, int ethertype);
  void capture_all_any(const frame_callback& callback);
  // capture_all_any on a thread of the manager; returns at once. A send or stop made meanwhile
  // waits until the opens are done, so a request pressed early goes out on the opened captures.
  void capture_all_any_start(const frame_callback& callback);
  // Waits until the opens of a capture_all or capture_all_any have finished.
  void capture_wait();
  // Whether a capture_all or capture_all_any is still opening (does not wait).
  bool opening();
  // Runs job on the opening thread once the opens in progress have ended and their failures were
  // told (true), or does nothing when none are in progress (false: the caller runs it itself).
  bool after_opens(std::function<void()> job);
  // Drops the jobs not yet run and waits for one that is running; for an owner that goes away.
  void after_opens_cancel();
  // Locked: the device's capture is open and its loop running.
  bool capturing(const pcap_if_t* device);
  // Told of the opens of capture_all/capture_all_any that failed (all together, after they ran
  // and before capture_wait returns) and of captures that ended by themselves (on their capture
  // thread). Setting it waits for a call in
  // progress, so after clearing it no call reaches the old sink.
  void set_failure_sink(capture_failure_sink sink);
  // For an adapter the user just chose: empty when it captures, else why not with the fix where
  // one exists. Waits for opens in progress (see after_opens).
  std::string capture_choice_text(const pcap_if_t* device);

  // Unlocked: breaks the loop, waits for the capture thread and closes the handle. The caller must
  // not hold `lock` while a callback of this adapter may be waiting for it (use capture_stop).
  void capture_close(const pcap_if_t* device);
  void capture_close_all();
  // Take the lock only to break the loops and to close the handles, never while waiting for the
  // capture threads, whose callbacks may be sending through this manager.
  void capture_stop(const pcap_if_t* device);
  void capture_stop_all();

  // Fill bytes 0..11 (destination, adapter MAC) and send; frame bytes 12.. are the caller's.
  int send_on(adapter_t* adapter, const uint8_t* dst_mac, uint8_t* frame, uint32_t length);
  int send_raw_on(adapter_t* adapter, const uint8_t* frame, uint32_t length);
  // 0 sent; -1 the system refused the frame (refused: "<adapter>: <reason>"); -2 the device is not
  // listed or not capturing (nothing to report: an unused adapter that is down is no error).
  int send(const pcap_if_t* device, const uint8_t* dst_mac, uint8_t* frame, uint32_t length,
           std::string* refused = nullptr);
  void send_raw(const pcap_if_t* device, const uint8_t* frame, uint32_t length);
  void send_all(const uint8_t* dst_mac, uint8_t* frame, uint32_t length);
  void send_socket(const pcap_if_t* device, const uint8_t* dst_mac, uint8_t* frame, uint32_t length);

  // Name shown for a device: its interface alias when one is set, else the device name.
  static std::string friendly_name(const char* device_name);

 private:
  struct stopping_t {
    adapter_t* adapter;
    std::unique_ptr<std::thread> thread;
  };
  // Under `lock`: breaks the capture loops of the adapters and takes their threads.
  std::vector<stopping_t> begin_stop(const std::vector<adapter_t*>& which);
  void finish_stop(std::vector<stopping_t>& stopping, bool take_lock);
  static void close_handles(const std::vector<pcap_t*>& handles);
  // Takes the handle opened for the adapter: stores the callback and starts the capture thread.
  void capture_attach(adapter_t* a, pcap_t* h, frame_callback callback, uint16_t ethertype);
  void open_all(const frame_callback& callback, uint16_t ethertype, bool print);
  void opening_begin();
  void opening_end();
  void failures_report(const std::vector<capture_failure_t>& failures);
  void run_after_jobs();

  std::mutex open_lock_;
  std::condition_variable open_cv_;
  bool opening_ = false;  // an open_all is running; under open_lock_
  std::thread starter_;
  std::vector<std::function<void()>> after_jobs_;  // under open_lock_
  std::mutex job_run_lock_;                          // held while an after_opens job runs
  std::mutex failure_lock_;
  capture_failure_sink failure_sink_;
  std::vector<capture_failure_t> failed_;  // the last failure of each device; under failure_lock_

  friend void capture_thread(adapter_t* adapter, pcap_t* handle, std::promise<void>* started);
};

std::vector<pcap_if_t*> get_filtered_devs(const device_filter& filter);
bool adapter_filter(const pcap_if_t* device);
void adapter_read_mac(adapter_t* adapter);
bool dev_read_mac(const pcap_if_t* device, uint8_t mac_out[6]);
void capture_thread(adapter_t* adapter, pcap_t* handle, std::promise<void>* started);
void capture_handler(u_char* adapter, const pcap_pkthdr* header, const u_char* frame);
uint16_t frame_ethertype(const uint8_t* frame);
void frame_set_ethertype(uint8_t* frame, uint16_t value);

// The status and console line for a send the system refused: "ERROR: cannot send <what>".
std::string send_failure_text(const std::string& what);
// What a refused UDP send names: "to <address>:<port>: <reason>" (address and port in network order).
std::string udp_refused_text(uint32_t ipv4, uint16_t port, int error);

int udp_send_all(int sock, uint32_t ipv4, uint16_t port, const uint8_t* bytes, uint32_t length);
bool socket_set_blocking(int sock, bool blocking);
std::string sockaddr_to_text(const sockaddr* address);

// Diagnostics.
void hexdump_print(const uint8_t* bytes, uint32_t base_offset, uint32_t start, uint32_t length);
void hexdump_handler(adapter_t* adapter, const pcap_pkthdr* header, const uint8_t* frame);
void print_ip_line(const char* label, const uint8_t address[4]);
void print_mac_line(const char* label, const uint8_t mac[6]);
// Bytes of the kernel ring mapped for an activated handle (0 when none is found).
size_t capture_ring_bytes(pcap_t* handle);
std::string sockaddr_ipv4_text(const sockaddr* address);
// The addresses of a device as text (at most 1024 bytes).
std::string adapter_info_text(const pcap_if_t* device);
// Hands title "info" and the text to show; without one it goes to standard error.
using info_sink = std::function<void(const std::string& title, const std::string& text)>;
void adapter_info_box(const pcap_if_t* device, const info_sink& show = {});

}  // namespace orvane
