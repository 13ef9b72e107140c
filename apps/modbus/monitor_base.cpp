/*
 * Base of the polling monitor windows, with code for two threads. The GUI thread builds the menus
 * and status line, starts a run with thread_start and ends it with poll_stop or shut_down. The
 * polling thread opens with poll_open, ends with poll_close and reaches the widgets through post,
 * which drops work of an earlier run or a closing window. The flag running asks the thread to go
 * on, and done tells that its exit step is through. Clearing running is paired with
 * mb_tcp_interrupt, so that a thread blocked in the transport notices before its timeout.
 */
#include "monitor_base.h"

#include "common/build_info.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "mb.h"
#include "shell/prompts.h"
#include "shell/save_file.h"
#include "shell/shell.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <cstdio>

namespace orvane::modbus {

monitor_base::monitor_base(QString product_title, const char* app_name, QWidget* parent)
    : QMainWindow(parent), product_title_(std::move(product_title)) {
  QCoreApplication::setApplicationName(QString::fromLatin1(app_name));
  end_loop = [](int code) { QCoreApplication::exit(code); };
  setWindowTitle(product_title_);
  setMinimumSize(100, 100);
  status = new Upp::eStatusBar(this);
  setStatusBar(status);
  status->SetText(QString::fromStdString(str_format("Version: %s", build_stamp())));
  menu_main();
}

// A derived window has to call shut_down in its own destructor, because its members are already
// gone when this one runs. The second call then finds the thread joined and done set, and does
// nothing more.
monitor_base::~monitor_base() {
  running = false;
  shut_down();
}

void monitor_base::menu_main() {
  menu = menuBar();
  menu_file_ = menu->addMenu(QStringLiteral("File"));
  menu_file(menu_file_);
  menu_help_ = menu->addMenu(QStringLiteral("Help"));
  menu_help(menu_help_);
}

void monitor_base::menu_file(QMenu* m) {
  // The lambda makes the virtual call at click time, so the derived window's export is reached
  // although the menu is built in the base constructor.
  m->addAction(QStringLiteral("Export..."), this, [this] { export_action(); });
  m->addSeparator();
  m->addAction(QStringLiteral("Exit"), this, &monitor_base::menu_exit_action);
}

void monitor_base::menu_help(QMenu* m) {
  m->addAction(QStringLiteral("About"), this, &monitor_base::menu_about_action);
  m->addSeparator();
  act_console = shell::add_console_item(m, this, &console_visible, [this] { menu_console_action(); });
}

void monitor_base::status_set(const std::string& text) { status_format("Status: %s", text); }

// The format must take exactly one string. The text is passed as its argument, so a percent sign
// in a path or an error message is shown as it is.
void monitor_base::status_format(const char* format, const std::string& text) {
  const QString t = QString::fromStdString(str_format(format, text.c_str()));
  status->SetText(t);
  if (WhenStatus) WhenStatus(t);
}

QString monitor_base::status_text() const { return status->label.GetText(); }

void monitor_base::menu_about_action() {
  const std::string title = product_title_.toStdString();
  shell::prompt(this, shell::prompt_icon::none, QStringLiteral("About: %1").arg(product_title_),
                shell::about_qtf(title), {QStringLiteral("OK")});
}

void monitor_base::menu_console_action() {
  shell::toggle_console(&console_visible, act_console);
}

// Does not wait for the thread; the join is left to the window's destructor.
void monitor_base::menu_exit_action() {
  running = false;
  mb_tcp_interrupt();
  if (end_loop) end_loop(9999);
}

Upp::eStaticText* monitor_base::row_label(QWidget* parent, const char* text) {
  auto* l = new Upp::eStaticText(parent);
  l->SetText(text);
  return l;
}

void monitor_base::place_row(const std::vector<std::pair<QWidget*, int>>& controls) {
  int x = 5;
  for (const auto& [w, width] : controls) {
    const QRect r = Upp::place_ctrl(w, 0, x, 5, width, 25);
    // The step uses the rectangle that was really placed: with widths of 20 and 100 the controls
    // start at 5 and 30, and a third at 135.
    x = r.left() + r.width() + 5;
  }
}

// Returns without joining, so the window keeps responding. Clearing running before the interrupt
// lets the woken thread tell a stop from a radio error, and the disabled button prevents another
// press until the exit step enables it again.
void monitor_base::poll_stop(QPushButton* button) {
  running = false;
  mb_tcp_interrupt();
  status_set("Waiting to Stop.");
  button->setEnabled(false);
}

int* monitor_base::poll_open(std::uint64_t run, const std::string& ip, const std::string& port, int32_t timeout_ms,
                             mb_t& mb) {
  post(run, [this] { status_set("Connecting"); });
  int* sock = mb_tcp_connect(ip.c_str(), port.c_str(), timeout_ms);
  if (!sock) {
    // A connect that Stop woke is no error.
    if (running) post_stop_reason(run, "Status: %s", "Error connecting to server");
    // With running off the caller's loop is skipped, and poll_close accepts the null socket.
    running = false;
    return nullptr;
  }
  mb_platform_t hooks;
  hooks.transport = MB_TRANSPORT_TCP;
  hooks.read = mb_tcp_read;
  hooks.write = mb_tcp_write;
  hooks.arg = sock;
  const int32_t r = mb_client_create(&mb, &hooks);
  // Results 1 to 4 are only shown and polling goes on; other errors end it. The socket is returned
  // in both cases, since poll_close still has to close it.
  if (r != 0 && r >= 1 && r <= 4) {
    post(run, [this] { status_set("Error creating modbus client"); });
  } else if (r != 0) {
    post_stop_reason(run, "Status: %s", "Error creating modbus client");
    running = false;
  }
  return sock;
}

// The format pointer is kept in the posted call, so it must outlive this function, as a string
// literal does. The console line is written here on the polling thread, and therefore appears even
// when the post is dropped.
void monitor_base::post_stop_reason(std::uint64_t run, const char* format, const std::string& text) {
  std::string line = str_format(format, text.c_str());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  post(run, [this, format, text, line] {
    status_format(format, text);
    keep_stop_reason(QString::fromStdString(line));
  });
}

void monitor_base::poll_close(std::uint64_t run, int* sock, std::function<void()> restore) {
  if (sock) mb_tcp_close(sock);
  post(run, [this, restore = std::move(restore)] {
    status_set("Stop Done.");
    restore();
  });
  running = false;
  done = true;
}

// The old thread is joined first, because assigning to a joinable std::thread terminates the
// program. The new run number then outdates posts still queued, and the rearm comes when no thread
// is left that the earlier interrupt was meant for.
void monitor_base::thread_start(std::function<void(std::uint64_t)> body) {
  thread_join();
  const std::uint64_t run = ++run_;
  mb_tcp_rearm();
  poll_thread_ = std::thread([body = std::move(body), run] { body(run); });
}

void monitor_base::thread_join() {
  if (poll_thread_.joinable()) poll_thread_.join();
}

void monitor_base::shut_down() {
  closing_ = true;
  // After Stop, running is already false while the thread may still be waiting, so done is checked
  // as well. Closing_ is set before the join, which keeps queued posts from touching a window that
  // is going away.
  if (running.exchange(false) || !done.load()) mb_tcp_interrupt();
  thread_join();
}

void monitor_base::closeEvent(QCloseEvent* e) {
  close_action();
  e->accept();
}

void monitor_base::close_action() {
  // While running is set, poll_start_stop takes its stop branch.
  if (running) poll_start_stop();
  shut_down();
}

void monitor_base::save_export(const QString& path, const QByteArray& bytes) {
  const std::string p = path.toStdString();
  switch (orvane::shell::save_file_whole(path, std::string_view(bytes.constData(), bytes.size()))) {
    case orvane::shell::save_result::open_failed:
      status_format("Failed to create file: %s", p);
      return;
    case orvane::shell::save_result::write_failed:
      status_format("Failed to write to file: %s", p);
      return;
    case orvane::shell::save_result::ok:
      break;
  }
  status_format("Exported file: %s", p);
}

}  // namespace orvane::modbus
