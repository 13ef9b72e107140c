/*
 * Runs the main window that edits a radio's configuration and exchanges it with the radio or with
 * a file. The fields and record are two copies of the same data: gui_to_config validates and
 * collects the fields into record, config_to_gui shows record again, and field_table goes with
 * record whenever it is encoded or decoded. Read, write, update and reboot hand a parameter block
 * to the TCP session, whose replies come back through a sink that posts them to the GUI thread.
 * The constructor builds menus, controls and pages first, and connects the sink last.
 */
#include "frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <new>

#include "common/build_info.h"
#include "common/efile.h"
#include "common/elaunch.h"
#include "common/estring.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "frm_dialogs.h"
#include "password_store.h"
#include "shell/gui_post.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "shell/settings.h"
#include "shell/shell.h"

// Set by the constructor and again by GuiMainFn_, and reset by the destructor, so it is null
// before a window exists and after it is gone.
frm_main* main_window = nullptr;

const char* const frm_main::kBaseTitle = "Orvane Vexa 900 Configuration Utility";
const char* const frm_main::kProgram = "kvoVexa900";

#ifndef VEXA_DEFAULT_PASSWORD
#define VEXA_DEFAULT_PASSWORD "brusk"
#endif

namespace {

constexpr int kRow = 25;
constexpr int kWidth = 839;
constexpr int kHeight = 494;
constexpr const char* kConfigFilter = "Vexa900 Config File (*.vexa900cfg);;All Files (*.*)";
constexpr const char* kFirmwareFilter = "Vexa900 Firmware Image (*vexa900*.img);;All Files (*.*)";

// Loading and saving both use this one description, so the stored name cannot differ between them.
// At both moments s.passphrase holds the protected form, not the plain password.
void describe_settings(orvane::shell::settings_fields& f, vexa_settings_t& s) { f.item("passphrase", s.passphrase); }


QIcon program_icon() {
  return orvane::shell::drawn_icon([](QPainter& p) {
    constexpr int size = 48;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 60));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    p.setPen(Qt::white);
    QFont f = Upp::sans_font(size / 2);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("900"));
  });
}

// A field's bytes: those it was given while the user has not edited it.
std::string text_of(const QLineEdit* e) { return Upp::GetBytes(*e).bytes; }

}  // namespace

frm_main::frm_main(QWidget* parent) : QMainWindow(parent) {
  // 1. Title, frames, controls.
  base_title = kBaseTitle;
  firmware_version = 0;
  status_bar = new Upp::eStatusBar(this);
  setStatusBar(status_bar);
  // The three steps that reach outside the window are held as function objects, so a caller can
  // replace them after construction.
  run_dialog = [](QDialog& d) { d.exec(); };
  // Exactly two arguments are launched and another count is silently ignored; analyzer_action
  // passes two, the address and the model name.
  launch_analyzer = [](const std::string& program, const std::vector<std::string>& args) {
    if (args.size() == 2) orvane::launch_program(program.c_str(), 2, args[0].c_str(), args[1].c_str());
  };
  when_exit = [](int code) { QCoreApplication::exit(code); };

  // 3. Menu bar.
  menu_main();

  // 4. Settings.
  settings_loaded = orvane::shell::load_settings(kProgram, config, describe_settings);
  // A stored password that cannot be unprotected counts as no settings at all: settings_loaded
  // turns false, the passphrase becomes empty, and step 10 leaves the preset text in the login
  // field.
  if (settings_loaded) {
    const auto plain = password_unprotect(kProgram, config.passphrase);
    settings_loaded = plain.has_value();
    config.passphrase = plain.value_or(std::string());
  }
  std::printf("GetConfigFolder: %s\n", orvane::shell::config_folder(kProgram).c_str());
  std::printf("ConfigFile: %s\n", orvane::shell::config_file(kProgram).c_str());
  std::fflush(stdout);

  // 5. Window.
  setWindowIcon(program_icon());
  setWindowTitle(QString::fromStdString(base_title));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kWidth, kHeight);
  file_cipher.clear();

  auto* central = new QWidget(this);
  setCentralWidget(central);
  // The heights come from size hints because no layout has run yet. The menus must already be
  // filled at this point, as an empty menu bar would report another height.
  const int client_h = kHeight - menuBar()->sizeHint().height() - status_bar->sizeHint().height();
  central->setFixedSize(kWidth, client_h);

  // 6. Login bar.
  build_login_bar(central);

  // 7. Tabs and the three buttons.
  tabs = new Upp::eTabCtrl(central);
  // The tabs start below the login row, 5 + 25 + 5 = 35 down, and leave another 35 for the buttons
  // at the bottom. With a client height of 450 they are 450 - 35 - 35 = 380 high.
  Upp::place_ctrl(tabs, 0, 0, 5 + kRow + 5, kWidth, client_h - 35 - (5 + kRow + 5));
  btn_read = orvane::shell::push_button(central, "Read Configuration");
  btn_write = orvane::shell::push_button(central, "Write Configuration");
  btn_restore = orvane::shell::push_button(central, "Restore Values to Default");
  int x = 5;
  for (QPushButton* b : {btn_read, btn_write, btn_restore}) {
    const QRect r = Upp::place_ctrl(b, 6, x, 5, Upp::label_ctrl_width(*b, -1, 10), kRow);
    x = r.right() + 1 + 5;
  }
  connect(btn_read, &QPushButton::clicked, this, &frm_main::read_config_action);
  connect(btn_write, &QPushButton::clicked, this, &frm_main::write_config_action);
  connect(btn_restore, &QPushButton::clicked, this, &frm_main::restore_defaults_action);

  // 8. Pages in tab order.
  pnl_basic_init();
  pnl_serial_init();
  pnl_ip_access_list_init();
  pnl_static_arp_init();
  pnl_advanced_init();
  pnl_tools_init();
  tabs->Set(0);

  // 9. Status bar.
  status_bar->SetInk(Qt::white);
  const QColor black = Qt::black;
  const QColor shade = black.lightness() < 128 ? black : QColor(Qt::gray);
  status_bar->SetColor(shade);
  status_bar->SetLineColor(shade);
  status_bar->grip.color = shade;
  status_bar->SetText(orvane::str_format("Version: %s", orvane::build_stamp()).c_str());

  // 10. Remembered password.
  if (settings_loaded) Upp::SetBytes(*login_password, config.passphrase);

  // 11. Defaults for the serial the session knows.
  vexa_field_table_init(field_table);
  // The field table is initialised first and the pages exist by now, so record, table and fields
  // agree before the user or a session can touch them.
  vexa_config_defaults(record, tcp_radio_serial());
  config_to_gui(record);

  // Left until the end because the callbacks use the buttons, tabs and fields built above.
  install_session_sink();
  main_window = this;
}

frm_main::~frm_main() {
  // The handler never waits for this thread, so the stop always ends; nothing it posts arrives.
  tcp_session_set_sink({});
  // Destroying a std::thread that is still joinable ends the program, so a stop begun by
  // cancel_action has to be joined here. The direct tcp_session_stop() after it covers a session
  // that nobody cancelled.
  if (stop_thread_.joinable()) stop_thread_.join();
  tcp_session_stop();
  // The check keeps a window that is being destroyed from clearing the pointer when another one
  // has been made current since.
  if (main_window == this) main_window = nullptr;
  file_cipher.clear();
}

void frm_main::build_login_bar(QWidget* central) {
  radio_ip = new Upp::EditStringNotNull(central);
  radio_ip->setText(QStringLiteral("172.16.1.8"));
  lbl_login_password = new Upp::eStaticText(central);
  lbl_login_password->SetText("Login Password:");
  login_password = new Upp::EditString(central);
  login_password->Password();
  login_password->setText(QStringLiteral(VEXA_DEFAULT_PASSWORD));
  login_password_show = new Upp::eOption(central);
  login_password_show->SetLabel("Show");
  btn_cancel = orvane::shell::push_button(central, "Cancel");
  btn_remember = orvane::shell::push_button(central, "Remember Password");

  // Each control starts from the right edge of the one before it, so the calls must stay in
  // left-to-right order. Sample strings set the widths of the two fields, so their present text
  // has no effect on the layout.
  QRect r = Upp::place_ctrl(radio_ip, 0, 5, 5, Upp::edit_ctrl_width(*radio_ip, "255.255.255.255", -1, 0), kRow);
  r = Upp::place_ctrl(lbl_login_password, 0, r.right() + 1 + 10, 5, Upp::static_text_width(*lbl_login_password, -1, 0),
                      kRow);
  r = Upp::place_ctrl(login_password, 0, r.right() + 1 + 10, 5,
                      Upp::edit_ctrl_width(*login_password, "5555555555555555", -1, 0), kRow);
  r = Upp::place_ctrl(login_password_show, 0, r.right() + 1 + 10, 5, Upp::label_ctrl_width(*login_password_show, -1, 0),
                      kRow);
  Upp::place_ctrl(btn_cancel, 0, r.right() + 1 + 10, 5, Upp::label_ctrl_width(*btn_cancel, -1, 10), kRow);
  Upp::place_ctrl(btn_remember, 2, 5, 5, Upp::label_ctrl_width(*btn_remember, -1, 10), kRow);

  login_password_show->WhenAction = [this] { login_password_show_action(); };
  connect(btn_cancel, &QPushButton::clicked, this, &frm_main::cancel_action);
  connect(btn_remember, &QPushButton::clicked, this, &frm_main::remember_password_action);
}

void frm_main::install_session_sink() {
  // Each callback captures its values by copy and posts the work to the GUI thread, since the
  // session may call from a thread of its own and widgets may be used just from the GUI thread.
  // References to the arguments would be dead by the time the posted code runs.
  tcp_session_sink_t sink;
  sink.status = [this](const std::string& text) { orvane::shell::post_to_gui(this, [this, text] { status_set(text); }); };
  sink.title = [this](uint32_t serial) {
    orvane::shell::post_to_gui(this, [this, serial] {
      setWindowTitle(QString::fromStdString(orvane::str_format("%s : S/N: %d", base_title.c_str(), static_cast<int>(serial))));
    });
  };
  sink.version = [this](uint64_t v) {
    orvane::shell::post_to_gui(this, [this, v] {
      firmware_version = v;
      firmware_version_apply();
    });
  };
  sink.buttons = [this](bool r, bool w, bool u, bool b, bool c) {
    orvane::shell::post_to_gui(this, [this, r, w, u, b, c] { session_buttons(r, w, u, b, c); });
  };
  sink.config = [this](std::optional<tcp_config_snapshot_t> snap) {
    orvane::shell::post_to_gui(this, [this, snap = std::move(snap)] {
      // Record and table are replaced together, because the table is what later encodes and
      // decodes that record. An empty snapshot keeps both and redraws the fields from record,
      // which discards edits not yet collected.
      if (snap) {
        record = snap->record;
        field_table = snap->table;
      }
      config_to_gui(record);
    });
  };
  tcp_session_set_sink(std::move(sink));
}

// The actions that start a session pass false four times and then true, leaving Cancel as the one
// choice while it runs. The session enables the others again through sink.buttons.
void frm_main::session_buttons(bool read, bool write, bool update, bool reboot, bool cancel) {
  btn_read->setEnabled(read);
  btn_write->setEnabled(write);
  btn_update->setEnabled(update);
  btn_reboot->setEnabled(reboot);
  btn_cancel->setEnabled(cancel);
}

void frm_main::status_set(const std::string& text) {
  status_bar->SetText(QString::fromStdString(orvane::str_format("Status: %s", text.c_str())));
}

// ---- menus ----

void frm_main::menu_main() {
  tools_menu = menuBar()->addMenu(QStringLiteral("Tools"));
  help_menu = menuBar()->addMenu(QStringLiteral("Help"));
  menu_tools(*tools_menu);
  menu_help(*help_menu);
}

// Runs before the login bar and the pages are built, so the button pointers are not usable here.
// The lambda below reads them when the menu opens, and each item then copies the enabled state of
// its button, so session_buttons need not know about the menu.
void frm_main::menu_tools(QMenu& bar) {
  act_save = bar.addAction(QStringLiteral("Save"), this, &frm_main::config_save_action);
  act_load = bar.addAction(QStringLiteral("Load"), this, &frm_main::config_load_action);
  bar.addSeparator();
  act_update = bar.addAction(QStringLiteral("Update"), this, &frm_main::firmware_update_action);
  bar.addSeparator();
  act_analyzer = bar.addAction(QStringLiteral("Analyzer"), this, &frm_main::analyzer_action);
  bar.addSeparator();
  act_cancel = bar.addAction(QStringLiteral("Cancel"), this, &frm_main::cancel_action);
  bar.addSeparator();
  act_reboot = bar.addAction(QStringLiteral("Reboot"), this, &frm_main::reboot_action);
  bar.addSeparator();
  act_exit = bar.addAction(QStringLiteral("Exit"), this, &frm_main::menu_exit_action);
  // Items follow their buttons at the moment the menu opens.
  connect(&bar, &QMenu::aboutToShow, this, [this] {
    act_save->setEnabled(btn_save->isEnabled());
    act_load->setEnabled(btn_load->isEnabled());
    act_update->setEnabled(btn_update->isEnabled());
    act_analyzer->setEnabled(btn_analyzer->isEnabled());
    act_cancel->setEnabled(btn_cancel->isEnabled());
    act_reboot->setEnabled(btn_reboot->isEnabled());
  });
}

void frm_main::menu_help(QMenu& bar) {
  bar.addAction(QStringLiteral("About"), this, &frm_main::menu_about_action);
  bar.addSeparator();
  // The item keeps a pointer to console_visible, and act_console is filled from the return value,
  // so both are ready before the user can pick the item and reach menu_console_action.
  act_console = orvane::shell::add_console_item(&bar, this, &console_visible, [this] { menu_console_action(); });
}

void frm_main::menu_about_action() {
  orvane::shell::prompt(this, orvane::shell::prompt_icon::none,
                        QString::fromStdString(orvane::str_format("About: %s", base_title.c_str())),
                        orvane::shell::about_qtf(vexa_deqtf(base_title)), {QStringLiteral("OK")});
}

void frm_main::menu_console_action() {
  orvane::shell::toggle_console(&console_visible, act_console);
}

void frm_main::menu_exit_action() {
  // Ends the loop without the close handler.
  exiting_ = true;
  hide();
  // With the handler set by the constructor, this asks the event loop to end with code 9999.
  if (when_exit) when_exit(9999);
}

void frm_main::firmware_version_apply() {
  // The comparison is strict: 202403260932 itself still gets the limit of 32, and 202403260933 is
  // the first value to get 70, the ARP tab and the reset interval. The starting value 0 falls in
  // the lower group. The number does not fit in 32 bits, hence uint64_t and the ull suffix.
  const uint64_t v = firmware_version;
  const int arp_tab = tabs->Find(*pnl_static_arp);
  if (v > 202403260932ull) {
    adv[ADV_BUF_COUNT]->Max(70);
    tabs->GetItem(arp_tab).Show(true);
    adv[ADV_RESET_INTERVAL]->setEnabled(true);
  } else {
    adv[ADV_BUF_COUNT]->Max(32);
    tabs->GetItem(arp_tab).Show(false);
    // Hiding the page the user is looking at would leave a hidden page current, so the selection
    // moves to index 2 in that case.
    if (tabs->Get() == arp_tab) tabs->Set(2);
    adv[ADV_RESET_INTERVAL]->setEnabled(false);
  }
}

void frm_main::file_key_set(bool use_login_password) {
  // Loads file_cipher with a key derived from one of three passwords. Writing to the radio passes
  // true and uses the login password; configuration files pass false and use the basic passphrase
  // or the file password, as the option says. The key stays in file_cipher until clear(), so
  // callers clear it right after their one operation, before looking at the result.
  std::string password;
  if (use_login_password)
    password = text_of(login_password);
  else if (use_basic_passphrase->Get())
    password = text_of(passphrase);
  else
    password = text_of(cfg_password);
  uint8_t key[32];
  tcp_key_derive(password, key);
  std::fill(password.begin(), password.end(), '\0');
  file_cipher.clear();
  file_cipher.set_key(key);
  std::memset(key, 0, sizeof key);
}

// ---- operations ----

tcp_session_params_t frm_main::session_params(int request) {
  // Collects what all four requests have in common; write and update add their own payload
  // afterwards. The base snapshot is taken from record as it stands, so write_config_action
  // collects the fields before calling this.
  tcp_session_params_t p;
  p.address = text_of(radio_ip);
  p.port = TCP_PORT;
  p.request = request;
  p.password = text_of(login_password);
  p.base = tcp_config_snapshot_t{record, field_table};
  return p;
}

namespace {

void show_invalid(QWidget* parent, const std::string& label) {
  // Field labels end in a colon that would look odd inside the quotes, so colons are dropped:
  // "Login Password:" is reported as "Login Password".
  std::string name;
  for (char c : label)
    if (c != ':') name += c;
  orvane::shell::error_ok(parent, QString::fromUtf8(kVexaAppName),
                          vexa_deqtf(orvane::str_format("Invalid value in: \"%s\"", name.c_str())));
}

}  // namespace

// True means the message has already been shown and the caller should just return. Callers ask
// before they disable the buttons; otherwise a refusal would leave them disabled with no session
// to enable them again.
bool frm_main::login_password_refused() {
  if (!Upp::GetBytes(*login_password).unshown) return false;
  show_invalid(this, lbl_login_password->GetText().toStdString());
  return true;
}

void frm_main::read_config_action() {
  if (login_password_refused()) return;
  // Set before the session starts, so that a button state posted by the session comes later and
  // wins. In the opposite order this line could undo it.
  session_buttons(false, false, false, false, true);
  tcp_session_start(session_params(TCP_REQUEST_READ));
}

void frm_main::write_config_action() {
  tcp_write_reset(true);
  // gui_to_config reports the first bad field as a code, which error_field_label turns into that
  // field's label; an empty label means all values were accepted.
  const std::string label = error_field_label(gui_to_config(record));
  if (!label.empty()) return show_invalid(this, label);
  if (login_password_refused()) return;
  std::vector<uint8_t> message = vexa_config_encode(record, field_table);
  if (message.empty()) return status_set("ERROR: Failed memory allocation (9)");
  file_key_set(true);
  // Source and target are the same buffer, so the message is encrypted in place and keeps its
  // length.
  const int rc = file_cipher.encrypt(message.data(), message.data(), message.size());
  file_cipher.clear();
  if (rc != 0) return status_set("ERROR: Write configuration (1)");
  tcp_session_params_t p = session_params(TCP_REQUEST_WRITE);
  p.write_message = std::move(message);
  session_buttons(false, false, false, false, true);
  tcp_session_start(std::move(p));
}

void frm_main::restore_defaults_action() {
  // Changes record and the fields here in the window; the radio keeps its values until the user
  // writes the configuration.
  vexa_config_defaults(record, tcp_radio_serial());
  config_to_gui(record);
}

void frm_main::config_save_action() {
  const std::string label = error_field_label(gui_to_config(record));
  if (!label.empty()) return show_invalid(this, label);
  const std::string ip = text_of(net_ip);
  const QString path = orvane::shell::select_file_save(
      this, QString::fromStdString(orvane::str_format("Save Config for %s", ip.c_str())), kConfigFilter,
      QString::fromStdString(orvane::str_format("%s.vexa900cfg", ip.c_str())));
  // An empty path means the user cancelled, so the function ends without a status text.
  if (path.isEmpty()) return;
  saved_file = path.toStdString();
  std::vector<uint8_t> message = vexa_config_encode(record, field_table);
  if (message.empty()) return status_set("ERROR: Failed memory allocation (6)");
  // config_load_action looks at this same option instead of at the file, so a file has to be
  // loaded with the setting and the password it was saved with.
  if (cfg_security->Get()) {
    file_key_set(false);
    const int rc = file_cipher.encrypt(message.data(), message.data(), message.size());
    file_cipher.clear();
    if (rc != 0) return status_set("ERROR: save configuration (1)");
  }
  switch (orvane::shell::save_file_whole(
      path, std::string_view(reinterpret_cast<const char*>(message.data()), message.size()))) {
    case orvane::shell::save_result::open_failed:
      return status_set("ERROR: failed to open configuration file (1)");
    case orvane::shell::save_result::write_failed:
      return status_set("ERROR: failed to write configuration file (1)");
    case orvane::shell::save_result::ok:
      break;
  }
  status_set("configuration file saved");
}

namespace {

// 0 with the bytes, or the status text of the failure (the texts of the configuration files).
std::string read_whole_file(const QString& path, std::vector<uint8_t>& bytes, const char* no_memory) {
  // The limit is the largest 32-bit value, 4294967295 bytes. A larger file ends up with the same
  // text as a read that fails midway, while an empty file has a text of its own.
  orvane::picked_file_t in = orvane::read_picked_file(QFile::encodeName(path).toStdString(), 0xFFFFFFFFull);
  switch (in.status) {
    case orvane::picked_read::ok: bytes = std::move(in.data); return {};
    case orvane::picked_read::open_failed: return "ERROR: failed to open configuration file (2)";
    case orvane::picked_read::empty: return "ERROR: configuration file size is 0 (1)";
    case orvane::picked_read::no_memory: return no_memory;
    case orvane::picked_read::too_large:
    case orvane::picked_read::read_failed: break;
  }
  return "ERROR: failed reading configuration file (1)";
}

}  // namespace

void frm_main::config_load_action() {
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Config File"), kConfigFilter,
                                                       QString::fromStdString(loaded_file));
  if (path.isEmpty()) return;
  loaded_file = path.toStdString();
  std::vector<uint8_t> bytes;
  const std::string err = read_whole_file(path, bytes, "ERROR: Failed memory allocation (7)");
  if (!err.empty()) return status_set(err);
  if (cfg_security->Get()) {
    file_key_set(false);
    const int rc = file_cipher.decrypt(bytes.data(), bytes.data(), bytes.size());
    file_cipher.clear();
    if (rc != 0) return status_set("ERROR: load configuration (2)");
  }
  // Decoding fills record and field_table together. A code other than 0 returns before
  // config_to_gui, so the fields go on showing what they showed before.
  const int code = vexa_config_decode(record, field_table, bytes.data(), bytes.size());
  if (code != 0) return status_set(orvane::str_format("ERROR: config %d", code));
  vexa_config_print(record);
  std::fflush(stdout);
  config_to_gui(record);
  status_set("configuration file loaded");
}

void frm_main::firmware_update_action() {
  tcp_firmware_reset(true);
  if (login_password_refused()) return;
  const QString path = orvane::shell::select_file_open(this, QStringLiteral("Open Update Image File"), kFirmwareFilter,
                                                       QString::fromStdString(firmware_file));
  if (path.isEmpty()) return;
  firmware_file = path.toStdString();
  std::vector<uint8_t> image;
  const std::string err = read_whole_file(path, image, "ERROR: Failed memory allocation (8)");
  if (!err.empty()) return status_set(err);
  tcp_session_params_t p = session_params(TCP_REQUEST_FIRMWARE);
  // The image can be large, so it is moved into the parameters and not copied; after this line the
  // local vector must not be used.
  p.firmware_image = std::move(image);
  session_buttons(false, false, false, false, true);
  tcp_session_start(std::move(p));
}

void frm_main::analyzer_action() {
  // The address is checked here because it goes to another program as an argument, where a mistake
  // could not be reported in this status bar.
  if (radio_ip->IsError()) return status_set("ERROR: Invalid IP(1)");
  if (launch_analyzer) launch_analyzer("kvoSpectrumAnalyzer", {text_of(radio_ip), "vexa900"});
}

void frm_main::reboot_action() {
  if (login_password_refused()) return;
  session_buttons(false, false, false, false, true);
  tcp_session_start(session_params(TCP_REQUEST_REBOOT));
}

// ---- small handlers ----

void frm_main::login_password_show_action() { login_password->Password(!login_password_show->Get()); }

// The option says show while Password() takes hide, hence the negation.
void frm_main::config_password_show_action() { cfg_password->Password(!cfg_password_show->Get()); }

void frm_main::cancel_action() {
  // Assigning to a std::thread that is still joinable ends the program, so the earlier stop is
  // joined first. The stop runs on its own thread so that the window stays responsive while the
  // session winds down; a second Cancel does wait for the first.
  if (stop_thread_.joinable()) stop_thread_.join();
  stop_thread_ = std::thread(tcp_session_stop);
}

void frm_main::remember_password_action() {
  if (login_password_refused()) return;
  const auto protected_value = password_protect(kProgram, text_of(login_password));
  // Without a key nothing is stored: the password never goes to the file in the clear.
  if (!protected_value) return;
  // The member holds the protected form just long enough for save_settings to write it, and is
  // emptied afterwards.
  config.passphrase = *protected_value;
  orvane::shell::save_settings(kProgram, config, describe_settings);
  config.passphrase.clear();
}

// Goes through closeEvent, unlike menu_exit_action, which ends the event loop itself.
void frm_main::close_action() { close(); }

void frm_main::closeEvent(QCloseEvent* e) {
  // Nothing the fields hold may keep the window open.
  for (Upp::EditStringNotNull* f : {radio_ip, net_ip, netmask, gateway}) f->NotNull(false);
  // The numeric fields are emptied as well, after null has been allowed, so a half-typed or
  // out-of-range number cannot count as an error.
  network_id->NotNull(false);
  network_id->clear();
  for (spin64_t* s : adv) {
    s->NotNull(false);
    s->clear();
  }
  e->accept();
}

// ---- program ----

int GuiMainFn_(orvane::shell::app& app) {
  // The window lives on this stack frame, so its destructor stops the session after app.exec()
  // returns.
  frm_main win;
  main_window = &win;
  // A first argument is taken as the radio's address and starts a read at once. The replies are
  // posted to the GUI thread, so they wait for the event loop to run.
  if (!app.args().empty()) {
    win.radio_ip->setText(QString::fromStdString(app.args()[0]));
    win.read_config_action();
  }
  orvane::shell::print_version();
  win.show();
  return app.exec();
}
