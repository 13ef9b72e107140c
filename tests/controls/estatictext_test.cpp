// The label: transparency, decorations under the text, clicks only when enabled by the owner.
#include "controls/estatictext.h"

#include "controls/edraw.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Upp;

namespace {

// Checks the label by painting it into an image without a window and reading single pixels; only
// the click test shows a real window. The image starts fully transparent and render() asks for
// DrawChildren without the window background, so alpha 0 at a pixel means the label painted
// nothing there. columns_of() reduces one pixel row to the positions of a colour. The last tests
// cover the owner's switches for mouse and focus and the minimum size.
QImage render(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Compares colours exactly, so blended edge pixels are not counted. The positions come out in
// ascending order and can be compared with a literal list.
std::vector<int> columns_of(const QImage& img, int y, QColor c) {
  std::vector<int> out;
  for (int x = 0; x < img.width(); ++x)
    if (img.pixelColor(x, y) == c) out.push_back(x);
  return out;
}

TEST(StaticText, FreshLabelIsTransparentUntilTurnedOpaque) {
  eStaticText l;
  l.SetText("Hi");
  l.resize(60, 20);
  EXPECT_TRUE(l.IsTransparent());
  // Pixel (58, 1) is in the top right corner of a 60 by 20 label, clear of the short text, so it
  // shows the background alone.
  EXPECT_EQ(qAlpha(render(l).pixel(58, 1)), 0);
  l.NoTransparent();
  l.SetPaper(QColor(10, 20, 30));
  EXPECT_EQ(render(l).pixelColor(58, 1), QColor(10, 20, 30));
  EXPECT_EQ(l.GetPaper(), QColor(10, 20, 30));
}

TEST(StaticText, BorderAndMidlineFollowTheirWidths) {
  eStaticText l;
  l.resize(100, 20);
  l.border_color = Qt::red;
  l.border_width = 2;
  l.ShowBorder();
  const QImage b = render(l);
  // Row 10 is halfway down and meets only the two upright sides: with width 2 on 100 pixels these
  // are columns 0, 1 and 98, 99.
  EXPECT_EQ(columns_of(b, 10, Qt::red), (std::vector<int>{0, 1, 98, 99}));
  EXPECT_EQ(b.pixelColor(50, 0), QColor(Qt::red));
  EXPECT_EQ(b.pixelColor(50, 19), QColor(Qt::red));
  EXPECT_EQ(qAlpha(b.pixel(50, 2)), 0);

  eStaticText m;
  m.resize(100, 20);
  m.midline_color = Qt::blue;
  m.midline_width = 2;
  m.ShowMidline();
  QImage mi = render(m);
  EXPECT_EQ(mi.pixelColor(50, 9), QColor(Qt::blue));
  EXPECT_EQ(mi.pixelColor(50, 10), QColor(Qt::blue));
  EXPECT_EQ(qAlpha(mi.pixel(50, 11)), 0);
  m.midline_width = 1;
  mi = render(m);
  // The top row fits height / 2 - width / 2 in whole numbers: 10 - 1 = 9 for width 2, but 10 - 0 =
  // 10 for width 1.
  EXPECT_EQ(mi.pixelColor(50, 10), QColor(Qt::blue));
  EXPECT_EQ(qAlpha(mi.pixel(50, 9)), 0);
  EXPECT_EQ(qAlpha(mi.pixel(50, 11)), 0);
}

TEST(StaticText, DecorationWithoutColourDrawsNothing) {
  eStaticText l;
  l.resize(40, 20);
  l.ShowCross().ShowBorder().ShowMidline();
  const QImage img = render(l);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
}

TEST(StaticText, TextIsDrawnAboveEveryDecoration) {
  eStaticText l;
  l.SetText("IIIIIIII").SetFont(sans_font(18)).SetInk(Qt::black).AlignCenter();
  l.resize(120, 30);
  for (QColor* c : {&l.border_color, &l.cross_color, &l.midline_color}) *c = Qt::red;
  // A line of 5 in a height of 30 covers row 15 well inside, so black found on that row can only
  // be text painted after the line.
  l.midline_width = 5;
  l.ShowBorder().ShowCross().ShowMidline();
  const QImage img = render(l);
  int ink_on_midline = 0;
  for (int x = 0; x < 120; ++x)
    if (img.pixelColor(x, 15) == QColor(Qt::black)) ++ink_on_midline;
  EXPECT_GT(ink_on_midline, 0);
}

// Centred paragraphs of rich text are centred on the widest one.
TEST(StaticText, RichTextCentresItsParagraphs) {
  eStaticText l;
  l.SetText("\x01[= IIIIIIIIIIIIIIIIIIII&I]").SetFont(sans_font(18)).SetInk(Qt::black);
  l.resize(l.GetMinSize());
  const QImage img = render(l);
  int first = -1, last = -1;
  // Only the lower half is searched, because the short second paragraph is there. The label has
  // its minimum size, so the image is as wide as the long paragraph.
  for (int y = img.height() / 2; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) > 128) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  ASSERT_GE(first, 0);
  // The short second line sits in the middle, not at the left.
  EXPECT_GT(first, img.width() / 3);
  EXPECT_LT(last, img.width() * 2 / 3);
}

TEST(StaticText, ClicksReachTheActionOnlyWhenMouseIsTurnedOn) {
  QWidget top;
  top.resize(200, 50);
  eStaticText l(&top);
  l.SetText("caption");
  l.setGeometry(10, 10, 100, 20);
  int fired = 0;
  l.WhenAction = [&] { ++fired; };
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  // The click goes to the window, not to the label, so that Qt's own search for the widget under
  // the point takes part. Point (30, 20) lies inside the label's rectangle.
  QTest::mouseClick(top.windowHandle(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_EQ(fired, 0);
  l.NoIgnoreMouse().WantFocus();
  QTest::mouseClick(top.windowHandle(), Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_EQ(fired, 1);
  l.setFocus();
  QTest::keyClick(&l, Qt::Key_Space);
  EXPECT_EQ(fired, 2);
}

TEST(StaticText, SettersAndMinimumSize) {
  eStaticText l;
  EXPECT_TRUE(l.GetText().isEmpty());
  EXPECT_FALSE(l.HasFont());
  // A resolve mask of 0 means that no attribute of the font was set explicitly.
  EXPECT_EQ(l.GetFont().resolveMask(), 0u);
  EXPECT_FALSE(l.GetInk().isValid());
  l.SetText(std::string("Serial#:")).SetFont(sans_font(14)).SetInk(Qt::darkGreen);
  EXPECT_EQ(l.GetText(), QStringLiteral("Serial#:"));
  EXPECT_EQ(l.GetFont().pixelSize(), 14);
  EXPECT_EQ(l.GetInk(), QColor(Qt::darkGreen));
  const QFontMetrics fm(sans_font(14));
  EXPECT_EQ(l.GetMinSize(), QSize(fm.horizontalAdvance("Serial#:"), fm.height()));
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  l.SetImage(icon, 4);
  // Picture width 16, gap 4 and the text's advance add up to the minimum width.
  EXPECT_EQ(l.GetMinSize().width(), 16 + 4 + fm.horizontalAdvance("Serial#:"));
  l.SetText("\x01[* bold] text");
  EXPECT_GT(l.GetMinSize().width(), 16);
}

}  // namespace
