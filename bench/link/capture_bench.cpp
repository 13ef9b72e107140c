// Capture start-up, ring memory and flood figures of the adapter manager, side by side with the
// settings it used before (64 KiB snapshots, 64 MiB buffer, opened one after the other) and with
// a plain libpcap handle of default settings. Everything runs in namespaces of this program.
// Needs root.
//
//   capture_bench [seconds of flood, default 3] [start-up repeats, default 5] [flood frames/s, default 500000]
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/eadapter.h"
#include "link/epacket.h"
#include "sim/netns.h"

namespace {

using clock_type = std::chrono::steady_clock;
// Sets how many veth pairs are made, va0 to va7 here and vb0 to vb7 in the peer namespace. It must
// not fall below the largest N of the start-up table, because startup_sequential opens va0 to
// va(N-1) by name.
constexpr int kPairs = 8;

double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

std::string local_name(int i) { return "va" + std::to_string(i); }

// Side 0 is the local end and side 1 the peer end, with i + 1 as the last byte: mac_of(1, 0) gives
// 02:00:00:00:01:01. flood() writes the addresses of pair 0 as bytes, so a change here must be
// made there too. The 17 characters and the terminating null fill buf exactly.
std::string mac_of(int side, int i) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "02:00:00:00:%02x:%02x", side, i + 1);
  return buf;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "capture_bench: %s\n", what.c_str());
  return 1;
}

// Sorts its own copy, so the caller's order stays. For an even count it takes the upper of the two
// middle values: index 2 of four. The vector must not be empty, which main ensures by running at
// least one repeat.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A handle with the settings the manager used before, or libpcap's defaults.
pcap_t* open_old(const char* dev) {
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_t* h = pcap_create(dev, err);
  if (!h) return nullptr;
  // libpcap takes these settings only between pcap_create and pcap_activate; on an active handle
  // the setters fail.
  pcap_set_snaplen(h, 65536);
  pcap_set_promisc(h, 1);
  pcap_set_timeout(h, 100);
  pcap_set_immediate_mode(h, 1);
  pcap_set_buffer_size(h, 64 << 20);
  // Only negative results are errors. Positive ones are warnings and leave a handle that works, so
  // it is kept.
  if (pcap_activate(h) < 0) {
    pcap_close(h);
    return nullptr;
  }
  return h;
}

pcap_t* open_plain(const char* dev) {
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_t* h = pcap_create(dev, err);
  if (!h) return nullptr;
  if (pcap_activate(h) < 0) {
    pcap_close(h);
    return nullptr;
  }
  return h;
}

struct startup_figure {
  double ms = 0;
  double ring_mib = 0;  // per adapter
};

// The manager as the programs start it: refresh, then every adapter opened.
startup_figure startup_manager(int n) {
  startup_figure f;
  const auto t0 = clock_type::now();
  // The manager lives only for this call. It is destroyed after f.ms has been taken, so closing
  // the captures is not in the figure and the next repeat starts with a new manager.
  orvane::adapter_manager_t m;
  // Besides passing the usual filter, a device must be one of va0 to va(n-1). That keeps the other
  // pairs out, so the manager opens the same adapters as startup_sequential does for the same n.
  m.refresh([n](const pcap_if_t* d) {
    if (!orvane::adapter_filter(d)) return false;
    for (int i = 0; i < n; ++i)
      if (local_name(i) == d->name) return true;
    return false;
  });
  m.capture_all([](orvane::adapter_t*, const pcap_pkthdr*, const uint8_t*) {}, orvane::ETHERTYPE_ANY);
  f.ms = ms_since(t0);
  // The lock is held while the adapter list and its handles are read. The guard is declared after
  // m and so is released before m is destroyed.
  std::lock_guard<std::mutex> g(m.lock);
  size_t bytes = 0;
  for (orvane::adapter_t* a : m.adapters) bytes += orvane::capture_ring_bytes(a->handle);
  // An average over the adapters the manager lists, in MiB. The empty case is caught first, as it
  // would divide by zero.
  f.ring_mib = m.adapters.empty() ? 0 : static_cast<double>(bytes) / m.adapters.size() / (1 << 20);
  return f;
}

// Handles opened one after the other, as the manager did before.
startup_figure startup_sequential(int n, pcap_t* (*open)(const char*)) {
  startup_figure f;
  const auto t0 = clock_type::now();
  std::vector<pcap_t*> handles;
  // The handles stay open until the last one is opened, so the time holds no closing. A failed
  // open leaves a null entry, which is skipped when closing but still counts in the divisor n.
  for (int i = 0; i < n; ++i) handles.push_back(open(local_name(i).c_str()));
  f.ms = ms_since(t0);
  size_t bytes = 0;
  for (pcap_t* h : handles) {
    bytes += orvane::capture_ring_bytes(h);
    if (h) pcap_close(h);
  }
  f.ring_mib = static_cast<double>(bytes) / n / (1 << 20);
  return f;
}

// Counts what a handle delivers until stopped.
struct counter {
  // Owned by the counter once it is constructed: the destructor closes it, so the caller must not.
  pcap_t* handle;
  // Atomic because the capture thread increments it while flood_figure reads it from the main
  // thread.
  std::atomic<uint64_t> frames{0};
  std::thread thread;

  explicit counter(pcap_t* h) : handle(h) {
    // Started in the constructor body, when handle and frames are already initialised, since the
    // thread uses both at once.
    thread = std::thread([this] {
      // A count of -1 keeps the loop running until pcap_breakloop or an error. The callback has to
      // be a plain function pointer, so the lambda captures nothing and gets the counter through
      // the user argument.
      pcap_loop(handle, -1, [](u_char* user, const pcap_pkthdr*, const u_char*) {
        ++reinterpret_cast<counter*>(user)->frames;
      }, reinterpret_cast<u_char*>(this));
    });
  }
  ~counter() {
    // The order matters: ask the loop to stop, wait for the thread to leave it, then close.
    // Closing before the join would free the handle while pcap_loop still uses it.
    pcap_breakloop(handle);
    thread.join();
    pcap_close(handle);
  }
  // The running thread holds this object's address, so a copy would have no thread of its own
  // counting into it.
  counter(const counter&) = delete;
  counter& operator=(const counter&) = delete;
};

// Sends minimum-size radio frames to va0 from the peer side at about the given rate, in batches
// from two threads that sleep between batches.
uint64_t flood(int sock, int seconds, double rate) {
  // The addresses of va0 and vb0 as mac_of builds them for pair 0. They fill bytes 0 to 11 of the
  // frame, the Ethernet type follows in bytes 12 and 13, and the magic starts at byte 14.
  const uint8_t to[6] = {0x02, 0, 0, 0, 0, 0x01}, from[6] = {0x02, 0, 0, 0, 0x01, 0x01};
  uint8_t frame[60] = {};
  std::memcpy(frame, to, 6);
  std::memcpy(frame + 6, from, 6);
  orvane::frame_set_ethertype(frame, orvane::ETHERTYPE_ORVANE);
  std::memcpy(frame + 14, orvane::ecmd.magic, 6);
  constexpr int kBatch = 64, kThreads = 2;
  std::atomic<uint64_t> sent{0};
  const auto start = clock_type::now();
  const auto end = start + std::chrono::seconds(seconds);
  // The time between two batches of one thread. At 500,000 frames/s it is 64 * 2 / 500,000 s = 256
  // us, so each thread sends 250,000 frames/s and the two together reach the rate.
  const auto batch_period = std::chrono::duration<double>(kBatch * kThreads / rate);
  auto sender = [&] {
    iovec iov{frame, sizeof frame};
    mmsghdr msgs[kBatch] = {};
    // The messages of a batch share one iovec and thus one frame. Sending only reads them, so
    // neither copies nor a lock between the threads are needed.
    for (mmsghdr& m : msgs) {
      m.msg_hdr.msg_iov = &iov;
      m.msg_hdr.msg_iovlen = 1;
    }
    uint64_t mine = 0;
    for (long batch = 0; clock_type::now() < end; ++batch) {
      // Due times count from the common start, not from the last batch: batch 1000 is due at 256
      // ms. A thread that falls behind finds its due times already past and sends without sleeping
      // until it has caught up.
      const auto due = start + std::chrono::duration_cast<clock_type::duration>(batch_period * batch);
      std::this_thread::sleep_until(due);
      const int n = ::sendmmsg(sock, msgs, kBatch, 0);
      // sendmmsg may send part of a batch, so its result is added and not kBatch. A negative
      // result is an error and adds nothing.
      if (n > 0) mine += static_cast<uint64_t>(n);
    }
    // Each thread counts locally and adds its sum once at the end, so the threads do not contend
    // for the shared counter while they send.
    sent += mine;
  };
  std::vector<std::thread> senders;
  for (int i = 0; i < kThreads; ++i) senders.emplace_back(sender);
  for (std::thread& t : senders) t.join();
  return sent.load();
}

void flood_figure(const char* label, const char* who, int sock, int seconds, double rate,
                  const std::function<uint64_t()>& seen_by_us, counter& plain) {
  // Both counters keep running from before the flood, so their values are taken here and
  // subtracted later. The plain handle listens on the same adapter during the same flood and
  // serves as the yardstick for the percentage.
  const uint64_t us0 = seen_by_us(), plain0 = plain.frames.load();
  const auto t0 = clock_type::now();
  const uint64_t sent = flood(sock, seconds, rate);
  const double secs = ms_since(t0) / 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the rings drain
  const uint64_t us = seen_by_us() - us0, other = plain.frames.load() - plain0;
  std::printf("flood %-22s sent %9llu (%.0f frames/s)  plain handle saw %9llu  %-8s saw %9llu = %6.2f %% of plain\n",
              label, static_cast<unsigned long long>(sent), static_cast<double>(sent) / secs,
              static_cast<unsigned long long>(other), who, static_cast<unsigned long long>(us),
              other ? 100.0 * static_cast<double>(us) / static_cast<double>(other) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which max turns into 1. The repeats are treated
  // alike, and the rate does not go below 1000 frames/s.
  const int flood_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const double rate = argc > 3 ? std::max(1000.0, std::atof(argv[3])) : 500000.0;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  for (int i = 0; i < kPairs; ++i)
    if (!orvane::sim::add_veth(peer, local_name(i), mac_of(0, i), "vb" + std::to_string(i), mac_of(1, i)))
      return fail("cannot make the veth pairs");

  std::printf("start-up: creating the adapter manager to every capture open, median of %d\n", repeats);
  std::printf("%3s  %28s  %28s  %28s\n", "N", "manager (side by side)", "before (64 MiB, in turn)",
              "plain default (in turn)");
  for (int n : {1, 4, 8}) {
    std::vector<double> ms[3], ring[3];
    // The three ways run in turn within each repeat, so a slow drift of the machine falls on all
    // of them and not on one column. Index 0 is the manager, 1 the old settings and 2 the plain
    // handle, in the order of the headings.
    for (int r = 0; r < repeats; ++r) {
      const startup_figure f[3] = {startup_manager(n), startup_sequential(n, open_old),
                                   startup_sequential(n, open_plain)};
      for (int k = 0; k < 3; ++k) {
        ms[k].push_back(f[k].ms);
        ring[k].push_back(f[k].ring_mib);
      }
    }
    std::printf("%3d", n);
    for (int k = 0; k < 3; ++k) std::printf("  %9.1f ms, ring %6.2f MiB/ad", median(ms[k]), median(ring[k]));
    std::printf("\n");
  }

  // What a window waits for: the start call returns before the opens are done.
  {
    orvane::adapter_manager_t m;
    m.refresh(orvane::adapter_filter);
    const auto t0 = clock_type::now();
    m.capture_all_any_start([](orvane::adapter_t*, const pcap_pkthdr*, const uint8_t*) {});
    // Saved before capture_wait, so it holds only the start call. The last argument of the printf
    // is taken after the wait and covers the opens as well.
    const double returned = ms_since(t0);
    m.capture_wait();
    std::printf("start in the background with %zu adapters: returns after %.2f ms, all open after %.1f ms\n",
                m.get_devs().size(), returned, ms_since(t0));
  }

  // The socket sits on the peer end, so what it sends crosses the pair and arrives on va0 as
  // received traffic.
  const int sock = orvane::sim::packet_socket_in(peer, "vb0", orvane::ETHERTYPE_ORVANE);
  if (sock < 0) return fail("no packet socket on vb0");
  {
    orvane::adapter_manager_t m;
    m.refresh([](const pcap_if_t* d) { return local_name(0) == d->name; });
    std::atomic<uint64_t> ours{0};
    m.capture_all([&](orvane::adapter_t*, const pcap_pkthdr*, const uint8_t*) { ++ours; }, orvane::ETHERTYPE_ANY);
    pcap_t* p = open_plain("va0");
    if (!p) return fail("no plain handle on va0");
    // The counter takes over p and starts counting at once, before flood_figure takes its starting
    // values.
    counter plain(p);
    flood_figure("manager (3.1 MiB asked)", "manager", sock, flood_seconds, rate, [&] { return ours.load(); }, plain);
  }
  {
    pcap_t* o = open_old("va0");
    pcap_t* p = open_plain("va0");
    if (!o || !p) return fail("no handles on va0");
    // Both handles are open on va0 during one flood, so they are offered the same frames and their
    // counts can be compared directly.
    counter old(o), plain(p);
    flood_figure("before (64 MiB asked)", "before", sock, flood_seconds, rate, [&] { return old.frames.load(); },
                 plain);
  }
  ::close(sock);
  return 0;
}
