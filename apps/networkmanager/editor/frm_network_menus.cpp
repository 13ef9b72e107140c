// The editor's menu bar and its two popups, and the small actions only a menu item reaches.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <algorithm>
#include <climits>

#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "link/epacket.h"
#include "model/history.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "shell/frm_main.h"

namespace {

// One item. The rule is asked again when the item fires: a key reaches an item of a menu built
// before the state changed.
QAction* menu_item(QMenu& bar, const char* text, QKeySequence key, std::function<bool()> rule,
                   std::function<void()> action) {
  QAction* a = bar.addAction(QString::fromUtf8(text));
  if (!key.isEmpty()) a->setShortcut(key);
  // An item without an action stays disabled; one without a rule is enabled whatever the state.
  const bool enabled = action && (!rule || rule());
  a->setEnabled(enabled);
  if (action) {
    // Marks the item for menu_keys_arm. An item without an action gets no mark and so is not
    // enabled there.
    if (!key.isEmpty()) a->setProperty("nm_keyed", true);
    // The rule and the action are moved into the connection only now, after the test above has
    // used them.
    QObject::connect(a, &QAction::triggered, &bar, [rule = std::move(rule), action = std::move(action)] {
      if (!rule || rule()) action();
    });
  }
  return a;
}

// While its menu is closed a keyed item stays enabled, so that its key follows the state of the
// moment (the rule decides when it fires); an open menu shows each item by its rule.
void menu_keys_arm(QMenu& m) {
  for (QAction* a : m.actions())
    if (a->property("nm_keyed").toBool()) a->setEnabled(true);
}

// A submenu title whose menu is filled again each time it opens.
QMenu* menu_title(QMenuBar& bar, const char* title, bool enabled, std::function<void(QMenu&)> fill) {
  QMenu* m = bar.addMenu(QString::fromUtf8(title));
  // Set once, when the title is built. Opening the menu refreshes its items but not this flag, so
  // a change of state needs menu_main again.
  m->menuAction()->setEnabled(enabled);
  // Filled once straight away, because the items' keys have to exist before the menu is opened for
  // the first time.
  fill(*m);
  menu_keys_arm(*m);
  QObject::connect(m, &QMenu::aboutToShow, m, [m, fill] {
    // Without the clear, the items would be added a second time on each opening.
    m->clear();
    fill(*m);
  });
  // An item greyed out while the menu was open would otherwise keep its key dead after the state
  // changes: Ctrl+S, seen disabled during monitoring, has to work again once monitoring ends.
  QObject::connect(m, &QMenu::aboutToHide, m, [m] { menu_keys_arm(*m); });
  return m;
}

// An empty sequence; menu_item then sets no shortcut and no nm_keyed mark.
const QKeySequence NO_KEY;
QKeySequence ctrl(int key) { return QKeySequence(Qt::CTRL | key); }

// A moment later, so the menu closes first; an open window is brought to the front.
void frm_network_window_front(frm_network& e, QWidget& w) {
  // The window is held by reference until the callback runs, so it has to outlive the delay. Its
  // address also serves as the key of the callback.
  e.time_callback_set(&w, 1, [&w] {
    // A minimized window has to be restored; show() alone would leave it minimized.
    if (w.isMinimized()) w.showNormal();
    else w.show();
    w.raise();
    w.activateWindow();
  });
}

// Ctrl+M is the key of "Vintro Direct Link - Allow Linking" and of the Monitoring item. As in the
// original toolkit the first of them in menu order that is enabled takes it; two actions of one
// key would leave Qt firing neither, so both items only show it and one shortcut decides.
void ctrl_m_install(QMenuBar& bar, std::function<void()> fire) {
  // menu_main runs again at each monitoring switch, and clearing the bar removes its actions but
  // not this child object. The name finds the existing shortcut; a second one on the same key
  // would make it ambiguous, and neither would be activated.
  if (bar.findChild<QShortcut*>(QStringLiteral("nm_ctrl_m"))) return;
  auto* s = new QShortcut(ctrl(Qt::Key_M), &bar);
  s->setObjectName(QStringLiteral("nm_ctrl_m"));
  s->setContext(Qt::WindowShortcut);
  QObject::connect(s, &QShortcut::activated, &bar, std::move(fire));
}

}  // namespace

void frm_network::menu_main(QMenuBar& bar) {
  bar.clear();
  // The linking switch is enabled while monitoring is off; the Monitoring item always.
  ctrl_m_install(bar, [this] {
    // The state is read when the key is pressed, so the shortcut installed by the first menu_main
    // stays right after later rebuilds.
    if (!monitoring) menu_toggler_vintro_direct_link_allow_linking();
    else menu_toggler_monitor_action();
  });
  // File and Radio are the two titles closed while monitoring runs. The others stay open, and
  // their items decide for themselves.
  menu_title(bar, "File", !monitoring, [this](QMenu& m) { menu_file(m); });
  menu_title(bar, "View", true, [this](QMenu& m) { menu_view(m); });
  menu_title(bar, "Edit", true, [this](QMenu& m) { menu_edit(m); });
  menu_title(bar, "Radio", !monitoring, [this](QMenu& m) { menu_radio(m); });
  menu_title(bar, "Networks", true, [this](QMenu& m) { menu_networks(m); });
  menu_title(bar, "Monitoring", true, [this](QMenu& m) { menu_monitoring(m); });
  menu_title(bar, "Settings", true, [this](QMenu& m) { menu_settings(m); });
  menu_title(bar, "Help", true, [this](QMenu& m) { menu_help(m); });
}

void frm_network::menu_file(QMenu& bar) {
  // The disabled title does not stop the keys, since menu_keys_arm leaves keyed items enabled.
  // This rule, asked again when the item fires, is what keeps a save or an exit from running
  // during monitoring.
  auto off = [this] { return !monitoring; };
  menu_item(bar, "New Network", ctrl(Qt::Key_N), off, [this] { menu_new_network_action(); });
  menu_item(bar, "Open Network", ctrl(Qt::Key_O), off, [this] { menu_open_network_action(); });
  menu_item(bar, "Save Network", ctrl(Qt::Key_S), off, [this] { menu_save_network_action(); });
  bar.addSeparator();
  menu_item(bar, "Snapshot", QKeySequence(Qt::Key_F12), off, [this] { menu_snapshot_action(); });
  bar.addSeparator();
  menu_item(bar, "Exit Network", ctrl(Qt::Key_W), off, [this] { menu_exit_network_action(); });
  bar.addSeparator();
  menu_item(bar, "Exit Application", ctrl(Qt::Key_X), off, [this] { menu_exit_application_action(); });
}

void frm_network::menu_view(QMenu& bar) {
  menu_item(bar, "Origin", QKeySequence(Qt::Key_Home), {}, [this] { menu_origin_action(); });
}

void frm_network::menu_edit(QMenu& bar) {
  auto off = [this] { return !monitoring; };
  // A radio or a peer link is enough, as Edit and Delete serve both kinds of selection.
  auto item_selected = [this] { return !monitoring && (!radios_selected.empty() || !peerlinks_selected.empty()); };
  menu_item(bar, "Global Settings", ctrl(Qt::Key_G), off, [this] { menu_global_action(); });
  bar.addSeparator();
  // Ctrl+M is shown here; ctrl_m_install decides which item it runs.
  QAction* vdl = menu_item(bar, "Vintro Direct Link - Allow Linking", ctrl(Qt::Key_M), off,
                           [this] { menu_toggler_vintro_direct_link_allow_linking(); });
  // The narrower context keeps this action from competing for the key with the window-wide
  // shortcut.
  vdl->setShortcutContext(Qt::WidgetShortcut);
  vdl->setCheckable(true);
  // Setting the mark does not emit triggered, so refilling the menu does not run the toggle.
  vdl->setChecked(vdl_allow_linking);
  bar.addSeparator();
  menu_item(bar, "Edit Selected Item", ctrl(Qt::Key_E), item_selected, [this] { menu_edit_selected_item_action(); });
  bar.addSeparator();
  menu_item(bar, "Delete Selected Item(s)", QKeySequence(Qt::Key_Delete), item_selected,
            [this] { menu_delete_selected_items_action(); });
  bar.addSeparator();
  menu_item(bar, "Auto Place Radio(s)", ctrl(Qt::Key_U), off, [this] { menu_auto_place_radios_action(); });
  bar.addSeparator();
  menu_item(bar, "Undo", ctrl(Qt::Key_Z), off, [this] { menu_undo_action(); });
  menu_item(bar, "Redo", ctrl(Qt::Key_Y), off, [this] { menu_redo_action(); });
  bar.addSeparator();
  // Find and Find Next have an empty rule: they change the selection and the view, and stay usable
  // during monitoring.
  menu_item(bar, "Find", ctrl(Qt::Key_F), {}, [this] { menu_find_action(); });
  menu_item(bar, "Find Next", QKeySequence(Qt::Key_F3), {}, [this] { menu_find_next_action(); });
  bar.addSeparator();
  menu_item(bar, "Select All Radios", ctrl(Qt::Key_A), off, [this] { menu_select_all_radios_action(); });
  bar.addSeparator();
  menu_item(bar, "Select All Peer Links", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), off,
            [this] { menu_select_all_peer_links_action(); });
}

void frm_network::menu_radio(QMenu& bar) {
  // The whole menu is disabled while monitoring; the rules keep its keys quiet too.
  auto off = [this] { return !monitoring; };
  // The conversion needs exactly one radio; the other selection items take one or more.
  auto one = [this] { return !monitoring && radios_selected.size() == 1; };
  auto some = [this] { return !monitoring && !radios_selected.empty(); };
  menu_item(bar, "Discover", ctrl(Qt::Key_D), off, [this] { menu_discover_action(); });
  bar.addSeparator();
  menu_item(bar, "New Radio", ctrl(Qt::Key_R), off, [this] { menu_new_radio_action(); });
  menu_item(bar, "New Dummy Radio", ctrl(Qt::Key_Q), off, [this] { menu_new_dummy_radio_action(); });
  bar.addSeparator();
  menu_item(bar, "Convert Serial# or Dummy Radio", QKeySequence(Qt::Key_F2), one,
            [this] { menu_convert_serial_or_dummy_radio_action(); });
  bar.addSeparator();
  menu_item(bar, "Factory Default Selected Radio(s)", QKeySequence(Qt::Key_F8), some,
            [this] { menu_factory_default_selected_radios_action(); });
  bar.addSeparator();
  menu_item(bar, "Get Selected Radio(s) Settings", ctrl(Qt::Key_J), some, [this] { menu_get_selected_radios_settings_action(); });
  bar.addSeparator();
  menu_item(bar, "Send Settings To Selected Radio(s)", ctrl(Qt::Key_I), some,
            [this] { menu_send_settings_to_selected_radios_action(); });
  bar.addSeparator();
  menu_item(bar, "Firmware Update Selected Radio(s)", NO_KEY, some, [this] { menu_firmware_update_selected_radios_action(); });
  bar.addSeparator();
  menu_item(bar, "Export Configuration(s)", NO_KEY, some, [this] { menu_export_configurations_action(); });
}

void frm_network::menu_networks(QMenu& bar) {
  std::vector<std::pair<std::string, network_data*>> rows;
  // The callback supplies the list. If none is set, rows stays empty and so does the menu.
  if (when_networks) when_networks(rows);
  const std::string own = global_details.network_key();
  for (auto& [key, row] : rows) {
    // The network that is already in front is left out.
    if (key == own) continue;
    // The key is copied into the action because rows is gone by the time the item is chosen.
    menu_item(bar, key.c_str(), NO_KEY, {}, [this, key = key] {
      if (when_network_show) when_network_show(key);
    });
  }
}

void frm_network::menu_monitoring(QMenu& bar) {
  // Enabled while monitoring; its key is decided by ctrl_m_install.
  QAction* a = menu_item(bar, monitoring ? "Stop Monitoring" : "Start Monitoring", ctrl(Qt::Key_M), {},
                         [this] { menu_toggler_monitor_action(); });
  // As with the linking item, the key is shown here but left to the shared shortcut, since two
  // window-wide claims on it would block each other.
  a->setShortcutContext(Qt::WidgetShortcut);
  a->setCheckable(true);
  a->setChecked(monitoring);
}

void frm_network::menu_settings(QMenu& bar) {
  auto off = [this] { return !monitoring; };
  menu_item(bar, "Discovery Duration", NO_KEY, off, [this] { menu_discovery_duration_action(); });
  bar.addSeparator();
  menu_item(bar, "Setup Monitoring", NO_KEY, off, [this] { menu_setup_monitoring_action(); });
}

void frm_network::menu_help(QMenu& bar) {
  menu_item(bar, "Legend", ctrl(Qt::Key_L), {}, [this] { menu_legend_action(); });
  menu_item(bar, "Console", ctrl(Qt::Key_C), {}, [this] { menu_console_action(); });
  menu_item(bar, "About", NO_KEY, {}, [this] { menu_about_action(); });
}

// ---------------------------------------------------------------- popups

void frm_network::pmenu_radio(QMenu& bar, bool single) {
  auto off = [this] { return !monitoring; };
  // Captured by value: the rule is asked again when the item fires, after this call has returned.
  auto one = [single] { return single; };
  menu_item(bar, "Edit Radio Settings", NO_KEY, off, [this] { pmenu_radio_edit(); });
  bar.addSeparator();
  menu_item(bar, "Get Selected Radio(s) Settings", NO_KEY, off, [this] { menu_get_selected_radios_settings_action(); });
  bar.addSeparator();
  menu_item(bar, "Send Settings to Selected Radio(s)", NO_KEY, off,
            [this] { menu_send_settings_to_selected_radios_action(); });
  bar.addSeparator();
  menu_item(bar, "Delete", NO_KEY, off, [this] { pmenu_radio_delete(); });
  bar.addSeparator();
  menu_item(bar, "Open in Browser", NO_KEY, one, [this] { pmenu_radio_open_browser(); });
  bar.addSeparator();
  menu_item(bar, "Open in Browser (https)", NO_KEY, one, [this] { pmenu_radio_open_browser_secure(); });
  bar.addSeparator();
  menu_item(bar, "Firmware Update Selected Radio(s)", NO_KEY, off, [this] { menu_firmware_update_selected_radios_action(); });
  bar.addSeparator();
  QMenu* bulk = bar.addMenu(QStringLiteral("Bulk"));
  // The submenu has no rule to ask later, so its state is fixed here. During monitoring it is
  // greyed out and left empty.
  bulk->menuAction()->setEnabled(!monitoring);
  if (!monitoring) pmenu_radio_bulk(*bulk);
  bar.addSeparator();
  menu_item(bar, "Throughput Test", NO_KEY, {}, [this] { pmenu_radio_throughput(); });
  bar.addSeparator();
  QMenu* sendto = bar.addMenu(QStringLiteral("Send To"));
  sendto->menuAction()->setEnabled(!monitoring);
  if (!monitoring) pmenu_radio_sendto(*sendto);
  bar.addSeparator();
  menu_item(bar, "Export Configuration(s)", NO_KEY, {}, [this] { menu_export_configurations_action(); });
}

void frm_network::pmenu_radio_bulk(QMenu& bar) {
  _editing_lock("pmenu_radio_bulk", -1);
  // Counts the selected radios in this mode under the lock, so the selection cannot change during
  // the walk. One such radio among many is enough to offer the first item.
  const auto vdl = std::count_if(radios_selected.begin(), radios_selected.end(),
                                 [](radio_t* r) { return radio_config_get(r, "AVS_MODE") == "AP_VDLINK"; });
  _editing_unlock("pmenu_radio_bulk", -1);
  if (vdl) menu_item(bar, "Vintro Direct Link Settings", NO_KEY, {}, [this] { pmenu_radio_bulk_vdl_settings(); });
  menu_item(bar, "Beacon Settings", NO_KEY, {}, [this] { pmenu_radio_bulk_beacon_settings(); });
}

void frm_network::pmenu_radio_sendto(QMenu& bar) {
  std::vector<std::pair<std::string, network_data*>> rows;
  if (when_networks) when_networks(rows);
  const std::string own = global_details.network_key();
  const std::string compatible = global_details.get_model_compatible();
  for (auto& [key, row] : rows) {
    // A target needs an open editor, since the radio is handed to it directly.
    if (key == own || !row || !row->editor) continue;
    // Networks whose compatible model differs from this one are not offered at all;
    // radio_move_ready then judges each radio by itself when the item fires.
    if (row->editor->global_details.get_model_compatible() != compatible) continue;
    // Key and row are copied because the list ends with this function. The network that row points
    // to still has to exist when the item fires.
    menu_item(bar, key.c_str(), NO_KEY, {}, [this, key = key, row = row] {
      _editing_lock("pmenu_radio_sendto", -1);
      if (when_network_show) when_network_show(key);
      // Read again now, as the editor may have closed since the menu was built; the loop then only
      // clears the selection.
      frm_network* other = row->editor.get();
      // The loop ends only if each pass takes the front radio out of radios_selected. A refused
      // radio is erased here; for an accepted one this relies on radio_remove_unlocked.
      while (!radios_selected.empty()) {
        radio_t* radio = radios_selected.front();
        // A radio the other network cannot adopt stays here (its error is shown by the check).
        if (!other || !other->radio_move_ready(radio)) {
          radios_selected.erase(radios_selected.begin());
          // A refused radio stays in this network but loses its selection, flag and list entry
          // together.
          radio->flags &= ~RS_SELECTED;
          continue;
        }
        // The radio leaves this network before the other takes it, so the two never hold the same
        // pointer. The check comes first because a refusal after this point would leave the radio
        // in neither.
        radio_remove_unlocked(radio, false);
        radio->flags &= ~RS_SELECTED;
        other->radio_move(radio);
        // Reached only for a radio that moved; a refused one leaves the history as it is.
        history_reset();
      }
      radios_selected.clear();
      _editing_unlock("pmenu_radio_sendto", -1);
      summary_update_post();
      start_refresh();
    });
  }
}

void frm_network::pmenu_peerlink(QMenu& bar, int flags) {
  // Bit 1 enables the first two items and bit 4 picks the wording of the second: flags 5 shows
  // "Enable" ready to use, flags 4 shows it greyed out, and flags 1 shows "Disable".
  auto one = [flags] { return (flags & 1) != 0; };
  menu_item(bar, "Edit", NO_KEY, one, [this] { pmenu_peerlink_edit(); });
  bar.addSeparator();
  menu_item(bar, (flags & 4) ? "Enable" : "Disable", NO_KEY, one, [this] { pmenu_peerlink_disable(); });
  bar.addSeparator();
  menu_item(bar, "Delete", NO_KEY, {}, [this] { pmenu_peerlink_delete(); });
  bar.addSeparator();
  pmenu_peerlink_bulk(*bar.addMenu(QStringLiteral("Bulk")));
}

void frm_network::pmenu_peerlink_bulk(QMenu& bar) {
  menu_item(bar, "Edit", NO_KEY, {}, [this] { pmenu_peerlink_bulk_edit(); });
  menu_item(bar, "Throttling", NO_KEY, {}, [this] { pmenu_peerlink_bulk_throttling(); });
}

// ---------------------------------------------------------------- actions

// A discovery phase that runs first ends before the switch; otherwise it switches 1 ms later.
void frm_network::menu_toggler_monitor_action() {
  // The switch is passed on as a step instead of being called directly, so the state may still be
  // the old one when this returns.
  _discover_run([this] { monitoring_toggle(); });
}

void frm_network::timer_monitor_callback() {
  // With no sender set or no packet made, this round sends nothing, but the timer is still armed
  // again below.
  if (when_send) {
    orvane::epacket_ptr packet(orvane::epacket_peers(nullptr));
    if (packet) when_send(nullptr, packet.get());
  }
  // Arming again under the same key keeps the rounds going until monitoring_toggle kills it. The
  // interval is read afresh, so a changed value counts from the next round.
  time_callback_set(&monitor_interval_ms, monitor_interval_ms, [this] { timer_monitor_callback(); });
}

void frm_network::menu_setup_monitoring_action() {
  monitor_setup_request request;
  request.parent = this;
  // The dialog works in whole seconds. An interval of 2500 ms is shown as 2, and accepting it
  // unchanged stores 2000.
  request.value = monitor_interval_ms / 1000;
  request.title = "Monitor Interval";
  const monitor_setup_result r = frm_diag_monitor_setup_opener().run(request);
  if (r.accepted) monitor_interval_ms = r.value * 1000;
}

void frm_network::menu_discovery_duration_action() {
  monitor_setup_request request;
  request.parent = this;
  // Divided while still 64 bits wide and narrowed afterwards, so a long duration is not cut before
  // it becomes seconds.
  request.value = static_cast<int>(discover_duration_ms / 1000);
  request.title = "Discover Duration";
  const monitor_setup_result r = frm_diag_monitor_setup_opener().run(request);
  // The dialog limits the value so that the product stays within 32 bits.
  if (r.accepted) discover_duration_ms = static_cast<int64_t>(static_cast<int32_t>(r.value * 1000));
}

void frm_network::menu_legend_action() { frm_network_window_front(*this, legend); }

void frm_network::menu_console_action() { frm_network_window_front(*this, console); }

void frm_network::menu_about_action() { show_about_dialog(this); }

void frm_network::pmenu_radio_delete() {
  _editing_lock("pmenu_radio_delete", -1);
  // The event lives on this stack frame, so event_post has to be finished with it before the
  // function returns.
  event_t event;
  event.result = true;
  event.done = false;
  event.handler = on_radio_delete;
  event_post(&event);
  // Comes after the event and before the unlock, so no other edit can slip in between the deletion
  // and its history entry.
  history_pending_push();
  _editing_unlock("pmenu_radio_delete", -1);
  start_refresh();
}

// Returns the selected radios with the highest hop count first, and equal counts in the order of
// selection: hops 2, 0, 2, 5 come out as 5, 2, 2, 0. A radio without details counts as 0. The
// selection itself is not changed.
std::vector<radio_t*> frm_network::_selected_radios_by_hops() {
  std::vector<radio_t*> out;
  if (radios_selected.empty()) return out;
  auto hops = [](radio_t* r) { return r->details ? static_cast<int32_t>(r->details->hops()) : 0; };
  // Start at the far ends so that the first radio sets both; the early return above guarantees
  // that there is one.
  int32_t most = INT32_MIN, least = INT32_MAX;
  for (radio_t* r : radios_selected) {
    most = std::max(most, hops(r));
    least = std::min(least, hops(r));
  }
  out.reserve(radios_selected.size());
  // Counted downwards over the values present only, so a wide range costs nothing.
  for (int64_t h = most; h >= least;) {
    // Lies below any 32-bit hop count, so it can stand for "no lower value found".
    int64_t next = INT64_MIN;
    for (radio_t* r : radios_selected) {
      // One pass collects the radios at h and also finds the next lower value present. Hops of
      // 1,000,000 and 0 take two passes, not a million.
      if (hops(r) == h) out.push_back(r);
      else if (hops(r) < h) next = std::max<int64_t>(next, hops(r));
    }
    if (next == INT64_MIN) break;
    h = next;
  }
  return out;
}

void frm_network::history_pending_rollback() {
  // Undone from the newest to the oldest, since a later step may rest on what an earlier one
  // changed.
  for (auto it = history_pending.rbegin(); it != history_pending.rend(); ++it) {
    (*it)->_undo();
    // The list owns its entries, so each is freed after its undo; the clear below then drops the
    // dead pointers.
    delete *it;
  }
  history_pending.clear();
}
