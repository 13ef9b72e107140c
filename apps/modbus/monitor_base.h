#pragma once
// What the two monitor windows share: the menus, the status line, the About box, the console
// item, the polling thread's start and join, posting to the GUI thread and the export write.

#include <QMainWindow>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mb.h"
#include "shell/gui_post.h"

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;

namespace Upp {
class eStaticText;
class eStatusBar;
}  // namespace Upp

namespace orvane::modbus {

class monitor_base : public QMainWindow {
  Q_OBJECT
 public:
  monitor_base(QString product_title, const char* app_name, QWidget* parent = nullptr);
  ~monitor_base() override;

  void status_set(const std::string& text);
  void status_format(const char* format, const std::string& text);
  void menu_about_action();
  void menu_console_action();
  void menu_exit_action();
  virtual void export_action() = 0;
  virtual void poll_start_stop() = 0;

  const QString& product_title() const { return product_title_; }
  QString status_text() const;

  // Told every status text as it is shown (tests follow the sequence).
  std::function<void(const QString&)> WhenStatus;
  // Ends the main loop for "Exit"; tests replace it.
  std::function<void(int)> end_loop;

  std::atomic<bool> running{false};
  std::atomic<bool> done{true};
  bool console_visible = false;

  Upp::eStatusBar* status = nullptr;
  QMenuBar* menu = nullptr;
  QMenu* menu_file_ = nullptr;
  QMenu* menu_help_ = nullptr;
  QAction* act_console = nullptr;

  // The polling thread has ended and been joined.
  bool thread_idle() const { return !poll_thread_.joinable(); }
  // Waits for the polling thread (GUI thread only).
  void thread_join();

 protected:
  void menu_main();
  void menu_file(QMenu* m);
  void menu_help(QMenu* m);
  // Starts a polling run; a run's posts are dropped once a later run started or the window closes.
  void thread_start(std::function<void(std::uint64_t run)> body);
  template <class F>
  void post(std::uint64_t run, F&& f) {
    if (closing_.load()) return;
    shell::post_to_gui(this, [this, run, fn = std::forward<F>(f)]() mutable {
      if (!closing_.load() && run == run_) fn();
    });
  }
  std::uint64_t current_run() const { return run_; }
  // Writes the export through a temporary file; the status line tells the outcome.
  void save_export(const QString& path, const QByteArray& bytes);
  // A label of the control row.
  Upp::eStaticText* row_label(QWidget* parent, const char* text);
  // The control row: at y = 5, 25 high, left to right from x = 5 with 5 pixels between controls.
  static void place_row(const std::vector<std::pair<QWidget*, int>>& controls);
  // Stop pressed: polling is asked to end and any wait of the transport wakes; the button comes
  // back with the thread's exit step.
  void poll_stop(QPushButton* button);
  // Polling thread: "Connecting", the connect and the client. Null, with polling off, when the
  // radio cannot be reached.
  int* poll_open(std::uint64_t run, const std::string& ip, const std::string& port, int32_t timeout_ms, mb_t& mb);
  // A text that ends polling, shown as status_format shows it; it also stays readable after
  // "Stop Done.": on the console and through keep_stop_reason.
  void post_stop_reason(std::uint64_t run, const char* format, const std::string& text);
  // Keeps a stop reason in the window's log (a window without one has the console only).
  virtual void keep_stop_reason(const QString& /*line*/) {}
  // Polling thread's exit step: closes the socket, then "Stop Done." and restore() unless closing;
  // the thread has ended for the window once done is set.
  void poll_close(std::uint64_t run, int* sock, std::function<void()> restore);
  // Stops polling as Stop would, waits for the thread and refuses posts from then on.
  void shut_down();
  void closeEvent(QCloseEvent* e) override;
  virtual void close_action();

  std::atomic<bool> closing_{false};

 private:
  QString product_title_;
  std::thread poll_thread_;
  std::uint64_t run_ = 0;
};

}  // namespace orvane::modbus
