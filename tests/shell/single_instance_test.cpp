// Single instance: the first start listens, a later one hands over its arguments and is told so;
// a start that cannot hand over opens its window (never a silent end).
#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using orvane::shell::single_instance;
using result = single_instance::result;

namespace {

// Each test its own program name, so parallel runs never share a socket or lock.
std::string unique_program() {
  static int counter = 0;
  return "orvaneInstanceTest" + std::to_string(getpid()) + "n" + std::to_string(++counter);
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class SingleInstance : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());  // created 0700, as a runtime folder must be
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME", "TMPDIR"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    reset_env();
  }
  void reset_env() {
    setenv("XDG_RUNTIME_DIR", base().c_str(), 1);
    setenv("XDG_CONFIG_HOME", base().c_str(), 1);
    const std::string tmp = base() + "/tmp";
    mkdir(tmp.c_str(), 01777);
    setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, v] : saved_) {
      if (v) setenv(name.c_str(), v->c_str(), 1);
      else unsetenv(name.c_str());
    }
    for (const auto& d : cleanup_) QDir(QString::fromStdString(d)).removeRecursively();
  }
  std::string base() const { return dir_.path().toStdString(); }
  // The lock of a running copy, taken here; -1 when it could not be.
  int hold_lock() const {
    const std::string folder = fallback(base() + "/tmp");
    mkdir(folder.c_str(), 0700);
    const int fd = open((folder + "/" + program + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  // The private folder a start falls back to in $TMPDIR (or /tmp).
  std::string fallback(const std::string& tmp) const { return tmp + "/" + program + "-" + std::to_string(geteuid()); }

  QTemporaryDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::vector<std::string> cleanup_;
  const std::string program = unique_program();
};

// A later start run beside the first's event loop (it blocks until it is answered).
result later_start(const std::string& program, const std::vector<std::string>& args, std::string* why = nullptr) {
  std::atomic<int> outcome{-1};
  std::string reason;
  std::unique_ptr<QThread> later(QThread::create([&] {
    single_instance second(program);
    second.connect_timeout_ms = 30000;
    const result r = second.start(args);
    reason = second.reason();
    outcome = static_cast<int>(r);
  }));
  later->start();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (outcome.load() == -1 && std::chrono::steady_clock::now() < end) QTest::qWait(10);
  later->wait();
  if (why) *why = reason;
  return static_cast<result>(outcome.load());
}

// Where no other copy runs, every start opens its window: with the guard wherever a private
// folder can be had, else without it and with the reason on the console.
TEST_F(SingleInstance, StartWithoutAnotherCopyAlwaysOpensItsWindow) {
  struct row {
    const char* what;
    std::function<void(SingleInstance&)> setup;
    result expected;
    std::function<std::string(SingleInstance&)> folder;  // where the socket must be, mode 0700
  };
  const row rows[] = {
      {"runtime folder unset, config folder 0755",
       [](SingleInstance& t) {
         unsetenv("XDG_RUNTIME_DIR");
         const std::string cfg = t.base() + "/cfg/" + t.program;
         QDir().mkpath(QString::fromStdString(cfg));
         chmod(cfg.c_str(), 0755);
         setenv("XDG_CONFIG_HOME", (t.base() + "/cfg").c_str(), 1);
       },
       result::first, [](SingleInstance& t) { return t.fallback(t.base() + "/tmp"); }},
      {"runtime folder 0755",
       [](SingleInstance& t) {
         const std::string run = t.base() + "/run";
         mkdir(run.c_str(), 0755);
         chmod(run.c_str(), 0755);
         setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
       },
       result::first, [](SingleInstance& t) { return t.base() + "/run/" + t.program; }},
      {"runtime folder unset, long home",
       [](SingleInstance& t) {
         unsetenv("XDG_RUNTIME_DIR");
         unsetenv("XDG_CONFIG_HOME");
         const std::string home = t.base() + "/" + std::string(120, 'h') + "/" + std::string(120, 'o');
         QDir().mkpath(QString::fromStdString(home));
         setenv("HOME", home.c_str(), 1);
       },
       result::first, [](SingleInstance& t) { return t.fallback(t.base() + "/tmp"); }},
      {"runtime folder and temporary folder too long for a socket",
       [](SingleInstance& t) {
         const std::string longer = t.base() + "/" + std::string(120, 'r');
         QDir().mkpath(QString::fromStdString(longer));
         chmod(longer.c_str(), 0700);
         setenv("XDG_RUNTIME_DIR", longer.c_str(), 1);
         setenv("TMPDIR", longer.c_str(), 1);
         t.cleanup_.push_back(t.fallback("/tmp"));
       },
       result::first, [](SingleInstance& t) { return t.fallback("/tmp"); }},
      {"no private folder can be made",
       [](SingleInstance& t) {
         unsetenv("XDG_RUNTIME_DIR");
         // A file where the private folder would go.
         const std::string blocker = t.fallback(t.base() + "/tmp");
         QDir(QString::fromStdString(blocker)).removeRecursively();
         close(open(blocker.c_str(), O_CREAT | O_WRONLY, 0600));
       },
       result::unguarded, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    reset_env();
    r.setup(*this);
    {
      single_instance guard(program);
      const result got = guard.start({"x"});
      EXPECT_EQ(got, r.expected) << guard.reason();
      if (got == result::unguarded) {
        EXPECT_NE(guard.reason(), "");
      }
      if (r.folder) {
        const std::string folder = r.folder(*this);
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
        EXPECT_EQ(access((folder + "/" + program + ".socket").c_str(), F_OK), 0) << folder;
      }
    }
    // The main body's form: false means the window opens.
    single_instance again(program);
    EXPECT_FALSE(again.hand_over({"x"}));
  }
}

TEST_F(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
  single_instance first(program);
  std::vector<std::vector<std::string>> received;
  first.WhenArgs = [&](std::vector<std::string> a) { received.push_back(std::move(a)); };
  ASSERT_EQ(first.start({}), result::first);

  const std::vector<std::string> args = {"--ip", "10.0.0.1", "", "two words", std::string("\0x\xff", 3)};
  EXPECT_EQ(later_start(program, args), result::handed_over);
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 10000);
  EXPECT_EQ(received[0], args);
}

TEST_F(SingleInstance, CommandLinesOfAnySizeAreHandedOverWhole) {
  single_instance first(program);
  std::vector<std::vector<std::string>> received;
  first.WhenArgs = [&](std::vector<std::string> a) { received.push_back(std::move(a)); };
  ASSERT_EQ(first.start({}), result::first);
  std::vector<std::string> many;
  for (int i = 0; i < 5000; ++i) many.push_back("arg" + std::to_string(i));
  std::string big(1 << 20, 'b');
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  const std::vector<std::vector<std::string>> lines = {many, {"--file", big}};
  for (const auto& line : lines) EXPECT_EQ(later_start(program, line), result::handed_over) << line.size();
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), lines.size(), 10000);
  EXPECT_EQ(received, lines);
}

TEST_F(SingleInstance, CommandLineOverTheHandOverLimitOpensAWindowAndSaysWhy) {
  const int fd = hold_lock();  // a running copy
  ASSERT_GE(fd, 0);
  single_instance late(program);
  EXPECT_EQ(late.start({std::string(single_instance::kMaxMessage, 'x')}), result::unguarded);
  EXPECT_NE(late.reason().find("too long"), std::string::npos) << late.reason();
  close(fd);
}

// The lock is found the same way whether XDG_RUNTIME_DIR is set or not: one copy holds the guard
// and the other hands over, in either order.
TEST_F(SingleInstance, CopiesWithAndWithoutARuntimeFolderShareOneGuard) {
  for (const bool first_has_runtime : {true, false}) {
    SCOPED_TRACE(first_has_runtime ? "first with XDG_RUNTIME_DIR" : "first without XDG_RUNTIME_DIR");
    reset_env();
    if (!first_has_runtime) unsetenv("XDG_RUNTIME_DIR");
    single_instance first(program);
    std::vector<std::vector<std::string>> received;
    first.WhenArgs = [&](std::vector<std::string> a) { received.push_back(std::move(a)); };
    ASSERT_EQ(first.start({}), result::first) << first.reason();
    if (first_has_runtime)
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", base().c_str(), 1);
    std::string why;
    EXPECT_EQ(later_start(program, {"later"}, &why), result::handed_over) << why;
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 10000);
    EXPECT_EQ(received[0], std::vector<std::string>{"later"});
  }
}

// An XDG_RUNTIME_DIR that names no folder is neither made by us nor by Qt: the fallback is used.
TEST_F(SingleInstance, MissingRuntimeFolderIsNotCreated) {
  const std::string missing = base() + "/gone/run";
  setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
  single_instance::forget_missing_runtime_folder();
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);  // and if it stays set, the guard still does not make it
  single_instance guard(program);
  ASSERT_EQ(guard.start({}), result::first) << guard.reason();
  EXPECT_NE(access((base() + "/gone").c_str(), F_OK), 0);
  EXPECT_EQ(access((fallback(base() + "/tmp") + "/" + program + ".socket").c_str(), F_OK), 0);
  // A folder that exists is kept.
  setenv("XDG_RUNTIME_DIR", base().c_str(), 1);
  single_instance::forget_missing_runtime_folder();
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), base().c_str());
}

// Run by the test below in a second process of this program; skipped in a normal run.
TEST(SingleInstanceLaterProcess, HandsOver) {
  const char* program = std::getenv("ORVANE_LATER_START");
  if (!program) GTEST_SKIP() << "only run as the later start of another test";
  single_instance later(program);
  later.connect_timeout_ms = 30000;
  const auto r = later.start({"from", "another process"});
  std::_Exit(r == result::handed_over ? 0 : 3);
}

TEST_F(SingleInstance, LaterProcessHandsOverAndTheFirstGetsItsArguments) {
  single_instance first(program);
  std::vector<std::vector<std::string>> received;
  first.WhenArgs = [&](std::vector<std::string> a) { received.push_back(std::move(a)); };
  ASSERT_EQ(first.start({}), result::first);
  QProcess later;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ORVANE_LATER_START", QString::fromStdString(program));
  later.setProcessEnvironment(env);
  later.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceLaterProcess.HandsOver"});
  ASSERT_TRUE(later.waitForStarted(10000));
  QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 60000);
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later.exitCode(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{1}, 10000);
  EXPECT_EQ(received[0], (std::vector<std::string>{"from", "another process"}));
}

TEST_F(SingleInstance, FirstStartAfterAnEarlierOneEndedListensAgain) {
  {
    single_instance a(program);
    ASSERT_EQ(a.start({}), result::first);
  }
  // The lock went with the first; its socket file may still be there and is replaced.
  single_instance b(program);
  EXPECT_EQ(b.start({}), result::first);
}

// A copy that is closing gives up its name before its slow shutdown: a new start opens its own
// window, whether it came before, during or after the release, and the closing copy gets nothing.
TEST_F(SingleInstance, StartBesideACopyThatIsEndingOpensItsOwnWindow) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    single_instance closing(program);
    int calls = 0;
    closing.WhenArgs = [&](std::vector<std::string>) { ++calls; };
    ASSERT_EQ(closing.start({}), result::first);
    // Its event loop has ended: nothing answers any more.
    std::atomic<int> outcome{-1};
    std::unique_ptr<QThread> later(QThread::create([&] {
      single_instance next(program);
      next.connect_timeout_ms = 30000;
      outcome = static_cast<int>(next.start({"again"}));
    }));
    later->start();
    if (round == 1) std::this_thread::yield();
    closing.release();
    later->wait();
    EXPECT_EQ(static_cast<result>(outcome.load()), result::first);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
  }
  // Released before the new start came: the same.
  single_instance closing(program);
  ASSERT_EQ(closing.start({}), result::first);
  closing.release();
  single_instance next(program);
  EXPECT_EQ(next.start({}), result::first);
}

TEST_F(SingleInstance, LaterStartOpensItsWindowWhenTheFirstDoesNotAnswer) {
  const int fd = hold_lock();  // a copy that holds its lock but never answers
  ASSERT_GE(fd, 0);
  single_instance late(program);
  late.connect_timeout_ms = 300;
  EXPECT_EQ(late.start({"x"}), result::unguarded);
  EXPECT_NE(late.reason().find("did not take the command line"), std::string::npos) << late.reason();
  single_instance again(program);
  again.connect_timeout_ms = 300;
  EXPECT_FALSE(again.hand_over({"x"}));
  close(fd);
}

TEST_F(SingleInstance, MalformedMessageIsDroppedWithoutArguments) {
  single_instance first(program);
  int calls = 0;
  first.WhenArgs = [&](std::vector<std::string>) { ++calls; };
  ASSERT_EQ(first.start({}), result::first);
  QLocalSocket peer;
  peer.connectToServer(QString::fromStdString(base() + "/" + program + ".socket"));
  ASSERT_TRUE(peer.waitForConnected(10000));
  peer.write(QByteArray("\xff\xff\xff\xff", 4));  // four billion arguments
  peer.flush();
  QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 10000);
  EXPECT_EQ(calls, 0);
}

TEST(SingleInstanceMessage, EncodeDecodeAndLimits) {
  const std::vector<std::string> args = {"a", "", "ccc"};
  const std::string m = single_instance::encode_args(args);
  EXPECT_EQ(m, std::string("\0\0\0\3\0\0\0\1a\0\0\0\0\0\0\0\3ccc", 20));
  EXPECT_EQ(single_instance::encoded_size(args), m.size());
  EXPECT_EQ(single_instance::decode_args(m), args);
  bool more = false;
  for (std::size_t cut = 0; cut < m.size(); ++cut) {
    EXPECT_FALSE(single_instance::decode_args(m.substr(0, cut), &more)) << cut;
    EXPECT_TRUE(more) << cut;
  }
  EXPECT_FALSE(single_instance::decode_args(m + "x", &more));
  EXPECT_FALSE(more);
  const std::vector<std::string> many(300, "x");
  EXPECT_EQ(single_instance::decode_args(single_instance::encode_args(many)), many);
  EXPECT_FALSE(single_instance::decode_args(std::string("\x40\0\0\0", 4), &more));  // a billion arguments
  EXPECT_FALSE(more);
  EXPECT_FALSE(single_instance::decode_args(std::string("\0\0\0\1\x7f\0\0\0", 8), &more));  // 2 GB argument
  EXPECT_FALSE(more);
  EXPECT_EQ(single_instance::decode_args(single_instance::encode_args({})), std::vector<std::string>{});
}

}  // namespace
