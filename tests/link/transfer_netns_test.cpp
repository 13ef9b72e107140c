// The three transfers end to end: the real adapter manager on a veth pair (and the UDP form on
// loopback) against the radio simulator, each inside namespaces of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>

#include "link/discover_get_config.h"
#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"
#include "link/eadapter.h"
#include "link/eresult.h"
#include "link/transfer_fake.h"
#include "sim/netns_harness.h"
#include "sim/transfer_lab.h"

namespace orvane::test {
namespace {

using sim::lab;
using sim::pattern;
using sim::transfer_sim;
using sim::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int PERIOD_MS = 300;

template <class T>
void shorten(T& t) {
  if constexpr (std::is_same_v<T, discover_get_config>) {
    t.start_period_ms = PERIOD_MS;
    t.burst_period_ms = PERIOD_MS;
    t.gap_timeout_ms = 2 * PERIOD_MS;
  } else {
    for (retry_t* r : {&t.init_retry, &t.burst_init_retry, &t.burst_done_retry, &t.tx_done_retry})
      r->period_ms = PERIOD_MS;
  }
}

struct outcome {
  std::tuple<int, int, std::string> error{0, 0, ""};
  std::vector<uint8_t> data;
  bool finished = false;
  size_t progress_calls = 0;
};

outcome run_get(lab& l, bool posted, const std::function<void(discover_get_config&)>& tweak = {}) {
  posting_queue q;
  recorder rec;
  outcome o;
  discover_get_config t(l.conn);
  shorten(t);
  if (posted) t.sink = q.sink();
  rec.attach(t);
  t.on_data = [&](unsigned char* b, unsigned n) {
    rec.add([&] {
      o.data.assign(b, b + n);
      o.finished = true;
      rec.ended = true;
    });
  };
  if (tweak) tweak(t);
  l.offer([&](const conninfo_t& c, const uint8_t* p, uint32_t n) { return t.reply(c, p, n); });
  t.start();
  EXPECT_TRUE(rec.wait_end(30s));
  l.offer(nullptr);
  t.cancel();
  q.drain();
  o.error = rec.first_error();
  o.progress_calls = rec.progress.size();
  return o;
}

template <class T>
outcome run_put(lab& l, bool posted, std::unique_ptr<T> t) {
  posting_queue q;
  recorder rec;
  outcome o;
  shorten(*t);
  if (posted) t->sink = q.sink();
  rec.attach(*t);
  t->on_finished = [&] {
    rec.add([&] {
      o.finished = true;
      rec.ended = true;
    });
  };
  l.offer([&](const conninfo_t& c, const uint8_t* p, uint32_t n) { return t->reply(c, p, n); });
  t->start();
  EXPECT_TRUE(rec.wait_end(60s));
  l.offer(nullptr);
  q.drain();
  t.reset();
  o.error = rec.first_error();
  return o;
}

// The get's blocks come a little apart, as from a radio's processor (back to back has its own test).
std::string settings_for(const std::string& dir, const std::string& extra = {}) {
  return R"({"store_dir": ")" + dir + R"(", "config_file": ")" + dir + R"(/config.bin", "gzip": false, "served_file": ")" +
         dir + R"(/served.bin", "block_gap_us": 300)" + (extra.empty() ? "" : ", " + extra) + "}";
}

class TransferNetns : public ::testing::TestWithParam<bool> {};  // false: raw Ethernet, true: UDP

TEST_P(TransferNetns, BodiesOfEverySizeGoBothWays) {
  ORVANE_REQUIRE_NETNS();
  const bool udp = GetParam();
  sim::run_isolated(
      [udp] {
        for (size_t size : {size_t{0}, size_t{10}, size_t{3000}, size_t{300000}}) {
          SCOPED_TRACE(size);
          lab l;
          const auto body = pattern(size);
          write_file(l.sim.dir + "/config.bin", body);
          const std::string err = l.up(udp, settings_for(l.sim.dir));
          ASSERT_EQ(err, "");
          const bool posted = size % 2 == 0;  // both sinks over the sizes

          outcome got = run_get(l, posted);
          EXPECT_EQ(got.error, std::make_tuple(0, 0, std::string())) << got.progress_calls << " blocks";
          EXPECT_TRUE(got.finished);
          EXPECT_EQ(got.data, body);

          outcome put = run_put(l, !posted,
                                std::make_unique<discover_put_config>(l.conn, body.data(), static_cast<uint32_t>(size),
                                                                      false, false));
          EXPECT_EQ(put.error, std::make_tuple(0, 0, std::string()));
          EXPECT_TRUE(put.finished);
          EXPECT_EQ(l.sim.file("put.bin"), std::string(body.begin(), body.end()));
          EXPECT_EQ(l.sim.file("put.md5"), md5_hex(body.data(), body.size()));  // hashlib's digest

          outcome upd = run_put(l, posted,
                                std::make_unique<discover_put_swupdate>(l.conn, body.data(),
                                                                        static_cast<uint32_t>(size), false, "K63An"));
          EXPECT_EQ(upd.error, std::make_tuple(0, 0, std::string()));
          EXPECT_EQ(l.sim.file("update.bin"), std::string(body.begin(), body.end()));
          EXPECT_EQ(l.sim.file("update.md5"), md5_hex(body.data(), body.size()));
          EXPECT_EQ(l.sim.file("model.txt"), "K63An");
        }
      },
      std::chrono::seconds(170));
}

// A radio sends a whole body's blocks back to back: the capture must hold them all until drained.
TEST(TransferNetnsRaw, GetOfBackToBackBlocksLosesNone) {
  ORVANE_REQUIRE_NETNS();
  sim::run_isolated([] {
    lab l;
    const auto body = pattern(300000);
    write_file(l.sim.dir + "/config.bin", body);
    ASSERT_EQ(l.up(false, R"({"config_file": ")" + l.sim.dir + R"(/config.bin", "gzip": false, "block_gap_us": 0})"),
              "");
    outcome got = run_get(l, false);
    EXPECT_EQ(got.error, std::make_tuple(0, 0, std::string())) << got.progress_calls << " blocks";
    EXPECT_EQ(got.data, body);
  });
}

TEST_P(TransferNetns, VexaUpdateGoesInSingleBlockBursts) {
  ORVANE_REQUIRE_NETNS();
  const bool udp = GetParam();
  sim::run_isolated([udp] {
    lab l;
    ASSERT_EQ(l.up(udp, settings_for(l.sim.dir)), "");
    const auto image = pattern(1300);
    outcome upd = run_put(l, true,
                          std::make_unique<discover_put_swupdate>(l.conn, image.data(), 1300, false, "VEXA900-2"));
    EXPECT_EQ(upd.error, std::make_tuple(0, 0, std::string()));
    EXPECT_EQ(l.sim.file("update.bin"), std::string(image.begin(), image.end()));
    EXPECT_EQ(l.sim.file("update.md5"), md5_hex(image.data(), image.size()));
    EXPECT_EQ(l.sim.logged(0x09), 3);
    EXPECT_EQ(l.sim.logged(0x0a), 3);
  });
}

TEST_P(TransferNetns, GzipBodyUnpacksWithGnuGzip) {
  ORVANE_REQUIRE_NETNS();
  const bool udp = GetParam();
  sim::run_isolated([udp] {
    lab l;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "radio_key_" + std::to_string(i) + "='" + std::to_string(i * 31) + "'\n";
    write_file(l.sim.dir + "/config.bin", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(l.up(udp, R"({"config_file": ")" + l.sim.dir + R"(/config.bin", "gzip": true, "get_block_size": 700})"),
              "");
    outcome got = run_get(l, false);
    ASSERT_TRUE(got.finished);
    ASSERT_GE(got.data.size(), 2u);
    EXPECT_EQ(got.data[0], 0x1f);
    EXPECT_EQ(got.data[1], 0x8b);
    write_file(l.sim.dir + "/got.gz", got.data);
    ASSERT_EQ(sim::run_command({"sh", "-c", "gzip -dc '" + l.sim.dir + "/got.gz' > '" + l.sim.dir + "/got.txt'"}), 0);
    EXPECT_EQ(l.sim.file("got.txt"), text);
  });
}

struct fault_row {
  const char* name;
  const char* which;  // "get", "put" or "update"
  const char* settings;
  int kind, step;
  std::string text;
  std::function<void(transfer_sim&, const outcome&)> check;
  size_t size = 3000;
  const char* model = "K63An";
};

// Blocks the simulator saw, exactly, and burst-done requests, at most.
std::function<void(transfer_sim&, const outcome&)> requests_seen(int block_op, int blocks, int done_op, int dones) {
  return [=](transfer_sim& s, const outcome&) {
    EXPECT_EQ(s.logged(block_op), blocks);
    EXPECT_LE(s.logged(done_op), dones);
  };
}

TEST_P(TransferNetns, InjectedFaultsEndInTheirResult) {
  ORVANE_REQUIRE_NETNS();
  const bool udp = GetParam();
  const fault_row rows[] = {
      {"drop_first_start_requests", "get", R"("drop_first": {"0x02": 2})", 0, 0, "",
       [](transfer_sim& s, const outcome&) { EXPECT_EQ(s.logged(0x02), 3); }},
      {"drop_first_burst_inits", "put", R"("drop_first": {"0x0d": 1})", 0, 0, "", nullptr},
      {"delayed_answer", "update", R"("delay_ms": {"0x09": 150})", 0, 0, "", nullptr},
      {"result_at_init", "put", R"("result": {"0x05": 14})", 3, 2, "ERR_FILE_TOO_LARGE", nullptr},
      {"result_at_burst_init", "update", R"("result": {"0x09": 7})", 3, 3, err_name(7), nullptr},
      {"result_at_burst_done", "put", R"("result": {"0x07": 15})", 3, 4, err_name(15), nullptr},
      {"result_at_tx_done", "update", R"("result": {"0x0c": 26})", 3, 5, "ERR_SWUPDATE_FAILED", nullptr},
      {"result_at_get_start", "get", R"("result": {"0x02": 1})", 3, 1, "ERR_ALREADY_SENDING", nullptr},
      {"dropped_put_blocks", "put", R"("drop_blocks": [[0, 0], [0, 2]])", 0, 0, "",
       [](transfer_sim& s, const outcome&) { EXPECT_EQ(s.logged(0x06), 5); }},
      {"dropped_get_block", "get", R"("drop_blocks": [1])", 4, 3, "", nullptr},
      {"duplicated_get_block", "get", R"("duplicate_blocks": [0])", 2, 2, "", nullptr},
      {"missing_out_of_range", "update", R"("missing_out_of_range": true)", 0, 0, "",
       [](transfer_sim& s, const outcome&) { EXPECT_EQ(s.logged(0x0a), 3); }},
      // Over raw Ethernet a cut answer comes padded with zeros to the minimum frame.
      {"truncated_start_answer", "get", R"("truncate": {"0x02": 18})", 0, 0, "", nullptr},
      {"truncated_block_answer", "get", R"("truncate": {"0x03": 25})", 2, 4, "", nullptr},
      {"truncated_burst_done_answer", "put", R"("truncate": {"0x07": 11})", 0, 0, "", nullptr},
      {"wrong_gzip_magic", "get", R"("gzip": true, "bad_gzip_magic": true)", 0, 0, "",
       [](transfer_sim& s, const outcome& o) {
         EXPECT_EQ(std::string(o.data.begin(), o.data.end()), s.file("served.bin"));
         ASSERT_FALSE(o.data.empty());
         EXPECT_NE(o.data[0], 0x1f);
       }},
      {"answers_from_another_radio", "get", nullptr, 4, 1, "", nullptr},
      {"never_back_after_reboot", "update", R"("reboot_after": "0x08")", 4, 2, "", nullptr},
      // Burst 1's burst-done answers come 1.5 periods late, so the answer to its resent request
      // overtakes nothing and arrives while burst 2, which lost a block, waits for its own (late
      // as well, and its first resend lost): that late "0 missing" must not end burst 2. Without
      // the block loss the same run sends 4 burst-done requests; the loss costs one more, and the
      // lost block once more.
      {"late_burst_done_answer_then_lost_block", "put",
       R"("delay_nth": {"0x07": {"1": 450, "2": 450, "3": 500}}, "drop_nth": {"0x07": [4]},)"
       R"( "drop_blocks": [[1, 5]])",
       0, 0, "", requests_seen(0x06, 294, 0x07, 5), 300000},
      // The same for single-block bursts (three of them). Without the block loss the same run sends
      // 6 burst-done requests: the answer owed to the lost resend of burst 2 costs burst 3 one
      // resend period.
      {"late_burst_done_answer_then_lost_block", "update",
       R"("delay_nth": {"0x0b": {"1": 450, "2": 450, "3": 500}}, "drop_nth": {"0x0b": [4]},)"
       R"( "drop_blocks": [[1, 0]])",
       0, 0, "", requests_seen(0x0a, 4, 0x0b, 7), 1300, "VEXA900-2"},
  };
  sim::run_isolated(
      [&rows, udp] {
        for (const auto& r : rows) {
          SCOPED_TRACE(r.name);
          lab l;
          const auto body = pattern(r.size);
          const auto n = static_cast<uint32_t>(r.size);
          write_file(l.sim.dir + "/config.bin", body);
          std::string extra = r.settings ? r.settings
                                         : (udp ? R"("answer_from_port": 14499)"
                                                : R"("answer_from_mac": "02:5e:a7:00:09:44")");
          ASSERT_EQ(l.up(udp, settings_for(l.sim.dir, extra)), "");
          outcome o;
          if (std::strcmp(r.which, "get") == 0) {
            o = run_get(l, true);
          } else if (std::strcmp(r.which, "put") == 0) {
            o = run_put(l, true, std::make_unique<discover_put_config>(l.conn, body.data(), n, false, false));
          } else {
            o = run_put(l, true, std::make_unique<discover_put_swupdate>(l.conn, body.data(), n, false, r.model));
          }
          EXPECT_EQ(o.error, std::make_tuple(r.kind, r.step, r.text));
          EXPECT_EQ(o.finished, r.kind == 0);
          if (r.kind == 0 && std::strcmp(r.which, "get") == 0 && !r.check) {
            EXPECT_EQ(o.data, body);
          }
          if (r.kind == 0 && std::strcmp(r.which, "get") != 0) {
            EXPECT_EQ(l.sim.file(std::string(r.which) + ".bin"), std::string(body.begin(), body.end()));
          }
          if (r.check) r.check(l.sim, o);
        }
      },
      std::chrono::seconds(170));
}

// Every burst-done answer comes 1.5 periods late, so each request is asked again before its answer,
// and one block is lost once. The answer to the copy of the request that found the block missing
// was computed before the block came again: it must not send the block once more. The transfer ends
// on the answer to the first burst-done request after the last block (the simulator had sent that
// many burst-done answers when the transfer-done request came).
struct stale_round_case {
  const char* name;
  const char* which;  // "put" or "update"
  size_t size;
  const char* model;
  const char* lost;   // [burst, index]
  int blocks;         // blocks the radio saw: every block once, the lost one once more
};

TEST_P(TransferNetns, StaleBurstDoneAnswersDoNotResendABlockAgain) {
  ORVANE_REQUIRE_NETNS();
  const bool udp = GetParam();
  const stale_round_case rows[] = {
      {"single_burst", "put", 3001, "", "[0, 1]", 3 + 1},
      {"second_of_two_bursts", "put", 300000, "", "[1, 5]", 293 + 1},
      {"vexa_update", "update", 1300, "VEXA900-2", "[1, 0]", 3 + 1},
  };
  sim::run_isolated(
      [&rows, udp] {
        for (const auto& r : rows) {
          SCOPED_TRACE(r.name);
          lab l;
          const bool put = std::strcmp(r.which, "put") == 0;
          const int block_op = put ? 0x06 : 0x0a, done_op = put ? 0x07 : 0x0b;
          char extra[160];
          std::snprintf(extra, sizeof extra, R"("delay_ms": {"0x%02x": %d}, "drop_blocks": [%s])", done_op,
                        PERIOD_MS * 3 / 2, r.lost);
          ASSERT_EQ(l.up(udp, settings_for(l.sim.dir, extra)), "");
          const auto body = pattern(r.size);
          const auto n = static_cast<uint32_t>(r.size);
          outcome o = put ? run_put(l, true, std::make_unique<discover_put_config>(l.conn, body.data(), n, false, false))
                          : run_put(l, true, std::make_unique<discover_put_swupdate>(l.conn, body.data(), n, false,
                                                                                     r.model));
          EXPECT_EQ(o.error, std::make_tuple(0, 0, std::string()));
          EXPECT_TRUE(o.finished);
          EXPECT_EQ(l.sim.file(std::string(r.which) + ".bin"), std::string(body.begin(), body.end()));
          EXPECT_EQ(l.sim.logged(block_op), r.blocks);
          EXPECT_EQ(l.sim.file(std::string("outside_") + (put ? "06" : "0a") + ".txt"), "");
          const std::string done_hex = put ? "07" : "0b";
          const std::string ending = l.sim.file("after_block_" + done_hex + ".txt");
          EXPECT_EQ(l.sim.file("answered_" + done_hex + ".txt"), ending);
          EXPECT_GE(std::atoi(ending.c_str()), 2);  // the request that found the block missing came before
        }
      },
      std::chrono::seconds(170));
}

// A get of 10 bytes in blocks of 4: every block but the last holds 4 bytes, the last the 2 that
// remain. A block of any other length is refused with (2, 4) and nothing is delivered, even when
// the lengths add up to the size.
struct block_length_row {
  const char* name;
  const char* lengths;  // the simulator's block_lengths, empty: the right ones
};

TEST_P(TransferNetns, GetBlocksOfTheWrongLengthAreRefused) {
  ORVANE_REQUIRE_NETNS();
  const bool udp = GetParam();
  const block_length_row rows[] = {
      {"right_lengths", ""},
      {"short_middle_block", R"({"1": 2, "2": 4})"},
      {"long_last_block", R"({"2": 4})"},
      {"short_last_block", R"({"2": 1})"},
      {"every_block_short_by_one", R"({"0": 3, "1": 3, "2": 1})"},
      {"long_first_block", R"({"0": 5})"},
  };
  sim::run_isolated([&rows, udp] {
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      lab l;
      const std::vector<uint8_t> body = {'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b', 'c', 'c'};
      write_file(l.sim.dir + "/config.bin", body);
      const std::string extra = std::string(R"("get_block_size": 4)") +
                                (*r.lengths ? std::string(R"(, "block_lengths": )") + r.lengths : std::string());
      ASSERT_EQ(l.up(udp, settings_for(l.sim.dir, extra)), "");
      const outcome got = run_get(l, true);
      if (!*r.lengths) {
        EXPECT_EQ(got.error, std::make_tuple(0, 0, std::string()));
        EXPECT_TRUE(got.finished);
        EXPECT_EQ(got.data, body);
      } else {
        EXPECT_EQ(got.error, std::make_tuple(2, 4, std::string()));
        EXPECT_FALSE(got.finished);
        EXPECT_TRUE(got.data.empty());
      }
    }
  });
}

// A namespace with no route to the radio: every send is refused. The owner hears the reason once
// per run while the transfer resends, and the transfer still ends with its time-out.
TEST(TransferNetnsRefused, UnreachableRadioToldOncePerRun) {
  ORVANE_REQUIRE_NETNS();
  sim::run_isolated([] {
    conninfo_t conn = udp_conn(0x0A090909);  // 10.9.9.9
    conn.sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(conn.sock, 0);
    const std::string reason = "to 10.9.9.9:14402: Network is unreachable";
    posting_queue q;
    recorder rec;
    std::vector<std::string> told;
    discover_get_config t(conn);
    t.start_period_ms = 20;
    t.sink = q.sink();
    rec.attach(t);
    t.on_refused = [&](const std::string& what) { rec.add([&] { told.push_back(what); }); };
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      rec.reset();
      t.start();
      ASSERT_TRUE(rec.wait_end(30s));
      q.drain();
      std::lock_guard<std::mutex> g(rec.m);
      EXPECT_EQ(told, std::vector<std::string>(static_cast<size_t>(run), reason));
      EXPECT_EQ(rec.errors, (std::vector<std::tuple<int, int, std::string>>{{4, 1, ""}}));
    }
    EXPECT_EQ(t.requests_sent.load(), 2 * (discover_get_config::MAX_RESENDS + 1));
    EXPECT_EQ(t.last_refused(), reason);
    ::close(conn.sock);
  });
}

INSTANTIATE_TEST_SUITE_P(Forms, TransferNetns, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "udp" : "raw"; });

}  // namespace
}  // namespace orvane::test
