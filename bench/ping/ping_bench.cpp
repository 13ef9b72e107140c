// The ping engine side by side with fping, on the same targets in namespaces of the benchmark's
// own, answered by the kernel: the highest echoes per second with no answer lost (100 and 1,000
// targets), CPU seconds per 10,000 echoes, and the round trips at 100 targets and 1,000 echoes
// per second; every case idle and with one busy loop per core. Without fping the engine's
// figures are printed alone.
//
// ping_bench [seconds per trial, default 10] [idle|busy|both, default both]
#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/eaddr.h"
#include "ping_bench_support.h"
#include "sim/netns.h"

extern char** environ;

namespace {

struct figures {
  // Stays false when a tool could not start or sent nothing; print_row and the comparisons in
  // ladder test it before using the other values.
  bool ran = false;
  uint64_t sent = 0, received = 0;
  double seconds = 0, cpu = 0;
  // Negative means that no round trip was measured, and print_row then leaves the round-trip part
  // out.
  double rtt_mean_ms = -1, rtt_max_ms = -1;
  long switches = 0;     // context switches of the engine's process
  int threads = 0;       // peak
  uint64_t drops = 0;    // datagrams the raw sockets dropped
  double rate() const { return seconds > 0 ? static_cast<double>(sent) / seconds : 0; }
  // The counts are unsigned, so received is capped at sent: 100 sent and 101 received give 0 lost
  // instead of a huge wrapped number.
  uint64_t lost() const { return sent - std::min(sent, received); }
  // CPU seconds scaled to 10,000 requests: 2 s spent on 40,000 echoes gives 0.5. Nothing sent
  // gives 0 and avoids the division.
  double cpu_per_10k() const { return sent ? cpu / static_cast<double>(sent) * 10000.0 : 0; }
};

// Drops of every raw socket (the last column of /proc/net/raw).
uint64_t raw_drops() {
  uint64_t total = 0;
  if (FILE* f = std::fopen("/proc/net/raw", "r")) {
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, f)) {
      if (header) {
        header = false;
        continue;
      }
      // The counter is the text after the last space; strtoull stops at the newline that fgets
      // keeps.
      const char* last = std::strrchr(line, ' ');
      if (last) total += std::strtoull(last + 1, nullptr, 10);
    }
    std::fclose(f);
  }
  return total;
}

std::vector<std::string> target_texts(int n) {
  std::vector<std::string> out;
  // The address is held in host byte order so that ++ steps to the next one, and is turned back to
  // network order for the text. The loop counts accepted addresses, so the skipped ones do not
  // shorten the list.
  for (uint32_t a = ntohl(::inet_addr("10.3.0.1")); static_cast<int>(out.size()) < n; ++a) {
    const std::string t = orvane::ip_u32_to_text(htonl(a));
    if (ping_engine::ipv4_text_valid(t, false)) out.push_back(t);
  }
  return out;
}

constexpr uint64_t TIMEOUT_MS = 1000;
constexpr uint64_t SIZE = 64;  // the engine's default data size: 80 ICMP bytes

// count requests to each target, one every period ms, no inner delay.
figures engine_run(bench_engine& e, uint64_t period_ms, uint64_t count, bool track) {
  // The same sessions serve every period of a ladder, so their settings are reset to defaults
  // before each run.
  for (auto& s : e.sessions) {
    s->settings = ping_settings_t{};
    s->settings.count = count;
    s->settings.interval = period_ms;
    s->settings.timeout = TIMEOUT_MS;
    s->settings.inner_delay = 0;
    s->settings.size = SIZE;
  }
  e.tracking = track;
  // Must be cleared before ping_start: a flag left over from the previous run would end the wait
  // below at once.
  e.finished = false;
  figures f;
  const uint64_t drops0 = raw_drops();
  // Usage and clock are read right before the start, so the setup above is not charged to the
  // engine.
  const rusage u0 = self_usage();
  const int64_t t0 = orvane::steady_us();
  if (!e.ping_start()) return f;
  {
    // The flag is tested under the lock before each wait, so an end signalled early is not missed.
    std::unique_lock lk(e.m);
    while (!e.finished) {
      // The thread count is sampled about every 100 ms, so the peak is the highest sample; a
      // thread that lives for less time can go unseen.
      f.threads = std::max(f.threads, thread_count());
      e.cv.wait_for(lk, std::chrono::milliseconds(100));
    }
  }
  // Clock and usage are read before ping_close, which keeps the teardown out of the rate and the
  // CPU figure.
  const int64_t t1 = orvane::steady_us();
  const rusage u1 = self_usage();
  e.ping_close();
  f.ran = true;
  f.drops = raw_drops() - drops0;
  f.seconds = static_cast<double>(t1 - t0) / 1e6;
  f.cpu = cpu_of(u1) - cpu_of(u0);
  f.switches = (u1.ru_nvcsw + u1.ru_nivcsw) - (u0.ru_nvcsw + u0.ru_nivcsw);
  double sum = 0, mx = 0;
  uint64_t n = 0;
  for (auto& s : e.sessions) {
    f.sent += s->sent;
    f.received += s->received;
    for (const ping_request_t& r : s->history)
      if (r.status == 1) {
        sum += static_cast<double>(r.rtt_us);
        mx = std::max(mx, static_cast<double>(r.rtt_us));
        ++n;
      }
  }
  // Without an answered request in the histories both values keep their -1. The sums are in
  // microseconds, hence the division by 1000.
  if (n) {
    f.rtt_mean_ms = sum / static_cast<double>(n) / 1000.0;
    f.rtt_max_ms = mx / 1000.0;
  }
  return f;
}

// fping over the same targets: -c count, -p period, no gap between targets.
figures fping_run(const std::vector<std::string>& targets, uint64_t period_ms, uint64_t count) {
  // The timeout and packet size match the engine's. The -b option counts the data behind the
  // 8-byte ICMP header, so 64 + 8 data bytes make the same 80 ICMP bytes.
  std::vector<std::string> args = {"fping", "-q", "-i", "0", "-p", std::to_string(period_ms), "-c", std::to_string(count),
                                   "-t", std::to_string(TIMEOUT_MS), "-b", std::to_string(SIZE + 8)};
  args.insert(args.end(), targets.begin(), targets.end());
  const fping_output out = fping_spawn(args);
  figures f;
  f.seconds = out.seconds;
  f.cpu = out.cpu;
  f.switches = out.switches;
  // Set as a constant, not measured.
  f.threads = 1;
  double weighted = 0, mx = 0;
  std::size_t answered = 0;
  for (const auto& [xmt, rcv] : out.per_target) {
    f.sent += xmt;
    f.received += rcv;
  }
  for (std::size_t i = 0; i < out.avg_ms.size(); ++i) {
    // Each target's mean counts once, whatever its number of answers: means of 0.2 and 0.4 ms give
    // 0.3 ms.
    weighted += out.avg_ms[i];
    mx = std::max(mx, out.max_ms[i]);
    ++answered;
  }
  // Zero requests in the parsed result is taken as a failed run, and the first line of fping's
  // output is shown to tell why.
  f.ran = f.sent > 0;
  if (!f.ran) std::printf("  fping said: %s\n", out.first_line.c_str());
  if (answered) {
    f.rtt_mean_ms = weighted / static_cast<double>(answered);
    f.rtt_max_ms = mx;
  }
  return f;
}

// The asked rate follows from targets and period: 100 targets every 20 ms are 100 * 1000 / 20 =
// 5,000 echoes per second. Comparing it with the reached rate shows whether the tool kept up.
void print_row(const char* tool, int targets, uint64_t period_ms, const figures& f) {
  if (!f.ran) {
    std::printf("  %-6s %5d targets, asked %6.0f/s: did not run\n", tool, targets, targets * 1000.0 / period_ms);
    return;
  }
  std::printf("  %-6s %5d targets, asked %6.0f/s: %7.0f/s, sent %7llu, lost %6llu, CPU %.3f s/10k echoes,"
              " switches %.2f/echo, threads %4d, raw drops %llu",
              tool, targets, targets * 1000.0 / period_ms, f.rate(), static_cast<unsigned long long>(f.sent),
              static_cast<unsigned long long>(f.lost()), f.cpu_per_10k(),
              f.sent ? static_cast<double>(f.switches) / static_cast<double>(f.sent) : 0.0, f.threads,
              static_cast<unsigned long long>(f.drops));
  if (f.rtt_mean_ms >= 0) std::printf(", round trip mean %.3f ms max %.3f ms", f.rtt_mean_ms, f.rtt_max_ms);
  std::printf("\n");
  // Flushed after each trial, so progress is visible even when the output goes to a pipe or a
  // file.
  std::fflush(stdout);
}

struct best {
  double rate = 0;
  double cpu_per_10k = 0;
};

// Rates from low to high, as long as the tool keeps up and loses nothing.
void ladder(bench_engine& e, const std::vector<std::string>& targets, const std::vector<uint64_t>& periods,
            int seconds, bool busy, bool with_fping) {
  best eng, fp;
  best both_eng, both_fp;  // the highest rate both tools ran with nothing lost
  // Each tool has its own switch, so one that reaches its limit drops out while the other goes on
  // to higher rates.
  bool eng_on = true, fp_on = with_fping;
  for (uint64_t p : periods) {
    // Requests per target that fill the trial time: 10 s at a period of 20 ms gives 500.
    const uint64_t count = std::max<uint64_t>(1, static_cast<uint64_t>(seconds) * 1000 / p);
    // Fresh for every period: a tool that is switched off leaves its entry with ran false, so the
    // step cannot count as one both tools passed.
    figures step[2];
    for (int tool = 0; tool < 2; ++tool) {
      bool& on = tool == 0 ? eng_on : fp_on;
      if (!on) continue;
      // The busy loops live for a single trial: started before the tool and stopped before the row
      // is printed, so both tools meet the same load.
      std::unique_ptr<busy_cores> load;
      if (busy) load = std::make_unique<busy_cores>();
      const figures f = tool == 0 ? engine_run(e, p, count, false) : fping_run(targets, p, count);
      load.reset();
      print_row(tool == 0 ? "engine" : "fping", static_cast<int>(targets.size()), p, f);
      step[tool] = f;
      best& b = tool == 0 ? eng : fp;
      // Stop where answers were lost, or where asking more gave (almost) nothing more.
      if (!f.ran || f.lost() != 0 || f.rate() < 1.05 * b.rate) on = false;
      // Has to follow the stop test, which compares with the earlier best. With a best of 5,000/s,
      // a lossless 5,200/s is below 5,250 and ends this tool's climb, yet still becomes its best.
      if (f.ran && f.lost() == 0 && f.rate() > b.rate) b = {f.rate(), f.cpu_per_10k()};
    }
    // Overwritten by each later step that both pass. The callers list the periods from long to
    // short, so the last one kept is the highest asked rate.
    if (step[0].ran && step[1].ran && step[0].lost() == 0 && step[1].lost() == 0) {
      both_eng = {step[0].rate(), step[0].cpu_per_10k()};
      both_fp = {step[1].rate(), step[1].cpu_per_10k()};
    }
  }
  std::printf("  => %zu targets %s: highest rate with no answer lost: engine %.0f/s (CPU %.3f s/10k)", targets.size(),
              busy ? "busy" : "idle", eng.rate, eng.cpu_per_10k);
  if (with_fping) {
    std::printf(", fping %.0f/s (CPU %.3f s/10k)", fp.rate, fp.cpu_per_10k);
    // Stays 0 when no step was lossless for both, and the ratio is then left out instead of
    // dividing by zero.
    if (both_fp.cpu_per_10k > 0)
      std::printf("; at %.0f/s, both lossless: engine CPU per echo %.2f x fping's", both_eng.rate,
                  both_eng.cpu_per_10k / both_fp.cpu_per_10k);
  }
  std::printf("\n\n");
  std::fflush(stdout);
}

void round_trips(bench_engine& e, const std::vector<std::string>& targets, int seconds, bool busy, bool with_fping) {
  const uint64_t period = 100;  // 100 targets: 1,000 echoes a second
  const uint64_t count = std::max<uint64_t>(1, static_cast<uint64_t>(seconds) * 1000 / period);
  figures f[2];
  for (int tool = 0; tool < (with_fping ? 2 : 1); ++tool) {
    std::unique_ptr<busy_cores> load;
    if (busy) load = std::make_unique<busy_cores>();
    // Tracking is on here and off in ladder, as this case is about the round trips and that one
    // about the rate.
    f[tool] = tool == 0 ? engine_run(e, period, count, true) : fping_run(targets, period, count);
    load.reset();
    print_row(tool == 0 ? "engine" : "fping", static_cast<int>(targets.size()), period, f[tool]);
  }
  std::printf("  => round trip at 100 targets, 1,000 echoes/s %s: engine mean %.3f ms max %.3f ms", busy ? "busy" : "idle",
              f[0].rtt_mean_ms, f[0].rtt_max_ms);
  if (with_fping)
    std::printf(", fping mean %.3f ms max %.3f ms, engine mean - fping mean %.3f ms", f[1].rtt_mean_ms, f[1].rtt_max_ms,
                f[0].rtt_mean_ms - f[1].rtt_mean_ms);
  std::printf("\n\n");
  std::fflush(stdout);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "ping_bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string loads = argc > 2 ? argv[2] : "both";
  // An empty string means success. This comes before the peer and the engine are set up, so that
  // their sockets and addresses belong to the new namespaces.
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!kernel_peer_up(peer)) return fail("cannot set up the namespaces");
  const bool with_fping = fping_present();
  std::printf("ping_bench: %d s per trial, %ld cores%s\n", seconds, ::sysconf(_SC_NPROCESSORS_ONLN),
              with_fping ? "" : "; fping is not installed: its side is skipped (apt-get install fping)");
  std::fflush(stdout);
  for (const bool busy : {false, true}) {
    // Only the exact words idle and busy skip a pass; other text runs both, like the default.
    if ((busy && loads == "idle") || (!busy && loads == "busy")) continue;
    std::printf("%s\n", busy ? "every core busy (one busy loop per core):" : "idle:");
    for (const int n : {100, 1000}) {
      // A new engine for each target count, so that the sessions of the 100-target case are not
      // pinged along with the 1,000.
      bench_engine e;
      engine_up(e);
      e.options.inner_delay = 0;
      const std::vector<std::string> targets = target_texts(n);
      for (const std::string& t : targets) e.add_ip(t, e.routes);
      // A missing session would leave the engine with fewer targets than fping, and the two rates
      // could not be compared.
      if (e.sessions.size() != targets.size()) return fail("targets not added");
      if (n == 100) {
        // Run at 100 targets only, since the fixed period of 100 ms in round_trips gives its 1,000
        // echoes per second just for that number.
        round_trips(e, targets, seconds, busy, with_fping);
        // Shrinking periods ask for rising rates, which the stop test in ladder relies on: 5,000,
        // 10,000, 20,000 and 50,000 echoes per second.
        ladder(e, targets, {20, 10, 5, 2}, seconds, busy, with_fping);
      } else {
        // Ten times the targets with longer periods: from 5,000 echoes per second at 200 ms up to
        // 100,000 at 10 ms.
        ladder(e, targets, {200, 100, 50, 25, 10}, seconds, busy, with_fping);
      }
    }
  }
  return 0;
}
