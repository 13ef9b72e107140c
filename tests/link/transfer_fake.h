#pragma once
// In-process stand-ins for the transfer tests: a radio that answers the transfer requests from the
// wire format alone (it sees the bytes the transfer sends, and answers on a thread of its own, as
// the capture thread would), and a queue that runs posted callbacks in order, as the GUI thread.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "link/transfer_common.h"

namespace orvane::test {

using clock_type = std::chrono::steady_clock;

// Callbacks posted here run one after another on the queue's own thread.
class posting_queue {
 public:
  posting_queue() : thread_([this] { run(); }) {}
  ~posting_queue() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  callback_sink sink() {
    return [this](std::function<void()> fn) {
      {
        std::lock_guard<std::mutex> g(m_);
        q_.push_back(std::move(fn));
      }
      cv_.notify_all();
    };
  }
  // Waits until everything posted so far has run.
  void drain() {
    std::unique_lock<std::mutex> g(m_);
    idle_.wait_for(g, std::chrono::seconds(10), [this] { return q_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> g(m_);
    for (;;) {
      cv_.wait(g, [this] { return stop_ || !q_.empty(); });
      if (q_.empty()) return;
      auto fn = std::move(q_.front());
      q_.pop_front();
      busy_ = true;
      g.unlock();
      fn();
      g.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> q_;
  bool stop_ = false;
  bool busy_ = false;
  std::thread thread_;
};

inline conninfo_t udp_conn(uint32_t host_order_ip = 0x0A000102, uint16_t port = 14402) {
  conninfo_t c;
  c.is_udp = 1;
  c.ipv4 = htonl(host_order_ip);
  c.port = htons(port);
  c.sock = -1;
  return c;
}

inline uint32_t rd32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void wr32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// The radio's side of the three transfers. Opcodes 0x02-0x04 (get), 0x05-0x07/0x0d/0x0e (put) and
// 0x08-0x0c (update); requests arrive bare (a UDP connection), answers go to `deliver`.
class fake_radio {
 public:
  // --- settings, before the transfer starts ---
  std::vector<uint8_t> config;             // body of the get
  uint32_t get_block_size = 1024;          // block size the get announces
  std::vector<uint32_t> get_order;         // block order of the get (empty: 0, 1, ...)
  std::function<void(uint32_t index, std::vector<uint8_t>& answer)> edit_block;  // tamper with a block answer
  std::function<void(std::vector<uint8_t>& answer)> edit_start;                  // tamper with the start answer
  std::map<int, int> drop_first;           // opcode -> requests ignored before answering
  std::map<int, std::set<int>> drop_nth;   // opcode -> n-th requests of it (from 1) ignored
  std::map<int, int> result_for;           // opcode -> result code answered
  std::map<int, uint32_t> truncate_to;     // opcode -> answers cut to this length (first answer only)
  std::map<int, int> duplicate;            // opcode -> extra copies of its answer
  int delay_ms = 0;                        // every answer comes this late
  std::function<int(int op, int nth)> delay_of;  // or: the answer to the nth request of op (from 1) this late
  std::map<std::pair<int, int>, int> repeat_after;  // (op, nth) -> that answer comes again this much later
  std::map<std::pair<int, int>, int> lose_block;    // (burst, index) -> lost this many times
  std::set<std::pair<int, int>> drop_blocks;        // (burst, index): block lost the first time
  std::vector<std::vector<uint8_t>> extra_missing;  // added to the missing lists, one per burst-done answer
  bool silent = false;                     // answers nothing

  // --- what it saw ---
  std::mutex m;
  std::vector<int> requests;               // opcodes, in order
  std::vector<int64_t> request_ms;         // when each came
  uint32_t announced_size = 0, announced_block_size = 0;
  std::string model;
  std::vector<uint8_t> body;               // put/update body as assembled from complete bursts
  std::vector<uint32_t> block_lengths;     // every block request, in order
  std::vector<uint32_t> burst_sizes;       // block counts announced
  std::vector<std::pair<int, int>> blocks_seen;  // (burst, index) of every block request
  std::string digest;                      // last transfer-done digest
  bool digest_ok = false;

  std::function<bool(const uint8_t*, uint32_t)> deliver;

  fake_radio() : thread_([this] { run(); }) {}
  ~fake_radio() { halt(); }
  // Stops answering; no delivery runs once this returns.
  void halt() {
    {
      std::lock_guard<std::mutex> g(qm_);
      stop_ = true;
    }
    qcv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  transfer_send_fn sender() {
    return [this](const conninfo_t&, const epacket* p) { on_request(p->data, p->length); };
  }
  int count(int op) {
    std::lock_guard<std::mutex> g(m);
    int n = 0;
    for (int r : requests) n += r == op;
    return n;
  }
  // Waits until nothing more is queued for delivery.
  void settle() {
    std::unique_lock<std::mutex> g(qm_);
    qidle_.wait_for(g, std::chrono::seconds(10), [this] { return q_.empty() && !busy_; });
  }

  static std::vector<uint8_t> answer(int op, int result) {
    std::vector<uint8_t> a = {'o', 'r', 'v', 'a', 'n', 'e', static_cast<uint8_t>(op), 0xfe, 0, 0,
                              static_cast<uint8_t>(result)};
    return a;
  }

 private:
  void on_request(const uint8_t* p, uint32_t n) {
    if (n < 10 || std::memcmp(p, "orvane", 6) != 0) return;
    const int op = p[6];
    const uint8_t* f = p + 10;
    const uint32_t fl = n - 10;
    std::vector<std::vector<uint8_t>> out;
    int nth = 0;
    {
      std::lock_guard<std::mutex> g(m);
      requests.push_back(op);
      nth = static_cast<int>(std::count(requests.begin(), requests.end(), op));
      request_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch()).count());
      if (silent) return;
      if (drop_nth.count(op) && drop_nth[op].erase(nth)) return;
      if (drop_first[op] > 0) {
        --drop_first[op];
        return;
      }
      const int result = result_for.count(op) ? result_for[op] : 0;
      switch (op) {
        case 0x02: {
          auto a = answer(op, result);
          wr32(a, static_cast<uint32_t>(config.size()));
          wr32(a, get_block_size);
          if (edit_start) edit_start(a);
          out.push_back(a);
          break;
        }
        case 0x03: {
          const uint32_t bs = get_block_size ? get_block_size : 1;
          const uint32_t count = static_cast<uint32_t>((config.size() + bs - 1) / bs);
          std::vector<uint32_t> order = get_order;
          if (order.empty())
            for (uint32_t i = 0; i < count; ++i) order.push_back(i);
          for (uint32_t i : order) {
            auto a = answer(op, 0);
            a.push_back(0);
            const uint32_t off = i * bs;
            const uint32_t len = off < config.size() ? std::min<uint32_t>(bs, static_cast<uint32_t>(config.size()) - off) : 0;
            wr32(a, i);
            wr32(a, len);
            a.insert(a.end(), config.begin() + off, config.begin() + off + len);
            if (edit_block) edit_block(i, a);
            out.push_back(a);
          }
          break;
        }
        case 0x04:
          out.push_back(answer(op, 0));
          break;
        case 0x05:
        case 0x08:
          if (fl < 6) return;
          announced_size = rd32(f);
          announced_block_size = (uint32_t{f[4]} << 8) | f[5];
          if (op == 0x08 && fl >= 7 && fl >= 8u + f[6]) model.assign(reinterpret_cast<const char*>(f + 7), f[6]);
          body.clear();
          burst_ = -1;
          out.push_back(answer(op, result));
          break;
        case 0x0d:
        case 0x09:
          if (fl < 1) return;
          if (!in_burst_) {
            ++burst_;
            in_burst_ = true;
            burst_sizes.push_back(f[0]);
            slots_.assign(f[0], {});
            have_.assign(f[0], false);
          }
          out.push_back(answer(op, result));
          break;
        case 0x06:
        case 0x0a: {
          if (fl < 3) return;
          const uint32_t idx = f[0];
          const uint32_t len = (uint32_t{f[1]} << 8) | f[2];
          block_lengths.push_back(len);
          blocks_seen.emplace_back(burst_, static_cast<int>(idx));
          if (drop_blocks.erase({burst_, static_cast<int>(idx)})) return;
          if (auto lost = lose_block.find({burst_, static_cast<int>(idx)}); lost != lose_block.end() && lost->second > 0) {
            --lost->second;
            return;
          }
          if (idx < slots_.size() && fl >= 3 + len) {
            slots_[idx].assign(f + 3, f + 3 + len);
            have_[idx] = true;
          }
          out.push_back(answer(op, 0));
          break;
        }
        case 0x07:
        case 0x0b: {
          auto a = answer(op, result);
          std::vector<uint8_t> miss;
          for (size_t i = 0; i < have_.size(); ++i)
            if (!have_[i]) miss.push_back(static_cast<uint8_t>(i));
          if (!extra_missing.empty()) {
            for (uint8_t x : extra_missing.front()) miss.push_back(x);
            extra_missing.erase(extra_missing.begin());
          }
          a.push_back(static_cast<uint8_t>(miss.size()));
          a.insert(a.end(), miss.begin(), miss.end());
          if (miss.empty() && in_burst_) {
            for (auto& s : slots_) body.insert(body.end(), s.begin(), s.end());
            in_burst_ = false;
          }
          out.push_back(a);
          break;
        }
        case 0x0e:
        case 0x0c: {
          if (fl < 32) return;
          digest.assign(reinterpret_cast<const char*>(f), 32);
          digest_ok = digest == md5_hex(body.data(), body.size());
          out.push_back(answer(op, result_for.count(op) ? result : (digest_ok ? 0 : 2)));
          break;
        }
        default:
          return;
      }
      if (truncate_to.count(op)) {
        for (auto& a : out) a.resize(std::min<size_t>(a.size(), truncate_to[op]));
        truncate_to.erase(op);
      }
      const int copies = duplicate.count(op) ? duplicate[op] : 0;
      if (copies > 0) {
        std::vector<std::vector<uint8_t>> doubled;
        for (auto& a : out)
          for (int c = 0; c <= copies; ++c) doubled.push_back(a);
        out = std::move(doubled);
      }
    }
    const auto due = clock_type::now() + std::chrono::milliseconds(delay_of ? delay_of(op, nth) : delay_ms);
    const auto again = repeat_after.find({op, nth});
    std::lock_guard<std::mutex> g(qm_);
    if (stop_) return;
    for (auto& a : out) {
      if (again != repeat_after.end()) queue(due + std::chrono::milliseconds(again->second), a);
      queue(due, std::move(a));
    }
    qcv_.notify_all();
  }

  // Answers go out by when they are due: a later answer may overtake an earlier one.
  void queue(clock_type::time_point due, std::vector<uint8_t> a) {
    auto at = std::upper_bound(q_.begin(), q_.end(), due, [](const auto& d, const auto& e) { return d < e.first; });
    q_.emplace(at, due, std::move(a));
  }

  void run() {
    std::unique_lock<std::mutex> g(qm_);
    for (;;) {
      qcv_.wait(g, [this] { return stop_ || !q_.empty(); });
      if (stop_) return;
      if (clock_type::now() < q_.front().first) {
        qcv_.wait_until(g, q_.front().first);  // or an earlier answer is queued meanwhile
        continue;
      }
      auto [due, a] = std::move(q_.front());
      q_.pop_front();
      busy_ = true;
      g.unlock();
      if (deliver) deliver(a.data(), static_cast<uint32_t>(a.size()));
      g.lock();
      busy_ = false;
      if (q_.empty()) qidle_.notify_all();
    }
  }

  int burst_ = -1;
  bool in_burst_ = false;
  std::vector<std::vector<uint8_t>> slots_;
  std::vector<bool> have_;

  std::mutex qm_;
  std::condition_variable qcv_, qidle_;
  std::deque<std::pair<clock_type::time_point, std::vector<uint8_t>>> q_;
  bool stop_ = false;
  bool busy_ = false;
  std::thread thread_;
};

// Waits for a condition with a deadline.
template <class F>
bool wait_for(F&& cond, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = clock_type::now() + limit;
  while (!cond()) {
    if (clock_type::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace orvane::test

namespace orvane::test {

// Everything a transfer reported, in order.
struct recorder {
  std::mutex m;
  std::vector<double> progress;
  std::vector<std::string> status;
  std::vector<std::tuple<int, int, std::string>> errors;
  std::vector<uint8_t> data;
  int data_calls = 0, started = 0, cancelled = 0, finished = 0;
  bool ended = false;

  void reset() {
    std::lock_guard<std::mutex> g(m);
    progress.clear();
    status.clear();
    errors.clear();
    data.clear();
    data_calls = started = cancelled = finished = 0;
    ended = false;
  }
  template <class T>
  void attach(T& t) {
    t.on_progress = [this](double f) { add([&] { progress.push_back(f); }); };
    t.on_error = [this](int k, int s, const char* text) {
      add([&] {
        errors.emplace_back(k, s, text ? text : "");
        ended = true;
      });
    };
    t.on_started = [this] { add([&] { ++started; }); };
    t.on_cancelled = [this] {
      add([&] {
        ++cancelled;
        ended = true;
      });
    };
  }
  template <class F>
  void add(F&& f) {
    std::lock_guard<std::mutex> g(m);
    f();
  }
  bool wait_end(std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    return wait_for(
        [this] {
          std::lock_guard<std::mutex> g(m);
          return ended;
        },
        limit);
  }
  std::tuple<int, int, std::string> first_error() {
    std::lock_guard<std::mutex> g(m);
    return errors.empty() ? std::tuple<int, int, std::string>{0, 0, ""} : errors.front();
  }
};

}  // namespace orvane::test
