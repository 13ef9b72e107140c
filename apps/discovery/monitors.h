#pragma once
// The Status Monitor and RSSI Monitor windows and the polls behind their rows.
#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "link/conninfo.h"
#include "link/epacket.h"
#include "link/transfer_common.h"
#include "monitor_list.h"
#include "poll_answers.h"

class QLabel;
class QPushButton;
namespace Upp {
class eArrayCtrl;
class eProgress;
}  // namespace Upp

// What both monitor windows share: the list, "Remove All" and rows of six widgets.
class frm_tracker_poll : public QDialog {
  Q_OBJECT
 public:
  class poll_row : public QWidget {
   public:
    poll_row(const orvane::conninfo_t& conn, const std::string& display_name, bool status_row);
    ~poll_row() override;
    bool matches(const orvane::conninfo_t& c) const { return connection == c; }
    void press_remove();

    std::string key;
    orvane::conninfo_t connection;
    std::unique_ptr<QLabel> name_label;
    std::unique_ptr<QLabel> signal_label;
    std::unique_ptr<Upp::eProgress> signal_bar;
    std::unique_ptr<QLabel> status_label;
    std::unique_ptr<QLabel> info_label;
    std::unique_ptr<QPushButton> remove_button;
    std::function<void()> on_remove;
    // The Remove button's action.
    std::function<void()> WhenRemove;
  };

  frm_tracker_poll(const char* title, const std::array<int, 7>& widths, QWidget* parent);
  int add_row(poll_row* row);
  void remove_row(poll_row* row);
  bool has_row(const orvane::conninfo_t& conn) const;
  void remove_all();
  int row_count() const;
  poll_row* row_at(int index) const;

  Upp::eArrayCtrl* list = nullptr;
  QPushButton* remove_all_button = nullptr;

 protected:
  void resizeEvent(QResizeEvent* ev) override;

 private:
  rows_by_connection<poll_row> rows_;
};

class frm_tracker_status : public frm_tracker_poll {
  Q_OBJECT
 public:
  class frm_tracker_data : public poll_row {
   public:
    frm_tracker_data(const orvane::conninfo_t& conn, const std::string& display_name)
        : poll_row(conn, display_name, true) {}
    void set_status_text(const std::string& text);
    void set_progress(int) {}
  };
  explicit frm_tracker_status(QWidget* parent = nullptr);
};

class frm_tracker_rssi : public frm_tracker_poll {
  Q_OBJECT
 public:
  class frm_tracker_data : public poll_row {
   public:
    frm_tracker_data(const orvane::conninfo_t& conn, const std::string& display_name)
        : poll_row(conn, display_name, false) {}
    void set_status_text(const std::string&) {}
    void set_progress(int) {}
  };
  explicit frm_tracker_rssi(QWidget* parent = nullptr);
  // -1 when the connection has a row already.
  int add_row(poll_row* row);
};

namespace orvane {

// A periodic request to one radio; its answers go to the callback until stop.
class discover_poll_base {
 public:
  explicit discover_poll_base(const conninfo_t& c, epacket* request_packet);
  virtual ~discover_poll_base();
  discover_poll_base(const discover_poll_base&) = delete;
  discover_poll_base& operator=(const discover_poll_base&) = delete;

  void start();
  void stop();
  bool matches(const conninfo_t& c) const { return connection == c; }
  int period_ms() const;
  void tick();

  conninfo_t connection;
  bool polling = false;
  bool fast = false;  // RSSI only: the short period
  std::function<void()> on_started;
  std::function<void()> on_stopped;
  std::function<void(int kind, int step, const char* text)> on_error;
  QTimer timer;
  epacket_ptr request;
  bool timer_running = false;
  int normal_period_ms = 1000;
  int fast_period_ms = 100;
  // Puts the request on the wire; empty: raw frames through the adapter manager.
  transfer_send_fn sender;
  // The system refused the request: once for each new reason while the poll repeats it.
  std::function<void(const std::string& what)> on_refused;

 private:
  void send_request();
  std::string refused_;
};

class discover_get_status : public discover_poll_base {
 public:
  explicit discover_get_status(const conninfo_t& c);
  bool reply(const conninfo_t& from, const uint8_t* bytes, uint32_t length);
  std::function<void(const std::string& name, const std::string& info, const std::string& state, int signal)> on_status;
};

class discover_get_rssi : public discover_poll_base {
 public:
  explicit discover_get_rssi(const conninfo_t& c);
  bool reply(const conninfo_t& from, const uint8_t* bytes, uint32_t length);
  std::function<void(int kind, int rssi, int lqi, bool ok)> on_value;
};

}  // namespace orvane
