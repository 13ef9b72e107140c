// The option: click cycles, data rules, layouts of image and label, actions.
#include "controls/eoption.h"

#include "controls/edraw.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace Upp;

namespace {

// DrawChildren alone leaves out the window background, so pixels the control does not paint stay
// transparent and two renderings differ only by what it draws.
QImage render(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// Horizontal extent of pixels of exactly that colour.
std::pair<int, int> ink_span(const QImage& img, QColor c) {
  // The start values are crossed over: if the colour is not found, lo stays above hi, which
  // callers can test for.
  int lo = img.width(), hi = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == c) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

TEST(Option, ClicksCycleTwoAndThreeStates) {
  struct row {
    bool three;
    std::vector<int> states;
  };
  // Both options start at 0. With two states the clicks give 1, 0, 1. With three, the null state
  // comes between 0 and 1.
  const row rows[] = {
      {false, {1, 0, 1}},
      {true, {eOption::NullState, 1, 0, eOption::NullState}},
  };
  for (const row& r : rows) {
    eOption o;
    o.SetLabel("Enable");
    o.resize(100, 20);
    if (r.three) o.ThreeState();
    std::vector<int> seen_in_action;
    // Reading the state inside the action proves the order: the new state is stored before the
    // action runs.
    o.WhenAction = [&] { seen_in_action.push_back(o.Get()); };
    QImage last = render(o);
    for (int s : r.states) {
      QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(5, 10));
      EXPECT_EQ(o.Get(), s);
      const QImage now = render(o);
      EXPECT_NE(now, last) << "the check image changes with the state";
      last = now;
    }
    EXPECT_EQ(seen_in_action, r.states);  // the action sees the new state
  }
}

TEST(Option, SetDataRules) {
  struct row {
    QVariant value;
    bool not_null;
    int want;
  };
  // Only the text "1" switches the option on, and other text such as "yes" counts as off. A null
  // value, whether an empty variant or a null string, becomes NullState unless NotNull is set,
  // which turns it into 0.
  const row rows[] = {
      {QVariant(QStringLiteral("1")), true, 1},   {QVariant(QStringLiteral("0")), true, 0},
      {QVariant(QStringLiteral("yes")), true, 0}, {QVariant(QString()), false, eOption::NullState},
      {QVariant(), true, 0},                      {QVariant(), false, eOption::NullState},
      {QVariant(true), true, 1},                  {QVariant(false), true, 0},
      {QVariant(1), true, 1},                     {QVariant(0), true, 0},
      {QVariant(QByteArray("1")), true, 1},
  };
  for (const row& r : rows) {
    eOption o;
    o.NotNull(r.not_null);
    // 5 is none of the expected results, so a SetData that did nothing would be noticed.
    o.Set(5);
    int fired = 0;
    o.WhenAction = [&] { ++fired; };
    o.SetData(r.value);
    EXPECT_EQ(o.Get(), r.want) << r.value.toString().toStdString();
    EXPECT_EQ(fired, 0);
  }
  eOption o;
  EXPECT_EQ(o.GetData(), QVariant(0));
  o.Set(1);
  EXPECT_EQ(o.GetData(), QVariant(1));
  // Null has to be allowed before the value is set, otherwise it would be stored as 0.
  o.NoNotNull().SetData(QVariant());
  EXPECT_TRUE(o.GetData().isNull());
}

TEST(Option, ActionRunsWithoutChangingTheState) {
  eOption o;
  int fired = 0;
  o.WhenAction = [&] { ++fired; };
  // Action() only runs the callback. The space key below acts like a click, changing the state
  // first and then raising the action, hence the count of 2.
  o.Action();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(o.Get(), 0);
  o.setFocus();
  QTest::keyClick(&o, Qt::Key_Space);
  EXPECT_EQ(o.Get(), 1);
  EXPECT_EQ(fired, 2);
}

TEST(Option, LayoutsOfImageAndLabel) {
  struct row {
    bool check_right;
    int gap;
    bool show_label;
  };
  const row rows[] = {{false, 2, true}, {false, 5, true}, {true, 2, true}, {true, 5, true}, {false, 2, false}};
  for (const row& r : rows) {
    eOption o;
    o.SetLabel("Label");
    o.CheckRight(r.check_right).SetGap(r.gap).ShowLabel(r.show_label);
    o.resize(200, 24);
    const QSize isz = o.CheckImageSize();
    const QRect img = o.CheckImageRect(), lab = o.LabelRect();
    EXPECT_EQ(img.size(), isz);
    EXPECT_EQ(img.top(), (24 - isz.height()) / 2);
    // Without a label the image is centred in the full width by shifting the whole layout. An
    // image 16 wide would start at (200 - 16) / 2 = 92.
    const int tx = r.show_label ? 0 : (200 - isz.width()) / 2;
    if (r.check_right) {
      EXPECT_EQ(img.left(), tx + 200 - isz.width());
      EXPECT_EQ(lab.left(), tx);
    } else {
      EXPECT_EQ(img.left(), tx);
      EXPECT_EQ(lab.left(), tx + isz.width() + DPI(r.gap));
    }
    // The label gets whatever image and gap leave over, on either side and even when it is hidden.
    EXPECT_EQ(lab.width(), 200 - isz.width() - DPI(r.gap));
  }
  eOption d;
  EXPECT_EQ(d.gap, 2);
  EXPECT_FALSE(d.label_first);
  EXPECT_FALSE(d.switch_image);
}

TEST(Option, MinimumSizeCountsImageGapAndLabel) {
  eOption o;
  o.SetLabel("&Enable");
  const QFontMetrics fm(QApplication::font());
  const QSize isz = o.CheckImageSize();
  // The ampersand only marks the shortcut key, so it adds no width. The 2 in the width is the
  // default gap, while the height gets a fixed 2 on top of the taller of image and text.
  EXPECT_EQ(o.GetMinSize(), QSize(isz.width() + 2 + fm.horizontalAdvance("Enable"),
                                  std::max(isz.height(), fm.height()) + 2));
  o.SetGap(5);
  EXPECT_EQ(o.GetMinSize().width(), isz.width() + 5 + fm.horizontalAdvance("Enable"));
  o.ShowLabel(false);
  // Hiding the label drops the gap along with it.
  EXPECT_EQ(o.GetMinSize().width(), isz.width());
}

TEST(Option, CentreAlignmentCentresWithinTheTextArea) {
  eOption o;
  o.SetLabel("WWWW");
  // A pure red label can be told from the check image by colour, so the span covers the text
  // alone.
  o.SetColor(QColor(255, 0, 0));
  o.AlignCenter();
  o.resize(300, 24);
  const auto [lo, hi] = ink_span(render(o), QColor(255, 0, 0));
  ASSERT_LT(lo, hi);
  const QRect lab = o.LabelRect();
  const int centre = (lo + hi) / 2;
  EXPECT_NEAR(centre, lab.left() + lab.width() / 2, 3);
  // The image and the gap push the text area to the right by half their width. This check fails if
  // the text is centred over the whole control instead.
  EXPECT_GT(std::abs(centre - 150), 3);  // not the centre of the whole control
}

TEST(Option, SwitchImageAndSetDoNothingWhenUnchanged) {
  eOption a, b;
  a.resize(60, 20);
  b.resize(60, 20);
  b.SwitchImage();
  // Both options are off, so the difference comes from the image style alone.
  EXPECT_NE(render(a), render(b));
  int fired = 0;
  a.WhenAction = [&] { ++fired; };
  a.Set(0);
  // This one does change the state, and still no action runs: setting by program is silent.
  a.Set(1);
  EXPECT_EQ(fired, 0);
}

TEST(Option, AutoBoxEnablesTheControlsInsideIt) {
  QWidget parent;
  eOption box(&parent);
  box.setGeometry(0, 0, 200, 100);
  // The two widgets are siblings of the box, not its children, so their position against its
  // rectangle decides which of them it controls.
  QWidget inside(&parent), outside(&parent);
  inside.setGeometry(10, 30, 50, 20);
  outside.setGeometry(10, 130, 50, 20);
  box.AutoBox();
  // The box is off, so AutoBox disables what lies inside at once, without waiting for the first
  // change.
  EXPECT_FALSE(inside.isEnabled());
  EXPECT_TRUE(outside.isEnabled());
  box.Set(1);
  EXPECT_TRUE(inside.isEnabled());
}

}  // namespace
