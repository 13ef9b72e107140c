// The single-instance programs started as a user would, each inside namespaces of the test: a
// start that cannot set up its guard opens its window and says why; a later start beside a
// running copy hands its command line over and ends without a window. Both programs alike.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/netns_harness.h"

namespace {

using namespace std::chrono_literals;

class ProgramStart : public ::testing::TestWithParam<const char*> {};

QString binary(const std::string& program) { return QString(ORVANE_BINARY_DIR) + "/bin/" + QString::fromStdString(program); }

// Reads the program's console until every text is there or it ended; bounded.
QByteArray read_until(QProcess& p, const std::vector<QByteArray>& texts) {
  QByteArray out;
  const auto end = std::chrono::steady_clock::now() + 60s;
  auto all = [&] {
    for (const auto& t : texts)
      if (!out.contains(t)) return false;
    return true;
  };
  while (!all() && p.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end) {
    p.waitForReadyRead(200);
    out += p.readAll();
  }
  out += p.readAll();
  return out;
}

QProcessEnvironment base_env(const QTemporaryDir& config) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", config.path());
  return env;
}

TEST_P(ProgramStart, WithoutAGuardItOpensItsWindowAndSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  const std::string program = GetParam();
  orvane::sim::run_isolated([&program] {
    QCoreApplication core(*new int(1), new char*[2]{const_cast<char*>("start"), nullptr});
    QTemporaryDir config, tmp;
    ASSERT_TRUE(config.isValid() && tmp.isValid());
    // No runtime folder, and a file where the program's private folder would go.
    const std::string blocker = tmp.path().toStdString() + "/" + program + "-" + std::to_string(geteuid());
    close(open(blocker.c_str(), O_CREAT | O_WRONLY, 0600));
    QProcessEnvironment env = base_env(config);
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", tmp.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(binary(program), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QByteArray out = read_until(p, {"running without the single-instance guard: ", "version = "});
    EXPECT_TRUE(out.contains(QByteArray::fromStdString(program) + ": running without the single-instance guard: "))
        << out.toStdString();
    EXPECT_TRUE(out.contains("version = ")) << out.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running) << "its window is open";
    p.terminate();
    p.waitForFinished(10000);
  });
}

TEST_P(ProgramStart, ALaterStartHandsOverAndEndsWithoutAWindow) {
  ORVANE_REQUIRE_NETNS();
  const std::string program = GetParam();
  orvane::sim::run_isolated([&program] {
    QCoreApplication core(*new int(1), new char*[2]{const_cast<char*>("start"), nullptr});
    QTemporaryDir config, runtime;
    ASSERT_TRUE(config.isValid() && runtime.isValid());
    chmod(runtime.path().toUtf8().constData(), 0700);
    QProcessEnvironment env = base_env(config);
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("TMPDIR", runtime.path());  // the guard's lock is there
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(binary(program), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QByteArray out = read_until(first, {"version = "});
    ASSERT_TRUE(out.contains("version = ")) << out.toStdString();
    EXPECT_FALSE(out.contains("single-instance guard")) << out.toStdString();
    // Started without the runtime folder, it still finds the first.
    QProcessEnvironment second_env = env;
    second_env.remove("XDG_RUNTIME_DIR");
    QProcess second;
    second.setProcessEnvironment(second_env);
    // A long command line goes over whole.
    QStringList args;
    for (int i = 0; i < 1000; ++i) args << QString("argument-%1").arg(i);
    second.start(binary(program), args);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Ended before its version lines, saying why no window opened.
    EXPECT_EQ(second.readAllStandardOutput().toStdString(),
              program + ": already running: the command line was handed over to the running copy\n");
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);
  });
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStart, ::testing::Values("kvoTalvrenNetworkManager", "kvoDiscovery"));

}  // namespace
