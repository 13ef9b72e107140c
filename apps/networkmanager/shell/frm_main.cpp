/*
 * Runs the program's main window: a list of networks, where a row owns one editor, and the menus
 * and buttons that act on it. Widgets and rows are touched on the GUI thread only; frame workers,
 * loader threads and adapter opens post their results there. Workers also call into editors
 * directly, so a use count under editors_lock_ delays the destruction of an editor that a worker
 * is inside. GuiMainFn_ creates the adapter manager before the window and destroys it after, since
 * the window uses it to its end.
 */
#include "shell/frm_main.h"

#include "cfgdb/schema_resources.h"
#include "common/build_info.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "radio/rd_vocab.h"
#include "shell/console.h"
#include "shell/gui_post.h"
#include "shell/network_file_read.h"
#include "shell/nm_images.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/single_instance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstring>

frm_main::config_t frm_main::config;

void frm_main::config_fields(orvane::shell::settings_fields& f, config_t& c) {
  // Loading in the constructor and saving in the destructor both use this one table, so a field
  // added here is read and written under the same name.
  f.item("main_width", c.main_width)
      .item("main_height", c.main_height)
      .item("interfaces", c.interfaces)
      .item("peer_link_key", c.peer_link_key);
}

namespace {

constexpr uint8_t kBroadcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// The minimum size is also the starting size when no settings could be loaded.
constexpr int kMinWidth = 725;
constexpr int kMinHeight = 491;
constexpr int kRowHeight = 66;

std::string qtf_escape(std::string text) {
  // The backtick is the escape sign and must be doubled first; the other order would double the
  // ones added for "&". "A&B`" becomes "A&B``" and then "A`&B``".
  orvane::str_replace_all(text, "`", "``");
  orvane::str_replace_all(text, "&", "`&");
  return text;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void show_about_dialog(QWidget* parent) {
  orvane::shell::prompt(parent, orvane::shell::prompt_icon::none, QStringLiteral("About: %1").arg(NM_PRODUCT_TITLE),
                        orvane::shell::about_qtf(qtf_escape(NM_PRODUCT_TITLE)), {QStringLiteral("OK")});
}

// ---------------------------------------------------------------- network_data

network_data::network_data(const std::string& key_text, frm_main* owner_window)
    : key(key_text == MAGIC_NULL ? "UNKNOWN" : key_text), owner(owner_window) {
  // A key equal to MAGIC_NULL was replaced by "UNKNOWN" above; update_summary later overwrites it
  // with the key from the editor's own details.
  icon = new Upp::eStaticText(this);
  icon->SetImage(frm_main_images().icon_network(), 0);
  summary = new Upp::eStaticText(this);
  summary->SetFont(Upp::sans_font(16));
  // Clicks anywhere on the row are the row's, which hands them to the list.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  summary->setAttribute(Qt::WA_TransparentForMouseEvents);
  editor = std::make_unique<frm_network>(owner, this);
  // From here on frame workers may call the editor's handlers, so it is enlisted only once it is
  // fully constructed.
  if (owner) owner->editor_enlist(editor.get());
  summary->SetText(orvane::str_format("%s (0)", key.c_str()));
  setMinimumHeight(kRowHeight);
}

network_data::~network_data() {
  // With an owner, the editor is handed over, and the owner destroys it now or, if a worker is
  // using it, later. The reset below then finds an empty pointer; it destroys the editor only for
  // a row without an owner.
  if (owner) {
    owner->editor_retire(std::move(editor));
  }
  editor.reset();
}

void network_data::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  icon->setGeometry(0, 2, 64, 64);
  // Centres the 64 pixel text box in the row: at the usual height of 66 it starts at y = 1. The
  // width is held at 0 when the row is narrower than the icon.
  summary->setGeometry(66, (height() - 64) / 2, std::max(0, width() - 66), 64);
}

// The row passes its clicks to the list at the mouse position in the list's coordinates.
void network_data::mousePressEvent(QMouseEvent* e) {
  if (!owner || !owner->network_list) return;
  Upp::eArrayCtrl* list = owner->network_list;
  const QPoint p = list->mapFromGlobal(e->globalPosition().toPoint());
  if (e->button() == Qt::LeftButton) list->LeftDown(p, e->modifiers());
  else if (e->button() == Qt::RightButton) list->RightDown(p, e->modifiers());
  e->accept();
}

void network_data::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!owner || !owner->network_list) return;
  Upp::eArrayCtrl* list = owner->network_list;
  if (e->button() == Qt::LeftButton)
    list->LeftDouble(list->mapFromGlobal(e->globalPosition().toPoint()), e->modifiers());
  e->accept();
}

void network_data::update_summary() {
  if (!editor) return;
  // The key is read again because the details can change after the row was made. network_add and
  // radio_add_step find a row by this key, so call this after any change to the details or the
  // radio count. Three radios in "net" show as "net (3)".
  key = editor->global_details.network_key();
  const std::string text = orvane::str_format("%s (%d)", key.c_str(), static_cast<int>(editor->radio_index.size()));
  summary->SetText(text);
  editor->setWindowTitle(q(text));
}

void network_data::editor_show(bool fetch) {
  if (!editor) return;
  // An editor already on screen only comes to the front: mark_open does not run again and fetch
  // has no effect.
  if (editor->isVisible()) {
    editor->raise();
    editor->activateWindow();
    editor->setFocus();
    return;
  }
  editor->show();
  editor->mark_open(fetch);
}

// ---------------------------------------------------------------- construction

frm_main::frm_main() : frm_main(setup_t{adapter_manager_ref, orvane::adapter_filter}) {}

frm_main::frm_main(setup_t setup) : adapters(setup.adapters), frames(setup.frame_workers, setup.frame_queue) {
  // Buttons, menus and the hooks set in network_add go through these callables rather than
  // straight to the _impl methods, so replacing one redirects all of those callers.
  packet_send = [this](orvane::conninfo_t* c, orvane::epacket* p) { packet_send_impl(c, p); };
  network_file_read = [](frm_main* owner) { ::network_file_read(owner); };
  network_load = [this] { network_load_impl(); };
  network_new = [this](bool open) { network_new_impl(open); };

  nm_menu_bar_look(frm_main_images().LK());
  QCoreApplication::setApplicationName(NM_PROGRAM);

  config_t loaded;
  settings_loaded = orvane::shell::load_settings(NM_PROGRAM, loaded, config_fields);
  // A failed load gives a whole default config, not whatever fields were filled before it failed.
  config = settings_loaded ? loaded : config_t{};
  // A key that is not hex bytes gives the default.
  if (!peer_link_key_set(config.peer_link_key)) {
    peer_link_key_set(PEER_LINK_KEY_DEFAULT);
    config.peer_link_key = PEER_LINK_KEY_DEFAULT;
  }
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(NM_PROGRAM).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(NM_PROGRAM).c_str());
  std::fflush(stdout);

  setWindowIcon(QIcon(QPixmap::fromImage(frm_main_images().sys_icon())));
  setMinimumSize(kMinWidth, kMinHeight);
  // Runs after setMinimumSize, so a saved size below the minimum is raised to it. The resize also
  // comes before the buttons exist, which layout_list allows for.
  resize(settings_loaded ? config.main_width : kMinWidth, settings_loaded ? config.main_height : kMinHeight);
  move(0, 0);
  setWindowTitle(q(orvane::str_format("%s - Build (%s)", NM_PRODUCT_TITLE, orvane::build_stamp())));
  // Must come before the adapter part, whose failure reports end up in the status bar made here.
  build_window();

  // Adapters: one interface choice per device; saved names choose theirs.
  iface_choices.clear();
  // Starts with all interfaces on; one saved name that matches a device turns it off. With "eth0"
  // saved and eth0 and wlan0 present, only eth0 is in use. If no saved name matches, all stay in
  // use.
  iface_all = true;
  if (adapters) {
    adapters->refresh(setup.filter ? setup.filter : orvane::device_filter(orvane::adapter_filter));
    for (pcap_if_t* dev : adapters->get_devs()) {
      auto choice = std::make_unique<iface_choice_t>();
      choice->device = dev;
      if (config.interfaces.count(adapters->get_name(dev))) {
        choice->chosen = true;
        iface_all = false;
      }
      iface_choices.push_back(std::move(choice));
    }
    // The opens run beside the window; the failures of adapters in use go to the status line.
    adapters->set_failure_sink([this](const std::vector<orvane::capture_failure_t>& failures) {
      // The list is copied into the posted step, since the status line may be touched only on the
      // GUI thread and the step runs after this call has returned.
      orvane::shell::post_to_gui(this, [this, failures] { capture_failures_show(failures); });
    });
    // Taken before the opens start, so any status_set after this point makes the two numbers
    // differ, which capture_failures_show tests.
    opens_status_serial_ = status_serial_;
    // Frames can arrive before GuiMainFn_ has set main_window_ref; the callback drops them while
    // the reference is null.
    adapters->capture_all_any_start(frame_capture_callback);
  }
}

void frm_main::build_window() {
  menu = menuBar();
  menu_main(*menu);

  auto* central = new QWidget(this);
  setCentralWidget(central);
  btn_discover = new QPushButton(QStringLiteral("Discover Networks"), central);
  btn_new = new QPushButton(QStringLiteral("New Network"), central);
  btn_load = new QPushButton(QStringLiteral("Load Saved Network"), central);
  btn_view = new QPushButton(QStringLiteral("View Selected Network"), central);
  btn_remove = new QPushButton(QStringLiteral("Remove Selected Network"), central);
  for (QPushButton* b : {btn_discover, btn_new, btn_load, btn_view, btn_remove}) b->setAutoDefault(false);
  connect(btn_discover, &QPushButton::clicked, this, [this] { discover_action(); });
  connect(btn_new, &QPushButton::clicked, this, [this] { network_new(false); });
  connect(btn_load, &QPushButton::clicked, this, [this] { network_load(); });
  connect(btn_view, &QPushButton::clicked, this, [this] { view_network_action(); });
  connect(btn_remove, &QPushButton::clicked, this, [this] { remove_network_action(); });

  network_list = new Upp::eArrayCtrl(central);
  network_list->AddColumn("", 0);
  network_list->NoHeader();
  network_list->SetLineCy(kRowHeight);
  const QPalette pal = QApplication::palette();
  const QColor paper = pal.color(QPalette::Base), face = pal.color(QPalette::Button);
  const QColor ink = pal.color(QPalette::Text), selected(107, 155, 188);
  network_list->OddRowColor(paper, ink);
  network_list->EvenRowColor(face, ink);
  network_list->SelectedRowColor(selected, pal.color(QPalette::HighlightedText));
  network_list->SelectedRowColorNoFocus(selected, ink);
  // Also run by "View Network" in the context menu, so it checks the cursor itself instead of
  // relying on a real double click.
  network_list->WhenLeftDouble = [this] {
    const int c = network_list->GetCursor();
    if (network_list->GetCount() == 0 || c < 0) return;
    if (auto* row = dynamic_cast<network_data*>(network_list->GetCtrl(c, 0))) row->editor_show(true);
  };
  network_list->WhenBar = [this](QMenu& bar) {
    if (network_list->GetCursor() < 0) return;
    bar.addAction(QStringLiteral("View Network"), this, [this] {
      if (network_list->WhenLeftDouble) network_list->WhenLeftDouble();
    });
    bar.addAction(QStringLiteral("Remove Network"), this, [this] {
      // The cursor is read when the action runs, not when the menu was built, as the list can
      // change while the menu is open.
      const int c = network_list->GetCursor();
      if (c >= 0 && dynamic_cast<network_data*>(network_list->GetCtrl(c, 0))) list_remove(c);
    });
  };

  status_bar = new Upp::eStatusBar(this);
  setStatusBar(status_bar);
  nm_status_bar_colors(*status_bar);
  // Written directly rather than through status_set, so it does not count as a message that holds
  // back the opens' failure report.
  status_bar->SetText(orvane::str_format("Version: %s", orvane::build_stamp()).c_str());
  layout_list();
}

frm_main::~frm_main() {
  // First of all, cut off the capture threads: setting the reference waits for a callback in
  // progress, and later ones find null. Only then is it useful to stop the queue.
  if (main_window_ref_get() == this) main_window_ref_set(nullptr);
  if (adapters) {
    // The sink and the waiting steps both capture this window, so they are taken back before
    // anything they use is gone.
    adapters->set_failure_sink(nullptr);
    adapters->after_opens_cancel();
  }
  // No worker may be inside a row's editor while the rows go.
  frames.stop();
  // Loaders work on this window and its rows, so the destructor waits for them to end.
  for (std::thread& t : loaders_)
    if (t.joinable()) t.join();
  loaders_.clear();

  config.peer_link_key = peer_link_key();
  config.main_width = width();
  config.main_height = height();
  config.interfaces.clear();
  // Only chosen adapters are saved. With all interfaces on, none is chosen, the map stays empty
  // and the next start uses all again. This reads iface_choices, which must therefore outlive the
  // window.
  for (const auto& c : iface_choices)
    if (c->chosen && adapters) config.interfaces[adapters->get_name(c->device)] = "true";
  orvane::shell::save_settings(NM_PROGRAM, config, config_fields);

  // Deleted by hand because the rows call editor_retire on this window as they go. Left to the
  // QWidget base destructor, that would happen after editors_lock_ and the editor lists were
  // already destroyed.
  delete network_list;
  network_list = nullptr;
  // Frees what is still parked; the pool's threads were joined above, so none of them can be using
  // an editor.
  retired_reap();
}

void frm_main::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  layout_list();
}

void frm_main::closeEvent(QCloseEvent* e) {
  QMainWindow::closeEvent(e);
  // The base class decides first; a refused close must not end the program through when_closed.
  if (e->isAccepted() && when_closed) when_closed();
}

void frm_main::layout_list() {
  // Resize events can come before build_window has made the controls.
  if (!btn_remove || !centralWidget()) return;
  const int bw = Upp::label_ctrl_width(*btn_remove, 0, 10);
  // The buttons stand at y = 10, 40, 70, 100 and 130, all as wide as the last one needs. With a
  // width of 150 the list starts at x = 160 and takes the rest.
  int y = 10;
  for (QPushButton* b : {btn_discover, btn_new, btn_load, btn_view, btn_remove}) {
    b->setGeometry(5, y, bw, 25);
    y += 30;
  }
  const QSize area = centralWidget()->size();
  const int x = 5 + bw + 5;
  network_list->setGeometry(x, 0, std::max(0, area.width() - x), area.height());
  network_list->Layout();
}

void frm_main::status_set(const char* text) {
  // Counts the messages shown, so that a late report can tell whether a newer one has replaced
  // what was there when it began.
  ++status_serial_;
  status_bar->SetText(orvane::str_format("Status: %s", text ? text : "").c_str());
}

void frm_main::capture_failures_show(const std::vector<orvane::capture_failure_t>& failures) {
  std::vector<orvane::capture_failure_t> relied;
  bool ended = false;
  for (const orvane::capture_failure_t& f : failures) {
    // Failures of adapters that are not in use stay off the status line. The choice is looked up
    // now, not when the failure happened.
    if (!iface_in_use(f.device)) continue;
    // A down adapter is no error unless the user chose it by name (the console lists it).
    if (f.fault == orvane::capture_fault_t::not_up && iface_all.load()) continue;
    // A capture that ended is news whatever is on screen, so one such failure lets the report
    // replace a newer message. If the serial was 0 at the opens and a discovery made it 1, plain
    // open failures are dropped but an ended capture is shown.
    ended = ended || f.fault == orvane::capture_fault_t::ended;
    relied.push_back(f);
  }
  // The opens' report comes late: it never replaces a message shown since they began.
  if (relied.empty() || (!ended && status_serial_ != opens_status_serial_)) return;
  status_set(orvane::capture_failures_text(relied).c_str());
}

// ---------------------------------------------------------------- menus

void frm_main::menu_main(QMenuBar& bar) {
  QMenu* file = bar.addMenu(QStringLiteral("File"));
  menu_file(*file);
  QMenu* iface = bar.addMenu(QStringLiteral("Interface"));
  // Rebuilt whenever it opens, so its entries and check marks follow iface_choices, which the
  // constructor fills only after the menus are built.
  connect(iface, &QMenu::aboutToShow, this, [this, iface] {
    iface->clear();
    menu_interface(*iface);
  });
  QMenu* help = bar.addMenu(QStringLiteral("Help"));
  connect(help, &QMenu::aboutToShow, this, [this, help] {
    help->clear();
    menu_help(*help);
  });
  // Built once at the start too, so the menus can be inspected before they are opened.
  menu_interface(*iface);
  menu_help(*help);
}

void frm_main::menu_file(QMenu& m) {
  m.addAction(QStringLiteral("Discover Network"), QKeySequence(Qt::CTRL | Qt::Key_D), this, [this] { discover_action(); });
  m.addAction(QStringLiteral("New Network"), QKeySequence(Qt::CTRL | Qt::Key_N), this, [this] { network_new(false); });
  m.addAction(QStringLiteral("Load Saved Network"), QKeySequence(Qt::CTRL | Qt::Key_O), this, [this] { network_load(); });
  m.addAction(QStringLiteral("View Selected Network"), QKeySequence(Qt::CTRL | Qt::Key_V), this,
              [this] { view_network_action(); });
  m.addAction(QStringLiteral("Remove Selected Network"), QKeySequence(Qt::Key_Delete), this,
              [this] { remove_network_action(); });
  m.addAction(QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_X), this, [this] { close(); });
}

void frm_main::menu_help(QMenu& m) {
  // Brings the flag up to date first, as the text of the console entry depends on it.
  console_follow();
  m.addAction(QStringLiteral("About"), this, [this] { menu_about_action(); });
  m.addSeparator();
  m.addAction(orvane::shell::console_menu_text(console_visible), this, [this] { menu_console_action(); });
}

void frm_main::menu_interface(QMenu& m) {
  QAction* all = m.addAction(QStringLiteral("<All Interfaces>"), this, [] {
    // With all interfaces on no record is chosen, so there is nothing to clear.
    if (!iface_all)
      for (auto& c : iface_choices) c->chosen = false;
    iface_all = true;
  });
  all->setCheckable(true);
  all->setChecked(iface_all);
  for (auto& c : iface_choices) {
    // The action keeps this plain pointer. It stays valid because the records are added in the
    // constructor and cleared only after the window is gone.
    iface_choice_t* choice = c.get();
    const std::string name = adapters ? adapters->get_name(choice->device) : std::string("NA");
    QAction* a = m.addAction(q(name), this, [this, choice] {
      choice->chosen = !choice->chosen;
      // Keeps the rule that all interfaces are on exactly when no record is chosen: unchecking the
      // last chosen adapter turns the mode back on, and checking any one turns it off.
      bool any = false;
      for (auto& other : iface_choices) any = any || other->chosen;
      iface_all = !any;
      if (choice->chosen) iface_chosen(choice->device);
    });
    a->setCheckable(true);
    a->setChecked(choice->chosen);
  }
}

void frm_main::iface_chosen(const pcap_if_t* device) {
  orvane::adapter_manager_t* m = adapters;
  if (!m) return;
  // While the captures still open, the answer comes once they are done.
  if (m->after_opens([this, m, device] {
        // Works out the text away from the GUI thread and posts only the finished string; an empty
        // one leaves the status line as it is.
        std::string text = m->capture_choice_text(device);
        if (!text.empty()) orvane::shell::post_to_gui(this, [this, text] { status_set(text.c_str()); });
      }))
    return;
  if (const std::string text = m->capture_choice_text(device); !text.empty()) status_set(text.c_str());
}

void frm_main::menu_about_action() { show_about_dialog(this); }

// The console can be closed from its own window; the flag follows what is on screen.
void frm_main::console_follow() {
  // Without a console window the flag keeps its last value.
  if (console_hwnd) console_visible = orvane::shell::console_visible();
}

void frm_main::menu_console_action() {
  // Must run before the flip: if the console was closed from its own window, a stale flag would
  // turn "show" into another "hide".
  console_follow();
  console_visible = !console_visible;
  orvane::shell::show_console(console_visible);
}

// Runs when a second start hands over to this one. The arguments are not used; the window only
// comes to the front.
void frm_main::instance_raise(const std::vector<std::string>&) {
  show();
  raise();
  activateWindow();
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- rows

std::vector<network_data*> frm_main::rows() const {
  std::vector<network_data*> out;
  // Empty once the destructor has deleted the list. The result is a snapshot in list order, so it
  // must not be kept across a step that removes rows.
  if (!network_list) return out;
  for (int i = 0; i < network_list->GetCount(); ++i)
    if (auto* r = dynamic_cast<network_data*>(network_list->GetCtrl(i, 0))) out.push_back(r);
  return out;
}

void frm_main::list_remove(int row) {
  network_list->Remove(row);
  const int n = network_list->GetCount();
  // Selects the row that moved into the gap, or the new last one. With three rows, removing row 2
  // selects row 1, and removing row 0 selects the former row 1. An emptied list selects nothing.
  if (n > 0) network_list->Select(std::min(row, n - 1));
}

network_data* frm_main::network_add(frm_main* owner, const orvane::eradiodetails* details, bool replace) {
  // Finds or makes the row for the details' network. An existing row with the same key is returned
  // untouched, or removed and built anew when replace is set. The details stay the caller's:
  // network_new_impl passes a local object, and radio_add_step goes on to use its own.
  if (!owner || !details) return nullptr;
  const std::string key = details->network_key();
  Upp::eArrayCtrl* list = owner->network_list;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = dynamic_cast<network_data*>(list->GetCtrl(i, 0));
    if (!row || row->key != key) continue;
    if (!replace) return row;
    owner->list_remove(i);
    // Leaves the loop at once, since the removal has shifted the rows behind it.
    break;
  }
  auto* row = new network_data(key, owner);
  frm_network* editor = row->editor.get();
  editor->network_global_set(details);
  list->Add();
  list->SetCtrl0(list->GetCount() - 1, 0, row, true, false);
  // Closing an editor only hides it, so its network stays in the list and can be shown again.
  // While its editing lock is held the request is refused and the window stays open.
  editor->when_close = [editor] {
    if (editor->_editing_is_locked(1, true)) return;
    editor->open_flag_clear();
    editor->hide();
  };
  editor->when_send = owner->packet_send;
  editor->when_open_network = owner->network_load;
  editor->when_new_network = [owner](bool open) { owner->network_new(open); };
  editor->when_exit = [owner] { owner->close(); };
  // Asks for the rows at the time of the call, so the editor sees networks added or removed since
  // it was made.
  editor->when_networks = [owner](std::vector<std::pair<std::string, network_data*>>& out) {
    out.clear();
    for (network_data* r : owner->rows()) out.emplace_back(r->key, r);
  };
  editor->when_network_show = [owner](std::string k) {
    for (network_data* r : owner->rows())
      if (r->key == k) r->editor_show(true);
  };
  row->update_summary();
  return row;
}

void frm_main::view_network_action() {
  const int n = network_list->GetCount();
  for (int i = 0; i < n; ++i) {
    if (!network_list->IsSelected(i)) continue;
    if (auto* row = dynamic_cast<network_data*>(network_list->GetCtrl(i, 0))) row->editor_show(true);
    // Ends at the first selected row, even if that one holds no network.
    return;
  }
}

void frm_main::remove_network_action() {
  const int n = network_list->GetCount();
  for (int i = 0; i < n; ++i) {
    if (!network_list->IsSelected(i)) continue;
    if (dynamic_cast<network_data*>(network_list->GetCtrl(i, 0))) list_remove(i);
    // One removal per call: list_remove has shifted the rows and moved the selection, so n and i
    // no longer fit the list.
    return;
  }
}

void frm_main::network_new_impl(bool open) {
  // Both dialogs open over the window the request came from: an editor when it is the active
  // one, else this window (none may be active between the two dialogs, or on some desktops).
  QWidget* over = this;
  if (auto* editor = dynamic_cast<frm_network*>(QApplication::activeWindow()); editor && editor->isVisible()) over = editor;
  // Cancelling this dialog or the next returns before network_add, so the list stays as it was.
  const select_network_model_result model = frm_select_network_model_opener().run({over});
  if (model.cancelled) return;
  orvane::eradiodetails details;
  // The model goes in first because the default frequency and channel width are asked of the
  // details afterwards.
  details.set_model(model.model);
  details.set(RD_RF_SSID, "Orvane");
  details.set(RD_RF_FREQUENCY, orvane::str_format("%i", details.default_frequency_mhz()));
  details.set(RD_RF_CHANNEL_WIDTH, orvane::str_format("%i", details.default_channel_width_mhz()));
  global_editor_request req;
  req.parent = over;
  req.model = details.get(RD_MODEL);
  req.ssid = details.get(RD_RF_SSID);
  req.frequency = details.get(RD_RF_FREQUENCY);
  req.channel_width = details.get(RD_RF_CHANNEL_WIDTH);
  const global_editor_result global = frm_global_editor_opener().run(req);
  if (global.cancelled) return;
  // The user's values replace the defaults that the second dialog started with.
  details.set(RD_RF_SSID, global.ssid);
  details.set(RD_RF_FREQUENCY, global.frequency);
  details.set(RD_RF_CHANNEL_WIDTH, global.channel_width);
  // With replace off, a network whose key is already listed keeps its row and settings; these
  // details are dropped and, if open is set, the existing row is shown.
  network_data* row = network_add(this, &details, false);
  network_list->Layout();
  if (open && row) row->editor_show(true);
}

void frm_main::network_load_impl() {
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Network"),
                                                       QStringLiteral("Network Config (*.netcfg);;All Files (*)"),
                                                       q(last_network_path));
  if (path.isEmpty()) return;
  // Stored before the loader starts, as the thread is handed only the window. It is also where the
  // next open dialog begins.
  last_network_path = path.toStdString();
  if (network_file_read) loader_start([this] { network_file_read(this); });
}

void frm_main::loader_start(std::function<void()> work) {
  // Finished loaders are joined here, running ones at destruction.
  loaders_.emplace_back(std::move(work));
}

// ---------------------------------------------------------------- radios and peer lists

void frm_main::radio_add(orvane::eradiodetails* details) {
  // A unique_ptr cannot be copied, while a posted callable may have to be, hence the shared holder
  // around it. It owns the radio until the step runs, so a step that is dropped still frees it.
  auto hold = std::make_shared<std::unique_ptr<orvane::eradiodetails>>(details);
  orvane::shell::post_to_gui(this, [this, hold] { radio_add_step(hold->release()); });
}

void frm_main::radio_add_step(orvane::eradiodetails* details) {
  if (!details) return;
  ++radio_add_steps;
  // Looks for a home in three passes: an editor that already knows this radio, then a row with the
  // same network key, then a new row. Past the null test, each way out hands the details to an
  // editor's radio_add or deletes them.
  const std::vector<network_data*> all = rows();
  for (network_data* row : all) {
    // Comes before the key pass, so a known radio stays with its editor even if its network key
    // now matches another row.
    if (!row->editor->raido_exists(details)) continue;
    row->editor->radio_add(details);
    row->update_summary();
    network_list->Layout();
    return;
  }
  const std::string key = details->network_key();
  for (network_data* row : all) {
    if (row->key != key) continue;
    // While load_count is not 0, a radio new to this network is dropped instead of added; a later
    // answer can bring it again. Radios the editor already has were handled in the first pass.
    if (row->editor->load_count.load() != 0) {
      delete details;
      return;
    }
    row->editor->radio_add(details);
    row->update_summary();
    network_list->Layout();
    return;
  }
  // No row has this key, so this makes a new one. It cannot return null here, as the window and
  // the details both exist.
  network_data* row = network_add(this, details, false);
  row->editor->radio_add(details);
  row->update_summary();
  network_list->Layout();
}

void frm_main::peerinfos_post(std::unique_ptr<orvane::peer_list_t> list) {
  // Shared ownership makes the posted callable copyable and keeps the list alive until the step
  // has run; peerinfos_add only borrows it.
  std::shared_ptr<orvane::peer_list_t> hold(std::move(list));
  orvane::shell::post_to_gui(this, [this, hold] { peerinfos_add(hold.get()); });
}

bool frm_main::peerinfos_add(const orvane::peer_list_t* list) {
  for (network_data* row : rows())
    if (row->editor->is_open() && row->editor->peerinfos_add(list)) return true;
  return false;
}

// ---------------------------------------------------------------- editors and workers

void frm_main::editor_enlist(frm_network* editor) {
  std::lock_guard<std::mutex> g(editors_lock_);
  editors_.push_back(editor);
}

std::vector<frm_network*> frm_main::editors_acquire() {
  // Copying the list and raising the counts happen under one lock, so editor_retire finds an
  // editor either not yet handed out or already counted. Two workers at once give a count of 2.
  std::lock_guard<std::mutex> g(editors_lock_);
  for (frm_network* e : editors_) ++editors_busy_[e];
  return editors_;
}

void frm_main::editors_release(const std::vector<frm_network*>& editors) {
  bool reap = false;
  {
    std::lock_guard<std::mutex> g(editors_lock_);
    for (frm_network* e : editors) {
      auto it = editors_busy_.find(e);
      // The entry goes when its count reaches 0, so being in the map at all means busy; the tests
      // below and in editor_retire rely on that.
      if (it != editors_busy_.end() && --it->second == 0) editors_busy_.erase(it);
    }
    for (const auto& r : retired_) reap = reap || editors_busy_.count(r.get()) == 0;
  }
  // Editors are widgets and must be destroyed on the GUI thread, while this may run on a frame
  // worker.
  if (reap) orvane::shell::post_to_gui(this, [this] { retired_reap(); });
}

void frm_main::editor_retire(std::unique_ptr<frm_network> editor) {
  if (!editor) return;
  // The row is being destroyed, so a parked editor must not keep a pointer to it.
  editor->network_row = nullptr;
  {
    std::lock_guard<std::mutex> g(editors_lock_);
    // Off the list first, so no later editors_acquire can hand it out; after that its count can
    // only fall.
    editors_.erase(std::remove(editors_.begin(), editors_.end(), editor.get()), editors_.end());
    // A worker is inside this editor. It is hidden and parked in retired_ until editors_release
    // posts a reap.
    if (editors_busy_.count(editor.get())) {
      editor->hide();
      retired_.push_back(std::move(editor));
      return;
    }
  }
  // Outside the lock, so the editor's destructor neither holds up the workers nor deadlocks if it
  // calls back into this window.
  editor.reset();
}

void frm_main::retired_reap() {
  // Idle editors are moved out under the lock and destroyed after it is released. Several reaps
  // may be posted for one editor; the later ones simply find nothing to do.
  std::vector<std::unique_ptr<frm_network>> done;
  {
    std::lock_guard<std::mutex> g(editors_lock_);
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (editors_busy_.count(it->get())) {
        ++it;
        continue;
      }
      done.push_back(std::move(*it));
      it = retired_.erase(it);
    }
  }
  done.clear();
}

// ---------------------------------------------------------------- sending

void frm_main::packet_send_impl(orvane::conninfo_t* connection, orvane::epacket* packet) {
  if (!packet || !adapters) return;
  std::string refused;
  // With a connection the packet goes to that one peer; without one it is broadcast on the
  // adapters in use.
  if (connection) {
    orvane::epacket view{};
    orvane::epacket_wrap_ethernet(connection, packet, &view);
    adapters->send(connection->device, connection->peer_mac, view.data, view.length, &refused);
  } else {
    for (const auto& c : iface_choices) {
      if (!iface_in_use(c->device)) continue;
      orvane::conninfo_t conn;
      conn.device = c->device;
      std::memcpy(conn.peer_mac, kBroadcast, 6);
      orvane::epacket view{};
      orvane::epacket_wrap_ethernet(&conn, packet, &view);
      std::string why;
      // A refusal does not stop the loop. Only the first reason is kept: if the second and third
      // adapters refuse, the status names the second.
      if (adapters->send(c->device, kBroadcast, view.data, view.length, &why) == -1 && refused.empty()) refused = why;
    }
  }
  if (!refused.empty()) send_refused("on " + refused);
}

// Once on the console while it repeats, as the polls send again and again.
void frm_main::send_refused(const std::string& what) {
  const std::string text = orvane::send_failure_text(what);
  // Compares with the last text printed, so A, A, B, A prints three lines. The status line is set
  // every time, because another message may have replaced it.
  if (text != last_refused_) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    last_refused_ = text;
  }
  status_set(text.c_str());
}

void frm_main::discover_action() {
  if (!adapters) return;
  // The devices are picked now, on the GUI thread, so a request that waits for the opens uses the
  // choice made at the click.
  std::vector<pcap_if_t*> devices;
  for (const auto& c : iface_choices)
    if (iface_in_use(c->device)) devices.push_back(c->device);
  // Tells discover_send whether there were adapters at all, as an empty device list alone would
  // not show it.
  const bool listed = !iface_choices.empty();
  // While the captures still open, the request waits for them off the window's thread; the
  // answers could not be received on any other adapter. The window cancels it when it goes.
  orvane::adapter_manager_t* m = adapters;
  if (m->after_opens([this, m, devices, listed] {
        std::string text = discover_send(*m, devices, listed);
        if (!text.empty()) orvane::shell::post_to_gui(this, [this, text] { status_set(text.c_str()); });
      }))
    return;
  if (const std::string text = discover_send(*m, devices, listed); !text.empty()) status_set(text.c_str());
}

// Sends the request on the devices; the status text for it, empty when nothing was sent.
std::string frm_main::discover_send(orvane::adapter_manager_t& m, const std::vector<pcap_if_t*>& devices,
                                    bool listed) {
  bool listening = false;
  for (pcap_if_t* d : devices) listening = listening || m.capturing(d);
  // Without a running capture no answer could be received, so nothing is sent and the user is
  // told. If no adapters were listed, the loop has nothing to do and the text stays empty.
  if (listed && !listening) return orvane::NO_CAPTURE_TEXT;
  std::string text;
  for (pcap_if_t* d : devices) {
    orvane::epacket_ptr packet(orvane::epacket_discover(nullptr));
    if (!packet) continue;
    orvane::conninfo_t conn;
    conn.device = d;
    std::memcpy(conn.peer_mac, kBroadcast, 6);
    orvane::epacket view{};
    orvane::epacket_wrap_ethernet(&conn, packet.get(), &view);
    std::string why;
    if (m.send(d, kBroadcast, view.data, view.length, &why) == -1) {
      const std::string refused = orvane::send_failure_text("on " + why);
      std::fprintf(stderr, "%s\n", refused.c_str());
      std::fflush(stderr);
      // A refusal replaces the success text, but not an earlier text that starts with "ERROR: ".
      // Sent on one adapter and refused on the next gives the refusal; the reverse order does too,
      // since success is written only into an empty text.
      if (text.empty() || text.rfind("ERROR: ", 0) != 0) text = refused;
    } else if (text.empty()) {
      text = "Sending Discovery request.";
    }
  }
  return text;
}

// ---------------------------------------------------------------- loader steps

void network_loader_post_editor_show(network_data* row) {
  // Loader threads may not touch widgets, so this and the next two functions post their step to
  // the GUI thread. The editor opens without a fetch here, unlike when the user opens it.
  orvane::shell::post_to_gui(row, [row] { row->editor_show(false); });
}

void network_loader_post_update_summary(network_data* row) {
  orvane::shell::post_to_gui(row, [row] { row->update_summary(); });
}

void network_loader_post_view_apply(network_data* row, int32_t monitor_interval_ms, int64_t discover_duration_ms,
                                    double zoom, std::optional<QSize> size, std::optional<QPoint> scroll) {
  // Captures by value, since the step runs after the loader's arguments are gone.
  orvane::shell::post_to_gui(row, [=] {
    network_view_apply(row, monitor_interval_ms, discover_duration_ms, zoom, size, scroll);
  });
}

void network_view_apply(network_data* row, int32_t monitor_interval_ms, int64_t discover_duration_ms, double zoom,
                        std::optional<QSize> size, std::optional<QPoint> scroll) {
  if (!row || !row->editor) return;
  frm_network* e = row->editor.get();
  e->monitor_interval_ms = monitor_interval_ms;
  e->discover_duration_ms = discover_duration_ms;
  // A zoom of 0 counts as not set and becomes 1.0, the normal scale.
  e->zoom = zoom == 0 ? 1.0 : zoom;
  // Size and scroll position are optional, and a missing one leaves the editor as it is. The size
  // goes first so that the scrolling applies to the final window.
  if (size) e->resize(*size);
  if (scroll && e->scroll) e->scroll->scroll_to(scroll->x(), scroll->y());
}

// ---------------------------------------------------------------- main body

int GuiMainFn_(orvane::shell::app& app) {
  orvane::shell::single_instance guard(NM_PROGRAM);
  // True means another running instance took the arguments, so this one ends before it opens an
  // adapter or a window.
  if (guard.hand_over(app.args())) return 0;
  register_schema_resources();
  orvane::shell::print_version();
  auto manager = std::make_unique<orvane::adapter_manager_t>();
  // Must be set before the window is built, because frm_main's default constructor takes its
  // adapters from here.
  adapter_manager_ref = manager.get();
  int rc = 0;
  {
    // Closing an editor or another window must not end the program; when_closed of the main window
    // does that.
    QApplication::setQuitOnLastWindowClosed(false);
    auto window = std::make_unique<frm_main>();
    // Published only after the constructor has finished, so capture threads do not see a
    // half-built window.
    main_window_ref_set(window.get());
    window->console_hwnd = app.console();
    if (app.console()) {
      frm_main* w = window.get();
      app.console()->WhenHidden = [w] { w->console_visible = false; };
    }
    frm_main* w = window.get();
    guard.WhenArgs = [w](std::vector<std::string> args) { w->instance_raise(args); };
    // exit, not quit: Qt's quit first asks every window to close, and an editor that is busy
    // (its editing lock held) refuses, which would keep the program running after its main window closed.
    window->when_closed = [] { QCoreApplication::exit(0); };
    window->show();
    rc = app.exec();
    // A start from now on opens its own window instead of handing over to this closing one.
    guard.release();
    // Cleared, along with the two hooks below that hold the window's pointer, before the window
    // goes, so nothing can call into it while it is being destroyed.
    main_window_ref_set(nullptr);
    guard.WhenArgs = nullptr;
    if (app.console()) app.console()->WhenHidden = nullptr;
    // Destroyed while the manager and iface_choices still exist: its destructor cancels waiting
    // opens and asks the manager for the names of the chosen adapters.
    window.reset();
  }
  manager.reset();
  adapter_manager_ref = nullptr;
  // Last, because the window's destructor reads these records when it saves the settings.
  iface_choices.clear();
  return rc;
}
