// Single instance: the first start listens, a later one hands over its arguments and is told so.
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using orvane::shell::single_instance;

namespace {

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());  // created 0700, as a runtime folder must be
    setenv("XDG_RUNTIME_DIR", dir_.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", dir_.path().toUtf8().constData(), 1);
  }
  QTemporaryDir dir_;
};

TEST_F(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
  single_instance first("orvaneInstanceTest");
  std::vector<std::vector<std::string>> received;
  first.WhenArgs = [&](std::vector<std::string> a) { received.push_back(std::move(a)); };
  ASSERT_EQ(first.start({}), single_instance::result::first);

  const std::vector<std::string> args = {"--ip", "10.0.0.1", "", "two words", std::string("\0x\xff", 3)};
  std::atomic<int> outcome{-1};
  // The later start blocks until it is answered, so it runs beside the first's event loop.
  std::thread later([&] {
    single_instance second("orvaneInstanceTest");
    second.connect_timeout_ms = 5000;
    outcome = static_cast<int>(second.start(args));
  });
  QTRY_VERIFY_WITH_TIMEOUT(outcome.load() != -1, 10000);
  later.join();
  EXPECT_EQ(outcome.load(), static_cast<int>(single_instance::result::handed_over));
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 5000);
  EXPECT_EQ(received[0], args);
}

// Run by the test below in a second process of this program; skipped in a normal run.
TEST(SingleInstanceLaterProcess, HandsOver) {
  const char* program = std::getenv("ORVANE_LATER_START");
  if (!program) GTEST_SKIP() << "only run as the later start of another test";
  single_instance later(program);
  const auto r = later.start({"from", "another process"});
  std::_Exit(r == single_instance::result::handed_over ? 0 : 3);
}

TEST_F(SingleInstance, LaterProcessHandsOverAndTheFirstGetsItsArguments) {
  single_instance first("orvaneInstanceTest");
  std::vector<std::vector<std::string>> received;
  first.WhenArgs = [&](std::vector<std::string> a) { received.push_back(std::move(a)); };
  ASSERT_EQ(first.start({}), single_instance::result::first);
  QProcess later;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANE_LATER_START", "orvaneInstanceTest");
  later.setProcessEnvironment(env);
  later.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceLaterProcess.HandsOver"});
  ASSERT_TRUE(later.waitForStarted(10000));
  QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 20000);
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later.exitCode(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 5000);
  EXPECT_EQ(received[0], (std::vector<std::string>{"from", "another process"}));
}

TEST_F(SingleInstance, FirstStartAfterAnEarlierOneEndedListensAgain) {
  {
    single_instance a("orvaneInstanceTest");
    ASSERT_EQ(a.start({}), single_instance::result::first);
  }
  // The lock went with the first; its socket file may still be there and is replaced.
  single_instance b("orvaneInstanceTest");
  EXPECT_EQ(b.start({}), single_instance::result::first);
}

TEST_F(SingleInstance, LaterStartFailsWhenTheFirstDoesNotAnswer) {
  const std::string lock = dir_.path().toStdString() + "/orvaneInstanceTest.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  single_instance late("orvaneInstanceTest");
  late.connect_timeout_ms = 300;
  EXPECT_EQ(late.start({"x"}), single_instance::result::failed);
  close(fd);
}

TEST_F(SingleInstance, MalformedMessageIsDroppedWithoutArguments) {
  single_instance first("orvaneInstanceTest");
  int calls = 0;
  first.WhenArgs = [&](std::vector<std::string>) { ++calls; };
  ASSERT_EQ(first.start({}), single_instance::result::first);
  QLocalSocket peer;
  peer.connectToServer(dir_.path() + "/orvaneInstanceTest.socket");
  ASSERT_TRUE(peer.waitForConnected(2000));
  peer.write(QByteArray("\xff\xff\xff\xff", 4));  // four billion arguments
  peer.flush();
  QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
  EXPECT_EQ(calls, 0);
}

TEST(SingleInstanceMessage, EncodeDecodeAndLimits) {
  const std::vector<std::string> args = {"a", "", "ccc"};
  const std::string m = single_instance::encode_args(args);
  EXPECT_EQ(m, std::string("\0\0\0\3\0\0\0\1a\0\0\0\0\0\0\0\3ccc", 20));
  EXPECT_EQ(single_instance::decode_args(m), args);
  bool more = false;
  for (std::size_t cut = 0; cut < m.size(); ++cut) {
    EXPECT_FALSE(single_instance::decode_args(m.substr(0, cut), &more)) << cut;
    EXPECT_TRUE(more) << cut;
  }
  EXPECT_FALSE(single_instance::decode_args(m + "x", &more));
  EXPECT_FALSE(more);
  EXPECT_FALSE(single_instance::decode_args(std::string("\0\0\1\1", 4), &more));  // 257 arguments
  EXPECT_FALSE(more);
  EXPECT_FALSE(single_instance::decode_args(std::string("\0\0\0\1\x7f\0\0\0", 8), &more));  // 2 GB argument
  EXPECT_FALSE(more);
  EXPECT_EQ(single_instance::decode_args(single_instance::encode_args({})), std::vector<std::string>{});
}

}  // namespace
