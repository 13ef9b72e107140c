// Firmware update of the selected radios: one image per model base, checked against the radio's
// model, sent to one radio after the other; then the reboot wait. Also the rules behind it.
#include "editor/frm_network.h"

#include "common/estring.h"
#include "common/efile.h"
#include "editor/radio_ops.h"
#include "model/list_util.h"
#include "radio/firmware_image.h"
#include "radio/rd_vocab.h"
#include "shell/prompts.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Only the text is lowered, so part must be given in lower case or it cannot match.
bool has(const std::string& text, const char* part) { return orvane::str_tolower(text).find(part) != std::string::npos; }

// A null radio and a radio without details both give MAGIC_NULL, so callers have a single value to
// test for.
std::string detail(const radio_t* r, const std::string& key) { return r && r->details ? r->details->get(key) : MAGIC_NULL; }

// Flags with the bits of mask replaced by bits.
void mark_bits(radio_t* r, uint32_t mask, uint32_t bits) {
  // A mask of 0 only adds bits and leaves the others alone. Unchanged flags return early, so the
  // radio's cached picture is not drawn again for nothing.
  const uint32_t f = (r->flags & ~mask) | bits;
  if (r->flags == f) return;
  r->flags = f;
  r->repaint = true;
}

}  // namespace

// Tests run in order and the first match decides. "k41e" contains "k41", so the exact k41e pair
// has to be tested first: a k41e image for a k41e base gives 0, while a k41e image for a plain k41
// base falls through to the next line and gives 1. A pair that matches nothing ends at 3.
int firmware_image_check(const std::string& path, const std::string& model_base) {
  const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  if ((has(name, "k63a") || has(name, "talvren")) && (has(model_base, "k63a") || has(model_base, "talvren"))) return 0;
  if (has(name, "k52") && has(model_base, "k52")) return 0;
  if (has(name, "k41e") && has(model_base, "k41e")) return 0;
  if (has(name, "k41") && has(model_base, "k41")) return 1;
  if ((has(name, "vexa900") || has(name, "k85es")) && has(model_base, "vexa900")) return 0;
  if (has(name, "pellar+") && has(model_base, "pellar+")) return 2;
  return 3;
}

std::string firmware_image_refusal(int code) { return orvane::str_format("ERROR: Invalid model for update (%i)", code); }

// An index outside the list, such as -1, selects the last kind.
QString firmware_image_filter(int index) {
  const auto& kinds = orvane::firmware_image_kinds;
  const auto& t = kinds[index < 0 || index >= static_cast<int>(kinds.size()) ? kinds.size() - 1 : static_cast<std::size_t>(index)];
  return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(t.name), QString::fromUtf8(t.pattern));
}

// Two semicolons are what Qt's file dialogs expect between filters. Each entry has the same text
// as firmware_image_filter gives for its index, so a preselected filter can be matched against
// this list.
QString firmware_image_filters() {
  QStringList all;
  for (std::size_t i = 0; i < orvane::firmware_image_kinds.size(); ++i) all << firmware_image_filter(static_cast<int>(i));
  return all.join(QStringLiteral(";;"));
}

// The last part stays on the first subnet up to 255 and then carries into the third. Number 15500
// gives v = 255, which still fits; 15600 gives v = 256, so the third part becomes 1 + 1 = 2 and
// the last part 0.
std::string radio_placeholder_ip(int number) {
  const int v = number / 100 + 100;
  if (v <= 255) return orvane::str_format("172.16.1.%i", v);
  return orvane::str_format("172.16.%i.%i", 1 + v / 256, v % 256);
}

void frm_network::menu_firmware_update_selected_radios_action() {
  _editing_lock("menu_firmware_update_selected_radios_action", -1);
  // The empty image text makes the batch ask for a file for each model base it meets.
  _network_swupdates_add(_selected_radios_by_hops(), false, std::string());
  _editing_unlock("menu_firmware_update_selected_radios_action", -1);
}

// Builds one transfer for each usable radio, then starts the first; the others follow from
// _network_swupdates_step. With pacing or a given image the path is the same, only the file
// selector is left out when image is not empty.
void frm_network::_network_swupdates_add(std::vector<radio_t*> radios_in, bool pacing, std::string image) {
  if (radios_in.empty()) return;
  _discover_queue_add(radios_in);
  // Radios, pacing and image are captured by value, so the callback does not depend on the
  // caller's variables still existing.
  _discover_run([this, radios_in, pacing, image] {
    editing_run("_network_swupdates_add", -1, [this, radios_in, pacing, image] {
      std::string previous_base;
      std::unique_ptr<uint8_t[]> bytes;
      uint32_t size = 0;
      bool created = false;
      // Every failure below ends the whole batch through here, including transfers already built
      // for earlier radios. The list is emptied under the same lock, so a start that was posted
      // before finds nothing to start.
      auto abort_batch = [this] {
        std::lock_guard<std::mutex> hold(swupdate_lock);
        for (orvane::discover_put_swupdate* t : swupdate_transfers) {
          if (!t->done) t->abort(true, true);
          transfer_release(t);
        }
        swupdate_transfers.clear();
        start_refresh();
      };
      for (radio_t* r : radios_in) {
        // A radio that left the network while the image selector was open is passed over.
        if (!contains(radios, r)) continue;
        // Skipped radios get no transfer. If that leaves none, created stays false and the batch
        // never starts.
        if (!(r->flags & RS_HAVE_CONFIG) || (r->flags & RS_DUMMY)) continue;
        const std::string base = detail(r, RD_MODEL_BASE);
        // The loaded image is reused as long as neighbouring radios share a model base. Only the
        // previous base is remembered, so bases in the order A, A, B, A load an image three times.
        if (base != previous_base || !bytes) {
          previous_base = base;
          bytes.reset();
          if (!image.empty()) {
            firmware_file = image;
          } else {
            const QString chosen = editing_released("_network_swupdates_add", 1, [&] {
              return orvane::shell::select_file_open(this, QStringLiteral("Open Update Image"), firmware_image_filters(),
                                                     QString::fromStdString(firmware_file),
                                                     firmware_image_filter(orvane::firmware_image_type(base)));
            });
            // Closing the selector without a choice gives up the batch, not just this model.
            if (chosen.isEmpty()) return abort_batch();
            firmware_file = chosen.toStdString();
          }
          if (const int refused = firmware_image_check(firmware_file, base)) {
            status_set(firmware_image_refusal(refused).c_str());
            return abort_batch();
          }
          const orvane::unique_file file = orvane::open_picked_file(firmware_file);
          FILE* f = file.get();
          if (!f) {
            status_set("Update Error: failed to open file");
            return abort_batch();
          }
          long length = -1;
          // A failed seek leaves -1 and ftell reports failure as -1 too, so the one test for
          // length <= 0 covers both as well as an empty file.
          if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
          std::rewind(f);
          if (length <= 0) {
            status_set("Update Error: failed to get file size");
            return abort_batch();
          }
          // Larger images do not fit the update request's size field, or are refused by setting.
          if (static_cast<uint64_t>(length) > firmware_image_max || static_cast<uint64_t>(length) > 0xFFFFFFFFull) {
            status_set("Update Error: allocate(1)");
            return abort_batch();
          }
          size = static_cast<uint32_t>(length);
          // The nothrow form returns null when memory runs out, which turns into a status message
          // instead of an exception.
          bytes.reset(new (std::nothrow) uint8_t[size]());
          if (!bytes) {
            status_set("Update Error: allocate(1)");
            return abort_batch();
          }
          if (std::fread(bytes.get(), 1, size, f) != size) {
            bytes.reset();
            status_set("Update Error: failed to read file");
            return abort_batch();
          }
        }
        // Asked again because the radio list can have changed while the selector was open.
        if (!contains(radios, r)) continue;
        // Keeps the flags as they were before the update, so this has to come before the next line
        // clears the update bits. Clearing them also removes an old failure that
        // _network_swupdates_step would otherwise read as this transfer's result.
        r->flags_queued = r->flags;
        mark_bits(r, RS_UPDATE_FLAGS, 0);
        auto* t = new orvane::discover_put_swupdate(r->details->conninfo(), bytes.get(), size, pacing, detail(r, RD_MODEL_RAW));
        t->user = r;
        t->sink = transfer_sink();
        t->on_refused = [this](const std::string& what) { transfer_refused_show(what); };
        // The hooks below remember the generation the transfer was made in. An answer that arrives
        // after the generation has moved on is dropped before it touches the radio or the progress
        // display.
        const uint64_t g = batch_generation.load();
        t->on_started = [this, r, g] {
          post_callback([this, g, r] {
            editing_run("swupdate_started", -1, [this, r, g] {
              if (batch_generation.load() != g || !radio_member(r)) return;  // cleared, or the radio left
              const std::string serial = detail(r, RD_SERIAL);
              if (serial == MAGIC_NULL) status_set("ERROR: Getting Serial Detail");
              else progress_swupdate.text2 = serial;
              progress_swupdate.fraction2 = 0;
              // The mask covers the sending bits as well, so whatever they showed is replaced by
              // the running update.
              mark_bits(r, RS_SOFTWARE_UPDATE | RS_SEND_FLAGS, RS_SOFTWARE_UPDATE);
              start_refresh();
            });
          });
        };
        t->on_progress = [this](double v) {
          progress_swupdate.fraction2 = v;
          start_refresh();
        };
        // A cancelled transfer only marks its radio as failed. It does not step the batch, so it
        // neither starts the next transfer nor leads to the reboot wait.
        t->on_cancelled = [this, r, g] {
          post_callback([this, g, r] {
            editing_run("swupdate_cancelled", -1, [this, r, g] {
              if (batch_generation.load() != g || !radio_member(r)) return;  // cleared, or the radio left
              mark_bits(r, RS_UPDATE_FLAGS, RS_SOFTWARE_UPDATE_FAILED);
              start_refresh();
            });
          });
        };
        t->on_error = [this, r, t, g](int kind, int step, const char*) {
          post_callback([this, g, r, t, kind, step] {
            editing_run("swupdate_error", -1, [this, r, g, t, kind, step] {
              if (batch_generation.load() != g || !radio_member(r)) return;  // cleared, or the radio left
              // Set before _network_swupdates_step, which reads this bit to tell a failure from a
              // success.
              mark_bits(r, RS_UPDATE_FLAGS, RS_SOFTWARE_UPDATE_FAILED);
              transfer_error_show(kind, step);
              {
                // The transfer may have been released since this was posted, so t may be used only
                // while it is still listed, and the lock keeps it listed during the abort. The
                // block ends before the step because that takes the same non-recursive mutex.
                std::lock_guard<std::mutex> hold(swupdate_lock);
                if (std::find(swupdate_transfers.begin(), swupdate_transfers.end(), t) != swupdate_transfers.end())
                  t->abort(false, true);
              }
              _network_swupdates_step(r);
              start_refresh();
            });
          });
        };
        t->on_finished = [this, r, g] {
          post_callback([this, g, r] {
            editing_run("swupdate_finished", -1, [this, r, g] {
              if (batch_generation.load() != g || !radio_member(r)) return;  // cleared, or the radio left
              _network_swupdates_step(r);
              start_refresh();
            });
          });
        };
        t->on_status = [](const char*) {};
        {
          std::lock_guard<std::mutex> hold(swupdate_lock);
          swupdate_transfers.push_back(t);
        }
        created = true;
      }
      // Starting waits until all transfers are listed, so the "i of n" text has its final total
      // from the first radio on.
      if (created) {
        busy_kind = 3;
        _network_swupdates_start();
      }
      start_refresh();
    });
  });
  start_refresh();
}

// Picks the first transfer that is neither done nor active, and only that one. With three listed
// and the first done, index reaches 2, the text reads 2 of 3 and the bar stands at 1/3. If none is
// left, nothing happens.
void frm_network::_network_swupdates_start() {
  std::lock_guard<std::mutex> hold(swupdate_lock);
  const int total = static_cast<int>(swupdate_transfers.size());
  int index = 0;
  for (orvane::discover_put_swupdate* t : swupdate_transfers) {
    ++index;
    if (t->done || t->active) continue;
    progress_swupdate.text = orvane::str_format("Updating Radio(s) (%i of %i)", index, total);
    progress_swupdate.fraction = total ? static_cast<double>(index - 1) / total : 0;
    // The start runs later and takes the lock anew, so the transfer is looked up again: the list
    // may have been cleared in between.
    post_callback([this, t] {
      std::lock_guard<std::mutex> again(swupdate_lock);
      if (std::find(swupdate_transfers.begin(), swupdate_transfers.end(), t) != swupdate_transfers.end()) t->start();
    });
    return;
  }
}

// Runs after a finish and after an error alike, so a failed radio is also handed to reboot_radios
// and does not hold up the rest. It starts the next transfer or, after the last, the reboot wait.
void frm_network::_network_swupdates_step(radio_t* radio) {
  back_unless_there(reboot_radios, radio);
  int finished = 0, total = 0;
  {
    std::lock_guard<std::mutex> hold(swupdate_lock);
    total = static_cast<int>(swupdate_transfers.size());
    for (orvane::discover_put_swupdate* t : swupdate_transfers)
      if (t->done) ++finished;
  }
  progress_swupdate.text = orvane::str_format("Updating Radio(s) (%i of %i)", finished, total);
  progress_swupdate.fraction = total ? static_cast<double>(finished) / total : 0;
  // Read before the next line rewrites the update bits. Without an earlier failure the transfer
  // counts as a success.
  const bool failed = radio->flags & RS_SOFTWARE_UPDATE_FAILED;
  mark_bits(radio, RS_UPDATE_FLAGS, failed ? RS_SOFTWARE_UPDATE_FAILED : RS_SOFTWARE_UPDATE_SUCCESS);
  mark_bits(radio, 0, RS_REBOOTING | RS_HAVE_CONFIG);
  if (finished < total) {
    _network_swupdates_start();
    return;
  }
  // Ended transfers would otherwise stay listed until another update answer comes, which keeps
  // the editor busy (no mouse edits) after the batch.
  {
    std::lock_guard<std::mutex> hold(swupdate_lock);
    // Checked again because the lock was free since the count above and new transfers may have
    // been listed; those must not be released.
    if (std::all_of(swupdate_transfers.begin(), swupdate_transfers.end(),
                    [](const orvane::discover_put_swupdate* t) { return t->done.load(); })) {
      for (orvane::discover_put_swupdate* t : swupdate_transfers) transfer_release(t);
      swupdate_transfers.clear();
    }
  }
  _reboot_wait_start();
}

// Only the radios the update reached wait for their restart, a started transfer aborted and the
// radio told; a radio never reached keeps its state (an unsent edit still marked changed).
void frm_network::cancel_swupdates() {
  cancel_batch(swupdate_lock, swupdate_transfers, RS_UPDATE_FLAGS,
               [](radio_t* r, const orvane::discover_put_swupdate&) {
                 // An update that had already failed keeps its failure bit; all other update bits
                 // go.
                 mark_bits(r, RS_UPDATE_FLAGS, r->flags & RS_SOFTWARE_UPDATE_FAILED);
                 mark_bits(r, 0, RS_REBOOTING);
               });
}
