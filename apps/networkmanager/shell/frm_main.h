#pragma once
// The network manager's main window: menus, five buttons, the status line and the list of
// networks, one row per network, each row owning the network's editor. It also owns the frame
// workers and tracks which editors a worker is inside, so that a removed row's editor is
// destroyed on the GUI thread only after the worker's call returned.

#include "link/conninfo.h"
#include "model/peerlink.h"
#include "link/eadapter.h"
#include "link/eanswer.h"
#include "link/epacket.h"
#include "radio/eradiodetails.h"
#include "shell/frame_dispatch.h"

#include <QMainWindow>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QPushButton;
class frm_main;
class frm_network;
namespace Upp {
class eArrayCtrl;
class eStaticText;
class eStatusBar;
}  // namespace Upp
namespace orvane::shell {
class app;
class debug_console;
class settings_fields;
}  // namespace orvane::shell

inline constexpr const char* NM_PROGRAM = "kvoTalvrenNetworkManager";
inline constexpr const char* NM_PRODUCT_TITLE = "Orvane Talvren Network Manager";

// One row of the list of networks; owns the network's editor for the row's whole life.
class network_data : public QWidget {
 public:
  network_data(const std::string& key, frm_main* owner);
  ~network_data() override;
  network_data(const network_data&) = delete;
  network_data& operator=(const network_data&) = delete;

  void update_summary();
  void editor_show(bool fetch);

  std::string key;
  Upp::eStaticText* icon = nullptr;
  Upp::eStaticText* summary = nullptr;
  std::unique_ptr<frm_network> editor;
  frm_main* owner;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};

class frm_main : public QMainWindow {
 public:
  struct config_t {
    int main_width = 725;
    int main_height = 491;
    std::map<std::string, std::string> interfaces;  // chosen adapters' names, each "true"
    std::string peer_link_key = PEER_LINK_KEY_DEFAULT;  // hex bytes joined by ":"
  };
  static config_t config;
  static void config_fields(orvane::shell::settings_fields& f, config_t& c);

  // The adapters and filter the window uses; the main body passes the process's adapter manager
  // and the default filter, tests a manager of their own.
  struct setup_t {
    orvane::adapter_manager_t* adapters = nullptr;
    orvane::device_filter filter;
    std::size_t frame_workers = 4;
    std::size_t frame_queue = 4096;
  };

  frm_main();
  explicit frm_main(setup_t setup);
  ~frm_main() override;
  frm_main(const frm_main&) = delete;
  frm_main& operator=(const frm_main&) = delete;

  void status_set(const char* text);
  // A send the system refused ("on <adapter>: <reason>"): the error on the status line, and on
  // the console once while it repeats.
  void send_refused(const std::string& what);
  void menu_main(QMenuBar& bar);
  void menu_file(QMenu& menu);
  void menu_help(QMenu& menu);
  void menu_interface(QMenu& menu);
  void menu_about_action();
  void menu_console_action();
  void instance_raise(const std::vector<std::string>& args);

  static network_data* network_add(frm_main* owner, const orvane::eradiodetails* details, bool replace);
  void view_network_action();
  void remove_network_action();
  void discover_action();

  // Called on a frame worker: posts the add step with the record (ownership passes).
  void radio_add(orvane::eradiodetails* details);
  // The add step on the GUI thread.
  void radio_add_step(orvane::eradiodetails* details);
  // GUI thread: offers the list to the open editors; true when one took it.
  bool peerinfos_add(const orvane::peer_list_t* list);
  // Called on a frame worker with a parsed list: hands it to the GUI thread, which frees it.
  void peerinfos_post(std::unique_ptr<orvane::peer_list_t> list);

  // Rows of the list, in list order.
  std::vector<network_data*> rows() const;

  // The editors a frame worker may call, in list order; each stays alive until released.
  std::vector<frm_network*> editors_acquire();
  void editors_release(const std::vector<frm_network*>& editors);
  // A row's editor on its way out: destroyed now, or once no worker is inside it.
  void editor_retire(std::unique_ptr<frm_network> editor);
  // The editor a row was built with enters the set the workers walk.
  void editor_enlist(frm_network* editor);

  // Runs work on a thread owned by the window (the network-file loader); joined at destruction.
  void loader_start(std::function<void()> work);

  std::string last_network_path;
  std::function<void()> network_load;
  std::function<void(bool)> network_new;
  std::function<void(orvane::conninfo_t*, orvane::epacket*)> packet_send;
  // The network-file loader that "Load Saved Network" starts; it reads last_network_path.
  std::function<void(frm_main*)> network_file_read;
  QMenuBar* menu = nullptr;
  Upp::eStatusBar* status_bar = nullptr;
  QPushButton* btn_discover = nullptr;
  QPushButton* btn_new = nullptr;
  QPushButton* btn_load = nullptr;
  QPushButton* btn_view = nullptr;
  QPushButton* btn_remove = nullptr;
  Upp::eArrayCtrl* network_list = nullptr;
  orvane::shell::debug_console* console_hwnd = nullptr;
  bool console_visible = false;
  bool settings_loaded = false;

  // Radio-add steps that ran on the GUI thread.
  std::atomic<uint64_t> radio_add_steps{0};

  // Run when the main window was closed (the main body ends the event loop).
  std::function<void()> when_closed;

  orvane::adapter_manager_t* adapters = nullptr;
  frame_pool_t frames;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void build_window();
  void layout_list();
  void list_remove(int row);
  void packet_send_impl(orvane::conninfo_t* connection, orvane::epacket* packet);
  void network_new_impl(bool open);
  void network_load_impl();
  void console_follow();
  void retired_reap();
  // The failed opens of the adapters in use, on the status line.
  void capture_failures_show(const std::vector<orvane::capture_failure_t>& failures);
  // The status text for the request sent on the devices; empty when nothing was sent.
  static std::string discover_send(orvane::adapter_manager_t& m, const std::vector<pcap_if_t*>& devices, bool listed);
  // An adapter the user chose in the Interface menu that cannot capture: why, on the status line.
  void iface_chosen(const pcap_if_t* device);
  std::string last_refused_;

  // Counts the status texts shown, so a late report can tell whether a newer one came.
  uint64_t status_serial_ = 0;
  uint64_t opens_status_serial_ = 0;

  std::mutex editors_lock_;
  std::vector<frm_network*> editors_;
  std::map<frm_network*, int> editors_busy_;
  std::vector<std::unique_ptr<frm_network>> retired_;
  std::vector<std::thread> loaders_;
};

// The About box: "About: " and the product title, its build stamp, one "OK" button.
void show_about_dialog(QWidget* parent = nullptr);

// Steps of the network-file loader, run on the GUI thread in the order posted; each is dropped
// when its row is gone.
void network_loader_post_editor_show(network_data* row);
void network_loader_post_update_summary(network_data* row);
void network_loader_post_view_apply(network_data* row, int32_t monitor_interval_ms, int64_t discover_duration_ms,
                                    double zoom, std::optional<QSize> size, std::optional<QPoint> scroll);
void network_view_apply(network_data* row, int32_t monitor_interval_ms, int64_t discover_duration_ms, double zoom,
                        std::optional<QSize> size, std::optional<QPoint> scroll);

// The program's main body.
int GuiMainFn_(orvane::shell::app& app);
