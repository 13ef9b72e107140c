#pragma once
// Raw frames from the adapters: which adapters are in use, how a captured frame is accepted and
// copied, and how a worker sorts it into a discovery answer, a peer list or an answer for a
// running transfer. Capture threads only copy accepted frames into a bounded queue; a small pool
// of workers owned by the main window dispatches them, concurrently and in no set order.

#include "link/conninfo.h"
#include "link/eadapter.h"

#include <pcap/pcap.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

class frm_main;

// One record per adapter of the adapter manager, in the manager's order.
struct iface_choice_t {
  pcap_if_t* device = nullptr;
  std::atomic<bool> chosen{false};
};

// Appended only while the main window is built, freed at the end of the program.
extern std::vector<std::unique_ptr<iface_choice_t>> iface_choices;
// "<All Interfaces>": on exactly when no record is chosen.
extern std::atomic<bool> iface_all;

// An adapter is in use when every interface is, or its record is chosen. A device without a
// record passes.
bool iface_in_use(const pcap_if_t* device);

// The process-wide references of the main body. The main-window reference is read by the capture
// threads under the shared lock and cleared under the exclusive lock before the window goes.
extern std::shared_mutex main_window_ref_lock;
extern frm_main* main_window_ref;
extern orvane::adapter_manager_t* adapter_manager_ref;
void main_window_ref_set(frm_main* window);
frm_main* main_window_ref_get();

// A frame's copy: the capture header (libpcap's, copied whole) and the captured bytes.
struct frame_copy_t {
  orvane::adapter_t* adapter = nullptr;
  pcap_pkthdr header{};
  std::vector<uint8_t> bytes;
};

// The capture callback given to the adapter manager: the acceptance tests, then a copy into the
// main window's frame queue. Never waits for a worker.
void frame_capture_callback(orvane::adapter_t* adapter, const pcap_pkthdr* header, const uint8_t* frame);
// Body of a worker for one frame: the connection record, then frame_dispatch on the payload.
void frame_worker(frame_copy_t frame);
// Sorts one frame's payload (from the magic on).
void frame_dispatch(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length);

// The bounded frame queue with its workers. A full queue drops the frame (resends recover).
class frame_pool_t {
 public:
  explicit frame_pool_t(std::size_t workers = 4, std::size_t capacity = 4096);
  ~frame_pool_t();
  frame_pool_t(const frame_pool_t&) = delete;
  frame_pool_t& operator=(const frame_pool_t&) = delete;

  bool push(frame_copy_t&& frame);
  // Ends the workers after the frame each one is on; frames still queued are dropped.
  void stop();

  std::atomic<uint64_t> accepted{0};
  std::atomic<uint64_t> dropped{0};
  std::atomic<uint64_t> dispatched{0};

 private:
  void run();
  const std::size_t capacity_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<frame_copy_t> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
