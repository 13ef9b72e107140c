/*
 * Sets up the window and the array control that the tests act on. A test fills the list, calls
 * record() and show(), acts on the list, and compares take() with the expected names; take() also
 * empties the store, so the next comparison sees new events alone. Cell positions depend on the
 * laid-out view, so cell() and in_list() belong after show().
 */
#pragma once
// A shown, active window with one array control, recording the control's events by name.
#include "controls/earrayctrl.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace array_test {

using Events = std::vector<std::string>;

struct ArrayWindow {
  QWidget win;
  Upp::eArrayCtrl* list;
  Events events;

  explicit ArrayWindow(int w = 320, int h = 240) {
    // The window is 40 pixels taller than the list, which leaves a strip below it for other
    // widgets.
    win.resize(w, h + 40);
    list = new Upp::eArrayCtrl(&win);
    list->setGeometry(0, 0, w, h);
  }
  // Records every event of the list (WhenBar keeps the edit bar).
  void record() {
    auto rec = [this](const char* n) { return [this, n] { events.push_back(n); }; };
    list->WhenSel = rec("sel");
    list->WhenSelection = rec("selection");
    list->WhenKillCursor = rec("kill");
    list->WhenAction = rec("action");
    list->WhenArrayAction = rec("arrayaction");
    list->WhenStartEdit = rec("startedit");
    list->WhenUpdateRow = rec("updaterow");
    list->WhenAcceptEdit = rec("acceptedit");
    list->WhenColumnSorted = rec("sorted");
    list->WhenLeftDouble = rec("double");
    list->WhenCtrlsAction = rec("ctrlsaction");
  }
  void show() {
    win.show();
    QApplication::setActiveWindow(&win);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
  }
  QTableView& view() const { return list->View(); }
  QRect cell(int row, int col) const { return view().visualRect(view().model()->index(row, col)); }
  // cell() gives viewport coordinates; mapTo turns them into the list's own, which LeftDown and
  // DragAndDrop are given.
  QPoint in_list(int row, int col = 0) const { return view().viewport()->mapTo(list, cell(row, col).center()); }
  Events take() { return std::exchange(events, {}); }
  std::vector<int> marks() const {
    std::vector<int> m;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->IsSelected(i)) m.push_back(i);
    return m;
  }
  std::vector<QString> column(int index) const {
    std::vector<QString> v;
    for (int i = 0; i < list->GetCount(); ++i) v.push_back(Upp::AsString(list->Get(i, index)));
    return v;
  }
};

}  // namespace array_test
