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

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const uint8_t LOCAL_MAC[6] = {0x02, 0x00, 0x00, 0x00, 0x02, 0x01};
const uint8_t RADIO_MAC[6] = {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00};  // serial 14000

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 99;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// The simulator with the transfer handlers, started through its launcher in the radios' namespace.
class transfer_sim {
 public:
  std::string dir;

  transfer_sim() {
    std::string templ = fs::temp_directory_path().string() + "/orvane-transfer-XXXXXX";
    if (::mkdtemp(templ.data())) dir = templ;
  }
  ~transfer_sim() {
    stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  bool start(const sim::peer_ns* peer, const std::string& json, std::string* error) {
    write_file(dir + "/config.json", std::vector<uint8_t>(json.begin(), json.end()));
    int out[2];
    if (dir.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
      *error = "no work folder or pipe";
      return false;
    }
    const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/sim/transfer_sim.py";
    const std::string python = sim::python_interpreter();
    const std::string config = dir + "/config.json", log = dir + "/requests.log";
    const pid_t parent = ::getpid();
    const pid_t peer_pid = peer ? peer->pid() : 0;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      sim::die_with_parent(parent);
      if (peer_pid > 0) {
        const int fd = ::open(("/proc/" + std::to_string(peer_pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      }
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(python.c_str(), python.c_str(), script.c_str(), "--config", config.c_str(), "--log", log.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    std::string seen;
    const auto end = clock_type::now() + 10s;
    while (seen.find("READY") == std::string::npos && clock_type::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buf[256];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    if (seen.find("READY") == std::string::npos) {
      *error = "simulator not ready: " + seen;
      return false;
    }
    return true;
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      sim::wait_child(pid_, clock_type::now() + 5s);
      pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
  // Requests of one opcode the simulator logged.
  int logged(int op) const {
    char key[8];
    std::snprintf(key, sizeof key, " 0x%02x ", op);
    const std::string log = file("requests.log");
    int n = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) ++n;
    return n;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Our side: either the adapter manager on va0 or a UDP socket; answers go to whatever transfer
// is offered them.
class lab {
 public:
  sim::peer_ns peer;
  transfer_sim sim;
  adapter_manager_t manager;
  conninfo_t conn;
  bool udp = false;

  ~lab() {
    manager.capture_stop_all();
    stop_udp_ = true;
    if (udp_thread_.joinable()) udp_thread_.join();
    if (conn.sock >= 0) ::close(conn.sock);
  }

  std::string up(bool over_udp, const std::string& transfer_settings) {
    udp = over_udp;
    // Fresh names: a pair of an earlier lab may still be on its way out of the kernel.
    static int serial = 0;
    const std::string local = "vt" + std::to_string(serial), remote = "vr" + std::to_string(serial);
    ++serial;
    std::string radio = R"({"serial": 14000, "interface": ")" + remote + R"(", "udp": )" + std::string(udp ? "true" : "false") +
                        R"(, "transfer": )" + transfer_settings + "}";
    std::string config = udp ? R"({"udp": {"address": "127.0.0.1", "port": 14402}, "radios": [)" + radio + "]}"
                             : R"({"interfaces": [")" + remote + R"("], "radios": [)" + radio + "]}";
    std::string error;
    if (!udp) {
      if (!peer.ok()) return "no peer namespace";
      if (!sim::add_veth(peer, local, "02:00:00:00:02:01", remote, "02:00:00:00:02:02")) return "no veth pair";
      if (!sim.start(&peer, config, &error)) return error;
      manager.refresh(adapter_filter);
      pcap_if_t* dev = nullptr;
      for (pcap_if_t* d : manager.get_devs())
        if (local == d->name) dev = d;
      if (!dev) return local + " not listed";
      manager.capture(dev, [this](adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) { on_frame(a, h, f); },
                      ETHERTYPE_ORVANE);
      conn.adapter = manager.find(dev);
      conn.device = dev;
      std::memcpy(conn.peer_mac, RADIO_MAC, 6);
      std::memcpy(conn.local_mac, LOCAL_MAC, 6);
      conn.is_raw = 1;
      return {};
    }
    if (!sim.start(nullptr, config, &error)) return error;
    conn.is_udp = 1;
    conn.sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    conn.ipv4 = htonl(INADDR_LOOPBACK);
    conn.port = htons(ORVANE_UDP_PORT);
    if (conn.sock < 0) return "no socket";
    // A get answers every block at once, and nothing resends a lost one.
    const int room = 4 << 20;
    ::setsockopt(conn.sock, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    udp_thread_ = std::thread([this] { udp_loop(); });
    return {};
  }

  void offer(std::function<bool(const conninfo_t&, const uint8_t*, uint32_t)> f) {
    std::lock_guard<std::mutex> g(m_);
    offer_ = std::move(f);
  }

 private:
  void deliver(const conninfo_t& c, const uint8_t* p, uint32_t n) {
    std::lock_guard<std::mutex> g(m_);
    if (offer_) offer_(c, p, n);
  }
  void on_frame(adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) {
    if (h->caplen < ETH_HEADER_LEN + 7 || std::memcmp(f, a->mac, 6) != 0) return;
    conninfo_t c;
    c.adapter = a;
    c.device = a->device;
    std::memcpy(c.peer_mac, f + 6, 6);
    std::memcpy(c.local_mac, f, 6);
    c.is_raw = 1;
    deliver(c, f + ETH_HEADER_LEN, h->caplen - ETH_HEADER_LEN);
  }
  void udp_loop() {
    std::vector<uint8_t> buf(65536);
    while (!stop_udp_) {
      pollfd p{conn.sock, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = ::recvfrom(conn.sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      conninfo_t c;
      c.is_udp = 1;
      c.sock = conn.sock;
      c.ipv4 = from.sin_addr.s_addr;
      c.port = from.sin_port;
      deliver(c, buf.data(), static_cast<uint32_t>(n));
    }
  }

  std::mutex m_;
  std::function<bool(const conninfo_t&, const uint8_t*, uint32_t)> offer_;
  std::atomic<bool> stop_udp_{false};
  std::thread udp_thread_;
};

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

// The get's blocks come a little apart, as from a radio's processor: the capture's ring has room
// for only a few dozen frames of full snap length.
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
};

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
  };
  sim::run_isolated(
      [&rows, udp] {
        for (const auto& r : rows) {
          SCOPED_TRACE(r.name);
          lab l;
          const auto body = pattern(3000);
          write_file(l.sim.dir + "/config.bin", body);
          std::string extra = r.settings ? r.settings
                                         : (udp ? R"("answer_from_port": 14499)"
                                                : R"("answer_from_mac": "02:5e:a7:00:09:44")");
          ASSERT_EQ(l.up(udp, settings_for(l.sim.dir, extra)), "");
          outcome o;
          if (std::strcmp(r.which, "get") == 0) {
            o = run_get(l, true);
          } else if (std::strcmp(r.which, "put") == 0) {
            o = run_put(l, true, std::make_unique<discover_put_config>(l.conn, body.data(), 3000, false, false));
          } else {
            o = run_put(l, true, std::make_unique<discover_put_swupdate>(l.conn, body.data(), 3000, false, "K63An"));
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

INSTANTIATE_TEST_SUITE_P(Forms, TransferNetns, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "udp" : "raw"; });

}  // namespace
}  // namespace orvane::test
