// Find, Find Next, Origin, the summary rows and the network snapshot.
#include <gtest/gtest.h>

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "controls/estatusbar.h"
#include "editor/diagram.h"
#include "editor/dialogs.h"
#include "nm_net_fixture.h"
#include "shell/prompts.h"

namespace {

using nm_test::net;

// The darkest red, green or blue value inside the rectangle (255 for white only).
int darkest(const QImage& img, const QRect& r) {
  // A rectangle wholly outside the image leaves this at 255, the same as pure white, so a "less
  // than 128" check fails there instead of passing on nothing.
  int least = 255;
  // Clipping keeps pixel() inside the image. QRect's right() and bottom() are the last column and
  // row inside the rectangle, hence the <= in both loops.
  const QRect in = r.intersected(img.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      least = std::min({least, qRed(p), qGreen(p), qBlue(p)});
    }
  return least;
}

// Answers the find dialog without showing it. The destructor clears the one shared opener, so each
// instance sits in its own block: if two overlapped, the first to end would also remove the
// other's answer.
struct find_answer {
  explicit find_answer(int serial, bool ok = true) {
    // The lambda copies serial and ok because it runs later, from the menu action, when the
    // constructor's parameters are gone.
    frm_diag_find_opener().set([=](const find_request&) {
      find_result r;
      r.confirmed = ok;
      r.serial = serial;
      return r;
    });
  }
  ~find_answer() { frm_diag_find_opener().set({}); }
};

TEST(Find, SerialEndingAndEveryCharacterCompared) {
  net n;
  radio_t* a = n.add(15000);
  radio_t* b = n.add(15001);
  // The two serials share the ending 4711 and differ one digit earlier: 04711 against 14711.
  // Searching 4711 fits both and selects a, while 14711 fits b alone.
  a->details->set(RD_SERIAL, "1004711");
  b->details->set(RD_SERIAL, "1014711");
  a->box.moveTo(5000, 5000);
  b->box.moveTo(6000, 6000);
  {
    find_answer f(4711);
    n.e.menu_find_action();
  }
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{a}));
  {
    find_answer f(14711);
    n.e.menu_find_action();
  }
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{b}));
  // The flag on the radio and the radios_selected list must change together. Finding b has to
  // clear a's flag as well as replace the list.
  EXPECT_FALSE(a->flags & RS_SELECTED);
  const QSize page = n.e.scroll->page();
  // Find also scrolls the hit to the middle of the page: 45 is half of a radio's 90 pixel width,
  // so b's centre at 6045 lands half a page from the left edge.
  EXPECT_EQ(n.e.scroll->x(), static_cast<int>(b->box.x() + 45 - page.width() / 2));
  {
    find_answer f(123456789);  // longer than every serial
    n.e.menu_find_action();
  }
  // A search without a hit keeps the earlier selection instead of emptying it.
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{b}));
  {
    find_answer f(4711, false);  // cancelled
    n.e.menu_find_action();
  }
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{b}));
}

TEST(Find, FindNextWrapsAndKeepsLinks) {
  net n;
  std::vector<radio_t*> r;
  // Only the first radio lists a peer, 15001; the other four are added with none.
  for (int i = 0; i < 5; ++i) r.push_back(n.add(15000 + i, i == 0 ? std::vector<int>{15001} : std::vector<int>{}));
  n.e.menu_find_next_action();  // nothing selected: the first
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{r[0]}));
  n.e.menu_find_next_action();
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{r[1]}));
  // From here the test sets the flags by hand and leaves radios_selected alone. Find Next starts
  // from the flags: with 1 and 3 flagged it goes to 2, the one after the first flagged radio, and
  // drops the flag of 3.
  for (radio_t* x : r) x->flags &= ~RS_SELECTED;
  r[1]->flags |= RS_SELECTED;
  r[3]->flags |= RS_SELECTED;
  n.e.menu_find_next_action();
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{r[2]}));
  EXPECT_FALSE(r[3]->flags & RS_SELECTED);
  r[2]->flags &= ~RS_SELECTED;
  r[4]->flags |= RS_SELECTED;
  // Links are selected directly here, since the last check wants their selection to outlive a
  // change of the selected radio.
  n.e.peerlinks_selected = n.e.peerlinks;
  n.e.menu_find_next_action();  // the last wraps to the first
  EXPECT_EQ(n.e.radios_selected, (std::vector<radio_t*>{r[0]}));
  EXPECT_EQ(n.e.peerlinks_selected.size(), n.e.peerlinks.size());
}

TEST(Find, OriginIsTheMiddleOfTheCanvas) {
  frm_network e(nullptr, nullptr);
  // The page size is fixed because the expected offsets depend on it: 15983 + 800 / 2 and 16088 +
  // 591 / 2 (295 in whole numbers) both give 16383, the same canvas point on each axis.
  e.scroll->page_set(QSize(800, 591));
  e.scroll->scroll_to(0, 0);
  e.menu_origin_action();
  EXPECT_EQ(e.scroll->x(), 15983);
  EXPECT_EQ(e.scroll->y(), 16088);
}

TEST(Summary, RowsWithASplitBootLoader) {
  radio_t r{QImage()};
  r.details.reset(nm_test::radio_details(15234));
  // The text is split before the bracket. The first part keeps its trailing space, and the rest
  // gets a row of its own with an empty label, so every later row moves down by one.
  r.details->set(RD_VERSION_BOOTLOADER, "1.2 (abc)");
  ASSERT_TRUE(r.config_load_schema("AP_BRIDGE"));
  auto rows = radio_summary_rows(&r);
  // An assertion rather than an expectation, because the lines below index into the vector.
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Boot Loader:", "1.2 "}));
  EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"", "(abc)"}));
  EXPECT_EQ(rows[4].first, "Model:");
  EXPECT_EQ(rows[5].second, "AP Bridge");
  EXPECT_EQ(rows[10].second, "172.16.8.134");
  // A station keeps the frequency of its details.
  r.details->set(RD_RF_FREQUENCY, "2412");
  ASSERT_TRUE(r.config_reset_active("STA_BRIDGE"));
  rows = radio_summary_rows(&r);
  EXPECT_EQ(rows[5].second, "Station Bridge");
  EXPECT_EQ(rows[9].second, orvane::eradiodetails::rf_frequency_text("K63An", "2412"));
  // Without "active" the mode and addresses are "N/A".
  radio_t bare{QImage()};
  bare.details.reset(nm_test::radio_details(15000));
  rows = radio_summary_rows(&bare);
  // With no split boot loader there are 12 rows, so the mode is at index 4 and the address at 9,
  // where the first radio had them at 5 and 10.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[4].second, "N/A");
  EXPECT_EQ(rows[9].second, "N/A");
}

TEST(Snapshot, FileNameImageAndAFailedWrite) {
  // Month, day, hour, minute and second are padded to two digits.
  EXPECT_EQ(snapshot_file_name(2026, 3, 2, 9, 5, 3), "networkconfig_2026_03_02_09_05_03.png");
  net n;
  const auto g = nm_test::radio_details(15000);
  g->set(RD_RF_SSID, "plant");
  g->set(RD_RF_FREQUENCY, "2437");
  g->set(RD_RF_CHANNEL_WIDTH, "20");
  n.e.network_global_set(g);
  // The test still owns g after handing it to the editor, and frees it here.
  delete g;
  QImage empty = n.e.snapshot_image();
  EXPECT_FALSE(empty.isNull());  // description and logo only
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  a->box.moveTo(1000, 1000);
  b->box.moveTo(1300, 1100);
  const QImage img = n.e.snapshot_image();
  // The boxes span 1300 - 1000 + 90 = 390 pixels and each side adds a margin of 90, giving 570.
  // The height is 100 + 130 = 230 for the boxes plus 40 and 130, giving 400.
  EXPECT_EQ(img.width(), 390 + 2 * (160 / 2 + 10));
  EXPECT_EQ(img.height(), 230 + 40 + 130);
  QTemporaryDir dir;
  std::string asked_title;
  // The handler replaces the file dialog by returning a path. It refers to locals of this test, so
  // it has to be cleared before they go out of scope.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    asked_title = r.title.toStdString();
    return dir.filePath("snap.png");
  });
  n.e.menu_snapshot_action();
  // The band in the title follows from the frequency 2437 and the name from the SSID set above.
  // Only this part of the title is compared.
  EXPECT_NE(asked_title.find("Save Snapshot for 2.4GHz_plant_"), std::string::npos) << asked_title;
  QImage saved(dir.filePath("snap.png"));
  EXPECT_EQ(saved.size(), img.size());
  saved.save("/tmp/nm_snapshot.png");
  // The directory "missing" is never created, so the path cannot be opened for writing and the
  // status bar must name it.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return dir.filePath("missing/snap.png"); });
  n.e.menu_snapshot_action();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(),
            "Status: Failed to write to file: " + dir.filePath("missing/snap.png").toStdString());
  // Radios at opposite corners of the canvas would need gigabytes at full size: the snapshot is
  // made smaller, and says so.
  b->box.moveTo(32000, 32000);
  a->box.moveTo(0, 0);
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return dir.filePath("corners.png"); });
  n.e.menu_snapshot_action();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(),
            "Status: Snapshot saved at 1/4 of full size: the network is too large for one image");
  QImageReader reader(dir.filePath("corners.png"));
  // Zero turns off Qt's limit on the memory one image may take, so reading these 65 million pixels
  // does not depend on its default.
  reader.setAllocationLimit(0);
  const QImage corners = reader.read();
  ASSERT_FALSE(corners.isNull()) << reader.errorString().toStdString();
  const int cw = 32000 + 90 + 2 * (160 / 2 + 10), ch = 32000 + 130 + 40 + 130;
  // The full size is 32270 by 32300. Adding 3 before dividing rounds up: 8067.5 becomes 8068,
  // while 8075 is exact.
  EXPECT_EQ(corners.size(), QSize((cw + 3) / 4, (ch + 3) / 4));
  corners.copy(0, 0, 400, 200).save("/tmp/nm_snapshot_reduced.png");
  // Both radios are in it, near their corners.
  EXPECT_LT(darkest(corners, QRect(90 / 4, 110 / 4, 90 / 4, 130 / 4)), 128);
  // At full size a radio at canvas 0,0 is drawn at 90,110. For b that gives 32090,32110, and a
  // quarter of it is 8022,8027.
  EXPECT_LT(darkest(corners, QRect((32000 + 90) / 4, (32000 + 110) / 4, 90 / 4, 130 / 4)), 128);
}

// Radios at both ends of the canvas's width: a picture wider than 32,767 pixels, at full scale.
TEST(Snapshot, RadiosAcrossTheWholeCanvasWidth) {
  net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  a->box.moveTo(0, 0);
  b->box.moveTo(32600, 0);
  QTemporaryDir dir;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return dir.filePath("wide.png"); });
  n.e.menu_snapshot_action();
  orvane::shell::set_file_handler({});
  const QImage wide(dir.filePath("wide.png"));
  ASSERT_FALSE(wide.isNull()) << n.e.status_bar->label.GetText().toStdString();
  // The width is 32600 + 90 + 180 = 32870 and the height 300. Such a long but low image keeps its
  // full scale, unlike the square one with opposite corners.
  EXPECT_EQ(wide.size(), QSize(32600 + 90 + 2 * (160 / 2 + 10), 130 + 40 + 130));
  EXPECT_LT(darkest(wide, QRect(90, 110, 90, 130)), 128);
  EXPECT_LT(darkest(wide, QRect(32600 + 90, 110, 90, 130)), 128);
  wide.copy(wide.width() - 600, 0, 600, wide.height()).save("/tmp/nm_snapshot_wide_end.png");
  // The link between them runs the whole way.
  EXPECT_LT(darkest(wide, QRect(16000, 110, 1, 130)), 128);
}

// The snapshot is painted at full scale whatever the window's zoom, and leaves the zoomed view
// as it was.
TEST(Snapshot, TheSameImageAtEveryZoom) {
  net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000, 15002});
  radio_t* c = n.add(15002, {15001});
  n.e.resize(900, 600);
  n.e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&n.e));
  // Positions count from the scroll offset, so the radios lie in the part of the canvas the window
  // shows and the grabs have something to compare.
  a->box.moveTo(n.e.scroll->x() + 40, n.e.scroll->y() + 30);
  b->box.moveTo(n.e.scroll->x() + 300, n.e.scroll->y() + 120);
  c->box.moveTo(n.e.scroll->x() + 120, n.e.scroll->y() + 230);
  QImage at_full;
  for (const double z : {1.0, 0.5, 2.0}) {
    SCOPED_TRACE(z);
    n.e.zoom = z;
    for (radio_t* r : {a, b, c}) r->repaint = true;
    // This grab has to come before the snapshot. It paints the radios at the new zoom and clears
    // their repaint flags, so the checks below can tell whether the snapshot left a different
    // scale or a pending repaint behind.
    const QImage before = n.e.grab().toImage();
    const QImage snap = n.e.snapshot_image();
    ASSERT_FALSE(snap.isNull());
    if (z == 0.5) {
      EXPECT_TRUE(snap.save("/tmp/nm_snapshot_zoom50.png"));
    }
    // The first zoom in the list is 1.0, so the reference image is the one at 100 %.
    if (at_full.isNull()) {
      at_full = snap;
    } else {
      EXPECT_TRUE(snap == at_full) << "the snapshot differs from the one at 100 %";
    }
    for (radio_t* r : {a, b, c}) {
      EXPECT_EQ(r->scale, z);
      EXPECT_FALSE(r->repaint);
    }
    EXPECT_TRUE(n.e.grab().toImage() == before) << "the view changed";
  }
  n.e.hide();
}

TEST(Summary, ScreenshotOfTheHoverBox) {
  net n;
  radio_t* a = n.add(15000);
  a->box.moveTo(n.e.scroll->x() + 60, n.e.scroll->y() + 60);
  // The hover state is set by hand, as no mouse moves in this test.
  a->summary_shown = true;
  n.e.summary_pending = true;
  n.e.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&n.e));
  QTest::qWait(20);
  EXPECT_TRUE(n.e.grab().save("/tmp/nm_summary.png"));
  n.e.hide();
}

}  // namespace
