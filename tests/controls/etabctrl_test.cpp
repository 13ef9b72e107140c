// Tab control: hidden tabs leave the strip but stay selectable by program, Ctrl+Tab skips them,
// disabled tabs, the shared style record, slaves that outlive the control.
#include "controls/eedit.h"
#include "controls/etabctrl.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Upp;

namespace {

// Checks which tabs can be reached, by whom, and what is reported. The fixture shows a window with
// three pages, and its two hooks write into one list, so the tests see the order of the reports as
// well as their number. A choice by mouse or key gives "set" and then "action", a program's choice
// only "set", and choosing the current tab again nothing. Tests call take() before the step they
// check, to drop what the preparation logged. The later tests cover Accept, the shared style
// record and the ownership of pages.
struct TabFixture {
  QWidget win;
  QLabel pages[3];  // declared before the control, so the control goes first
  QLineEdit* edit;
  eTabCtrl* tabs;
  std::vector<std::string> events;

  TabFixture() {
    win.resize(360, 200);
    tabs = new eTabCtrl(&win);
    tabs->setGeometry(0, 0, 360, 200);
    const char* names[3] = {"General", "Routes", "Tools"};
    for (int i = 0; i < 3; ++i) {
      pages[i].setText(QString("page %1").arg(i));
      tabs->Add(pages[i], names[i]);
    }
    edit = new QLineEdit(&pages[0]);
    // The hooks are installed after the tabs were added, so whatever the adding reports is not in
    // the list.
    tabs->WhenSet = [this] { events.push_back("set"); };
    tabs->WhenAction = [this] { events.push_back("action"); };
    win.show();
    QApplication::setActiveWindow(&win);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
  }
  // Hands over the list and leaves it empty, so each call returns only the events since the one
  // before.
  std::vector<std::string> take() { return std::exchange(events, {}); }
  void ctrl_tab(bool back = false) {
    // The key goes to the widget with the focus, as a real key press would, and to the tab control
    // only if nothing has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : tabs;
    // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
    QTest::keyClick(target, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
  }
};

using Events = std::vector<std::string>;

}  // namespace

TEST(TabCtrlHidden, HiddenMiddleTabLeavesItsPlaceToTheNext) {
  TabFixture f;
  // Taken before hiding, because a hidden tab has an empty rectangle. The control sits at (0, 0)
  // of the window, so the rectangle also serves as window coordinates.
  const QRect second = f.tabs->TabRect(1);
  const int first_right = f.tabs->TabRect(0).right();
  f.tabs->GetItem(1).Show(false);
  EXPECT_FALSE(f.tabs->GetItem(1).IsVisible());
  EXPECT_TRUE(f.tabs->TabRect(1).isEmpty());
  // right() is the last column inside the rectangle, so the neighbour starts one further on.
  EXPECT_EQ(f.tabs->TabRect(2).left(), first_right + 1);
  EXPECT_EQ(f.tabs->TabAt(second.center()), 2);
  // The click lands on the strip child under the point.
  QWidget* strip = f.win.childAt(second.center());
  ASSERT_NE(strip, nullptr);
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->mapFrom(&f.win, second.center()));
  EXPECT_EQ(f.tabs->Get(), 2);
  EXPECT_EQ(f.take(), (Events{"set", "action"}));
  EXPECT_TRUE(f.pages[2].isVisible());
  EXPECT_FALSE(f.pages[0].isVisible());
}

TEST(TabCtrlHidden, ShowingAgainRestoresTheOrder) {
  TabFixture f;
  const QRect before = f.tabs->TabRect(1);
  f.tabs->GetItem(1).Hide();
  f.tabs->GetItem(1).Show();
  EXPECT_EQ(f.tabs->TabRect(1), before);
  EXPECT_LT(f.tabs->TabRect(0).left(), f.tabs->TabRect(1).left());
  EXPECT_LT(f.tabs->TabRect(1).left(), f.tabs->TabRect(2).left());
}

TEST(TabCtrlHidden, CtrlTabSkipsHiddenAndDisabledTabs) {
  struct Case {
    const char* what;
    std::vector<bool> visible, enabled;
    int from;
    bool back;
    int expected;
    Events events;
  };
  // Backwards from 0 with tab 2 hidden, the search wraps to 2, skips it and stops at 1. In the
  // last case tab 1 is hidden and tab 2 disabled, so the selection stays at 0 and nothing is
  // reported.
  for (const Case& c : std::vector<Case>{
           {"second hidden", {true, false, true}, {true, true, true}, 0, false, 2, {"set", "action"}},
           {"second disabled", {true, true, true}, {true, false, true}, 0, false, 2, {"set", "action"}},
           {"wraps forward", {true, true, true}, {true, true, true}, 2, false, 0, {"set", "action"}},
           {"backwards skips hidden", {true, false, true}, {true, true, true}, 2, true, 0, {"set", "action"}},
           {"backwards wraps", {true, true, false}, {true, true, true}, 0, true, 1, {"set", "action"}},
           {"every other hidden or disabled", {true, false, true}, {true, true, false}, 0, false, 0, {}},
       }) {
    SCOPED_TRACE(c.what);
    TabFixture f;
    f.tabs->Set(c.from);
    f.edit->setFocus();
    for (int i = 0; i < 3; ++i) f.tabs->GetItem(i).Show(c.visible[i]).Enable(c.enabled[i]);
    f.tabs->setFocus();
    // Set(c.from) has reported a "set" when it left tab 0; this drops it, so that only the key's
    // events are compared.
    f.take();
    f.ctrl_tab(c.back);
    EXPECT_EQ(f.tabs->Get(), c.expected);
    EXPECT_EQ(f.take(), c.events);
  }
}

TEST(TabCtrlHidden, CtrlTabFromAFieldInsideThePage) {
  TabFixture f;
  f.tabs->GetItem(1).Hide();
  f.edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), f.edit);
  // Sent to the line edit, not to the tab control, which has to act on the key although a widget
  // deep in its page has the focus.
  QTest::keyClick(f.edit, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(f.tabs->Get(), 2);
  // The focus left the hidden page but stays inside the control.
  const QWidget* now = QApplication::focusWidget();
  EXPECT_TRUE(now && f.tabs->isAncestorOf(now));
}

TEST(TabCtrlHidden, HotKeyOfAVisibleTab) {
  TabFixture f;
  // The letter after the ampersand becomes the hot key, used together with Alt.
  f.tabs->GetItem(1).Text("&Routes");
  f.tabs->GetItem(2).Text("&Tools").Hide();
  f.tabs->setFocus();
  f.take();
  QTest::keyClick(f.tabs, Qt::Key_T, Qt::AltModifier);  // hidden: not reachable
  EXPECT_EQ(f.tabs->Get(), 0);
  QTest::keyClick(f.tabs, Qt::Key_R, Qt::AltModifier);
  EXPECT_EQ(f.tabs->Get(), 1);
  EXPECT_EQ(f.take(), (Events{"set", "action"}));
}

TEST(TabCtrlHidden, HiddenTabStaysSelectedAndSelectableByProgram) {
  TabFixture f;
  f.tabs->Set(1);
  f.tabs->GetItem(1).Show(false);
  EXPECT_EQ(f.tabs->Get(), 1);
  // Hiding the selected tab takes away only its place in the strip; the selection and the shown
  // page stay.
  EXPECT_TRUE(f.pages[1].isVisible());
  f.tabs->Set(0);
  f.take();
  f.tabs->SetData(1);
  EXPECT_EQ(f.tabs->GetData().toInt(), 1);
  EXPECT_TRUE(f.pages[1].isVisible());
  EXPECT_EQ(f.take(), (Events{"set"}));  // no action for a program's choice
  f.tabs->Set(1);
  EXPECT_EQ(f.take(), Events{});  // the same tab: nothing
  EXPECT_EQ(f.tabs->Find(f.pages[2]), 2);
  QLabel stranger;
  EXPECT_EQ(f.tabs->Find(stranger), -1);
}

TEST(TabCtrlHidden, ClickOnADisabledTabDoesNothing) {
  TabFixture f;
  f.tabs->GetItem(2).Disable();
  // Unlike a hidden tab, a disabled one keeps its rectangle, so there is something to click on.
  const QPoint p = f.tabs->TabRect(2).center();
  QWidget* strip = f.tabs->childAt(p);
  ASSERT_NE(strip, nullptr);
  f.take();
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->mapFrom(f.tabs, p));
  EXPECT_EQ(f.tabs->Get(), 0);
  EXPECT_EQ(f.take(), Events{});
}

TEST(TabCtrlAccept, EveryTabIncludingHiddenOnes) {
  TabFixture f;
  // The empty field refuses to be accepted, and it sits on tab 1, which is hidden next while tab 0
  // is current.
  auto* number = new EditIntNotNull(&f.pages[1]);
  f.tabs->GetItem(1).Hide();
  EXPECT_FALSE(f.tabs->Accept());
  EXPECT_EQ(f.tabs->Get(), 1);  // left on the refusing page
  number->setText(QStringLiteral("4"));
  // Back to tab 0, to show that a successful Accept leaves the selection where it was.
  f.tabs->Set(0);
  EXPECT_TRUE(f.tabs->Accept());
  EXPECT_EQ(f.tabs->Get(), 0);
  number->clear();
  // From here Accept asks only the current page, tab 0, so the field emptied again on tab 1 no
  // longer stops it.
  f.tabs->AcceptCurrent();
  EXPECT_TRUE(f.tabs->Accept());  // only the current page is asked
}

TEST(TabCtrlStyle, OneSharedRecordRefreshedByEachConstruction) {
  eTabCtrl a;
  eTabCtrl::Style& s = eTabCtrl::StyleDefault();
  const int height = s.tabheight;
  EXPECT_GT(height, 0);
  // Spoils the shared record through the reference; constructing b must fill it again, and s sees
  // that because the record stays at the same address.
  s.tabheight = 999;
  eTabCtrl b;
  EXPECT_EQ(&eTabCtrl::StyleDefault(), &s);
  EXPECT_EQ(s.tabheight, height);
}

TEST(TabCtrlSlaves, SlavesOutliveTheControlAndRemoval) {
  QLabel page_a, page_b;
  // A QPointer turns null when its object is destroyed, so it shows whether the tab control
  // deleted the page.
  QPointer<QLabel> watch_a(&page_a);
  {
    eTabCtrl tabs;
    tabs.Add(page_a, "A");
    tabs.Add(page_b, "B");
    EXPECT_EQ(tabs.Get(), 0);
    tabs.Remove(page_b);
    EXPECT_EQ(tabs.GetCount(), 1);
    EXPECT_EQ(page_b.parent(), nullptr);
  }
  EXPECT_FALSE(watch_a.isNull());
  EXPECT_EQ(page_a.parent(), nullptr);
  eTabCtrl tabs;
  tabs.Add(page_a, "A");
  tabs.Add(page_b, "B");
  tabs.Set(1);
  tabs.Remove(1);
  // The selected tab was the last one; after its removal the selection falls back to the remaining
  // tab 0.
  EXPECT_EQ(tabs.Get(), 0);
  tabs.Reset();
  EXPECT_EQ(tabs.GetCount(), 0);
  // With no tabs left the selection is -1, and Reset has released the page as Remove does.
  EXPECT_EQ(tabs.Get(), -1);
  EXPECT_EQ(page_a.parent(), nullptr);
}

TEST(TabCtrlScreenshot, HiddenTab) {
  TabFixture f;
  // A fourth tab without a page, index 3, gives the picture a disabled tab beside the hidden and
  // the selected one.
  f.tabs->Add("Diagnostics");
  f.tabs->GetItem(1).Hide();
  f.tabs->GetItem(3).Disable();
  f.tabs->Set(2);
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(f.win.grab().save(dir + "/tab_hidden.png"));
}
