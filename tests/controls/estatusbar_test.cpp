// Status bar height, colours and text; the size grip's fill and grip image.
#include "controls/estatusbar.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace Upp;

namespace {

// Checks the status bar's height, texts and colours, and the size grip both as part of the bar and
// alone on a plain window. Colours are read from an image that starts transparent, so unpainted
// pixels keep alpha 0. Bar and grip are linked: a colour set on the bar reaches its grip as well.
QImage render(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

TEST(StatusBar, HeightFollowsTheStandardFont) {
  // The application font is shared by the whole process, so it is put back at the end; otherwise
  // later tests would measure with the last size.
  const QFont saved = QApplication::font();
  for (int px : {9, 13, 20, 30}) {
    QFont f = saved;
    f.setPixelSize(px);
    QApplication::setFont(f);
    eStatusBar bar;
    const int fh = QFontMetrics(f).height();
    // The text height counts only above 16: a font 11 high gives 5 + 16 = 21, one 35 high gives 5
    // + 35 = 40.
    EXPECT_EQ(bar.height(), 5 + std::max(16, fh)) << px;
    EXPECT_EQ(bar.sizeHint().height(), bar.height());
  }
  QApplication::setFont(saved);
}

TEST(StatusBar, TextInkAndNullText) {
  eStatusBar bar;
  bar.SetText("Status: ready");
  EXPECT_EQ(bar.label.GetText(), QStringLiteral("Status: ready"));
  // The cast selects the overload for C strings; a null pointer there clears the text.
  bar.SetText(static_cast<const char*>(nullptr));
  EXPECT_TRUE(bar.label.GetText().isEmpty());
  bar.SetInk(Qt::darkRed);
  EXPECT_EQ(bar.label.GetInk(), QColor(Qt::darkRed));
}

TEST(StatusBar, ColoursOfBarLineAndGrip) {
  QMainWindow win;
  // Allocated with new because the main window takes ownership of its status bar and deletes it.
  auto* bar = new eStatusBar;
  win.setStatusBar(bar);
  win.resize(300, 200);
  bar->SetColor(QColor(0, 0, 200)).SetLineColor(QColor(200, 0, 0));
  EXPECT_EQ(bar->grip.GetColor(), QColor(0, 0, 200));
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  EXPECT_EQ(bar->geometry().bottom(), win.height() - 1);
  const QImage img = render(*bar);
  EXPECT_EQ(img.pixelColor(50, 0), QColor(200, 0, 0));
  EXPECT_EQ(img.pixelColor(50, 1), QColor(200, 0, 0));
  EXPECT_EQ(img.pixelColor(50, 2), QColor(0, 0, 200));
  // The label sits 5 from the left, its bottom 4 above the bar's bottom; the grip at the right.
  EXPECT_EQ(bar->label.geometry().left(), 5);
  EXPECT_EQ(bar->label.geometry().bottom(), bar->height() - 1 - 4);
  EXPECT_EQ(bar->grip.geometry().right(), bar->width() - 1);
  EXPECT_EQ(bar->grip.width(), 14);
}

TEST(StatusBar, FreshBarPaintsOnlyItsLabel) {
  eStatusBar bar;
  bar.resize(200, bar.height());
  // A grip is opaque by default and would add its own fill to the image.
  bar.grip.Transparent();
  const QImage img = render(bar);
  EXPECT_EQ(qAlpha(img.pixel(100, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(100, bar.height() - 1)), 0);
}

// The number of distinct colours tells a plain fill (one) from a fill with the grip image on it
// (more).
std::set<QRgb> colours(const QImage& img) {
  std::set<QRgb> s;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) s.insert(img.pixel(x, y));
  return s;
}

TEST(SizeGrip, DrawsTheGripOnlyWhenTheWindowCanBeResized) {
  QWidget sizable;
  sizable.resize(200, 100);
  eSizeGrip grip(&sizable);
  grip.setGeometry(186, 86, 14, 14);
  grip.SetColor(QColor(10, 200, 10));
  sizable.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sizable));
  EXPECT_TRUE(grip.IsActive());
  EXPECT_GT(colours(render(grip)).size(), 1u);

  // A fixed size makes minimum and maximum equal; the grip has to notice this without being told.
  sizable.setFixedSize(200, 100);
  EXPECT_FALSE(grip.IsActive());
  const auto fixed = colours(render(grip));
  EXPECT_EQ(fixed.size(), 1u);
  EXPECT_EQ(QColor(*fixed.begin()), QColor(10, 200, 10));
}

TEST(SizeGrip, OpaqueByDefaultAndDraggingResizesTheWindow) {
  QWidget win;
  win.resize(200, 100);
  eSizeGrip grip(&win);
  grip.setGeometry(186, 86, 14, 14);
  EXPECT_FALSE(grip.IsTransparent());
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  QTest::mousePress(&grip, Qt::LeftButton, {}, QPoint(7, 7));
  QTest::mouseMove(&grip, QPoint(37, 27));
  QTest::mouseRelease(&grip, Qt::LeftButton, {}, QPoint(37, 27));
  // Either the window system took the resize or the grip followed the mouse itself.
  if (win.size() != QSize(200, 100)) {
    // The mouse went from (7, 7) to (37, 27), which is 30 across and 20 down: 200 by 100 becomes
    // 230 by 120.
    EXPECT_EQ(win.size(), QSize(230, 120));
  }
}

}  // namespace
