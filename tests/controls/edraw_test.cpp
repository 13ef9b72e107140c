// Painter helpers checked pixel by pixel, colour shades, width rules, placement and fonts.
#include "controls/edraw.h"

#include "controls/estatictext.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>

using namespace Upp;

namespace {

// Runs f with a painter on a new transparent image, so any alpha a test reads afterwards comes
// from f alone.
QImage paint(int w, int h, const std::function<void(QPainter&)>& f) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so without this fill the alpha checks would read
  // noise.
  img.fill(Qt::transparent);
  QPainter p(&img);
  // With antialiasing a one-pixel stroke centred on a pixel border covers two columns by half
  // instead of one fully. The crisp offsets checked below exist to avoid that, and without this
  // hint the tests could not see the difference.
  p.setRenderHint(QPainter::Antialiasing);
  f(p);
  return img;
}

int alpha(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); }

// Columns of row y that are painted at least half.
std::vector<int> painted_columns(const QImage& img, int y) {
  // Columns are gathered from left to right, so front() and back() are the outermost painted ones.
  std::vector<int> out;
  for (int x = 0; x < img.width(); ++x)
    if (alpha(img, x, y) >= 128) out.push_back(x);
  return out;
}

// The counterpart for column x, with the same threshold of 128. The rows come out ascending, so
// tests read front() as the top edge and back() as the bottom edge.
std::vector<int> painted_rows(const QImage& img, int x) {
  std::vector<int> out;
  for (int y = 0; y < img.height(); ++y)
    if (alpha(img, x, y) >= 128) out.push_back(y);
  return out;
}

// Each table row draws the same upright line and reads image row 12, well away from both ends, so
// the columns depend only on width and crisp.
TEST(PaintLine, CrispOffsetsPutStrokesOnWholePixels) {
  struct row {
    double width;
    bool crisp;
    std::vector<int> columns;  // fully covered columns of an upright line at x = 10
  };
  // The columns follow from centre plus or minus half the width. Width 1 centred at 10.5 spans 10
  // to 11, which is column 10 alone. Width 3 there spans 9 to 12, columns 9, 10 and 11. Width 2
  // without crisp is centred at 11 and spans 10 to 12.
  const row rows[] = {
      {1, true, {10}},          // moved to 10.5
      {2, true, {9, 10}},       // even width stays at 10
      {2, false, {10, 11}},     // moved by width / 2 to 11
      {3, true, {9, 10, 11}},   // odd width: 10.5
      {1, false, {10}},         // width / 2 = 0.5
  };
  for (const row& r : rows) {
    const QImage img = paint(30, 30, [&](QPainter& p) { paint_line(p, 10, 5, 10, 20, r.width, Qt::black, nullptr, r.crisp); });
    EXPECT_EQ(painted_columns(img, 12), r.columns) << "width " << r.width << " crisp " << r.crisp;
    // The helper accepts half covered columns, so full alpha is asked for separately. It rules out
    // a stroke smeared over a pixel border.
    for (int x : r.columns) EXPECT_EQ(alpha(img, x, 12), 255);
    // Flat caps: the line ends where it was told to.
    EXPECT_EQ(painted_rows(img, r.columns.front()).front(), 5);
    // The end coordinate is exclusive: a line from y = 5 to y = 20 covers rows 5 to 19. A square
    // or round cap would reach past both ends.
    EXPECT_EQ(painted_rows(img, r.columns.front()).back(), 19);
  }
}

// The crisp offset acts across the line: an upright line moves in x, a level one in y, and a
// slanted one has no axis to snap to.
TEST(PaintLine, LevelLineMovesDownAndSlantedLineStays) {
  const QImage level = paint(30, 30, [](QPainter& p) { paint_line(p, 2, 10, 20, 10, 1, Qt::black, nullptr, true); });
  // Centred at 10.5, a stroke of width 1 fills row 10 only. Left at 10 it would be spread over
  // rows 9 and 10.
  EXPECT_EQ(painted_rows(level, 8), std::vector<int>{10});
  const QImage slanted = paint(30, 30, [](QPainter& p) { paint_line(p, 0, 0, 20, 20, 1, Qt::black, nullptr, true); });
  // The diagonal runs through pixel centres' corners: (5,5) is touched, nothing is moved.
  EXPECT_GT(alpha(slanted, 5, 5), 0);
  // This pixel lies far from the diagonal, so any paint here would mean the line had strayed.
  EXPECT_EQ(alpha(slanted, 10, 2), 0);
}

// In Qt a pen of width 0 is a cosmetic pen that still draws one pixel wide, so paint_line has to
// treat zero as no line at all instead of handing it to the pen.
TEST(PaintLine, WidthZeroPaintsNothing) {
  const QImage img = paint(30, 30, [](QPainter& p) { paint_line(p, 0, 10, 30, 10, 0, Qt::black, nullptr, true); });
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(alpha(img, x, y), 0);
}

TEST(PaintLine, WidthsBeyondAnyIntegerAreDefinedBehaviour) {
  // Run under the undefined-behaviour sanitizer: choosing the crisp offset of such a width must
  // not convert it to an integer type too small for it. What Qt then paints is its own affair.
  for (double width : {1e20, -1e20, 1e300}) {
    // The image is thrown away on purpose, since only the calls themselves are under test. The
    // negative width covers the lower end of the conversion, and both helpers are called because
    // each takes a width and a crisp flag.
    paint(20, 20, [&](QPainter& p) {
      paint_line(p, 10, 0, 10, 20, width, Qt::black, nullptr, true);
      paint_rect(p, 2, 2, 10, 10, width, Qt::black, QColor(), true, nullptr);
    });
  }
}

// Qt measures dash patterns in units of the pen width, so a pattern in pixels has to be divided by
// the width. Without that, "4" at width 3 would give dashes of 12 pixels.
TEST(PaintLine, DashLengthsArePixelsWhateverTheWidth) {
  for (double width : {1.0, 2.0, 3.0}) {
    const QImage img = paint(40, 20, [&](QPainter& p) { paint_line(p, 0, 10, 40, 10, width, Qt::black, "4", true); });
    // Row 10 is inside the stroke for all three widths: row 10 at width 1, rows 9 and 10 at width
    // 2, rows 9 to 11 at width 3.
    const auto cols = painted_columns(img, 10);
    // A single number serves as both dash and gap: 4 on, 4 off, starting at x = 0. The period of 8
    // fits five times into 40, so the last dash covers 32 to 35. Caps that extend the dashes would
    // eat into the gaps.
    const std::vector<int> want = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27, 32, 33, 34, 35};
    EXPECT_EQ(cols, want) << "width " << width;
  }
  const QImage two = paint(40, 20, [](QPainter& p) { paint_line(p, 0, 10, 40, 10, 1, Qt::black, "6 2", true); });
  EXPECT_EQ(painted_columns(two, 10).size(), 30u);  // 6 on, 2 off, five times
  // An empty pattern means a solid line, just like the null pattern passed in the other tests.
  const QImage solid = paint(40, 20, [](QPainter& p) { paint_line(p, 0, 10, 40, 10, 1, Qt::black, "", true); });
  EXPECT_EQ(painted_columns(solid, 10).size(), 40u);
}

TEST(PaintRect, StrokeLiesInsideTheLabelRectangle) {
  // A 100x20 label with a width-2 border strokes (1, 1) size 98 x 18.
  const QImage img = paint(100, 20, [](QPainter& p) { paint_rect(p, 1, 1, 98, 18, 2, Qt::black, QColor(), true, nullptr); });
  // The coordinates name the centre line of the stroke. Its left side at x = 1 with width 2 spans
  // 0 to 2, columns 0 and 1. Its right side at 1 + 98 = 99 spans 98 to 100, columns 98 and 99, so
  // nothing is cut off at the label's edge.
  EXPECT_EQ(painted_columns(img, 10), (std::vector<int>{0, 1, 98, 99}));
  EXPECT_EQ(painted_rows(img, 50), (std::vector<int>{0, 1, 18, 19}));
}

TEST(PaintRect, FillWithoutStrokeAndNullFill) {
  // Width 0 drops the stroke although a stroke colour is given. The fill then covers exactly x to
  // x + cx, columns 2 to 11, with no red rim.
  const QImage filled = paint(20, 20, [](QPainter& p) { paint_rect(p, 2, 2, 10, 10, 0, Qt::red, Qt::blue, false, nullptr); });
  EXPECT_EQ(filled.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_EQ(painted_columns(filled, 5), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  const QImage hollow = paint(20, 20, [](QPainter& p) { paint_rect(p, 2, 2, 10, 10, 1, Qt::red, QColor(), true, nullptr); });
  // An invalid QColor means no fill, so the inside keeps the transparent background.
  EXPECT_EQ(alpha(hollow, 7, 7), 0);
  // The exact colour match also proves full coverage, because a half covered pixel would have a
  // lower alpha.
  EXPECT_EQ(hollow.pixelColor(2, 7), QColor(Qt::red));
}

TEST(Paint3dFrame, SunkenHasDarkTopLeftAndRaisedLight) {
  const QColor base(100, 100, 100), fill(10, 200, 10);
  for (bool raised : {true, false}) {
    const QImage img = paint(30, 30, [&](QPainter& p) { paint_3d_frame(p, 2, 2, 20, 20, base, fill, raised); });
    // The expected shades come from the same helpers that the frame is compared with. Their actual
    // numbers are pinned down by the ShadesTruncateAfterScaling test.
    const QColor tl = raised ? color_lighter(base) : color_darker(base);
    const QColor br = raised ? color_darker(base) : color_lighter(base);
    EXPECT_EQ(img.pixelColor(2, 10), tl);   // left side
    EXPECT_EQ(img.pixelColor(10, 2), tl);   // top
    // The right and bottom sides lie at 2 + 20 = 22, so a frame of size 20 touches 21 columns, 2
    // to 22. Sampling at 10 keeps clear of the corners, where two shades meet.
    EXPECT_EQ(img.pixelColor(22, 10), br);  // right side
    EXPECT_EQ(img.pixelColor(10, 22), br);  // bottom
    EXPECT_EQ(img.pixelColor(10, 10), fill);
  }
}

TEST(PaintClipRect, LaterDrawingStaysInTheGrownBox) {
  const QImage img = paint(40, 40, [](QPainter& p) {
    paint_clip_rect(p, 10, 10, 10, 10, 2);
    // The fill covers the whole image, so whatever is painted afterwards shows the clip box
    // itself.
    p.fillRect(0, 0, 40, 40, Qt::black);
  });
  // The box from 10 to 20 with width 2 grows by half the width on each side, to 9 up to 21. The
  // last painted column is therefore 20.
  EXPECT_EQ(painted_columns(img, 15).front(), 9);
  EXPECT_EQ(painted_columns(img, 15).back(), 20);
  EXPECT_EQ(alpha(img, 5, 5), 0);
}

TEST(PaintText, VerticalAnchorsPlaceTopBottomOrMiddle) {
  const QFont font = sans_font(16);
  const int h = QFontMetrics(font).height();
  // Returns the first and last row with any ink, faint antialiased edges included. If nothing is
  // painted it returns -1 for both, which fails the lower bounds below.
  auto ink_rows = [&](int anchor) {
    // "H" reaches up to the capital height and "g" goes below the baseline, so the ink shows both
    // ends of the line box.
    const QImage img = paint(80, 80, [&](QPainter& p) { paint_text(p, 5, 40, "Hg", font, Qt::black, anchor); });
    int first = -1, last = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x)
        if (alpha(img, x, y) > 0) {
          if (first < 0) first = y;
          last = y;
        }
    return std::pair<int, int>(first, last);
  };
  const auto top = ink_rows(0);
  // Anchor 0 hangs the text below y = 40, anchor 1 stands it on that line and anchor 2 centres it
  // there. The bounds use the font height, not the ink height, because the ink may be smaller than
  // the line box.
  EXPECT_GE(top.first, 40);
  EXPECT_LE(top.second, 40 + h);
  const auto bottom = ink_rows(1);
  EXPECT_GE(bottom.first, 40 - h);
  EXPECT_LE(bottom.second, 40);
  const auto middle = ink_rows(2);
  // The extra pixel allows for the halving of an odd height. The two checks that follow make sure
  // the ink really crosses y = 40 and does not merely fit into the range.
  EXPECT_GE(middle.first, 40 - h / 2 - 1);
  EXPECT_LE(middle.second, 40 + h / 2 + 1);
  EXPECT_LT(middle.first, 40);
  EXPECT_GT(middle.second, 40);
}

TEST(Colors, ShadesTruncateAfterScaling) {
  struct row {
    QColor in, lighter, darker;
  };
  // The values match a division or multiplication by 0.7 in double, cut to an integer and capped
  // at 255. For 90, 90 / 0.7 = 128.57 gives 128, and 90 * 0.7 falls just below 63 and gives 62.
  // Rounding or integer arithmetic would give 63 and fail. Black is special: its lighter shade is
  // (3, 3, 3), while the single zero channel of (200, 100, 0) stays 0.
  const row rows[] = {
      {QColor(90, 170, 180), QColor(128, 242, 255), QColor(62, 118, 125)},
      {QColor(0, 0, 0), QColor(3, 3, 3), QColor(0, 0, 0)},
      {QColor(200, 100, 0), QColor(255, 142, 0), QColor(140, 70, 0)},
      {QColor(255, 255, 255), QColor(255, 255, 255), QColor(178, 178, 178)},
  };
  for (const row& r : rows) {
    EXPECT_EQ(color_lighter(r.in), r.lighter) << r.in.name().toStdString();
    EXPECT_EQ(color_darker(r.in), r.darker) << r.in.name().toStdString();
  }
  // A null colour is transparent black: its lighter shade is (3, 3, 3) and stays transparent.
  EXPECT_EQ(color_lighter(QColor()), QColor(3, 3, 3, 0));
  // Shading works on the three colour channels and passes the alpha through.
  EXPECT_EQ(color_darker(QColor(100, 100, 100, 50)).alpha(), 50);
}

TEST(Widths, TextWidthMinimumAndExtra) {
  const QFont f = sans_font(12);
  EXPECT_EQ(text_width(f, "", 10, 0), 10);
  // A negative minimum means no minimum, yet the extra is still added: 0 + 5.
  EXPECT_EQ(text_width(f, "", -1, 5), 5);
  const QFontMetrics fm(f);
  // The width is the sum of the single character advances, not the advance of the whole string,
  // which may differ through kerning.
  const int abc = fm.horizontalAdvance('a') + fm.horizontalAdvance('b') + fm.horizontalAdvance('c');
  EXPECT_EQ(text_width(f, "abc", -1, 0), abc);
  // The minimum is applied first and the extra added after it: max(abc, abc + 50) + 3 = abc + 53.
  EXPECT_EQ(text_width(f, "abc", abc + 50, 3), abc + 53);
  // Only the first three characters count here, so the result equals the width of "abc".
  EXPECT_EQ(text_width_n(f, "abcdef", 3, -1, 0), abc);
  EXPECT_EQ(text_width(f, std::string("abc"), 0, 0), abc);
}

TEST(Widths, ControlRules) {
  QWidget parent;
  QComboBox empty(&parent);
  // An empty list has no text to measure, so its width is this base plus the fixed 24.
  const int base = min_size_width(empty);
  EXPECT_EQ(droplist_width(empty, -1, 0), base + 24);
  // The minimum replaces the whole natural width, the 24 included. The extra is added on top in
  // either case, hence 24 + 7 = 31 in the next check.
  EXPECT_EQ(droplist_width(empty, base + 100, 0), base + 100);
  EXPECT_EQ(droplist_width(empty, -1, 7), base + 31);
  QComboBox list(&parent);
  list.addItem("short");
  list.addItem("a much longer item");
  const QFontMetrics fm(QApplication::font());
  int longest = 0;
  // The widest item decides, wherever it stands in the list, and it is measured character by
  // character in the application font.
  for (QChar c : QStringLiteral("a much longer item")) longest += fm.horizontalAdvance(c);
  EXPECT_EQ(droplist_width(list, -1, 0), longest + min_size_width(list) + 24);

  QLineEdit edit(&parent);
  const int sample = text_width(edit.font(), "255.255.255.255", -1, 0);
  EXPECT_EQ(edit_ctrl_width(edit, "255.255.255.255", -1, 0), sample + min_size_width(edit));
  EXPECT_GT(min_size_width(edit), 4);
  // Edits that draw their own spin buttons need room for them as spin boxes do.
  QLineEdit spin(&parent);
  // The width rule learns of the buttons through this dynamic property, so the name must match the
  // one that the edit fields set.
  spin.setProperty("spin_buttons", true);
  EXPECT_EQ(edit_ctrl_width(spin, "255.255.255.255", -1, 0),
            edit_ctrl_width(edit, "255.255.255.255", -1, 0) + 14);

  QPushButton button("Calculate", &parent);
  // The sum of advances and the advance of the whole string can differ, and the rule takes the
  // larger so that the caption fits whichever way it is drawn.
  const int lw = std::max(text_width(button.font(), "Calculate", -1, 0),
                           button.fontMetrics().horizontalAdvance(QStringLiteral("Calculate")));
  EXPECT_EQ(label_ctrl_width(button, -1, 0), lw + min_size_width(button));
  EXPECT_EQ(label_ctrl_width(button, 1000, 2), 1002);
  // Unlike the label rule, this one takes the style's own minimum size hint.
  EXPECT_EQ(button_width(button, -1, 0), button.minimumSizeHint().width());

  eStaticText label(&parent);
  label.SetText("Serial#:");
  // Until SetFont is called the label is measured in the application font, afterwards in its own.
  EXPECT_EQ(static_text_width(label, -1, 0), text_width(QApplication::font(), "Serial#:", -1, 0));
  label.SetFont(sans_font(20));
  EXPECT_EQ(static_text_width(label, -1, 0), text_width(sans_font(20), "Serial#:", -1, 0));
}

// A button sized by its label gets the style's margins and frame once, so the caption never
// touches the border: the labels of the suite's bottom rows.
TEST(Widths, ButtonSizedByItsLabelHoldsTheStyleMargins) {
  QWidget parent;
  for (const char* text : {"Start", "Discover", "Apply Changes", "Clear List", "Enable Sweep", "OK"}) {
    SCOPED_TRACE(text);
    QPushButton button(QString::fromUtf8(text), &parent);
    QStyleOptionButton opt;
    opt.initFrom(&button);
    // The option carries no text and the contents are empty, so what the style returns is its
    // margins and frame alone.
    const QSize around = button.style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(0, 0), &button);
    // If the style added nothing, one and two margins would look the same and the bounds below
    // would prove nothing.
    ASSERT_GT(around.width(), 0);
    EXPECT_EQ(min_size_width(button), around.width());
    const int caption = button.fontMetrics().horizontalAdvance(button.text());
    const int w = label_ctrl_width(button, -1, 0);
    EXPECT_GE(w, caption + around.width());
    // Once: not the style's margins twice.
    EXPECT_LT(w, text_width(button.font(), text, -1, 0) + 2 * around.width());
    // The button's own contents rectangle then holds the caption.
    button.resize(w, 25);
    // initFrom copied the rectangle from before the resize, so it has to be renewed or the
    // contents would be computed for the old size.
    opt.rect = button.rect();
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &button);
    EXPECT_GE(contents.width(), caption);
  }
}

TEST(PlaceCtrl, AnchorsTable) {
  struct row {
    int anchor, x, y, cx, cy;
    QRect want;  // in a 200 x 100 parent
  };
  // Anchors 6 to 10 repeat the horizontal rules of 1 to 5 but measure y from the bottom: 100 - 7 -
  // 10 = 83. From the right, x = 200 - 5 - 20 = 175. Centred, x = (200 - 20) / 2 + 5 = 95, and
  // anchors 4 and 5 move that by half the width, to 85 and 105.
  const row rows[] = {
      {0, 5, 7, 20, 10, QRect(5, 7, 20, 10)},
      {1, 5, 7, 20, 10, QRect(5, 7, 20, 10)},
      {2, 5, 7, 20, 10, QRect(175, 7, 20, 10)},
      {3, 5, 7, 20, 10, QRect(95, 7, 20, 10)},
      {4, 5, 7, 20, 10, QRect(85, 7, 20, 10)},   // right side at centre + 5
      {5, 5, 7, 20, 10, QRect(105, 7, 20, 10)},  // left side at centre + 5
      {6, 5, 7, 20, 10, QRect(5, 83, 20, 10)},
      {7, 5, 7, 20, 10, QRect(175, 83, 20, 10)},
      {8, 5, 7, 20, 10, QRect(95, 83, 20, 10)},
      {9, 5, 7, 20, 10, QRect(85, 83, 20, 10)},
      {10, 5, 7, 20, 10, QRect(105, 83, 20, 10)},
      {4, 0, 0, 5, 5, QRect(95, 0, 5, 5)},  // (200 - 5) / 2 = 97, shifted by -5 / 2 = -2
      {5, 0, 0, 5, 5, QRect(99, 0, 5, 5)},
  };
  for (const row& r : rows) {
    QWidget parent;
    parent.resize(200, 100);
    QWidget child(&parent);
    // The returned rectangle and the child's real geometry are both checked, since callers may
    // rely on either.
    const QRect got = place_ctrl(&child, r.anchor, r.x, r.y, r.cx, r.cy);
    EXPECT_EQ(got, r.want) << "anchor " << r.anchor;
    EXPECT_EQ(child.geometry(), r.want) << "anchor " << r.anchor;
  }
}

TEST(PlaceCtrl, FollowsParentResizeAndAnchorAboveTenLeavesItAlone) {
  QWidget parent;
  parent.resize(200, 100);
  QWidget right(&parent), left(&parent), other(&parent);
  place_ctrl(&right, 7, 10, 10, 30, 20);
  place_ctrl(&left, 1, 10, 10, 30, 20);
  other.setGeometry(3, 4, 5, 6);
  // An anchor outside the table neither moves the child nor ties it to the parent. The call just
  // reports the current geometry.
  EXPECT_EQ(place_ctrl(&other, 11, 50, 50, 50, 50), QRect(3, 4, 5, 6));
  EXPECT_EQ(other.geometry(), QRect(3, 4, 5, 6));
  parent.show();  // a hidden widget gets its resize event when it is shown
  parent.resize(300, 150);
  // The distances to the right and bottom edges are kept: 300 - 10 - 30 = 260 and 150 - 10 - 20 =
  // 120.
  EXPECT_EQ(right.geometry(), QRect(260, 120, 30, 20));
  EXPECT_EQ(left.geometry(), QRect(10, 10, 30, 20));
  EXPECT_EQ(other.geometry(), QRect(3, 4, 5, 6));
}

TEST(ChildrenExtent, CoversEveryChildPlusMargins) {
  QWidget parent;
  QWidget a(&parent), b(&parent);
  a.setGeometry(10, 10, 50, 20);   // right 60, bottom 30
  b.setGeometry(30, 40, 10, 15);   // right 40, bottom 55
  // Width and height may come from different children: 60 from a plus 10, and 55 from b plus 35.
  // The edges are x + width, one more than QRect::right() gives.
  EXPECT_EQ(children_extent(&parent, 0, 0, 10, 35), QSize(70, 90));
  // The minimum works per axis: 100 beats the 60 of the children, while 10 loses to 55.
  EXPECT_EQ(children_extent(&parent, 100, 10, 0, 0), QSize(100, 55));
  QWidget lonely;
  // Without children the minimum stands in for the extent and the margins still count: 5 + 1 and 6
  // + 2.
  EXPECT_EQ(children_extent(&lonely, 5, 6, 1, 2), QSize(6, 8));
}

TEST(AppFonts, FallBackToStandardFacesAtStandardHeight) {
  // The fallback can only be observed where these families are absent, so the test stops here on a
  // machine that has them.
  ASSERT_FALSE(QFontDatabase::hasFamily("Orvane Sans"));
  ASSERT_FALSE(QFontDatabase::hasFamily("Orvane Mono"));
  const QFont sans = sans_font(-1);
  init_app_fonts();  // a later call changes nothing
  EXPECT_EQ(sans_font(-1), sans);
  EXPECT_EQ(QApplication::font().family(), sans.family());
  EXPECT_GT(sans.pixelSize(), 0);
  const QFont big = sans_font(20);
  EXPECT_EQ(big.family(), sans.family());
  EXPECT_EQ(big.pixelSize(), 20);
  const QFont mono = mono_font(-1);
  // A height of -1 asks for the standard height, which both faces share.
  EXPECT_EQ(mono.pixelSize(), sans.pixelSize());
  // What the program needs of the face: every character has one advance (fixedPitch() is false
  // for some monospace faces, Noto Sans Mono among them).
  const QFontMetricsF fm(mono);
  const qreal advance = fm.horizontalAdvance(QLatin1Char('M'));
  // A face that reports zero for every character would pass the comparison below, so it is ruled
  // out first.
  EXPECT_GT(advance, 0.0);
  for (char c = ' '; c <= '~'; ++c)
    EXPECT_EQ(fm.horizontalAdvance(QLatin1Char(c)), advance) << "'" << c << "' of " << QFontInfo(mono).family().toStdString();
  EXPECT_EQ(mono_font(12).pixelSize(), 12);
}

TEST(Qtf, ConvertsTheFormatsPromptsUse) {
  struct row {
    const char* qtf;
    const char* html_part;
  };
  // A backtick makes the next character literal: "`&" is an ampersand in the text, while a bare
  // "&" ends the paragraph. The first input appears twice because one row can check only one
  // fragment. In "@(0.128.255)" the decimal channels become hex, 128 being 80.
  const row rows[] = {
      {"[= [* Orvane Serial `& MAC Lookup]& [= Build: 1]&]", "<p align=\"center\" style=\"margin:0\"><b>Orvane Serial &amp; MAC Lookup</b></p>"},
      {"[= [* Orvane Serial `& MAC Lookup]& [= Build: 1]&]", "Build: 1"},
      {"plain <text>", "plain &lt;text&gt;"},
      {"[/ it] and [_ under]", "<i>it</i>"},
      {"[_ under]", "<u>under</u>"},
      {"[@3 red]", "<span style=\"color:#ff0000;\">red</span>"},
      {"[@(0.128.255) blue]", "color:#0080ff"},
      {"[^https://example.com^ link]", "<a href=\"https://example.com\">link</a>"},
      {"\x01[* rich label]", "<b>rich label</b>"},
      {"[> right]&", "align=\"right\""},
      {"a`[b`]c", "a[b]c"},
  };
  for (const row& r : rows) {
    const QString html = qtf_to_html(r.qtf);
    EXPECT_TRUE(html.contains(QString::fromUtf8(r.html_part))) << r.qtf << " -> " << html.toStdString();
  }
  // Unbalanced brackets and a trailing escape end cleanly.
  EXPECT_FALSE(qtf_to_html("]]] [* [* x").isEmpty());
  // A backtick at the very end has no character to protect, and the text before it must survive.
  EXPECT_TRUE(qtf_to_html("x`").contains("x"));
}

// The font height steps become Qt font sizes: "[1" is smaller than the standard text, "[5" larger;
// numbers of other codes are no heights.
TEST(Qtf, FontHeightStepsScaleTheText) {
  // Lays the converted text out and returns its height, so the steps are compared by their effect
  // and not by the markup chosen for them.
  auto height_of = [](const char* qtf) {
    QTextDocument doc;
    doc.setDefaultFont(sans_font(-1));
    doc.setDocumentMargin(0);
    doc.setHtml(qtf_to_html(qtf));
    return doc.size().height();
  };
  const double standard = height_of("[= Data Rate]");
  EXPECT_LT(height_of("[1[= Data Rate]"), standard);
  EXPECT_LT(height_of("[0 Data Rate]"), standard);
  EXPECT_GT(height_of("[5 Data Rate]"), standard);
  // Step 3 is the standard height itself.
  EXPECT_DOUBLE_EQ(height_of("[3 Data Rate]"), standard);
  // The digits belong to the code letter before them, so 200 must not be read as a height.
  EXPECT_DOUBLE_EQ(height_of("[l200 Data Rate]"), standard);
  EXPECT_TRUE(qtf_to_html("[1[= Channel&[= Width]").contains("Width"));
  // Every paragraph of a centred bracket is centred, the last one too.
  EXPECT_EQ(qtf_to_html("[1[= Lowest.& [* No WiFi Access]]").count("align=\"center\""), 2);
  // A paragraph break inside the centred bracket starts another centred paragraph. In the next
  // check the bracket closes before the break, so A stays centred and B does not.
  EXPECT_EQ(qtf_to_html("[= [* A]&B]").count("align=\"center\""), 2);
  EXPECT_EQ(qtf_to_html("[= A]&B").count("align=\"center\""), 1);
  EXPECT_FALSE(qtf_to_html("[@3 red]").contains("<font"));
}

}  // namespace
