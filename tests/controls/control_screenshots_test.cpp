// Screenshots of the controls in a window, for a look by eye (written to the build tree).
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/eprogress.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace Upp;

namespace {

// Puts the controls in one window, sizes it to its content and saves a picture. What is checked is
// that the window gets exposed and the file is written, not how it looks. The widgets are children
// of the window, so they go with it when the test ends.
TEST(ControlScreenshots, GalleryWindow) {
  QMainWindow win;
  win.setWindowTitle("Controls");
  auto* central = new QWidget(&win);
  win.setCentralWidget(central);

  auto* title = new eStaticText(central);
  title->SetText("Labels").SetFont(sans_font(14));
  place_ctrl(title, 1, 10, 10, 200, 20);
  const QColor swatches[] = {QColor(90, 170, 180), QColor(220, 120, 40), QColor(120, 60, 160)};
  int x = 10;
  for (int i = 0; i < 3; ++i) {
    auto* s = new eStaticText(central);
    s->SetText(i == 0 ? "border" : i == 1 ? "cross" : "midline").AlignCenter();
    s->NoTransparent();
    s->SetPaper(color_lighter(swatches[i]));
    // All three line colours are set in each round, but just one kind of line is shown: border,
    // cross, then midline.
    s->border_color = s->cross_color = s->midline_color = color_darker(swatches[i]);
    s->border_width = 2;
    s->cross_width = 1;
    s->midline_width = 3;
    s->midline_dash = std::string(1, '4');  // a 4-pixel dash
    if (i == 0) s->ShowBorder();
    if (i == 1) s->ShowCross();
    if (i == 2) s->ShowMidline();
    place_ctrl(s, 1, x, 35, 90, 24);
    x += 100;
  }
  auto* rich = new eStaticText(central);
  // The \x01 byte marks the text as formatted, so the brackets are read as markup and not shown.
  rich->SetText("\x01[* Bold] and [/ italic] [@3 red] label");
  place_ctrl(rich, 1, 10, 65, 300, 22);

  auto* o1 = new eOption(central);
  o1->SetLabel("Enable DHCP");
  o1->Set(1);
  place_ctrl(o1, 1, 10, 95, label_ctrl_width(*o1, -1, 0), 22);
  auto* o2 = new eOption(central);
  o2->SetLabel("Label first");
  o2->CheckRight().SetGap(5);
  place_ctrl(o2, 1, 160, 95, 140, 22);
  auto* o3 = new eOption(central);
  o3->SetLabel("Three-state");
  o3->ThreeState().Set(eOption::NullState);
  place_ctrl(o3, 1, 10, 120, 140, 22);
  auto* o4 = new eOption(central);
  o4->SetLabel("Switch look");
  o4->SwitchImage().Set(1);
  place_ctrl(o4, 1, 160, 120, 140, 22);
  auto* o5 = new eOption(central);
  o5->SetLabel("Disabled");
  o5->setEnabled(false);
  place_ctrl(o5, 1, 10, 145, 140, 22);

  auto* p1 = new eProgress(central);
  p1->setValue(42).showText(true);
  p1->setBackgroundColor(QColor(60, 160, 80));
  place_ctrl(p1, 1, 10, 175, 290, 20);
  auto* p2 = new eProgress(central);
  p2->setMin(-127);
  p2->setMax(0);
  // In a range of -127 to 0 the value -64 lies 63 steps from the lower end, so the bar is about
  // half full.
  p2->setValue(-64).showText(true).splitText(true);
  // The formatter replaces the default text with the raw value, here "-64 dBm"; it captures the
  // pointer, which stays valid as long as the window.
  p2->setTextFormater([p2] { p2->setText(QString::number(p2->getValue()) + " dBm"); });
  place_ctrl(p2, 1, 10, 200, 290, 20);
  auto* p3 = new eProgress(central);
  p3->setValue(70);
  place_ctrl(p3, 2, 10, 10, 20, 80);

  auto* bar = new eStatusBar;
  win.setStatusBar(bar);
  bar->SetText("Status: Ready").SetColor(QColor(230, 236, 242)).SetLineColor(QColor(90, 170, 180));

  const QSize content = children_extent(central, 0, 0, 10, 10);
  // The status bar is outside central, so its height is added to the content's; the width is at
  // least 340.
  win.resize(std::max(content.width(), 340), content.height() + bar->height());
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  // save() does not create directories, so the path is made first.
  QDir().mkpath(dir);
  EXPECT_TRUE(win.grab().save(dir + "/controls.png"));
}

}  // namespace
