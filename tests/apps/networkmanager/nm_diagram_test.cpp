// The network diagram: picture sizes, colours, ports, labels, anchors, clipping, link records, the
// status boxes, and pixel checks and screenshots of painted networks.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "editor/diagram.h"
#include "nm_net_fixture.h"

namespace {

using nm_test::net;

// The whole-number cases cannot show the rounding, so two odd factors do: at 1.333 the width
// 119.97 becomes 120 and the height 173.29 becomes 174, and at 1.0001 the width 90.009 stays 90
// while 130.013 becomes 131. The width goes to the nearest pixel and the height up to the next
// one.
TEST(RadioPicture, SizeRule) {
  const QSizeF box(90, 130);
  EXPECT_EQ(radio_t::picture_size(box, 2.0), QSize(180, 260));
  EXPECT_EQ(radio_t::picture_size(box, 1.333), QSize(120, 174));
  EXPECT_EQ(radio_t::picture_size(box, 1.0001), QSize(90, 131));
  EXPECT_EQ(radio_t::picture_size(box, 1.0), QSize(90, 130));
}

// Each row sets flags on a fresh radio and reads both colours. The fill depends on whether the
// radio is discovered or a dummy, while the border ranks the flags against each other, so the rows
// that combine flags are the ones that hold the order of the checks.
TEST(RadioPicture, FillAndBorderColours) {
  struct row {
    uint32_t flags;
    bool active;
    QColor fill, border;
  };
  const QColor white(255, 255, 255), cream(255, 250, 205);
  // Read the rows in groups: adding RS_CHANGED turns the blue border yellow, and adding
  // RS_BROKEN_LINK to that turns it grey, although the same flag alone gives red. Sending together
  // with receiving is cyan until RS_REBOOTING makes it black, and a success mark beats the sending
  // mark. The last row loads no configuration, which changes the border but not the fill.
  const std::vector<row> rows = {
      {0, true, cream, QColor(0, 0, 255)},
      {RS_DISCOVERED, true, white, QColor(0, 0, 255)},
      {RS_DUMMY, true, white, QColor(0, 0, 255)},
      {RS_DISCOVERED | RS_CHANGED, true, white, QColor(255, 255, 0)},
      {RS_DISCOVERED | RS_CHANGED | RS_BROKEN_LINK, true, white, QColor(0xC0, 0xC0, 0xC0)},
      {RS_BROKEN_LINK, true, cream, QColor(255, 0, 0)},
      {RS_CONFIG_SENDING | RS_CONFIG_RECEIVING, true, cream, QColor(0, 255, 255)},
      {RS_CONFIG_SENDING | RS_CONFIG_RECEIVING | RS_REBOOTING, true, cream, QColor(0, 0, 0)},
      {RS_CONFIG_SENDING, true, cream, QColor(255, 200, 0)},
      {RS_CONFIG_SENDING_SUCCESS | RS_CONFIG_SENDING, true, cream, QColor(0, 255, 0)},
      {RS_SOFTWARE_UPDATE, true, cream, QColor(255, 0, 255)},
      {RS_DISCOVERED, false, white, QColor(255, 0, 255)},
  };
  for (const row& c : rows) {
    // The braces matter: with parentheses, radio_t r(QImage()) would declare a function instead of
    // a radio.
    radio_t r{QImage()};
    r.details.reset(nm_test::radio_details(15000));
    if (c.active) {
      ASSERT_TRUE(r.config_load_schema("AP_BRIDGE"));
    }
    r.flags = c.flags;
    EXPECT_EQ(r.fill_color(), c.fill) << std::hex << c.flags;
    EXPECT_EQ(r.border_color(), c.border) << std::hex << c.flags;
  }
  radio_t r{QImage()};
  r.flags = RS_DISCOVERED;
  // A grey page darkens both colours. White becomes 140 in each channel and the blue border goes
  // from 255 to 140, while channels at 0 stay 0.
  r.paper = QColor(140, 140, 140);
  // The comma operator puts both steps into one assertion: the details are set first, then the
  // schema is loaded, and only the result of the load is tested.
  ASSERT_TRUE((r.details.reset(nm_test::radio_details(15000)), r.config_load_schema("AP_BRIDGE")));
  EXPECT_EQ(r.fill_color(), QColor(140, 140, 140));
  EXPECT_EQ(r.border_color(), QColor(0, 0, 140));
}

// The ports sit at (16, 63) and (73, 63) inside the box. Both exist only on a radio whose mode is
// an access point mode, so the same point misses on the station radio.
TEST(RadioPicture, PortsHitOnAccessPointsOnly) {
  radio_t ap{QImage()}, sta{QImage()};
  ap.details.reset(nm_test::radio_details(15000, "AP_BRIDGE"));
  sta.details.reset(nm_test::radio_details(15001, "STA_BRIDGE"));
  EXPECT_TRUE(ap.port_hit(16, 63));
  EXPECT_TRUE(ap.port_hit(73, 63));
  // This point is 9 units from the port on both axes and still hits; the next check is 10 units
  // off on both and misses. Changing the comparison to closed bounds would break that second
  // check.
  EXPECT_TRUE(ap.port_hit(7, 54));     // the square grows the port by half the hit size
  EXPECT_FALSE(ap.port_hit(6, 53));    // open bounds
  EXPECT_FALSE(ap.port_hit(45, 63));
  EXPECT_FALSE(sta.port_hit(16, 63));
  // The details still say AP_BRIDGE here, so the miss below can only come from the loaded
  // STA_BRIDGE configuration. The flag is set by hand because the mode is taken from the
  // configuration only when RS_HAVE_CONFIG is on.
  ASSERT_TRUE(ap.config_load_schema("STA_BRIDGE"));
  ap.flags |= RS_HAVE_CONFIG;          // the configuration decides once there is one
  EXPECT_FALSE(ap.port_hit(16, 63));
}

// The lookups need an exact match. A trailing space makes the name unknown and it comes back
// unchanged, while an unknown or lower-case mode has no label lines at all.
TEST(DiagramTexts, ModeNamesAndLines) {
  EXPECT_EQ(mode_display_name("AP_BRIDGE"), "AP Bridge");
  EXPECT_EQ(mode_display_name("STA_WIREPONT"), "Wirepoint");
  EXPECT_EQ(mode_display_name("AP_BRIDGE "), "AP_BRIDGE ");
  EXPECT_EQ(mode_label_lines("AP_VDLINK"), (std::vector<std::string>{"Vintro", "Direct Link"}));
  EXPECT_EQ(mode_label_lines("STA_WIREPONT"), (std::vector<std::string>{"Wire", "point"}));
  EXPECT_EQ(mode_label_lines("AP_ROUTE"), (std::vector<std::string>{"AP Router"}));
  EXPECT_TRUE(mode_label_lines("ap_bridge").empty());
  // After the H:: prefix come hex bytes split by colons: 61, 62 and 7a are a, b and z. A group
  // that is not hex is dropped and decoding goes on, so 61:zz:63 gives ac. Text with neither
  // prefix gives an empty string.
  EXPECT_EQ(config_text_decode("H::61:62:7a"), "abz");
  EXPECT_EQ(config_text_decode("H::61:zz:63"), "ac");
  EXPECT_EQ(config_text_decode("T::plant"), "plant");
  EXPECT_EQ(config_text_decode("plant"), "");
}

TEST(DiagramTexts, AddressRowsByMode) {
  radio_t r{QImage()};
  r.details.reset(nm_test::radio_details(15234));
  // No configuration is loaded yet, so there is no address to show; the same call gives one
  // further down.
  EXPECT_EQ(radio_wired_ip_text(&r, "AP_BRIDGE"), "N/A");
  ASSERT_TRUE(r.config_load_schema("STA_MASQ"));
  EXPECT_EQ(radio_wired_ip_text(&r, "STA_MASQ"), radio_config_get(&r, "br1_IPADDR"));
  EXPECT_EQ(radio_wireless_ip_text(&r, "STA_MASQ"), "172.17.8.134");
  // The mode passed in chooses which address is read, not the mode of the loaded schema: this
  // radio still holds STA_MASQ, yet asking for AP_BRIDGE gives a different wired address than
  // asking for STA_MASQ.
  EXPECT_EQ(radio_wired_ip_text(&r, "AP_BRIDGE"), "172.16.8.134");
  EXPECT_EQ(radio_wireless_ip_text(&r, "ETHONLY"), "N/A");
  EXPECT_EQ(radio_wired_ip_text(&r, "ETHONLY"), "172.16.8.134");  // a k63a radio: br0
  EXPECT_EQ(radio_wired_ip_text(&r, "ONDRALUX"), "0.0.0.0");
  EXPECT_EQ(radio_wired_ip_text(&r, "OTHER"), "N/A");
}

// The rows cover a line through both sides, one wholly above, one wholly inside that must stay
// unchanged, a vertical one whose x difference is zero, and one wholly to the left. The zeros in
// the rejected rows are fillers and are not compared.
TEST(DiagramGeometry, ClipLineToRect) {
  struct row {
    double x0, y0, x1, y1;
    bool inside;
    double ex0, ey0, ex1, ey1;
  };
  const QRectF rect(0, 0, 20, 10);
  for (const row& c : std::vector<row>{{-10, 5, 30, 5, true, 0, 5, 20, 5},
                                       {-5, -5, 30, -1, false, 0, 0, 0, 0},
                                       {5, 5, 6, 6, true, 5, 5, 6, 6},
                                       {10, -10, 10, 20, true, 10, 0, 10, 10},
                                       {-10, -10, -1, 20, false, 0, 0, 0, 0}}) {
    // The function moves the end points in place, so it gets copies and the row keeps its input
    // for the failure text.
    double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    EXPECT_EQ(clip_line_to_rect(rect, x0, y0, x1, y1), c.inside) << c.x0 << "," << c.y0;
    if (c.inside) {
      EXPECT_DOUBLE_EQ(x0, c.ex0);
      EXPECT_DOUBLE_EQ(y0, c.ey0);
      EXPECT_DOUBLE_EQ(x1, c.ex1);
      EXPECT_DOUBLE_EQ(y1, c.ey1);
    }
  }
}

TEST(DiagramGeometry, AnchorsAndLabels) {
  radio_t a{QImage()}, b{QImage()};
  a.box.moveTo(0, 0);
  b.box.moveTo(0, 500);  // straight below: left and right pairs are equally far
  // Left to left and right to right are both 500 apart here. The left pair must win the tie,
  // otherwise the line would leave from another port than expected.
  anchor_pair_t p = closest_anchor_pair(&a, &b);
  EXPECT_EQ(p.p, QPointF(16, 63));
  EXPECT_EQ(p.q, QPointF(16, 563));
  b.box.moveTo(300, 0);
  // Now the right port of a at 73 and the left port of b at 316 are closest, 243 apart.
  p = closest_anchor_pair(&a, &b);
  EXPECT_EQ(p.p, QPointF(73, 63));
  EXPECT_EQ(p.q, QPointF(316, 63));
  // The labels lie at a quarter, half and three quarters of the line, each shifted 58 left and 24
  // up. For the middle that is (200, 150) moved to (142, 126), and for the end near a (150, 125)
  // moved to (92, 101).
  const label_geometry_t g = label_geometry(QPoint(100, 100), QPoint(300, 200), 0, 0, 24);
  EXPECT_EQ(g.middle, QPoint(100 + 100 - 58, 100 + 50 - 24));
  EXPECT_EQ(g.end_a, QPoint(100 + 50 - 58, 100 + 25 - 24));
  EXPECT_EQ(g.end_b, QPoint(100 + 150 - 58, 100 + 75 - 24));
}

// A link is solid only when both ends are in state 3 and no dash is forced. The same record is
// reused, so each call must overwrite the dash and fills left by the call before.
TEST(LinkRecords, PortStatesAndLabelTexts) {
  link_draw_t d;
  d.a.state = 3;
  d.b.state = 2;
  d.apply_port_states(QColor(1, 2, 3));
  EXPECT_EQ(d.dash, "4");
  EXPECT_EQ(d.a.fill, QColor(200, 255, 200));
  EXPECT_EQ(d.b.fill, QColor(255, 200, 0));
  d.b.state = 3;
  d.apply_port_states(QColor(1, 2, 3));
  EXPECT_EQ(d.dash, "");
  // Both ends are still in state 3, so the dash that returns comes from forced_dash alone.
  d.forced_dash = true;
  d.apply_port_states(QColor(1, 2, 3));
  EXPECT_EQ(d.dash, "4");
  d.a.state = 0;
  d.forced_dash = false;
  d.apply_port_states(QColor(1, 2, 3));
  EXPECT_EQ(d.a.fill, QColor(255, 100, 100));
  for (const auto& [width, text] : std::vector<std::pair<int, std::string>>{
           {5, "RATE: 3.8 Mbps"}, {10, "RATE: 15.0 Mbps"}, {20, "RATE: 30.0 Mbps"}})
    EXPECT_EQ(link_label_lines(4, -60, 1, 3, 30.0f, width)[1], text) << width;
  // The rate shrinks with the width given last: 20 keeps the 30.0, 10 halves it, and 5 leaves an
  // eighth, 3.75, printed as 3.8. State 7 has no name, so the last line falls back to NA.
  EXPECT_EQ(link_label_lines(4, -60, 1, 7, 30.0f, 20),
            (std::vector<std::string>{"RSSI: -60 dBm", "RATE: 30.0 Mbps", "CONNECTED: Y", "NA"}));
  // The first argument selects the set of lines: 4 yields a CONNECTED line, 1 an ASSOCIATED line,
  // and 2 only two lines.
  EXPECT_EQ(link_label_lines(1, 127, 0, 0, 0, 0)[2], "ASSOCIATED: N");
  EXPECT_EQ(link_label_lines(2, 127, 0, 0, 0, 0).size(), 2u);
}

TEST(StatusBoxes, CancelHitAndPlacement) {
  canvas_box_t b;
  b.x = 200;
  b.y = 100;
  // The button goes 155 right of and 35 below the box corner, so x 200 gives 355 and y 100 gives
  // 135.
  b.place_button();
  EXPECT_EQ(b.button_x, 355);
  EXPECT_EQ(b.button_y, 135);
  b.armed = true;
  b.button_look = 2;
  // A hit also disarms the button and resets its look, so a caller needs no second step after a
  // cancel.
  EXPECT_TRUE(b.cancel_hit(QPoint(355, 135)));  // the top-left pixel
  EXPECT_FALSE(b.armed);
  EXPECT_EQ(b.button_look, 0);
  EXPECT_FALSE(b.cancel_hit(QPoint(445, 140)));  // just right of the button
  // The button covers x 355 to 444 and y 135 to 159, so this is its bottom-right pixel and 445
  // above was the first column outside.
  EXPECT_TRUE(b.cancel_hit(QPoint(444, 159)));
  // With no width the button covers no pixel, so even its own corner stops hitting.
  b.button_width = 0;
  EXPECT_FALSE(b.cancel_hit(QPoint(355, 135)));
}

// ---------------------------------------------------------------- painted pixels

QImage paint_of(frm_network& e, QSize size = QSize(800, 560)) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory. Without the fill the checks that look for untouched
  // white pixels would read garbage.
  img.fill(Qt::white);
  QPainter p(&img);
  e.Paint(p);
  return img;
}

// The area is cut to the image first, and both ends of a QRect are inclusive, hence the <= in the
// loops. An area entirely outside the image gives false, so a check that expects nothing to be
// found must name an area that is really on the page.
bool any_pixel(const QImage& img, QRect area, const std::function<bool(QColor)>& want) {
  for (int y = std::max(0, area.top()); y <= std::min(img.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(img.width() - 1, area.right()); ++x)
      if (want(img.pixelColor(x, y))) return true;
  return false;
}

TEST(DiagramPainting, EmptyNetworkAndTheMonitoringBadge) {
  frm_network e(nullptr, nullptr);
  QImage img = paint_of(e);
  EXPECT_FALSE(any_pixel(img, img.rect(), [](QColor c) { return c != QColor(255, 255, 255); }));
  e.monitoring = true;
  img = paint_of(e);
  EXPECT_TRUE(any_pixel(img, QRect(20, 5, 100, 15), [](QColor c) { return c.red() > 200 && c.green() < 80; }));
  e.monitoring = false;
  // The kind is set directly and no transfer runs, so the grey page depends on busy_kind alone.
  e.busy_kind = 4;
  img = paint_of(e);
  EXPECT_EQ(img.pixelColor(5, 5), QColor(140, 140, 140));  // a batch greys the page
}

TEST(DiagramPainting, ZoomAndScrollPlaceTheRadio) {
  net n;
  radio_t* r = n.add(15000);
  r->box.moveTo(150, 80);
  n.e.zoom = 2.0;
  // Scroll positions are canvas units, not pixels. The box at (150, 80) therefore lands at (150 -
  // 100) * 2 = 100 and (80 - 50) * 2 = 60 on the page.
  n.e.scroll->scroll_to(100, 50);
  const QImage img = paint_of(n.e, n.e.scroll->page());
  EXPECT_EQ(r->scale, 2.0);
  EXPECT_EQ(r->picture.size(), QSize(180, 260));
  // The body frame starts 10 pixels (5 units) inside the picture at (100, 60).
  EXPECT_TRUE(any_pixel(img, QRect(108, 68, 6, 6), [](QColor c) { return c.blue() > 150 && c.red() < 100; }));
  // This area ends at (97, 57), just outside the picture's corner, and so catches a radio painted
  // too far up or left.
  EXPECT_FALSE(any_pixel(img, QRect(90, 50, 8, 8), [](QColor c) { return c != QColor(255, 255, 255); }));
}

TEST(DiagramPainting, LinksAndTheirVisibility) {
  net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  // The view opens in the middle of the canvas. Adding the scroll position to each box makes the
  // numbers that follow page pixels.
  const int sx = n.e.scroll->x(), sy = n.e.scroll->y();
  a->box.moveTo(sx + 100, sy + 100);
  b->box.moveTo(sx + 400, sy + 100);
  QImage img = paint_of(n.e, n.e.scroll->page());
  // A black link between the right port of a and the left port of b (y = 163).
  EXPECT_TRUE(any_pixel(img, QRect(250, 160, 10, 6), [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; }));
  // The link stays in the list but is not painted while its interface is wlan1; setting wlan0
  // again brings it back for the selection check, where it turns cyan.
  n.e.peerlinks[0]->iface = "wlan1";
  img = paint_of(n.e, n.e.scroll->page());
  EXPECT_FALSE(any_pixel(img, QRect(250, 160, 10, 6), [](QColor c) { return c.red() < 60; }));
  n.e.peerlinks[0]->iface = "wlan0";
  n.e.peerlinks[0]->flags |= PEERLINK_SELECTED;
  img = paint_of(n.e, n.e.scroll->page());
  EXPECT_TRUE(any_pixel(img, QRect(250, 160, 10, 6), [](QColor c) { return c.red() < 60 && c.green() > 200 && c.blue() > 200; }));
}

// Peer reports between two radios: one line for a mutual pair, none without the reverse report.
TEST(DiagramPainting, PeerInformationLinesNeedBothReports) {
  // The radios are added without peers, so no configured link can darken the sampled area and only
  // the reports can draw there.
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  const int sx = n.e.scroll->x(), sy = n.e.scroll->y();
  a->box.moveTo(sx + 100, sy + 300);
  b->box.moveTo(sx + 500, sy + 300);
  auto report = [](uint64_t mac) {
    orvane::peer_record_t r;
    r.mac = mac;
    r.list_type = 2;
    r.state = 3;
    return r;
  };
  // A report names the other radio by the address of its wlan0, which is how the painter finds the
  // second end of the line.
  a->peerinfo_kind2 = {report(nm_test::wlan0_value(15001))};
  const QRect between(300, 360, 20, 6);
  // Every call paints again, because the reports change between the two checks. The ports are at x
  // 173 and 516 and y 363, so the sampled strip lies on the line between them.
  auto drawn = [&] {
    const QImage img = paint_of(n.e, n.e.scroll->page());
    return any_pixel(img, between, [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; });
  };
  EXPECT_FALSE(drawn());  // b never reported a
  b->peerinfo_kind2 = {report(nm_test::wlan0_value(15000))};
  EXPECT_TRUE(drawn());
  // Both ends forwarding: a solid black line with a label box at each end.
  const QImage img = paint_of(n.e, n.e.scroll->page());
  EXPECT_TRUE(any_pixel(img, QRect(150, 300, 300, 80), [](QColor c) { return c == QColor(200, 255, 200); }));
}

// With monitoring on, configured links take the palette in drawing order: black, red, ... black.
TEST(DiagramPainting, MonitoringLinkColoursCycle) {
  net n;
  std::vector<radio_t*> rs;
  for (int i = 0; i < 11; ++i) {
    std::vector<int> peers;
    if (i > 0) peers.push_back(15000 + i - 1);
    if (i < 10) peers.push_back(15000 + i + 1);
    rs.push_back(n.add(15000 + i, peers));
  }
  // Alternate radios sit 300 lower. Those in the same row are then 100 apart, more than the 90 of
  // a box, and every link runs diagonally through open space.
  for (int i = 0; i < 11; ++i) rs[i]->box.moveTo(n.e.scroll->x() + 10 + i * 50, n.e.scroll->y() + 20 + (i % 2) * 300);
  n.e._update_links();
  // Neighbours name each other, yet each pair gives a single link: 11 radios in a chain make 10.
  ASSERT_EQ(n.e.peerlinks.size(), 10u);
  n.e.monitoring = true;
  const QImage img = paint_of(n.e, n.e.scroll->page());
  // The painter walks the links from the last of the list; the label boxes sit off the lines' ends.
  auto colour_on = [&](peerlink_t* l, auto want) {
    const anchor_pair_t a = closest_anchor_pair(l->radio1, l->radio2);
    // Some stretch of the line is clear of the label boxes.
    for (double f = 0.3; f <= 0.7; f += 0.01) {
      // The point is computed in canvas units, then moved by the scroll position and scaled, the
      // same mapping that places the radios on the page.
      const QPointF at = (a.p + (a.q - a.p) * f - QPointF(n.e.scroll->x(), n.e.scroll->y())) * n.e.zoom;
      if (any_pixel(img, QRect(at.toPoint() - QPoint(1, 1), QSize(3, 3)), want)) return true;
    }
    return false;
  };
  // The k-th link drawn takes palette entry k modulo nine: black, red, ..., and black again.
  const auto& links = n.e.peerlinks;
  // Ten links against nine colours make the wrap visible: the link at k = 9, the first of the
  // list, is drawn last and takes entry 0 again.
  for (std::size_t k = 0; k < links.size(); ++k) {
    const QColor want = n.e.palette[k % n.e.palette.size()];
    EXPECT_TRUE(colour_on(links[links.size() - 1 - k], [&](QColor c) {
      return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
             std::abs(c.blue() - want.blue()) < 40;
    })) << k;
  }
}

TEST(DiagramPainting, CrossAndDummyBorder) {
  net n;
  radio_t* a = n.add(15000);
  const int sx = n.e.scroll->x(), sy = n.e.scroll->y();
  a->box.moveTo(sx + 100, sy + 100);
  // Without RS_HAVE_CONFIG the radio counts as a dummy that has no configuration, which is the
  // state this test expects to be crossed out.
  a->flags = (a->flags | RS_DUMMY) & ~RS_HAVE_CONFIG;
  a->repaint = true;
  const QImage img = paint_of(n.e, n.e.scroll->page());
  // The red cross runs through the body's corners.
  EXPECT_TRUE(any_pixel(img, QRect(108, 108, 6, 6), [](QColor c) { return c.red() > 200 && c.green() < 80; }));
  // The dashed border has gaps along its top side.
  int dash = 0, gap = 0;
  // The row y = 105 is the top edge of the body, 5 units inside the box. Blue pixels belong to
  // dashes and light ones to gaps; blended pixels count as neither. A solid border would leave the
  // gap count at zero.
  for (int x = 110; x < 180; ++x) {
    const QColor c = img.pixelColor(x, 105);
    if (c.red() < 80 && c.blue() > 150) ++dash;
    else if (c.red() > 200) ++gap;
  }
  EXPECT_GT(dash, 10);
  EXPECT_GT(gap, 10);
}

TEST(DiagramPainting, CentredProgressBoxAndItsButton) {
  frm_network e(nullptr, nullptr);
  e.busy_kind = 1;
  e.progress_get.text = "Getting Settings (1 of 2)";
  e.progress_get.fraction = 0.5;
  const QSize page = e.scroll->page();
  const QImage img = paint_of(e, page);
  // The box is 400 by 92, so its corner lies 200 left of and 46 above the page centre. Painting
  // places it, which is why the position is read only after paint_of.
  EXPECT_EQ(e.progress_get.x, page.width() / 2 - 200.0);
  EXPECT_EQ(e.progress_get.y, page.height() / 2 - 46.0);
  const int bx = static_cast<int>(e.progress_get.x) + 10, by = static_cast<int>(e.progress_get.y) + 5;
  EXPECT_EQ(img.pixelColor(bx, by), QColor(0, 0, 255));  // the blue box
  // The bar is half full, and this point near its left end falls inside the filled part.
  EXPECT_EQ(img.pixelColor(static_cast<int>(e.progress_get.x) + 40, static_cast<int>(e.progress_get.y) + 15),
            QColor(255, 200, 0));  // the first half of the bar
}

TEST(DiagramPainting, ExtremeZoomAndManyRadiosDoNotFail) {
  net n;
  radio_t* r = n.add(15000);
  r->box.moveTo(n.e.scroll->x(), n.e.scroll->y());
  // At this zoom the picture would need 9,000,000 by 13,000,000 pixels. The paint must still
  // return, leaving the picture null, and the next paint at a normal zoom must build it again.
  n.e.zoom = 100000.0;
  paint_of(n.e, QSize(200, 200));
  EXPECT_TRUE(r->picture.isNull());
  n.e.zoom = 1.0;
  paint_of(n.e, QSize(200, 200));
  EXPECT_FALSE(r->picture.isNull());
}

// Only the saving of the image is asserted; how it looks is for a person to judge. The flags give
// the radios different borders and fills so that one picture shows many states.
TEST(DiagramPainting, ScreenshotOfANetwork) {
  net n;
  const int sx = n.e.scroll->x(), sy = n.e.scroll->y();
  std::vector<radio_t*> rs;
  for (int i = 0; i < 8; ++i) {
    std::vector<int> peers;
    if (i > 0) peers.push_back(15000 + i - 1);
    if (i < 7) peers.push_back(15000 + i + 1);
    rs.push_back(n.add(15000 + i, peers, i % 3 == 2 ? "STA_BRIDGE" : "AP_BRIDGE"));
  }
  // Four radios go in each row: i % 4 is the column and the whole-number division i / 4 the row.
  for (int i = 0; i < 8; ++i) rs[i]->box.moveTo(sx + 20 + (i % 4) * 190, sy + 20 + (i / 4) * 230);
  rs[0]->flags |= RS_DISCOVERED | RS_SELECTED;
  rs[1]->flags |= RS_DISCOVERED | RS_CHANGED;
  rs[2]->flags |= RS_CONFIG_SENDING;
  rs[3]->flags |= RS_DUMMY;
  rs[4]->flags &= ~RS_HAVE_CONFIG;
  rs[5]->flags |= RS_REBOOTING | RS_CONFIG_SENDING_SUCCESS;
  rs[6]->flags |= RS_DISCOVERED;
  rs[7]->config.set(CFG_DB_ACTIVE, "ADMIN_NICKNAME", "Pump station north gate");
  n.e._update_links();
  n.e.busy_kind = 2;
  n.e.progress_put.text = "Sending Settings (2 of 8)";
  n.e.progress_put.fraction = 0.25;
  n.e.progress_put.text2 = "Radio TVN-15001";
  n.e.progress_put.fraction2 = 0.6;
  n.e.resize(800, 591);
  n.e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&n.e));
  QTest::qWait(30);
  EXPECT_TRUE(n.e.grab().save("/tmp/nm_diagram.png"));
  n.e.hide();
}

}  // namespace
