// The menus of the main window, the status and RSSI polls, and the one-shot commands
// (temporary whitelist, Ethernet Only, reboot).
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

#include "common/build_info.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/eprogress.h"
#include "frm_ip_access_list.h"
#include "frm_main.h"
#include "menu_tables.h"
#include "shell/prompts.h"
#include "shell/shell.h"

using orvane::conninfo_t;

namespace {

// Adds an entry that runs a member action.
QAction* entry(QMenu* m, frm_main* w, const std::string& text, void (frm_main::*action)()) {
  // The window is the context object of the connection, so a triggered entry cannot run the action
  // on a destroyed window. The member pointer is captured by value, which lets callers pass a
  // temporary.
  return m->addAction(QString::fromStdString(text), w, [w, action] { (w->*action)(); });
}

}  // namespace

// Creates four empty menus and leaves their content to the aboutToShow handlers. Each opening
// therefore rebuilds the entries from the radio, filter or console state of that moment, and
// nothing has to refresh the menus when that state changes. Clearing the bar first keeps a second
// call from showing every menu twice.
void frm_main::menu_main() {
  QMenuBar* bar = menuBar();
  bar->clear();
  tools_menu = bar->addMenu(QStringLiteral("Tools"));
  connect(tools_menu, &QMenu::aboutToShow, this, [this] { menu_tools(tools_menu); });
  interface_menu = bar->addMenu(QStringLiteral("Interface"));
  connect(interface_menu, &QMenu::aboutToShow, this, [this] { menu_interface(interface_menu); });
  model_filter_menu = bar->addMenu(QStringLiteral("Model Filter"));
  connect(model_filter_menu, &QMenu::aboutToShow, this, [this] { menu_model_filter(model_filter_menu); });
  help_menu = bar->addMenu(QStringLiteral("Help"));
  connect(help_menu, &QMenu::aboutToShow, this, [this] { menu_help(help_menu); });
}

// Runs at each opening, so it clears the entries of the previous one first. The entries are the
// same for each radio and only their suffixes vary.
void frm_main::menu_tools(QMenu* m) {
  m->clear();
  tools_suffixes_t s;
  {
    // The lock covers both the lookup and the reading through the pointer, because the radio
    // belongs to the shared list. Only the finished suffix strings leave the block, and the
    // entries are then built without the lock.
    std::lock_guard<std::mutex> g(radio_list_lock);
    radio_t* r = radio_at(-1);
    s = tools_menu_suffixes(r != nullptr, r != nullptr ? r->details->get_model_base() : MAGIC_NULL);
  }
  entry(m, this, "K41NB Setup Tool" + s.k41, &frm_main::menu_k41nb_action);
  entry(m, this, "Vexa 900 Setup Tool" + s.vexa, &frm_main::menu_vexa900_action);
  m->addSeparator();
  // Qt reads a single ampersand in a menu text as a shortcut marker, so the doubled one is needed
  // to show "Serial & MAC Lookup".
  entry(m, this, "Serial && MAC Lookup" + s.general, &frm_main::menu_serial_mac_action);
  m->addSeparator();
  entry(m, this, "Throughput Test" + s.throughput, &frm_main::menu_throughput_action);
  m->addSeparator();
  entry(m, this, "Console" + s.general, &frm_main::menu_console_action);
  entry(m, this, "Console SSH" + s.ssh, &frm_main::menu_console_ssh_action);
  m->addSeparator();
  entry(m, this, "Transfer Manager", &frm_main::show_transfer_manager);
  entry(m, this, "Status Monitor", &frm_main::show_status_monitor);
  entry(m, this, "RSSI Monitor", &frm_main::show_rssi_monitor);
  m->addSeparator();
  entry(m, this, "Export List...", &frm_main::export_list_action);
}

void frm_main::menu_help(QMenu* m) {
  m->clear();
  entry(m, this, "About", &frm_main::about_action);
  m->addSeparator();
  // The console can be closed from its own window: the entry follows what is on screen.
  if (orvane::shell::console_exists()) console_shown = orvane::shell::console_visible();
  // The label names the opposite of the present state. When no console exists, console_shown keeps
  // its last value and the label still follows it.
  entry(m, this, console_shown ? "Hide Console" : "Show Console", &frm_main::console_toggle_action);
}

void frm_main::about_action() {
  orvane::shell::prompt_ok(this, QString::fromStdString(orvane::str_format("About: %s", title.c_str())),
                           orvane::shell::about_qtf(title));
}

void frm_main::show_status_monitor() { show_monitor_window(status_window); }
void frm_main::show_rssi_monitor() { show_monitor_window(rssi_window); }

// Builds the menu in two parts: entries that depend on the current radio's model, then Edit and
// Select all, which are added in any case. The model flags are collected under the lock and used
// after it is released.
void frm_main::menu_radio(QMenu* m) {
  m->clear();
  radio_menu_row_t row;
  {
    std::lock_guard<std::mutex> g(radio_list_lock);
    radio_t* r = radio_at(-1);
    if (r != nullptr) {
      const std::string mc = r->details->get_model_compatible();
      // Until both the model and the version are known, the row keeps its all-false defaults and
      // the menu holds just the list's own entries.
      if (mc != MAGIC_NULL && r->details->get_version() != MAGIC_NULL) row = radio_menu_row(mc);
    }
  }
  // Tracks whether something already stands above, so that separators fall between groups and
  // never at the top. With only tools set, the menu reads Tools, a line, Edit, Select all.
  bool added = false;
  if (row.configure) {
    entry(m, this, "Configure Radio", &frm_main::menu_configure_action);
    added = true;
  }
  if (row.configure_https) {
    entry(m, this, "Configure Radio (https)", &frm_main::menu_configure_secure_action);
    added = true;
  }
  if (row.actions) {
    if (added) m->addSeparator();
    QMenu* sub = m->addMenu(QStringLiteral("Actions"));
    // This call takes radio_list_lock itself through current_texts. The block above must have
    // released it by now, since a std::mutex locked twice by one thread is undefined behaviour and
    // usually hangs.
    menu_radio_actions(sub);
    added = true;
  }
  if (row.tools) {
    if (added) m->addSeparator();
    QMenu* sub = m->addMenu(QStringLiteral("Tools"));
    menu_radio_tools(sub);
    added = true;
  }
  if (added) m->addSeparator();
  // The list's own entries.
  const int cursor = cursor_row();
  // The handler asks for the current index when it runs and not when the menu is built, so it
  // returns quietly if the list has lost its current cell in between.
  QAction* edit = m->addAction(QStringLiteral("Edit"), this, [this] {
    const QModelIndex c = list->currentIndex();
    if (!c.isValid()) return;
    // A cell that cannot be edited sends the editor to column 3 of the same row: with the cursor
    // on a read-only cell (4, 0), the editor opens at (4, 3).
    const QModelIndex at = (list_model->flags(c) & Qt::ItemIsEditable) ? c : list_model->index(c.row(), 3);
    list->setCurrentIndex(at);
    list->edit(at);
  });
  edit->setShortcut(QKeySequence(Qt::Key_Return));
  edit->setStatusTip(QStringLiteral("Edit active row."));
  // A negative cursor row means there is no active row to edit.
  edit->setEnabled(cursor >= 0);
  QAction* all = m->addAction(QStringLiteral("Select all"), this, [this] { list->selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setStatusTip(QStringLiteral("Select all table rows"));
  all->setEnabled(list_model->size() > 0);
}

namespace {

// What the Actions and Tools submenus read of the current radio.
struct menu_radio_texts {
  // True only when all three texts are known; the submenus read the other fields only as far as
  // this allows.
  bool present = false;
  std::string mc, version, mode;
};

// Takes radio_list_lock itself, so callers must not hold it. It returns copies, which stay valid
// after the lock is released even if the radio leaves the list.
menu_radio_texts current_texts(frm_main& w) {
  std::lock_guard<std::mutex> g(radio_list_lock);
  menu_radio_texts t;
  radio_t* r = w.radio_at(-1);
  if (r == nullptr) return t;
  t.mc = r->details->get_model_compatible();
  t.version = r->details->get_version();
  t.mode = r->details->get_mode();
  t.present = t.mc != MAGIC_NULL && t.version != MAGIC_NULL && t.mode != MAGIC_NULL;
  return t;
}

}  // namespace

// Fills the submenu from the model and version flags. With no radio or an unknown text the flags
// stay false and only the restart entry, which depends on no flag, is left.
void frm_main::menu_radio_actions(QMenu* m) {
  m->clear();
  const menu_radio_texts t = current_texts(*this);
  radio_actions_row_t a;
  if (t.present) a = radio_actions_row(t.mc, t.version);
  bool added = false;
  // Adds the entries of one flag as a block, with a line above it unless it is the first. With
  // config and ethonly set the menu reads Get Config, Put Config, line, Ethernet Only, line,
  // Restart / Reboot Radio.
  auto group = [&](bool on, std::initializer_list<std::pair<const char*, void (frm_main::*)()>> items) {
    if (!on) return;
    if (added) m->addSeparator();
    for (const auto& [text, action] : items) entry(m, this, text, action);
    added = true;
  };
  group(a.update, {{"Update", &frm_main::menu_update_action}, {"Update Adaptive", &frm_main::menu_update_adaptive_action}});
  group(a.config, {{"Get Config", &frm_main::menu_config_get_action}, {"Put Config", &frm_main::menu_config_put_action}});
  group(a.whitelist, {{"Temporary Whitelist IP", &frm_main::menu_ip_access_list_action}});
  group(a.crashdump, {{"Get Crash Dump", &frm_main::menu_crashdump_get_action}});
  group(a.ethonly, {{"Ethernet Only", &frm_main::menu_ethonly_action}});
  if (added) m->addSeparator();
  entry(m, this, "Restart / Reboot Radio", &frm_main::menu_reboot_action);
}

// Unlike the Actions submenu this one has no fixed entry, so it stays empty while a text of the
// current radio is unknown.
void frm_main::menu_radio_tools(QMenu* m) {
  m->clear();
  const menu_radio_texts t = current_texts(*this);
  if (!t.present) return;
  const radio_tools_row_t r = radio_tools_row(t.mc, t.mode);
  bool added = false;
  // Gives each entry its own group unless follows is set, which drops the line above and joins the
  // entry to the one before.
  auto one = [&](bool on, const char* text, void (frm_main::*action)(), bool follows = false) {
    if (!on) return;
    if (added && !follows) m->addSeparator();
    entry(m, this, text, action);
    added = true;
  };
  one(r.console, "Console", &frm_main::menu_console_action);
  // Passing r.console joins the SSH entry to Console when both are shown. With Console off it is
  // the first entry and gets no line either way.
  one(r.console_ssh, "Console SSH", &frm_main::menu_console_ssh_action, r.console);
  one(r.peer_monitor, "Peer Monitor", &frm_main::menu_peer_monitor_action);
  one(r.modbus_monitor, "Modbus Monitor", &frm_main::menu_modbus_monitor_action);
  one(r.status_monitor, "Status Monitor", &frm_main::menu_status_action);
  one(r.rssi_monitor, "RSSI Monitor", &frm_main::menu_rssi_action);
  // Both RSSI entries hang on the same flag, so the normal one is certain to stand above and
  // follows can be a constant.
  one(r.rssi_monitor, "RSSI Monitor Fast Poll", &frm_main::menu_rssi_fast_poll_action, true);
  one(r.throughput, "Throughput Test", &frm_main::menu_throughput_action);
  one(r.spectrum, "Spectrum Analyzer", &frm_main::menu_spectrum_analyzer_action);
  one(r.serial_mac, "Serial && MAC Lookup", &frm_main::menu_serial_mac_action);
}

// ---- status and RSSI polls

namespace {

// Formats what a poll's on_error reports. A poll started without a request packet calls it with
// kind 1 and step 1, which gives "ERROR: Alloc (1)".
std::string poll_error_text(int kind, int step) {
  const char* what = kind == 0 ? "None" : kind == 1 ? "Alloc" : "Unknown";
  return orvane::str_format("ERROR: %s (%i)", what, step);
}

}  // namespace

orvane::transfer_send_fn frm_main::poll_sender(const conninfo_t& conn) { return transfer_sender(conn); }

// Returns true, after telling the user, when the connection is already polled. The window is asked
// first, and a hit there also brings the window up; the list is asked second. The (1) or (2) in
// the message tells which of them had it. E occurs in no parameter, so callers must name it.
template <class E, class List, class Window>
bool frm_main::poll_refused(List& list, Window* window, const radio_copy_t& rc) {
  if (window->has_row(rc.conn)) {
    orvane::shell::prompt_ok(this, QString::fromStdString(title),
                             orvane::str_format("Tracker for %s is already running(1)", rc.key.c_str()));
    show_monitor_window(window);
    return true;
  }
  if (list.is_running(rc.conn)) {
    orvane::shell::prompt_ok(this, QString::fromStdString(title),
                             orvane::str_format("Tracker for %s is already running(2)", rc.key.c_str()));
    return true;
  }
  return false;
}

// Ends one poll and its row. The membership test comes before e is used, so a removal that arrives
// twice does nothing the second time. The poll is stopped before its row goes, because its
// callbacks write to the row through a raw pointer.
template <class E, class List, class Window>
void frm_main::remove_poll(E* e, List* list, Window* window) {
  if (!list->contains(e)) return;
  e->stop();
  // The local pointer keeps the element alive to the end of the function, while the row is left to
  // the window, whose list cell owns it.
  std::unique_ptr<E> gone = list->remove(e);
  auto* row = gone->row;
  gone->row = nullptr;
  window->remove_row(row);
}

// Starts a status poll for each selected radio. A row without a radio copy, or one already polled,
// is skipped and the loop goes on with the next.
void frm_main::menu_status_action() {
  for (int r : selected_rows()) {
    std::optional<radio_copy_t> rc = radio_copy(r);
    if (!rc || poll_refused<tracked_status_t>(status_list, status_window, *rc)) continue;
    tracked_status_t* e = status_list.add(rc->conn, rc->display_name);
    e->sender = poll_sender(rc->conn);
    e->on_refused = [this](const std::string& what) { send_refused(what); };
    auto* row = e->row;
    // From here the window's list owns the row. The callbacks below keep plain pointers to it,
    // which hold until remove_poll takes out the poll and the row together.
    status_window->add_row(row);
    e->on_started = [e] { e->set_status_text("Start Get Status"); };
    e->on_status = [row](const std::string& name, const std::string& info, const std::string& state, int signal) {
      row->name_label->setText(QString::fromStdString(name));
      row->info_label->setText(QString::fromStdString(info));
      row->set_status_text(state);
      row->signal_bar->setValue(signal);
    };
    e->on_error = [this](int kind, int step, const char*) { status(poll_error_text(kind, step)); };
    // Both ways of removing meet here: the Remove button runs WhenRemove, and Remove All calls
    // on_remove, which reaches the same function through press_remove.
    row->WhenRemove = [this, e] { remove_poll(e, &status_list, status_window); };
    row->on_remove = [row] { row->press_remove(); };
    // Starting comes after all callbacks are set, since it reports the start and sends the first
    // request at once, and may report an error or refusal before it returns.
    e->start();
    show_status_monitor();
  }
}

void frm_main::menu_rssi_action() { rssi_action(false); }
void frm_main::menu_rssi_fast_poll_action() { rssi_action(true); }

// Same course as the status action, but the window may refuse a row here. The fast flag selects
// the period, by default 100 ms in place of 1000 ms, and has to be set before the start, which
// arms the timer with it.
void frm_main::rssi_action(bool fast) {
  for (int r : selected_rows()) {
    std::optional<radio_copy_t> rc = radio_copy(r);
    if (!rc || poll_refused<tracked_rssi_t>(rssi_list, rssi_window, *rc)) continue;
    tracked_rssi_t* e = rssi_list.add(rc->conn, rc->display_name);
    e->fast = fast;
    e->sender = poll_sender(rc->conn);
    e->on_refused = [this](const std::string& what) { send_refused(what); };
    auto* row = e->row;
    if (rssi_window->add_row(row) < 0) {
      // Refused by the window: the element goes with its row.
      std::unique_ptr<tracked_rssi_t> gone = rssi_list.remove(e);
      // A refused row never reached a list cell that would own it, so it has to be deleted here.
      delete gone->row;
      continue;
    }
    e->on_value = [row](int kind, int rssi, int lqi, bool ok) {
      // Only kinds 0 and 10 touch the row. Both move the signal bar, and kind 10 also writes the
      // LQI and the OK or BAD text.
      if (kind != 0 && kind != 10) return;
      row->signal_bar->setValue(rssi);
      row->signal_bar->update();
      if (kind == 10) {
        row->status_label->setText(QString::asprintf("LQI: %i", lqi));
        row->info_label->setText(ok ? QStringLiteral("OK") : QStringLiteral("BAD"));
      }
    };
    e->on_error = [this](int kind, int step, const char*) { status(poll_error_text(kind, step)); };
    row->WhenRemove = [this, e] { remove_poll(e, &rssi_list, rssi_window); };
    row->on_remove = [row] { row->press_remove(); };
    e->start();
    show_rssi_monitor();
  }
}

// ---- one-shot commands

void frm_main::menu_ip_access_list_action() {
  // Copies the selected connections before the dialog opens, because the list may change while the
  // user types. The selection at the time of the menu click decides which radios are addressed.
  const std::vector<int> rows = selected_rows();
  if (rows.empty()) return;
  std::vector<conninfo_t> kept;
  for (int r : rows)
    if (std::optional<radio_copy_t> rc = radio_copy(r)) kept.push_back(rc->conn);
  frm_ip_access_list dlg(this);
  connect(dlg.cancel_button, &QPushButton::clicked, &dlg, &QDialog::reject);
  // The handler refers to the dialog and the kept connections by reference, so it may run only
  // while this function has not returned.
  connect(dlg.ok_button, &QPushButton::clicked, &dlg, [this, &dlg, &kept] {
    const std::string text = dlg.ip_edit->text().toStdString();
    // An invalid address returns without accept, so the dialog stays open and the text can be
    // corrected.
    if (!orvane::ip_text_is_valid(text, 0)) {
      orvane::shell::prompt_ok(&dlg, QString::fromStdString(title), "The IP entered is invalid");
      return;
    }
    for (const conninfo_t& c : kept) {
      // The lock is taken anew for each radio and covers both the check that it is still listed
      // and the send. Radios that left the list since the menu click are passed over.
      std::lock_guard<std::mutex> g(radio_list_lock);
      bool listed = false;
      for (int i = 0; i < list_model->size() && !listed; ++i)
        listed = list_model->row(i).radio && list_model->row(i).radio->details->conninfo() == c;
      if (!listed) continue;
      orvane::epacket_ptr p(orvane::epacket_set_ip(nullptr, text.c_str()));
      if (p) udp_send(&c, p.get());
    }
    dlg.accept();
  });
  // A hook gets the fully connected dialog in place of the modal loop, so the buttons must be
  // wired before this point.
  if (ip_access_list_hook) {
    ip_access_list_hook(dlg);
    return;
  }
  dlg.exec();
}

// Acts on the current radio alone, not on the whole selection. The question comes before the lock,
// so the list is not blocked while the user decides, and the radio is looked up only after the
// answer.
void frm_main::menu_ethonly_action() {
  if (!orvane::shell::prompt_ok_cancel(this, QString::fromStdString(title),
                                       "[= [* Warning: This will set the radio to Ethernet Only mode.]& [= [* Do you want to continue."))
    return;
  std::lock_guard<std::mutex> g(radio_list_lock);
  radio_t* r = radio_at(-1);
  if (r == nullptr) return;
  const std::string ip = r->details->get_ip(), mask = r->details->get_ip_netmask(), gw = r->details->get_ip_gateway();
  // The packet carries all three addresses, so nothing is sent while one of them is unknown.
  if (ip == MAGIC_NULL || mask == MAGIC_NULL || gw == MAGIC_NULL) return;
  orvane::epacket_ptr p(orvane::epacket_ethonly(nullptr, orvane::ip_text_to_u32(ip), orvane::ip_text_to_u32(mask),
                                                orvane::ip_text_to_u32(gw)));
  const conninfo_t conn = r->details->conninfo();
  if (p) udp_send(&conn, p.get());
}

// Asks once for the whole selection, then sends each radio a configuration packet that repeats its
// own present address, mask and gateway.
void frm_main::menu_reboot_action() {
  if (!orvane::shell::prompt_ok_cancel(this, QString::fromStdString(title),
                                       "[= [* Warning: This will Reboot / Restart the radio(s).]& [= [* Do you want to continue."))
    return;
  for (int row : selected_rows()) {
    // Locking inside the loop frees the list between two radios.
    std::lock_guard<std::mutex> g(radio_list_lock);
    radio_t* r = radio_at(row);
    if (r == nullptr) continue;
    const std::string ip = r->details->get_ip(), mask = r->details->get_ip_netmask(), gw = r->details->get_ip_gateway();
    if (ip == MAGIC_NULL || mask == MAGIC_NULL || gw == MAGIC_NULL) return;
    orvane::epacket_ptr p(orvane::epacket_config(nullptr, orvane::ip_text_to_u32(ip), orvane::ip_text_to_u32(mask),
                                                 orvane::ip_text_to_u32(gw)));
    if (!p) return;
    const conninfo_t conn = r->details->conninfo();
    udp_send(&conn, p.get());
  }
}
