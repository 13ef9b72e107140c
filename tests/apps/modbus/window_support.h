#pragma once
// Helpers of the monitors' window tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/build_info.h"
#include "monitor_base.h"

namespace modbus_test {

// Runs the event loop until pred holds or the limit passes.
inline bool wait_for(const std::function<bool()>& pred, int limit_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Presses Stop on a polling monitor; the status texts shown from then until "Stop Done.".
inline std::vector<std::string> statuses_of_stop(orvane::modbus::monitor_base& w) {
  std::vector<std::string> seen;
  w.WhenStatus = [&seen](const QString& t) { seen.push_back(t.toStdString()); };
  w.poll_start_stop();
  if (!wait_for([&] { return w.status_text() == QStringLiteral("Status: Stop Done."); }))
    seen.push_back("(no Stop Done. in time)");
  w.WhenStatus = {};
  return seen;
}

// Presses Start and waits for "Stop Done."; what the program printed meanwhile.
inline std::string console_until_stop_done(orvane::modbus::monitor_base& w, bool* stopped) {
  testing::internal::CaptureStdout();
  w.poll_start_stop();
  *stopped = wait_for([&] { return w.status_text() == QStringLiteral("Status: Stop Done."); }, 30000);
  return testing::internal::GetCapturedStdout();
}

inline void screenshot(QWidget& w, const char* path) {
  w.show();
  QApplication::processEvents();
  w.grab().save(QString::fromLatin1(path));
}

// Starts a program of the build and waits for its version lines; true when they came and the
// program still runs.
inline bool program_prints_version(const QString& program, const QStringList& args, QByteArray* out) {
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  proc.setProcessEnvironment(env);
  proc.start(program, args);
  if (!proc.waitForStarted(10000)) return false;
  const std::string want =
      std::string("version = ") + orvane::build_stamp() + "\ngitversion = " + orvane::git_revision() + "\n";
  for (int i = 0; i < 100 && out->indexOf(QByteArray::fromStdString(want)) < 0; ++i) {
    proc.waitForReadyRead(200);
    *out += proc.readAllStandardOutput();
  }
  const bool ok = out->indexOf(QByteArray::fromStdString(want)) >= 0 && proc.state() == QProcess::Running;
  proc.terminate();
  proc.waitForFinished(10000);
  return ok;
}

// A small tmpfs of its own (the test runs in a mount namespace of its own), filled up.
std::string full_tmpfs(const std::string& old_file_name, const std::string& old_content);

}  // namespace modbus_test
