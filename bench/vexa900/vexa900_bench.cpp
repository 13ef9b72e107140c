// Vexa 900 session figures against the radio simulator on loopback, in a namespace of its own:
// the time of a configuration read, of a 3-burst write and of firmware images of 300,000 bytes
// and 1 MiB, each against the protocol's minimum (its round trips times a loopback round trip).
//
//   vexa900_bench [reads] [writes] [firmware rounds]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/netns.h"
#include "tcp_session.h"

using steady = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "brusk";
constexpr int kPort = 9990;

double ms_between(steady::time_point a, steady::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median round trip of a 16-byte message between two sockets on loopback, Nagle off on both.
double loopback_rtt_ms() {
  const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (ls < 0 || ::bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(ls, 1) != 0 ||
      ::getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return 0;
  const int one = 1;
  std::thread echo([ls, one] {
    const int fd = ::accept(ls, nullptr, nullptr);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char b[16];
    while (::recv(fd, b, sizeof b, MSG_WAITALL) == sizeof b && ::send(fd, b, sizeof b, MSG_NOSIGNAL) == sizeof b) {
    }
    ::close(fd);
  });
  const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::vector<double> v;
  if (::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char b[16] = {};
    for (int i = 0; i < 2000; ++i) {
      const auto t0 = steady::now();
      if (::send(c, b, sizeof b, MSG_NOSIGNAL) != sizeof b || ::recv(c, b, sizeof b, MSG_WAITALL) != sizeof b) break;
      v.push_back(ms_between(t0, steady::now()));
    }
  }
  ::close(c);
  echo.join();
  ::close(ls);
  return median(v);
}

// Times of one session's statuses, as the session reports them.
struct timeline {
  std::mutex m;
  std::condition_variable cv;
  steady::time_point connected{}, done{};
  std::string final_text;
  bool ended = false;

  tcp_session_sink_t sink(const std::string& done_text) {
    tcp_session_sink_t s;
    s.status = [this, done_text](const std::string& t) {
      std::lock_guard<std::mutex> hold(m);
      if (t == "Connected") connected = steady::now();
      if (t == done_text) done = steady::now();
      if (t.rfind("Firmware update ", 0) != 0) final_text = t;
    };
    s.buttons = [this](bool, bool, bool, bool, bool) {
      {
        std::lock_guard<std::mutex> hold(m);
        ended = true;
      }
      cv.notify_all();
    };
    return s;
  }
};

// One session to its end; the time from the hello to done_text in ms, or a negative value.
double timed_session(int request, std::vector<uint8_t> write_message, std::vector<uint8_t> image,
                     const std::string& done_text, std::string* last) {
  timeline tl;
  tcp_session_set_sink(tl.sink(done_text));
  tcp_session_params_t p;
  p.address = "127.0.0.1";
  p.port = kPort;
  p.request = request;
  p.password = kPassword;
  p.write_message = std::move(write_message);
  p.firmware_image = std::move(image);
  tcp_session_start(std::move(p));
  {
    std::unique_lock<std::mutex> hold(tl.m);
    tl.cv.wait_for(hold, std::chrono::seconds(600), [&] { return tl.ended; });
  }
  for (int i = 0; i < 1000 && tcp_session_busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  tcp_session_set_sink({});
  std::lock_guard<std::mutex> hold(tl.m);
  *last = tl.final_text;
  if (tl.done == steady::time_point{} || tl.connected == steady::time_point{}) return -1;
  return ms_between(tl.connected, tl.done);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int writes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const int fw_rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  // The session's console lines (the record it read, its threads) would bury the figures.
  FILE* out = ::fdopen(::dup(STDOUT_FILENO), "w");
  if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;
  std::setvbuf(out, nullptr, _IOLBF, 0);
  const std::string isolation = orvane::sim::enter_isolation();
  if (!isolation.empty()) {
    std::fprintf(out, "not measured (no network namespace: %s)\n", isolation.c_str());
    return 0;
  }
  char dir_templ[] = "/tmp/vexa900-bench-XXXXXX";
  const std::string dir = ::mkdtemp(dir_templ) ? dir_templ : "/tmp";

  // The radio's record for a read; the largest message for a write (1024, 1024 and 48 bytes).
  vexa_config_t record;
  vexa_field_table_t table;
  vexa_config_defaults(record, 12345);
  vexa_field_table_init(table);
  const std::vector<uint8_t> read_message = vexa_config_encode(record, table);
  write_file(dir + "/read.msg", read_message);
  std::memset(record.radioid, 'R', 11);
  std::memset(record.passphrase, 'p', 64);
  std::vector<uint8_t> write_message = vexa_config_encode(record, table);
  const std::size_t write_size = write_message.size();
  {
    uint8_t key[32];
    tcp_key_derive(kPassword, key);
    orvane::ecrypt_t c;
    c.set_key(key);
    c.encrypt(write_message.data(), write_message.data(), write_message.size());
  }

  orvane::sim::simulator sim;
  std::string err;
  const std::string config = "port=" + std::to_string(kPort) + "\nread_message=" + dir + "/read.msg\nfw_out=" + dir +
                             "/fw.img\npassword=" + kPassword + "\n";
  if (!sim.start(nullptr, {VEXASIM_PATH}, config, &err)) {
    std::fprintf(out, "simulator did not start: %s\n", err.c_str());
    return 1;
  }
  const double rtt = loopback_rtt_ms();
  std::fprintf(out, "loopback round trip (16 bytes, TCP_NODELAY): %.4f ms\n", rtt);
  // Times of n sessions of one kind; empty after a failure, which is reported.
  auto sessions = [out](int n, int request, const std::vector<uint8_t>& message, const std::vector<uint8_t>& image,
                        const std::string& done_text, const std::function<bool()>& intact) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
      std::string last;
      const double ms = timed_session(request, message, image, done_text, &last);
      if (ms < 0 || !intact()) {
        std::fprintf(out, "session %d failed: %s\n", request, ms < 0 ? last.c_str() : "the radio got other bytes");
        return std::vector<double>{};
      }
      t.push_back(ms);
    }
    return t;
  };
  auto always = [] { return true; };

  std::vector<double> t = sessions(reads, TCP_REQUEST_READ, {}, {}, "Finished getting configuration", always);
  if (t.empty()) return 1;
  // A read: request and answer, the start of the chunks, then the chunks back to back.
  std::fprintf(out, "configuration read (%zu bytes in 512-byte chunks): median %.3f ms over %d (%.0f bytes/s); "
              "minimum 2 round trips = %.3f ms\n",
              read_message.size(), median(t), reads, read_message.size() / (median(t) / 1000), 2 * rtt);

  t = sessions(writes, TCP_REQUEST_WRITE, write_message, {}, "Write configuration done.  !!do not power radio off!!",
               always);
  if (t.empty()) return 1;
  // Request, three bursts of start and chunk plus end, and the end of the write: 8 round trips.
  std::fprintf(out, "3-burst write (%zu bytes): median %.3f ms over %d (%.0f bytes/s); 8 round trips = %.3f ms, "
              "%.3f ms above them\n",
              write_size, median(t), writes, write_size / (median(t) / 1000), 8 * rtt, median(t) - 8 * rtt);

  for (const std::size_t size : {std::size_t{300000}, std::size_t{1} << 20}) {
    std::vector<uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    t = sessions(fw_rounds, TCP_REQUEST_FIRMWARE, {}, image, "Firmware update done. !!do not power radio off!!",
                 [&] { return read_file(dir + "/fw.img") == image; });
    if (t.empty()) return 1;
    // Request, per 512-byte burst its start and its chunk plus end, and the end: 2 + 2 per burst.
    const std::size_t trips = 2 + 2 * ((size + 511) / 512);
    std::fprintf(out, "firmware %zu bytes: %.1f ms (median of %d, %.0f KiB/s, arrived byte for byte); "
                 "%zu round trips = %.1f ms\n",
                 size, median(t), fw_rounds, size / 1024.0 / (median(t) / 1000), trips, double(trips) * rtt);
  }
  sim.stop();
  std::remove((dir + "/read.msg").c_str());
  std::remove((dir + "/fw.img").c_str());
  ::rmdir(dir.c_str());
  return 0;
}
