/*
 * Starts real child processes and checks which executable was chosen and what it was given. Each
 * launch runs a small stub that writes its pid, working folder, descriptors, SIGPIPE state and
 * arguments to a file named in the environment; wait_started polls for that file, parses it and
 * deletes it, so one test can launch several times in turn. The fixture gives each test its own
 * temporary folder and puts back the working folder and PATH afterwards, since both belong to the
 * whole process and steer the search.
 */
#include "common/elaunch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What the stub recorded about its start.
struct started_t {
  // Stays false when no record appeared in time, which is how the tests prove that nothing was
  // started.
  bool seen = false;
  long pid = 0;
  std::string cwd;
  // -1 means not recorded, or that the stub could not list its descriptors; 0 is a real count.
  int fds = -1;
  std::string sigpipe;
  std::vector<std::string> argv;
};

// Turns digit pairs back into bytes: "2d2d" gives "--". An odd last digit is dropped, and text
// that does not begin with a hex digit makes stoi throw.
std::string unhex(const std::string& h) {
  std::string s;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

const fs::path stub_path() { return fs::path(ORVANE_BINARY_DIR) / "bin" / "launch_stub"; }

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(stub_path())) << stub_path();
    std::string tmpl = (fs::temp_directory_path() / "orvane-launch-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The stub reports its folder with links resolved, so dir_ must be resolved too or the
    // comparison of working folders could fail.
    dir_ = fs::canonical(tmpl);
    out_ = dir_ / "started.txt";
    old_cwd_ = fs::current_path();
    old_path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // Children inherit the environment, which is how the stub learns where to write.
    setenv("ORVANE_LAUNCH_STUB_OUT", out_.c_str(), 1);
  }
  void TearDown() override {
    // Leave the temporary folder before it is deleted; a test may have made it the working folder.
    fs::current_path(old_cwd_);
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("ORVANE_LAUNCH_STUB_OUT");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A folder on PATH (alone, so nothing real is found) holding the stub under `name`.
  void put_on_path(const std::string& name) {
    const fs::path bin = dir_ / "path";
    fs::create_directories(bin);
    // Throws if the name is already there, so a test can add each name only once.
    fs::create_symlink(stub_path(), bin / name);
    setenv("PATH", bin.c_str(), 1);
  }

  // Waits for one launch to report and consumes its record. On a timeout it returns the defaults,
  // with seen false.
  started_t wait_started(std::chrono::milliseconds limit = 20s) {
    started_t s;
    const auto end = std::chrono::steady_clock::now() + limit;
    // The stub renames a finished file into place, so once the name exists its content is
    // complete.
    while (!fs::exists(out_)) {
      if (std::chrono::steady_clock::now() > end) return s;
      std::this_thread::sleep_for(5ms);
    }
    std::ifstream in(out_);
    for (std::string line; std::getline(in, line);) {
      const std::size_t eq = line.find('=');
      // Splitting at the first '=' keeps a folder name that itself contains one whole.
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "pid") s.pid = std::stol(value);
      if (key == "cwd") s.cwd = value;
      if (key == "fds") s.fds = std::stoi(value);
      if (key == "sigpipe") s.sigpipe = value;
      // One line per argument, in order; an empty argument is the line "arg=" and still adds an
      // element.
      if (key == "arg") s.argv.push_back(unhex(value));
    }
    s.seen = true;
    // Without this the next wait would read the old record and take it for a new start.
    fs::remove(out_);
    return s;
  }

  fs::path dir_, out_, old_cwd_;
  std::string old_path_;
};

TEST_F(LaunchTest, ProgramPathIsOurOwnExecutableInFull) {
  const std::string p = get_program_path();
  EXPECT_EQ(fs::path(p), fs::canonical("/proc/self/exe"));
  EXPECT_EQ(fs::path(p), fs::canonical(fs::path(ORVANE_BINARY_DIR) / "bin" / "test_common"));
}

// Our own program run again from a folder deeper than any fixed buffer would take.
TEST(LaunchPath, LongProgramPathIsReturnedWhole) {
  // The variable is set only for the copy started below; that run checks its own path and returns
  // here instead of making yet another copy.
  if (const char* want = getenv("ORVANE_WANT_PROGRAM_PATH")) {
    EXPECT_EQ(get_program_path(), want);
    return;
  }
  const fs::path self = get_program_path();
  // The pid keeps parallel runs apart.
  fs::path deep = fs::path(ORVANE_BINARY_DIR) / ("launch-deep-" + std::to_string(getpid()));
  const fs::path top = deep;
  // Eight names of 200 characters give over 1600 in all, while each name stays under the usual
  // limit of 255 and the whole path under PATH_MAX.
  for (int i = 0; i < 8; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path copy = deep / self.filename();
  std::error_code ec;
  // A symbolic link would not do, because /proc/self/exe would resolve to the original file. A
  // hard link is cheap; copying is the fallback when linking fails.
  fs::create_hard_link(self, copy, ec);
  if (ec) fs::copy_file(self, copy);
  ASSERT_GT(copy.string().size(), 1600u);
  const std::string cmd = "ORVANE_WANT_PROGRAM_PATH='" + copy.string() + "' '" + copy.string() +
                          "' --gtest_filter=LaunchPath.LongProgramPathIsReturnedWhole >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // Clean up before the check, so a failing child leaves no deep tree behind.
  fs::remove_all(top, ec);
  EXPECT_EQ(rc, 0);
}

TEST_F(LaunchTest, SiblingGetsEachArgumentWholeAndOurWorkingDirectory) {
  const std::string beside = fs::path(get_program_path()).parent_path() / "launch_stub";
  fs::current_path(dir_);  // the child works where we do
  struct row_t {
    const char* what;
    std::vector<std::string> args;
  };
  const row_t rows[] = {
      {"no arguments", {}},
      {"option and address", {"--ip", "10.0.0.5"}},
      {"model with a space", {"--model", "Talvren 2.4GHz"}},
      {"path with a space", {"/home/op/My Files/x.cfg"}},
      {"missing value marker", {"__MAGIC_NULL__"}},
      {"empty text", {"", "x"}},
      {"shell syntax stays text", {"a; rm -rf /tmp/x", "$(id)", "`id`", "'q'", "\"dq\"", "a|b", "*"}},
      {"option look-alike inside", {"10.0.0.5 --factory-reset"}},
      {"newline and high bytes", {"line1\nline2", "\xc3\xa9\xff"}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    const auto& a = r.args;
    // launch_program takes a count and then that many C strings, so each argument count in the
    // table needs its own call.
    switch (a.size()) {
      case 0: launch_program("launch_stub", 0); break;
      case 1: launch_program("launch_stub", 1, a[0].c_str()); break;
      case 2: launch_program("launch_stub", 2, a[0].c_str(), a[1].c_str()); break;
      default:
        ASSERT_EQ(a.size(), 7u);
        launch_program("launch_stub", 7, a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str(),
                       a[5].c_str(), a[6].c_str());
    }
    const started_t s = wait_started();
    ASSERT_TRUE(s.seen);
    // A program found beside us gets its full path as argv[0].
    std::vector<std::string> expect{beside};
    expect.insert(expect.end(), a.begin(), a.end());
    EXPECT_EQ(s.argv, expect);
    EXPECT_EQ(s.cwd, dir_.string());
  }
}

TEST_F(LaunchTest, ProgramNotBesideUsIsFoundOnPath) {
  put_on_path("orvane-path-tool");
  launch_program("orvane-path-tool", 2, "--ip", "10.0.0.5");
  const started_t s = wait_started();
  ASSERT_TRUE(s.seen);
  // Found through PATH, the program sees the bare name as argv[0].
  EXPECT_EQ(s.argv, (std::vector<std::string>{"orvane-path-tool", "--ip", "10.0.0.5"}));
}

TEST_F(LaunchTest, SiblingWinsOverPath) {
  put_on_path("launch_stub");
  launch_program("launch_stub", 0);
  const started_t s = wait_started();
  ASSERT_TRUE(s.seen);
  ASSERT_EQ(s.argv.size(), 1u);
  // argv[0] tells the two apart: a full path means the sibling was started, the bare name would
  // mean the PATH copy.
  EXPECT_EQ(s.argv[0], fs::path(get_program_path()).parent_path() / "launch_stub");
}

TEST_F(LaunchTest, FindProgramLooksBesideUsThenOnPath) {
  const std::string beside = fs::path(get_program_path()).parent_path() / "launch_stub";
  put_on_path("launch_stub");
  EXPECT_EQ(find_program("launch_stub"), beside);
  fs::create_symlink(stub_path(), dir_ / "path" / "only-on-path");
  EXPECT_EQ(find_program("only-on-path"), (dir_ / "path" / "only-on-path").string());
  EXPECT_EQ(find_program("no-such-program-here"), "");
  EXPECT_EQ(find_program(""), "");
  // The file does exist relative to our own folder; it is refused because a name may not contain a
  // path.
  EXPECT_EQ(find_program("../bin/launch_stub"), "");
  // A file on PATH that cannot be run is not a program.
  std::ofstream(dir_ / "path" / "not-executable") << "x";
  EXPECT_EQ(find_program("not-executable"), "");
}

TEST_F(LaunchTest, NothingToStartIsSilent) {
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  EXPECT_FALSE(launch_program("orvane-no-such-program", 1, "x"));
  EXPECT_FALSE(launch_program("", 0));
  EXPECT_FALSE(launch_program(nullptr, 0));
  EXPECT_FALSE(launch_program("launch_stub", 2, "x", static_cast<const char*>(nullptr)));  // incomplete: nothing
  EXPECT_FALSE(launch_program("../bin/launch_stub", 0));  // a path, not a program name
  // One wait covers all the calls above, since a start by any of them would leave a record.
  EXPECT_FALSE(wait_started(300ms).seen);
}

// A program found nowhere but in the working folder is not started, whatever empty entries
// PATH has: an empty entry means the working folder to a shell's search, never to ours.
TEST_F(LaunchTest, EmptyPathEntriesNeverStartTheWorkingFolder) {
  const fs::path cwd = dir_ / "work";
  fs::create_directories(cwd);
  fs::create_symlink(stub_path(), cwd / "orvane-cwd-tool");
  fs::current_path(cwd);
  const std::string none = (dir_ / "none").string();
  // Empty entries at the end, at the start, in the middle, as a lone colon, and a wholly empty
  // PATH. The folder in none does not exist, so nothing else can match.
  for (const std::string& path : {none + ":", ":" + none, none + "::" + none, std::string(":"), std::string()}) {
    SCOPED_TRACE(path);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(find_program("orvane-cwd-tool"), "");
    EXPECT_FALSE(launch_program("orvane-cwd-tool", 1, "x"));
  }
  // The same name in a real PATH folder after the empty entry is the one started.
  put_on_path("orvane-cwd-tool");
  const std::string bin = (dir_ / "path").string();
  setenv("PATH", ("::" + bin + ":").c_str(), 1);
  EXPECT_TRUE(launch_program("orvane-cwd-tool", 1, "x"));
  const started_t s = wait_started();
  ASSERT_TRUE(s.seen);
  EXPECT_EQ(s.argv, (std::vector<std::string>{"orvane-cwd-tool", "x"}));
  // The first record was consumed above, so a new one could only come from a second start.
  EXPECT_FALSE(wait_started(200ms).seen);  // once, not from the working folder as well
}

// What is beside us but cannot be run (a folder, a file without execute permission) does not
// block the copy on PATH, and launch_program starts exactly the file find_program names.
TEST_F(LaunchTest, BesideUsOnlyAProgramFileCountsElsePath) {
  const fs::path folder = fs::path(get_program_path()).parent_path();
  // These entries go into the real program folder, so the pid keeps them from clashing with
  // another run.
  const std::string tag = std::to_string(getpid());
  const std::string as_dir = "orvane-dir-" + tag, as_text = "orvane-text-" + tag;
  fs::create_directory(folder / as_dir);
  std::ofstream(folder / as_text) << "#!/bin/sh\n";
  // Read and write only: the file is there but cannot be executed.
  fs::permissions(folder / as_text, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path bin = dir_ / "path";
  fs::create_directories(bin);
  fs::create_symlink(stub_path(), bin / as_dir);
  fs::create_symlink(stub_path(), bin / as_text);
  setenv("PATH", bin.c_str(), 1);
  for (const std::string& name : {as_dir, as_text}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find_program(name), (bin / name).string());
    EXPECT_TRUE(launch_program(name.c_str(), 0));
    const started_t s = wait_started();
    EXPECT_TRUE(s.seen);
    EXPECT_EQ(s.argv, (std::vector<std::string>{name}));
  }
  std::error_code ec;
  // Removed before the next part, so the lookup below can only find the PATH copy.
  fs::remove(folder / as_dir, ec);
  fs::remove(folder / as_text, ec);
  // A full path find_program gave is started as it stands; a relative path never is.
  const std::string found = find_program(as_text);
  EXPECT_TRUE(launch_program(found.c_str(), 1, "y"));
  const started_t s = wait_started();
  EXPECT_TRUE(s.seen);
  // Started by full path, the program gets that path as argv[0], not the bare name as in the loop.
  EXPECT_EQ(s.argv, (std::vector<std::string>{found, "y"}));
  EXPECT_FALSE(launch_program((fs::path("..") / "path" / as_text).c_str(), 0));
  EXPECT_FALSE(launch_program((dir_ / "none" / as_text).c_str(), 0));
  // Nothing of the name anywhere: nothing started, and the caller is told.
  setenv("PATH", (dir_ / "none").c_str(), 1);
  EXPECT_FALSE(launch_program(as_dir.c_str(), 0));
}

TEST_F(LaunchTest, WebAddressesGoToTheBrowserAsOneArgument) {
  put_on_path("xdg-open");
  // The upper-case scheme counts as a web address, and '?' and '&' must reach the browser unsplit.
  for (const char* url : {"http://10.0.0.5", "https://10.0.0.5:8443/status?a=1&b=2", "HTTP://192.168.1.1/"}) {
    SCOPED_TRACE(url);
    launch_program(url, 0);
    const started_t s = wait_started();
    ASSERT_TRUE(s.seen);
    EXPECT_EQ(s.argv, (std::vector<std::string>{"xdg-open", url}));
  }
}

TEST_F(LaunchTest, OtherAddressesAreNotOpened) {
  put_on_path("xdg-open");
  // Refused are schemes other than http and https, and http addresses containing a space or a line
  // feed.
  for (const char* url : {"file:///etc/passwd", "ftp://10.0.0.5/", "smb://host/share", "http://a b",
                          "http://x\n--help", "javascript://%0aalert(1)"}) {
    SCOPED_TRACE(url);
    launch_program(url, 0);
    EXPECT_FALSE(wait_started(200ms).seen);
  }
}

TEST_F(LaunchTest, ChildGetsNoDescriptorsAndDefaultSignals) {
  int leak[2];
  ASSERT_EQ(pipe(leak), 0);  // deliberately without close-on-exec
  struct sigaction ign {}, old_pipe {};
  // An ignored signal stays ignored across exec, so the child reports "dfl" only if the launcher
  // resets it.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old_pipe);
  launch_program("launch_stub", 0);
  const started_t s = wait_started();
  // Undo the process-wide change before the assertions, which may leave the test early.
  sigaction(SIGPIPE, &old_pipe, nullptr);
  close(leak[0]);
  close(leak[1]);
  ASSERT_TRUE(s.seen);
  // The stub counts descriptors above 2, so 0 means that neither pipe end got through.
  EXPECT_EQ(s.fds, 0);
  EXPECT_EQ(s.sigpipe, "dfl");
}

TEST_F(LaunchTest, ExitedChildIsReapedWithoutTouchingSigchld) {
  launch_program("launch_stub", 0);
  const started_t s = wait_started();
  ASSERT_TRUE(s.seen);
  // A zombie keeps its /proc entry until it is reaped. The stub writes its record before it exits,
  // hence the polling.
  const fs::path proc = "/proc/" + std::to_string(s.pid);
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (fs::exists(proc) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(fs::exists(proc)) << "child left as a zombie";
  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  // Reaping must not rely on a SIGCHLD handler or on ignoring the signal, as either would change
  // the host program's state.
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
