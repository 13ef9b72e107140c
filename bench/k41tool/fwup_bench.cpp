// Firmware transfer figures: a 1 MiB image through the K41 simulator's bootloader over a veth pair
// (elapsed time, blocks per second, the protocol's minimum of blocks x round trip), then N
// transfers at once, each on its own socket against its own radio address.
#include "link/k41_fwup.h"
#include "link/k41_packet.h"
#include "sim/netns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

// Plays the host side of firmware transfers and times them. transfer sends the first request, then
// hands each datagram from its radio to fwup_run until the callback reports an outcome or 120 s
// pass. main gives every radio its own address, starts the simulator, and takes the round trip on
// an idle link before the single transfer, whose lower bound is worked out from it. The parallel
// part then runs one thread per radio, each writing its own result slot.
std::vector<uint8_t> make_image(std::size_t data_len) {
  std::vector<uint8_t> img(16 + data_len);
  for (std::size_t i = 0; i < data_len; ++i) img[16 + i] = static_cast<uint8_t>(i * 131 + 17);
  // The checksum covers only the data after the 16-byte header.
  const uint32_t crc = static_cast<uint32_t>(::crc32(0, img.data() + 16, static_cast<uInt>(data_len)));
  // Stored high byte first in bytes 4 to 7: 0x12345678 becomes 12 34 56 78. The other header bytes
  // stay zero.
  for (int i = 0; i < 4; ++i) img[4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return img;
}

int open_socket() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Zeroed address and port mean any interface and a free port chosen by the kernel, so
  // simultaneous transfers don't collide.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return -1;
  return s;
}

// Median round trip of "version" to one radio, in microseconds.
double round_trip_us(const std::string& address) {
  const int s = open_socket();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(k41_udp_port);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  std::vector<double> rt;
  // The 8 bytes sent are the seven letters of "version" and the closing NUL.
  for (int i = 0; i < 30; ++i) {
    const auto t0 = clk::now();
    ::sendto(s, "version", 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{s, POLLIN, 0};
    // An unanswered request is left out of the median instead of counting as 2 s.
    if (::poll(&p, 1, 2000) <= 0) continue;
    char buf[1500];
    (void)!::recv(s, buf, sizeof buf, 0);
    rt.push_back(std::chrono::duration<double, std::micro>(clk::now() - t0).count());
  }
  ::close(s);
  // With no answer at all the result is 0, and the protocol minimum printed later is 0 too.
  if (rt.empty()) return 0;
  std::sort(rt.begin(), rt.end());
  // With all 30 answers this is index 15, the upper of the two middle values.
  return rt[rt.size() / 2];
}

// The defaults describe a transfer that never began: transfer returns them when it gets no socket,
// or when fwup_init refuses.
struct result {
  bool ok = false;
  double seconds = 0;
  int blocks = 0;
};

// One transfer from "version" to "bootloading", driven as the job loop drives it.
result transfer(const std::string& address, const std::vector<uint8_t>& image) {
  result r;
  const int s = open_socket();
  if (s < 0) return r;
  k41_fwup_t f;
  std::atomic<int> outcome{0};  // 1 installing, -1 failed
  const std::string refused =
      fwup_init(f, s, address, "", 2'000'000, image, [&outcome](int type, int kind, double) {
        // Only these type and kind pairs end the transfer; other events leave outcome at 0 and the
        // loop goes on.
        if (type == 1 && kind == 3) outcome = 1;
        if ((type == 0 && kind <= 1) || (type == 1 && (kind == 2 || kind == 4)) || (type == 2 && kind == 3))
          outcome = -1;
      });
  if (!refused.empty()) return r;
  r.blocks = f.block_count;
  // Already in network byte order, like s_addr, so the two compare directly below.
  const uint32_t want = inet_addr(address.c_str());
  const auto t0 = clk::now();
  // The loop below only reacts to datagrams, so this one has to start the exchange.
  fwup_send_version(f);
  std::vector<uint8_t> buf(1500);
  while (outcome == 0 && clk::now() - t0 < std::chrono::seconds(120)) {
    pollfd p{s, POLLIN, 0};
    // The short wait lets the loop check its 120 s limit even when the radio is silent.
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(s, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Datagrams from other addresses, empty ones and receive errors don't reach the protocol code.
    if (n > 0 && from.sin_addr.s_addr == want) fwup_run(f, buf.data(), static_cast<std::size_t>(n));
  }
  r.seconds = std::chrono::duration<double>(clk::now() - t0).count();
  // A time-out leaves outcome at 0, so it counts as not installed.
  r.ok = outcome == 1;
  fwup_free(f);
  ::close(s);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int parallel = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty()) {
    std::fprintf(stderr, "k41_fwup_bench: %s (needs root for network namespaces)\n", err.c_str());
    return 1;
  }
  orvane::sim::peer_ns peer;
  if (!peer.ok() || !orvane::sim::add_veth(peer, "kb0", "02:00:00:43:00:01", "kb1", "02:00:00:43:00:02",
                                           "10.43.0.1/16", "10.43.0.2/16")) {
    std::fprintf(stderr, "k41_fwup_bench: veth set-up failed\n");
    return 1;
  }
  std::string addresses;
  std::vector<std::string> radios;
  for (int i = 0; i < parallel; ++i) {
    const std::string a = "10.43.1." + std::to_string(10 + i);
    radios.push_back(a);
    peer.run({"ip", "addr", "add", a + "/16", "dev", "kb1"});
    addresses += (i ? ", \"" : "\"") + a + "\"";
  }
  orvane::sim::simulator sim;
  std::string error;
  const std::string json = "{\"address\": \"10.43.0.2\", \"reboot_ms\": 0, \"addresses\": [" + addresses + "]}";
  if (!sim.start(&peer, json, &error, std::chrono::milliseconds(10000), "k41sim.py")) {
    std::fprintf(stderr, "k41_fwup_bench: %s\n", error.c_str());
    return 1;
  }
  const double rtt = round_trip_us("10.43.0.2");
  const std::vector<uint8_t> big = make_image(1 << 20);
  const result one = transfer("10.43.0.2", big);
  // Assumes one round trip per block: 2,048 blocks at 100 us would take at least 0.205 s.
  const double minimum = one.blocks * rtt / 1e6;
  std::printf("one transfer: %d blocks of 512 bytes (1 MiB), %s in %.3f s, %.0f blocks/s\n", one.blocks,
              one.ok ? "installed" : "FAILED", one.seconds, one.blocks / std::max(one.seconds, 1e-9));
  std::printf("round trip (median of 30): %.0f us; protocol minimum (blocks x round trip): %.3f s (%.0f%% of elapsed)\n",
              rtt, minimum, 100.0 * minimum / std::max(one.seconds, 1e-9));

  const std::vector<uint8_t> each = make_image(256 << 10);
  // Sized before the threads start, so no slot moves while they write, and they need no lock.
  std::vector<result> results(static_cast<std::size_t>(parallel));
  std::vector<std::thread> threads;
  const auto t0 = clk::now();
  for (int i = 0; i < parallel; ++i)
    threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = transfer(radios[static_cast<std::size_t>(i)], each); });
  // The results may be read only after every thread has been joined.
  for (std::thread& t : threads) t.join();
  const double total = std::chrono::duration<double>(clk::now() - t0).count();
  double lo = 1e9, hi = 0;
  int ok = 0;
  for (const result& r : results) {
    // A transfer that never began has 0 seconds and pulls the lower figure to 0.
    lo = std::min(lo, r.seconds);
    hi = std::max(hi, r.seconds);
    ok += r.ok;
  }
  std::printf("%d transfers at once (256 KiB each, %d blocks): %d installed, total %.3f s, per transfer %.3f to %.3f s\n",
              parallel, results.empty() ? 0 : results[0].blocks, ok, total, lo, hi);
  sim.stop();
  // The exit status is 0 only if the single transfer and all the parallel ones were installed.
  return one.ok && ok == parallel ? 0 : 1;
}
