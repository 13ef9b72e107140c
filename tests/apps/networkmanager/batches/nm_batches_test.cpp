// The configuration batches on editor fixtures: the storing of a received body, the answer
// handlers, the queueing rules and the menu items.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include <libdeflate.h>

#include "../nm_net_fixture.h"
#include "../nm_test_util.h"
#include "cfgdb/eio.h"
#include "common/egzip.h"
#include "controls/estatusbar.h"
#include "editor/frm_network.h"

namespace {

using nm_test::net;

constexpr uint32_t kReceive = RS_CONFIG_RECEIVING | RS_CONFIG_RECEIVING_SUCCESS | RS_CONFIG_RECEIVING_FAILED;

std::string gzip_of(const std::string& text) {
  std::vector<uint8_t> out;
  EXPECT_EQ(orvane::gzip_deflate(text.data(), text.size(), 9, out), orvane::gzip_deflate_result::ok);
  return std::string(out.begin(), out.end());
}

std::string with_isize(std::string member, uint32_t isize) {
  for (int i = 0; i < 4; ++i) member[member.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(isize >> (8 * i));
  return member;
}

std::string dump_of(radio_t* r, const char* db) {
  orvane::eio_mem mem;
  r->config.dump(db, MAGIC_NULL, &mem, false);
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

std::string status_of(frm_network& e) { return e.status_bar->label.GetText().toStdString(); }

TEST(BatchesStore, ReceivedBodiesTable) {
  const std::string good_text = nm_test::config_text(15000, "AP_BRIDGE", {15001});
  const std::string good = gzip_of(good_text);
  std::string bad_magic = good;
  bad_magic[1] = 0x00;
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 8] = static_cast<char>(bad_crc[bad_crc.size() - 8] ^ 0x40);
  struct row_t {
    const char* what;
    std::string body;
    std::string error;  // empty: stored
  };
  const row_t rows[] = {
      {"stored", good, ""},
      {"17 bytes", good.substr(0, 17), "ERROR: Getting Config: data(1)"},
      {"wrong magic", bad_magic, "ERROR: Getting Config: data(1)"},
      {"not deflate", std::string("\x1f\x8b\x08\x00", 4) + std::string(20, '\xff'), "ERROR: Getting Config: data(3)"},
      {"damaged crc", bad_crc, "ERROR: Getting Config: data(3)"},
      // The size field only sizes the first buffer: it grows to the cap.
      {"size field too small", with_isize(good, 10), ""},
      {"size field 0", with_isize(good, 0), ""},
      {"size field too large", with_isize(good, 0xFFFFFFF0u), ""},
      {"refused by the store", gzip_of("br0_IPADDR='10.1.1.1'\nno pair here\n"), "ERROR: Getting Config: restore(1)"},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.what);
    net n;
    radio_t* a = n.add(15000);
    n.add(15001, {15000});
    a->flags |= RS_CONFIG_RECEIVING | RS_HAVE_CONFIG | RS_CHANGED;
    const std::string before = dump_of(a, CFG_DB_COMMITED);
    nm_test::capture_fd out(1);
    n.e.config_received(a, reinterpret_cast<const uint8_t*>(row.body.data()), row.body.size());
    const std::string printed = out.text();
    if (row.error.empty()) {
      EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_CONFIG_RECEIVING_SUCCESS | RS_HAVE_CONFIG);
      EXPECT_EQ(dump_of(a, CFG_DB_COMMITED), dump_of(a, CFG_DB_INRADIO));
      EXPECT_NE(dump_of(a, CFG_DB_COMMITED), before);
      EXPECT_EQ(dump_of(a, CFG_DB_ACTIVE), dump_of(a, CFG_DB_INRADIO));
      EXPECT_EQ(n.e.peerlinks.size(), 1u);  // b lists a, and a's received rows list b
    } else {
      EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_CONFIG_RECEIVING_FAILED);
      EXPECT_EQ(status_of(n.e), "Status: " + row.error);
      EXPECT_EQ(dump_of(a, CFG_DB_COMMITED), before);
      EXPECT_EQ(dump_of(a, CFG_DB_ACTIVE), before);
    }
    EXPECT_EQ(a->flags_saved, a->flags);
    EXPECT_TRUE(a->flags & RS_CHANGED);  // the step clears it, not the storing
    if (row.error.find("restore") != std::string::npos) {
      EXPECT_NE(printed.find("no pair here"), std::string::npos) << printed;
    }
  }
}

TEST(BatchesStore, WithoutActiveTheTextIsKept) {
  net n;
  radio_t* a = n.add(15000);
  a->config.destroy(CFG_DB_ACTIVE);
  const std::string text = "anything='at all'\n";
  const std::string body = gzip_of(text);
  n.e.config_received(a, reinterpret_cast<const uint8_t*>(body.data()), body.size());
  EXPECT_EQ(a->config_text, text);
  EXPECT_EQ(a->flags & (kReceive | RS_HAVE_CONFIG), RS_CONFIG_RECEIVING_SUCCESS | RS_HAVE_CONFIG);
}

TEST(BatchesStore, TheCapIsTheLimit) {
  // Deflate packs at most about 1032 to 1, so only a lower cap can be too short.
  const std::string body = gzip_of(std::string(5000, 'a'));
  std::vector<uint8_t> out;
  EXPECT_EQ(orvane::gzip_inflate(reinterpret_cast<const uint8_t*>(body.data()), body.size(), out, 4999),
            orvane::gzip_inflate_result::cap_reached);
  EXPECT_EQ(orvane::gzip_inflate(reinterpret_cast<const uint8_t*>(with_isize(body, 1).data()), body.size(), out, 5000),
            orvane::gzip_inflate_result::ok);
  EXPECT_EQ(out.size(), 5000u);
  EXPECT_EQ(orvane::gzip_inflate_cap(4161790), 4161790ull * 1032);
  EXPECT_EQ(orvane::gzip_inflate_cap(4161791), 0xFFFFFFFFull);
}

// A transfer that waits for its start answer without sending anything.
orvane::discover_get_config* waiting_get(frm_network& e, radio_t* r, const orvane::conninfo_t& conn) {
  auto* t = new orvane::discover_get_config(conn);
  t->user = r;
  t->sink = e.transfer_sink();
  t->sender = [](const orvane::conninfo_t&, const orvane::epacket*) {};
  t->start();
  return t;
}

std::vector<uint8_t> get_init_answer(uint32_t size) {
  std::vector<uint8_t> a = {'o', 'r', 'v', 'a', 'n', 'e', orvane::OP_GET_INIT, 0xFE, 0, 0, 0};
  for (int i = 3; i >= 0; --i) a.push_back(static_cast<uint8_t>(size >> (8 * i)));
  for (uint32_t v : {0u, 0u, 4u, 0u}) a.push_back(static_cast<uint8_t>(v));
  return a;
}

TEST(BatchesHandlers, DuringALoadEveryHandlerDeclines) {
  net n;
  radio_t* a = n.add(15000);
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  conn.peer_mac[5] = 7;
  n.e.get_transfers.push_back(waiting_get(n.e, a, conn));
  const std::vector<uint8_t> answer = get_init_answer(100);
  n.e.load_count = 3;
  EXPECT_FALSE(n.e.get_config_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size())));
  EXPECT_FALSE(n.e.put_config_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size())));
  EXPECT_FALSE(n.e.swupdates_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size())));
  EXPECT_EQ(n.e.get_transfers[0]->size, 0u);
  n.e.load_count = 0;
  // Another connection's answer is not taken; the transfer's own is.
  orvane::conninfo_t other = conn;
  other.peer_mac[5] = 8;
  EXPECT_FALSE(n.e.get_config_handler(&other, answer.data(), static_cast<uint32_t>(answer.size())));
  EXPECT_TRUE(n.e.get_config_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size())));
  EXPECT_EQ(n.e.get_transfers[0]->size, 100u);
  EXPECT_FALSE(n.e.get_config_handler(nullptr, answer.data(), static_cast<uint32_t>(answer.size())));
  // A finished transfer leaves the list at the next walk.
  n.e.get_transfers[0]->cancel();
  EXPECT_FALSE(n.e.get_config_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size())));
  EXPECT_TRUE(n.e.get_transfers.empty());
}

TEST(BatchesHandlers, ManyThreadsOfferAnswersWhileTheGuiCancels) {
  net n;
  radio_t* a = n.add(15000);
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  const std::vector<uint8_t> answer = get_init_answer(100);
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      while (!stop)
      {
        n.e.get_config_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size()));
        n.e.put_config_handler(&conn, answer.data(), static_cast<uint32_t>(answer.size()));
      }
    });
  for (int round = 0; round < 200; ++round) {
    n.e._editing_lock("test", -1);
    {
      std::lock_guard<std::mutex> hold(n.e.get_lock);
      n.e.get_transfers.push_back(waiting_get(n.e, a, conn));
    }
    n.e._editing_unlock("test", -1);
    QCoreApplication::processEvents();
    n.e._editing_lock("test", -1);
    n.e.cancel_get_configs();
    n.e._editing_unlock("test", -1);
  }
  stop = true;
  for (std::thread& t : workers) t.join();
  QTest::qWait(20);
  EXPECT_TRUE(n.e.get_transfers.empty());
}

TEST(BatchesQueue, WhatTheBatchesLeaveOut) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  for (radio_t* r : {a, b}) r->flags |= RS_DISCOVERED;
  // Opening a network whose radios all have settings queues nothing.
  n.e.mark_open(true);
  QTest::qWait(30);
  EXPECT_TRUE(n.e.get_transfers.empty());
  EXPECT_EQ(n.e.busy_kind, 0);
  // A radio whose transfer is still listed gets no second one, but its flags are cleared.
  orvane::conninfo_t conn;
  n.e.get_transfers.push_back(waiting_get(n.e, a, conn));
  n.e._network_get_configs_add({a, b}, true);
  QTRY_COMPARE(n.e.get_transfers.size(), 2u);
  EXPECT_FALSE(a->flags & RS_HAVE_CONFIG);
  EXPECT_EQ(n.e.busy_kind, 1);
  n.e.cancel_get_configs();
  QTest::qWait(20);
  // Sending to radios without settings does nothing after the discovery.
  for (radio_t* r : {a, b}) r->flags &= ~RS_HAVE_CONFIG;
  n.e._network_put_configs_add({a, b}, false);
  QTest::qWait(30);
  EXPECT_TRUE(n.e.put_transfers.empty());
  EXPECT_EQ(n.e.busy_kind, 0);
  // Dummy radios are never part of a batch.
  b->flags |= RS_DUMMY | RS_HAVE_CONFIG;
  n.e._network_put_configs_add({b}, false);
  n.e._network_get_configs_add({b}, true);
  QTest::qWait(30);
  EXPECT_TRUE(n.e.put_transfers.empty() && n.e.get_transfers.empty());
}

// A removed radio that only the history keeps, its get still listed: clearing the network stops
// the get, which gives the radio back its flags, before the history deletes the radio (the
// sanitizer build sees the write into a deleted radio otherwise).
TEST(BatchesQueue, ClearingStopsTheGetsBeforeTheRadiosGo) {
  net n;
  n.add(15000);
  radio_t* b = n.add(15001);
  orvane::conninfo_t conn;
  n.e.get_transfers.push_back(waiting_get(n.e, b, conn));
  n.select({b});
  n.e.menu_delete_selected_items_action();
  ASSERT_EQ(n.e.radio_index.size(), 1u);
  ASSERT_EQ(n.undo_steps(), 1u);
  n.e.network_clear();
  EXPECT_TRUE(n.e.get_transfers.empty());
  EXPECT_TRUE(n.e.radio_index.empty());
  EXPECT_EQ(n.undo_steps(), 0u);
}

// A send is refused as a whole while one of its radios is still read or restarting; a get the
// user did not ask for leaves an unsent edit alone.
TEST(BatchesQueue, WhatASendWaitsForAndWhatAGetLeaves) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  for (radio_t* r : {a, b}) r->flags |= RS_DISCOVERED;
  orvane::conninfo_t conn;
  n.e.get_transfers.push_back(waiting_get(n.e, a, conn));
  n.select({b, a});
  n.e.menu_send_settings_to_selected_radios_action();
  EXPECT_EQ(status_of(n.e), "Status: ERROR: radio Z-TVN-15000 settings are still being read, nothing sent");
  QTest::qWait(30);
  EXPECT_TRUE(n.e.put_transfers.empty());
  n.e.cancel_get_configs();

  a->flags |= RS_REBOOTING;
  n.e.reboot_radios = {a};
  n.e.menu_send_settings_to_selected_radios_action();
  EXPECT_EQ(status_of(n.e), "Status: ERROR: radio Z-TVN-15000 is still restarting, nothing sent");
  QTest::qWait(30);
  EXPECT_TRUE(n.e.put_transfers.empty());
  n.e.cancel_reboot();
  EXPECT_FALSE(a->flags & RS_REBOOTING);

  // Opening the network fetches what is missing, but not over an edit.
  a->flags = (a->flags & ~RS_HAVE_CONFIG) | RS_CHANGED;
  b->flags &= ~RS_HAVE_CONFIG;
  n.e._network_get_configs_add({a, b}, false);
  QTRY_COMPARE(n.e.get_transfers.size(), 1u);
  EXPECT_EQ(n.e.get_transfers[0]->user, b);
  EXPECT_TRUE(a->flags & RS_CHANGED);
  n.e.cancel_get_configs();
}

// A send cancelled after its first radio's transfer ended, before the step that follows it: that
// radio keeps its success and loses its changed mark at its restart; a radio never reached keeps
// its flags and stays out of the reboot wait.
TEST(BatchesQueue, ACancelledSendKeepsTheOutcomeOfAnEndedTransfer) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  orvane::conninfo_t conn;
  const uint8_t body[4] = {1, 2, 3, 4};
  for (radio_t* r : {a, b}) {
    r->flags |= RS_CHANGED | RS_DISCOVERED;
    r->flags_queued = r->flags;
    auto* t = new orvane::discover_put_config(conn, body, sizeof body, false, false);
    t->user = r;
    t->sink = n.e.transfer_sink();
    n.e.put_transfers.push_back(t);
  }
  n.e.put_transfers[0]->done = true;
  n.e.put_batch_running = true;
  n.e.busy_kind = 2;
  n.e.cancel_put_configs();
  EXPECT_EQ(n.e.reboot_radios, std::vector<radio_t*>{a});
  EXPECT_EQ(a->flags & (RS_SEND_FLAGS | RS_REBOOTING), RS_CONFIG_SENDING_SUCCESS | RS_REBOOTING);
  EXPECT_EQ(b->flags & (RS_SEND_FLAGS | RS_REBOOTING | RS_CHANGED), RS_CHANGED);
  EXPECT_EQ(n.e.busy_kind, 7);
  n.e.radio_add(nm_test::radio_details(15000));
  EXPECT_EQ(a->flags & (RS_CHANGED | RS_REBOOTING | RS_CONFIG_SENDING_SUCCESS), 0u);
  n.e.cancel_reboot();
  EXPECT_EQ(n.e.busy_kind, 0);
}

// When one batch, phase or wait ends, the busy state is that of what still runs.
TEST(BatchesQueue, TheBusyStateOfWhatStillRuns) {
  net n;
  radio_t* a = n.add(15000);
  orvane::conninfo_t conn;
  struct row_t {
    bool discovering, getting, rebooting;
    int busy;
  };
  const row_t rows[] = {
      {false, false, false, 0}, {false, false, true, 7}, {false, true, true, 1}, {true, true, true, 6}};
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.busy);
    if (row.discovering) n.e.discover_radios = {a};
    if (row.getting) n.e.get_transfers.push_back(waiting_get(n.e, a, conn));
    if (row.rebooting) n.e.reboot_radios = {a};
    n.e.busy_kind = 4;
    n.e.busy_settle();
    EXPECT_EQ(n.e.busy_kind, row.busy);
    n.e.discover_radios.clear();
    n.e.reboot_radios.clear();
    n.e.cancel_get_configs();
    EXPECT_EQ(n.e.busy_kind, 0);
  }
}

TEST(BatchesMenus, TheItemsRunTheBatches) {
  net n;
  radio_t* a = n.add(15000);
  n.select({a});
  QMenu m;
  n.e.menu_radio(m);
  QAction* get = nullptr;
  for (QAction* x : m.actions())
    if (x->text() == "Get Selected Radio(s) Settings") get = x;
  ASSERT_TRUE(get && get->isEnabled());
  get->trigger();
  // The radio was never discovered: the batch waits for it.
  EXPECT_EQ(n.e.busy_kind, 6);
  EXPECT_EQ(n.e.discover_radios, std::vector<radio_t*>{a});
  n.e.cancel_discovery();
}

}  // namespace
