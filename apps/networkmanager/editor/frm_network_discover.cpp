// The discovery phase that every batch runs first, and the wait for radios to restart after a
// send or an update: discovery requests broadcast from time callbacks until the radios answered.
#include "common/estring.h"
#include "common/etime.h"
#include "editor/frm_network.h"
#include "link/epacket.h"

namespace {

void broadcast_discovery(frm_network& e) {
  orvane::epacket_ptr p(orvane::epacket_discover(nullptr));
  if (p && e.when_send) e.when_send(nullptr, p.get());
}

}  // namespace

void frm_network::menu_discover_action() {
  _editing_lock("menu_discover_action", -1);
  for (radio_index_t& r : radio_index) {
    if (r.radio->flags & RS_DISCOVERED) {
      r.radio->flags &= ~RS_DISCOVERED;
      r.radio->repaint = true;
    }
    discover_radios.push_back(r.radio);
  }
  _editing_unlock("menu_discover_action", -1);
  discover_quiet = true;
  _discover_run([] {});
}

void frm_network::_discover_queue_add(std::vector<radio_t*> list) {
  for (radio_t* r : list)
    if (!(r->flags & (RS_DISCOVERED | RS_DUMMY))) discover_radios.push_back(r);
}

bool frm_network::_discover_run(std::function<void()> done) {
  discover_done = std::move(done);
  if (discover_radios.empty()) {
    discover_quiet = false;
    time_callback_set(&discover_done, 1, [this] {
      if (discover_done) discover_done();
    });
    return false;
  }
  busy_kind = 6;
  discover_deadline = orvane::steady_ms() + discover_duration_ms;
  time_callback_kill(&discover_poll_ms);
  time_callback_set(&discover_poll_ms, 100, [this] { timer_discover_callback(); });
  return true;
}

void frm_network::timer_discover_callback() {
  // The painter may have ended the phase already; another batch's box may be up meanwhile.
  if (discover_radios.empty()) return;
  int found = 0;
  for (radio_t* r : discover_radios)
    if ((r->flags & RS_DISCOVERED) && !(r->flags & RS_DUMMY)) ++found;
  const int total = static_cast<int>(discover_radios.size());
  if (orvane::steady_ms() >= discover_deadline) {
    // The waiting batch does not start; a batch says so, a plain "Discover" ends quietly.
    if (!discover_quiet)
      status_set(orvane::str_format("ERROR: Discovering Radio(s): timeout (%i of %i)", found, total).c_str());
    discover_quiet = false;
    discover_radios.clear();
    discover_deadline = 0;
    busy_settle();
    time_callback_kill(&discover_poll_ms);
    start_refresh();
    return;
  }
  if (found < total) {
    broadcast_discovery(*this);
    time_callback_set(&discover_poll_ms, discover_poll_ms, [this] { timer_discover_callback(); });
    start_refresh();
    return;
  }
  // Every radio answered: the phase ends here (a window that is not painted would never end it).
  discover_radios.clear();
  discover_deadline = 0;
  discover_quiet = false;
  busy_settle();
  time_callback_kill(&discover_poll_ms);
  time_callback_set(&discover_done, 1, [this] {
    if (discover_done) discover_done();
  });
  start_refresh();
}

void frm_network::_reboot_wait_start() {
  int back = 0;
  for (radio_t* r : reboot_radios)
    if (!(r->flags & RS_REBOOTING)) ++back;
  const int total = static_cast<int>(reboot_radios.size());
  box_rebooting.text = orvane::str_format("Rebooting Radio(s) (%i of %i)", back, total);
  box_rebooting.fraction = total ? static_cast<double>(back) / total : 0.0;
  busy_kind = 7;
  time_callback_kill(&reboot_poll_ms);
  time_callback_set(&reboot_poll_ms, reboot_poll_ms, [this] { timer_transfer_reboot_callback(); });
}

void frm_network::timer_transfer_reboot_callback() {
  editing_run("timer_transfer_reboot_callback", -1, [this] {
    int back = 0;
    bool waiting = false;
    for (radio_t* r : reboot_radios) {
      if (r->flags & RS_REBOOTING) waiting = true;
      else ++back;
    }
    const int total = static_cast<int>(reboot_radios.size());
    box_rebooting.text = orvane::str_format("Rebooting Radio(s) (%i of %i)", back, total);
    box_rebooting.fraction = total ? static_cast<double>(back) / total : 0.0;
    if (waiting) {
      broadcast_discovery(*this);
      time_callback_set(&reboot_poll_ms, reboot_poll_ms, [this] { timer_transfer_reboot_callback(); });
    } else {
      reboot_radios.clear();
      time_callback_kill(&reboot_poll_ms);
      busy_settle();
    }
  });
  start_refresh();
}
