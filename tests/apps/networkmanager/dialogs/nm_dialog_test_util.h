#pragma once
// Modal runs that a queued action ends, a watchdog that fails a run left open, prompts recorded.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/prompts.h"

namespace nm_dialog_test {

// Runs d modally; `action` runs once the loop runs. A run still open after 10 s fails the test.
inline void run_modal(QDialog& d, std::function<void()> action) {
  bool ended = false;
  QTimer::singleShot(0, &d, [&] { action(); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, &d, [&] {
    if (!ended) {
      ADD_FAILURE() << "modal run did not end";
      d.done(QDialog::Rejected);
    }
  });
  watchdog.start(10000);
  d.exec();
  ended = true;
}

// For runs the test does not start itself: after 10 s fails the test and closes whatever modal
// dialog is open, so the run ends.
class modal_watchdog {
 public:
  modal_watchdog() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      ADD_FAILURE() << "modal run did not end";
      for (int i = 0; i < 8; ++i)
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    timer_.start(10000);
  }

 private:
  QTimer timer_;
};

// The four ways to end a dialog.
enum class ending { ok, cancel, close_box, escape };
inline const char* ending_name(ending e) {
  switch (e) {
    case ending::ok: return "OK";
    case ending::cancel: return "Cancel";
    case ending::close_box: return "close box";
    case ending::escape: return "Escape";
  }
  return "";
}
template <class Dialog>
void end_by(Dialog& d, ending e) {
  switch (e) {
    case ending::ok: QTest::mouseClick(&d.btn_ok, Qt::LeftButton); break;
    case ending::cancel: QTest::mouseClick(&d.btn_cancel, Qt::LeftButton); break;
    case ending::close_box: d.close(); break;
    case ending::escape: QTest::keyClick(&d, Qt::Key_Escape); break;
  }
}

// Records every prompt and answers with its first button.
struct prompts {
  std::vector<orvane::shell::prompt_request> seen;
  prompts() {
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& r) {
      seen.push_back(r);
      return 0;
    });
  }
  ~prompts() { orvane::shell::set_prompt_handler({}); }
  std::string last_text() const { return seen.empty() ? std::string() : seen.back().html.toStdString(); }
  std::string last_title() const { return seen.empty() ? std::string() : seen.back().title.toStdString(); }
};

// A screenshot of the widget as shown, under /tmp.
inline void screenshot(QWidget& w, const char* name) {
  w.show();
  QApplication::processEvents();
  w.grab().save(QDir::temp().filePath(QString::fromLatin1(name)));
}

}  // namespace nm_dialog_test
