#pragma once
// The discovery program's main window: the list of every radio that answers, the transport
// (raw frames or UDP), and the entry to the operations and the suite's other tools.
#include <QMainWindow>
#include <QString>

#include <cstdarg>
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "radio_list.h"
#include "tracked.h"
#include "link/eadapter.h"
#include "transport.h"

class QMenu;
class QPushButton;
class QTableView;

namespace Upp {
class eOption;
class eStaticText;
class eStatusBar;
class EditString;
}  // namespace Upp
namespace orvane::shell {
class app;
}

class frm_main : public QMainWindow, public dispatch_target {
  Q_OBJECT
 public:
  // The settings record, loaded when the window is built and stored when it is destroyed.
  struct config {
    int main_width = 0;
    int main_height = 0;
    int col_serialnum = 0;
    int col_wlan_mac = 0;
    int col_eth_mac = 0;
    int col_ip_address = 0;
    int col_netmask = 0;
    int col_gateway = 0;
    int col_ssid = 0;
    int col_mode = 0;
    int col_id = 0;
    int col_version = 0;
    int col_model = 0;
    int sort_mode = 0;
    int sort_column = 0;
    std::map<std::string, bool> interfaces;
    std::map<int, int> col_positions;

    int* column_width(int column);
    // True when the file was there and every value had its type.
    bool load();
    bool store() const;
  };
  static config settings;
  static bool settings_loaded;
  static constexpr const char* kProgram = "kvoDiscovery";

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  void status(const std::string& message);
  // A send the system refused ("to <address>:<port>: <reason>" or "on <adapter>: <reason>"): the
  // error on the status line and the console.
  void send_refused(const std::string& what);
  // An adapter the user chose in the Interface menu that cannot capture: why, on the status line.
  void interface_chosen(const pcap_if_t* device);
  // The failed opens of the adapters in use, on the status line.
  void capture_failures_show(const std::vector<orvane::capture_failure_t>& failures);
  void status_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string status_text() const;
  void bring_to_front(const std::vector<std::string>& args);
  void console_toggle_action();

  // Transport.
  void discover_action();
  void use_udp_action();
  void menu_interface(QMenu* menu);
  bool use_udp() const;

  // Radio list (GUI thread; the receive paths post to these).
  // settle false: the caller re-sorts and filters once after a batch.
  void radio_add(std::unique_ptr<orvane::eradiodetails> record, bool settle = true);
  void radio_rebooting(const orvane::conninfo_t& conn);
  void radio_denied(const orvane::conninfo_t& conn);
  radio_t* radio_at(int row);
  std::string radio_field(const std::string& key, int row);
  void clear_list();
  void radio_edited();
  void apply_changes_action();
  void model_filter_apply();
  void menu_model_filter(QMenu* menu);
  void radio_count_update();
  // Rows selected in the list, in list order.
  std::vector<int> selected_rows() const;
  int cursor_row() const;

  // Export and launcher.
  void export_list_action();
  std::string export_text() const;
  void menu_k41nb_action();
  void menu_vexa900_action();
  void menu_serial_mac_action();
  void menu_throughput_action();
  void menu_console_action();
  void menu_console_ssh_action();
  void menu_peer_monitor_action();
  void menu_modbus_monitor_action();
  void menu_spectrum_analyzer_action();
  void menu_configure_action();
  void menu_configure_secure_action();

  // Menus (each rebuilt when it opens).
  void menu_main();
  void menu_tools(QMenu* menu);
  void menu_help(QMenu* menu);
  void menu_radio(QMenu* menu);
  void menu_radio_actions(QMenu* menu);
  void menu_radio_tools(QMenu* menu);
  void show_status_monitor();
  void show_rssi_monitor();
  void about_action();

  // Polls and one-shot commands.
  void menu_status_action();
  void rssi_action(bool fast);
  void menu_rssi_action();
  void menu_rssi_fast_poll_action();
  void menu_ip_access_list_action();
  void menu_ethonly_action();
  void menu_reboot_action();
  // Tests drive the whitelist dialog through this instead of running it modally.
  std::function<void(class frm_ip_access_list&)> ip_access_list_hook;

  // Transfers.
  void menu_config_get_action();
  void menu_config_put_action();
  void config_put(bool adaptive);
  void menu_update_action();
  void menu_update_adaptive_action();
  void radio_update(bool adaptive);
  void menu_crashdump_get_action();
  void show_transfer_manager();
  static const QStringList& update_filters();
  // The lists' share of a payload, on the GUI thread: true when an element claimed it.
  bool dispatch_operations(const orvane::conninfo_t& conn, const uint8_t* bytes, uint32_t length);

  // dispatch_target: called on the receive threads.
  void radio_received(std::unique_ptr<orvane::eradiodetails> record) override;
  void rebooting_received(const orvane::conninfo_t& conn) override;
  void denied_received(const orvane::conninfo_t& conn) override;
  void crashdump_received(const orvane::conninfo_t& conn, const uint8_t* payload, uint32_t length) override;
  bool operations_received(const orvane::conninfo_t& conn, const uint8_t* payload, uint32_t length) override;

  static const char* const kNoTerminalText;

  std::string title = "Orvane Discovery";
  frm_tracker_transfer* transfer_window = nullptr;
  frm_tracker_status* status_window = nullptr;
  frm_tracker_rssi* rssi_window = nullptr;
  tracked_operation_list<tracked_update_t> update_list;
  tracked_operation_list<tracked_config_put_t> config_put_list;
  tracked_operation_list<tracked_config_get_t> config_get_list;
  tracked_operation_list<tracked_crashdump_t> crashdump_list;
  tracked_operation_list<tracked_status_t> status_list;
  tracked_operation_list<tracked_rssi_t> rssi_list;
  // Taken in this order only, each inside the ones before it: radio_list_lock, rows_lock,
  // pending_lock, filter_lock.
  std::mutex rows_lock;
  std::mutex filter_lock;
  std::mutex pending_lock;
  std::unordered_map<std::string, radio_t*> radios;
  std::map<std::string, bool> models;
  std::unordered_map<std::string, radio_t*> pending;

  QTableView* list = nullptr;
  radio_list_model* list_model = nullptr;
  Upp::eOption* use_udp_option = nullptr;
  Upp::eStaticText* port_label = nullptr;
  Upp::eStatusBar* status_bar = nullptr;
  Upp::eStaticText* count_label = nullptr;
  Upp::eStaticText* count_value = nullptr;
  QPushButton* discover_button = nullptr;
  QPushButton* apply_button = nullptr;
  QPushButton* clear_button = nullptr;
  Upp::EditString* ip_field = nullptr;
  Upp::EditString* port_field = nullptr;
  QMenu* interface_menu = nullptr;
  QMenu* model_filter_menu = nullptr;
  QMenu* tools_menu = nullptr;
  QMenu* help_menu = nullptr;
  QMenu* radio_menu = nullptr;
  std::string config_get_path;
  std::string config_put_path;
  std::string update_path;
  std::string crashdump_path;
  std::string export_path = "export.csv";
  bool console_shown = false;
  // Width of each data column: shares of the list's width while the columns keep their default
  // spread; pixels once they come from the settings or the user resized one.
  std::array<int, kDataColumns> column_units{};
  bool columns_fixed = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* ev) override;

 private:
  void build_list();
  void place_bottom_row();
  void apply_column_widths();
  void column_resized(int logical, int old_size, int new_size);
  void store_settings();
  void drain_queued_radios();
  std::optional<radio_copy_t> radio_copy(int row);
  // The radios of the selected rows, copied: while a file dialog is open rows move or leave (a
  // radio that restarts leaves the list), and a row number taken after it may name another radio.
  std::vector<radio_copy_t> selected_radios();
  bool radio_still_listed(const radio_copy_t& r);
  orvane::transfer_send_fn transfer_sender(const orvane::conninfo_t& conn);
  // The start rule: shows its message and returns true when the radio is refused.
  bool transfer_refused(bool running_in_list, const orvane::conninfo_t& conn, const std::string& key, const char* word);
  template <class E, class List>
  void wire_remove(E* e, List& list, void (*stop)(E&));
  template <class E, class List>
  void remove_tracked(E* e, List* list, void (*stop)(E&));
  orvane::transfer_send_fn poll_sender(const orvane::conninfo_t& conn);
  template <class E, class List, class Window>
  bool poll_refused(List& list, Window* window, const radio_copy_t& rc);
  template <class E, class List, class Window>
  void remove_poll(E* e, List* list, Window* window);
  template <class E, class List>
  void wire_put(E* e, List& list, const char* started_text, const char* done_text);
  // Put Config and Update go radio by radio: each reads the file off the window's thread, then
  // the next radio's turn comes.
  void config_put_next(std::shared_ptr<const transfer_batch_t> batch, size_t next);
  void radio_update_next(std::shared_ptr<const transfer_batch_t> batch, size_t next);
  // After the read: its error on the status line, or the transfer listed and started.
  template <class E, class List>
  void put_prepared(prepared_t<E> p, const radio_copy_t& r, List& list, const char* started_text, const char* done_text);
  static constexpr size_t kAddBatch = 64;
  static std::string raw_discover_send(orvane::adapter_manager_t& m, const std::vector<pcap_if_t*>& devices);

  // Counts the status texts shown, so a late report can tell whether a newer one came.
  uint64_t status_serial_ = 0;
  uint64_t opens_status_serial_ = 0;

  // Records heard but not yet listed, by key_id: a newer record replaces a queued one, so a
  // flood cannot grow the GUI thread's queue.
  std::mutex queued_lock;
  std::unordered_map<std::string, std::unique_ptr<orvane::eradiodetails>> queued_radios;
  std::deque<std::string> queued_order;
  bool drain_posted = false;
  bool placing_columns = false;
  bool columns_spread = false;  // the default spread was laid out in the shown window
};

// Sends one of the window's own requests. In UDP mode the socket is opened for the IP and Port
// fields; a request for a radio heard over UDP goes to that radio's address and port, any other
// (Discover) to the fields'. Else a raw frame to the connection's peer. 0 sent, -1 the fields or
// the socket cannot be used, -2 send failed.
int udp_send(const orvane::conninfo_t* conn, orvane::epacket* packet);

// The program's main body on the shell.
int GuiMainFn_(orvane::shell::app& app);
