// Configuration puts and software updates against the simulator over a veth pair, at the radios'
// own resend periods, on links that lose, delay and reorder frames:
// - random loss of every request, block and answer frame (5 and 10 % each way), 1 MiB;
// - two first copies lost in one transfer (a burst init and a burst done), 1 MiB and a Vexa 900
//   update of 4 KiB; a small put whose burst done is lost and then the block it names lost again;
// - a return path whose delay varies per answer (uniform 200-1,000 ms, 15 % of them 2,000-2,300 ms,
//   so answers overtake) with some blocks lost: puts of three bursts, Vexa 900 updates of 8 bursts.
//
// Printed per run: the time, what the link needs (the clean run's time plus one resend period per
// request or answer frame of a resent request that was lost, by the simulator's draw or on the way
// in; lost blocks cost no period, the radio lists them; the jitter runs have no such figure), the copies of each request, and whether the
// radio stored the body whole. Goal: at most 1.1 x need, and every run stored whole.
//
// Runs in namespaces of its own (needs root or user namespaces).
// Usage: transfer_loss [label [case [seeds]]]: the label heads the rule column (to set builds side
// by side), case a substring of the case names (default all), seeds the runs of the seeded cases
// (default 3). TRANSFER_LOSS_TRACE=1 prints every request but blocks and every answer, with its time.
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

struct kind_t {
  const char* name;
  bool update;
  const char* model;
  const char* stored;
  int ops[5];  // init, burst init, block, burst done, transfer done
};

constexpr kind_t PUT{"put", false, "", "put.bin", {0x05, 0x0d, 0x06, 0x07, 0x0e}};
constexpr kind_t UPDATE{"update", true, "K63An", "update.bin", {0x08, 0x09, 0x0a, 0x0b, 0x0c}};
constexpr kind_t VEXA{"vexa", true, "VEXA900", "update.bin", {0x08, 0x09, 0x0a, 0x0b, 0x0c}};

struct run_t {
  bool ok = false;
  bool ended = false;
  double ms = 0;
  std::map<int, int> copies;  // opcode -> requests sent
  int lost_timed = 0;         // lost frames of resent requests and their answers (init excluded)
  int lost_init = 0;
};

int lost_count(const sim::transfer_sim& s, const char* direction, int op) {
  char name[64];
  std::snprintf(name, sizeof name, "lost_%s_%02x.txt", direction, op);
  return std::atoi(s.file(name).c_str());
}

run_t run_once(const kind_t& k, uint32_t size, const std::string& extra) {
  run_t r;
  const std::vector<uint8_t> body = sim::pattern(size);
  sim::lab l;
  const std::string json = R"({"store_dir": ")" + l.sim.dir + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
  const std::string err = l.up(false, json);
  if (!err.empty()) {
    std::fprintf(stderr, "transfer_loss: lab not up: %s\n", err.c_str());
    return r;
  }
  std::unique_ptr<transfer_put_engine> t;
  if (k.update)
    t = std::make_unique<discover_put_swupdate>(l.conn, body.data(), size, false, k.model);
  else
    t = std::make_unique<discover_put_config>(l.conn, body.data(), size, false, false);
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
    r.ended = cv.wait_for(g, std::chrono::seconds(120), [&] { return ended; });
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
  // Requests the simulator never saw: dropped on the way in, as when it falls behind a burst.
  auto unseen = [&](int op) { return std::max(0, (r.copies.count(op) ? r.copies.at(op) : 0) - l.sim.logged(op)); };
  r.lost_init += unseen(k.ops[0]);
  for (int i : {1, 3, 4}) r.lost_timed += unseen(k.ops[i]);
  return r;
}

enum class need_t { clean, lost_frames, periods, none };

struct case_t {
  std::string name;
  const kind_t* k;
  uint32_t size;
  std::string settings;  // %d: the seed
  bool seeded;
  need_t need;
  int periods = 0;  // need_t::periods: resend periods owed
};

std::string with_seed(const std::string& f, int seed) {
  std::string out = f;
  for (size_t at = out.find("%d"); at != std::string::npos; at = out.find("%d")) out.replace(at, 2, std::to_string(seed));
  return out;
}

std::string two_first_copies(const kind_t& k) {
  char buf[96];
  std::snprintf(buf, sizeof buf, R"("drop_nth": {"0x%02x": [1], "0x%02x": [1]})", k.ops[1], k.ops[3]);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string label = argc > 1 ? argv[1] : "this";
  const std::string only = argc > 2 ? argv[2] : "";
  const int seeds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string why = sim::enter_isolation();
  if (!why.empty()) {
    std::fprintf(stderr, "transfer_loss: network namespaces not available: %s\n", why.c_str());
    return 77;
  }
  constexpr uint32_t MIB = 1u << 20;
  const std::string jitter =
      R"("jitter": {"seed": %d, "min_ms": 200, "max_ms": 1000, "slow_share": 0.15, "slow_min_ms": 2000, "slow_max_ms": 2300})";
  const std::vector<case_t> cases = {
      {"clean put 1 MiB", &PUT, MIB, "", false, need_t::clean},
      {"clean update 1 MiB", &UPDATE, MIB, "", false, need_t::clean},
      {"clean vexa 4 KiB", &VEXA, 4096, "", false, need_t::clean},
      {"clean put 3000 B", &PUT, 3000, "", false, need_t::clean},
      {"two losses put 1 MiB", &PUT, MIB, two_first_copies(PUT), false, need_t::periods, 2},
      {"two losses update 1 MiB", &UPDATE, MIB, two_first_copies(UPDATE), false, need_t::periods, 2},
      {"two losses vexa 4 KiB", &VEXA, 4096, two_first_copies(VEXA), false, need_t::periods, 2},
      {"lost again put 3000 B", &PUT, 3000, R"("drop_nth": {"0x07": [1]}, "drop_blocks": [[0, 1, 2]])", false,
       need_t::periods, 1},
      {"loss 5% put 1 MiB", &PUT, MIB, R"("loss": {"seed": %d, "requests": 0.05, "answers": 0.05})", true,
       need_t::lost_frames},
      {"loss 5% update 1 MiB", &UPDATE, MIB, R"("loss": {"seed": %d, "requests": 0.05, "answers": 0.05})", true,
       need_t::lost_frames},
      {"loss 10% put 1 MiB", &PUT, MIB, R"("loss": {"seed": %d, "requests": 0.10, "answers": 0.10})", true,
       need_t::lost_frames},
      {"loss 10% update 1 MiB", &UPDATE, MIB, R"("loss": {"seed": %d, "requests": 0.10, "answers": 0.10})", true,
       need_t::lost_frames},
      {"jitter put 3 bursts", &PUT, 530000, jitter + R"(, "loss": {"seed": %d, "blocks": 0.01})", true, need_t::none},
      {"jitter vexa 8 bursts", &VEXA, 4096, jitter + R"(, "loss": {"seed": %d, "blocks": 0.05})", true, need_t::none},
  };
  std::printf("raw Ethernet on veth, resend periods 2000 ms (init 5000 ms)\n");
  std::printf("%-26s %4s %-8s %9s %9s %6s  %-22s %4s %s\n", "case", "seed", "rule", "ms", "need ms", "x need",
              "copies i/bi/blk/bd/td", "lost", "stored");
  std::map<std::string, double> clean;  // kind and size -> clean time
  int failures = 0;
  for (const case_t& c : cases) {
    const std::string key = std::string(c.k->name) + std::to_string(c.size);
    if (!only.empty() && c.need != need_t::clean && c.name.find(only) == std::string::npos) continue;
    for (int i = 0; i < (c.seeded ? seeds : 1); ++i) {
      const int seed = 1 + i;
      const run_t r = run_once(*c.k, c.size, with_seed(c.settings, seed));
      if (c.need == need_t::clean && r.ok) clean[key] = r.ms;
      const double base = clean.count(key) ? clean[key] : r.ms;
      double need = 0;
      if (c.need == need_t::clean) need = r.ms;
      if (c.need == need_t::lost_frames) need = base + 2000.0 * r.lost_timed + 5000.0 * r.lost_init;
      if (c.need == need_t::periods) need = base + 2000.0 * c.periods;
      char copies[96];
      std::snprintf(copies, sizeof copies, "%d/%d/%d/%d/%d", r.copies.count(c.k->ops[0]) ? r.copies.at(c.k->ops[0]) : 0,
                    r.copies.count(c.k->ops[1]) ? r.copies.at(c.k->ops[1]) : 0,
                    r.copies.count(c.k->ops[2]) ? r.copies.at(c.k->ops[2]) : 0,
                    r.copies.count(c.k->ops[3]) ? r.copies.at(c.k->ops[3]) : 0,
                    r.copies.count(c.k->ops[4]) ? r.copies.at(c.k->ops[4]) : 0);
      char needs[32] = "-", ratio[16] = "-";
      if (c.need != need_t::none) {
        std::snprintf(needs, sizeof needs, "%.0f", need);
        std::snprintf(ratio, sizeof ratio, "%.2f", r.ms / need);
      }
      std::printf("%-26s %4s %-8s %9.0f %9s %6s  %-22s %4d %s\n", c.name.c_str(),
                  c.seeded ? std::to_string(seed).c_str() : "-", label.c_str(), r.ms, needs, ratio, copies,
                  r.lost_timed + r.lost_init, r.ok ? "whole" : r.ended ? "NOT STORED WHOLE" : "NO END in 120 s");
      std::fflush(stdout);
      failures += !r.ok;
    }
  }
  return failures ? 1 : 0;
}
