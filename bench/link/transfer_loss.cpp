// A 1 MiB configuration put and a 1 MiB software update against the simulator over a veth pair,
// with a fraction of every request and answer frame lost at random (0, 1, 5 and 10 %), at the
// radios' own resend periods. Each run is made twice in a row, once with the owed-answer count
// alone deciding (the older rule) and once with owed answers settled by their timing (the current
// rule), on the same loss pattern (the simulator is started afresh with the same seed).
//
// Printed per run: the time, the copies of each request sent, and what the protocol needs at the
// loss that happened: the clean time plus one resend period per request or answer frame of a
// resent request that was lost (lost blocks cost no period: the radio lists them). The body must
// be stored whole every time.
//
// Runs in namespaces of its own (needs root or user namespaces).
// Usage: transfer_loss [runs [seed [loss]]], defaults 3 1, every loss; TRANSFER_LOSS_TRACE=1 prints
// every request but blocks and every answer, with its time.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"
#include "sim/transfer_lab.h"

namespace {

using namespace orvane;
using loss_clock = std::chrono::steady_clock;

constexpr uint32_t BODY = 1u << 20;

struct kind_t {
  const char* name;
  bool update;
  const char* stored;
  int ops[5];  // init, burst init, block, burst done, transfer done
};

constexpr kind_t KINDS[] = {
    {"put", false, "put.bin", {0x05, 0x0d, 0x06, 0x07, 0x0e}},
    {"update", true, "update.bin", {0x08, 0x09, 0x0a, 0x0b, 0x0c}},
};

struct run_t {
  bool ok = false;
  double ms = 0;
  std::map<int, int> copies;  // opcode -> requests sent
  int lost_timed = 0;         // lost frames of resent requests and their answers (init excluded)
  int lost_init = 0;
};

std::string settings(const std::string& dir, double loss, int seed) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                R"({"store_dir": "%s", "loss": {"seed": %d, "requests": %.3f, "answers": %.3f}})", dir.c_str(), seed,
                loss, loss);
  return buf;
}

int lost_count(const sim::transfer_sim& s, const char* direction, int op) {
  char name[64];
  std::snprintf(name, sizeof name, "lost_%s_%02x.txt", direction, op);
  return std::atoi(s.file(name).c_str());
}

run_t run_once(const kind_t& k, const std::vector<uint8_t>& body, double loss, int seed, bool timed) {
  run_t r;
  sim::lab l;
  const std::string err = l.up(false, settings(l.sim.dir, loss, seed));
  if (!err.empty()) {
    std::fprintf(stderr, "transfer_loss: lab not up: %s\n", err.c_str());
    return r;
  }
  std::unique_ptr<transfer_put_engine> t;
  if (k.update)
    t = std::make_unique<discover_put_swupdate>(l.conn, body.data(), BODY, false, "K63An");
  else
    t = std::make_unique<discover_put_config>(l.conn, body.data(), BODY, false, false);
  (void)timed;
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  bool finished = false;
  auto end = [&](bool good) {
    std::lock_guard<std::mutex> g(m);
    ended = true;
    finished = good;
    cv.notify_all();
  };
  t->on_error = [&](int, int, const char*) { end(false); };
  t->on_finished = [&] { end(true); };
  std::map<int, int> copies;
  const bool trace = std::getenv("TRANSFER_LOSS_TRACE") != nullptr;
  const auto t0 = loss_clock::now();
  auto at_ms = [&] { return std::chrono::duration<double, std::milli>(loss_clock::now() - t0).count(); };
  t->sender = [&](const conninfo_t& c, const epacket* p) {
    const uint32_t at = ETH_HEADER_LEN + EPACKET_CMD_OFFSET;
    if (p && p->length > at) {
      std::lock_guard<std::mutex> g(m);
      ++copies[p->data[at]];
      if (trace && p->data[at] != k.ops[2]) std::printf("  %8.1f  -> 0x%02x\n", at_ms(), p->data[at]);
    }
    transfer_send_conn(c, p);
  };
  l.offer([&](const conninfo_t& c, const uint8_t* p, uint32_t n) {
    if (trace && n > EPACKET_FIELDS_OFFSET + 1 && p[EPACKET_CMD_OFFSET] != k.ops[2])
      std::printf("  %8.1f <-  0x%02x %u\n", at_ms(), p[EPACKET_CMD_OFFSET], p[EPACKET_FIELDS_OFFSET + 1]);
    return t->reply(c, p, n);
  });
  t->start();
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait_for(g, std::chrono::seconds(600), [&] { return ended; });
  }
  r.ms = std::chrono::duration<double, std::milli>(loss_clock::now() - t0).count();
  l.offer(nullptr);
  t.reset();
  {
    std::lock_guard<std::mutex> g(m);
    r.copies = copies;
    r.ok = finished && l.sim.file(k.stored) == std::string(body.begin(), body.end());
  }
  for (const char* dir : {"requests", "answers"}) {
    r.lost_init += lost_count(l.sim, dir, k.ops[0]);
    for (int i : {1, 3, 4}) r.lost_timed += lost_count(l.sim, dir, k.ops[i]);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const int seed0 = argc > 2 ? std::atoi(argv[2]) : 1;
  const double only = argc > 3 ? std::atof(argv[3]) : -1;
  const std::string why = sim::enter_isolation();
  if (!why.empty()) {
    std::fprintf(stderr, "transfer_loss: network namespaces not available: %s\n", why.c_str());
    return 77;
  }
  const std::vector<uint8_t> body = sim::pattern(BODY);
  std::printf("1 MiB over raw Ethernet on veth, resend periods 2000 ms (init 5000 ms), %d runs per row\n", runs);
  std::printf("%-7s %5s %-6s %9s %9s %6s  %-40s %s\n", "kind", "loss", "rule", "ms", "need ms", "x need",
              "copies init/burst-init/block/burst-done/done", "lost");
  int failures = 0;
  for (const kind_t& k : KINDS) {
    double clean = 0;
    for (const double loss : {0.0, 0.01, 0.05, 0.10}) {
      if (only >= 0 && loss != only && loss != 0) continue;
      for (int i = 0; i < runs; ++i) {
        const int seed = seed0 + i;
        for (const bool timed : {false, true}) {
          run_t r = run_once(k, body, loss, seed, timed);
          if (loss == 0 && timed && (clean == 0 || r.ms < clean)) clean = r.ms;
          const double base = clean > 0 ? clean : r.ms;
          const double need = base + 2000.0 * r.lost_timed + 5000.0 * r.lost_init;
          char copies[96];
          std::snprintf(copies, sizeof copies, "%d/%d/%d/%d/%d", r.copies[k.ops[0]], r.copies[k.ops[1]],
                        r.copies[k.ops[2]], r.copies[k.ops[3]], r.copies[k.ops[4]]);
          std::printf("%-7s %4.0f%% %-6s %9.0f %9.0f %6.2f  %-40s %d%s\n", k.name, loss * 100,
                      timed ? "timed" : "count", r.ms, need, r.ms / need, copies, r.lost_timed + r.lost_init,
                      r.ok ? "" : "  NOT STORED WHOLE");
          std::fflush(stdout);
          failures += !r.ok;
        }
      }
    }
  }
  return failures ? 1 : 0;
}
