// The configuration batches: the selected radios' settings got from the radios or sent to them,
// one transfer after the other, and the answer handlers that feed the transfers.
//
// Locks: editing lock, then list lock, then the transfer's own mutex. A transfer runs its callbacks
// on the GUI thread holding its mutex, while an answer handler may hold the editing lock and wait
// for that mutex; so a callback only copies its arguments and posts its step, and the step takes
// the locks in that order.
#include "editor/frm_network.h"

#include "model/list_util.h"

#include "cfgdb/eio.h"
#include "common/egzip.h"
#include "common/estring.h"
#include "radio/rd_vocab.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::string serial_of(const radio_t* r) { return r->details ? r->details->get(RD_SERIAL) : MAGIC_NULL; }

std::string names_of(const radio_t* r) {
  return (r->details ? r->details->get(RD_SERIAL_PREFIX) : MAGIC_NULL) + serial_of(r);
}

// Whether an unfinished transfer of the list serves the radio.
template <class T>
bool serves(std::mutex& lock, const std::vector<T*>& list, const radio_t* r) {
  std::lock_guard<std::mutex> hold(lock);
  return std::any_of(list.begin(), list.end(), [r](const T* t) { return t->user == r && !t->done.load(); });
}

// Runs fn on the GUI thread under the editing lock, after what is queued there, unless the network
// was cleared since the batch of generation g began (its radios are gone then).
// A step for one radio is dropped too once that radio left the network.
void post_step(frm_network* e, uint64_t g, const char* action, std::function<void()> fn,
               const radio_t* radio = nullptr) {
  e->post_callback([e, g, action, radio, fn = std::move(fn)] {
    if (e->batch_generation.load() != g) return;
    e->editing_run(action, -1, [e, g, radio, fn] {
      if (e->batch_generation.load() == g && (!radio || e->radio_member(radio))) fn();
    });
  });
}

template <class T>
int finished_count(std::mutex& lock, const std::vector<T*>& list, int& total) {
  std::lock_guard<std::mutex> hold(lock);
  total = static_cast<int>(list.size());
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const T* t) { return t->done.load(); }));
}

// A batch whose transfers all ended leaves nothing behind that keeps the editor busy.
template <class T>
void finished_release(frm_network& e, std::mutex& lock, std::vector<T*>& list) {
  std::lock_guard<std::mutex> hold(lock);
  if (!std::all_of(list.begin(), list.end(), [](const T* t) { return t->done.load(); })) return;
  for (T* t : list) e.transfer_release(t);
  list.clear();
}

// The first unfinished transfer of the list is started, unless it already runs.
template <class T>
void next_start(std::mutex& lock, std::vector<T*>& list, progress_box_t& box, const char* format) {
  std::lock_guard<std::mutex> hold(lock);
  const int total = static_cast<int>(list.size());
  for (int i = 0; i < total; ++i) {
    T* t = list[static_cast<size_t>(i)];
    if (t->done) continue;
    if (t->active) return;
    box.text = orvane::str_format(format, i + 1, total);
    box.fraction = static_cast<double>(i + 1) / total;
    t->start();
    return;
  }
}

// One answer offered to a list: finished transfers leave it, the others are given the answer
// until one takes it. drop_taker: the taker leaves the list too when the answer finished it.
template <class T>
bool answer_offer(frm_network& e, const char* action, std::mutex& lock, std::vector<T*>& list,
                  const orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length, bool drop_taker) {
  if (!connection || !payload) return false;
  e._editing_lock(action, -1);
  if (e.load_count.load() != 0) {
    e._editing_unlock(action, -1);
    return false;
  }
  bool taken = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (size_t i = 0; i < list.size();) {
      T* t = list[i];
      if (!t->done) {
        if (t->reply(*connection, payload, length)) {
          taken = true;
          if (drop_taker && t->done) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            e.transfer_release(t);
          }
          break;
        }
        if (!t->done) {
          ++i;
          continue;
        }
      }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      e.transfer_release(t);
    }
  }
  e._editing_unlock(action, -1);
  return taken;
}

}  // namespace

// ---------------------------------------------------------------- menu actions

void frm_network::menu_get_selected_radios_settings_action() {
  _editing_lock("menu_get_selected_radios_settings_action", -1);
  const std::vector<radio_t*> list = _selected_radios_by_hops();
  if (!list.empty()) _network_get_configs_add(list, true);
  _editing_unlock("menu_get_selected_radios_settings_action", -1);
}

void frm_network::menu_send_settings_to_selected_radios_action() {
  _editing_lock("menu_send_settings_to_selected_radios_action", -1);
  const std::vector<radio_t*> list = _selected_radios_by_hops();
  const std::string refused = send_refusal(list);
  if (!refused.empty()) status_set(refused.c_str());
  else if (!list.empty()) _network_put_configs_add(list, false);
  _editing_unlock("menu_send_settings_to_selected_radios_action", -1);
}

// A send queued behind a running get would find the radio without its configuration and skip it,
// and the get would then replace the edit; a second send during the first's reboot wait would
// store the configuration twice. Such a send is refused as a whole.
std::string frm_network::send_refusal(const std::vector<radio_t*>& list) {
  for (radio_t* r : list) {
    if (r->flags & RS_DUMMY) continue;
    const char* why = nullptr;
    if (serves(get_lock, get_transfers, r)) why = "settings are still being read";
    else if (serves(put_lock, put_transfers, r)) why = "settings are still being sent";
    else if (serves(swupdate_lock, swupdate_transfers, r)) why = "is still being updated";
    else if ((r->flags & RS_REBOOTING) && contains(reboot_radios, r)) why = "is still restarting";
    if (why) return orvane::str_format("ERROR: radio %s %s, nothing sent", names_of(r).c_str(), why);
  }
  return {};
}

void frm_network::busy_settle() {
  const batch_lists_t lists = batch_lists();
  if (!discover_radios.empty()) busy_kind = 6;
  else if (lists.put && put_batch_running) busy_kind = 2;
  else if (lists.swupdate) busy_kind = 3;
  else if (lists.get) busy_kind = 1;
  else if (!reboot_radios.empty()) busy_kind = 7;
  else busy_kind = 0;
}

// ---------------------------------------------------------------- get batch

void frm_network::_network_get_configs_add(std::vector<radio_t*> list, bool force) {
  if (list.empty()) return;
  _discover_queue_add(list);
  const uint64_t g = batch_generation.load();
  _discover_run([this, list, force, g] {
    post_step(this, g, "_network_get_configs_add", [this, list, force, g] {
      for (radio_t* r : list) {
        if (!radio_member(r)) continue;  // left the network while the batch waited
        // Unless asked to re-read, a get leaves a configuration alone, above all an unsent edit.
        if ((r->flags & RS_DUMMY) || ((r->flags & (RS_HAVE_CONFIG | RS_CHANGED)) && !force) || !r->details) continue;
        const uint32_t queued = r->flags;
        radio_flags_mark(r, r->flags & ~(RS_HAVE_CONFIG | RS_RECEIVE_FLAGS));
        std::lock_guard<std::mutex> hold(get_lock);
        if (std::any_of(get_transfers.begin(), get_transfers.end(),
                        [r](const orvane::discover_get_config* t) { return t->user == r; }))
          continue;
        r->flags_queued = queued;
        auto* t = new orvane::discover_get_config(r->details->conninfo());
        t->user = r;
        t->sink = transfer_sink();
        t->on_refused = [this](const std::string& what) { transfer_refused_show(what); };
        t->on_started = [this, r, g] {
          post_step(this, g, "get_config_started", [this, r] {
            const std::string serial = serial_of(r);
            if (serial == MAGIC_NULL) status_set("ERROR: Getting Serial Detail");
            else progress_get.text2 = serial;
            progress_get.fraction2 = 0;
            radio_flags_mark(r, (r->flags & ~RS_RECEIVE_FLAGS) | RS_CONFIG_RECEIVING);
            start_refresh();
          }, r);
        };
        t->on_progress = [this, g](double v) {
          post_step(this, g, "get_config_progress", [this, v] {
            progress_get.fraction2 = v;
            start_refresh();
          });
        };
        t->on_cancelled = [this, r, g] {
          post_step(this, g, "get_config_cancelled", [this, r] {
            // A stopped batch gave the radio its flags back already; an error marked it failed.
            if (r->flags & RS_CONFIG_RECEIVING)
              radio_flags_mark(r, (r->flags & ~RS_RECEIVE_FLAGS) | RS_CONFIG_RECEIVING_FAILED);
            start_refresh();
          }, r);
        };
        t->on_error = [this, r, t, g](int kind, int step, const char*) {
          post_step(this, g, "get_config_error", [this, r, t, kind, step] {
            radio_flags_mark(r, (r->flags & ~RS_RECEIVE_FLAGS) | RS_CONFIG_RECEIVING_FAILED);
            transfer_error_show(kind, step);
            {
              std::lock_guard<std::mutex> again(get_lock);
              if (std::find(get_transfers.begin(), get_transfers.end(), t) != get_transfers.end()) t->cancel();
            }
            _network_get_configs_step(r);
            start_refresh();
          }, r);
        };
        t->on_data = [this, r, g](unsigned char* bytes, unsigned size) {
          auto body = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
          post_step(this, g, "get_config_data", [this, r, body] {
            config_received(r, body->data(), body->size());
            _network_get_configs_step(r);
            start_refresh();
          }, r);
        };
        if (when_get_transfer) when_get_transfer(*t);
        get_transfers.push_back(t);
      }
      bool any = false;
      {
        std::lock_guard<std::mutex> hold(get_lock);
        any = !get_transfers.empty();
      }
      if (any) {
        busy_kind = 1;
        _network_get_configs_start();
      }
      start_refresh();
    });
  });
  start_refresh();
}

void frm_network::_network_get_configs_start() {
  const uint64_t g = batch_generation.load();
  post_callback([this, g] {
    if (batch_generation.load() != g) return;
    next_start(get_lock, get_transfers, progress_get, "Getting Radio Config(s) (%i of %i)");
    start_refresh();
  });
}

void frm_network::_network_get_configs_step(radio_t* radio) {
  int total = 0;
  const int finished = finished_count(get_lock, get_transfers, total);
  progress_get.text = orvane::str_format("Getting Radio Config(s) (%i of %i)", finished, total);
  progress_get.fraction = total ? static_cast<double>(finished) / total : 0;
  // A radio read successfully shows no receive state and counts as unchanged.
  if (radio->flags & RS_CONFIG_RECEIVING_SUCCESS) radio_flags_set(radio, radio->flags & ~(RS_CHANGED | RS_RECEIVE_FLAGS));
  if (finished != total) {
    _network_get_configs_start();
    return;
  }
  finished_release(*this, get_lock, get_transfers);
  // A late step after a Cancel leaves another batch's state alone.
  if (busy_kind == 1) busy_settle();
}

std::string frm_network::config_receive(radio_t* r, const uint8_t* bytes, size_t size, std::string* warning) {
  std::string error;
  std::vector<uint8_t> text;
  using orvane::gzip_inflate_result;
  switch (orvane::gzip_inflate(bytes, size, text)) {
    case gzip_inflate_result::ok: break;
    case gzip_inflate_result::no_decompressor: error = "ERROR: Getting Config: allocate(4)"; break;
    case gzip_inflate_result::not_gzip: error = "ERROR: Getting Config: data(1)"; break;
    case gzip_inflate_result::no_memory: error = "ERROR: Getting Config: allocate(5)"; break;
    case gzip_inflate_result::cap_reached: error = "ERROR: Getting Config: handling(1)"; break;
    case gzip_inflate_result::bad_data: error = "ERROR: Getting Config: data(3)"; break;
    case gzip_inflate_result::inconsistent: error = "ERROR: Getting Config: handling(2)"; break;
  }
  if (error.empty()) {
    if (!r->config.exists(CFG_DB_ACTIVE)) {
      r->config_text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    } else {
      orvane::eio_mem mem;
      if (!mem.load(text.data(), text.size())) {
        error = "ERROR: Getting Config: allocate(5)";
      } else if (!r->config.restore(CFG_DB_INRADIO, MAGIC_NULL, &mem) ||
                 !r->config.copy(CFG_DB_INRADIO, CFG_DB_COMMITED) || !r->config.copy(CFG_DB_INRADIO, CFG_DB_ACTIVE)) {
        // A text the store refuses is a failed fetch; the restore took nothing of it.
        error = "ERROR: Getting Config: restore(1)";
        std::printf("%s\n", cfgdb_last_error().c_str());
        std::fflush(stdout);
      } else if (warning) {
        const std::string refused =
            radio_config_refused(r, CFG_DB_INRADIO, std::string(reinterpret_cast<const char*>(text.data()), text.size()));
        if (!refused.empty())
          *warning = orvane::str_format("ERROR: Getting Config: radio %s values refused, defaults kept: %s",
                                        names_of(r).c_str(), refused.c_str());
      }
    }
    if (error.empty()) ++r->config_news;
  }
  const uint32_t kept = r->flags & ~(RS_HAVE_CONFIG | RS_RECEIVE_FLAGS);
  radio_flags_set(r, error.empty() ? kept | RS_HAVE_CONFIG | RS_CONFIG_RECEIVING_SUCCESS : kept | RS_CONFIG_RECEIVING_FAILED);
  return error;
}

void frm_network::config_received(radio_t* radio, const uint8_t* bytes, size_t size) {
  std::string warning;
  const std::string error = config_receive(radio, bytes, size, &warning);
  if (!error.empty()) {
    status_set(error.c_str());
    return;
  }
  _update_links();
  // After the link upkeep's own lines, so that the status line keeps it.
  if (!warning.empty()) {
    status_set(warning.c_str());
    std::printf("%s\n", warning.c_str());
    std::fflush(stdout);
  }
}

// ---------------------------------------------------------------- send batch

void frm_network::_network_put_configs_add(std::vector<radio_t*> list, bool pacing) {
  if (list.empty()) return;
  _discover_queue_add(list);
  const uint64_t g = batch_generation.load();
  _discover_run([this, list, pacing, g] {
    post_step(this, g, "_network_put_configs_add", [this, queued = list, pacing, g] {
      // What started meanwhile (a get of the same radios) refuses the batch as the menu would.
      std::vector<radio_t*> list;
      for (radio_t* r : queued)
        if (radio_member(r)) list.push_back(r);  // not those that left while the batch waited
      const std::string refused = send_refusal(list);
      if (!refused.empty()) {
        status_set(refused.c_str());
        start_refresh();
        return;
      }
      for (radio_t* r : list) {
        if (!(r->flags & RS_HAVE_CONFIG) || (r->flags & RS_DUMMY) || !r->details) continue;
        r->flags_queued = r->flags;
        radio_flags_mark(r, r->flags & ~RS_SEND_FLAGS);
        // A configuration kept only as text is not sent.
        if (!radio_ready(r, 14)) continue;
        orvane::eio_mem mem;
        if (!r->config.dump(CFG_DB_COMMITED, MAGIC_NULL, &mem, false)) {
          status_set(orvane::str_format("ERROR: radio %s%s config not ready(14)", r->details->get(RD_SERIAL_PREFIX).c_str(),
                                        serial_of(r).c_str())
                         .c_str());
          continue;
        }
        const std::string text(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
        std::vector<uint8_t> packed;
        const char* failure = nullptr;
        using orvane::gzip_deflate_result;
        switch (orvane::gzip_deflate(text.data(), text.size(), 9, packed)) {
          case gzip_deflate_result::ok: break;
          case gzip_deflate_result::no_compressor: failure = "Sending Config Error: allocate(3)"; break;
          case gzip_deflate_result::no_memory: failure = "Sending Config Error: allocate(4)"; break;
          case gzip_deflate_result::empty: failure = "Sending Config Error: handling(1)"; break;
        }
        if (failure) {
          status_set(failure);
          break;
        }
        auto* t = new orvane::discover_put_config(r->details->conninfo(), packed.data(),
                                                  static_cast<uint32_t>(packed.size()), pacing, false);
        t->user = r;
        t->sink = transfer_sink();
        t->on_refused = [this](const std::string& what) { transfer_refused_show(what); };
        t->on_started = [this, r, g] {
          post_step(this, g, "put_config_started", [this, r] {
            const std::string serial = serial_of(r);
            if (serial == MAGIC_NULL) status_set("ERROR: Getting Serial Detail");
            else progress_put.text2 = serial;
            progress_put.fraction2 = 0;
            radio_flags_mark(r, (r->flags & ~RS_SEND_FLAGS) | RS_CONFIG_SENDING);
            start_refresh();
          }, r);
        };
        t->on_progress = [this, g](double v) {
          post_step(this, g, "put_config_progress", [this, v] {
            progress_put.fraction2 = v;
            start_refresh();
          });
        };
        t->on_cancelled = [this, r, g] {
          post_step(this, g, "put_config_cancelled", [this, r] {
            radio_flags_mark(r, (r->flags & ~RS_SEND_FLAGS) | RS_CONFIG_SENDING_FAILED);
            start_refresh();
          }, r);
        };
        t->on_error = [this, r, t, g](int kind, int step, const char*) {
          post_step(this, g, "put_config_error", [this, r, t, kind, step] {
            radio_flags_mark(r, (r->flags & ~RS_SEND_FLAGS) | RS_CONFIG_SENDING_FAILED);
            transfer_error_show(kind, step);
            {
              std::lock_guard<std::mutex> again(put_lock);
              if (std::find(put_transfers.begin(), put_transfers.end(), t) != put_transfers.end()) t->abort(false, true);
            }
            _network_put_configs_step(r);
            start_refresh();
          }, r);
        };
        t->on_finished = [this, r, g] {
          post_step(this, g, "put_config_finished", [this, r] {
            _network_put_configs_step(r);
            start_refresh();
          }, r);
        };
        t->on_status = [](const char*) {};
        if (when_put_transfer) when_put_transfer(*t);
        std::lock_guard<std::mutex> hold(put_lock);
        put_transfers.push_back(t);
      }
      bool any = false;
      {
        std::lock_guard<std::mutex> hold(put_lock);
        any = !put_transfers.empty();
      }
      if (any) {
        busy_kind = 2;
        put_batch_running = true;
        _network_put_configs_start();
      }
      start_refresh();
    });
  });
  start_refresh();
}

void frm_network::_network_put_configs_start() {
  const uint64_t g = batch_generation.load();
  post_callback([this, g] {
    if (batch_generation.load() != g) return;
    next_start(put_lock, put_transfers, progress_put, "Sending Radio Config(s) (%i of %i)");
    start_refresh();
  });
}

void frm_network::_network_put_configs_step(radio_t* radio) {
  // After a Cancel the radios already wait for their restart.
  if (!put_batch_running) return;
  back_unless_there(reboot_radios, radio);
  int total = 0;
  const int finished = finished_count(put_lock, put_transfers, total);
  progress_put.text = orvane::str_format("Sending Radio Config(s) (%i of %i)", finished, total);
  progress_put.fraction = total ? static_cast<double>(finished) / total : 0;
  const uint32_t outcome = (radio->flags & RS_CONFIG_SENDING_FAILED) ? RS_CONFIG_SENDING_FAILED : RS_CONFIG_SENDING_SUCCESS;
  radio_flags_set(radio, (radio->flags & ~RS_SEND_FLAGS) | outcome | RS_REBOOTING | RS_HAVE_CONFIG);
  if (finished != total) {
    _network_put_configs_start();
    return;
  }
  finished_release(*this, put_lock, put_transfers);
  put_batch_running = false;
  _reboot_wait_start();
}

// ---------------------------------------------------------------- Cancel buttons

// The transfers not yet ended are cancelled; their radios keep the configuration and flags they
// had (the stop gives them back), so an edit not yet sent stays sendable.
void frm_network::cancel_get_configs() {
  get_transfers_stop();
  busy_settle();
  start_refresh();
}

// Only the radios the batch reached wait for their restart, a started transfer aborted and the
// radio told; a radio never sent to keeps its state: still changed, and sendable again. A radio
// whose transfer had ended keeps its outcome; an aborted one stored nothing and stays changed.
void frm_network::cancel_put_configs() {
  put_batch_running = false;
  cancel_batch(put_lock, put_transfers, RS_SEND_FLAGS, [](radio_t* r, const orvane::discover_put_config& t) {
    const uint32_t outcome = (r->flags & RS_CONFIG_SENDING_FAILED) ? RS_CONFIG_SENDING_FAILED
                             : t.done                              ? RS_CONFIG_SENDING_SUCCESS
                                                                   : 0;
    radio_flags_mark(r, (r->flags & ~RS_SEND_FLAGS) | outcome | RS_REBOOTING);
  });
}

// ---------------------------------------------------------------- answer handlers

bool frm_network::get_config_handler(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length) {
  return answer_offer(*this, "get_config_handler", get_lock, get_transfers, connection, payload, length, true);
}

bool frm_network::put_config_handler(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length) {
  return answer_offer(*this, "put_config_handler", put_lock, put_transfers, connection, payload, length, false);
}

bool frm_network::swupdates_handler(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length) {
  return answer_offer(*this, "swupdates_handler", swupdate_lock, swupdate_transfers, connection, payload, length,
                      false);
}
