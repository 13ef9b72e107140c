// Screenshots of a monitored network with its link labels and of a firmware batch in progress,
// written to /tmp for a look.
#include <gtest/gtest.h>

#include "../nm_net_fixture.h"

#include <QCoreApplication>
#include <QTest>

namespace {

using nm_test::net;

// Feeds made-up peer lists to an editor holding two linked radios, then saves one picture of its
// window as monitored and one with a firmware batch showing. The lists go in through
// peerinfos_add, while the batch is only painted: its busy state, progress values and radio flags
// are set by hand, and no update is started.
orvane::peer_record_t record_of(int serial, int8_t rssi, uint16_t rate, uint32_t kind) {
  orvane::peer_record_t p;
  p.mac = nm_test::wlan0_value(serial);
  p.rssi = rssi;
  p.rate = rate;
  p.connected = 1;
  p.state = 3;
  p.list_type = kind;
  return p;
}

// The list carries the address of the radio that reports it, which decides where it is stored; its
// single record carries the address of the peer that was heard.
void store(frm_network& e, int serial, int peer, uint32_t kind, int8_t rssi) {
  orvane::peer_list_t list;
  list.mac = nm_test::wlan0_value(serial);
  list.list_type = kind;
  list.records = {record_of(peer, rssi, 650, kind)};
  e.peerinfos_add(&list);
}

TEST(Screens, MonitoredNetworkAndFirmwareBatch) {
  net n;
  radio_t* a = n.add(15010, {15014});
  radio_t* b = n.add(15014, {15010});
  ASSERT_NE(n.link_between(a, b), nullptr);
  n.e.resize(800, 591);
  n.e.show();
  QVERIFY(QTest::qWaitForWindowExposed(&n.e));
  n.e.scroll->scroll_to(static_cast<int>(a->box.x()) - 100, 0);
  n.e.monitoring = true;
  // Both directions of the link get a list of each kind, with -48 on one side and -55 on the other
  // so the two ends can be told apart.
  for (uint32_t kind : {1u, 2u, 4u, 6u}) {
    store(n.e, 15010, 15014, kind, -48);
    store(n.e, 15014, 15010, kind, -55);
  }
  EXPECT_FALSE(a->peerinfo_kind1.empty());
  EXPECT_FALSE(b->peerinfo_kind6.empty());
  QCoreApplication::processEvents();
  n.e.update();
  QTest::qWait(50);
  EXPECT_TRUE(n.e.grab().save("/tmp/nm_ops_monitor.png"));

  n.e.monitoring = false;
  n.e.busy_kind = 3;
  n.e.progress_swupdate.text = "Updating Radio(s) (1 of 2)";
  n.e.progress_swupdate.fraction = 0.5;
  n.e.progress_swupdate.text2 = "TVN-15014";
  n.e.progress_swupdate.fraction2 = 0.3;
  a->flags |= RS_SOFTWARE_UPDATE_SUCCESS | RS_REBOOTING;
  b->flags |= RS_SOFTWARE_UPDATE;
  // The flags were changed directly, so both radios are marked for repainting by hand before the
  // refresh.
  a->repaint = b->repaint = true;
  n.e.start_refresh();
  QTest::qWait(50);
  EXPECT_TRUE(n.e.grab().save("/tmp/nm_ops_firmware.png"));
  n.e.busy_kind = 0;
  n.e.hide();
}

}  // namespace
