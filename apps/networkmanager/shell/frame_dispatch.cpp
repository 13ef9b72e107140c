/*
 * Takes captured Ethernet frames from the capture threads to the main window.
 * frame_capture_callback filters and copies a frame into the window's queue, a pool thread
 * rebuilds the addresses in frame_worker, and frame_dispatch tries the payload as a discovery
 * answer, then as a peer list, then offers it to the editors. The main-window reference and the
 * interface choices are shared by the threads, so the first sits behind a lock and the second are
 * atomics.
 */
#include "shell/frame_dispatch.h"

#include "common/estring.h"
#include "editor/frm_network.h"
#include "link/eanswer.h"
#include "link/epacket.h"
#include "radio/eradiodetails.h"
#include "shell/frm_main.h"

#include <cstring>

std::vector<std::unique_ptr<iface_choice_t>> iface_choices;
std::atomic<bool> iface_all{true};

std::shared_mutex main_window_ref_lock;
frm_main* main_window_ref = nullptr;
orvane::adapter_manager_t* adapter_manager_ref = nullptr;

void main_window_ref_set(frm_main* window) {
  // The exclusive lock waits for callbacks that still hold the shared one, so after a set to null
  // no capture thread is still pushing into the old window.
  std::unique_lock<std::shared_mutex> g(main_window_ref_lock);
  main_window_ref = window;
}

frm_main* main_window_ref_get() {
  // The lock covers only the read, not later use of the pointer. Workers may go on using it
  // because the window's destructor joins them before its members go.
  std::shared_lock<std::shared_mutex> g(main_window_ref_lock);
  return main_window_ref;
}

bool iface_in_use(const pcap_if_t* device) {
  if (iface_all.load()) return true;
  for (const auto& c : iface_choices)
    if (c->device == device) return c->chosen.load();
  return true;
}

namespace {

constexpr uint32_t kEthHeader = 14;
constexpr uint32_t kMagicLength = 6;

// Reads the high byte first: 0x12 0x34 gives 0x1234.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

void frame_capture_callback(orvane::adapter_t* adapter, const pcap_pkthdr* header, const uint8_t* frame) {
  if (!adapter || !header || !frame) return;
  // Held until the push is done, so the window cannot be cleared away in between.
  std::shared_lock<std::shared_mutex> g(main_window_ref_lock);
  frm_main* window = main_window_ref;
  if (!window) return;
  // caplen counts the bytes really captured; the wire length in the header can be larger than the
  // buffer.
  const uint32_t length = header->caplen;
  if (length < kEthHeader) return;
  if (be16(frame + 12) != orvane::ETHERTYPE_ORVANE) return;
  // Bytes 0 to 5 are the destination, so frames for other stations and broadcasts stop here.
  if (std::memcmp(frame, adapter->mac, 6) != 0) return;
  frame_copy_t copy;
  copy.adapter = adapter;
  copy.header = *header;
  copy.bytes.assign(frame, frame + length);
  window->frames.push(std::move(copy));
}

void frame_worker(frame_copy_t frame) {
  const uint32_t length = static_cast<uint32_t>(frame.bytes.size());
  if (length < kEthHeader || !frame.adapter) return;
  orvane::conninfo_t conn;
  conn.adapter = frame.adapter;
  conn.device = frame.adapter->device;
  // The sender's address, bytes 6 to 11, becomes the peer that a reply goes to.
  std::memcpy(conn.peer_mac, frame.bytes.data() + 6, 6);
  std::memcpy(conn.local_mac, frame.bytes.data(), 6);
  conn.is_raw = 1;
  frame_dispatch(&conn, frame.bytes.data() + kEthHeader, length - kEthHeader);
}

void frame_dispatch(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length) {
  if (!connection || !payload) return;
  if (!iface_in_use(connection->device)) return;
  if (length < kMagicLength || std::memcmp(payload, orvane::ecmd.magic, kMagicLength) != 0) return;
  frm_main* window = main_window_ref_get();

  bool reply = false;
  const uint8_t op_discover = orvane::ecmd.op[orvane::OP_DISCOVER];
  if (orvane::epacket_match(payload + kMagicLength, length - kMagicLength, &op_discover, 1, orvane::MARKER_REQUEST,
                            true, &reply, nullptr) &&
      reply) {
    // Bytes 8 and 9 hold a 16-bit value and the body starts at 10, so a length of exactly 10 is an
    // empty body and length - 10 cannot wrap.
    if (length < 10) return;
    std::unique_ptr<orvane::eradiodetails> rd =
        orvane::parse_answer(connection, be16(payload + 8), payload + 10, length - 10);
    if (!rd) return;
    const std::string model_base = rd->get_model_base();
    if (model_base == MAGIC_NULL || !orvane::str_istarts_with(model_base, "K63") || !window) return;
    window->radio_add(rd.release());
    return;
  }

  reply = false;
  const uint8_t op_peers = orvane::ecmd.op[orvane::OP_PEERS];
  if (orvane::epacket_match(payload + kMagicLength, length - kMagicLength, &op_peers, 1, orvane::MARKER_REQUEST, true,
                            &reply, nullptr) &&
      reply) {
    if (length < 11) return;
    std::unique_ptr<orvane::peer_list_t> list =
        orvane::parse_peer_list(connection, be16(payload + 8), payload + 11, length - 11);
    if (!list || !window) return;
    window->peerinfos_post(std::move(list));
    return;
  }

  if (!window) return;
  // Answers for running transfers, offered to every editor whether its window is open or not.
  const std::vector<frm_network*> editors = window->editors_acquire();
  // The first handler that takes the payload ends the search; put handlers run only if no get
  // handler took it, updates last.
  bool taken = false;
  for (frm_network* e : editors)
    if ((taken = e->get_config_handler(connection, payload, length))) break;
  if (!taken)
    for (frm_network* e : editors)
      if ((taken = e->put_config_handler(connection, payload, length))) break;
  if (!taken)
    for (frm_network* e : editors)
      if (e->swupdates_handler(connection, payload, length)) break;
  // Pairs with editors_acquire; without it the editors would stay counted as busy and a retired
  // one would not be freed.
  window->editors_release(editors);
}

// ---------------------------------------------------------------- pool

frame_pool_t::frame_pool_t(std::size_t workers, std::size_t capacity) : capacity_(capacity) {
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

frame_pool_t::~frame_pool_t() { stop(); }

bool frame_pool_t::push(frame_copy_t&& frame) {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (stopping_ || queue_.size() >= capacity_) {
      ++dropped;
      return false;
    }
    queue_.push_back(std::move(frame));
    ++accepted;
  }
  wake_.notify_one();
  return true;
}

void frame_pool_t::stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    // These frames were counted in accepted when pushed, so they appear in both counters.
    dropped += queue_.size();
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

void frame_pool_t::run() {
  for (;;) {
    frame_copy_t frame;
    {
      std::unique_lock<std::mutex> g(lock_);
      wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so a stop wins over waiting frames.
      if (stopping_) return;
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    frame_worker(std::move(frame));
    ++dispatched;
  }
}
