// Loss soak: configuration puts of a 300,000-byte gzip body and Vexa 900 updates of 1,300 bytes
// against the simulator with random loss of requests and answers in both directions, then gets at
// the same loss (a get has no resend of single blocks, so each must end with the gap time-out) and
// at no loss. Prints how many bodies arrived intact (the simulator keeps a body only when its MD5
// matches the digest sent) and the median and worst time.
//
// Runs in namespaces of its own (needs root or user namespaces).
// Usage: transfer_soak [puts [updates [gets [loss [period_ms [seed]]]]]], defaults 100 100 20 0.1 100 1.
// Resend periods and the gap time-out (5 periods) are shortened from the radios' seconds so the
// soak takes minutes; they stay far above the round trip of the veth pair.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "link/discover_get_config.h"
#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"
#include "sim/transfer_lab.h"

namespace {

using namespace orvane;
using soak_clock = std::chrono::steady_clock;

constexpr uint32_t BODY = 300000;
constexpr uint32_t IMAGE = 1300;

uint32_t crc32_of(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A gzip member of exactly `total` bytes: stored deflate blocks over pseudo-random bytes, as a
// radio's compressed configuration of noise would be.
std::vector<uint8_t> gzip_body(uint32_t total) {
  const uint32_t blocks = 5;
  const uint32_t payload = total - 10 - 8 - 5 * blocks;
  std::vector<uint8_t> raw = sim::pattern(payload);
  std::vector<uint8_t> out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
  uint32_t at = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint32_t n = b + 1 < blocks ? 65535u : payload - at;
    out.push_back(b + 1 < blocks ? 0 : 1);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  }
  const uint32_t crc = crc32_of(raw);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(crc >> (8 * k)));
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(payload >> (8 * k)));
  return out;
}

struct result {
  bool finished = false;
  int kind = 0, step = 0;
  double elapsed_ms = 0;
  double last_block_to_end_ms = -1;  // gets: from the last block to the end of the run
  uint64_t requests = 0;
  std::vector<uint8_t> data;
};

template <class T>
result run(sim::lab& l, T& t) {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  result r;
  soak_clock::time_point last_block{};
  auto end = [&] {
    ended = true;
    cv.notify_all();
  };
  t.on_error = [&](int kind, int step, const char*) {
    std::lock_guard<std::mutex> g(m);
    if (ended) return;
    r.kind = kind;
    r.step = step;
    end();
  };
  if constexpr (std::is_same_v<T, discover_get_config>) {
    t.on_progress = [&](double) {
      std::lock_guard<std::mutex> g(m);
      last_block = soak_clock::now();
    };
    t.on_data = [&](unsigned char* b, unsigned n) {
      std::lock_guard<std::mutex> g(m);
      r.data.assign(b, b + n);
      r.finished = true;
      end();
    };
  } else {
    t.on_finished = [&] {
      std::lock_guard<std::mutex> g(m);
      r.finished = true;
      end();
    };
  }
  l.offer([&](const conninfo_t& c, const uint8_t* p, uint32_t n) { return t.reply(c, p, n); });
  const auto t0 = soak_clock::now();
  t.start();
  std::unique_lock<std::mutex> g(m);
  if (!cv.wait_for(g, std::chrono::seconds(120), [&] { return ended; })) r.kind = -1;
  const auto t1 = soak_clock::now();
  r.elapsed_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  if (last_block != soak_clock::time_point{})
    r.last_block_to_end_ms = std::chrono::duration<double, std::milli>(t1 - last_block).count();
  g.unlock();
  l.offer(nullptr);
  r.requests = t.requests_sent;
  return r;
}

void shorten(retry_t* const (&records)[4], uint64_t period_ms) {
  for (retry_t* r : records) r->period_ms = period_ms;
}

struct figures {
  std::vector<double> ms;
  std::vector<double> requests;
  int good = 0;
  void add(const result& r, bool intact) {
    ms.push_back(r.elapsed_ms);
    requests.push_back(static_cast<double>(r.requests));
    good += intact;
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  static double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
  void print(const char* what, size_t n) const {
    std::printf("%s: %d/%zu intact, median %.0f ms, worst %.0f ms, median %.0f requests, worst %.0f\n", what, good, n,
                median(ms), worst(ms), median(requests), worst(requests));
  }
};

// Runs `count` transfers that `make` builds; a body is intact when the simulator kept it under
// `stored`, which it does only when its MD5 matched the digest sent.
template <class Make>
figures soak_puts(sim::lab& l, int count, uint64_t period, const char* stored, const std::vector<uint8_t>& bytes,
                  Make make) {
  figures f;
  for (int i = 0; i < count; ++i) {
    std::error_code ec;
    std::filesystem::remove(l.sim.dir + "/" + stored, ec);
    auto t = make();
    shorten({&t->init_retry, &t->burst_init_retry, &t->burst_done_retry, &t->tx_done_retry}, period);
    const result r = run(l, *t);
    const bool intact = r.finished && l.sim.file(stored) == std::string(bytes.begin(), bytes.end());
    if (!intact) std::printf("  %s %d: not intact (%d, %d)\n", stored, i, r.kind, r.step);
    f.add(r, intact);
  }
  return f;
}

result get_once(sim::lab& l, uint64_t period) {
  discover_get_config t(l.conn);
  t.start_period_ms = static_cast<int32_t>(period);
  t.burst_period_ms = static_cast<int32_t>(period);
  t.gap_timeout_ms = 5 * period;
  return run(l, t);
}

std::string settings(const std::string& dir, double loss, int seed) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                R"({"store_dir": "%s", "config_file": "%s/config.bin", "gzip": false, "block_gap_us": 300, )"
                R"("loss": {"seed": %d, "requests": %.3f, "answers": %.3f}})",
                dir.c_str(), dir.c_str(), seed, loss, loss);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int puts = argc > 1 ? std::atoi(argv[1]) : 100;
  const int updates = argc > 2 ? std::atoi(argv[2]) : 100;
  const int gets = argc > 3 ? std::atoi(argv[3]) : 20;
  const double loss = argc > 4 ? std::atof(argv[4]) : 0.1;
  const uint64_t period = argc > 5 ? static_cast<uint64_t>(std::atoll(argv[5])) : 100;
  const int seed = argc > 6 ? std::atoi(argv[6]) : 1;
  const std::string why = sim::enter_isolation();
  if (!why.empty()) {
    std::fprintf(stderr, "transfer_soak: network namespaces not available: %s\n", why.c_str());
    return 77;
  }
  const std::vector<uint8_t> body = gzip_body(BODY);
  const std::vector<uint8_t> image = sim::pattern(IMAGE);
  std::printf("loss %.0f%% of requests and of answers (seed %d), resend periods %llu ms, gap time-out %llu ms, "
              "raw Ethernet over veth\n",
              loss * 100, seed, static_cast<unsigned long long>(period), static_cast<unsigned long long>(5 * period));
  int failures = 0;
  {
    sim::lab l;
    sim::write_file(l.sim.dir + "/config.bin", body);
    const std::string err = l.up(false, settings(l.sim.dir, loss, seed));
    if (!err.empty()) {
      std::fprintf(stderr, "transfer_soak: lab not up: %s\n", err.c_str());
      return 1;
    }
    const figures fp = soak_puts(l, puts, period, "put.bin", body, [&] {
      return std::make_unique<discover_put_config>(l.conn, body.data(), BODY, false, false);
    });
    fp.print("puts of 300,000 gzip bytes", static_cast<size_t>(puts));
    failures += fp.good != puts;
    const figures fu = soak_puts(l, updates, period, "update.bin", image, [&] {
      return std::make_unique<discover_put_swupdate>(l.conn, image.data(), IMAGE, false, "VEXA900-2");
    });
    fu.print("Vexa 900 updates of 1,300 bytes", static_cast<size_t>(updates));
    failures += fu.good != updates;

    figures fg;
    int gap_ends = 0;
    double worst_tail = 0;
    for (int i = 0; i < gets; ++i) {
      const result r = get_once(l, period);
      // Ends with the gap time-out after the last block that came, well before a second one.
      const bool gap_end = r.kind == 4 && r.step == 3 && r.last_block_to_end_ms >= 0 &&
                           r.last_block_to_end_ms < 1.5 * static_cast<double>(5 * period);
      gap_ends += gap_end;
      worst_tail = std::max(worst_tail, r.last_block_to_end_ms);
      if (!gap_end)
        std::printf("  get %d: (%d, %d)%s, %.0f ms after the last block\n", i, r.kind, r.step,
                    r.finished ? " finished" : "", r.last_block_to_end_ms);
      fg.add(r, r.finished && r.data == body);
    }
    std::printf("gets at %.0f%% loss: %d/%d ended with (4, 3) within the gap time-out (worst %.0f ms after the "
                "last block), %d intact, median %.0f ms, worst %.0f ms\n",
                loss * 100, gap_ends, gets, worst_tail, fg.good, figures::median(fg.ms), figures::worst(fg.ms));
    failures += gap_ends != gets;
  }
  {
    sim::lab l;
    sim::write_file(l.sim.dir + "/config.bin", body);
    const std::string err = l.up(false, settings(l.sim.dir, 0, seed));
    if (!err.empty()) {
      std::fprintf(stderr, "transfer_soak: lab not up: %s\n", err.c_str());
      return 1;
    }
    figures fg;
    for (int i = 0; i < gets; ++i) {
      const result r = get_once(l, period);
      fg.add(r, r.finished && r.data == body);
    }
    fg.print("gets at 0% loss", static_cast<size_t>(gets));
    failures += fg.good != gets;
  }
  return failures ? 1 : 0;
}
