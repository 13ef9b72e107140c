#pragma once
// Tracked operations: a protocol operation with one row in a monitor window. The lists live on
// the GUI thread only: packet_dispatch posts every payload for them there, so a walk never meets
// a change.
#include "shell/save_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "frm_tracker_transfer.h"
#include "monitors.h"
#include "link/conninfo.h"
#include "link/discover_get_config.h"
#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"

// The crash-dump download: the radio sends frames of EtherType 0xDEAD after one request.
class discover_get_crashdump {
 public:
  discover_get_crashdump(const orvane::conninfo_t& connection, std::string path);
  ~discover_get_crashdump();
  discover_get_crashdump(const discover_get_crashdump&) = delete;
  discover_get_crashdump& operator=(const discover_get_crashdump&) = delete;

  void start();
  // Ends the download; what arrived is kept. False when the file could not be written whole.
  bool close();
  void cancel();
  bool matches(const orvane::conninfo_t& c) const { return connection == c; }
  // payload: the frame without its Ethernet header.
  bool reply(const orvane::conninfo_t& from, const uint8_t* payload, uint32_t length);

  orvane::conninfo_t connection;
  std::string path;
  bool finished = false;
  bool polling = false;
  int packets = 0;
  std::unique_ptr<orvane::shell::save_file> file;

  std::function<void(int kind, int step, const char* text)> on_error;
  std::function<void(int count)> on_packets;
  std::function<void()> on_started;
  std::function<void()> on_cancelled;
  std::function<void()> on_finished;
  // Puts the request on the wire; the default sends over the connection.
  orvane::transfer_send_fn sender;
  std::function<void(const std::string& what)> on_refused;  // the system refused the request
};

template <class Operation, class Row>
struct tracked_t : Operation {
  template <class... A>
  explicit tracked_t(A&&... args) : Operation(std::forward<A>(args)...) {}
  Row* row = nullptr;
  void set_status_text(const std::string& text) {
    if (row) row->set_status_text(text);
  }
  void set_progress(int value) {
    if (row) row->set_progress(value);
  }
};

using transfer_row = frm_tracker_transfer::frm_tracker_data;
using tracked_update_t = tracked_t<orvane::discover_put_swupdate, transfer_row>;
using tracked_config_put_t = tracked_t<orvane::discover_put_config, transfer_row>;
using tracked_config_get_t = tracked_t<orvane::discover_get_config, transfer_row>;
using tracked_crashdump_t = tracked_t<discover_get_crashdump, transfer_row>;

using tracked_status_t = tracked_t<orvane::discover_get_status, frm_tracker_status::frm_tracker_data>;
using tracked_rssi_t = tracked_t<orvane::discover_get_rssi, frm_tracker_rssi::frm_tracker_data>;

// Whether an element is passed over by dispatch and counts as running for the start rule.
template <class E>
struct tracked_rules {
  static bool skipped(const E& e) { return e.done; }
  static bool running(const E& e, const orvane::conninfo_t& c) { return e.matches(c) && e.row && e.row->running; }
};
template <>
struct tracked_rules<tracked_crashdump_t> {
  static bool skipped(const tracked_crashdump_t& e) { return e.finished; }
  static bool running(const tracked_crashdump_t& e, const orvane::conninfo_t& c) {
    return e.matches(c) && e.row && e.row->running;
  }
};

// Polls are never passed over; one for the radio is running while it exists.
template <>
struct tracked_rules<tracked_status_t> {
  static bool skipped(const tracked_status_t&) { return false; }
  static bool running(const tracked_status_t& e, const orvane::conninfo_t& c) { return e.matches(c); }
};
template <>
struct tracked_rules<tracked_rssi_t> {
  static bool skipped(const tracked_rssi_t&) { return false; }
  static bool running(const tracked_rssi_t& e, const orvane::conninfo_t& c) { return e.matches(c); }
};

template <class E>
class tracked_operation_list {
 public:
  using row_type = std::remove_pointer_t<decltype(E::row)>;

  // The element with its row, appended; the caller wires it, adds the row and starts it.
  template <class... A>
  E* add(const orvane::conninfo_t& conn, const std::string& display_name, A&&... args) {
    return adopt(std::make_unique<E>(conn, std::forward<A>(args)...), conn, display_name);
  }
  // An element made elsewhere (a transfer whose copy of a large file was made off the GUI
  // thread), given its row and appended.
  E* adopt(std::unique_ptr<E> e, const orvane::conninfo_t& conn, const std::string& display_name) {
    e->row = new row_type(conn, display_name);
    listed_.insert(e.get());
    items_.push_back(std::move(e));
    return items_.back().get();
  }
  bool dispatch(const orvane::conninfo_t& conn, const uint8_t* bytes, uint32_t length) {
    // A handler may add or remove elements: walk a snapshot of the pointers that are still listed.
    std::vector<E*> walk;
    walk.reserve(items_.size());
    for (auto& e : items_) walk.push_back(e.get());
    for (E* e : walk) {
      if (!contains(e) || tracked_rules<E>::skipped(*e)) continue;
      if (e->reply(conn, bytes, length)) return true;
    }
    return false;
  }
  bool is_running(const orvane::conninfo_t& conn) const {
    for (const auto& e : items_)
      if (tracked_rules<E>::running(*e, conn)) return true;
    return false;
  }
  // Takes the element out of the list and hands it to the caller.
  std::unique_ptr<E> remove(E* e) {
    auto it = std::find_if(items_.begin(), items_.end(), [e](const auto& p) { return p.get() == e; });
    if (it == items_.end()) return nullptr;
    std::unique_ptr<E> out = std::move(*it);
    items_.erase(it);
    listed_.erase(e);
    return out;
  }
  void clear() {
    listed_.clear();
    items_.clear();
  }
  // Without a walk: dispatch asks it for every element of every answer.
  bool contains(const E* e) const { return listed_.count(e) != 0; }
  size_t size() const { return items_.size(); }
  E* at(size_t i) const { return items_[i].get(); }

 private:
  std::vector<std::unique_ptr<E>> items_;
  std::unordered_set<const E*> listed_;  // the elements of items_
};

// What a transfer action keeps of a radio after its dialog (the lock is not held across it).
struct radio_copy_t {
  orvane::conninfo_t conn;
  std::string display_name;
  std::string key;
  std::string serial_prefix;
  std::string serial;
  std::string version;
  std::string model_raw;
  std::string model_base;
};

// One Put Config or Update action: the radios chosen and the file picked for them.
struct transfer_batch_t {
  std::vector<radio_copy_t> radios;
  std::string path;
  bool adaptive = false;
};

// A transfer made from a file off the GUI thread, or the status text of why there is none.
template <class E>
struct prepared_t {
  std::unique_ptr<E> element;
  std::string error;
};

// The image families of a chosen file, from its file name only.
struct image_families_t {
  bool talvren_image = false;
  bool k52_image = false;
  bool k41e_image = false;
  bool k41_image = false;
  bool vexa_image = false;
};
image_families_t image_families(const std::string& path);
// True when the image goes to a radio of this model base.
bool image_fits(const image_families_t& f, const std::string& model_base);
// Index of the update dialog's filter for a model base.
// STANDARD restore: each interface address value replaced up to its closing quote.
void blank_hw_addresses(std::string& config);

// Saves a received configuration: the raw body for a Vexa 900, else the archive of "build" and
// "config". Returns the row's status text; the target file changes only on success.
std::string config_get_save(const std::string& path, const std::string& model_raw, const std::string& version,
                            const uint8_t* bytes, uint32_t size, uint64_t limit_override = 0);
// The configuration text to send, or an error message for the status line.
struct config_put_data_t {
  std::vector<uint8_t> data;
  std::string error;
};
config_put_data_t config_put_read(const std::string& path, const std::string& model_base, bool keep_addresses);
// The whole image to send, or an error message for the status line.
struct update_image_t {
  std::vector<uint8_t> data;
  std::string error;
};
update_image_t update_read(const std::string& path);
// The file names the save dialogs propose, one per radio in the folder shown.
struct proposed_names_t {
  std::string config;
  std::string crashdump;
};
proposed_names_t proposed_names(const std::string& serial_prefix, const std::string& serial);
