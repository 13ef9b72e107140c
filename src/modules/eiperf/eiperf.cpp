/*
 * Runs a plan of iperf3 tests on a worker thread and feeds their output to the graph. Start
 * launches run, which calls run_child for each test; run_child reads the child's pipes line by
 * line, and eiperf_reporter_callback sends each line through the parser and the repeat filter to
 * the console, the Output callback and AddSample. The worker reaches the widget's drawing state
 * and the callbacks through closures posted by gui. The mutex lock guards running, done and test,
 * which Stop and the worker share, and wake_ cuts a pause short when Stop is called.
 */
#include "modules/eiperf/eiperf.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/estring.h"
#include "shell/gui_post.h"

extern char** environ;

namespace Upp {

eIperf::eIperf(QWidget* parent) : eGraph(parent) {}

eIperf::~eIperf() {
  // The window stops the plan when it closes; a runner going on its own stops it too.
  Stop();
  // Joins a finished worker as well as a stopped one: destroying a std::thread that is still
  // joinable ends the program.
  if (worker_.joinable()) worker_.join();
}

void eIperf::gui(std::function<void()> fn) { orvane::shell::post_to_gui(this, std::move(fn)); }

void eIperf::status(const std::string& text) {
  gui([this, text] {
    if (on_status) on_status(text);
  });
}

// plan_run_ is copied when the call is posted, because the worker may have counted on before the
// GUI thread gets to it.
void eIperf::notify_run() {
  // The run number goes with the call, so the window shows the run that starts.
  gui([this, n = plan_run_] {
    run_count = n;
    if (on_run) on_run();
  });
}

void eIperf::notify_done() {
  gui([this] {
    if (on_finished) on_finished();
  });
}

bool eIperf::get_flag(flag_t flag) {
  std::lock_guard g(lock);
  return flag == FLAG_RUNNING ? running : done;
}

void eIperf::set_flag(flag_t flag, bool value) {
  {
    std::lock_guard g(lock);
    (flag == FLAG_RUNNING ? running : done) = value;
  }
  wake_.notify_all();
}

void eIperf::Start(std::function<void()> finished, std::function<void()> run_cb,
                   std::function<void(const std::string&)> status_cb, std::function<void(const std::string&)> output_cb,
                   int connect_timeout) {
  if (!get_flag(FLAG_DONE)) return;  // one plan at a time
  // The previous worker has set done but may still be returning. It must be joined, since
  // assigning to a joinable std::thread terminates the program.
  if (worker_.joinable()) worker_.join();
  on_finished = std::move(finished);
  on_run = std::move(run_cb);
  on_status = std::move(status_cb);
  on_output = std::move(output_cb);
  Clear();
  {
    std::lock_guard g(lock);
    running = true;
    done = false;
  }
  worker_ = std::thread(&eIperf::run, this, connect_timeout);
}

// Ends the whole plan: run starts no further test, pause returns early, and a live child gets
// SIGINT so it can still print its summary. The check test > 0 matters, because kill with -1 would
// signal every process the user may signal.
void eIperf::Stop() {
  std::lock_guard g(lock);
  running = false;
  // The child is reaped under this lock, so the pid is still ours.
  if (test > 0) ::kill(test, SIGINT);
  wake_.notify_all();
}

std::vector<std::string> eIperf::setup_test() {
  const std::string unit = units == 1 ? "Mbps" : "Kbps";
  const std::string direction = reverse == 1 ? "Download" : "Upload";
  // Posted before the child is started, and so ahead of its samples, which then arrive on an empty
  // graph with the right unit.
  gui([this, unit, direction] {
    Clear();
    unit_text = unit;
    direction_text = direction;
    update();
  });
  return {};
}

// True when the full time has passed, false when Stop cut it short. The predicate also covers a
// Stop made before the wait began and spurious wake-ups.
bool eIperf::pause(int ms) {
  std::unique_lock lk(lock);
  return !wake_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return !running; });
}

void eIperf::run(int connect_timeout) {
  int rev = 1;
  plan_run_ = run_count;
  int plan_repeat = repeat;
  switch (test_type) {
    case 0: rev = 0; break;
    case 1: rev = 1; break;
    // Each repeat is a pair of runs here, with reverse flipped after every run: repeat 3 gives six
    // runs, alternating upload and download.
    case 2: rev = 0; plan_repeat *= 2; break;
    case 3: rev = 1; plan_repeat *= 2; break;
    default: break;
  }
  reverse = rev;
  gui([this, rev] { colour_offset = rev; });
  for (int i = 0; i < plan_repeat; ++i) {
    if (!get_flag(FLAG_RUNNING)) break;  // Stop ends the whole plan
    setup_test();
    const std::vector<std::string> args = eiperf_argv(host, port, streams, duration, units, reverse, connect_timeout);
    int err = 0;
    // The run is announced once its child exists, as a test is once it was allocated.
    const int rc = run_child(args, &err, [this] {
      notify_run();
      status("Test: Running");
    });
    if (rc == -2) {
      // The reason goes where the user looks, not only to the console.
      eiperf_error_line(orvane::str_format("%s: cannot start: %s", program.c_str(), std::strerror(err)));
      status(err == ENOENT ? "ERROR: iperf3 not found" : "Test: Alloc Failed");
      break;
    }
    // Read once, so the status text and the decision to go on agree. Stopped is tested before
    // Failed, as an interrupted child may well exit with an error; a failed test by itself does
    // not end the plan.
    const bool still = get_flag(FLAG_RUNNING);
    status(!still ? "Test: Stopped" : rc != 0 ? "Test: Failed" : "Test: Done");
    bool stopped = !still;
    if (test_type == 2 || test_type == 3) {
      reverse = !reverse;
      gui([this, r = reverse] { colour_offset = r; });
      if (i + 1 < plan_repeat && still) stopped = !pause(pause_ms);
    }
    ++plan_run_;
    if (stopped) break;
  }
  // Done before the finished call is posted, so a Start made from it is never refused.
  set_flag(FLAG_DONE, true);
  notify_done();
}

int eIperf::run_child(const std::vector<std::string>& args, int* errno_out, const std::function<void()>& started) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    *errno_out = errno;
    return -2;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    *errno_out = errno;
    ::close(out[0]);
    ::close(out[1]);
    return -2;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // The child starts with default signal handling and nothing blocked, so Stop's SIGINT works even
  // if this program ignores or blocks that signal.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once argv_s is complete, because a later insertion could move the
  // strings and leave them dangling.
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc;
  {
    // Spawned under the lock, so Stop sees the child as soon as it exists.
    std::lock_guard g(lock);
    // posix_spawnp returns its error instead of setting errno. ECANCELED marks a Stop that came
    // before the spawn; it is returned below as -1, not as a failure to start.
    rc = running ? ::posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), environ) : ECANCELED;
    if (rc == 0) test = pid;
  }
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    *errno_out = rc;
    return rc == ECANCELED ? -1 : -2;
  }
  started();
  std::string line_out, line_err;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  // The loop ends when both pipes reach end of file. That depends on the parent having closed its
  // own write ends above; otherwise read would go on waiting after the child's exit.
  int open_fds = 2;
  auto stop_seen = std::chrono::steady_clock::time_point::max();
  while (open_fds > 0) {
    // The timeout lets the stop check below run about every 100 ms even while the child prints
    // nothing.
    const int n = ::poll(fds, 2, 100);
    if (n < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
      std::string& acc = k == 0 ? line_out : line_err;
      // At end of file a last line without a newline is still delivered. The descriptor is then
      // set to -1, which poll skips.
      if (got <= 0) {
        if (!acc.empty()) {
          if (k == 0) eiperf_reporter_callback(acc);
          else eiperf_error_line(acc);
          acc.clear();
        }
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_fds;
        continue;
      }
      acc.append(buf, static_cast<std::size_t>(got));
      // A read may end in the middle of a line, so the rest stays in acc: "ab\ncd" delivers "ab"
      // and keeps "cd" for the next read.
      for (std::size_t nl; (nl = acc.find('\n')) != std::string::npos;) {
        const std::string line = acc.substr(0, nl);
        acc.erase(0, nl + 1);
        if (k == 0) eiperf_reporter_callback(line);
        else eiperf_error_line(line);
      }
    }
    // After Stop the child has a grace period for its summary, then it is killed.
    if (!get_flag(FLAG_RUNNING)) {
      const auto now = std::chrono::steady_clock::now();
      if (stop_seen == std::chrono::steady_clock::time_point::max()) stop_seen = now;
      if (now - stop_seen > std::chrono::milliseconds(stop_grace_ms)) {
        std::lock_guard g(lock);
        ::kill(pid, SIGKILL);
      }
    }
  }
  // Releases a held separator and forgets the interval times, so the next child's first interval
  // isn't taken for a repeat.
  for (const std::string& p : filter_.finish()) eiperf_printf("%s\n", p.c_str());
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int st = 0;
  {
    // Reaping and clearing test happen under one hold of the lock, so Stop cannot signal a pid the
    // system has already given to another process.
    std::lock_guard g(lock);
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    test = -1;
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  return -1;
}

int eIperf::eiperf_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Longer text is cut to 1023 characters for both the console and the Output log. vsnprintf
  // returns the uncut length, hence the cap on the return value.
  const int n = std::vsnprintf(print_buf, sizeof print_buf, format, ap);
  va_end(ap);
  if (n < 0) return n;
  const int w = std::fprintf(stdout, "%s", print_buf);
  std::fflush(stdout);
  eiperf_output(print_buf);
  return w < 0 ? w : std::min<int>(n, static_cast<int>(EIPERF_PRINT_MAX));
}

void eIperf::eiperf_output(const std::string& text) {
  gui([this, text] {
    if (on_output) on_output(text);
  });
}

void eIperf::eiperf_error_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // iperf3's own reason for a failed run ("iperf3: error - ...") belongs in the Output log.
  if (!line.empty()) eiperf_output(line + "\n");
}

void eIperf::eiperf_reporter_callback(const std::string& line) {
  const eiperf_line_t l = eiperf_line_parse(line);
  if (!l.to_output) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return;
  }
  // Must be asked before take, which records the line's end time; afterwards a new interval would
  // look like a repeat and its sample would be lost.
  const bool repeat = !filter_.fresh(l);
  for (const std::string& p : filter_.take(line, l)) eiperf_printf("%s\n", p.c_str());
  if (repeat) {
    // A repeated interval stays on the console: it was shown and counted once already.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return;
  }
  if (l.sample)
    gui([this, key = l.key, value = l.value] { AddSample(key, value); });
}

}  // namespace Upp
