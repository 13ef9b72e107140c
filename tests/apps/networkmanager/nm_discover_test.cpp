// The discovery phase before a batch and the reboot wait, with the editor's send function counted.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/estatusbar.h"
#include "nm_net_fixture.h"

namespace {

// An editor with two radios whose broadcasts are counted, polling every 10 ms.
struct polled {
  nm_test::net n;
  int sent = 0;
  radio_t* a;
  radio_t* b;
  polled() {
    n.e.when_send = [this](orvane::conninfo_t* c, orvane::epacket* p) {
      EXPECT_EQ(c, nullptr);  // broadcast
      EXPECT_EQ(p->data[6], 0x01);
      ++sent;
    };
    a = n.add(15000);
    b = n.add(15001);
    n.e.discover_poll_ms = 10;
    n.e.reboot_poll_ms = 10;
  }
};

TEST(DiscoveryPhase, QueueRulesAndAnEmptyQueue) {
  nm_test::net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  radio_t* c = n.add(15002);
  b->flags |= RS_DISCOVERED;
  c->flags |= RS_DUMMY;
  n.e._discover_queue_add({a, b, c, a});
  EXPECT_EQ(n.e.discover_radios, (std::vector<radio_t*>{a, a}));  // no duplicate check
  n.e.discover_radios.clear();
  int done = 0;
  EXPECT_FALSE(n.e._discover_run([&] { ++done; }));
  EXPECT_EQ(done, 0);  // posted after 1 ms
  QTRY_COMPARE(done, 1);
  EXPECT_EQ(n.e.busy_kind, 0);
}

TEST(DiscoveryPhase, AnsweredRadiosEndThePhaseAndRunTheBatch) {
  polled t;
  auto& n = t.n;
  radio_t *a = t.a, *b = t.b;
  n.e._discover_queue_add({a, b});
  int done = 0;
  ASSERT_TRUE(n.e._discover_run([&] { ++done; }));
  EXPECT_EQ(n.e.busy_kind, 6);
  QTRY_VERIFY(t.sent >= 2);  // requests go out while radios are missing
  a->flags |= RS_DISCOVERED;
  b->flags |= RS_DISCOVERED;
  QTRY_COMPARE(done, 1);  // the poll ends it even when nothing paints the box
  EXPECT_EQ(n.e.busy_kind, 0);
  EXPECT_TRUE(n.e.discover_radios.empty());
  QTest::qWait(30);
  EXPECT_EQ(done, 1);  // once
}

TEST(DiscoveryPhase, ATimeOutDropsTheBatchWithAMessageButAPlainDiscoverIsQuiet) {
  polled t;
  auto& n = t.n;
  radio_t *a = t.a, *b = t.b;
  n.e.discover_duration_ms = 150;
  b->flags |= RS_DISCOVERED;
  n.e._discover_queue_add({a, b});
  n.e.discover_radios.push_back(b);
  int done = 0;
  ASSERT_TRUE(n.e._discover_run([&] { ++done; }));
  QTRY_COMPARE(n.e.busy_kind, 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(), "Status: ERROR: Discovering Radio(s): timeout (1 of 2)");
  n.e.status_set("idle");
  n.e.menu_discover_action();  // every radio, discovered or not
  EXPECT_FALSE(a->flags & RS_DISCOVERED);
  EXPECT_FALSE(b->flags & RS_DISCOVERED);
  EXPECT_EQ(n.e.discover_radios.size(), 2u);
  QTRY_COMPARE(n.e.busy_kind, 0);
  EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(), "Status: idle");
}

TEST(RebootWait, BroadcastsUntilEveryRadioAnsweredAgain) {
  polled t;
  auto& n = t.n;
  radio_t *a = t.a, *b = t.b;
  a->flags |= RS_REBOOTING;
  n.e.reboot_radios = {a, b};
  n.e._reboot_wait_start();
  EXPECT_EQ(n.e.busy_kind, 7);
  EXPECT_EQ(n.e.box_rebooting.text, "Rebooting Radio(s) (1 of 2)");
  EXPECT_DOUBLE_EQ(n.e.box_rebooting.fraction, 0.5);
  QTRY_VERIFY(t.sent >= 2);
  // The radio answers a discovery again: radio_add clears its reboot mark.
  n.e.radio_add(nm_test::radio_details(15000));
  EXPECT_FALSE(a->flags & RS_REBOOTING);
  QTRY_COMPARE(n.e.busy_kind, 0);
  EXPECT_TRUE(n.e.reboot_radios.empty());
}

}  // namespace
