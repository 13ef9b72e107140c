// Captured frames: acceptance on the capture thread and the sorting of hand-built frames.
#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <string>
#include <vector>

#include "controls/earrayctrl.h"
#include "editor/frm_network.h"
#include "link/epacket.h"
#include "nm_test_util.h"

namespace {

using bytes = std::vector<uint8_t>;

const uint8_t OWN[6] = {0x02, 0, 0, 0, 0, 0x01};
const uint8_t RADIO[6] = {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00};

void put(bytes& b, const std::string& s) {
  // The length takes a single byte, so s may have at most 255 characters. "K63An" becomes 5
  // followed by its five letters.
  b.push_back(static_cast<uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// A version 3 discovery answer from its magic.
bytes discovery_answer(const std::string& model, const std::string& ssid, const std::string& serial = "14000") {
  bytes b = {'o', 'r', 'v', 'a', 'n', 'e', 0x01, 0xff, 0x00, 0x03};
  b.insert(b.end(), {4, 0, 0, 0, 1});
  b.push_back(6);
  b.insert(b.end(), RADIO, RADIO + 6);
  // The texts carry no names, only lengths, so their order is what gives each its meaning. Moving
  // one changes what the reader takes as model or SSID.
  for (const std::string& s : {serial, model, std::string("3.1.0"), std::string("1.0"), ssid, std::string("master"),
                               std::string("2437"), std::string("20"), std::string("north")})
    put(b, s);
  for (uint8_t i = 0; i < 4; ++i) {
    b.push_back(6);
    b.insert(b.end(), {0x02, 0x5e, 0xa7, 0x00, 0x09, i});
  }
  for (int i = 0; i < 3; ++i) b.insert(b.end(), {4, 10, 9, 0, 1});
  for (int i = 0; i < 7; ++i) b.push_back(0);
  b.insert(b.end(), {1, 0});
  b.push_back(0);  // no peers
  return b;
}

bytes peer_list_answer() {
  // Starts with the same six letters as a discovery answer; the byte after them, 0x14 instead of
  // 0x01, sets the two apart.
  bytes b = {'o', 'r', 'v', 'a', 'n', 'e', 0x14, 0xff, 0x00, 0x00, 0x00, 0x01, 0x01};
  b.insert(b.end(), {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x04, 11, 196, 0, 0x02, 0x1c});
  return b;
}

// Puts the 14-byte Ethernet header before the payload: destination, RADIO as the source, then the
// EtherType with its high byte first, so 0x3842 is sent as 38 42. An empty payload gives exactly
// 14 bytes.
bytes frame(const uint8_t* dst, uint16_t ethertype, const bytes& payload) {
  bytes f(dst, dst + 6);
  f.insert(f.end(), RADIO, RADIO + 6);
  f.push_back(static_cast<uint8_t>(ethertype >> 8));
  f.push_back(static_cast<uint8_t>(ethertype));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

struct acceptance_case {
  const char* name;
  bytes frame;
  uint32_t caplen;  // 0: the whole frame
  bool with_window;
  bool accepted;
};

// Acceptance looks at the header alone: 13 bytes are too few, while 14 bytes without payload pass.
// Broadcasts are refused even with the right EtherType.
TEST(FrameAcceptance, OnlyOurEtherTypeAddressedToTheAdapter) {
  nm_test::config_home home;
  const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const uint8_t other[6] = {0x02, 0, 0, 0, 0, 0x77};
  const bytes answer = discovery_answer("K63An", "a");
  const std::vector<acceptance_case> cases = {
      {"thirteen_bytes", frame(OWN, 0x3842, answer), 13, true, false},
      {"fourteen_bytes", frame(OWN, 0x3842, {}), 14, true, true},
      {"other_ethertype", frame(OWN, 0x0800, answer), 0, true, false},
      {"broadcast", frame(bcast, 0x3842, answer), 0, true, false},
      {"other_station", frame(other, 0x3842, answer), 0, true, false},
      {"ours", frame(OWN, 0x3842, answer), 0, true, true},
      {"no_main_window", frame(OWN, 0x3842, answer), 0, false, false},
  };
  for (const acceptance_case& c : cases) {
    nm_test::main_window w;
    // The window object still exists in this case; only the global reference to it is gone, and
    // that is enough for the frame to be refused.
    if (!c.with_window) main_window_ref_set(nullptr);
    // Declared after w and therefore destroyed before it, which is why the window is closed
    // explicitly at the end of the loop body.
    orvane::adapter_t adapter;
    std::memcpy(adapter.mac, OWN, 6);
    pcap_pkthdr h{};
    h.caplen = c.caplen ? c.caplen : static_cast<uint32_t>(c.frame.size());
    h.len = h.caplen;
    frame_capture_callback(&adapter, &h, c.frame.data());
    // The counter is read straight after the callback, without waiting, because acceptance is
    // decided during the call.
    EXPECT_EQ(w->frames.accepted.load(), c.accepted ? 1u : 0u) << c.name;
    w.close();  // workers end before the adapter goes
  }
}

bytes cut(bytes b, size_t n) {
  // Shortens only the local copy. n must not exceed the size, or resize would append zero bytes
  // instead of cutting.
  b.resize(n);
  return b;
}

// The payloads of one case go to the same window in order. An empty rows list means that no row
// may appear.
struct dispatch_case {
  const char* name;
  std::vector<bytes> payloads;
  std::vector<std::string> rows;  // keys of the rows made
};

std::string key_of(const std::string& model, const std::string& ssid) {
  // The expected key comes from network_key() itself, so the cases do not depend on how a key is
  // spelled.
  return nm_test::details_of(model, ssid).network_key();
}

TEST(FrameDispatch, HandBuiltFrames) {
  nm_test::config_home home;
  bytes not_magic = discovery_answer("K63An", "a");
  not_magic[0] = 'x';
  // The truncated case keeps 30 bytes: 22 up to the end of the address, 6 for the serial, then the
  // model's length byte and its first letter. The length promises five letters where one is left.
  const std::vector<dispatch_case> cases = {
      {"k63_answer_makes_a_row", {discovery_answer("K63An", "a")}, {key_of("K63An", "a")}},
      {"any_letter_case", {discovery_answer("k63ad", "a")}, {key_of("K63Ad", "a")}},
      {"other_model_line", {discovery_answer("K52C", "a"), discovery_answer("K41E", "a")}, {}},
      {"empty_model", {discovery_answer("", "a")}, {}},
      {"two_keys_two_rows",
       {discovery_answer("K63An", "a"), discovery_answer("K63An", "b", "14001")},
       {key_of("K63An", "a"), key_of("K63An", "b")}},
      {"second_answer_adds_no_row",
       {discovery_answer("K63An", "a"), discovery_answer("K63An", "a")},
       {key_of("K63An", "a")}},
      {"not_the_magic", {not_magic}, {}},
      {"shorter_than_the_magic", {bytes{'o', 'r', 'v'}}, {}},
      {"truncated_answer", {cut(discovery_answer("K63An", "a"), 30)}, {}},
      {"peer_list_without_open_editor", {peer_list_answer()}, {}},
      {"transfer_answer_nobody_takes", {bytes{'o', 'r', 'v', 'a', 'n', 'e', 0x03, 0xff, 0, 0, 0}}, {}},
  };
  for (const dispatch_case& c : cases) {
    nm_test::main_window w;
    orvane::conninfo_t conn;
    std::memcpy(conn.peer_mac, RADIO, 6);
    std::memcpy(conn.local_mac, OWN, 6);
    conn.is_raw = 1;
    // frame_dispatch takes the payload without its Ethernet header; the two addresses come from
    // conn instead.
    for (const bytes& p : c.payloads) frame_dispatch(&conn, p.data(), static_cast<uint32_t>(p.size()));
    // Rows are made by steps posted to the window, so the event loop has to run before they are
    // counted.
    QTest::qWait(5);
    QCoreApplication::processEvents();
    std::vector<std::string> keys;
    for (network_data* r : w->rows()) keys.push_back(r->key);
    EXPECT_EQ(keys, c.rows) << c.name;
  }
}

TEST(FrameDispatch, InterfaceChoiceDropsFramesOfAdaptersNotInUse) {
  nm_test::config_home home;
  nm_test::main_window w;
  iface_choices.clear();
  for (int i = 0; i < 2; ++i) {
    iface_choices.push_back(std::make_unique<iface_choice_t>());
    // Made-up, distinct addresses that serve only to tell the adapters apart. They point at
    // nothing and must not be dereferenced.
    iface_choices.back()->device = reinterpret_cast<pcap_if_t*>(std::uintptr_t{0x100} + i);
  }
  iface_choices[1]->chosen = true;
  // With iface_all off only chosen adapters count. The two answers differ in SSID, so the key of
  // the single row shows which adapter's frame got through.
  iface_all = false;
  orvane::conninfo_t first, second;
  first.device = iface_choices[0]->device;
  second.device = iface_choices[1]->device;
  first.is_raw = second.is_raw = 1;
  const bytes a = discovery_answer("K63An", "a"), b = discovery_answer("K63An", "b");
  frame_dispatch(&first, a.data(), static_cast<uint32_t>(a.size()));
  frame_dispatch(&second, b.data(), static_cast<uint32_t>(b.size()));
  QTest::qWait(5);
  QCoreApplication::processEvents();
  ASSERT_EQ(w->rows().size(), 1u);
  EXPECT_EQ(w->rows()[0]->key, key_of("K63An", "b"));
  // The choices and iface_all are globals, so they are put back for the tests that run later in
  // the same process.
  iface_choices.clear();
  iface_all = true;
}

TEST(FrameDispatch, ARecordPostedToAWindowThatGoesIsFreed) {
  nm_test::config_home home;
  // Allocated on the heap so that it can be deleted while its posted steps are still waiting.
  auto* w = new nm_test::main_window;
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  const bytes a = discovery_answer("K63An", "a");
  frame_dispatch(&conn, a.data(), static_cast<uint32_t>(a.size()));
  const bytes p = peer_list_answer();
  frame_dispatch(&conn, p.data(), static_cast<uint32_t>(p.size()));
  delete w;  // the posted steps are dropped; their records go with them
  // Runs whatever is still queued, so a step that outlived the window would show up here.
  QCoreApplication::processEvents();
}

TEST(FrameWorkers, AFullQueueDropsFrames) {
  // With no workers nothing leaves the queue, so the counts are exact: of five frames three fill
  // it and two are dropped.
  frame_pool_t pool(0, 3);
  for (int i = 0; i < 5; ++i) pool.push(frame_copy_t{});
  EXPECT_EQ(pool.accepted.load(), 3u);
  EXPECT_EQ(pool.dropped.load(), 2u);
  pool.stop();
  // Stopping discards the three waiting frames: 2 + 3 = 5. The accepted count and the dropped
  // count can thus cover the same frame.
  EXPECT_EQ(pool.dropped.load(), 5u);  // the queued ones too
  // A stopped pool refuses frames even though its queue has room again.
  EXPECT_FALSE(pool.push(frame_copy_t{}));
}

}  // namespace
