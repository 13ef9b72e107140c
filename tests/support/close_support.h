#pragma once
// Runs a driven program (close_driver.h) and sees whether it ends once its window closed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace orvane::test {

// close_on: the status text the driver waits for, if it asks for one (close_on() there).
// code: when given, the main body must have returned it.
inline ::testing::AssertionResult ends_when_its_window_closes(const QString& driver, const QStringList& args,
                                                              const QString& close_on = {},
                                                              std::optional<int> code = {}, int limit_ms = 60000) {
  QTemporaryDir home;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", home.path() + "/config");
  env.insert("XDG_RUNTIME_DIR", home.path());
  env.insert("TMPDIR", home.path());  // the guard's lock is there
  if (!close_on.isEmpty()) env.insert("ORVANE_CLOSE_ON", close_on);
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(driver, args);
  if (!p.waitForStarted(10000)) return ::testing::AssertionFailure() << "not started: " << driver.toStdString();
  QByteArray out;
  for (int i = 0; i < limit_ms / 200 && !out.contains("JOB RUNNING\n") && p.state() == QProcess::Running; ++i) {
    p.waitForReadyRead(200);
    out += p.readAll();
  }
  if (!out.contains("JOB RUNNING\n")) {
    p.kill();
    p.waitForFinished(10000);
    return ::testing::AssertionFailure() << "the job did not run:\n" << (out + p.readAll()).toStdString();
  }
  const bool ended = p.waitForFinished(limit_ms);
  out += p.readAll();
  if (!ended) {
    p.kill();
    p.waitForFinished(10000);
    return ::testing::AssertionFailure() << "still running after its window closed:\n" << out.toStdString();
  }
  if (p.exitStatus() != QProcess::NormalExit)
    return ::testing::AssertionFailure() << "crashed after its window closed:\n" << out.toStdString();
  if (code && (p.exitCode() != *code || !out.contains("MAIN RETURNED " + QByteArray::number(*code) + "\n")))
    return ::testing::AssertionFailure() << "its main body did not return " << *code << ":\n" << out.toStdString();
  return ::testing::AssertionSuccess() << "exit code " << p.exitCode();
}

}  // namespace orvane::test
