#pragma once
// The Transfer Manager: one row per firmware update, configuration put or get and crash-dump
// download, with the radio, a progress bar, the status text, the elapsed time and Cancel/Remove.
#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/conninfo.h"
#include "monitor_list.h"

class QLabel;
class QPushButton;

namespace Upp {
class eArrayCtrl;
class eProgress;
}  // namespace Upp

// "%02d:%02d:%02d:%02d:%02d" of years (31556926 s), days, hours, minutes, seconds.
std::string elapsed_text(int64_t elapsed);

class frm_tracker_transfer : public QDialog {
  Q_OBJECT
 public:
  class frm_tracker_data : public QWidget {
   public:
    frm_tracker_data(const orvane::conninfo_t& conn, const std::string& display_name);
    ~frm_tracker_data() override;

    void set_status_text(const std::string& text);
    void set_progress(int value);
    void start_clock();
    void stop_clock();
    bool matches(const orvane::conninfo_t& conn) const { return connection == conn; }
    // The buttons' actions, exactly as a click runs them.
    void press_cancel();
    void press_remove();
    // One tick of the elapsed-time display.
    void tick();

    orvane::conninfo_t connection;
    std::string key;
    int64_t started_at = 0;
    int64_t now = 0;
    QTimer clock;
    // The row owns its six widgets; the list only shows them.
    std::unique_ptr<QLabel> name_label;
    std::unique_ptr<Upp::eProgress> progress;
    std::unique_ptr<QLabel> status_label;
    std::unique_ptr<QLabel> elapsed_label;
    std::unique_ptr<QPushButton> cancel_button;
    std::unique_ptr<QPushButton> remove_button;
    bool running = false;

    std::function<void()> WhenCancel;
    std::function<void()> WhenRemove;
    // Seconds of a monotonic clock; tests replace it.
    static std::function<int64_t()> clock_seconds;
  };

  explicit frm_tracker_transfer(QWidget* parent = nullptr);
  ~frm_tracker_transfer() override;

  void add_row(frm_tracker_data* row);
  void remove_row(frm_tracker_data* row);
  bool has_running_row(const orvane::conninfo_t& conn) const;
  void cancel_all();
  void clear_all();
  int row_count() const;
  frm_tracker_data* row_at(int index) const;

  Upp::eArrayCtrl* list = nullptr;
  QPushButton* cancel_all_button = nullptr;
  QPushButton* clear_all_button = nullptr;

 protected:
  void resizeEvent(QResizeEvent* ev) override;

 private:
  rows_by_connection<frm_tracker_data> rows_;
};

// Shows a monitor window: the focus when it is open, else opened modeless.
void show_monitor_window(QWidget* window);
