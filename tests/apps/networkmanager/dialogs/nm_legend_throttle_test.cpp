// The radio legend's samples and its show and hide; the bulk throttle editor over a real store.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgdb/schema_resources.h"
#include "dialogs/frm_diag_link_bulk_throttle.h"
#include "dialogs/frm_legend.h"
#include "model/config_names.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "nm_dialog_test_util.h"
#include "radio/rd_vocab.h"

using namespace nm_dialog_test;

namespace {

// Maps the widget's own point into its top-level window before reading, so shot has to be a grab
// of that whole window, one image pixel to one widget pixel. The conversion to RGB matters because
// QColor equality also compares the colour model.
QColor pixel_in(const QImage& shot, const QWidget& w, int x, int y) {
  const QPoint p = w.mapTo(w.window(), QPoint(x, y));
  return shot.pixelColor(p).toRgb();
}

TEST(Legend, SamplesAreDrawnByTheirDecorations) {
  frm_legend l;
  EXPECT_EQ(l.windowTitle(), "Radio Legend");
  EXPECT_EQ(l.parentWidget(), nullptr);
  screenshot(l, "nm_dialog_legend.png");
  const QImage shot = l.grab().toImage();
  // The background is taken from the palette, so the checks for an empty spot hold under whatever
  // colours the style brings.
  const QColor window = l.palette().color(QPalette::Window);

  // Light yellow, filled to the edge: no outline.
  EXPECT_FALSE(l.samples[0].IsTransparent());
  // A sample is 20 pixels wide, so (10, 10) is its middle and (0, 0) and (19, 19) are opposite
  // corners.
  EXPECT_EQ(pixel_in(shot, l.samples[0], 10, 10), QColor(0xFF, 0xFA, 0xCD));
  EXPECT_EQ(pixel_in(shot, l.samples[0], 0, 0), QColor(0xFF, 0xFA, 0xCD));
  EXPECT_EQ(pixel_in(shot, l.samples[0], 19, 19), QColor(0xFF, 0xFA, 0xCD));
  // A blue frame on the window background.
  EXPECT_EQ(pixel_in(shot, l.samples[1], 0, 10), QColor(0, 0, 255));
  EXPECT_EQ(pixel_in(shot, l.samples[1], 10, 10), window);
  // The same with a red cross through the middle.
  EXPECT_EQ(pixel_in(shot, l.samples[2], 0, 10), QColor(0, 0, 255));
  EXPECT_EQ(pixel_in(shot, l.samples[2], 10, 10), QColor(255, 0, 0));
  EXPECT_EQ(l.samples[10].border_dash, "4");
  EXPECT_EQ(pixel_in(shot, l.samples[13], 0, 10), QColor(255, 0, 0));
  // Link lines: a line through the middle, solid or dashed, nothing above it.
  auto coloured = [&](int sample, const QColor& c) {
    int n = 0;
    // Each comparison adds 0 or 1, so n is the number of matching pixels among the 20 of row 10: a
    // solid line gives 20, a dashed one fewer.
    for (int x = 0; x < 20; ++x) n += pixel_in(shot, l.samples[static_cast<size_t>(sample)], x, 10) == c;
    return n;
  };
  EXPECT_EQ(coloured(16, QColor(0, 0, 0)), 20);
  EXPECT_EQ(pixel_in(shot, l.samples[16], 10, 3), window);
  EXPECT_EQ(coloured(17, QColor(255, 0, 255)), 20);
  // The dash count is only bounded, from 5 to 15, since its exact value depends on how the pattern
  // is drawn. The other dashed sample must then give the same count.
  const int dashed = coloured(19, QColor(0, 0, 0));
  EXPECT_GT(dashed, 4);
  EXPECT_LT(dashed, 16);
  EXPECT_EQ(coloured(21, QColor(0, 255, 255)), dashed);
  EXPECT_EQ(l.texts[0].GetText(), "Radio has not been discovered.");
  EXPECT_EQ(l.texts[21].GetText(), "Selected Backup Link");
  EXPECT_EQ(l.headings[2].GetText(), "Link Line color meanings.");
}

TEST(Legend, OpensOnceOkHidesAndItOpensAgainUnchanged) {
  frm_legend l;
  auto open = [&] {
    l.show();
    l.raise();
    l.activateWindow();
  };
  auto count = [] {
    int n = 0;
    // Counts visible windows by title, so a hidden legend adds nothing and a second one opened by
    // mistake would give 2.
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && w->windowTitle() == "Radio Legend";
    return n;
  };
  open();
  open();
  EXPECT_EQ(count(), 1);
  // Taken before OK hides the legend, to be compared pixel by pixel with the reopened one.
  const QImage before = l.grab().toImage();
  QTest::mouseClick(&l.btn_ok, Qt::LeftButton);
  EXPECT_FALSE(l.isVisible());
  open();
  EXPECT_TRUE(l.isVisible());
  EXPECT_EQ(l.grab().toImage(), before);
  l.close();  // the close box hides it too
  EXPECT_FALSE(l.isVisible());
}

std::unique_ptr<radio_t> radio_with_store() {
  // The static's initialiser runs once in the process, so the schemas are registered by the first
  // call and later calls skip it.
  static const bool done = (register_schema_resources(), true);
  (void)done;
  auto r = std::make_unique<radio_t>(QImage());
  r->details = std::make_unique<orvane::eradiodetails>();
  r->details->set_model("K63An");
  r->details->set(RD_SERIAL, "ABC-15234");
  r->details->set(RD_VERSION, "202401010000");
  r->details->set(RD_ETH0_MAC, "02:5E:A7:00:9D:C8");
  r->details->set(RD_ETH1_MAC, "02:5E:A7:00:9D:C9");
  r->details->set(RD_WLAN0_MAC, "02:5E:A7:00:9D:CA");
  r->details->set(RD_WLAN1_MAC, "02:5E:A7:00:9D:CB");
  return r;
}

TEST(BulkThrottle, LoadsTheSecondMacsRowFromTheStore) {
  auto r = radio_with_store();
  ASSERT_TRUE(r->config_load_schema("AP_BRIDGE")) << cfgdb_last_error();
  ASSERT_TRUE(r->config.addrow(CFG_DB_ACTIVE, "wlan0_repeater_peer_1"));
  // The store holds the MAC as lower-case text with colons while the link holds a number; both
  // stand for the same six bytes, and load has to match them.
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "wlan0_repeater_peer_1_mac", "02:5e:a7:00:9d:ce"));
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "wlan0_repeater_peer_1_throttlemode", "2"));
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "wlan0_repeater_peer_1_inthrottletarget", "70000"));
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "wlan0_repeater_peer_1_inthrottleceiling", "72000"));
  peerlink_t link;
  // The link only borrows the radio, so r has to outlive both the link and the dialogs loaded from
  // it.
  link.radio1 = r.get();
  link.mac2 = 0x025EA7009DCEull;
  link.iface = "wlan0";

  frm_diag_link_bulk_throttle d;
  EXPECT_EQ(d.windowTitle(), "Bulk Throttle Editor");
  // Set beforehand so that the reset done by load can be seen.
  d.cancelled = true;
  d.load(&link);
  EXPECT_FALSE(d.cancelled);
  EXPECT_EQ(d.link, &link);
  EXPECT_EQ(d.mode_list.currentText(), "Output");
  EXPECT_EQ(d.rate_fields[0].text(), "70000");
  EXPECT_EQ(d.rate_fields[1].text(), "72000");
  auto saved = d.save();
  // One entry for the mode and one for each of the four rates.
  EXPECT_EQ(saved.size(), 5u);
  EXPECT_EQ(saved.at("throttlemode"), "2");
  EXPECT_EQ(saved.at("inthrottletarget"), "70000");
  EXPECT_EQ(saved.at("inthrottleceiling"), "72000");
  EXPECT_EQ(saved.at("outthrottletarget"), "70000");  // the schema's defaults of the row
  // The list index is the stored mode number: "2" showed as Output above, and index 3 is saved as
  // "3".
  d.mode_list.setCurrentIndex(3);
  EXPECT_EQ(d.save().at("throttlemode"), "3");
  screenshot(d, "nm_dialog_bulk_throttle.png");

  // No row for the MAC, or no "active": "Off" and empty fields.
  link.mac2 = 0x025EA7009DD2ull;
  frm_diag_link_bulk_throttle none;
  none.load(&link);
  EXPECT_EQ(none.mode_list.currentIndex(), 0);
  for (const auto& f : none.rate_fields) EXPECT_TRUE(f.text().isEmpty());
  r->config.destroy(CFG_DB_ACTIVE);
  // Back to the MAC that had a row, so the missing active configuration is the only reason for the
  // empty result.
  link.mac2 = 0x025EA7009DCEull;
  frm_diag_link_bulk_throttle inactive;
  inactive.load(&link);
  EXPECT_EQ(inactive.save().at("throttlemode"), "0");
  EXPECT_EQ(inactive.save().at("inthrottletarget"), "");
}

TEST(BulkThrottle, ModesOutsideTheListKeepTheEntryAndFieldsTakeTenCharacters) {
  frm_diag_link_bulk_throttle d;
  // Starts from entry 1, so a bad mode that fell back to entry 0 would be noticed.
  d.load_map({{"throttlemode", "1"}});
  for (const char* bad : {"4", "-1", "x", "", "1x"}) {
    d.load_map({{"throttlemode", bad}});
    EXPECT_EQ(d.mode_list.currentIndex(), 1) << bad;
  }
  d.load_map({{"outthrottleceiling", "123456789012"}, {"other", "9"}});
  EXPECT_EQ(d.rate_fields[3].text(), "123456789012");  // a loaded value shows whole
  d.show();
  d.rate_fields[0].setFocus();
  // Eleven keys are sent and the last one is dropped. The limit is on typing, as the twelve
  // characters loaded above stayed whole.
  QTest::keyClicks(&d.rate_fields[0], "12345678901");
  EXPECT_EQ(d.rate_fields[0].text(), "1234567890");
  // The fields offer the stores' range, from 16; what is typed is still handed back unchecked.
  for (Upp::EditInt& f : d.rate_fields) {
    f.setText("15");
    EXPECT_TRUE(Upp::IsError(f.GetData()));
    f.setText("16");
    EXPECT_FALSE(Upp::IsError(f.GetData()));
  }
  d.rate_fields[1].setText("5");
  EXPECT_EQ(d.save().at("inthrottleceiling"), "5");
  for (ending e : {ending::ok, ending::cancel, ending::close_box, ending::escape}) {
    frm_diag_link_bulk_throttle run;
    // A new dialog for each ending, so the flag left by one run cannot pass for the result of the
    // next.
    run_modal(run, [&] { end_by(run, e); });
    EXPECT_EQ(run.cancelled, e != ending::ok) << ending_name(e);
  }
}

}  // namespace
