// The link labels of a monitored network: a configured link and the peer-information line of the
// same two radios both put a label near each end, at the places the label geometry gives, so the
// smaller peer-information label lies over the configured link's one.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "editor/diagram.h"
#include "nm_net_fixture.h"

namespace {

using nm_test::net;

orvane::peer_list_t list_of(int serial, int peer, uint32_t kind, int8_t rssi, uint8_t state) {
  orvane::peer_record_t p;
  p.mac = nm_test::wlan0_value(peer);
  p.rssi = rssi;
  p.rate = 650;
  p.connected = 1;
  p.state = state;
  p.list_type = kind;
  orvane::peer_list_t list;
  list.mac = nm_test::wlan0_value(serial);
  list.list_type = kind;
  list.records = {p};
  return list;
}

bool near(QColor got, QColor want) {
  return std::abs(got.red() - want.red()) < 60 && std::abs(got.green() - want.green()) < 60 &&
         std::abs(got.blue() - want.blue()) < 60;
}

struct monitored {
  net n;
  radio_t* a = n.add(15010, {15014});
  radio_t* b = n.add(15014, {15010});
  monitored() {
    a->box.moveTopLeft(QPointF(100, 100));
    b->box.moveTopLeft(QPointF(500, 300));
    n.e.monitoring = true;
  }
  void store(uint32_t kind, uint8_t state) {
    for (auto [from, to] : {std::pair{15010, 15014}, std::pair{15014, 15010}}) {
      const orvane::peer_list_t l = list_of(from, to, kind, static_cast<int8_t>(-40 - from % 100), state);
      n.e.peerinfos_add(&l);
    }
  }
  QImage draw() {
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    n.e.draw_network(p, 0, 0, true, false, QColor(255, 255, 255));
    return img;
  }
};

TEST(DriveLabels, GeometryOfTheTwoEnds) {
  // The anchors of A at (100, 100) and B at (500, 300): A's right port (173, 163), B's left (516, 363).
  const label_geometry_t linked = label_geometry({173, 163}, {516, 363}, 0, 0, 24);
  EXPECT_EQ(linked.end_a, QPoint(200, 189));
  EXPECT_EQ(linked.end_b, QPoint(370, 289));
  EXPECT_EQ(linked.middle, QPoint(286, 239));
  const label_geometry_t reported = label_geometry({173, 163}, {516, 363}, 0, 0, 19);
  EXPECT_EQ(reported.end_a, QPoint(200, 194));
  EXPECT_EQ(reported.end_b, QPoint(370, 294));
  // The same line seen from B: each label stays near its own radio.
  const label_geometry_t back = label_geometry({516, 363}, {173, 163}, 0, 0, 19);
  EXPECT_EQ(back.end_a, reported.end_b);
  EXPECT_EQ(back.end_b, reported.end_a);
}

// The configured link's labels (black, 115 x 49, 24 up) and the peer-information line's (red,
// 115 x 38, 19 up) at the same ends, the second drawn over the first.
TEST(DriveLabels, ConfiguredAndReportedLabelsShareTheEnds) {
  monitored m;
  ASSERT_EQ(m.n.e.peerlinks.size(), 1u);
  m.store(4, 3);
  const QImage only_link = m.draw();
  only_link.save("/tmp/nm_drive_labels_link.png");
  // Kind 4 lists alone draw no peer-information line: only the configured link's labels.
  for (QPoint end : {QPoint(200, 189), QPoint(370, 289)}) {
    EXPECT_TRUE(near(only_link.pixelColor(end + QPoint(57, 0)), Qt::black)) << end.x();
    EXPECT_TRUE(near(only_link.pixelColor(end + QPoint(57, 49)), Qt::black)) << end.x();
    EXPECT_TRUE(near(only_link.pixelColor(end + QPoint(100, 40)), QColor(200, 255, 200))) << end.x();
  }
  m.store(1, 3);
  const QImage both = m.draw();
  both.save("/tmp/nm_drive_labels_both.png");
  for (QPoint end : {QPoint(200, 189), QPoint(370, 289)}) {
    EXPECT_TRUE(near(both.pixelColor(end + QPoint(57, 0)), Qt::black)) << end.x();   // link box, top
    EXPECT_TRUE(near(both.pixelColor(end + QPoint(57, 5)), Qt::red)) << end.x();     // reported box, top
    EXPECT_TRUE(near(both.pixelColor(end + QPoint(57, 43)), Qt::red)) << end.x();    // reported box, bottom
    EXPECT_TRUE(near(both.pixelColor(end + QPoint(57, 49)), Qt::black)) << end.x();  // link box, bottom
  }
}

TEST(DriveLabels, AMonitoredNetworkOnTheWindow) {
  monitored m;
  m.store(4, 3);
  m.store(1, 3);
  m.n.e.resize(800, 600);
  m.n.e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.n.e));
  m.n.e.scroll->scroll_to(0, 0);
  QTest::qWait(30);
  EXPECT_TRUE(m.n.e.grab().save("/tmp/nm_drive_labels_window.png"));
  m.n.e.hide();
}

}  // namespace
