// Tab control: pictures, per-tab controls, hot keys, the style's sixteen looks and body look.
#include "controls/etabctrl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace Upp;

namespace {

// Checks how the tab control looks and what can be put into a tab: a picture, a foreign control
// and a hot key. Part of it reads the shared style record and tab rectangles, and part saves
// images for a person to look at, where the test itself only checks that saving worked. Most tests
// on tab contents share PictureTabs, a window with three tabs and a spare button. Pages and
// controls remain the property of the test, and the control must give them back without a parent.
QImage swatch(QColor c) {
  QImage img(12, 12, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}

// mkpath creates missing parent directories too and also succeeds when the directory exists, so
// each test can call this in any order.
QString shots() {
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir;
}

TEST(TabCtrlLooks, SixteenLooksByPlaceAndStateAndTheBody) {
  eTabCtrl tabs;
  const eTabCtrl::Style& s = eTabCtrl::StyleDefault();
  // Indexed by the loop below, so the order has to match the constants from NORMAL to BOTH:
  // middle, first, last, only tab.
  const QStyleOptionTab::TabPosition places[4] = {QStyleOptionTab::Middle, QStyleOptionTab::Beginning,
                                                  QStyleOptionTab::End, QStyleOptionTab::OnlyOneTab};
  for (int a = eTabCtrl::NORMAL; a <= eTabCtrl::BOTH; ++a) {
    const eTabCtrl::Look* looks = s.looks(a);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(looks[k].position, places[a]);
    EXPECT_TRUE(looks[eTabCtrl::CTRL_NORMAL].state & QStyle::State_Enabled);
    EXPECT_TRUE(looks[eTabCtrl::CTRL_HOT].state & QStyle::State_MouseOver);
    EXPECT_TRUE(looks[eTabCtrl::CTRL_PRESSED].state & QStyle::State_Selected);
    // The disabled look is recognised by the absence of the enabled flag, not by a flag of its
    // own.
    EXPECT_FALSE(looks[eTabCtrl::CTRL_DISABLED].state & QStyle::State_Enabled);
  }
  EXPECT_TRUE(s.body.state & QStyle::State_Enabled);

  // Every look painted: rows normal, first, last, both; columns normal, hot, pressed, disabled.
  const int w = 90, h = s.tabheight, pad = 8;
  // Four columns of 90 + 8, a margin of 8 and 80 for the row captions make 480 pixels across. The
  // fifth row is the body, which gets 70 extra in height.
  QImage sheet(4 * (w + pad) + pad + 80, 5 * (h + pad) + pad + 70, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QApplication::palette().color(QPalette::Window));
  QPainter p(&sheet);
  const char* rows[4] = {"normal", "first", "last", "both"};
  for (int a = 0; a < 4; ++a) {
    p.setPen(Qt::black);
    p.drawText(QRect(pad, pad + a * (h + pad), 70, h), Qt::AlignVCenter, rows[a]);
    for (int k = 0; k < 4; ++k) {
      const QRect r(80 + pad + k * (w + pad), pad + a * (h + pad), w, h);
      eTabCtrl::PaintLook(p, r, s.looks(a)[k], &tabs);
      p.setPen(s.text_color[k]);
      p.drawText(r, Qt::AlignCenter, QStringList{"normal", "hot", "pressed", "disabled"}[k]);
    }
  }
  // The body spans all four columns: 4 * 98 - 8 = 384, from the left edge of the first to the
  // right edge of the last.
  eTabCtrl::PaintLook(p, QRect(80 + pad, 4 * (h + pad) + pad, 4 * (w + pad) - pad, 70), s.body, &tabs, true);
  p.setPen(Qt::black);
  p.drawText(QRect(pad, 4 * (h + pad) + pad, 70, h), Qt::AlignVCenter, "body");
  p.end();
  EXPECT_TRUE(sheet.save(shots() + "/tab_looks.png"));
}

// Members are destroyed in reverse order, so the button and the pages go before the window that
// owns the tab control. A widget leaves its parent when destroyed, so the window does not delete
// them a second time.
struct PictureTabs {
  QWidget win;
  eTabCtrl* tabs;
  QLabel pages[3];
  QToolButton close;

  PictureTabs() {
    win.resize(420, 160);
    tabs = new eTabCtrl(&win);
    tabs->setGeometry(0, 0, 420, 160);
    const char* names[3] = {"Routing", "Tools", "Diagnostics"};
    for (int i = 0; i < 3; ++i) {
      pages[i].setText(QString("page %1").arg(names[i]));
      tabs->Add(pages[i], names[i]);
    }
    close.setText("x");
    close.setAutoRaise(true);
  }
};

TEST(TabCtrlPictures, PictureAndControlWidenTheTabAndSitInside) {
  PictureTabs f;
  const int plain = f.tabs->TabRect(0).width();
  f.tabs->GetItem(0).SetImage(swatch(QColor(40, 140, 60)));
  EXPECT_TRUE(f.tabs->GetItem(0).HasPicture());
  // The swatch is 12 pixels wide, so the tab has to grow by at least that much.
  EXPECT_GE(f.tabs->TabRect(0).width(), plain + 12);
  const int before = f.tabs->TabRect(1).width();
  f.tabs->GetItem(1).Control(&f.close);
  EXPECT_EQ(f.tabs->GetItem(1).GetCtrl(), &f.close);
  EXPECT_GT(f.tabs->TabRect(1).width(), before);
  f.win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.win));
  const QRect inside = f.tabs->TabRect(1);
  // The button's geometry is relative to its direct parent, which need not be the tab control
  // itself. Mapping the corner brings it into the coordinates that TabRect uses.
  const QRect ctrl(f.close.parentWidget()->mapTo(f.tabs, f.close.geometry().topLeft()), f.close.size());
  EXPECT_TRUE(inside.contains(ctrl)) << "control outside its tab";
  EXPECT_TRUE(f.close.isVisible());
  f.tabs->GetItem(1).Show(false);  // a hidden tab hides its control
  EXPECT_FALSE(f.close.isVisible());
  f.tabs->GetItem(1).Show(true);
  EXPECT_TRUE(f.close.isVisible());
  // A click on the tab's control is the control's, not a tab change.
  int clicked = 0;
  QObject::connect(&f.close, &QToolButton::clicked, [&] { ++clicked; });
  QTest::mouseClick(&f.close, Qt::LeftButton);
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(f.tabs->Get(), 0);
  f.tabs->Remove(1);  // the control goes back to its owner
  EXPECT_EQ(f.close.parentWidget(), nullptr);
}

TEST(TabCtrlPictures, ControlSurvivesTheTabControl) {
  // Button and page live on the stack and outlive the inner block. If they were still children
  // when the tab control is destroyed, Qt would try to delete them.
  QToolButton button;
  QLabel page;
  {
    eTabCtrl tabs;
    tabs.Add(page, "one").Control(&button);
  }
  EXPECT_EQ(button.parentWidget(), nullptr);
  EXPECT_EQ(page.parentWidget(), nullptr);
}

TEST(TabCtrlPictures, AltKeySelectsTheTabOfItsKey) {
  PictureTabs f;
  // The key is registered bare; Alt is added only when it is pressed.
  f.tabs->GetItem(2).Key(Qt::Key_D);
  f.win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.win));
  QTest::keyClick(f.tabs, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(f.tabs->Get(), 2);
  f.tabs->GetItem(0).Key(Qt::Key_R).Show(false);
  QTest::keyClick(f.tabs, Qt::Key_R, Qt::AltModifier);  // hidden: not selected
  EXPECT_EQ(f.tabs->Get(), 2);
}

TEST(TabCtrlPictures, Screenshot) {
  PictureTabs f;
  f.tabs->GetItem(0).SetImage(swatch(QColor(40, 140, 60)));
  f.tabs->GetItem(1).SetImage(swatch(QColor(200, 60, 40))).Control(&f.close);
  f.tabs->GetItem(2).Disable();
  // Together with the mouse over tab 0 and the disabled tab 2, this puts a hot, a selected and a
  // disabled tab into one picture.
  f.tabs->Set(1);
  f.win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.win));
  QTest::mouseMove(f.tabs, f.tabs->TabRect(0).center());  // tab 0 hot
  EXPECT_TRUE(f.win.grab().save(shots() + "/tab_pictures.png"));
}

}  // namespace

namespace {

TEST(TabCtrlLooks, OwnStyleRecordAndImageTabs) {
  QLabel page;
  eTabCtrl tabs;
  tabs.Add(page, swatch(Qt::blue), "Blue");
  // A tab may be added with a picture and a text but no page.
  tabs.Add(swatch(Qt::red), "Red");
  EXPECT_TRUE(tabs.GetItem(0).HasPicture());
  EXPECT_TRUE(tabs.GetItem(1).HasPicture());
  EXPECT_TRUE(tabs.IsAt(page));
  EXPECT_EQ(&tabs.GetStyle(), &eTabCtrl::StyleDefault());
  // This is a copy, so the extra 10 pixels do not reach the shared default record, which the last
  // check still reads as the reference.
  eTabCtrl::Style tall = eTabCtrl::StyleDefault();
  tall.tabheight += 10;
  tabs.SetStyle(tall);
  EXPECT_EQ(tabs.TabRect(0).height(), eTabCtrl::StyleDefault().tabheight + 10);
}

}  // namespace
