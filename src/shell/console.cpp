/*
 * Shows what the process prints in a window while still passing it to the original streams. The
 * redirect swaps descriptors 1 and 2 for pipes, and its thread copies each block to the saved
 * stream and then to the sink. The sink therefore runs on the reader thread and must hand the
 * bytes to the GUI thread before they reach the console, which decodes them and shows complete
 * lines.
 */
#include "shell/console.h"

#include "controls/edraw.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orvane::shell {

debug_console::debug_console(const QString& app_name, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint),
      view_(new QPlainTextEdit(this)) {
  // Closing the console never ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("%1: debug console").arg(app_name));
  view_->setReadOnly(true);
  view_->setMaximumBlockCount(kMaxLines);
  view_->setFont(Upp::mono_font(-1));
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(view_);
  resize(720, 400);
}

void debug_console::append(const QString& text) {
  pending_ += text;
  const qsizetype nl = pending_.lastIndexOf(QLatin1Char('\n'));
  // Only finished lines are shown: "ab\ncd" displays "ab" and keeps "cd" until its newline
  // arrives.
  if (nl < 0) return;
  QString lines = pending_.left(nl);
  pending_ = pending_.mid(nl + 1);
  lines.remove(QLatin1Char('\r'));
  // appendPlainText starts a new paragraph itself, so the last newline was left out above to avoid
  // a blank line.
  view_->appendPlainText(lines);
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void debug_console::append_bytes(const std::string& bytes) {
  append(decoder_.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

QString debug_console::text() const { return view_->toPlainText(); }

void debug_console::closeEvent(QCloseEvent* ev) {
  // Refusing the close keeps the widget and its text, so it can be shown again.
  ev->ignore();
  hide();
  if (WhenHidden) WhenHidden();
}

output_redirect::output_redirect(sink s) : sink_(std::move(s)) {
  int p[2][2];
  // If any pipe cannot be made, the streams stay untouched, active_ stays false and no thread
  // starts.
  if (pipe2(stop_, O_CLOEXEC) != 0) return;
  if (pipe2(p[0], O_CLOEXEC) != 0) {
    close(stop_[0]);
    close(stop_[1]);
    return;
  }
  if (pipe2(p[1], O_CLOEXEC) != 0) {
    for (int fd : {p[0][0], p[0][1], stop_[0], stop_[1]}) close(fd);
    return;
  }
  // Text still buffered belongs to the original streams, so it goes out before the swap.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int i = 0; i < 2; ++i) {
    // The lowest allowed number is 3, so the saved copy cannot land on a standard descriptor.
    saved_[i] = fcntl(i + 1, F_DUPFD_CLOEXEC, 3);
    read_[i] = p[i][0];
    dup2(p[i][1], i + 1);
    // Leaves descriptor i + 1 as this process's write end; an extra one would hold back EOF when
    // the streams are restored.
    close(p[i][1]);
  }
  // stdout would normally be fully buffered on a pipe, delaying its lines.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  active_ = true;
  reader_ = std::thread([this] { run(); });
}

output_redirect::~output_redirect() {
  if (!active_) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // Putting the original streams back closes the pipes' last write ends: the reader sees EOF.
  for (int i = 0; i < 2; ++i) {
    if (saved_[i] >= 0) {
      dup2(saved_[i], i + 1);
    } else {
      close(i + 1);
    }
  }
  // Programs started from here inherit the write ends, so EOF may never come: wake the reader.
  const char bye = 1;
  while (write(stop_[1], &bye, 1) < 0 && errno == EINTR) {
  }
  if (reader_.joinable()) reader_.join();
  // The reader copies to the saved streams until it ends; closed earlier, their descriptor
  // numbers could be reused by another thread's file and receive the copies.
  for (int fd : {read_[0], read_[1], stop_[0], stop_[1], saved_[0], saved_[1]})
    if (fd >= 0) close(fd);
}

namespace {

// Repeats after partial writes and interrupts, gives up on other errors, and does nothing for a
// negative fd.
void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0 && fd >= 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

void output_redirect::run() {
  pollfd fds[3] = {{read_[0], POLLIN, 0}, {read_[1], POLLIN, 0}, {stop_[0], POLLIN, 0}};
  int open_count = 2;
  bool stopping = false;
  char buf[4096];
  while (open_count > 0) {
    // Once stopping, take only what is already in the pipes.
    const int r = poll(fds, stopping ? 2 : 3, stopping ? 0 : -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Possible only with the zero timeout used while stopping: the pipes are drained.
    if (r == 0) return;
    if (!stopping && (fds[2].revents & POLLIN)) stopping = true;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // poll ignores negative descriptors, so the other stream can continue alone.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      write_all(saved_[i], buf, static_cast<std::size_t>(n));
      if (sink_) sink_(std::string(buf, static_cast<std::size_t>(n)));
    }
  }
}

}  // namespace orvane::shell
