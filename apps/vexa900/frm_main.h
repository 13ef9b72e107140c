#pragma once
// The Vexa 900 configurator's window: login bar, the six configuration pages, the operations on
// the radio and on configuration files, and the session's reports shown on the GUI thread.
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/eedit.h"
#include "modules/ecrypt/ecrypt.h"
#include "tcp_session.h"
#include "vexa_config.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QDialog;
class QGroupBox;
class QMenu;
class QPushButton;
class QRadioButton;

namespace Upp {
class eArrayCtrl;
class eOption;
class eStaticText;
class eStatusBar;
class eTabCtrl;
}  // namespace Upp
namespace orvane::shell {
class app;
}

using spin64_t = Upp::WithSpin<long long, Upp::EditInt64NotNull>;
using spin_int_t = Upp::WithSpin<int, Upp::EditIntNotNull>;

// The persisted settings: the remembered login password, kept protected in the file.
struct vexa_settings_t {
  std::string passphrase;
};

class frm_main : public QMainWindow {
  Q_OBJECT
 public:
  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  // Menus and window.
  void menu_main();
  void menu_tools(QMenu& bar);
  void menu_help(QMenu& bar);
  void menu_about_action();
  void menu_console_action();
  void menu_exit_action();
  void firmware_version_apply();
  void file_key_set(bool use_login_password);
  // An edited login password that still holds a character standing for remembered bytes the field
  // could not show: its bytes are not known, so it is refused by name and nothing uses it.
  bool login_password_refused();
  void status_set(const std::string& text);

  // Pages and mapping.
  void pnl_basic_init();
  void pnl_serial_init();
  void pnl_ip_access_list_init();
  void pnl_static_arp_init();
  void pnl_advanced_init();
  void pnl_tools_init();
  void mode_select_action();
  void passphrase_show_action();
  void config_to_gui(const vexa_config_t& rec);
  int gui_to_config(vexa_config_t& rec);
  std::string error_field_label(int code);

  // Operations.
  void read_config_action();
  void write_config_action();
  void restore_defaults_action();
  void config_save_action();
  void config_load_action();
  void firmware_update_action();
  void analyzer_action();
  void reboot_action();

  // Lists.
  void sdi_dest_ip_add_action();
  void sdi_dest_ip_edit_action();
  void sdi_dest_ip_remove_action();
  void ip_access_list_add_action();
  void ip_access_list_edit_action();
  void ip_access_list_remove_action();
  void static_arp_add_action();
  void static_arp_edit_action();
  void static_arp_remove_action();

  // Small handlers.
  void login_password_show_action();
  void config_password_show_action();
  void cancel_action();
  void remember_password_action();
  void close_action();

  // Runs an entry dialog modally; tests replace it to fill and confirm the dialog.
  std::function<void(QDialog&)> run_dialog;
  // Starts a sibling program with its arguments; tests replace it to record the call.
  std::function<void(const std::string& program, const std::vector<std::string>& args)> launch_analyzer;
  // Called with the loop's result code when the window ends its run (Exit: 9999).
  std::function<void(int)> when_exit;

  static const char* const kBaseTitle;
  static const char* const kProgram;

  std::string base_title;
  uint64_t firmware_version = 0;
  bool console_visible = false;
  std::string saved_file, loaded_file, firmware_file;
  vexa_field_table_t field_table{};
  vexa_config_t record{};
  orvane::ecrypt_t file_cipher;
  vexa_settings_t config;
  bool settings_loaded = false;

  // Window frame.
  Upp::eStatusBar* status_bar = nullptr;
  QMenu* tools_menu = nullptr;
  QMenu* help_menu = nullptr;
  QAction* act_save = nullptr;
  QAction* act_load = nullptr;
  QAction* act_update = nullptr;
  QAction* act_analyzer = nullptr;
  QAction* act_cancel = nullptr;
  QAction* act_reboot = nullptr;
  QAction* act_exit = nullptr;
  QAction* act_console = nullptr;

  // Login bar.
  Upp::EditStringNotNull* radio_ip = nullptr;
  Upp::eStaticText* lbl_login_password = nullptr;
  Upp::EditString* login_password = nullptr;
  Upp::eOption* login_password_show = nullptr;
  QPushButton* btn_cancel = nullptr;
  QPushButton* btn_remember = nullptr;

  Upp::eTabCtrl* tabs = nullptr;
  QPushButton* btn_read = nullptr;
  QPushButton* btn_write = nullptr;
  QPushButton* btn_restore = nullptr;

  // Panes, in member order.
  QWidget* pnl_basic = nullptr;
  QWidget* pnl_serial = nullptr;
  QWidget* pnl_ip_access_list = nullptr;
  QWidget* pnl_advanced = nullptr;
  QWidget* pnl_tools = nullptr;
  QWidget* pnl_static_arp = nullptr;
  // The panes are the window's: the tab control gives its slaves back rather than deleting them.
  std::vector<std::unique_ptr<QWidget>> panes_;
  QWidget* new_pane();

  // Basic.
  Upp::eStaticText *lbl_mode = nullptr, *lbl_channel = nullptr, *lbl_network_id = nullptr, *lbl_crypto = nullptr,
                   *lbl_passphrase = nullptr, *lbl_passphrase_hint = nullptr, *lbl_arpproxy = nullptr,
                   *lbl_arpproxy_hint = nullptr, *lbl_keepalive = nullptr, *lbl_multicast = nullptr,
                   *lbl_netbios = nullptr, *lbl_ipv6 = nullptr, *lbl_radioid = nullptr, *lbl_net_ip = nullptr,
                   *lbl_netmask = nullptr, *lbl_gateway = nullptr;
  QComboBox* mode = nullptr;
  QComboBox* channel = nullptr;
  spin_int_t* network_id = nullptr;
  Upp::eOption *crypto = nullptr, *passphrase_show = nullptr, *arpproxy = nullptr, *keepalive = nullptr,
               *multicast = nullptr, *netbios = nullptr, *ipv6 = nullptr;
  Upp::EditString* passphrase = nullptr;
  Upp::EditString* radioid = nullptr;
  Upp::EditStringNotNull *net_ip = nullptr, *netmask = nullptr, *gateway = nullptr;

  // Serial.
  Upp::eOption* sdi_enabled = nullptr;
  Upp::eStaticText *lbl_sdi_enabled = nullptr, *lbl_baud = nullptr, *lbl_parity = nullptr, *lbl_databits = nullptr,
                   *lbl_stopbits = nullptr, *lbl_eg = nullptr, *lbl_eg1 = nullptr, *lbl_eg2 = nullptr;
  QGroupBox* serial_group = nullptr;
  QComboBox* baud = nullptr;
  QButtonGroup *parity = nullptr, *databits = nullptr, *stopbits = nullptr;
  std::vector<QRadioButton*> parity_buttons, databits_buttons, stopbits_buttons;
  Upp::eArrayCtrl* dest_ips = nullptr;
  QPushButton *btn_dest_add = nullptr, *btn_dest_remove = nullptr, *btn_dest_edit = nullptr;

  // IP Access List.
  Upp::eStaticText* lbl_acl_enable = nullptr;
  Upp::eOption* acl_enable = nullptr;
  Upp::eArrayCtrl* acl = nullptr;
  QPushButton *btn_acl_add = nullptr, *btn_acl_remove = nullptr, *btn_acl_edit = nullptr;

  // Static ARPs.
  Upp::eArrayCtrl* arps = nullptr;
  QPushButton *btn_arp_add = nullptr, *btn_arp_remove = nullptr, *btn_arp_edit = nullptr;

  // Advanced: the sixteen spin edits in page order, their labels and units, and three options.
  enum adv_index {
    ADV_CS_LEVEL, ADV_RETRIES, ADV_PEER_DROP, ADV_PEER_TIMEOUT, ADV_BACKOFF, ADV_SLOTTIME, ADV_BUF_COUNT,
    ADV_FRAGMENTATION, ADV_ALIGNMENT_LEN, ADV_TERMTIMER, ADV_UDP_PORT, ADV_HOPS, ADV_MAX_PACKET, ADV_TCP_MSS,
    ADV_TCP_WINDOW, ADV_RESET_INTERVAL, ADV_COUNT
  };
  spin64_t* adv[ADV_COUNT] = {};
  Upp::eStaticText* adv_label[ADV_COUNT] = {};
  Upp::eStaticText* adv_unit[ADV_COUNT] = {};
  Upp::eOption *unicast = nullptr, *discover_only = nullptr, *modbus_le = nullptr;
  Upp::eStaticText *lbl_unicast = nullptr, *lbl_discover_only = nullptr, *lbl_modbus_le = nullptr;

  // Tools.
  Upp::eOption *cfg_security = nullptr, *cfg_password_show = nullptr, *use_basic_passphrase = nullptr;
  Upp::eStaticText *lbl_cfg_password = nullptr, *lbl_cfg_note = nullptr;
  Upp::EditString* cfg_password = nullptr;
  QPushButton *btn_save = nullptr, *btn_load = nullptr, *btn_update = nullptr, *btn_analyzer = nullptr,
              *btn_reboot = nullptr;
  std::vector<Upp::eStaticText*> tools_notes;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void build_login_bar(QWidget* central);
  void install_session_sink();
  void session_buttons(bool read, bool write, bool update, bool reboot, bool cancel);
  tcp_session_params_t session_params(int request);

  std::thread stop_thread_;
  bool exiting_ = false;
};

int GuiMainFn_(orvane::shell::app& app);
