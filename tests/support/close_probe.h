#pragma once
// For the tests that see a program end when its window closes. The probe is the program's own
// start-up with one addition: once a top-level window of the given class shows the status text
// named by an environment variable, that window is closed once, as its title bar closes it. The
// test side starts such a probe and waits, bounded, for it to end.
#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::test {

// Status: QString (const Window&). Start: the program's main function after its app.
template <class Window, class Status, class Start>
int run_close_probe(const char* variable, Status status, Start start) {
  const char* text = std::getenv(variable);
  const QString want = QString::fromUtf8(text ? text : "");
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* m = dynamic_cast<Window*>(w);
      if (!m || !m->isVisible() || status(*m) != want) continue;
      watch.stop();
      std::printf("probe: closing on %s\n", want.toUtf8().constData());
      std::fflush(stdout);
      m->close();
      return;
    }
  });
  watch.start(10);
  const int code = start();
  std::printf("probe: main returned %d\n", code);
  std::fflush(stdout);
  return code;
}

struct probe_run {
  bool ended = false;
  bool normal_exit = false;
  int exit_code = -1;
  std::string out;
};

// Runs the probe with its own settings folder until it ends (at most limit_ms, then killed).
inline probe_run run_probe(const QString& program, const QStringList& args, const char* variable,
                           const std::string& close_on, int limit_ms = 60000) {
  probe_run r;
  QTemporaryDir home;
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", home.path());
  env.insert(QString::fromUtf8(variable), QString::fromStdString(close_on));
  proc.setProcessEnvironment(env);
  proc.start(program, args);
  if (!proc.waitForStarted(10000)) return r;
  r.ended = proc.waitForFinished(limit_ms);
  if (!r.ended) {
    proc.kill();
    proc.waitForFinished(5000);
  }
  r.out = proc.readAllStandardOutput().toStdString();
  r.normal_exit = proc.exitStatus() == QProcess::NormalExit;
  r.exit_code = proc.exitCode();
  return r;
}

}  // namespace orvane::test
