#pragma once
// The debug console: a window of recent output lines, fed by pipes placed over stdout and stderr.
// A reader thread drains the pipes and copies the bytes to the original streams as well, so a
// printing worker never waits for a busy GUI.

#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <thread>

namespace orvane::shell {

class debug_console : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxLines = 5000;

  explicit debug_console(const QString& app_name, QWidget* parent = nullptr);
  void append(const QString& text);
  // Bytes as read from the pipes; a character split between two reads is kept for the next.
  void append_bytes(const std::string& bytes);
  QString text() const;

  // Told when the console hides itself (its window was closed).
  std::function<void()> WhenHidden;

 protected:
  void closeEvent(QCloseEvent* ev) override;

 private:
  QPlainTextEdit* view_;
  QString pending_;  // an unfinished last line
  QStringDecoder decoder_{QStringDecoder::Utf8};
};

// Places pipes over file descriptors 1 and 2 for its lifetime.
class output_redirect {
 public:
  using sink = std::function<void(std::string)>;
  explicit output_redirect(sink s);
  ~output_redirect();
  output_redirect(const output_redirect&) = delete;
  output_redirect& operator=(const output_redirect&) = delete;
  bool active() const { return active_; }

 private:
  void run();
  sink sink_;
  int saved_[2] = {-1, -1};
  int read_[2] = {-1, -1};
  int stop_[2] = {-1, -1};  // wakes the reader: a launched child may keep the pipes open
  bool active_ = false;
  std::thread reader_;
};

}  // namespace orvane::shell
