// The console: output redirected through the reader thread, bounded window, posting to the GUI.
#include "shell/console.h"

#include "common/build_info.h"
#include "shell/gui_post.h"
#include "shell/shell.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace orvane::shell;

namespace {

// Reads until end of file or an error. A pipe reports end of file only once every write end is
// closed, so a caller must drop its own write ends first or this blocks.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(OutputRedirect, PrintsReachTheSinkAndTheOriginalStreams) {
  // Stand-in "original" stdout and stderr, so the copies can be read back.
  int out_pipe[2], err_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  ASSERT_EQ(pipe(err_pipe), 0);
  // Empties the stdio buffers while 1 and 2 are still the real streams; text left from earlier
  // would otherwise land in the pipes and spoil the exact comparison of copied_err.
  std::fflush(stdout);
  std::fflush(stderr);
  const int real_out = dup(1), real_err = dup(2);
  // Has to come before the redirect is built, so that the redirect finds the pipes in place as the
  // streams it copies to.
  dup2(out_pipe[1], 1);
  dup2(err_pipe[1], 2);
  // Descriptors 1 and 2 now refer to the write ends. Without these extra ones, restoring 1 and 2
  // later lets drain reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::mutex m;
  std::string seen;
  {
    // The sink may be called while this thread is still printing, hence the lock. The mutex and
    // the string are declared before the redirect and so outlive it.
    output_redirect r([&](std::string b) {
      std::lock_guard<std::mutex> g(m);
      seen += b;
    });
    ASSERT_TRUE(r.active());
    std::printf("out line\n");
    std::fprintf(stderr, "err line\n");
    print_version();
    std::thread([] { std::printf("from a worker\n"); }).join();
  }
  // Must run while descriptor 1 is still the pipe; buffered text would otherwise go to the real
  // stdout and be absent from copied_out.
  std::fflush(stdout);
  dup2(real_out, 1);
  dup2(real_err, 2);
  close(real_out);
  close(real_err);
  const std::string copied_out = drain(out_pipe[0]), copied_err = drain(err_pipe[0]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  EXPECT_NE(seen.find("out line\n"), std::string::npos);
  EXPECT_NE(seen.find("err line\n"), std::string::npos);
  EXPECT_NE(seen.find("from a worker\n"), std::string::npos);
  const std::string version =
      std::string("version = ") + orvane::build_stamp() + "\ngitversion = " + orvane::git_revision() + "\n";
  EXPECT_NE(seen.find(version), std::string::npos);
  EXPECT_NE(copied_out.find("out line\n"), std::string::npos);
  EXPECT_NE(copied_out.find(version), std::string::npos);
  // The sink gets both streams in one string, but the copies stay apart: nothing from stderr may
  // show up in the stdout pipe.
  EXPECT_EQ(copied_out.find("err line"), std::string::npos);
  EXPECT_EQ(copied_err, "err line\n");
}

TEST(OutputRedirect, EndsWhileAChildStillHoldsThePipes) {
  std::string seen;
  std::mutex m;
  pid_t child = -1;
  std::chrono::steady_clock::time_point t0;
  {
    output_redirect r([&](std::string b) {
      std::lock_guard<std::mutex> g(m);
      seen += b;
    });
    // Forked inside the redirect's scope, so the child inherits the redirected descriptors. A
    // redirect that waited for end of file would hang for about five seconds, far over the one
    // second allowed below.
    child = fork();
    if (child == 0) {
      // Holds the inherited stdout and stderr open well past the redirect's end.
      sleep(5);
      // Leaves without flushing stdio or running exit handlers, which the child has as copies from
      // the parent.
      _exit(0);
    }
    std::printf("before the end\n");
    // Taken last in the scope, so the measured time is that of the redirect's destructor.
    t0 = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::lock_guard<std::mutex> g(m);
  EXPECT_NE(seen.find("before the end\n"), std::string::npos);
}

TEST(DebugConsole, TitleBoundedLinesAndSplitCharacters) {
  debug_console c(QStringLiteral("kvoPing"));
  EXPECT_EQ(c.windowTitle(), QStringLiteral("kvoPing: debug console"));
  EXPECT_FALSE(c.testAttribute(Qt::WA_QuitOnClose));
  EXPECT_FALSE(c.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(c.windowFlags() & Qt::WindowMinimizeButtonHint);
  // The letter is two bytes in UTF-8. The first append ends after c3 and the second starts with
  // a9, so the console must hold the odd byte back until its partner arrives.
  const std::string e_acute = "\xc3\xa9";
  c.append_bytes("caf" + e_acute.substr(0, 1));
  c.append_bytes(e_acute.substr(1) + "\npartial");
  // "partial" is not shown yet: a line appears only when its newline has come.
  EXPECT_EQ(c.text(), QString::fromUtf8("café"));
  c.append_bytes(" line\n");
  EXPECT_EQ(c.text(), QString::fromUtf8("café\npartial line"));
  std::string many;
  // Writes 100 lines more than the window keeps, numbered from 0, so the oldest fall out and the
  // last is number kMaxLines + 99.
  for (int i = 0; i < debug_console::kMaxLines + 100; ++i) many += "line " + std::to_string(i) + "\n";
  c.append_bytes(many);
  const QStringList lines = c.text().split('\n');
  EXPECT_EQ(lines.size(), debug_console::kMaxLines);
  EXPECT_EQ(lines.back(), QStringLiteral("line %1").arg(debug_console::kMaxLines + 99));
}

TEST(DebugConsole, ClosingOnlyHidesIt) {
  debug_console c(QStringLiteral("x"));
  int hidden = 0;
  c.WhenHidden = [&] { ++hidden; };
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  c.close();
  EXPECT_FALSE(c.isVisible());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(console_menu_text(true), QStringLiteral("Hide Console"));
  EXPECT_EQ(console_menu_text(false), QStringLiteral("Show Console"));
}

TEST(PostToGui, RunsOnTheGuiThreadInOrderAndNotAfterTheContextIsGone) {
  QObject ctx;
  std::vector<int> order;
  std::vector<QThread*> threads;
  // The vectors need no lock: the worker only posts, while the tasks run on the GUI thread, which
  // is also the one running this test.
  callback_sink sink = gui_sink(&ctx);
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i)
      sink([&order, &threads, i] {
        order.push_back(i);
        threads.push_back(QThread::currentThread());
      });
  });
  worker.join();
  // The GUI thread was blocked in join until now, so the tasks can run only as this macro
  // processes events.
  QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t{50}, 5000);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  for (QThread* t : threads) EXPECT_EQ(t, QApplication::instance()->thread());

  bool ran = false;
  auto* gone = new QObject;
  post_to_gui(gone, [&] { ran = true; });
  // The context dies with its task still waiting, and the task must be dropped with it. The event
  // processing and short wait below give a leftover task the chance to show itself.
  delete gone;
  QApplication::processEvents();
  QTest::qWait(20);
  EXPECT_FALSE(ran);
  post_to_gui(nullptr, [&] { ran = true; });
  QApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(About, TitleLineAndBuildStamp) {
  EXPECT_EQ(about_qtf("Orvane Serial `& MAC Lookup"),
            std::string("[= [* Orvane Serial `& MAC Lookup]& [= Build: ") + orvane::build_stamp() + "]&]");
}

}  // namespace
