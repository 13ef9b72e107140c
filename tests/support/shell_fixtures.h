#pragma once
// Fixtures for window tests: a settings folder of the test's own, file selectors that answer a
// set path, and a program started until it printed its version lines.
#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/build_info.h"
#include "shell/prompts.h"

struct config_home {
  QTemporaryDir dir;
  config_home() { ::setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1); }
};

// The path the file selectors answer, and what they were asked.
struct files_chosen {
  QString answer;
  std::vector<orvane::shell::file_request> asked;
  files_chosen() {
    orvane::shell::set_file_handler([this](const orvane::shell::file_request& rq) {
      asked.push_back(rq);
      return answer;
    });
  }
  ~files_chosen() { orvane::shell::set_file_handler({}); }
};

inline std::string version_lines() {
  return std::string("version = ") + orvane::build_stamp() + "\ngitversion = " + orvane::git_revision() + "\n";
}

// Starts the program on the offscreen platform and reads its output until the version lines
// (or about 20 s); the process keeps running.
inline std::string start_until_version(QProcess& proc, const QString& program, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  proc.setProcessEnvironment(env);
  proc.start(program, args);
  if (!proc.waitForStarted(10000)) return {};
  const QByteArray want = QByteArray::fromStdString(version_lines());
  QByteArray out;
  for (int i = 0; i < 100 && out.indexOf(want) < 0; ++i) {
    proc.waitForReadyRead(200);
    out += proc.readAllStandardOutput();
  }
  return out.toStdString();
}

// Runs the event loop until done() holds; false when it did not within ms.
inline bool wait_until(const std::function<bool()>& done, int ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}
