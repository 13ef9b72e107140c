// The ping engine on the links and loads a technician meets, beside fping on the same targets,
// in namespaces of the benchmark's own. For each case and tool: the requests each target
// received (from the responder's log or the peer's ICMP counters), the run's length against
// (count - 1) x interval, the replies counted lost against those the peer answered in time, and
// the CPU per echo.
//
// ping_cases_bench [--before PATH] [case ...]
//   --before PATH  another build of this benchmark (over an earlier engine): each case is also
//                  run there, and its figures printed beside these.
//   --one CASE     runs one case of the engine alone and prints its figures as one line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/eaddr.h"
#include "ping_bench_support.h"
#include "sim/netns.h"

// Puts the ping engine and then fping through the chosen cases against one peer per case, and
// prints a line of figures for each run. A lab builds the peer; the two case runners snapshot its
// request totals, run, wait for stragglers, and let peer_counts take the difference into a result.
// The snapshot has to come before the run, because both tools share the lab and its totals keep
// growing. With --before, another build runs as a child with --one and its result comes back as a
// text line, so the writer and parser of that line must agree.
extern char** environ;

namespace {

struct bench_case {
  // The key find_case matches on the command line, also handed to the other build after --one.
  const char* name;
  const char* what;
  bool responder;    // the 150 ms responder, else the kernel
  int targets;
  // Zero also makes fping run with -l and be interrupted after `seconds`; otherwise `seconds` is
  // not used.
  uint64_t count;    // 0: continuous for `seconds`
  double seconds;
  uint64_t interval_ms;
  uint64_t timeout_ms;
  bool busy;
};

// The slow cases keep several requests in flight: at 100 ms intervals the second leaves before the
// first reply, due after 150 ms, while the 2000 ms time-out leaves that reply ample room.
const bench_case CASES[] = {
    {"slow_count", "round trip 150 ms, interval 100 ms, count 20", true, 1, 20, 0, 100, 2000, false},
    {"slow_continuous", "round trip 150 ms, interval 100 ms, continuous 2 s", true, 1, 0, 2, 100, 2000, false},
    {"slow_interval0", "round trip 150 ms, interval 0, continuous 2 s", true, 1, 0, 2, 0, 2000, false},
    {"busy_1ms", "every core busy, 1 target, interval 1 ms, count 2000", false, 1, 2000, 0, 1, 1000, true},
    {"k10_timeout20", "10,000 targets, count 4, interval 1000 ms, time-out 20 ms", false, 10000, 4, 0, 1000, 20, false},
    {"k10_interval0", "10,000 targets, count 8, interval 0, time-out 500 ms", false, 10000, 8, 0, 0, 500, false},
};

struct result {
  bool ran = false;
  std::string note;
  // With the kernel as peer, min and max are both the average per target, since its counter does
  // not tell targets apart.
  uint64_t req_min = 0, req_max = 0, req_total = 0;  // as the peer saw them
  double length = 0;                                  // s
  uint64_t sent = 0, received = 0, lost = 0;
  double cpu = 0;                                     // s
  // Filled from the sessions' request history; fping results leave them at 0, and print_result
  // then omits the gap figures.
  uint64_t gaps = 0, short_gaps = 0;                  // engine: gaps between sends below 0.9 interval
  double gap_median_ms = 0, gap_max_ms = 0;
  // CPU seconds over requests sent, in microseconds: 0.02 s for 2000 requests gives 10. Nothing
  // sent gives 0 rather than a division by zero.
  double cpu_per_echo_us() const { return sent ? cpu / static_cast<double>(sent) * 1e6 : 0; }
};

std::vector<std::string> case_targets(const bench_case& c) {
  std::vector<std::string> out;
  const char* first = c.responder ? "10.7.0.2" : "10.32.0.1";
  // Counts in host byte order so that ++a moves to the next address, then converts back for the
  // text. Addresses the engine's own check refuses are passed over, so the walk can end further on
  // than first + targets.
  for (uint32_t a = ntohl(::inet_addr(first)); static_cast<int>(out.size()) < c.targets; ++a) {
    const std::string t = orvane::ip_u32_to_text(htonl(a));
    if (ping_engine::ipv4_text_valid(t, false)) out.push_back(t);
  }
  return out;
}

// The peer of a case: the responder (answering after 150 ms) or the kernel, in its namespace.
struct lab {
  // Declared before sim, so it is destroyed after it: the responder started in this namespace goes
  // first.
  orvane::sim::peer_ns peer;
  orvane::sim::simulator sim;
  bool ok = false;
  bool responder = false;
  explicit lab(const bench_case& c) : responder(c.responder) {
    // Numbers the near end of the link pq0, pq1 and so on, so no two labs in one process use the
    // same device name.
    static int made = 0;
    const std::string dev = "pq" + std::to_string(made++);
    if (c.responder) {
      // The peer kernel's own echo replies are switched off before the responder starts. Otherwise
      // the kernel would answer at once and the 150 ms delay would not be what the tools measure.
      ok = orvane::sim::add_veth(peer, dev, "02:00:00:00:09:01", "eth0", "02:00:00:00:09:02", "10.7.0.1/24",
                                 "10.7.0.2/24") &&
           peer.run({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}) == 0;
      std::string err;
      ok = ok && sim.start(&peer, {orvane::sim::python_interpreter(), orvane::sim::sim_script("icmpsim.py")},
                           "{\"default\": \"late\", \"delay_ms\": 150}", &err);
      if (!err.empty()) std::fprintf(stderr, "responder: %s\n", err.c_str());
    } else {
      // The local route on lo makes the peer kernel treat the whole range as its own addresses,
      // and the second route sends the range over the link. A /18 holds 16,384 addresses, room for
      // the 10,000 targets.
      ok = orvane::sim::add_veth(peer, dev, "02:00:00:00:09:01", "eth0", "02:00:00:00:09:02", "10.8.0.1/24",
                                 "10.8.0.2/24") &&
           peer.run({"ip", "route", "add", "local", "10.32.0.0/18", "dev", "lo"}) == 0 &&
           orvane::sim::run_command({"ip", "route", "add", "10.32.0.0/18", "via", "10.8.0.2"}) == 0;
    }
  }
  // Echo requests the peer received so far, per target (the responder) or in all (the kernel).
  std::map<std::string, uint64_t> requests() {
    std::map<std::string, uint64_t> out;
    if (responder) {
      // Each log line stands for one request, and its text up to the first space is the target it
      // is counted under.
      std::istringstream in(sim.read_log());
      std::string line;
      while (std::getline(in, line)) ++out[line.substr(0, line.find(' '))];
      return out;
    }
    // The counters belong to a network namespace, so a command inside the peer has to read them;
    // the temporary file carries its output back.
    char path[] = "/tmp/ping-cases-snmp-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return out;
    ::close(fd);
    peer.run({"sh", "-c", std::string("grep '^Icmp:' /proc/net/snmp > ") + path});
    std::ifstream f(path);
    // The two Icmp: lines hold column names and then values in the same order, so reading a word
    // from each in step pairs InEchos with its number.
    std::string names, values;
    std::getline(f, names);
    std::getline(f, values);
    ::unlink(path);
    std::istringstream n(names), v(values);
    std::string key, value;
    while (n >> key && v >> value)
      if (key == "InEchos") out["*"] = std::strtoull(value.c_str(), nullptr, 10);
    return out;
  }
};

// Turns the peer's running totals into this run's share by subtracting the snapshot `before`, and
// stores it in r.
void peer_counts(lab& l, const bench_case& c, const std::map<std::string, uint64_t>& before, result* r) {
  const auto after = l.requests();
  const std::vector<std::string> targets = case_targets(c);
  if (!l.responder) {
    const auto at = [](const std::map<std::string, uint64_t>& m) {
      const auto it = m.find("*");
      return it == m.end() ? uint64_t{0} : it->second;
    };
    r->req_total = at(after) - at(before);
    // Whole division: 40,000 requests over 10,000 targets give 4, but a single missing one gives
    // 3.
    r->req_min = r->req_max = r->req_total / targets.size();
    return;
  }
  // Starts at the largest value so the first target replaces it. A target absent from the log
  // counts as 0 and pulls the minimum down to 0.
  r->req_min = UINT64_MAX;
  for (const std::string& t : targets) {
    const auto a = after.find(t), b = before.find(t);
    const uint64_t n = (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
    r->req_min = std::min(r->req_min, n);
    r->req_max = std::max(r->req_max, n);
    r->req_total += n;
  }
}

// Runs one case in this process with a fresh engine. An early return leaves ran false, with the
// reason in note.
result engine_case(const bench_case& c, lab& l) {
  result r;
  bench_engine e;
  engine_up(e);
  e.options = ping_settings_t{};
  // A continuous case has count 0 in the table; the engine gets 1 together with the continuous
  // flag.
  e.options.count = c.count ? c.count : 1;
  e.options.continuous = c.count == 0;
  e.options.interval = c.interval_ms;
  e.options.timeout = c.timeout_ms;
  e.tracking = c.targets == 1;
  for (const std::string& t : case_targets(c)) e.add_ip(t, e.routes);
  if (static_cast<int>(e.sessions.size()) != c.targets) {
    r.note = "targets not added";
    return r;
  }
  const auto before = l.requests();
  std::unique_ptr<busy_cores> load;
  if (c.busy) load = std::make_unique<busy_cores>();
  const rusage u0 = self_usage();
  const int64_t t0 = orvane::steady_us();
  // Cleared before the start, since a short run could set it before ping_start returns and a later
  // clear would lose that.
  e.finished = false;
  if (!e.ping_start()) {
    r.note = "did not start";
    return r;
  }
  {
    std::unique_lock lk(e.m);
    if (c.count == 0) {
      e.cv.wait_for(lk, std::chrono::duration<double>(c.seconds));
      // on_threads_finished locks this same mutex, so it is released around the stop to let the
      // engine's threads report their end.
      lk.unlock();
      e.ping_stop();
      lk.lock();
    }
    // The predicate catches a run that ended before this wait began; its notification alone would
    // have been missed.
    e.cv.wait_for(lk, std::chrono::seconds(300), [&] { return e.finished; });
  }
  // Clock and CPU are read before the load is dropped, the engine closed and the pause taken, so
  // none of these enter the figures.
  const int64_t t1 = orvane::steady_us();
  const rusage u1 = self_usage();
  load.reset();
  e.ping_close();
  // Requests in flight at a stop reach the peer a moment later.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer_counts(l, c, before, &r);
  r.ran = true;
  r.length = static_cast<double>(t1 - t0) / 1e6;
  r.cpu = cpu_of(u1) - cpu_of(u0);
  std::vector<double> gaps;
  for (auto& s : e.sessions) {
    r.sent += s->sent;
    r.received += s->received;
    r.lost += s->lost;
    // Zero means no earlier request, so n requests give n - 1 gaps. It restarts with each session,
    // which keeps gaps from spanning two targets.
    uint64_t last = 0;
    for (const ping_request_t& q : s->history) {
      if (last) {
        gaps.push_back(static_cast<double>(q.sent_us - last) / 1000.0);
        // At a 1 ms interval a gap of 0.85 ms is short and one of 0.95 ms is not. At interval 0
        // the limit is 0 and no gap counts.
        if (gaps.back() < 0.9 * static_cast<double>(c.interval_ms)) ++r.short_gaps;
      }
      last = q.sent_us;
    }
  }
  r.gaps = gaps.size();
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    // For an even number this is the upper of the two middle gaps: the third smallest of four.
    r.gap_median_ms = gaps[gaps.size() / 2];
    r.gap_max_ms = gaps.back();
  }
  return r;
}

// Runs the same case with fping as a child, its targets passed in a temporary file rather than as
// up to 10,000 arguments.
result fping_case(const bench_case& c, lab& l) {
  result r;
  const std::vector<std::string> targets = case_targets(c);
  char list[] = "/tmp/ping-cases-targets-XXXXXX";
  const int fd = ::mkstemp(list);
  if (fd < 0) return r;
  {
    std::string text;
    for (const std::string& t : targets) text += t + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
  std::vector<std::string> args = {"fping", "-q", "-i", "0", "-p", std::to_string(c.interval_ms), "-t",
                                   std::to_string(c.timeout_ms), "-f", list};
  // The mode goes in right after the program name, which must stay first.
  if (c.count) {
    args.insert(args.begin() + 1, {"-c", std::to_string(c.count)});
  } else {
    args.insert(args.begin() + 1, {"-l"});
  }
  const auto before = l.requests();
  std::unique_ptr<busy_cores> load;
  if (c.busy) load = std::make_unique<busy_cores>();
  // A stop time of 0 lets a counted run end by itself. The length and CPU that come back cover the
  // child from its start to its exit.
  fping_output out = fping_spawn(args, c.count ? 0.0 : c.seconds);
  load.reset();
  ::unlink(list);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer_counts(l, c, before, &r);
  r.length = out.seconds;
  r.cpu = out.cpu;
  // Also sets ran: without any per-target summary the case counts as not run, and fping's first
  // line becomes the note.
  fping_counts(out, &r);
  return r;
}

// Writes the line parse_figures reads, possibly in another build, so field names and order form a
// contract between builds.
std::string figures_line(const result& r) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "FIG ran=%d req_min=%llu req_max=%llu req_total=%llu length=%.4f sent=%llu received=%llu lost=%llu "
                "cpu=%.6f gaps=%llu short_gaps=%llu gap_median=%.4f gap_max=%.4f",
                r.ran ? 1 : 0, static_cast<unsigned long long>(r.req_min), static_cast<unsigned long long>(r.req_max),
                static_cast<unsigned long long>(r.req_total), r.length, static_cast<unsigned long long>(r.sent),
                static_cast<unsigned long long>(r.received), static_cast<unsigned long long>(r.lost), r.cpu,
                static_cast<unsigned long long>(r.gaps), static_cast<unsigned long long>(r.short_gaps), r.gap_median_ms,
                r.gap_max_ms);
  return buf;
}

result parse_figures(const std::string& text) {
  result r;
  // Searches for the marker, so anything the child printed ahead of it is skipped.
  const std::size_t at = text.find("FIG ");
  if (at == std::string::npos) {
    r.note = "no figures";
    return r;
  }
  int ran = 0;
  unsigned long long a, b, t, s, rc, lo, g, sg;
  // The first eleven values run from ran to short_gaps. A line that ends there is accepted with
  // median and maximum left at 0; a shorter one leaves ran false.
  if (std::sscanf(text.c_str() + at,
                  "FIG ran=%d req_min=%llu req_max=%llu req_total=%llu length=%lf sent=%llu received=%llu lost=%llu "
                  "cpu=%lf gaps=%llu short_gaps=%llu gap_median=%lf gap_max=%lf",
                  &ran, &a, &b, &t, &r.length, &s, &rc, &lo, &r.cpu, &g, &sg, &r.gap_median_ms, &r.gap_max_ms) >= 11) {
    r.ran = ran != 0;
    r.req_min = a, r.req_max = b, r.req_total = t, r.sent = s, r.received = rc, r.lost = lo, r.gaps = g,
    r.short_gaps = sg;
  }
  return r;
}

// The same case in another build of this benchmark.
result before_case(const std::string& program, const bench_case& c) {
  std::string text;
  // True means the child was started, not that it succeeded. One that exits without printing its
  // line shows up as "no figures".
  if (!program_output({program, "--one", c.name}, &text)) {
    result r;
    r.note = "cannot run " + program;
    return r;
  }
  return parse_figures(text);
}

void print_result(const char* tool, const bench_case& c, const result& r) {
  if (!r.ran) {
    std::printf("  %-13s did not run%s%s\n", tool, r.note.empty() ? "" : ": ", r.note.c_str());
    return;
  }
  std::printf("  %-13s requests per target %llu", tool, static_cast<unsigned long long>(r.req_min));
  if (r.req_max != r.req_min) std::printf("..%llu", static_cast<unsigned long long>(r.req_max));
  if (c.count) {
    std::printf(" (count %llu)", static_cast<unsigned long long>(c.count));
    // The last request has no interval after it: count 20 at 100 ms is set against 1.9 s.
    std::printf(", run %.3f s against (count - 1) x interval %.3f s", r.length,
                static_cast<double>(c.count - 1) * static_cast<double>(c.interval_ms) / 1000.0);
  } else {
    std::printf(" in %.3f s (%.0f requests/s per target)", r.length,
                r.length > 0 ? static_cast<double>(r.req_max) / r.length : 0.0);
  }
  std::printf(", counted lost %llu of %llu answered", static_cast<unsigned long long>(r.lost),
              static_cast<unsigned long long>(r.req_total));
  std::printf(", CPU %.2f us/echo", r.cpu_per_echo_us());
  if (r.gaps)
    std::printf(", gaps below 0.9 x interval %llu of %llu (median %.3f ms, max %.3f ms)",
                static_cast<unsigned long long>(r.short_gaps), static_cast<unsigned long long>(r.gaps), r.gap_median_ms,
                r.gap_max_ms);
  std::printf("\n");
  std::fflush(stdout);
}

// The pointer refers into CASES and stays valid for the whole program; null means an unknown name.
const bench_case* find_case(const std::string& name) {
  for (const bench_case& c : CASES)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string before, one;
  std::vector<const bench_case*> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, falls through to the case lookup and is refused as
    // unknown.
    if (a == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else if (a == "--one" && i + 1 < argc) {
      one = argv[++i];
    } else if (const bench_case* c = find_case(a)) {
      chosen.push_back(c);
    } else {
      std::fprintf(stderr, "ping_cases_bench: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  // Has to precede any lab, which adds devices and routes to whatever namespace the process is in.
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty()) {
    std::fprintf(stderr, "ping_cases_bench: cannot make network namespaces (%s); run as root\n", err.c_str());
    return 1;
  }
  if (!one.empty()) {
    const bench_case* c = find_case(one);
    if (!c) return 2;
    lab l(*c);
    // A failed lab still prints a line, with ran=0, so the calling build reports the case as not
    // run.
    std::printf("%s\n", figures_line(l.ok ? engine_case(*c, l) : result{}).c_str());
    return 0;
  }
  if (chosen.empty())
    for (const bench_case& c : CASES) chosen.push_back(&c);
  const bool with_fping = fping_present();
  std::printf("ping_cases_bench: %ld cores%s%s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
              with_fping ? "" : "; fping is not installed: its side is skipped (apt-get install fping)",
              before.empty() ? "" : ("; before: " + before).c_str());
  for (const bench_case* c : chosen) {
    std::printf("%s:\n", c->what);
    std::fflush(stdout);
    // The other build sets up its own namespaces and has exited before this process creates its
    // lab, so the two never compete for the cores.
    if (!before.empty()) print_result("engine before", *c, before_case(before, *c));
    {
      // Engine and fping meet the same peer in turn; the block ends its life before the next case
      // builds another.
      lab l(*c);
      if (!l.ok) {
        std::printf("  cannot set up the peer\n");
        continue;
      }
      print_result(before.empty() ? "engine" : "engine after", *c, engine_case(*c, l));
      if (with_fping) print_result("fping", *c, fping_case(*c, l));
    }
    std::printf("\n");
  }
  return 0;
}
