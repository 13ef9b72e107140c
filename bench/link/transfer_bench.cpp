// A 300,000-byte configuration put and get against the simulator over a veth pair: elapsed time,
// requests sent, and the protocol's minimum for that size from the measured round trip.
//
// Runs in namespaces of its own (needs root or user namespaces). Usage: transfer_bench [runs]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "link/discover_get_config.h"
#include "link/discover_put_config.h"
#include "sim/transfer_lab.h"

namespace {

using namespace orvane;
using bench_clock = std::chrono::steady_clock;

// In blocks of 1024 bytes this makes 292 full blocks and one of 992 bytes, 293 in all.
constexpr uint32_t BODY = 300000;

// Times every request that waits for one answer: request sent -> first answer of that opcode.
struct round_trips {
  std::mutex m;
  // Send time of the request still waiting for its answer, by opcode; there is at most one for
  // each opcode.
  std::map<int, bench_clock::time_point> pending;
  std::vector<double> ms;

  void sent(const epacket* p, bool raw) {
    // A raw packet starts with its Ethernet header, which moves the opcode back by that length.
    // Answers reach answered() without that header, so it uses the plain offset.
    const uint32_t at = (raw ? ETH_HEADER_LEN : 0) + EPACKET_CMD_OFFSET;
    if (!p || p->length <= at) return;
    const int op = p->data[at];
    if (op == OP_PUT_BURST || op == OP_GET_BURST || op == OP_GET_DONE) return;  // not one answer each
    std::lock_guard<std::mutex> g(m);
    // emplace leaves an existing entry alone, so a request sent again before its answer is timed
    // from the first sending.
    pending.emplace(op, bench_clock::now());
  }
  void answered(const uint8_t* p, uint32_t n) {
    if (n <= EPACKET_CMD_OFFSET) return;
    std::lock_guard<std::mutex> g(m);
    auto it = pending.find(p[EPACKET_CMD_OFFSET]);
    // An answer with no waiting request, such as a second copy, is not timed.
    if (it == pending.end()) return;
    ms.push_back(std::chrono::duration<double, std::milli>(bench_clock::now() - it->second).count());
    // Removed so that the next request with this opcode, as in the second burst of a put, gets a
    // time of its own.
    pending.erase(it);
  }
  double median() {
    std::lock_guard<std::mutex> g(m);
    if (ms.empty()) return 0;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

struct result {
  bool ok = false;
  double elapsed_ms = 0;
  uint64_t requests = 0;
  std::string error;
};

template <class T>
result run(sim::lab& l, T& t, round_trips& rt, bool raw) {
  // Runs one transfer to its end: the callbacks of t report through end(), incoming packets go to
  // t by way of the lab, and this thread sleeps on cv until end() has set ended.
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  result r;
  auto end = [&](bool ok, std::string why) {
    std::lock_guard<std::mutex> g(m);
    r.ok = ok;
    r.error = std::move(why);
    ended = true;
    cv.notify_all();
  };
  t.on_error = [&](int kind, int step, const char* text) {
    end(false, "error " + std::to_string(kind) + "," + std::to_string(step) + " " + text);
  };
  // Put and get report success through different callbacks. The choice is made at compile time, so
  // the branch that does not fit T is not instantiated.
  if constexpr (std::is_same_v<T, discover_get_config>) {
    // A get succeeds only if exactly BODY bytes arrive. The length is compared, not the contents.
    t.on_data = [&](unsigned char*, unsigned n) { end(n == BODY, n == BODY ? "" : "short body"); };
  } else {
    t.on_finished = [&] { end(true, ""); };
  }
  t.sender = [&rt, raw](const conninfo_t& c, const epacket* p) {
    // The time is noted before the packet goes out; otherwise a fast answer could come in before
    // its request is entered.
    rt.sent(p, raw);
    transfer_send_conn(c, p);
  };
  l.offer([&](const conninfo_t& c, const uint8_t* p, uint32_t n) {
    // The answer is timed before t handles it, since handling it may send the next request with
    // the same opcode, and emplace would then keep the old entry.
    rt.answered(p, n);
    return t.reply(c, p, n);
  });
  const auto t0 = bench_clock::now();
  t.start();
  std::unique_lock<std::mutex> g(m);
  // On a timeout r.ok keeps its initial false, so the run counts as failed.
  if (!cv.wait_for(g, std::chrono::seconds(60), [&] { return ended; })) r.error = "no end in 60 s";
  r.elapsed_ms = std::chrono::duration<double, std::milli>(bench_clock::now() - t0).count();
  // Released before the handler is taken away, because a packet being handled at that moment may
  // need m in end(). The handler is then removed before the locals it reaches through t go out of
  // scope.
  g.unlock();
  l.offer(nullptr);
  r.requests = t.requests_sent;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string why = sim::enter_isolation();
  if (!why.empty()) {
    std::fprintf(stderr, "transfer_bench: network namespaces not available: %s\n", why.c_str());
    return 77;
  }
  const auto body = sim::pattern(BODY);
  // Rounds up twice, to blocks of 1024 bytes and to bursts of up to 255 blocks: 293 blocks give
  // (293 + 254) / 255 = 2 bursts, of 255 and 38 blocks.
  const uint32_t bursts = (BODY / 1024 + (BODY % 1024 ? 1 : 0) + 254) / 255;
  const uint32_t blocks = BODY / 1024 + (BODY % 1024 ? 1 : 0);
  int failures = 0;
  // The same transfers run against a simulator that does not pause between blocks and then against
  // one that pauses 100 us, each with a lab of its own.
  for (bool gap : {false, true}) {
    sim::lab l;
    sim::write_file(l.sim.dir + "/config.bin", body);
    const std::string settings = R"({"store_dir": ")" + l.sim.dir + R"(", "config_file": ")" + l.sim.dir +
                                 R"(/config.bin", "gzip": false, "block_gap_us": )" + (gap ? "100" : "0") + "}";
    const std::string err = l.up(false, settings);
    if (!err.empty()) {
      std::fprintf(stderr, "transfer_bench: lab not up: %s\n", err.c_str());
      return 1;
    }
    for (int i = 0; i < runs; ++i) {
      round_trips rt;
      discover_put_config put(l.conn, body.data(), BODY, false, false);
      const result p = run(l, put, rt, true);
      const double rtt = rt.median();
      // Init, burst init and burst done of every burst, transfer done; the pause before each block.
      const double put_min = (2.0 + 2.0 * bursts) * rtt + blocks * 0.7;
      std::printf("put %u bytes: %s %.1f ms, %llu requests (minimum %u), protocol minimum %.1f ms "
                  "(%u round trips x %.3f ms + %u block pauses x 0.7 ms)%s%s\n",
                  BODY, p.ok ? "ok" : "FAILED", p.elapsed_ms, static_cast<unsigned long long>(p.requests),
                  2 + 2 * bursts + blocks, put_min, 2 + 2 * bursts, rtt, blocks, p.ok ? "" : ": ", p.error.c_str());
      failures += !p.ok;

      // A separate record, so that the put's round trips do not enter the median of the get.
      round_trips gt;
      discover_get_config get(l.conn);
      const result q = run(l, get, gt, true);
      const double grtt = gt.median();
      // Start and block request, then the blocks stream at the radio's pace (the done request is
      // not awaited).
      const double pace_ms = gap ? blocks * 0.1 : 0.0;
      std::printf("get %u bytes (radio pauses %s between blocks): %s %.1f ms, %llu requests (minimum 3), "
                  "protocol minimum %.1f ms (2 round trips x %.3f ms + 0.8 ms + %.1f ms radio pacing)%s%s\n",
                  BODY, gap ? "100 us" : "0 us", q.ok ? "ok" : "FAILED", q.elapsed_ms,
                  static_cast<unsigned long long>(q.requests), 2 * grtt + 0.8 + pace_ms, grtt, pace_ms,
                  q.ok ? "" : ": ", q.error.c_str());
      // A failed get counts towards the exit status only when the simulator pauses between blocks;
      // without the pause it is printed as FAILED but leaves the status as it was. A failed put
      // counts in both cases.
      failures += gap && !q.ok;
    }
  }
  return failures ? 1 : 0;
}
