/*
 * Receives radio traffic over one UDP socket and from captured Ethernet frames, sorts the payloads
 * by kind and sends datagrams back. udp_open publishes a socket in udp_state, and the receive
 * thread then polls it until active or running is cleared. A close clears active and waits for the
 * thread to report itself idle or stopped, so the descriptor is not closed under a running poll.
 * While active is set, captured frames are dropped and UDP is the only source. packet_dispatch_to
 * picks the target's handler from the connection flags and the payload's leading bytes.
 */
#include "transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/eanswer.h"
#include "radio/eradiodetails.h"

udp_state_t udp_state;
std::vector<std::unique_ptr<interface_entry_t>> interface_list;
std::atomic<bool> all_interfaces{true};
std::atomic<frm_main*> main_window{nullptr};
orvane::adapter_manager_t* adapter_manager = nullptr;

using orvane::conninfo_t;

namespace {

// Closes the socket once the receive thread is outside its socket loop; the caller holds the lock.
void udp_close_locked(std::unique_lock<std::mutex>& g) {
  if (udp_state.sock >= 0) {
    udp_state.active = false;
    // The wait releases the lock, which the receive thread needs to set idle. Called from a
    // dispatch handler on that thread it would never return, as idle stays false until the handler
    // is done.
    udp_state.cv.wait(g, [] { return udp_state.idle || udp_state.stopped; });
    ::close(udp_state.sock);
  }
  udp_state.sock = -1;
  udp_state.address = 0;
  udp_state.port = 0;
}

}  // namespace

int udp_open(uint32_t address, uint16_t port) {
  const uint16_t nport = htons(port);
  std::unique_lock<std::mutex> g(udp_state.lock);
  // The stored port is in network order, so the converted value is compared. A change of address
  // or port closes the old socket first; the same pair keeps the open one and returns 0.
  if (udp_state.sock >= 0 && (udp_state.port != nport || udp_state.address != address)) udp_close_locked(g);
  if (udp_state.sock >= 0) return 0;
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    std::perror("socket");
    // No socket is held at this point, so this only resets the recorded address and port. The
    // later failure paths do the same after closing their own descriptor.
    udp_close_locked(g);
    return -1;
  }
  const int one = 1;
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0) {
    std::perror("setsockopt(1)");
    ::close(s);
    udp_close_locked(g);
    return -2;
  }
  if (::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) < 0) {
    std::perror("setsockopt(2)");
    ::close(s);
    udp_close_locked(g);
    return -3;
  }
  // Hundreds of radios answer one broadcast at once; a small buffer would drop some.
  const int rcvbuf = 1 << 20;
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The bind takes every local interface; the address argument is only recorded, to detect a
  // change on the next open.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = nport;
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
    std::perror("bind");
    ::close(s);
    udp_close_locked(g);
    return -4;
  }
  udp_state.sock = s;
  udp_state.address = address;
  udp_state.port = nport;
  udp_state.active = true;
  udp_state.cv.notify_all();
  return 0;
}

void udp_close() {
  std::unique_lock<std::mutex> g(udp_state.lock);
  udp_close_locked(g);
}

void udp_handler_thread() {
  std::printf("DC: %s : Start\n", "udp_handler_thread");
  std::fflush(stdout);
  uint8_t buf[1500];
  while (udp_state.running) {
    int sock = -1;
    {
      std::unique_lock<std::mutex> g(udp_state.lock);
      // Reaching this point means the thread no longer uses its copy of the descriptor, which
      // releases a waiting close.
      udp_state.idle = true;
      udp_state.cv.notify_all();
      udp_state.cv.wait(g, [] { return (udp_state.active && udp_state.sock >= 0) || !udp_state.running; });
      if (!udp_state.running) break;
      udp_state.idle = false;
      sock = udp_state.sock;
    }
    while (udp_state.active && udp_state.running) {
      pollfd p{sock, POLLIN, 0};
      // The timeout bounds how long a close or stop goes unnoticed: 200 microseconds become
      // 200,000 ns. The nanosecond field must stay below one second, so poll_us must stay below
      // 1,000,000.
      const timespec wait{0, static_cast<long>(udp_state.poll_us) * 1000};
      const int n = ::ppoll(&p, 1, &wait, nullptr);
      if (n < 0) {
        if (errno == EINTR) continue;
        std::perror("select");
        udp_state.active = false;
        break;
      }
      if (n == 0 || (p.revents & POLLIN) == 0) continue;
      std::memset(buf, 0, sizeof buf);
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      // A datagram longer than the 1500-byte buffer is cut to fit, and the rest is lost.
      const ssize_t got = ::recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        std::perror("recvfrom");
        udp_state.active = false;
        break;
      }
      if (got == 0) continue;
      conninfo_t conn;
      conn.is_udp = 1;
      conn.sock = sock;
      conn.ipv4 = from.sin_addr.s_addr;
      conn.port = from.sin_port;
      // Runs without the lock, so a handler may call udp_send_to_radio, which takes it.
      packet_dispatch(conn, buf, static_cast<uint32_t>(got));
    }
  }
  {
    std::lock_guard<std::mutex> g(udp_state.lock);
    udp_state.idle = true;
    udp_state.stopped = true;
    udp_state.cv.notify_all();
  }
  std::printf("DC: %s : Stop\n", "udp_handler_thread");
  std::fflush(stdout);
}

bool udp_thread_start() {
  if (udp_state.thread.joinable()) return true;
  udp_state.running = true;
  {
    std::lock_guard<std::mutex> g(udp_state.lock);
    // Reset before the thread exists; done afterwards, it could overwrite the true that a quickly
    // ending thread has set.
    udp_state.stopped = false;
  }
  try {
    udp_state.thread = std::thread(udp_handler_thread);
  } catch (const std::system_error&) {
    udp_state.running = false;
    {
      std::lock_guard<std::mutex> g(udp_state.lock);
      udp_state.stopped = true;
    }
    udp_close();
    return false;
  }
  return true;
}

void udp_thread_stop() {
  {
    std::lock_guard<std::mutex> g(udp_state.lock);
    // Changed under the lock so that the thread cannot test its wait condition, miss the
    // notification and then sleep on, which would hang the join.
    udp_state.running = false;
    udp_state.cv.notify_all();
  }
  if (udp_state.thread.joinable()) udp_state.thread.join();
}

void pcap_rx_callback(orvane::adapter_t* adapter, const pcap_pkthdr* header, const uint8_t* frame) {
  // 14 bytes is the Ethernet header: destination MAC, source MAC and type. The reads below and the
  // subtraction at the end rely on this minimum; a 60-byte capture leaves a 46-byte payload.
  if (main_window.load() == nullptr || header == nullptr || header->caplen < 14 || adapter == nullptr) return;
  conninfo_t conn;
  conn.adapter = adapter;
  conn.device = adapter->device;
  std::memcpy(conn.peer_mac, frame + 6, 6);
  std::memcpy(conn.local_mac, frame, 6);
  const uint16_t type = orvane::frame_ethertype(frame);
  if (type == orvane::ETHERTYPE_CRASHDUMP) {
    conn.is_crashdump = 1;
  } else if (type == orvane::ETHERTYPE_ORVANE) {
    conn.is_raw = 1;
  } else {
    return;
  }
  if (udp_state.active) return;
  // Only frames addressed to this adapter's own MAC pass, so broadcasts and other hosts' traffic
  // seen by the capture are ignored.
  if (std::memcmp(frame, adapter->mac, 6) != 0) return;
  packet_dispatch(conn, frame + 14, header->caplen - 14);
}

void packet_dispatch_to(dispatch_target& target, const conninfo_t& conn, const uint8_t* payload, uint32_t length) {
  if (payload == nullptr) return;
  // The selection filters only connections that carry a capture device. A device absent from the
  // list is let through.
  if (!all_interfaces && conn.device != nullptr) {
    for (const auto& e : interface_list) {
      if (e->device == conn.device) {
        if (!e->selected) return;
        break;
      }
    }
  }
  // Crash dumps are handed over before the magic check, so their payload need not start with it.
  if (conn.is_crashdump != 0) {
    target.crashdump_received(conn, payload, length);
    return;
  }
  if (length < 6 || std::memcmp(payload, orvane::ecmd.magic, 6) != 0) return;
  const uint8_t* body = payload + 6;
  const uint32_t body_len = length - 6;
  bool reply = false;
  bool denied = false;
  // A discovery answer ends here even when parsing yields no record. The parser gets the whole
  // payload including the magic, while the matcher gets the body after it.
  if (orvane::epacket_match(body, body_len, orvane::ecmd.bc, sizeof orvane::ecmd.bc, orvane::MARKER_ALT, true, &reply,
                            nullptr) != 0 &&
      reply) {
    if (auto rd = orvane::parse_answer_v1(&conn, payload, length)) target.radio_received(std::move(rd));
    return;
  }
  struct answer_t {
    const uint8_t* cmd;
    uint32_t len;
    uint8_t marker;
  };
  // Each of the two commands is tried with both markers, since a reply may carry either.
  const answer_t answers[] = {
      {orvane::ecmd.config, sizeof orvane::ecmd.config, orvane::MARKER_REQUEST},
      {orvane::ecmd.config, sizeof orvane::ecmd.config, orvane::MARKER_ALT},
      {orvane::ecmd.ethonly, sizeof orvane::ecmd.ethonly, orvane::MARKER_REQUEST},
      {orvane::ecmd.ethonly, sizeof orvane::ecmd.ethonly, orvane::MARKER_ALT},
  };
  for (const answer_t& a : answers) {
    if (orvane::epacket_match(body, body_len, a.cmd, a.len, a.marker, true, &reply, &denied) != 0 && reply) {
      // A matched reply means the radio either refused the command or accepted it and is
      // rebooting.
      if (denied) {
        target.denied_received(conn);
      } else {
        target.rebooting_received(conn);
      }
      return;
    }
  }
  target.operations_received(conn, payload, length);
}

// Takes the non-recursive lock itself, so the caller must not hold it. The refused text is written
// only on the -2 path.
int udp_send_to_radio(const conninfo_t& conn, const uint8_t* bytes, uint32_t length, std::string* refused) {
  // Under the lock, so the socket cannot close or be replaced in between.
  std::lock_guard<std::mutex> g(udp_state.lock);
  if (udp_state.sock < 0) return -1;
  if (orvane::udp_send_all(udp_state.sock, conn.ipv4, conn.port, bytes, length) >= 0) return 0;
  if (refused) *refused = orvane::udp_refused_text(conn.ipv4, conn.port, errno);
  return -2;
}
