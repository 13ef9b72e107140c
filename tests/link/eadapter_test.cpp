/*
 * Checks the adapter layer without needing a network card. Frames go straight into capture_handler
 * the way libpcap would deliver them, and the manager is tested empty and with a listed device
 * that does not exist. One test overlaps a running callback with a change of callback to check
 * that neither blocks the other. Printed and address text is compared with exact expected output,
 * and the socket helpers run over a real UDP pair on loopback.
 */
#include "link/eadapter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvane::adapter_manager_t;
using orvane::adapter_t;

TEST(FrameEthertype, ReadsAndWritesBigEndian) {
  uint8_t f[14] = {};
  orvane::frame_set_ethertype(f, 0x3842);
  EXPECT_EQ(f[12], 0x38);
  EXPECT_EQ(f[13], 0x42);
  EXPECT_EQ(orvane::frame_ethertype(f), 0x3842);
}

struct handler_case {
  // gtest uses this as the test name, so it must be unique within the suite and hold only letters,
  // digits and underscores.
  const char* name;
  uint16_t filter;
  std::vector<uint8_t> frame;
  bool delivered;
  friend void PrintTo(const handler_case& c, std::ostream* os) { *os << c.name; }
};

std::vector<uint8_t> frame_of(uint16_t type, size_t len = 60) {
  std::vector<uint8_t> f(len, 0);
  // A frame shorter than 14 bytes has no room for the type, so it stays all zero and type is
  // ignored.
  if (len >= 14) {
    f[12] = static_cast<uint8_t>(type >> 8);
    f[13] = static_cast<uint8_t>(type);
  }
  return f;
}

class CaptureHandler : public ::testing::TestWithParam<handler_case> {};

TEST_P(CaptureHandler, FilterDecidesDelivery) {
  const auto& tc = GetParam();
  adapter_t a;
  a.ethertype = tc.filter;
  int calls = 0;
  a.callback = [&](adapter_t* who, const pcap_pkthdr* h, const uint8_t* f) {
    EXPECT_EQ(who, &a);
    EXPECT_EQ(h->caplen, tc.frame.size());
    EXPECT_EQ(f, tc.frame.data());
    ++calls;
  };
  pcap_pkthdr h{};
  h.caplen = h.len = static_cast<bpf_u_int32>(tc.frame.size());
  orvane::capture_handler(reinterpret_cast<u_char*>(&a), &h, tc.frame.data());
  EXPECT_EQ(calls, tc.delivered ? 1 : 0);
}

// Filter 3 lets both of its cases through, even a 5-byte frame with no complete header. Filter
// 0x3842 needs a readable type, so 13 bytes are dropped while 14, a bare header, are enough.
INSTANTIATE_TEST_SUITE_P(
    Frames, CaptureHandler,
    ::testing::Values(handler_case{"any_passes_ipv4", 3, frame_of(0x0800), true},
                      handler_case{"any_passes_short", 3, frame_of(0, 5), true},
                      handler_case{"radio_type_passes", 0x3842, frame_of(0x3842), true},
                      handler_case{"ipv4_dropped", 0x3842, frame_of(0x0800), false},
                      handler_case{"short_dropped", 0x3842, frame_of(0, 13), false},
                      handler_case{"header_only_passes", 0x3842, frame_of(0x3842, 14), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureHandler, ThrowingCallbackDoesNotEscape) {
  adapter_t a;
  a.ethertype = 3;
  // capture_handler has the signature of a libpcap callback, and an exception must not unwind
  // through C code, so it has to stop inside the handler.
  a.callback = [](adapter_t*, const pcap_pkthdr*, const uint8_t*) { throw std::runtime_error("x"); };
  auto f = frame_of(0x3842);
  pcap_pkthdr h{};
  h.caplen = static_cast<bpf_u_int32>(f.size());
  EXPECT_NO_THROW(orvane::capture_handler(reinterpret_cast<u_char*>(&a), &h, f.data()));
}

TEST(AdapterManager, EmptyManagerAnswersSafely) {
  adapter_manager_t m;
  pcap_if_t fake{};
  EXPECT_FALSE(m.has_adapters());
  EXPECT_TRUE(m.get_devs().empty());
  EXPECT_EQ(m.get_name(&fake), "NA");
  EXPECT_EQ(m.find(&fake), nullptr);
  EXPECT_EQ(m.capture_open(&fake, {}, 3), 0);
  m.capture_close(&fake);
  m.capture_stop_all();
  uint8_t frame[64] = {};
  const uint8_t dst[6] = {1, 2, 3, 4, 5, 6};
  m.send(&fake, dst, frame, 64);  // nothing to send on
  // Still 0 although dst starts with 1: for a device that is not listed, send returns before it
  // writes the destination into the frame.
  EXPECT_EQ(frame[0], 0);
}

// A device that does not exist, listed in m as an adapter the manager owns.
adapter_t* list_fake_adapter(adapter_manager_t& m, pcap_if_t& fake) {
  static char name[] = "nosuchdev0";
  fake.name = name;
  auto* a = new adapter_t;
  a->owner = &m;
  a->device = &fake;
  m.adapters.push_back(a);
  return a;
}

TEST(AdapterManager, ListedAdapterWithoutCapture) {
  adapter_manager_t m;
  pcap_if_t fake{};
  adapter_t* a = list_fake_adapter(m, fake);
  a->name = "Plant LAN";
  a->mac[0] = 0x02;
  a->mac[5] = 0x07;
  EXPECT_EQ(m.get_name(&fake), "Plant LAN");
  EXPECT_EQ(m.get_devs(), std::vector<pcap_if_t*>{&fake});
  m.capture_close(&fake);  // never opened: nothing happens
  EXPECT_EQ(a->handle, nullptr);
  // Opening a device that does not exist fails with -2 and leaves the adapter listed.
  EXPECT_EQ(m.capture_open(&fake, {}, 3), -2);
  EXPECT_EQ(a->handle, nullptr);
  EXPECT_EQ(a->sock, -1);
  // send_on fills both addresses, leaves the rest, and reports the failed send.
  uint8_t frame[64];
  // 0xee fills the frame so that a write beyond the two addresses, for example to the type at byte
  // 12, shows in the last check.
  std::memset(frame, 0xee, sizeof frame);
  const uint8_t dst[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(m.send_on(a, dst, frame, 64), -1);
  EXPECT_EQ(std::memcmp(frame, dst, 6), 0);
  EXPECT_EQ(std::memcmp(frame + 6, a->mac, 6), 0);
  for (int i = 12; i < 64; ++i) EXPECT_EQ(frame[i], 0xee);
}

TEST(AdapterManager, NewCallbackForRunningCaptureDoesNotWaitForASendingCallback) {
  using namespace std::chrono_literals;
  adapter_manager_t m;
  pcap_if_t fake{};
  adapter_t* a = list_fake_adapter(m, fake);
  a->ethertype = 3;
  a->handle = pcap_open_dead(DLT_EN10MB, 65536);  // a capture that counts as open
  ASSERT_NE(a->handle, nullptr);

  std::promise<void> entered;
  int old_calls = 0, new_calls = 0;
  a->callback = [&](adapter_t* who, const pcap_pkthdr*, const uint8_t* f) {
    // Counted before set_value, which throws if called a second time, so an unwanted second run
    // would still show in old_calls.
    ++old_calls;
    entered.set_value();
    // If capture held the manager lock until this callback returned, the send below would wait for
    // that lock and neither side could go on.
    std::this_thread::sleep_for(200ms);  // the capture call below takes the manager lock meanwhile
    uint8_t out[64] = {};
    who->owner->send(who->device, f + 6, out, sizeof out);
  };
  const auto ipv4 = frame_of(0x0800);
  const auto radio = frame_of(0x3842);
  pcap_pkthdr h{};
  h.caplen = h.len = static_cast<bpf_u_int32>(ipv4.size());

  auto in_callback = entered.get_future();
  std::thread capture_thread([&] { orvane::capture_handler(reinterpret_cast<u_char*>(a), &h, ipv4.data()); });
  // Without this wait, capture could replace the callback before the old one had started, and the
  // two would not overlap.
  in_callback.wait();
  auto replaced = std::async(std::launch::async, [&] {
    m.capture(&fake, [&](adapter_t*, const pcap_pkthdr*, const uint8_t*) { ++new_calls; }, 0x3842);
  });
  // A plain failure would hang: the future from std::async waits in its destructor for the blocked
  // task. _Exit skips destructors, and since it need not flush stdio either, the buffers are
  // flushed by hand first.
  if (replaced.wait_for(5s) != std::future_status::ready) {
    ADD_FAILURE() << "capture waited for a callback that waits for the manager lock";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  capture_thread.join();

  // From the next frame on, the new callback and filter apply.
  orvane::capture_handler(reinterpret_cast<u_char*>(a), &h, ipv4.data());
  // h still fits because both frames are 60 bytes long. The filter 0x3842 drops the IPv4 frame
  // above and passes this one, so new_calls ends at 1.
  orvane::capture_handler(reinterpret_cast<u_char*>(a), &h, radio.data());
  EXPECT_EQ(old_calls, 1);
  EXPECT_EQ(new_calls, 1);
  EXPECT_EQ(a->ethertype, 0x3842);
}

TEST(AdapterManager, FriendlyNameFallsBackToDeviceName) {
  EXPECT_EQ(adapter_manager_t::friendly_name("nosuchdev0"), "nosuchdev0");
  EXPECT_EQ(adapter_manager_t::friendly_name("../etc"), "../etc");
  EXPECT_EQ(adapter_manager_t::friendly_name(nullptr), "");
}

TEST(AdapterFilter, DropsNamelessLoopbackAndUnknownDevices) {
  EXPECT_FALSE(orvane::adapter_filter(nullptr));
  pcap_if_t d{};
  EXPECT_FALSE(orvane::adapter_filter(&d));
  char lo[] = "lo";
  d.name = lo;
  d.flags = PCAP_IF_LOOPBACK;
  EXPECT_FALSE(orvane::adapter_filter(&d));
  char any[] = "any";
  d.name = any;
  d.flags = 0;
  EXPECT_FALSE(orvane::adapter_filter(&d));
}

std::string captured_stdout(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  // gtest captures at the file descriptor, so text still held in the stdio buffer has to be
  // written out first.
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(Hexdump, ThreeBytes) {
  const uint8_t b[] = {0x41, 0x42, 0x43};
  const std::string out = captured_stdout([&] { orvane::hexdump_print(b, 0, 0, 3); });
  // Padding is five spaces for each whole pair missing from the eight on a full line: three bytes
  // start two pairs, six are missing, which gives 30. A single byte leaves seven missing, which
  // gives 35.
  EXPECT_EQ(out, "\n0x00000000: 4142 43 " + std::string(30, ' ') + "ABC\n");
}

TEST(Hexdump, FullLineOffsetsStartIndexAndNonGraphic) {
  std::vector<uint8_t> b(20);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0x30 + i);
  b[3] = 0x20;  // space is not graphic
  b[4] = 0x00;
  // 0x100 only sets the printed offset, 2 is the first index and 17 the count, so b[2] = 0x32 to
  // b[18] = 0x42 appear: 16 on the first line and one on the next.
  const std::string out = captured_stdout([&] { orvane::hexdump_print(b.data(), 0x100, 2, 17); });
  EXPECT_EQ(out,
            "\n0x00000100: 3220 0035 3637 3839 3a3b 3c3d 3e3f 4041 2..56789:;<=>?@A\n"
            "0x00000110: 42 " +
                std::string(35, ' ') + "B\n");
  EXPECT_EQ(captured_stdout([&] { orvane::hexdump_print(b.data(), 0, 0, 0); }), "");
}

TEST(PrintLines, IpAndMac) {
  const uint8_t ip[4] = {10, 0, 0, 254};
  const uint8_t mac[6] = {0x02, 0x5e, 0xa7, 0, 0x0a, 0xff};
  EXPECT_EQ(captured_stdout([&] { orvane::print_ip_line("ip", ip); }), "ip:10.0.0.254\n");
  EXPECT_EQ(captured_stdout([&] { orvane::print_mac_line("mac ", mac); }), "mac 02:5E:A7:00:0A:FF\n");
}

TEST(AdapterInfo, ListsAddressesByFamily) {
  sockaddr_in addr{}, mask{}, bcast{};
  addr.sin_family = mask.sin_family = bcast.sin_family = AF_INET;
  inet_pton(AF_INET, "10.1.2.3", &addr.sin_addr);
  inet_pton(AF_INET, "255.255.0.0", &mask.sin_addr);
  inet_pton(AF_INET, "10.1.255.255", &bcast.sin_addr);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  pcap_addr a6{nullptr, reinterpret_cast<sockaddr*>(&v6), nullptr, nullptr, nullptr};
  // a4 links to a6, so IPv4 is listed first. For the IPv6 entry just the family lines are
  // expected, with no address.
  pcap_addr a4{&a6, reinterpret_cast<sockaddr*>(&addr), reinterpret_cast<sockaddr*>(&mask),
               reinterpret_cast<sockaddr*>(&bcast), nullptr};
  pcap_if_t dev{};
  dev.addresses = &a4;
  const std::string want = "Address Family: #" + std::to_string(AF_INET) +
                           "\r\nAddress Family Name: AF_INET\r\nAddress: 10.1.2.3\r\nNetmask: 255.255.0.0\r\n"
                           "Broadcast Address: 10.1.255.255\r\nAddress Family: #" +
                           std::to_string(AF_INET6) + "\r\nAddress Family Name: AF_INET6\r\n";
  EXPECT_EQ(orvane::adapter_info_text(&dev), want);
  std::string title, shown;
  orvane::adapter_info_box(&dev, [&](const std::string& t, const std::string& x) {
    title = t;
    shown = x;
  });
  EXPECT_EQ(title, "info");
  EXPECT_EQ(shown, want);
  EXPECT_EQ(orvane::sockaddr_to_text(reinterpret_cast<sockaddr*>(&addr)), "10.1.2.3");
  EXPECT_EQ(orvane::sockaddr_to_text(nullptr), "");
}

TEST(AdapterInfo, TextIsCutAt1024Bytes) {
  std::vector<sockaddr_in6> v6(100);
  std::vector<pcap_addr> addrs(100);
  for (size_t i = 0; i < addrs.size(); ++i) {
    v6[i].sin6_family = AF_INET6;
    addrs[i] = {i + 1 < addrs.size() ? &addrs[i + 1] : nullptr, reinterpret_cast<sockaddr*>(&v6[i]), nullptr,
                nullptr, nullptr};
  }
  pcap_if_t dev{};
  dev.addresses = addrs.data();
  // With AF_INET6 as 10, an entry is 52 bytes of text, so 100 entries would need 5200 and the cut
  // falls inside the twentieth.
  EXPECT_EQ(orvane::adapter_info_text(&dev).size(), 1024u);
}

class udp_pair {
 public:
  udp_pair() {
    rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    tx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
    // Bound to port 0, rx gets a free port from the kernel, which getsockname reads back. It stays
    // in network byte order, as udp_send_all takes it.
    port = a.sin_port;
  }
  ~udp_pair() {
    ::close(rx);
    ::close(tx);
  }
  std::vector<uint8_t> receive() {
    pollfd p{rx, POLLIN, 0};
    // An empty result stands for a two-second timeout, a failed call or an empty datagram alike,
    // so callers cannot tell these apart.
    if (::poll(&p, 1, 2000) != 1) return {};
    std::vector<uint8_t> buf(2000);
    const ssize_t n = ::recv(rx, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
  int rx = -1, tx = -1;
  uint16_t port = 0;
};

TEST(UdpSendAll, SendsDatagramOverLoopback) {
  udp_pair u;
  // Eight bytes of content; the length 8 below leaves out the literal's closing zero.
  const uint8_t msg[] = "orvane\x01\xff";
  EXPECT_EQ(orvane::udp_send_all(u.tx, htonl(INADDR_LOOPBACK), u.port, msg, 8), 8);
  EXPECT_EQ(u.receive(), std::vector<uint8_t>(msg, msg + 8));
  EXPECT_EQ(orvane::udp_send_all(u.tx, htonl(INADDR_LOOPBACK), u.port, msg, 0), 0);
  EXPECT_TRUE(u.receive().empty());
  EXPECT_LT(orvane::udp_send_all(-1, htonl(INADDR_LOOPBACK), u.port, msg, 8), 0);
}

TEST(SocketSetBlocking, TogglesNonBlocking) {
  udp_pair u;
  EXPECT_FALSE(orvane::socket_set_blocking(-1, true));
  ASSERT_TRUE(orvane::socket_set_blocking(u.rx, false));
  uint8_t b[4];
  // Returns at once because nothing was sent to rx; had the socket stayed blocking, the test would
  // hang here.
  EXPECT_LT(::recv(u.rx, b, sizeof b, 0), 0);  // would block
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_TRUE(orvane::socket_set_blocking(u.rx, true));
}

}  // namespace
