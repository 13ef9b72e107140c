// The progress bar: fill arithmetic, direction, text formatter and repaint on change only.
#include "controls/eprogress.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace Upp;

namespace {

// Paints the control at its current size onto a transparent image. Formatters run during painting,
// so the text tests call this for that effect too.
QImage render(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

TEST(Progress, FillArithmetic) {
  struct row {
    int min, max, value;
    QSize size;  // whole control; the frame takes 2 on every side
    QRect bar;
  };
  // The filled length is (value - min) * inner / (max - min), with inner being the size less 4 for
  // the frame. For 50 of 100 in 204 pixels that is 50 * 200 / 100 = 100. In the second row -64
  // lies 63 above -127, giving 126. An empty range gives 0 instead of a division by zero, and
  // values outside the range are held at the ends.
  const row rows[] = {
      {0, 100, 50, {204, 20}, QRect(2, 2, 100, 16)},
      {-127, 0, -64, {258, 20}, QRect(2, 2, 63 * 254 / 127, 16)},
      {0, 0, 10, {204, 20}, QRect(2, 2, 0, 16)},
      {0, 100, 150, {204, 20}, QRect(2, 2, 200, 16)},
      {0, 100, -20, {204, 20}, QRect(2, 2, 0, 16)},
      {0, 100, 25, {20, 104}, QRect(2, 2 + 100 - 25, 16, 25)},  // taller than wide: from the bottom
  };
  for (const row& r : rows) {
    eProgress p;
    p.setMin(r.min).setMax(r.max).setValue(r.value);
    p.resize(r.size);
    EXPECT_EQ(p.BarRect(), r.bar) << r.min << " " << r.max << " " << r.value;
  }
}

TEST(Progress, PaintsBarAndTrackColours) {
  eProgress p;
  p.resize(204, 20);
  p.setValue(50);
  p.setBackgroundColor(QColor(0, 150, 0)).setTrackColor(QColor(250, 250, 250));
  const QImage img = render(p);
  // The bar covers columns 2 to 101, so 50 lies on it and 150 on the track.
  EXPECT_EQ(img.pixelColor(50, 10), QColor(0, 150, 0));
  EXPECT_EQ(img.pixelColor(150, 10), QColor(250, 250, 250));
  EXPECT_NE(img.pixelColor(0, 10), QColor(0, 150, 0));  // the frame
}

TEST(Progress, DefaultFormatterShowsValueAndPercent) {
  eProgress p;
  p.setMin(-127).setMax(0).setValue(42).showText(true);
  p.resize(204, 20);
  render(p);
  // The formatter prints the value as it was set, neither held at the maximum of 0 nor converted
  // to a share of the range.
  EXPECT_EQ(p.getText(), QStringLiteral("42 %"));
  // A formatter returns nothing and sets the text itself, so it needs access to the bar it serves.
  p.setTextFormater([&p] { p.setText("-64 dBm"); });
  render(p);
  EXPECT_EQ(p.getText(), QStringLiteral("-64 dBm"));
  // Without show text the formatter does not run.
  eProgress q;
  int runs = 0;
  q.setTextFormater([&] { ++runs; });
  q.resize(100, 20);
  render(q);
  EXPECT_EQ(runs, 0);
}

TEST(Progress, SplitTextUsesTwoColours) {
  eProgress p;
  p.resize(204, 24);
  p.setValue(50).showText(true).splitText(true);
  p.setBackgroundColor(Qt::black).setTrackColor(Qt::white);
  p.setTextColorOnBar(QColor(255, 0, 0)).setTextColorOnTrack(QColor(0, 0, 255));
  // The text has to be wide enough to cross the end of the bar, or one of the two colours would
  // never show.
  p.setTextFormater([&p] { p.setText("MMMMMMMMMMMM"); });
  const QImage img = render(p);
  bool red_left = false, blue_right = false, red_right = false;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 204; ++x) {
      const QColor c = img.pixelColor(x, y);
      // The bar ends at 2 + 100 = 102, so this column separates the two text colours.
      if (c == QColor(255, 0, 0)) (x < 102 ? red_left : red_right) = true;
      if (c == QColor(0, 0, 255) && x >= 102) blue_right = true;
    }
  EXPECT_TRUE(red_left);
  EXPECT_TRUE(blue_right);
  EXPECT_FALSE(red_right);
}

// Counts the paint events that reach the widget and otherwise behaves like the plain bar.
class counting_progress : public eProgress {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    eProgress::paintEvent(e);
  }
};

TEST(Progress, SameValueDoesNotRepaint) {
  counting_progress p;
  p.resize(100, 20);
  p.show();
  // Showing the window causes paints of its own. They are waited for and the counter is then
  // reset, so only those caused by setValue are counted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  QApplication::processEvents();
  p.paints = 0;
  // 0 is already the value of a new bar.
  p.setValue(0);
  QApplication::processEvents();
  EXPECT_EQ(p.paints, 0);
  p.setValue(10);
  // The repaint is only scheduled by setValue and arrives through the event loop, so the count is
  // polled for up to two seconds.
  QTRY_COMPARE_WITH_TIMEOUT(p.paints, 1, 2000);
  EXPECT_EQ(p.getValue(), 10);
  EXPECT_EQ(p.getMin(), 0);
  EXPECT_EQ(p.getMax(), 100);
}

}  // namespace
