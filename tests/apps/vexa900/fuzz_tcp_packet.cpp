// Packet receive and dispatch over a socket fed with arbitrary packets. The fuzzer writes plain
// packets; the target fixes up magic and CRC on request (first byte) and enciphers them, so the
// checks behind the cipher are reached.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/echecksum.h"
#include "tcp_session.h"

namespace {

void wbe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool keyed = (tcp_session_key("brusk"), true);
  (void)keyed;
  const uint8_t flags = data[0];
  std::vector<uint8_t> stream(data + 1, data + size);
  stream.resize((stream.size() + 15) / 16 * 16, 0);
  // Packets one after another, each as long as its (clamped) padded length says.
  for (size_t at = 0; at + 16 <= stream.size();) {
    uint8_t* p = &stream[at];
    size_t padded = size_t(p[4] << 8 | p[5]) / 16 * 16;
    if (padded < 16 || at + padded > stream.size()) padded = stream.size() - at;
    if (flags & 1) wbe32(p, TCP_PACKET_MAGIC);
    if (flags & 2) {
      p[4] = uint8_t(padded >> 8);
      p[5] = uint8_t(padded);
    }
    if (flags & 4) {
      wbe32(p + 12, 0);
      wbe32(p + 12, orvane::crc32_update(0, p, int(padded)));
    }
    session_cipher.encrypt(p, p, padded);
    at += padded;
  }
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  if (!stream.empty() && ::write(sv[1], stream.data(), stream.size()) < 0) {
  }
  ::shutdown(sv[1], SHUT_WR);
  tcp_session_attach(sv[0]);
  if (flags & 8) {
    tcp_write_state.message.assign(2096, 0x5A);
    tcp_firmware_state.image.assign(1500, 0xA5);
  }
  // Without a request the packets meet the hello step; with one, that request's steps.
  if (const int request = (flags >> 4) & 7; request != 0) tcp_session_request(request);
  static tcp_packet_t packet;
  for (int n = 0; n < 200; ++n) {
    if (tcp_packet_receive(packet) != 0 || tcp_packet_dispatch(packet) < 0) break;
  }
  tcp_transfers_reset();
  ::close(sv[0]);
  ::close(sv[1]);
  session_socket = -1;
  return 0;
}
