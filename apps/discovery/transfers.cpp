// The transfer actions of the main window: Get Config, Put Config, Update and Get Crash Dump, and
// the file formats they read and write.
#include <QFileInfo>
#include <QTableView>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "common/efile.h"
#include "common/egzip.h"
#include "common/estring.h"
#include "common/etar.h"
#include "radio/firmware_image.h"
#include "frm_main.h"
#include "shell/gui_post.h"
#include "shell/off_gui.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "tracked.h"

using orvane::conninfo_t;
using orvane::str_icontains;

// ---- crash dump

discover_get_crashdump::discover_get_crashdump(const conninfo_t& c, std::string p) : connection(c), path(std::move(p)) {}

// Dropping the object commits a file still open, so a partial dump is kept here too.
discover_get_crashdump::~discover_get_crashdump() { close(); }

void discover_get_crashdump::start() {
  if (finished) close();
  finished = false;
  // Set before the request goes out, because reply() turns down frames while polling is false.
  polling = true;
  if (on_started) on_started();
  orvane::epacket_ptr p(orvane::epacket_crashdump(&connection));
  if (!p) {
    if (on_error) on_error(1, 1, "");
    close();
    return;
  }
  const std::string refused = sender ? sender(connection, p.get()) : orvane::transfer_send_conn(connection, p.get());
  // A refusal is passed on but doesn't end the download: polling stays on until a last frame, a
  // file error or close().
  if (!refused.empty() && on_refused) on_refused(refused);
}

// Can be called repeatedly: the first call commits and drops the file, later ones find none and
// return true. reply(), cancel() and the destructor rely on this.
bool discover_get_crashdump::close() {
  polling = false;
  finished = true;
  bool ok = true;
  if (file) {
    ok = file->commit();
    file.reset();
  }
  return ok;
}

void discover_get_crashdump::cancel() {
  // The handler runs before the file is committed, and cancelling keeps the data received so far.
  if (on_cancelled) on_cancelled();
  close();
}

// Takes one frame of the dump and returns true when it was meant for this download, even if
// handling it failed, so that dispatch stops there. Frames are written in the order they arrive.
bool discover_get_crashdump::reply(const conninfo_t& from, const uint8_t* payload, uint32_t length) {
  // Under 14 bytes there is no data to write: such a frame is no crash-dump frame of ours.
  if (!polling || !matches(from) || payload == nullptr || length < 14 || payload[0] != 0) return false;
  ++packets;
  bool ended = false;
  // The file is opened at the first matching frame, so a radio that doesn't answer never causes
  // the chosen path to be opened.
  if (!file) {
    file = std::make_unique<orvane::shell::save_file>(QString::fromStdString(path));
    if (!file->open()) {
      file.reset();
      if (on_error) on_error(2, 1, "");
      ended = true;
    }
  }
  if (file) {
    // The data starts at byte 12 and the last 2 bytes of the frame are left out: a payload of 114
    // bytes writes 100. The length check above keeps the subtraction from wrapping below zero.
    if (!file->write(payload + 12, length - 14)) {
      file->cancel();
      // With the pointer empty, the close() at the end has nothing to commit, so a file with a
      // failed write isn't finished as if it were whole.
      file.reset();
      if (on_error) on_error(3, 1, "");
      ended = true;
    } else if (payload[5] == 1) {
      // Done only once the file is complete on disk.
      polling = false;
      // Step 2 tells a failed commit from a failed write, which reports step 1 under the same
      // kind.
      if (!close()) {
        if (on_error) on_error(3, 2, "");
      } else if (on_finished) {
        on_finished();
      }
      ended = true;
    } else if (on_packets) {
      on_packets(packets);
    }
  }
  // Marks the download finished after an error, so dispatch passes it over from now on. After the
  // last frame it was closed already and this changes nothing.
  if (ended) close();
  return true;
}

// ---- file formats

namespace {

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

image_families_t image_families(const std::string& path) {
  // The file's own name decides: a folder named after a family says nothing about the image.
  const std::string name = file_name_of(path);
  // The flags don't exclude each other: a name with "k41e" also contains "k41" and sets both.
  image_families_t f;
  f.talvren_image = str_icontains(name, "k63a") || str_icontains(name, "talvren");
  f.k52_image = str_icontains(name, "k52");
  f.k41e_image = str_icontains(name, "k41e");
  f.k41_image = str_icontains(name, "k41");
  f.vexa_image = str_icontains(name, "vexa900") || str_icontains(name, "k85es");
  return f;
}

bool image_fits(const image_families_t& f, const std::string& mb) {
  if (f.talvren_image && str_icontains(mb, "k63a")) return true;
  if (f.k52_image && str_icontains(mb, "k52")) return true;
  if (f.k41e_image && str_icontains(mb, "k41e")) return true;
  if (f.k41_image && str_icontains(mb, "k41")) return false;
  if (f.vexa_image && str_icontains(mb, "vexa900")) return true;
  return false;
}

void blank_hw_addresses(std::string& config) {
  for (const char* key : {"eth0_HWADDR='", "eth1_HWADDR='", "wlan0_HWADDR='", "wlan1_HWADDR='"}) {
    // Finds the first occurrence of each key; a later line with the same key keeps its value.
    const size_t at = config.find(key);
    if (at == std::string::npos) continue;
    const size_t value = at + std::strlen(key);
    // The value ends at its closing quote on the same line; without one it is left alone.
    size_t end = value;
    while (end < config.size() && config[end] != '\'' && config[end] != '\n') ++end;
    if (end >= config.size() || config[end] != '\'') continue;
    // The old value may have any length, even none: eth0_HWADDR='' gets the zero address between
    // its quotes too.
    config.replace(value, end - value, "00:00:00:00:00:00");
  }
}

namespace {

// Through the shared archive save; the texts are this program's own.
std::string write_archive(const std::string& path, const std::string& version, const uint8_t* config, size_t size) {
  // An empty text means success. Codes without a text of their own show up as the number: 3 gives
  // "ERROR: failed to write file(3)".
  switch (const int r = orvane::save_config_archive(path, version, config, size)) {
    case 0: return {};
    case 6: return "ERROR: failed to open file(2)";
    case 5: return "ERROR: failed to write file(6)";
    default: return "ERROR: failed to write file(" + std::to_string(r) + ")";
  }
}

// Larger files do not fit the 32-bit size of a transfer.
constexpr uint64_t transfer_max = UINT32_MAX;

// The wording differs between Put Config and Update, so each caller hands in its own set and
// whole_file_error picks from it.
struct whole_file_texts {
  const char* open;
  const char* size;
  const char* allocate;  // also a file larger than a transfer can take
  const char* read;
};

std::string whole_file_error(orvane::picked_read r, const whole_file_texts& t) {
  using orvane::picked_read;
  switch (r) {
    case picked_read::ok: return {};
    case picked_read::open_failed: return t.open;
    case picked_read::empty: return t.size;
    case picked_read::too_large:
    case picked_read::no_memory: return t.allocate;
    case picked_read::read_failed: return t.read;
  }
  // Reached only by a value outside the listed ones, which then counts as a failed read.
  return t.read;
}

}  // namespace

// Has two formats: for a vexa900 the received bytes are the file, for other models they are a gzip
// body that is unpacked and stored in an archive together with the version.
std::string config_get_save(const std::string& path, const std::string& model_raw, const std::string& version,
                            const uint8_t* bytes, uint32_t size, uint64_t limit_override) {
  if (str_icontains(model_raw, "vexa900")) {
    orvane::shell::save_file f(QString::fromStdString(path));
    if (!f.open()) return "ERROR: failed to open file(1)";
    // Leaving before commit() is what keeps the existing target file as it was.
    if (!f.write(bytes, size)) return "ERROR: failed to write file(5)";
    if (!f.commit()) return "ERROR: failed to write file(6)";
    return "Get Config done.";
  }
  // Everything is unpacked in memory before the target is touched, so damaged data ends in an
  // error text and not in a half-written file.
  std::vector<uint8_t> out;
  using orvane::gzip_inflate_result;
  switch (orvane::gzip_inflate(bytes, size, out, limit_override)) {
    case gzip_inflate_result::ok: break;
    case gzip_inflate_result::no_decompressor: return "ERROR: allocate(4)";
    case gzip_inflate_result::not_gzip: return "ERROR: data(1)";
    case gzip_inflate_result::no_memory: return "ERROR: allocate(5)";
    case gzip_inflate_result::cap_reached: return "ERROR: handling(1)";
    case gzip_inflate_result::bad_data: return "ERROR: data(3)";
    case gzip_inflate_result::inconsistent: return "ERROR: handling(2)";
  }
  const std::string error = write_archive(path, version, out.data(), out.size());
  // The Get Config handler compares the result with this exact text to recognise success; here, in
  // the branch above and in the handler it must stay the same.
  return error.empty() ? "Get Config done." : error;
}

// Returns what goes on the wire: the file as it is for a vexa900, where keep_addresses has no
// effect, otherwise the archive's "config" entry, with its interface addresses blanked if asked,
// compressed again with gzip.
config_put_data_t config_put_read(const std::string& path, const std::string& model_base, bool keep_addresses) {
  config_put_data_t out;
  using orvane::picked_read;
  if (str_icontains(model_base, "vexa900")) {
    orvane::picked_file_t file = orvane::read_picked_file(path, transfer_max);
    out.error = whole_file_error(file.status, {"Put Config Error: failed to open file(1)", "Put Config Error: failed to get file size",
                                               "Put Config Error: allocate(1)", "Put Config Error: failed to read file"});
    if (out.error.empty()) out.data = std::move(file.data);
    return out;
  }
  // The archive is read whole: opened in place, a FIFO or device would hold the reader.
  const orvane::picked_file_t file = orvane::read_picked_file(path, transfer_max);
  // Size and memory problems have their own text; other failures, an empty file included, are
  // reported below as a file that can't be opened.
  if (file.status == picked_read::too_large || file.status == picked_read::no_memory) {
    out.error = "Put Config Error: allocate(2)";
    return out;
  }
  orvane::tar_t tar{};
  if (file.status != picked_read::ok || orvane::tar_open_mem(&tar, file.data.data(), file.data.size()) != 0) {
    out.error = "Put Config Error: failed to open file(2)";
    return out;
  }
  orvane::tar_header_t h{};
  if (orvane::tar_find(&tar, "config", &h) != 0) {
    // From here on the archive is open, so each early return has to close it first.
    orvane::tar_close(&tar);
    out.error = "Put Config Error: failed to find config";
    return out;
  }
  // A header may claim more than the file holds: that is no reason to allocate it.
  if (h.size > file.data.size()) {
    orvane::tar_close(&tar);
    out.error = "Put Config Error: failed to read config data";
    return out;
  }
  std::string text;
  // Running out of memory becomes a status text like the other failures and doesn't escape from
  // the work done off the GUI thread.
  try {
    text.assign(h.size, '\0');
  } catch (const std::bad_alloc&) {
    orvane::tar_close(&tar);
    out.error = "Put Config Error: allocate(2)";
    return out;
  }
  if (orvane::tar_read_data(&tar, text.data(), h.size) != 0) {
    orvane::tar_close(&tar);
    out.error = "Put Config Error: failed to read config data";
    return out;
  }
  orvane::tar_close(&tar);
  // Must happen between unpacking and compressing, while the configuration is plain text.
  if (!keep_addresses) blank_hw_addresses(text);
  using orvane::gzip_deflate_result;
  switch (orvane::gzip_deflate(text.data(), text.size(), 9, out.data)) {
    case gzip_deflate_result::ok: break;
    case gzip_deflate_result::no_compressor: out.error = "Put Config Error: allocate(3)"; break;
    case gzip_deflate_result::no_memory: out.error = "Put Config Error: allocate(4)"; break;
    case gzip_deflate_result::empty: out.error = "Put Config Error: handling(1)"; break;
  }
  // A result carries either data or an error, never both; callers test the error alone.
  if (!out.error.empty()) out.data.clear();
  return out;
}

update_image_t update_read(const std::string& path) {
  update_image_t out;
  // The size limit also matters to radio_update_next, which casts the size to 32 bits when it
  // builds the operation.
  orvane::picked_file_t file = orvane::read_picked_file(path, transfer_max);
  out.error = whole_file_error(file.status, {"Update Error: failed to open file", "Update Error: failed to get file size",
                                             "Update Error: allocate(1)", "Update Error: failed to read file"});
  if (out.error.empty()) out.data = std::move(file.data);
  return out;
}

proposed_names_t proposed_names(const std::string& serial_prefix, const std::string& serial) {
  // Only the configuration name carries the prefix: prefix "AB" and serial "12" give "AB12.cfg"
  // and "12.crashdump" as the input of file_name_from.
  return {orvane::file_name_from(serial_prefix + serial + ".cfg"), orvane::file_name_from(serial + ".crashdump")};
}

// ---- actions

namespace {

// thread_kind says whether kind 5 exists for the operation: Put Config and Update pass true, while
// Get Config passes false and would show "Unknown". Kind 4 at step 2 reads "ERROR: Timeout (2)".
std::string error_text(int kind, int step, bool thread_kind) {
  const char* what = "Unknown";
  switch (kind) {
    case 0: what = "None"; break;
    case 1: what = "Alloc"; break;
    case 2: what = "Corrupt Packet"; break;
    case 3: what = "Protocol"; break;
    case 4: what = "Timeout"; break;
    case 5: what = thread_kind ? "Thread" : "Unknown"; break;
    default: break;
  }
  return orvane::str_format("ERROR: %s (%i)", what, step);
}

// Cuts off instead of rounding, so 0.999 shows 99 and 100 appears only when the fraction reaches
// 1.
int percent(double fraction) { return static_cast<int>(100.0 * fraction); }

}  // namespace

// Copies the fields under the lock, so callers can open dialogs and start background work without
// holding the lock or a pointer into the list. Gives nullopt when the row has no radio or no
// details.
std::optional<radio_copy_t> frm_main::radio_copy(int row) {
  std::lock_guard<std::mutex> g(radio_list_lock);
  radio_t* r = radio_at(row);
  if (r == nullptr || !r->details) return std::nullopt;
  const orvane::eradiodetails& d = *r->details;
  return radio_copy_t{d.conninfo(),          d.display_name(), d.get_key_id(),  d.get_serial_prefix(),
                      d.get_serial(),        d.get_version(),  d.get_model_raw(), d.get_model_base()};
}

std::vector<radio_copy_t> frm_main::selected_radios() {
  std::vector<radio_copy_t> chosen;
  for (int r : selected_rows())
    if (std::optional<radio_copy_t> rc = radio_copy(r)) chosen.push_back(std::move(*rc));
  return chosen;
}

// Looks the radio up by its connection, because its row number may have changed and its record may
// have been replaced since the copy was taken.
bool frm_main::radio_still_listed(const radio_copy_t& r) {
  std::lock_guard<std::mutex> g(radio_list_lock);
  for (int i = 0; i < list_model->size(); ++i) {
    const radio_t* x = list_model->row(i).radio.get();
    if (x != nullptr && x->details->conninfo() == r.conn) return true;
  }
  return false;
}

orvane::transfer_send_fn frm_main::transfer_sender(const conninfo_t& conn) {
  // An empty function means the operation's default way of sending; the crash-dump download, for
  // one, then calls transfer_send_conn.
  if (conn.is_udp == 0) return {};
  return [](const conninfo_t& c, const orvane::epacket* pkt) {
    orvane::epacket view{};
    // Over UDP the radio is sent the packet as wrapped by epacket_wrap_ethernet. The returned text
    // is empty unless the send was refused.
    orvane::epacket_wrap_ethernet(nullptr, pkt, &view);
    std::string refused;
    udp_send_to_radio(c, view.data, view.length, &refused);
    return refused;
  };
}

// Checks twice, and tells the user by (1) or (2) which check refused. The first covers operations
// of the same kind; the second asks the transfer window, which shows the rows of all four kinds,
// so a running update also blocks a Put Config for that radio.
bool frm_main::transfer_refused(bool running_in_list, const conninfo_t& conn, const std::string& key, const char* word) {
  if (running_in_list) {
    orvane::shell::prompt_ok(this, QString::fromStdString(title), orvane::str_format("%s for %s is already running(1)", word, key.c_str()));
    return true;
  }
  if (transfer_window->has_running_row(conn)) {
    orvane::shell::prompt_ok(this, QString::fromStdString(title), orvane::str_format("%s for %s is already running(2)", word, key.c_str()));
    return true;
  }
  return false;
}

template <class E, class List>
void frm_main::wire_remove(E* e, List& list, void (*stop)(E&)) {
  // The list is captured by address, so it has to outlive the row.
  List* l = &list;
  // The handler destroys the row that holds it: everything it needs travels as arguments.
  e->row->WhenRemove = [this, e, l, stop] { remove_tracked(e, l, stop); };
}

template <class E, class List>
void frm_main::remove_tracked(E* e, List* list, void (*stop)(E&)) {
  // e may be gone already; contains() compares the pointer without following it, so this test must
  // come before any use of e.
  if (!list->contains(e)) return;
  // The order matters: the operation is stopped while its row still exists, then taken off the
  // list so that dispatch no longer finds it, and its row pointer is cleared before the window
  // removes the row. The operation itself is freed last, when gone goes out of scope.
  stop(*e);
  std::unique_ptr<E> gone = list->remove(e);
  transfer_row* row = gone->row;
  gone->row = nullptr;
  transfer_window->remove_row(row);
}

void frm_main::show_transfer_manager() { show_monitor_window(transfer_window); }

void frm_main::menu_config_get_action() {
  for (int r : selected_rows()) {
    std::optional<radio_copy_t> rc = radio_copy(r);
    if (!rc) continue;
    const std::string name = rc->serial_prefix + rc->serial;
    const QString path = orvane::shell::select_file_save(
        this, QString::fromStdString("Save Config for " + name),
        QStringLiteral("Config File (*.cfg *.config *.tar);;All Files (*)"),
        QString::fromStdString(proposed_names(rc->serial_prefix, rc->serial).config));
    // Cancelling one dialog ends the action for the remaining radios as well; transfers already
    // started go on.
    if (path.isEmpty()) return;
    // The radio may have left the list while the dialog was open.
    if (!radio_still_listed(*rc)) continue;
    if (transfer_refused(config_get_list.is_running(rc->conn), rc->conn, rc->key, "Transfer")) continue;
    config_get_path = path.toStdString();
    // From here the element is listed and has its row, but start() comes last: it may call the
    // handlers, which must be set by then and need the row in the window.
    tracked_config_get_t* e = config_get_list.add(rc->conn, rc->display_name);
    e->sink = orvane::shell::gui_sink(this);
    e->sender = transfer_sender(rc->conn);
    e->on_refused = [this](const std::string& what) { send_refused(what); };
    transfer_row* row = e->row;
    e->on_started = [row] {
      row->start_clock();
      row->set_status_text("Start Get Config");
    };
    e->on_cancelled = [row] {
      row->stop_clock();
      row->set_status_text("Canceled");
    };
    e->on_progress = [row](double f) { row->set_progress(percent(f)); };
    e->on_error = [row](int kind, int step, const char*) {
      row->stop_clock();
      row->set_status_text(error_text(kind, step, false));
    };
    // Copied for the handler, because config_get_path is overwritten by the next radio's dialog
    // while this transfer is still running.
    const std::string target = config_get_path, model_raw = rc->model_raw, version = rc->version;
    e->on_data = [this, row, target, model_raw, version](unsigned char* bytes, unsigned size) {
      row->stop_clock();
      const std::string text = config_get_save(target, model_raw, version, bytes, size);
      row->set_status_text(text);
      if (text == "Get Config done." && str_icontains(model_raw, "vexa900")) status(text);
    };
    wire_remove<tracked_config_get_t>(e, config_get_list, +[](tracked_config_get_t& x) { x.cleanup(); });
    row->WhenCancel = [e] {
      e->cleanup();
      e->cancel();
    };
    transfer_window->add_row(row);
    e->start();
    show_transfer_manager();
  }
}

void frm_main::menu_config_put_action() { config_put(false); }

// One file is picked for all chosen radios. The selection is copied before the dialog opens, so
// changes to the list meanwhile don't alter who is meant; radios that left are passed over later.
void frm_main::config_put(bool adaptive) {
  std::vector<radio_copy_t> chosen = selected_radios();
  if (chosen.empty()) return;
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Config File"),
                                                       QStringLiteral("Config File (*.cfg *.config *.tar);;All Files (*)"),
                                                       QString::fromStdString(config_put_path));
  if (path.isEmpty()) return;
  config_put_path = path.toStdString();
  // Shared and constant, since each background step and its completion handler refer to the batch
  // after this function has returned.
  config_put_next(std::make_shared<const transfer_batch_t>(transfer_batch_t{std::move(chosen), config_put_path, adaptive}), 0);
}

template <class E, class List>
void frm_main::put_prepared(prepared_t<E> p, const radio_copy_t& r, List& list, const char* started_text,
                            const char* done_text) {
  // A failure while preparing goes to the main status line, because no row has been made for the
  // transfer yet.
  if (!p.error.empty()) {
    status(p.error);
    return;
  }
  // Checked again: the radio may have left, or a transfer for it begun, while the file was read.
  if (!radio_still_listed(r) || transfer_refused(list.is_running(r.conn), r.conn, r.key, "Transfer")) return;
  // Until this point p owns the operation, so the early returns above free it without it ever
  // being listed.
  wire_put(list.adopt(std::move(p.element), r.conn, r.display_name), list, started_text, done_text);
}

// Prepares one radio at a time: the loop passes over radios that don't qualify, hands the first
// good one to a background read and returns; the completion handler calls this again with the next
// index. With three radios where the second has left, index 0 is prepared, the call with 1 skips
// to 2, and the call with 3 finds nothing more. It waits for the file to be prepared, not for the
// transfer to finish.
void frm_main::config_put_next(std::shared_ptr<const transfer_batch_t> batch, size_t next) {
  for (size_t i = next; i < batch->radios.size(); ++i) {
    const radio_copy_t& rc = batch->radios[i];
    if (!radio_still_listed(rc)) continue;
    if (transfer_refused(config_put_list.is_running(rc.conn), rc.conn, rc.key, "Transfer")) continue;
    // Only a model base of exactly k63a, in either case, gets the question; others keep the
    // addresses in the file.
    bool keep_addresses = true;
    if (orvane::str_iequals(rc.model_base, "k63a")) {
      const int choice = orvane::shell::prompt(this, orvane::shell::prompt_icon::question, QStringLiteral("Restore - File Upload"),
                                               "[= Restore file upload.]", {"STANDARD", "CLONE", "Cancel"});
      // Cancel, or closing the prompt without a choice of 0 or 1, skips this radio only; the batch
      // goes on.
      if (choice != 0 && choice != 1) continue;
      keep_addresses = choice == 1;
      if (!radio_still_listed(rc)) continue;
    }
    // The operation's own copy of the data is made there too.
    orvane::shell::run_off_gui(
        this,
        [path = batch->path, rc, keep_addresses, adaptive = batch->adaptive] {
          // Runs off the GUI thread, so it works on captured copies and must not touch the lists,
          // the rows or the window.
          prepared_t<tracked_config_put_t> out;
          config_put_data_t d = config_put_read(path, rc.model_base, keep_addresses);
          out.error = std::move(d.error);
          if (out.error.empty())
            out.element = std::make_unique<tracked_config_put_t>(rc.conn, d.data.data(), static_cast<uint32_t>(d.data.size()),
                                                                 adaptive, str_icontains(rc.model_raw, "vexa900"));
          return out;
        },
        [this, batch, i](prepared_t<tracked_config_put_t> p) {
          put_prepared(std::move(p), batch->radios[i], config_put_list, "Start Put Config",
                       "Put Config done. !!do not power radio off!!");
          // Called whether or not the transfer was started, so one radio's failure doesn't hold up
          // those after it.
          config_put_next(batch, i + 1);
        });
    // Without this return the loop would begin a second read at once, and the completion handler
    // would then cover the same radios again.
    return;
  }
}

// Shared by Put Config and Update. All handlers and the row's buttons are connected first, then
// the row is shown, and start() follows at the end.
template <class E, class List>
void frm_main::wire_put(E* e, List& list, const char* started_text, const char* done_text) {
  e->sink = orvane::shell::gui_sink(this);
  e->sender = transfer_sender(e->conn);
  e->on_refused = [this](const std::string& what) { send_refused(what); };
  transfer_row* row = e->row;
  const std::string started = started_text, done = done_text;
  // The start message goes to the main status line; the row takes its texts from on_status and the
  // closing handlers.
  e->on_started = [this, row, started] {
    row->start_clock();
    status(started);
  };
  e->on_cancelled = [row] {
    row->stop_clock();
    row->set_status_text("Canceled");
  };
  const conninfo_t conn = e->conn;
  e->on_finished = [this, row, done, conn] {
    row->stop_clock();
    row->set_status_text(done);
    radio_rebooting(conn);
  };
  e->on_error = [e, row](int kind, int step, const char*) {
    // abort() comes first, so that the stopped clock and the error text are what this handler
    // writes to the row last.
    e->abort(false, true);
    row->stop_clock();
    row->set_status_text(error_text(kind, step, true));
  };
  e->on_status = [row](const char* text) { row->set_status_text(text ? text : ""); };
  e->on_progress = [row](double f) { row->set_progress(percent(f)); };
  wire_remove<E>(e, list, +[](E& x) { x.release(); });
  row->WhenCancel = [e] {
    e->release();
    e->abort(true, true);
  };
  transfer_window->add_row(row);
  e->start();
  show_transfer_manager();
}

void frm_main::menu_update_action() { radio_update(false); }
void frm_main::menu_update_adaptive_action() { radio_update(true); }

const QStringList& frm_main::update_filters() {
  // Built at the first call and kept. The entries stand in the order of firmware_image_kinds, and
  // radio_update indexes them with firmware_image_type, so the two must agree.
  static const QStringList filters = [] {
    QStringList all;
    for (const orvane::firmware_image_kind_t& k : orvane::firmware_image_kinds)
      all << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(k.name), QString::fromUtf8(k.pattern));
    return all;
  }();
  return filters;
}

void frm_main::radio_update(bool adaptive) {
  std::vector<radio_copy_t> chosen = selected_radios();
  if (chosen.empty()) return;
  const QStringList& filters = update_filters();
  // The preselected filter follows the first chosen radio; with mixed models the other radios are
  // matched against the file name afterwards.
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Update Image"), filters.join(";;"),
                                                       QString::fromStdString(update_path),
                                                       filters[orvane::firmware_image_type(chosen.front().model_base)]);
  if (path.isEmpty()) return;
  update_path = path.toStdString();
  radio_update_next(std::make_shared<const transfer_batch_t>(transfer_batch_t{std::move(chosen), update_path, adaptive}), 0);
}

// Works through the batch like config_put_next, with one more condition: a radio whose model base
// doesn't fit the image is skipped without a message.
void frm_main::radio_update_next(std::shared_ptr<const transfer_batch_t> batch, size_t next) {
  const image_families_t families = image_families(batch->path);
  for (size_t i = next; i < batch->radios.size(); ++i) {
    const radio_copy_t& rc = batch->radios[i];
    if (!radio_still_listed(rc) || !image_fits(families, rc.model_base)) continue;
    if (transfer_refused(update_list.is_running(rc.conn), rc.conn, rc.key, "Transfer")) continue;
    orvane::shell::run_off_gui(
        this,
        [path = batch->path, rc, adaptive = batch->adaptive] {
          // The image is read again for each radio, so a file replaced during the batch reaches
          // the radios still to come.
          prepared_t<tracked_update_t> out;
          update_image_t image = update_read(path);
          out.error = std::move(image.error);
          if (out.error.empty())
            out.element = std::make_unique<tracked_update_t>(rc.conn, image.data.data(),
                                                             static_cast<uint32_t>(image.data.size()), adaptive, rc.model_raw);
          return out;
        },
        [this, batch, i](prepared_t<tracked_update_t> p) {
          put_prepared(std::move(p), batch->radios[i], update_list, "Start Update", "Update done. !!do not power radio off!!");
          radio_update_next(batch, i + 1);
        });
    return;
  }
}

void frm_main::menu_crashdump_get_action() {
  for (int r : selected_rows()) {
    std::optional<radio_copy_t> rc = radio_copy(r);
    if (!rc) continue;
    const QString path = orvane::shell::select_file_save(
        this, QString::fromStdString("Save Config for " + rc->serial),
        QStringLiteral("Crashdump File (*.crashdump);;All Files (*)"),
        QString::fromStdString(proposed_names(rc->serial_prefix, rc->serial).crashdump));
    if (path.isEmpty()) return;
    crashdump_path = path.toStdString();
    if (!radio_still_listed(*rc)) continue;
    if (transfer_refused(crashdump_list.is_running(rc->conn), rc->conn, rc->key, "Tracker")) continue;
    // The path is handed over as a copy, so the next dialog can overwrite crashdump_path while
    // this download runs.
    tracked_crashdump_t* e = crashdump_list.add(rc->conn, rc->display_name, crashdump_path);
    e->sender = transfer_sender(rc->conn);
    e->on_refused = [this](const std::string& what) { send_refused(what); };
    transfer_row* row = e->row;
    // The kinds differ from those of error_text: here 2 and 3 stand for opening and writing the
    // file.
    e->on_error = [row](int kind, int step, const char*) {
      const char* what = kind == 0 ? "None" : kind == 1 ? "Alloc" : kind == 2 ? "Failed to open file"
                                            : kind == 3 ? "Failed to write file" : "Unknown";
      row->stop_clock();
      row->set_status_text(orvane::str_format("ERROR: %s (%i)", what, step));
    };
    e->on_packets = [row](int count) {
      // The bar is fed the number of packets, not a percentage; the finish handler sets it to 100.
      row->set_progress(count);
      row->set_status_text(orvane::str_format("Get CrashDump Packets: %i", count));
    };
    e->on_started = [row] {
      row->start_clock();
      row->set_status_text("Start Get CrashDump");
    };
    e->on_cancelled = [row] {
      row->stop_clock();
      row->set_status_text("Canceled");
    };
    e->on_finished = [row] {
      row->stop_clock();
      row->set_progress(100);
      row->set_status_text("Get CrashDump Done");
    };
    wire_remove<tracked_crashdump_t>(e, crashdump_list, +[](tracked_crashdump_t& x) { x.close(); });
    row->WhenCancel = [e] {
      // Commits the file first; the close() inside cancel() then has nothing left to do, and
      // "Canceled" becomes the row's text.
      e->close();
      e->cancel();
    };
    transfer_window->add_row(row);
    e->start();
    show_transfer_manager();
  }
}

// ---- dispatch to the lists (GUI thread)

void frm_main::crashdump_received(const conninfo_t& conn, const uint8_t* payload, uint32_t length) {
  // The posted function runs after this one has returned, when the caller's buffer may hold other
  // data, so the bytes travel as a copy.
  std::string copy(reinterpret_cast<const char*>(payload), length);
  orvane::shell::post_to_gui(this, [this, conn, copy = std::move(copy)] {
    crashdump_list.dispatch(conn, reinterpret_cast<const uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()));
  });
}

bool frm_main::operations_received(const conninfo_t& conn, const uint8_t* payload, uint32_t length) {
  std::string copy(reinterpret_cast<const char*>(payload), length);
  orvane::shell::post_to_gui(this, [this, conn, copy = std::move(copy)] {
    dispatch_operations(conn, reinterpret_cast<const uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()));
  });
  // The lists are asked later, on the GUI thread, so true means the payload was passed on, not
  // that an operation took it.
  return true;
}

bool frm_main::dispatch_operations(const conninfo_t& conn, const uint8_t* bytes, uint32_t length) {
  // The first list with an operation that claims the payload ends the search; the lists after it
  // don't see it. Crash-dump frames don't come this way but through crashdump_received.
  return update_list.dispatch(conn, bytes, length) || config_put_list.dispatch(conn, bytes, length) ||
         config_get_list.dispatch(conn, bytes, length) || status_list.dispatch(conn, bytes, length) ||
         rssi_list.dispatch(conn, bytes, length);
}
