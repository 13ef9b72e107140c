#pragma once
// The window in which one network is edited. It owns the network's radios, peer links and
// history and all state of the batches that run against the radios. Every network row of the
// main window owns one, for the row's whole life; closing the window only hides it.
//
// Threads: the GUI thread (actions, painting, timers, posted steps), the main window's frame
// workers (answer handlers), the transfers' timer threads (whose callbacks reach the GUI thread
// through the window's sink) and any thread that asks for a repaint. The editing lock guards the
// model and the batch lists; each transfer list has its own lock, always taken inside the
// editing lock when both are needed.

#include "editor/canvas_box.h"
#include "console/frm_console.h"
#include "editor/frm_legend.h"
#include "link/conninfo.h"
#include "link/discover_get_config.h"
#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"
#include "link/eanswer.h"
#include "link/epacket.h"
#include "model/history.h"
#include "model/list_util.h"
#include "model/network_file.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "radio/eradiodetails.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class QMenu;
class QMenuBar;
class QPainter;
class QTimer;
class frm_main;
class frm_network;
struct config_write_t;
class nm_image_list;
class network_data;
namespace Upp {
class eStatusBar;
}

// Moves item to position index of the list (also when it was not listed); nothing when index is
// past the end, index 0 excepted.
void radio_list_move_to(std::vector<radio_t*>& list, radio_t* item, unsigned index);
void peerlink_list_move_to(std::vector<peerlink_t*>& list, peerlink_t* item, unsigned index);

// The editor's image list: the same five images as the main window's.
const nm_image_list& frm_network_images();

// Mouse events and key flags of the original toolkit, which the dispatcher reads.
inline constexpr int EV_MOUSEENTER = 0x10, EV_MOUSEMOVE = 0x20, EV_MOUSELEAVE = 0x30, EV_CURSORIMAGE = 0x40,
                     EV_MOUSEWHEEL = 0x50, EV_DOWN = 0x80, EV_UP = 0x90, EV_DOUBLE = 0xA0, EV_REPEAT = 0xB0,
                     EV_DRAG = 0xC0, EV_HOLD = 0xD0, EV_TRIPLE = 0xE0;
inline constexpr uint32_t K_MOUSEMIDDLE = 0x2, K_MOUSERIGHT = 0x4, K_MOUSELEFT = 0x8, K_MOUSEDOUBLE = 0x10,
                          K_MOUSETRIPLE = 0x20, K_CTRL = 0x400000, K_SHIFT = 0x800000, K_ALT = 0x1000000,
                          K_KEYUP = 0x4000000;
inline constexpr uint32_t K_PAGEUP = 0x200021, K_PAGEDOWN = 0x200022, K_END = 0x200023, K_HOME = 0x200024,
                          K_LEFT = 0x200025, K_UP = 0x200026, K_RIGHT = 0x200027, K_DOWN = 0x200028;

// One record of the editor's event queue; the poster allocates it, reads result and text after
// posting, and frees it.
struct event_t {
  std::string text;
  bool result = true;
  bool done = false;
  std::function<void(event_t*)> handler;
};

struct radio_index_t {
  std::string key_id;
  radio_t* radio = nullptr;
};

// The canvas: the scroll area whose bars never hide; its viewport shows the page of the canvas.
class frm_network_canvas : public QAbstractScrollArea {
 public:
  explicit frm_network_canvas(frm_network& owner);
  void page_set(QSize page);
  void total_set(QSize total);
  QSize page() const { return page_; }
  QSize total() const { return total_; }
  int x() const;
  int y() const;
  void scroll_to(int x, int y);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ranges_update();
  frm_network& owner_;
  QSize page_;
  QSize total_;
  QPoint press_at_;
  bool drag_sent_ = false;
  QElapsedTimer double_timer_;
};

class frm_network : public QMainWindow {
 public:
  frm_network(frm_main* main_window, network_data* network_row);
  ~frm_network() override;
  frm_network(const frm_network&) = delete;
  frm_network& operator=(const frm_network&) = delete;

  // ---- painting and mouse editing ----
  void Paint(QPainter& p);
  QImage MouseEvent(int event, QPoint p, int zdelta, uint32_t keyflags);
  void MouseEnter(QPoint p, uint32_t keyflags);
  void MouseMove(QPoint p, uint32_t keyflags);
  void MouseWheel(QPoint p, int zdelta, uint32_t keyflags);
  void MouseLeave();
  bool Key(uint32_t key, int count);
  void Layout();
  virtual void MouseClicked(QPoint p, unsigned long keyflags, unsigned buttons, int clicks);
  virtual void MouseReleased(QPoint p, unsigned long keyflags, unsigned buttons);
  virtual void MouseDrag(QPoint p, unsigned long keyflags, unsigned buttons);
  radio_t* radio_under_mouse() const;
  peerlink_t* peerlink_under_mouse() const;
  QPointF mouse_canvas_point() const;
  void _mouseShowRadioSummaryIcon();
  void cancel_get_configs();
  void cancel_put_configs();
  void cancel_swupdates();
  void cancel_discovery();
  void cancel_reboot();
  void _radios_keep_in_bounds(std::vector<radio_index_t>& list);
  void _radios_keep_in_bounds(std::vector<radio_t*>& list);
  void menu_select_all_radios_action();
  void menu_select_all_peer_links_action();
  // The radio and link popups; their menus come with the editor menus.
  virtual void pmenu_radio(QMenu& bar, bool single);
  virtual void pmenu_peerlink(QMenu& bar, int flags);
  // Watches radios restart after a send or update.
  void _reboot_wait_start();
  // ---- the network file ----
  void menu_save_network_action();
  // The model as the network file holds it.
  network_file_content_t network_file_content();

  // ---- find, origin, snapshot ----
  void menu_find_action();
  void menu_find_next_action();
  void menu_origin_action();
  void menu_snapshot_action();
  // Makes the radio the only selected one and centres it (the caller holds the editing lock).
  void radio_select_only(radio_t* radio);
  // The snapshot of the whole network at full scale, or at 1/shrink of it when a full-size image
  // would pass the memory bound; a null image when it cannot be allocated.
  QImage snapshot_image(int* shrink = nullptr);

  // The view point of the mouse as the last mouse event gave it.
  QPoint mouse_at;

  // ---- editing lock ----
  void _editing_lock(const char* action, int site);
  void _editing_unlock(const char* action, int site);
  // Takes the lock only when it is free; a try by the thread that holds it fails.
  bool _editing_try_lock(const char* action, int site);
  bool _editing_is_locked(int site, bool print);
  // Which transfer lists hold transfers, each read under its own lock (frame workers erase from
  // them); the caller holds no list lock.
  struct batch_lists_t {
    bool get = false, put = false, swupdate = false;
    bool any() const { return get || put || swupdate; }
  };
  batch_lists_t batch_lists();
  // Whether a get, send or firmware batch is running.
  bool batch_running() { return batch_lists().any(); }
  // After one batch, phase or wait ended: the busy state (and box) of what still runs, else idle.
  // The caller holds no list lock.
  void busy_settle();
  // Why a send of these radios cannot start now (their settings are being read, sent or updated,
  // or they restart after a send or update); empty when it can.
  std::string send_refusal(const std::vector<radio_t*>& radios);
  // Whether the calling thread holds the editing lock.
  bool editing_held_here() const;
  // GUI-thread work that can run inside a nested event loop (posted steps, time callbacks,
  // transfer callback steps): runs fn under the editing lock, or, while the GUI thread itself
  // holds the lock, parks it and runs it, in order, after the GUI thread released the lock.
  void editing_run(const char* action, int site, std::function<void()> fn);
  // Runs a modal dialog (anything with an event loop of its own) with the editing lock let go when
  // the calling thread holds it, so that answers, time callbacks and other threads that need the
  // lock go on meanwhile; the lock is held again when it returns. The model may have changed in
  // between: the caller checks the radios and links it kept before it uses them again.
  template <class F>
  auto editing_released(const char* action, int site, F&& dialog) -> decltype(dialog()) {
    struct relock {
      frm_network* e;
      const char* action;
      int site;
      ~relock() {
        if (e) e->_editing_lock(action, site);
      }
    };
    const bool held = editing_held_here();
    if (held) _editing_unlock(action, site);
    relock again{held ? this : nullptr, action, site};
    return std::forward<F>(dialog)();
  }

  // ---- refresh ----
  void start_refresh();
  void _Refresh();

  // ---- status line ----
  void status_set(const char* text);
  // Stores the writes as one unit; on a refusal nothing is stored, the status line names it and
  // the answer is false. `check_only` stores nothing either way.
  bool config_writes_store(const std::vector<config_write_t>& writes, bool check_only = false);
  void status_format(const char* format, const char* argument);
  void transfer_error_show(int kind, int step);
  // A transfer's request the system refused: on this window's status line and the main window's.
  void transfer_refused_show(const std::string& what);

  // ---- event queue ----
  bool event_post(event_t* event);

  // ---- open state ----
  void mark_open(bool fetch);
  bool is_open() const { return open; }
  void open_flag_clear() { open = false; }
  void configs_fetch_all(bool force);
  std::vector<radio_t*> radios_by_hops();

  // ---- network level ----
  void network_clear();
  void get_transfers_stop();
  void put_transfers_stop();
  void swupdate_transfers_stop();
  void network_global_set(const orvane::eradiodetails* details);
  void history_reset();

  // ---- menu actions kept here ----
  void menu_new_network_action();
  void menu_open_network_action();
  void menu_exit_network_action();
  void menu_exit_application_action();
  // Help > Console: shows the console a moment later (the menu closes first), or raises it.
  void menu_console_action();
  // The menu bar: titles enabled by the state at install; each submenu is filled again as it opens.
  virtual void menu_main(QMenuBar& bar);
  void menu_file(QMenu& bar);
  void menu_view(QMenu& bar);
  void menu_edit(QMenu& bar);
  void menu_radio(QMenu& bar);
  void menu_networks(QMenu& bar);
  void menu_monitoring(QMenu& bar);
  void menu_settings(QMenu& bar);
  void menu_help(QMenu& bar);
  void pmenu_radio_bulk(QMenu& bar);
  void pmenu_radio_sendto(QMenu& bar);
  void pmenu_peerlink_bulk(QMenu& bar);
  void menu_toggler_monitor_action();
  void menu_setup_monitoring_action();
  void menu_discovery_duration_action();
  void menu_legend_action();
  void menu_about_action();
  void pmenu_radio_delete();
  void timer_monitor_callback();
  // The selected radios farthest first; equal hop counts keep their selection order.
  std::vector<radio_t*> _selected_radios_by_hops();
  void history_pending_rollback();

  // ---- status boxes ----
  void box_place(canvas_box_t& box);
  void paint_monitoring_badge(QPainter& p);
  void paint_progress_get(QPainter& p);
  void paint_progress_put(QPainter& p);
  void paint_progress_swupdate(QPainter& p);
  void paint_loading_box(QPainter& p);
  void paint_discovering_box(QPainter& p);
  void paint_rebooting_box(QPainter& p);
  // The whole diagram at scroll position (sx, sy); the window passes its scroll position, zoom on,
  // culling on and its background.
  void draw_network(QPainter& w, int sx, int sy, bool apply_zoom, bool draw_all, const QColor& background);
  // The scale draw_network paints at without the zoom: 1, less for a snapshot too large for one
  // full-size image.
  double snapshot_scale = 1.0;

  // ---- coordinates ----
  QPointF view_to_canvas(QPoint p) const;
  QPoint mouse_position() const;
  QRectF mouse_pick_rect() const;
  bool mouse_hits(const radio_t* radio) const;
  radio_t* radio_at_mouse(const radio_t* except) const;
  void radios_deselect_except(radio_t* keep);
  void peerlinks_deselect_except(peerlink_t* keep);
  bool summary_cancel();

  // ---- radio membership and link upkeep ----
  // A discovered radio: updates the radio it matches (by key, then by "eth0_mac") or adds it.
  void radio_add(orvane::eradiodetails* details);
  // A radio read from a network file, with its configuration text and position; the links are
  // made again unless `links` is off (a load makes them once per step of radios). The answer is
  // the error text when the stored configuration did not restore (the radio keeps the text).
  std::string radio_add(orvane::eradiodetails* details, const std::string& config_text, int x, int y, bool dummy,
                        bool links = true);
  bool raido_exists(const orvane::eradiodetails* details);
  std::vector<radio_index_t>::iterator radio_index_find(const std::string& key_id);
  void radio_remove(radio_t* radio, bool destroy);
  void radio_remove_unlocked(radio_t* radio, bool destroy);
  // Whether the radio is one of the network's now (a radio the history holds is not).
  bool radio_member(const radio_t* radio) const;
  // A radio leaving the network leaves the waiting lists, the selection and the batches with it
  // (the caller holds the editing lock): no list keeps a radio the history may free.
  void radio_leave_lists(radio_t* radio);
  void history_pending_add(historyentry_t* entry);
  void history_pending_push();
  void menu_delete_selected_items_action();
  void menu_undo_action();
  void menu_redo_action();
  void _update_links();
  void _peerlinks_rebuild(const std::string& iface);
  void _update_broken_links(bool save);
  void _elect_root_radio(bool save);
  bool peerlink_add(radio_t* first, radio_t* second, uint64_t mac, const std::string& iface, event_t* event);
  bool peerlink_delete(peerlink_t* link);
  bool peerlinks_remove_radio(radio_t* radio);
  void menu_edit_selected_item_action();
  void pmenu_radio_edit();
  void pmenu_peerlink_edit();
  // What finds a link again after a link rebuild replaced the list: its two MACs, else its radios.
  struct peerlink_ident_t {
    const radio_t* radio1 = nullptr;
    const radio_t* radio2 = nullptr;
    uint64_t mac1 = 0;
    uint64_t mac2 = 0;
    std::string iface;
  };
  static peerlink_ident_t peerlink_ident(const peerlink_t* link);
  peerlink_t* peerlink_find_again(const peerlink_ident_t& ident);
  void _update_linking_blocked(radio_t* radio);
  void radio_auto_place(radio_t* radio, int n);
  void menu_auto_place_radios_action();
  // Whether a radio can be adopted by another network (it has an "active" database); shows the
  // error when not. The "Send To" action asks before it takes the radio out of this network.
  bool radio_move_ready(radio_t* radio);
  void radio_move(radio_t* radio);
  // Posts the update of the network row's summary and of the main window's list.
  void summary_update_post();

  // ---- filled by monitoring ----
  virtual bool peerinfos_add(const orvane::peer_list_t* list);

  // ---- configuration batches: get and send one radio after the other ----
  void menu_get_selected_radios_settings_action();
  void menu_send_settings_to_selected_radios_action();
  virtual void _network_get_configs_add(std::vector<radio_t*> radios, bool force);
  void _network_get_configs_start();
  void _network_get_configs_step(radio_t* radio);
  void _network_put_configs_add(std::vector<radio_t*> radios, bool pacing);
  void _network_put_configs_start();
  void _network_put_configs_step(radio_t* radio);
  // Answers of the radios, offered by the frame workers to one list each; true when taken.
  virtual bool get_config_handler(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length);
  virtual bool put_config_handler(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length);
  virtual bool swupdates_handler(orvane::conninfo_t* connection, const uint8_t* payload, uint32_t length);
  // A received configuration body stored in the radio and its flags set; the failure's status
  // text, or empty; warning (when given) names the values the store refused. No window is touched.
  static std::string config_receive(radio_t* radio, const uint8_t* bytes, size_t size,
                                    std::string* warning = nullptr);
  // The same, then the status and the links (the caller holds the editing lock).
  void config_received(radio_t* radio, const uint8_t* bytes, size_t size);
  // Called with every transfer a batch creates, before it starts (tests shorten its periods).
  std::function<void(orvane::discover_get_config&)> when_get_transfer;
  std::function<void(orvane::discover_put_config&)> when_put_transfer;
  // A send batch's transfers run (until its reboot wait or its Cancel); its steps act only then.
  bool put_batch_running = false;
  // Bumped by network_clear: steps that transfers posted for radios of before are dropped.
  std::atomic<uint64_t> batch_generation{0};

  // ---- batch discovery and reboot wait ----
  void menu_discover_action();
  void _discover_queue_add(std::vector<radio_t*> radios);
  bool _discover_run(std::function<void()> done);
  void timer_discover_callback();
  void timer_transfer_reboot_callback();

  // ---- radio operations: bulk edits, global settings, conversion, launches, firmware update,
  // factory default, monitoring, export, new radios ----
  void pmenu_radio_bulk_vdl_settings();
  void pmenu_radio_bulk_beacon_settings();
  void pmenu_peerlink_disable();
  void pmenu_peerlink_delete();
  void pmenu_peerlink_bulk_edit();
  void pmenu_peerlink_bulk_throttling();
  void menu_global_action();
  void menu_toggler_vintro_direct_link_allow_linking();
  void menu_convert_serial_or_dummy_radio_action();
  void pmenu_radio_open_browser();
  void pmenu_radio_open_browser_secure();
  void pmenu_radio_throughput();
  void menu_firmware_update_selected_radios_action();
  void _network_swupdates_add(std::vector<radio_t*> radios, bool pacing, std::string image);
  void _network_swupdates_start();
  void _network_swupdates_step(radio_t* radio);
  void menu_factory_default_selected_radios_action();
  // The step the monitoring menu item hands to _discover_run: switches monitoring on or off.
  void monitoring_toggle();
  void menu_export_configurations_action();
  void menu_new_radio_action();
  void menu_new_dummy_radio_action();
  void radio_create(int model_key, int number, bool dummy);
  // The OK/Cancel question after "Radio already exists"; on OK the radio is selected and centred.
  void radio_goto_prompt(radio_t* radio);
  // Largest firmware image accepted, in bytes (the update request's size field is 32 bits).
  uint64_t firmware_image_max = 256ull << 20;

  // ---- time callbacks: one single-shot timer per identity, owned by the window ----
  void time_callback_set(const void* id, int ms, std::function<void()> fn);
  void time_callback_kill(const void* id);
  bool time_callback_armed(const void* id) const;
  // Runs fn on the GUI thread after what is queued there; dropped when the window is gone.
  void post_callback(std::function<void()> fn);

  // ---- transfers ----
  // The sink every transfer of this window reports through: its callbacks run, in order, on the
  // GUI thread, and do nothing once the window is gone.
  orvane::callback_sink transfer_sink();
  // Deletes a transfer taken out of its list: after the callbacks it already queued (so a
  // finished get still delivers its data), or at once while the window is being destroyed.
  template <class T>
  void transfer_release(T* transfer) {
    if (!transfer) return;
    if (destroying_) {
      delete transfer;
      return;
    }
    std::shared_ptr<T> hold(transfer);
    post_callback([hold] {});
  }
  // Cancel of a send or update batch: a radio never reached gets back what queueing took; one
  // reached takes reached(radio, transfer)'s flags and waits for its restart; a started transfer
  // is aborted and the radio told.
  template <class T, class Reached>
  void cancel_batch(std::mutex& lock, std::vector<T*>& transfers, uint32_t group, Reached reached) {
    {
      std::lock_guard<std::mutex> hold(lock);
      for (T* t : transfers) {
        auto* r = static_cast<radio_t*>(t->user);
        if (r && !t->active && !t->done) {
          radio_flags_give_back(r, group);
        } else if (r) {
          reached(r, *t);
          back_unless_there(reboot_radios, r);
        }
        if (t->active && !t->done) t->abort(true, true);
        transfer_release(t);
      }
      transfers.clear();
    }
    if (reboot_radios.empty()) busy_settle();
    else _reboot_wait_start();
  }

  // ---- members ----
  std::vector<QColor> palette;
  frm_main* main_window;
  network_data* network_row;
  frm_legend legend;
  frm_console console;
  history_t history;
  std::vector<historyentry_t*> history_pending;
  std::vector<radio_index_t> radio_index;
  std::vector<radio_t*> radios;
  std::vector<radio_t*> radios_selected;
  std::vector<peerlink_t*> peerlinks;
  std::vector<peerlink_t*> peerlinks_selected;
  std::vector<event_t*> events;
  std::unordered_map<radio_t*, radio_t*> removed_radios;
  std::unordered_map<peerlink_t*, peerlink_t*> removed_peerlinks;
  QPoint place_center = {0, 0};
  std::function<void(orvane::conninfo_t*, orvane::epacket*)> when_send;
  std::function<void()> when_open_network;
  std::function<void(bool)> when_new_network;
  std::function<void()> when_exit;
  std::function<void(event_t*)> on_radio_delete;
  std::function<void(event_t*)> on_peerlink_delete;
  std::function<void(std::vector<std::pair<std::string, network_data*>>&)> when_networks;
  std::function<void(std::string)> when_network_show;
  // The main window's close handler (the window's close box).
  std::function<void()> when_close;
  bool monitoring = false;
  int busy_kind = 0;
  std::atomic<int> load_count{0};
  int model_kinds = 0;
  std::map<int, std::string> model_choices;
  orvane::eradiodetails global_details;
  std::mutex paint_lock;
  std::mutex editing_lock;
  std::mutex get_lock;
  std::mutex put_lock;
  std::mutex swupdate_lock;
  std::atomic<int> refresh_pending{0};
  uint32_t mouse_state = 0;
  QSize canvas_size = {32767, 32767};
  bool popup_open = false;
  QMenuBar* menu = nullptr;
  frm_network_canvas* scroll = nullptr;
  Upp::eStatusBar* status_bar = nullptr;
  int reboot_poll_ms = 1000;
  bool vdl_allow_linking = false;
  int monitor_interval_ms = 30000;
  int64_t discover_duration_ms = 10000;
  int discover_poll_ms = 1000;
  int64_t discover_deadline = 0;
  std::function<void()> discover_done;
  double zoom = 1.0;
  int hit_size = 12;
  bool paint_all = false;
  bool paint_zoomed = true;
  QPointF select_from = {0, 0};
  QPointF select_to = {0, 0};
  QPointF pan_from = {0, 0};
  bool selecting = false;
  bool panning = false;
  bool summary_pending = false;
  int64_t hover_since = 0;
  int64_t hover_delay_ms = 200;
  progress_box_t progress_get;
  canvas_box_t box_loading;
  canvas_box_t box_discovering;
  progress_box_t progress_put;
  progress_box_t progress_swupdate;
  canvas_box_t box_rebooting;
  std::vector<radio_t*> reboot_radios;
  std::vector<radio_t*> discover_radios;
  std::vector<orvane::discover_get_config*> get_transfers;
  std::vector<orvane::discover_put_config*> put_transfers;
  std::vector<orvane::discover_put_swupdate*> swupdate_transfers;
  bool fetched = false;
  bool open = false;
  std::string export_dir;
  std::string firmware_file;
  std::string network_file;
  std::string snapshot_file;
  int64_t dummy_mac_base = 0x030000000000ll;
  std::atomic<bool> lock_traced{false};
  std::atomic<const char*> lock_holder{nullptr};
  std::atomic<int> lock_holder_site{-1};

  // Failed tries of the editing lock between two pairs of trace lines.
  int lock_trace_tries = 2000;
  // The next discovery phase ends a time-out without a word (a plain "Discover").
  bool discover_quiet = false;
  // Repaints that refresh requests have asked for (a burst between two paints asks once).
  std::atomic<uint64_t> refresh_posts{0};

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // The delete handlers behind on_peerlink_delete and on_radio_delete.
  void peerlinks_delete_selected(event_t* event);
  void radios_delete_selected(event_t* event);
  bool peerlink_rows_remove(peerlink_t* link);
  bool radio_ready(radio_t* radio, int site);
  void parked_drain();
  void lock_taken(const char* action, int site);
  bool on_gui_thread() const;

  std::atomic<std::thread::id> lock_owner_{};
  struct parked_work_t {
    const char* action;
    int site;
    std::function<void()> fn;
  };
  std::deque<parked_work_t> parked_;  // GUI thread only
  bool drain_posted_ = false;
  std::map<const void*, QTimer*> timers_;
  bool destroying_ = false;
};
