/*
 * Shows transfers as rows in a list and passes button presses on to whoever set the row's hooks. A
 * row carries its own clock: start_clock arms a timer, tick redraws the elapsed time and re-arms
 * it, and stop_clock ends that chain. The window moves no data itself; cancel_all and clear_all
 * only run each row's WhenCancel or WhenRemove. The list holds the rows by position and rows_
 * holds them by connection, so add_row and remove_row have to change both.
 */
#include "frm_tracker_transfer.h"

#include "monitor_list.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <chrono>
#include <cstdio>

#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/eprogress.h"
#include "radio/eradiodetails.h"

// Each unit is cut from the total by remainder and division. For 93784 seconds that gives 1 day, 2
// hours, 3 minutes and 4 seconds, shown as "00:01:02:03:04".
std::string elapsed_text(int64_t elapsed) {
  const int64_t years = elapsed / 31556926;
  const int64_t days = (elapsed % 31556926) / 86400;
  const int64_t hours = (elapsed % 86400) / 3600;
  const int64_t minutes = (elapsed % 3600) / 60;
  const int64_t seconds = elapsed % 60;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d:%02d", static_cast<int>(years), static_cast<int>(days),
                static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds));
  return buf;
}

std::function<int64_t()> frm_tracker_transfer::frm_tracker_data::clock_seconds = [] {
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
};


frm_tracker_transfer::frm_tracker_data::frm_tracker_data(const orvane::conninfo_t& conn, const std::string& display_name)
    : connection(conn),
      key(orvane::conninfo_key_id(&conn)),
      // Children of the row, so that the list hands them back to it within the same window.
      name_label(std::make_unique<QLabel>(QString::fromStdString(display_name), this)),
      progress(std::make_unique<Upp::eProgress>(this)),
      status_label(std::make_unique<QLabel>(QStringLiteral("Status: "), this)),
      elapsed_label(std::make_unique<QLabel>(QStringLiteral("00:00:00:00:00"), this)),
      cancel_button(std::make_unique<QPushButton>(QStringLiteral("Cancel"), this)),
      remove_button(std::make_unique<QPushButton>(QStringLiteral("Remove"), this)) {
  progress->setBackgroundColor(QColor(224, 134, 32));
  progress->setMin(0);
  progress->setMax(100);
  progress->setValue(0);
  progress->showText(true);
  // Push buttons inside a QDialog are auto-default, so without this the Enter key could press
  // Cancel or Remove.
  cancel_button->setAutoDefault(false);
  remove_button->setAutoDefault(false);
  clock.setSingleShot(true);
  // The clock counts whole seconds, so polling twice a second normally shows a new second within
  // about half a second.
  clock.setInterval(500);
  QObject::connect(&clock, &QTimer::timeout, this, [this] { tick(); });
  // The hooks are still empty here, so their addresses are passed rather than their contents.
  on_click_later(cancel_button.get(), this, &WhenCancel);
  on_click_later(remove_button.get(), this, &WhenRemove);
}

// The six widgets are both Qt children and unique_ptr members. The members are destroyed first and
// detach from their parent, so QWidget's destructor does not delete them a second time.
frm_tracker_transfer::frm_tracker_data::~frm_tracker_data() { clock.stop(); }

void frm_tracker_transfer::frm_tracker_data::set_status_text(const std::string& text) {
  status_label->setText(QString::fromStdString("Status: " + text));
}

void frm_tracker_transfer::frm_tracker_data::set_progress(int value) { progress->setValue(value); }

// A call while the row is running changes nothing and keeps the start time; a call after
// stop_clock counts from zero again.
void frm_tracker_transfer::frm_tracker_data::start_clock() {
  if (running) return;
  set_status_text("Start Transfer");
  started_at = clock_seconds();
  now = started_at;
  running = true;
  clock.start();
}

// Does not read the clock again, so the label keeps its last tick. Started at 100 and last ticked
// at 107, the row stays at 00:00:00:00:07.
void frm_tracker_transfer::frm_tracker_data::stop_clock() {
  if (!running) return;
  running = false;
  clock.stop();
}

void frm_tracker_transfer::frm_tracker_data::tick() {
  if (running) now = clock_seconds();
  elapsed_label->setText(QString::fromStdString(elapsed_text(now - started_at)));
  // The timer is single shot, so a tick that comes after the stop redraws the frozen time and arms
  // nothing.
  if (running) clock.start();
}

void frm_tracker_transfer::frm_tracker_data::press_cancel() {
  if (WhenCancel) WhenCancel();
}

void frm_tracker_transfer::frm_tracker_data::press_remove() {
  if (WhenRemove) WhenRemove();
}

frm_tracker_transfer::frm_tracker_transfer(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Transfer Manager"));
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setGeometry(0, 0, 920, 225);
  setMinimumSize(600, 100);
  list = new Upp::eArrayCtrl(this);
  monitor_list_setup(*list, *this, {11, 17, 30, 10, 7, 7, 0});
  cancel_all_button = new QPushButton(QStringLiteral("Cancel All"), this);
  clear_all_button = new QPushButton(QStringLiteral("Clear All"), this);
  cancel_all_button->setAutoDefault(false);
  clear_all_button->setAutoDefault(false);
  const int bw = Upp::label_ctrl_width(*cancel_all_button, -1, 0);
  Upp::place_ctrl(cancel_all_button, 9, -3, 5, bw, 25);
  Upp::place_ctrl(clear_all_button, 10, 3, 5, bw, 25);
  connect(cancel_all_button, &QPushButton::clicked, this, [this] { cancel_all(); });
  connect(clear_all_button, &QPushButton::clicked, this, [this] { clear_all(); });
}

frm_tracker_transfer::~frm_tracker_transfer() = default;

void frm_tracker_transfer::resizeEvent(QResizeEvent* ev) {
  QDialog::resizeEvent(ev);
  monitor_list_place(*list, *this);
}

// The widgets must come in the order of the column widths set in the constructor. The row itself
// goes last, into the column of width 0, where row_at looks for it.
void frm_tracker_transfer::add_row(frm_tracker_data* row) {
  if (row == nullptr) return;
  monitor_list_add(*list, {row->name_label.get(), row->progress.get(), row->status_label.get(), row->elapsed_label.get(),
                           row->cancel_button.get(), row->remove_button.get()},
                   row);
  rows_.add(row);
}

int frm_tracker_transfer::row_count() const { return list->GetCount(); }

// Gives null when the cell holds no row, which is why the callers test the result.
frm_tracker_transfer::frm_tracker_data* frm_tracker_transfer::row_at(int index) const {
  return dynamic_cast<frm_tracker_data*>(list->GetCtrl(index, 6));
}

void frm_tracker_transfer::remove_row(frm_tracker_data* row) {
  const int r = monitor_list_find(*list, row);
  if (r < 0) return;
  rows_.remove(row);
  list->Remove(r);
}

// Several rows may share a connection; those whose clock has stopped do not count.
bool frm_tracker_transfer::has_running_row(const orvane::conninfo_t& conn) const {
  for (const frm_tracker_data* d : rows_.of(conn))
    if (d->running) return true;
  return false;
}

void frm_tracker_transfer::cancel_all() {
  for (int r = 0; r < list->GetCount(); ++r) {
    if (frm_tracker_data* d = row_at(r)) {
      // The clock stops first, so has_running_row no longer counts this row when its hook runs.
      d->stop_clock();
      d->press_cancel();
    }
  }
}

void frm_tracker_transfer::clear_all() {
  // Goes from the end because a removal shifts the rows after it. A hook may also remove more than
  // one: if the first of three presses takes two rows, index 1 is past the end and skipped, and
  // index 0 is still handled.
  for (int r = list->GetCount() - 1; r >= 0; --r) {
    if (r >= list->GetCount()) continue;
    if (frm_tracker_data* d = row_at(r)) d->press_remove();
  }
}

void show_monitor_window(QWidget* window) {
  if (window == nullptr) return;
  if (window->isVisible()) {
    window->raise();
    window->activateWindow();
    window->setFocus();
    return;
  }
  window->show();
}
