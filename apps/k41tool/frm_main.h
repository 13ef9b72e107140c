#pragma once
// The K41 configuration tool's one window: the top row (address, route, options), the
// configuration and tools tabs with their panels, the status bar, and the job engine that talks
// to the radio over UDP on a thread of its own.

#include "config/k41_config.h"
#include "config/k41_rules.h"
#include "link/k41_diag.h"
#include "link/k41_fwup.h"
#include "link/k41_packet.h"
#include "link/k41_waker.h"
#include "panels/k41_image.h"

#include "controls/eedit.h"
#include "controls/eoption.h"

#include <QMainWindow>
#include <QPalette>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCloseEvent;
class QComboBox;
class QPlainTextEdit;
class QGroupBox;
class QEventLoop;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;

namespace Upp {
class eArrayCtrl;
class eStaticText;
class eStatusBar;
class eTabCtrl;
}  // namespace Upp
namespace orvane::shell {
class app;
}

// Every period the jobs use, in microseconds unless named otherwise; tests shorten them.
struct k41_timing {
  int64_t caller_timeout_us = 15'000'000;     // the panels' retry time-out
  int64_t readback_timeout_us = 2'000'000;    // direct read-back after a write or reboot
  int64_t initial_pause_us = 15'000'000;      // the loop's pause length before any request
  int64_t remote_pause_us = 1'000'000;        // between the two reads through a remote route
  int64_t reset_pause_us = 5'000'000;         // reboot after "reset"
  int64_t write_pause_us = 6'000'000;         // reboot after a written configuration
  int64_t firmware_pause_us = 20'000'000;     // reboot after a firmware image
  int64_t firmware_readback_us = 120'000'000; // read-back tries after an install (a slow reboot)
  int64_t firmware_try_us = 15'000'000;       // one try of the bootloader exchange
  int64_t packet_timeout_us = 20'000'000;     // a firmware packet's answer
  int64_t pause_100ms_us = 100'000;
  int64_t pause_400ms_us = 400'000;
  int64_t pause_500ms_us = 500'000;
  int64_t pause_1000ms_us = 1'000'000;
  int close_poll_ms = 20;                     // closing waits for a running job this often
};

// One basic route form of the Routing panel (the Ethernet bridge form or the RF route form).
struct k41_route_form {
  std::vector<QWidget*> ctrls;  // everything the form puts on the page
  Upp::eStaticText* position = nullptr;
  Upp::eOption* rep_opt[3] = {};
  Upp::EditIntNotNull* rep_edit[3] = {};
  Upp::eStaticText* rep_prefix[3] = {};  // Ethernet form only
  Upp::EditIntNotNull* dest = nullptr;   // Ethernet: destination; RF: none
  Upp::eStaticText* dest_prefix = nullptr;
  Upp::EditIntNotNull* oct3 = nullptr;   // Ethernet only
  Upp::eStaticText* remote_prefix = nullptr;
  Upp::eStaticText* end_prefix = nullptr;
  Upp::EditIntNotNull* start = nullptr;
  Upp::EditIntNotNull* end = nullptr;    // Ethernet "through", RF "Stop"
  Upp::eOption* group_opt = nullptr;     // RF only
  Upp::EditIntNotNull* group = nullptr;  // RF only
  QPushButton* clear = nullptr;
  QPushButton* prev = nullptr;
  QPushButton* next = nullptr;
  QPushButton* free = nullptr;
};

// The statistics of one diagnostics row; held in the row's last cell, never drawn.
class diagnostic_stats : public QWidget, public k41_diag_counts {
 public:
  diagnostic_stats() = default;
  ~diagnostic_stats() override;
};

// Frameless look with a transparent base for cells and fields painted over row colours.
struct k41_look {
  QPalette palette;
  bool frame = false;
};

class frm_main : public QMainWindow, public k41_config_model {
  Q_OBJECT
 public:
  using udp_send_t = k41_udp_send_t;

  // One row of the route table; its cells are shown by the list, the row owns them.
  class route_t : public QWidget {
   public:
    route_t();
    ~route_t() override;
    Upp::EditIntNotNull row_number;
    Upp::EditIntNotNull repeater1;
    Upp::EditIntNotNull repeater2;
    Upp::EditIntNotNull repeater3;
    k41_look style;
  };

  // One row of the append table.
  class append_t : public QWidget {
   public:
    append_t();
    ~append_t() override;
    Upp::EditIntNotNull row_number;
    Upp::EditIntNotNull route_number;
    Upp::EditIntNotNull start_id;
    Upp::EditIntNotNull end_id;
    Upp::EditIntNotNull third_octet;
    Upp::eOption use_group;
    Upp::EditIntNotNull group_destination;
    k41_look style;
  };

  // The key record of a key list row: which key and descriptor the row shows. Never drawn.
  class radio_data_c : public QWidget {
   public:
    radio_data_c() = default;
    ~radio_data_c() override;
    int64_t min = 0;
    int64_t max = 0;
    int32_t type = 0;
    uint32_t flags = 0;
    std::string key;
    std::string value;
  };

  explicit frm_main(QWidget* parent = nullptr);
  ~frm_main() override;

  // ---- start-up and window ----
  void set_radio_ip(const char* ip);
  // Runs the window until it closes or Break ends its loop; the exit code.
  int Run();
  // Ends the loop without the close handler.
  void Break(int code);
  void menu_main(QMenuBar& bar);
  void menu_tools(QMenu& bar);
  void menu_help(QMenu& bar);
  void menu_about_action();
  void menu_console_action();
  void menu_exit_action();
  void cancel_action();
  // Shows "Status: %s" in the status bar.
  void show_status(const std::string& text);
  // Told every status text as shown (without the "Status: " prefix).
  std::function<void(const std::string&)> WhenStatus;
  QString status_text() const;

  // ---- job engine ----
  bool udp_run(int job, bool retry, int retries, int64_t timeout_us);
  int udp_open(udp_send_t& ctx);
  int udp_send(udp_send_t& ctx, const std::string& command, bool remote_form, bool route_form,
               const uint8_t* payload, int length);
  void udp_run_loop(udp_send_t& ctx, unsigned& waiting, int job, bool retry, int retries, int64_t timeout_us);
  void udp_job_step(udp_send_t& ctx, unsigned* waiting, int step, bool retry, int retry_count, int retry_limit,
                    int64_t retry_timeout_us);
  // Disables what a running job must keep the user from (on) and gives it back (off).
  void busy_state(int job, bool on);
  bool job_finished();

  // ---- panels (filled by their own issues) ----
  void pnl_config_init();
  void pnl_routing_basic_init();
  void pnl_config_advanced_init();
  void pnl_misc_init();
  void pnl_diagnostics_init();
  void pnl_k37compat_init();
  void pnl_murs_init();
  void pnl_murs_load();
  void tab_switch();
  void k37_set_action();
  void diag_row_show(int row, diagnostic_stats& s);
  diagnostic_stats* diag_record(int row);
  void diag_start_stop();
  void diag_clear_results();
  void diag_clear_all();
  void diag_remove();
  void diag_settings();
  void diag_add();
  void diag_save();
  void diag_selection_refresh();
  // Steps 21 to 28 of the link test.
  void diag_step(udp_send_t& ctx, unsigned* waiting, int step, bool retry, int64_t retry_timeout_us);

  void k37_train_action();
  void config_fill_wizard(int sdi);
  void config_fill_list();
  // Makes the controls of a key list row when the list first needs them.
  void config_make_list_row(int row);
  // The key list editor of an entry (null: the entry gets no row).
  static std::unique_ptr<QWidget> config_list_editor(const config_entry_t& e, int32_t model_id, QWidget* parent = nullptr);
  void config_show_address();
  void status_format(const char* format, double value);
  void advanced_view_select(Upp::eOption& option);
  // The General panel's handlers.
  void config_switch_action();
  void config_back_action();
  void config_next_action();
  void config_sdi_changed();
  void config_repeater_changed(int n);
  void config_plcproto_changed();
  void config_df1_changed();
  void config_rtu_action();
  void config_ascii_action();
  void config_fence_changed();
  // Reads the wizard's controls for the check.
  wizard_input config_wizard_input() const;
  void config_show_page(int page);
  int config_check_wizard();
  int config_store_list();
  void route_form_load(int index);
  void routing_show_view(int advanced);
  void update_remote_range_label();
  void routing_zero();
  void routing_clear_fields();
  int routing_next_free(int from);
  void routing_switch_action();
  void routing_prev_action();
  void routing_next_action();
  void routing_free_action();
  void routing_repeater_changed(k41_route_form& f, int n);
  // The Routing panel's address prefix labels from the four parts of `ip_addr`.
  void routing_show_address(const std::vector<std::string>& parts);
  void route_form_save();
  void misc_save();
  void misc_load();
  void misc_update();
  void misc_console();
  void misc_modbus();
  void misc_analyzer();
  // The "Read Config" and "Write Config" actions of the General panel.
  void config_read_action();
  void config_write_action();
  // The "Data Interface:" index of the General panel.
  int data_interface_index() const;

  // ---- route and append rows ----
  void route_tables_columns();
  route_t& route_row_create();
  append_t& append_row_create();
  route_t* route_row(int row);
  append_t* append_row(int row);
  void tables_fill(const k41_table_rows& rows);
  k41_table_rows tables_read();

  // ---- members, in the order they are built ----
  std::thread job_thread;
  std::mutex job_lock;
  int cancel_value = 0;
  bool finished = true;
  std::mutex deferred_lock;
  int deferred_step = 0;
  int64_t deferred_pause = 0;
  std::string title = "Orvane K41NB config Utility";
  QMenuBar* menu_bar = nullptr;
  Upp::eStatusBar* status_bar = nullptr;
  Upp::eOption* opt_local_ip = nullptr;
  Upp::EditIP* edit_ip = nullptr;
  Upp::eOption* opt_remote = nullptr;
  Upp::EditRoute* edit_route = nullptr;
  Upp::eOption* opt_append_route = nullptr;
  QPushButton* btn_cancel = nullptr;
  Upp::eTabCtrl* tab_main = nullptr;
  Upp::eTabCtrl* tab_config = nullptr;
  int last_tab_index = 0;
  Upp::eTabCtrl* tab_tools = nullptr;

  // General panel state.
  int config_mode = 0;
  int config_page = 0;
  bool config_filling = false;
  int config_last_sdi = -1;
  QWidget* pnl_config = nullptr;
  QPushButton* btn_config_switch = nullptr;
  QPushButton* btn_config_read = nullptr;
  QPushButton* btn_config_back = nullptr;
  QPushButton* btn_config_next = nullptr;
  QPushButton* btn_config_write = nullptr;
  // Page 0.
  Upp::eStaticText* lbl_sdi = nullptr;
  QComboBox* drop_sdi = nullptr;
  Upp::eStaticText* lbl_address = nullptr;
  Upp::EditStringNotNull* edit_address = nullptr;
  Upp::eStaticText* lbl_address_hint = nullptr;
  Upp::eStaticText* lbl_frequency = nullptr;
  Upp::EditDoubleNotNull* edit_frequency = nullptr;
  Upp::eStaticText* lbl_mhz = nullptr;
  Upp::eStaticText* lbl_repeater[3] = {};
  Upp::eOption* opt_repeater[3] = {};
  Upp::EditIntNotNull* edit_repeater[3] = {};
  Upp::eStaticText* lbl_destination = nullptr;
  Upp::EditIntNotNull* edit_destination = nullptr;
  Upp::eStaticText* lbl_destination_hint = nullptr;
  // Page 1.
  Upp::eStaticText* lbl_encrypt1 = nullptr;
  Upp::eOption* opt_encrypt1 = nullptr;
  Upp::eStaticText* lbl_passp1 = nullptr;
  Upp::EditStringNotNull* edit_passp1 = nullptr;
  Upp::eStaticText* lbl_keepalive = nullptr;
  Upp::eOption* opt_keepalive = nullptr;
  Upp::eStaticText* lbl_arp = nullptr;
  Upp::eOption* opt_arp = nullptr;
  // Page 2.
  Upp::eStaticText* lbl_baud = nullptr;
  QComboBox* drop_baud = nullptr;
  Upp::eStaticText* lbl_databits = nullptr;
  QComboBox* drop_databits = nullptr;
  Upp::eStaticText* lbl_stopbits = nullptr;
  QComboBox* drop_stopbits = nullptr;
  Upp::eStaticText* lbl_parity = nullptr;
  QComboBox* drop_parity = nullptr;
  // Page 3.
  Upp::eStaticText* lbl_plcproto = nullptr;
  QComboBox* drop_plcproto = nullptr;
  QGroupBox* box_df1 = nullptr;
  QComboBox* drop_df1 = nullptr;
  QGroupBox* box_modbus = nullptr;
  Upp::eOption* opt_rtu = nullptr;
  Upp::eOption* opt_ascii = nullptr;
  Upp::eStaticText* lbl_plc_note = nullptr;
  QGroupBox* box_squared = nullptr;
  QWidget* pnl_squared = nullptr;
  Upp::eStaticText* lbl_fence = nullptr;
  Upp::EditIntNotNull* edit_fence = nullptr;
  Upp::eStaticText* lbl_fence_note[2] = {};
  Upp::eStaticText* lbl_range[5] = {};
  Upp::eStaticText* lbl_range_low[5] = {};
  Upp::eStaticText* lbl_range_sep[5] = {};
  Upp::eStaticText* lbl_range_high[5] = {};
  // Page 4.
  Upp::eStaticText* lbl_retries = nullptr;
  Upp::EditIntNotNull* edit_retries = nullptr;
  Upp::eStaticText* lbl_encrypt4 = nullptr;
  Upp::eOption* opt_encrypt4 = nullptr;
  Upp::eStaticText* lbl_passp4 = nullptr;
  Upp::EditStringNotNull* edit_passp4 = nullptr;
  // Advanced form: the view options, the two buttons and the key list.
  Upp::eOption* opt_view[9] = {};
  QPushButton* btn_reset_unit = nullptr;
  QPushButton* btn_factory = nullptr;
  Upp::eArrayCtrl* advanced_list = nullptr;
  // What each key list row is made from (by row): the entry and the model as the fill saw them, and
  // the value its record holds, kept by the store while the row has no controls yet.
  struct list_row_t {
    config_entry_t entry;
    int32_t model_id = 0;
    std::string value;
    // A store read the row's editor (made off the list) into value: it would read the same again.
    bool settled = false;
  };
  std::vector<list_row_t> list_rows;
  // Routing panel.
  QWidget* pnl_routing = nullptr;
  Upp::eArrayCtrl* route_table = nullptr;
  Upp::eArrayCtrl* append_table = nullptr;
  int route_index = 0;
  int routing_advanced = 0;
  Upp::eOption* sync_lists = nullptr;
  QWidget* routing_splitter = nullptr;
  QPushButton* btn_routing_switch = nullptr;
  QPushButton* btn_routing_zero = nullptr;
  QPushButton* btn_routing_read = nullptr;
  QPushButton* btn_routing_write = nullptr;
  k41_route_form eth_form;
  k41_route_form rf_form;
  Upp::eStaticText* lbl_eth_heading = nullptr;
  // Tools and the other configuration panels.
  QWidget* pnl_misc = nullptr;
  QPushButton* btn_misc[6] = {};
  Upp::eStaticText* lbl_misc_hint[6] = {};
  // Starts another program with its arguments (replaced by tests; by default the suite's launcher).
  std::function<void(const std::string& program, const std::vector<std::string>& args)> launcher;
  QWidget* pnl_diagnostics = nullptr;
  Upp::eArrayCtrl* diag_table = nullptr;
  QPushButton* btn_diag_add = nullptr;
  QPushButton* btn_diag_remove = nullptr;
  QPushButton* btn_diag_clear_all = nullptr;
  QPushButton* btn_diag_clear = nullptr;
  QPushButton* btn_diag_save = nullptr;
  Upp::eStaticText* lbl_diag_bytes = nullptr;
  Upp::WithSpin<int, Upp::EditIntNotNull>* edit_diag_bytes = nullptr;
  QPushButton* btn_diag_settings = nullptr;
  QPushButton* btn_diag_start = nullptr;
  // The state of a link test run.
  int diag_row = 0;
  int diag_pass = 0;
  int diag_iterations = 100;
  bool diag_infinite = true;
  bool diag_baseline = false;
  uint8_t diag_last_counter = 0;
  uint8_t diag_latest_counter = 0;
  // The link test's request in flight; the job thread's alone while a run is on.
  k41_diag_ledger diag_ledger;
  // Where "Save Results" last wrote.
  std::string diag_results_path;
  QWidget* pnl_k37compat = nullptr;
  QWidget* pnl_murs = nullptr;
  // MURS panel.
  Upp::eOption* opt_murs_mode = nullptr;
  QComboBox* drop_murs_chan = nullptr;
  // K37 compatibility panel.
  Upp::eOption* opt_k37_on = nullptr;
  Upp::eOption* opt_k37_off = nullptr;
  QPushButton* btn_k37_set = nullptr;
  Upp::EditIntNotNull* edit_k37_remote = nullptr;
  QPushButton* btn_k37_train = nullptr;
  Upp::EditInt* edit_k37_low = nullptr;
  Upp::EditInt* edit_k37_high = nullptr;
  Upp::EditInt* edit_k37_final = nullptr;
  QPlainTextEdit* k37_log = nullptr;

  k41_look edit_style;
  k41_look droplist_style;
  QWidget* console_window = nullptr;
  bool console_shown = false;
  std::string script_load_path;
  std::string script_save_path;
  std::string update_image_path;

  // The firmware transfer of the update job, and whether an event asked to free it.
  k41_fwup_t fwup;
  std::atomic<bool> fwup_release{false};
  // The transfer's events: statuses, ending the transfer, the reboot pause (job or sender thread).
  void fwup_event(int type, int kind, double value);

  k41_timing timing;
  // The panels' fields that refuse empty text; closing the window lifts that requirement.
  std::vector<std::function<void()>> not_null_clearers;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  struct run_state;
  void job_body(int job, bool retry, int retries, int64_t timeout_us);
  // Runs fn on the GUI thread and waits until it ran (true), was dropped or the job was cancelled.
  bool gui_section(std::function<void()> fn);
  template <class T>
  std::optional<T> gui_value(std::function<T()> fn) {
    auto out = std::make_shared<std::optional<T>>();
    if (!gui_section([out, fn = std::move(fn)] { *out = fn(); })) return std::nullopt;
    return std::move(*out);
  }
  // Shown without waiting; also printed to the console when asked.
  void post_status(const std::string& text, bool print = false);
  void post(std::function<void()> fn);
  int read_cancel();
  void request_deferred(int step, int64_t pause_us);
  void step_status(unsigned* waiting, int step, const std::string& prefix, const std::string& text);
  void handle_answer(udp_send_t& ctx, unsigned& waiting, run_state& st, const uint8_t* data, std::size_t length);
  void run_step_now(udp_send_t& ctx, unsigned& waiting, run_state& st, int step);
  // Steps 8 to 20: the K37 setting and the deviation training.
  void k37_step(udp_send_t& ctx, unsigned* waiting, int step, const std::string& prefix);
  void k37_answer(udp_send_t& ctx, unsigned& waiting, run_state& st, const uint8_t* data, std::size_t length);
  void diag_answer(udp_send_t& ctx, unsigned& waiting, run_state& st, const uint8_t* data, std::size_t length);
  void diag_advance(udp_send_t& ctx, unsigned& waiting, run_state& st);
  // Job step 7: the image read and handed to the bootloader transfer.
  void firmware_start(udp_send_t& ctx, unsigned* waiting);
  // Waits for the running job to end, then runs then() (closing or breaking the loop).
  void finish_job_then(std::function<void()> then);
  void build_top_row(QWidget* central);
  void build_status_bar();

  // Tab pages stay their owner's (the tab control hands them back when it goes): the window
  // deletes them, pages before the tab controls that show them.
  template <class W>
  W* own(W* w) {
    owned_pages_.push_back(w);
    return w;
  }
  std::vector<QWidget*> owned_pages_;
  // Controls off the General panel wait here, so only what is on it counts for the close checks.
  QWidget* config_shelf_ = nullptr;
  QWidget* routing_shelf_ = nullptr;
  int routing_form_kind_ = -1;  // the basic form last shown: 0 RF, 1 Ethernet
  std::vector<QWidget*> config_page_ctrls(int page) const;
  void config_panel_clear();
  void config_panel_add(QWidget* w);
  std::shared_ptr<k41_waker> waker_;
  QEventLoop* loop_ = nullptr;
  QTimer* close_timer_ = nullptr;
  std::function<void()> after_job_;
  bool closing_ = false;
};

// The program's main body on the shell.
int GuiMainFn_(orvane::shell::app& app);
