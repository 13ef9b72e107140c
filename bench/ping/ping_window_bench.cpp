// The ping window (engine and results table, the whole program) beside fping on the same targets,
// in namespaces of the benchmark's own:
//   twice   a target that answers every request twice: requests sent, replies counted and
//           duplicates, count 10 (fping -c drops the copies without a word: its duplicates
//           show as 0);
//   CPU     the process's CPU per echo at 1, 100 and 1,000 targets, 1,000 and 10,000 echoes a
//           second, 0 and 50 % loss (every odd sequence number dropped before the peer sees it),
//           idle and with one busy loop per core (those runs kept short).
// With --before PATH (another build of this benchmark, over an earlier window) each case also
// runs there, and its figures are printed beside these.
//
// ping_window_bench [--before PATH] [--seconds N] [case ...]
//   --one CASE   runs one case of the window alone and prints its figures as one line.
#include <QApplication>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/eaddr.h"
#include "frm_main.h"
#include "shell/gui_post.h"
#include "ping_bench_support.h"
#include "sim/netns.h"

namespace {

int trial_seconds = 4;     // idle
int busy_seconds = 2;      // every core busy: the machine is shared
constexpr uint64_t TIMEOUT_MS = 500;

struct bench_case {
  std::string name;
  bool twice = false;  // the responder that answers twice, else the kernel
  int targets = 1;
  int rate = 0;        // echoes a second asked for
  bool loss = false;   // 50 %
  bool busy = false;
  uint64_t interval_ms() const { return twice ? 100 : static_cast<uint64_t>(1000LL * targets / rate); }
  uint64_t count() const {
    if (twice) return 10;
    const int s = busy ? busy_seconds : trial_seconds;
    return std::max<uint64_t>(2, static_cast<uint64_t>(s) * 1000 / interval_ms());
  }
};

std::vector<bench_case> all_cases() {
  std::vector<bench_case> out;
  bench_case t;
  t.name = "twice";
  t.twice = true;
  out.push_back(t);
  for (const bool busy : {false, true})
    for (const int n : {1, 100, 1000})
      for (const int rate : {1000, 10000})
        for (const bool loss : {false, true}) {
          // Intervals are whole milliseconds: one target cannot be asked 10,000 times a second.
          if (1000LL * n % rate != 0) continue;
          bench_case c;
          c.targets = n;
          c.rate = rate;
          c.loss = loss;
          c.busy = busy;
          c.name = "t" + std::to_string(n) + "_r" + std::to_string(rate) + (loss ? "_loss50" : "_loss0") +
                   (busy ? "_busy" : "_idle");
          out.push_back(c);
        }
  return out;
}

std::vector<std::string> case_targets(const bench_case& c) {
  std::vector<std::string> out;
  for (uint32_t a = ntohl(::inet_addr(c.twice ? "10.7.0.2" : "10.3.0.1")); static_cast<int>(out.size()) < c.targets;
       ++a) {
    const std::string t = orvane::ip_u32_to_text(htonl(a));
    if (ping_engine::ipv4_text_valid(t, false)) out.push_back(t);
  }
  return out;
}

// The peers: the kernel of one namespace answers 10.3.0.0/22; the responder of another answers
// 10.7.0.2 twice. A filter on the kernel peer's way in can drop every odd sequence number.
struct lab {
  orvane::sim::peer_ns kernel, responder;
  orvane::sim::simulator sim;
  bool ok = false;
  lab() {
    std::string err;
    ok = kernel_peer_up(kernel) && kernel.run({"ip", "link", "add", "sk0", "type", "veth", "peer", "name", "sk1"}) == 0 &&
         kernel.run({"tc", "qdisc", "add", "dev", "eth0", "ingress"}) == 0 &&
         orvane::sim::add_veth(responder, "pq0", "02:00:00:00:09:01", "eth0", "02:00:00:00:09:02", "10.7.0.1/24",
                               "10.7.0.2/24") &&
         responder.run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}) == 0 &&
         sim.start(&responder, {orvane::sim::python_interpreter(), orvane::sim::sim_script("icmpsim.py")},
                   "{\"default\": \"duplicate\"}", &err);
    if (!err.empty()) std::fprintf(stderr, "responder: %s\n", err.c_str());
  }
  // Echo requests with an odd sequence number go to a device that is down: half of them lost.
  bool loss(bool on) {
    if (on == lossy) return true;
    if (!on) {
      lossy = kernel.run({"tc", "filter", "del", "dev", "eth0", "parent", "ffff:", "prio", "1"}) != 0;
      return !lossy;
    }
    lossy = kernel.run({"tc", "filter", "add", "dev", "eth0", "parent", "ffff:", "protocol", "ip", "prio", "1", "u32",
                        "match", "ip", "protocol", "1", "0xff", "match", "u8", "0x08", "0xff", "at", "20", "match",
                        "u8", "0x01", "0x01", "at", "27", "action", "mirred", "egress", "redirect", "dev", "sk0"}) == 0;
    return lossy;
  }
  bool lossy = false;
};

struct figures {
  bool ran = false;
  std::string note;
  uint64_t sent = 0, received = 0, lost = 0, duplicates = 0;
  double cpu = 0;      // s, the process
  double gui_cpu = 0;  // s, its GUI thread
  double cpu_per_echo_us() const { return sent ? cpu / static_cast<double>(sent) * 1e6 : 0; }
  double gui_per_echo_us() const { return sent ? gui_cpu / static_cast<double>(sent) * 1e6 : 0; }
};

double thread_cpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Duplicates of a session, where the build keeps them apart.
template <class S>
uint64_t duplicates_of(const S& s) {
  if constexpr (requires { s.duplicates; })
    return s.duplicates;
  else
    return 0;
}

// The window, which ends the event loop when its run is over.
class bench_window : public frm_main {
 protected:
  void on_threads_finished() override {
    frm_main::on_threads_finished();
    orvane::shell::post_to_gui(this, [] { QApplication::quit(); });
  }
};

// One run in a fresh window: the targets added, Start, until the run ends by its count.
figures window_case(QApplication& app, const bench_case& c) {
  figures f;
  bench_window w;
  w.show();
  w.options.count = c.count();
  w.options.interval = c.interval_ms();
  w.options.inner_delay = 0;
  w.options.timeout = TIMEOUT_MS;
  for (const std::string& t : case_targets(c)) w.add_ip(t, w.routes);
  if (static_cast<int>(w.sessions.size()) != c.targets) {
    f.note = "targets not added";
    return f;
  }
  // The window's first paint is not part of the run.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  std::unique_ptr<busy_cores> load;
  if (c.busy) load = std::make_unique<busy_cores>();
  const rusage u0 = self_usage();
  const double gui0 = thread_cpu();
  w.start_action();
  if (w.run_active()) app.exec();
  f.gui_cpu = thread_cpu() - gui0;
  const rusage u1 = self_usage();
  load.reset();
  f.ran = true;
  f.cpu = cpu_of(u1) - cpu_of(u0);
  for (auto& s : w.sessions) {
    f.sent += s->sent;
    f.received += s->received;
    f.lost += s->lost;
    f.duplicates += duplicates_of(*s);
  }
  return f;
}

figures fping_case(const bench_case& c) {
  std::vector<std::string> args = {"fping", "-i", "0", "-p", std::to_string(c.interval_ms()), "-c",
                                   std::to_string(c.count()), "-t", std::to_string(TIMEOUT_MS), "-b", "72"};
  // Each reply's line says which are duplicates; the quiet form keeps the summary only. Data of
  // 72 bytes: the 80 ICMP bytes of the window's requests (16 + 64).
  if (!c.twice) args.insert(args.begin() + 1, "-q");
  const std::vector<std::string> targets = case_targets(c);
  args.insert(args.end(), targets.begin(), targets.end());
  std::unique_ptr<busy_cores> load;
  if (c.busy) load = std::make_unique<busy_cores>();
  const fping_output out = fping_spawn(args);
  load.reset();
  figures f;
  f.cpu = out.cpu;
  f.duplicates = out.duplicates;
  fping_counts(out, &f);
  return f;
}

std::string figures_line(const figures& f) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "FIG ran=%d sent=%llu received=%llu lost=%llu duplicates=%llu cpu=%.6f gui=%.6f",
                f.ran ? 1 : 0, static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.received),
                static_cast<unsigned long long>(f.lost), static_cast<unsigned long long>(f.duplicates), f.cpu,
                f.gui_cpu);
  return buf;
}

figures parse_figures(const std::string& text) {
  figures f;
  const std::size_t at = text.find("FIG ");
  unsigned long long s = 0, r = 0, l = 0, d = 0;
  int ran = 0;
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "FIG ran=%d sent=%llu received=%llu lost=%llu "
                                                                 "duplicates=%llu cpu=%lf gui=%lf",
                                             &ran, &s, &r, &l, &d, &f.cpu, &f.gui_cpu) != 7) {
    f.note = "no figures";
    return f;
  }
  f.ran = ran != 0;
  f.sent = s, f.received = r, f.lost = l, f.duplicates = d;
  return f;
}

// The same case in another build of this benchmark.
figures before_case(const std::string& program, const bench_case& c) {
  std::string text;
  if (!program_output({program, "--seconds", std::to_string(trial_seconds), "--one", c.name}, &text)) {
    figures f;
    f.note = "cannot run " + program;
    return f;
  }
  return parse_figures(text);
}

void print_figures(const char* tool, const bench_case& c, const figures& f, const figures* fping) {
  if (!f.ran) {
    std::printf("  %-7s did not run%s%s\n", tool, f.note.empty() ? "" : ": ", f.note.c_str());
    return;
  }
  std::printf("  %-7s sent %6llu, received %6llu, lost %6llu, duplicates %3llu", tool,
              static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.received),
              static_cast<unsigned long long>(f.lost), static_cast<unsigned long long>(f.duplicates));
  if (!c.twice) std::printf(", CPU %7.2f us/echo", f.cpu_per_echo_us());
  if (!c.twice && f.gui_cpu > 0) std::printf(" (GUI thread %6.2f)", f.gui_per_echo_us());
  // Ten echoes of the twice case say nothing of the CPU per echo: the run's start outweighs them.
  if (!c.twice && fping && fping->ran && fping->cpu_per_echo_us() > 0)
    std::printf(" = %.2f x fping's%s", f.cpu_per_echo_us() / fping->cpu_per_echo_us(),
                f.cpu_per_echo_us() > 2 * fping->cpu_per_echo_us() ? " (above 2 x)" : "");
  if (c.twice && fping && fping->ran)
    std::printf("; counts %s fping's", f.sent == fping->sent && f.received == fping->received ? "equal" : "differ from");
  std::printf("\n");
  std::fflush(stdout);
}

std::string case_title(const bench_case& c) {
  if (c.twice)
    return "a target that answers every request twice, count 10, interval 100 ms";
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d target%s, %d echoes/s (interval %llu ms, count %llu), %s loss, %s", c.targets,
                c.targets == 1 ? "" : "s", c.rate, static_cast<unsigned long long>(c.interval_ms()),
                static_cast<unsigned long long>(c.count()), c.loss ? "50 %" : "no", c.busy ? "every core busy" : "idle");
  return buf;
}

int fail(const char* what) {
  std::fprintf(stderr, "ping_window_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string before, one;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else if (a == "--one" && i + 1 < argc) {
      one = argv[++i];
    } else if (a == "--seconds" && i + 1 < argc) {
      trial_seconds = std::max(1, std::atoi(argv[++i]));
      busy_seconds = std::max(1, trial_seconds / 2);
    } else {
      chosen.push_back(a);
    }
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!orvane::sim::enter_isolation().empty()) return fail("cannot make network namespaces; run as root");
  lab l;
  if (!l.ok) return fail("cannot set up the namespaces");
  setenv("XDG_CONFIG_HOME", "/tmp/ping_window_bench_config", 1);
  // The window's console lines (addresses, routes) stay out of the figures.
  const int console = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 1);
  FILE* report = ::fdopen(console, "w");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const std::vector<bench_case> cases = all_cases();
  if (!one.empty()) {
    for (const bench_case& c : cases)
      if (c.name == one) {
        l.loss(c.loss);
        std::fprintf(report, "%s\n", figures_line(window_case(app, c)).c_str());
        return 0;
      }
    return 2;
  }
  // The report goes where the console was.
  std::fflush(stdout);
  ::dup2(console, 1);
  const bool with_fping = fping_present();
  std::printf("ping_window_bench: %d s per idle trial, %d s busy, %ld cores%s%s\n", trial_seconds, busy_seconds,
              ::sysconf(_SC_NPROCESSORS_ONLN),
              with_fping ? "" : "; fping is not installed: its side is skipped (apt-get install fping)",
              before.empty() ? "" : ("; before: " + before).c_str());
  std::fflush(stdout);
  for (const bench_case& c : cases) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), c.name) == chosen.end()) continue;
    std::printf("%s [%s]:\n", case_title(c).c_str(), c.name.c_str());
    std::fflush(stdout);
    if (!l.loss(c.loss)) {
      std::printf("  cannot set the loss up\n");
      continue;
    }
    figures fp;
    if (with_fping) fp = fping_case(c);
    if (!before.empty()) print_figures("before", c, before_case(before, c), with_fping ? &fp : nullptr);
    // The window's own lines stay out of the report.
    std::fflush(stdout);
    ::dup2(null, 1);
    const figures after = window_case(app, c);
    std::fflush(stdout);
    ::dup2(console, 1);
    print_figures(before.empty() ? "window" : "after", c, after, with_fping ? &fp : nullptr);
    if (with_fping) print_figures("fping", c, fp, nullptr);
    l.loss(false);
  }
  return 0;
}
