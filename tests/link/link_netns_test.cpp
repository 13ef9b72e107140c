// The adapter manager, builders and parsers against simulated radios over veth pairs, all inside
// namespaces of the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/eadapter.h"
#include "link/eanswer.h"
#include "link/epacket.h"
#include "radio/eradiodetails.h"
#include "sim/netns_harness.h"
#include "sim/test_data.h"

namespace {

using namespace std::chrono_literals;
using orvane::adapter_manager_t;
using orvane::adapter_t;
using orvane::conninfo_t;
using orvane::sim::peer_ns;
using orvane::sim::simulator;

const uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// The first octet 0x02 marks a locally administered unicast address, so it cannot be one assigned
// to real hardware. LOCAL0 belongs to va0 and LOCAL1 to va1.
const uint8_t LOCAL0[6] = {0x02, 0, 0, 0, 0, 0x01};
const uint8_t LOCAL1[6] = {0x02, 0, 0, 0, 0, 0x02};

std::string mac_text(const uint8_t* m) {
  // Six pairs of digits and five colons take 17 characters, plus the NUL. The digits are lower
  // case, as in the addresses the tests compare with.
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return buf;
}

// Returns the manager's own entry, or null if no listed device has that name, so callers assert on
// the result before using it.
pcap_if_t* device_named(adapter_manager_t& m, const std::string& name) {
  for (pcap_if_t* d : m.get_devs())
    if (name == d->name) return d;
  return nullptr;
}

// What the network manager's frame worker does with an accepted raw frame, gathered for checks.
struct answers {
  // Guards the two vectors and the map, which capture threads fill while the test thread waits.
  // The counters are atomic because they change before the lock is taken.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::unique_ptr<orvane::eradiodetails>> radios;
  std::vector<std::unique_ptr<orvane::peer_list_t>> peer_lists;
  std::map<std::string, std::string> adapter_of;  // serial -> adapter device name
  std::atomic<int> frames{0};
  std::atomic<int> not_for_us{0};

  orvane::frame_callback callback() {
    // The callback keeps a bare pointer to this object, so capturing has to end before the object
    // goes away.
    return [this](adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) { on_frame(a, h, f); };
  }

  // Runs on a capture thread. Frames are sorted out by length and EtherType, then destination,
  // then magic, before a command match picks the parser; whatever fails a step is dropped without
  // a word.
  void on_frame(adapter_t* a, const pcap_pkthdr* h, const uint8_t* f) {
    ++frames;
    const uint32_t len = h->caplen;
    // The 10 bytes after the Ethernet header are magic (6), opcode, marker and a two-byte version.
    // With them present, p[8] and p[9] can be read for a discovery answer, and a frame of exactly
    // 24 bytes gives its parser a body of length 0.
    if (len < 14 + 10 || orvane::frame_ethertype(f) != orvane::ETHERTYPE_ORVANE) return;
    if (std::memcmp(f, a->mac, 6) != 0) {  // only frames sent to this adapter
      // Counted after the EtherType check, so unrelated traffic seen by an unfiltered capture does
      // not pass for a decoy copy.
      ++not_for_us;
      return;
    }
    const conninfo_t c = orvane::sim::raw_conn_of(a, f);
    const uint8_t* p = f + 14;
    const uint32_t plen = len - 14;
    if (std::memcmp(p, orvane::ecmd.magic, 6) != 0) return;
    bool reply = false;
    const uint8_t op_discover = orvane::ecmd.op[orvane::OP_DISCOVER];
    const uint8_t op_peers = orvane::ecmd.op[orvane::OP_PEERS];
    // The matcher gets the data without the magic. A match alone is not enough: reply must be set
    // too, which keeps requests from being parsed as answers.
    if (orvane::epacket_match(p + 6, plen - 6, &op_discover, 1, 0xff, true, &reply, nullptr) && reply) {
      const uint32_t version = uint32_t{p[8]} << 8 | p[9];
      // Parsing happens before the lock is taken, so other capture threads wait only while the
      // finished result is stored.
      auto rd = orvane::parse_answer(&c, version, p + 10, plen - 10);
      if (!rd) return;
      std::lock_guard<std::mutex> g(m);
      // The serial has to be read before the move below, which leaves rd empty.
      adapter_of[rd->get("serial")] = a->device->name;
      radios.push_back(std::move(rd));
      cv.notify_all();
    } else if (orvane::epacket_match(p + 6, plen - 6, &op_peers, 1, 0xff, true, &reply, nullptr) && reply) {
      auto list = orvane::parse_peer_list(&c, 0, p + 11, plen - 11);
      if (!list) return;
      std::lock_guard<std::mutex> g(m);
      peer_lists.push_back(std::move(list));
      cv.notify_all();
    }
  }

  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    // The condition runs with m held, so it may read the vectors directly but must not lock m
    // itself. When the limit runs out it is evaluated once more, and that result is returned.
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, limit, [&] { return pred(); });
  }
};

// Polls every adapter of the manager, as the network manager's main window does.
void send_on_every_adapter(adapter_manager_t& m, orvane::epacket* (*build)(const conninfo_t*)) {
  for (pcap_if_t* dev : m.get_devs()) {
    // The packet is built without a connection and wrapped separately; p owns the block that frame
    // points into, so it has to live until send returns.
    orvane::epacket_ptr p(build(nullptr));
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its own
    // checks.
    ASSERT_TRUE(p);
    conninfo_t c;
    c.device = dev;
    std::memcpy(c.peer_mac, BROADCAST, 6);
    orvane::epacket frame{};
    orvane::epacket_wrap_ethernet(&c, p.get(), &frame);
    m.send(dev, BROADCAST, frame.data, frame.length);
  }
}

// Serials 14000 and 14001 sit behind vb0 and 14002 behind vb1, so both adapters get answers and
// one of them gets several. Only 14000 has a peer list, which lets the peer poll expect exactly
// one. The peer it names, ending in 09:04, is the address radio 14001 reports as its own.
const char* TWO_ADAPTER_CONFIG = R"({
  "interfaces": ["vb0", "vb1"],
  "decoy_mac": "02:de:c0:00:00:01",
  "radios": [
    {"serial": 14000, "interface": "vb0", "answer_version": 3, "model": "K63An", "hops": 2,
     "peers": ["02:5e:a7:00:09:04"],
     "peer_list": {"type": 1, "records": [{"mac": "02:5e:a7:00:09:04", "flags": 11, "rssi": 196, "rate": 540}]}},
    {"serial": 14001, "interface": "vb0", "answer_version": 2, "model": "K63Ad", "rf_frequency": "2427"},
    {"serial": 14002, "interface": "vb1", "answer_version": 3, "model": "K52C", "rf_qam": "64",
     "rf_baudrate": "19200"}
  ]
})";

struct two_adapter_lab {
  // Declared before the simulator, which is given a pointer to it: members are destroyed in
  // reverse order, so the simulator goes first.
  peer_ns peer;
  simulator sim;
  std::string error;

  // Creates the pairs first and starts the simulator last, since its configuration names vb0 and
  // vb1. On failure it returns false and leaves the reason in error for the test's message.
  bool up(const char* config) {
    if (!peer.ok()) {
      error = "peer namespace";
      return false;
    }
    if (!orvane::sim::add_veth(peer, "va0", mac_text(LOCAL0), "vb0", "02:00:00:00:01:01") ||
        !orvane::sim::add_veth(peer, "va1", mac_text(LOCAL1), "vb1", "02:00:00:00:01:02")) {
      error = "veth pairs";
      return false;
    }
    return sim.start(&peer, config, &error);
  }
};

TEST(LinkNetns, DiscoveryOfSeveralRadiosOnTwoAdapters) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    two_adapter_lab lab;
    ASSERT_TRUE(lab.up(TWO_ADAPTER_CONFIG)) << lab.error;
    adapter_manager_t m;
    m.refresh(orvane::adapter_filter);
    // Only the two veth ends are Ethernet adapters here: loopback, "any" and the like are not listed.
    ASSERT_EQ(m.get_devs().size(), 2u);
    pcap_if_t* d0 = device_named(m, "va0");
    pcap_if_t* d1 = device_named(m, "va1");
    ASSERT_TRUE(d0 && d1);
    answers got;
    // No EtherType filter is set here, so on_frame itself has to turn away foreign frames.
    m.capture_all_any(got.callback());
    EXPECT_EQ(std::memcmp(m.find(d0)->mac, LOCAL0, 6), 0);
    EXPECT_EQ(std::memcmp(m.find(d1)->mac, LOCAL1, 6), 0);

    send_on_every_adapter(m, orvane::epacket_discover);
    // Every radio's answer also goes to a MAC that is not ours.
    ASSERT_TRUE(got.wait_for([&] { return got.radios.size() >= 3 && got.not_for_us.load() >= 3; }))
        << got.radios.size() << " answers, " << got.not_for_us.load() << " decoys";
    m.capture_stop_all();

    // Taken only after the stop. Stopping waits for running callbacks, and these lock the same
    // mutex, so holding it during the stop could block both sides for good.
    std::lock_guard<std::mutex> g(got.m);
    EXPECT_EQ(got.radios.size(), 3u);  // each answer once: the decoy copies were not for us
    EXPECT_EQ(got.adapter_of["14000"], "va0");
    EXPECT_EQ(got.adapter_of["14001"], "va0");
    EXPECT_EQ(got.adapter_of["14002"], "va1");
    for (const auto& rd : got.radios) {
      const std::string serial = rd->get("serial");
      const conninfo_t& c = rd->conninfo();
      // raw_conn_of takes the local address from the adapter that captured the frame: LOCAL1 for
      // the radio behind vb1, LOCAL0 for the other two.
      EXPECT_EQ(std::memcmp(c.local_mac, serial == "14002" ? LOCAL1 : LOCAL0, 6), 0) << serial;
      if (serial == "14000") {
        EXPECT_EQ(rd->get("mac"), "02:5e:a7:00:09:00");
        EXPECT_EQ(rd->get("eth1_mac"), "02:5e:a7:00:09:01");
        EXPECT_EQ(rd->hops(), 2u);
        EXPECT_EQ(rd->get("peer_0_mac"), "02:5e:a7:00:09:04");
        EXPECT_EQ(rd->get("key_id"), "02:5e:a7:00:09:00,0.0.0.0");
      } else if (serial == "14001") {
        EXPECT_EQ(rd->get("mac"), "02:5e:a7:00:09:04");
        EXPECT_EQ(rd->get("rf_frequency"), "2427");
        EXPECT_EQ(rd->get("wlan1_ip"), "");
      } else {
        EXPECT_EQ(serial, "14002");
        EXPECT_EQ(rd->get("rf_qam"), "64");
        EXPECT_EQ(rd->get("rf_baudrate"), "19200");
      }
    }
    const std::string log = lab.sim.stop();
    // The radios' side logs the discovery opcode 0x01 with the source address of the adapter it
    // came from, which shows that each request left through its own adapter.
    EXPECT_NE(log.find(" raw vb0 02:00:00:00:00:01 0x01 "), std::string::npos) << log;
    EXPECT_NE(log.find(" raw vb1 02:00:00:00:00:02 0x01 "), std::string::npos) << log;
  });
}

TEST(LinkNetns, PeerListPoll) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    two_adapter_lab lab;
    ASSERT_TRUE(lab.up(TWO_ADAPTER_CONFIG)) << lab.error;
    adapter_manager_t m;
    m.refresh(orvane::adapter_filter);
    answers got;
    // This capture filters on the EtherType, while the discovery test takes every frame.
    m.capture_all(got.callback(), orvane::ETHERTYPE_ORVANE);
    send_on_every_adapter(m, orvane::epacket_peers);
    ASSERT_TRUE(got.wait_for([&] { return !got.peer_lists.empty(); }));
    m.capture_stop_all();
    std::lock_guard<std::mutex> g(got.m);
    ASSERT_EQ(got.peer_lists.size(), 1u);  // only one radio has a list
    const auto& list = *got.peer_lists[0];
    // The MAC is held as a number with its first octet highest: 02:5e:a7:00:09:00 reads
    // 0x025ea7000900.
    EXPECT_EQ(list.mac, 0x025ea7000900u);
    EXPECT_EQ(list.list_type, 1u);
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0].mac, 0x025ea7000904u);
    // The configured flags value 11 is 8 + 3 and comes back as state 3 with connected set to 1.
    EXPECT_EQ(list.records[0].state, 3);
    EXPECT_EQ(list.records[0].connected, 1);
    // The signal level travels as an unsigned byte and is read as signed: 196 - 256 = -60.
    EXPECT_EQ(list.records[0].rssi, -60);
    EXPECT_EQ(list.records[0].rate, 540);
  });
}

// Frames put on the wire from the radios' side by the test itself.
struct injector {
  int fd = -1;
  ~injector() {
    if (fd >= 0) ::close(fd);
  }
  void send(const uint8_t* dst, uint16_t type, uint8_t tag) {
    // 60 bytes is the smallest Ethernet frame without its check sequence, so no padding is added
    // on the way and the rest stays zero.
    uint8_t f[60] = {};
    std::memcpy(f, dst, 6);
    const uint8_t src[6] = {0x02, 0x5e, 0xa7, 0, 0, 0x99};
    std::memcpy(f + 6, src, 6);
    orvane::frame_set_ethertype(f, type);
    // Offset 20 is 14 header bytes plus 6 for the magic, the place of the opcode in a built
    // packet. A discovery request would therefore show up in the tests with tag 0x01.
    f[20] = tag;
    // send names no destination, so the socket must already be bound to its interface.
    ASSERT_EQ(::send(fd, f, sizeof f, 0), static_cast<ssize_t>(sizeof f));
  }
  std::vector<uint8_t> receive(std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    // A timeout and a poll error both give an empty vector, so callers check the size before they
    // look at any byte.
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return {};
    std::vector<uint8_t> buf(2048);
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    // Cuts the buffer to the one frame read; a failed recv returns -1 and leaves it empty.
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
};

TEST(LinkNetns, EtherTypeFilterAndSendAddresses) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    peer_ns peer;
    ASSERT_TRUE(orvane::sim::add_veth(peer, "va0", mac_text(LOCAL0), "vb0", "02:00:00:00:01:01"));
    injector inj;
    inj.fd = orvane::sim::packet_socket_in(peer, "vb0", 0x0003);
    ASSERT_GE(inj.fd, 0);
    adapter_manager_t m;
    m.refresh(orvane::adapter_filter);
    pcap_if_t* dev = device_named(m, "va0");
    ASSERT_TRUE(dev);

    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::pair<uint16_t, uint8_t>> seen;  // EtherType and tag of each delivered frame
    auto cb = [&](adapter_t*, const pcap_pkthdr* h, const uint8_t* f) {
      // The tag at index 20 is there only from 21 captured bytes on.
      if (h->caplen < 21) return;
      std::lock_guard<std::mutex> g(mu);
      seen.emplace_back(orvane::frame_ethertype(f), f[20]);
      cv.notify_all();
    };
    auto run_round = [&](uint8_t first_tag) {
      {
        std::lock_guard<std::mutex> g(mu);
        // Needed between rounds: the 0xff entry that ended the previous one would otherwise
        // satisfy the wait below at once. The inner scope releases the lock before sending.
        seen.clear();
      }
      inj.send(LOCAL0, 0x0800, first_tag);
      inj.send(LOCAL0, 0x3842, static_cast<uint8_t>(first_tag + 1));
      inj.send(LOCAL0, 0x3842, 0xff);  // end of round
      std::unique_lock<std::mutex> g(mu);
      // The frame tagged 0xff is sent last, so once it has arrived, an earlier frame that is
      // missing was filtered and is not just late.
      EXPECT_TRUE(cv.wait_for(g, 5s, [&] { return !seen.empty() && seen.back().second == 0xff; }));
      // Returns a copy made while the lock is still held, so the caller can read it as more frames
      // come in.
      return seen;
    };

    m.capture(dev, cb, 0x13842);  // cut to 16 bits: 0x3842
    auto filtered = run_round(1);
    // The 0x0800 frame is gone; what remains is tag 2 and the end mark.
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0], (std::pair<uint16_t, uint8_t>{0x3842, 2}));

    m.capture_stop(dev);
    EXPECT_EQ(m.find(dev)->handle, nullptr);
    m.capture_any(dev, cb);  // reopened after a close, every frame passes
    auto all = run_round(3);
    // Now tag 3 with EtherType 0x0800 passes as well, along with tag 4 and the end mark.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (std::pair<uint16_t, uint8_t>{0x0800, 3}));

    // send writes both addresses and leaves the frame's EtherType and payload as built.
    orvane::epacket_ptr p(orvane::epacket_discover(nullptr));
    conninfo_t raw;
    raw.is_raw = 1;
    orvane::epacket frame{};
    orvane::epacket_wrap_ethernet(&raw, p.get(), &frame);
    const uint8_t dst[6] = {0x02, 0x5e, 0xa7, 0, 0x09, 0};
    m.send(dev, dst, frame.data, frame.length);
    std::vector<uint8_t> out;
    // Other traffic may reach vb0 first, so up to 20 receives are tried until the wanted EtherType
    // turns up. The size is tested first, because a shorter buffer has no EtherType to read.
    for (int i = 0; i < 20 && (out.size() < 14 || orvane::frame_ethertype(out.data()) != 0x3842); ++i)
      out = inj.receive(2000ms);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(std::memcmp(out.data(), dst, 6), 0);
    EXPECT_EQ(std::memcmp(out.data() + 6, LOCAL0, 6), 0);
    // The 52 bytes are all that follows the two addresses in the 64-byte frame: EtherType (2),
    // discovery packet (10) and padding (40).
    EXPECT_EQ(std::memcmp(out.data() + 12, frame.data + 12, 52), 0);
    // Our own transmission is not captured back (inbound direction only): by the time a later
    // frame from the other side arrives, the discovery request (tag 0x01) has not been seen.
    inj.send(LOCAL0, 0x3842, 0xfe);
    std::unique_lock<std::mutex> g(mu);
    ASSERT_TRUE(cv.wait_for(g, 5s, [&] { return !seen.empty() && seen.back().second == 0xfe; }));
    for (const auto& s : seen) EXPECT_NE(s, (std::pair<uint16_t, uint8_t>{0x3842, 0x01})) << "own frame captured";
    // Stopping waits for the capture thread, and its callback may be waiting for mu, so the lock
    // must be given up first.
    g.unlock();
    m.capture_stop_all();
  });
}

TEST(LinkNetns, AdapterFilterAndFriendlyName) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    peer_ns peer;
    ASSERT_TRUE(orvane::sim::add_veth(peer, "va0", mac_text(LOCAL0), "vb0", "02:00:00:00:01:01"));
    ASSERT_EQ(orvane::sim::run_command({"ip", "link", "set", "dev", "va0", "alias", "Plant LAN"}), 0);
    ASSERT_TRUE(orvane::sim::add_veth(peer, "va1", mac_text(LOCAL1), "vb1", "02:00:00:00:01:02"));
    // Only va0 was given an alias; without one the device name itself is the friendly name.
    EXPECT_EQ(adapter_manager_t::friendly_name("va0"), "Plant LAN");
    EXPECT_EQ(adapter_manager_t::friendly_name("va1"), "va1");

    struct row {
      const char* name;
      const char* description;
      bool kept;
    };
    // Most rows keep the existing device va0 and change the description, so the words in it
    // decide. "TAP-Windows" and "tap-x" show that case does not matter. The last rows change the
    // device itself: nosuch0 is turned away even with no description.
    const row rows[] = {
        {"va0", nullptr, true},
        {"va0", "Realtek PCIe GbE", true},
        {"va0", "Software Loopback Interface", false},
        {"va0", "TAP-Windows Adapter V9", false},
        {"va0", "tap-x", false},
        {"va0", "Intel Bluetooth Device", false},
        {"va0", "Dialup link", false},
        {"va0", "VMware Virtual Adapter", false},
        {"va0", "WAN Miniport (IP)", false},
        {"va0", "NdisWan Adapter", false},
        {"va0", "RAS Async Adapter asyncmac", false},
        {"lo", nullptr, false},
        {"usbmon1", "Raw USB traffic", false},
        {"nosuch0", nullptr, false},
    };
    for (const row& r : rows) {
      pcap_if_t d{};
      std::string n = r.name, desc = r.description ? r.description : "";
      // pcap_if_t holds non-const char pointers, so the texts are copied into strings that outlive
      // the filter call.
      d.name = n.data();
      // A null description stays null, as libpcap may deliver it, and is not replaced by an empty
      // string.
      d.description = r.description ? desc.data() : nullptr;
      EXPECT_EQ(orvane::adapter_filter(&d), r.kept) << r.name << " / " << desc;
    }
    uint8_t mac[6] = {};
    pcap_if_t d{};
    std::string n = "va1";
    d.name = n.data();
    EXPECT_TRUE(orvane::dev_read_mac(&d, mac));
    EXPECT_EQ(std::memcmp(mac, LOCAL1, 6), 0);

    adapter_manager_t m;
    m.refresh(orvane::adapter_filter);
    ASSERT_EQ(m.get_devs().size(), 2u);
    EXPECT_EQ(m.get_name(device_named(m, "va0")), "Plant LAN");
    EXPECT_EQ(m.get_name(device_named(m, "va1")), "va1");
    // A second refresh keeps the adapters already listed instead of listing them twice.
    adapter_t* first = m.find(device_named(m, "va0"));
    m.refresh(orvane::adapter_filter);
    EXPECT_EQ(m.get_devs().size(), 2u);
    // The same object must remain, as callers may hold pointers to it across a refresh.
    EXPECT_EQ(m.adapters[0], first);
  });
}

TEST(LinkNetns, UdpDiscoveryAndBcFromBoundPort) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    simulator sim;
    std::string error;
    // No peer namespace is passed: the radio is reached over loopback in the test's own namespace.
    ASSERT_TRUE(sim.start(nullptr, R"({
      "udp": {"address": "127.0.0.1", "port": 14402},
      "radios": [{"serial": 14010, "udp": true, "answer_version": 3, "ip": "127.0.0.1",
                  "mode": "Master AP Bridge", "model": "K63An", "rf_ssid": "udp-net"}]
    })",
                          &error))
        << error;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    const uint32_t addr = htonl(INADDR_LOOPBACK);
    const uint16_t port = htons(orvane::ORVANE_UDP_PORT);
    // Takes ownership of the packet, sends it as one datagram and waits up to 5 seconds for the
    // answer, returned together with its sender.
    auto ask = [&](orvane::epacket* raw) {
      orvane::epacket_ptr p(raw);
      EXPECT_EQ(orvane::udp_send_all(s, addr, port, p->data, p->length), static_cast<int>(p->length));
      pollfd pf{s, POLLIN, 0};
      std::vector<uint8_t> buf(2048);
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      if (::poll(&pf, 1, 5000) != 1) return std::make_pair(buf, from);
      const ssize_t n = ::recvfrom(s, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return std::make_pair(buf, from);
    };
    auto [bc, bc_from] = ask(orvane::epacket_bc(nullptr));
    ASSERT_GT(bc.size(), 6u);
    EXPECT_EQ(ntohs(bc_from.sin_port), orvane::ORVANE_UDP_PORT);  // answered from the bound port
    conninfo_t c;
    c.is_udp = 1;
    c.sock = s;
    c.ipv4 = bc_from.sin_addr.s_addr;
    c.port = bc_from.sin_port;
    // denied starts as true and reply as false, the reverse of what is expected, so both checks
    // below pass only if the matcher has written them.
    bool reply = false, denied = true;
    ASSERT_EQ(orvane::epacket_match(bc.data() + 6, static_cast<uint32_t>(bc.size() - 6), orvane::ecmd.bc, 2, 0xfe,
                                    true, &reply, &denied),
              8u);
    EXPECT_TRUE(reply);
    EXPECT_FALSE(denied);
    // This parser takes the whole datagram with its magic, unlike parse_answer below, which gets
    // the version separately and starts at byte 10.
    auto v1 = orvane::parse_answer_v1(&c, bc.data(), static_cast<uint32_t>(bc.size()));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->get("ip"), "127.0.0.1");
    EXPECT_EQ(v1->get("mode"), "Master Bridge");
    EXPECT_EQ(v1->get("rf_ssid"), "udp-net");
    EXPECT_EQ(v1->display_name(), "127.0.0.1");

    auto [disc, disc_from] = ask(orvane::epacket_discover(nullptr));
    ASSERT_GT(disc.size(), 10u);
    auto v3 = orvane::parse_answer(&c, uint32_t{disc[8]} << 8 | disc[9], disc.data() + 10,
                                   static_cast<uint32_t>(disc.size() - 10));
    ASSERT_TRUE(v3);
    EXPECT_EQ(v3->get("serial"), "14010");
    // Over UDP there is no peer MAC, so the IP address alone tells such radios apart in the key.
    EXPECT_EQ(v3->get("key_id"), "00:00:00:00:00:00,127.0.0.1");
    ::close(s);
    const std::string log = sim.stop();
    EXPECT_NE(log.find(" udp 127.0.0.1:14402 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find(" bc 9"), std::string::npos) << log;
  });
}

TEST(LinkNetns, CaptureStopWhileAnswersFloodAndCallbacksSend) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    two_adapter_lab lab;
    ASSERT_TRUE(lab.up(R"({
      "interfaces": ["vb0", "vb1"], "flood_seconds": 20,
      "radios": [{"serial": 14000, "interface": "vb0"}, {"serial": 14002, "interface": "vb1"}]
    })")) << lab.error;
    // Held by pointer so that the test can choose when the destructor runs, and time it.
    auto m = std::make_unique<adapter_manager_t>();
    m->refresh(orvane::adapter_filter);
    std::atomic<int> frames{0};
    // Every answer makes the callback send through the manager, which takes the manager lock on
    // the capture thread: the stop must not wait for these threads while holding it.
    m->capture_all([&](adapter_t* a, const pcap_pkthdr*, const uint8_t* f) {
      ++frames;
      orvane::epacket_ptr p(orvane::epacket_status(nullptr));
      conninfo_t raw;
      raw.is_raw = 1;
      orvane::epacket frame{};
      orvane::epacket_wrap_ethernet(&raw, p.get(), &frame);
      // Bytes 6 to 11 of the received frame are its source address, so the request goes back to
      // the radio that answered.
      a->owner->send(a->device, f + 6, frame.data, frame.length);
    }, orvane::ETHERTYPE_ORVANE);
    send_on_every_adapter(*m, orvane::epacket_discover);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (frames.load() < 2000 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_GE(frames.load(), 2000) << "flood did not arrive";
    const auto t0 = std::chrono::steady_clock::now();
    m->capture_stop_all();
    const auto stop_time = std::chrono::steady_clock::now() - t0;
    // The limit allows for threads finishing their current work, but not for a stop that waits
    // until the flood of up to 20 seconds is over.
    EXPECT_LT(stop_time, 3s);
    for (adapter_t* a : m->adapters) EXPECT_EQ(a->handle, nullptr);
    const int after_stop = frames.load();
    std::this_thread::sleep_for(100ms);
    // A thread still running would keep counting during the pause, as the radios go on sending.
    EXPECT_EQ(frames.load(), after_stop);  // no callback after the stop returned
    // Reopen while the flood goes on, then let the destructor end it.
    m->capture_all_any([&](adapter_t*, const pcap_pkthdr*, const uint8_t*) { ++frames; });
    send_on_every_adapter(*m, orvane::epacket_discover);
    // The baseline is read after the reopening, so the 500 further frames must come through the
    // new captures.
    const int reopened = frames.load();
    const auto until2 = std::chrono::steady_clock::now() + 10s;
    while (frames.load() < reopened + 500 && std::chrono::steady_clock::now() < until2)
      std::this_thread::sleep_for(5ms);
    EXPECT_GE(frames.load(), reopened + 500);
    const auto t1 = std::chrono::steady_clock::now();
    // No stop is called first: the destructor has to end the captures by itself, while frames,
    // which the callback refers to, still exists.
    m.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 3s);
    lab.sim.stop();
  });
}

}  // namespace
