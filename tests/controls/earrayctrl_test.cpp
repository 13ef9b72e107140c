// Array control: cursor, selection, right-click and event-order rules, colours, virtual rows,
// owned and borrowed cell controls.
#include "controls/earrayctrl.h"
#include "controls/eedit.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Upp;

namespace {

// A shown, active window holding one list, recording the list's events by name.
struct ListFixture {
  QWidget win;
  // A child of win, which deletes it, so the fixture has no delete of its own and a test must not
  // keep this pointer past the fixture.
  eArrayCtrl* list;
  std::vector<std::string> events;

  explicit ListFixture(int rows = 5, bool multi = false) {
    win.resize(320, 240);
    list = new eArrayCtrl(&win);
    list->setGeometry(0, 0, 320, 240);
    list->AddColumn("Name", 2);
    list->AddColumn("Value", 1);
    list->MultiSelect(multi);
    // Text and number both carry the row's first index, so a test can tell after a removal or sort
    // which row it is looking at: once row 1 is gone, index 1 reads "row 2".
    for (int i = 0; i < rows; ++i) list->Add(QString("row %1").arg(i), i);
    // Hooked up after the rows are added, so nothing raised while filling gets into the record.
    list->WhenSel = [this] { events.push_back("sel"); };
    list->WhenSelection = [this] { events.push_back("selection"); };
    list->WhenKillCursor = [this] { events.push_back("kill"); };
    list->WhenLeftDouble = [this] { events.push_back("double"); };
    list->WhenAction = [this] { events.push_back("action"); };
    list->WhenBar = [this](QMenu&) { events.push_back("bar"); };
    win.show();
    QApplication::setActiveWindow(&win);
    // Waits until the window is on screen, since the tests read row rectangles, send mouse events
    // and grab pixels as soon as the fixture exists.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
  }
  // Centre of a row in the viewport, where real mouse events go.
  QPoint row_point(int row) const {
    // The rectangle is in viewport coordinates and belongs to column 0. A row scrolled out of view
    // yields a point outside the viewport, so pass only rows that are on screen.
    return list->View().visualRect(list->View().model()->index(row, 0)).center();
  }
  // Shifts the point by the viewport's offset inside the list, such as the header above it.
  // RightDown, LeftDown, LeftDouble and the grabbed picture need these list coordinates, while
  // click() needs the viewport ones.
  QPoint row_point_in_list(int row) const {
    return list->View().viewport()->mapTo(list, row_point(row));
  }
  // Asks row by row, so the result is in ascending order and expected lists must be written that
  // way too. It visits each row, which suits the small fixtures and not the list of two million
  // virtual rows.
  std::vector<int> marks() const {
    std::vector<int> m;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->IsSelected(i)) m.push_back(i);
    return m;
  }
  // Hands over the record and leaves it empty, so each check sees just the events raised since the
  // take before it.
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

// One step of an action table: what is done, then the expected events and marks.
struct Step {
  const char* what;
  std::function<void(ListFixture&)> act;
  // Compared in order and in full: an empty list demands that the step raises nothing.
  Events events;
  // -1 stands for no cursor.
  int cursor;
  std::vector<int> marks;
};

// Steps share one fixture, so each starts from the cursor and marks the step before it left, and
// inserting or moving one changes what later ones must expect. Failures do not stop the run; the
// trace names the step. GetSelectCount is checked against the marks counted through IsSelected, so
// the two cannot drift apart unnoticed.
void run_steps(ListFixture& f, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Drops what setup calls raised before the table began, such as the two Select calls ahead of
    // the multi list's steps.
    f.take();
    s.act(f);
    EXPECT_EQ(f.take(), s.events);
    EXPECT_EQ(f.list->GetCursor(), s.cursor);
    EXPECT_EQ(f.marks(), s.marks);
    EXPECT_EQ(f.list->GetSelectCount(), static_cast<int>(s.marks.size()));
  }
}

// Sends press and release to the viewport through Qt's event delivery, unlike the tests that call
// RightDown or LeftDown on the list directly.
void click(ListFixture& f, int row, Qt::KeyboardModifiers m = {}) {
  QTest::mouseClick(f.list->View().viewport(), Qt::LeftButton, m, f.row_point(row));
}

// grab() paints the list afresh, so a colour change needs no wait for a repaint. The point is used
// as an image position unscaled, which holds at a device pixel ratio of 1.
QColor pixel_of_row(ListFixture& f, int row) {
  const QImage img = f.list->grab().toImage();
  const QPoint p = f.row_point_in_list(row);
  return img.pixelColor(p.x() + 60, p.y());  // right of the text, left of the grid line
}

}  // namespace

// The cursor and the marks are separate state even here: Ctrl click leaves cursor 2 with row 0
// marked, Select then adds row 3 to give {0, 3}, and unmarking it returns to {0} with the cursor
// still on 2. CancelCursor raises no "selection" because the marks were already cleared. Rows run
// from 0 to 4, so 5 is the first index past the end.
TEST(ArrayCtrlSelection, SingleListCursorRowIsTheOneMarkedRow) {
  ListFixture f;
  run_steps(f, {
    {"left click on row 3", [](ListFixture& f) { click(f, 3); }, {"selection", "sel"}, 3, {3}},
    {"Down key", [](ListFixture& f) { QTest::keyClick(&f.list->View(), Qt::Key_Down); },
     {"selection", "sel"}, 4, {4}},
    {"SetCursor to the same row still raises", [](ListFixture& f) { f.list->SetCursor(4); },
     {"selection", "sel"}, 4, {4}},
    {"Down at the end stays and re-marks", [](ListFixture& f) { QTest::keyClick(&f.list->View(), Qt::Key_Down); },
     {"selection", "sel"}, 4, {4}},
    {"Home key", [](ListFixture& f) { QTest::keyClick(&f.list->View(), Qt::Key_Home); },
     {"selection", "sel"}, 0, {0}},
    {"Ctrl click moves without marking", [](ListFixture& f) { click(f, 2, Qt::ControlModifier); },
     {"selection", "sel"}, 2, {0}},
    {"Select by program, raising", [](ListFixture& f) { f.list->Select(3, true, true); },
     {"selection", "sel"}, 2, {0, 3}},
    {"Select without raising", [](ListFixture& f) { f.list->Select(3, false, false); }, {}, 2, {0}},
    {"ClearSelection raises when a row was marked", [](ListFixture& f) { f.list->ClearSelection(); },
     {"selection", "sel"}, 2, {}},
    {"ClearSelection of nothing is silent", [](ListFixture& f) { f.list->ClearSelection(); }, {}, 2, {}},
    {"CancelCursor", [](ListFixture& f) { f.list->CancelCursor(); }, {"kill", "sel"}, -1, {}},
    {"Select past the end does nothing", [](ListFixture& f) { f.list->Select(5, true, true); }, {}, -1, {}},
  });
}

// SetCursor moves the cursor and leaves {1, 2} marked, while a plain click replaces the marks with
// its own row. Ctrl click on row 1 also sets the anchor, so Shift click on row 3 marks 1 to 3 and
// drops row 4, and Shift+Down stretches the same range to 4.
TEST(ArrayCtrlSelection, MultiListKeepsMarksOnProgramMoves) {
  ListFixture f(5, true);
  f.list->Select(1);
  f.list->Select(2);
  run_steps(f, {
    {"SetCursor to row 4", [](ListFixture& f) { f.list->SetCursor(4); }, {"selection", "sel"}, 4, {1, 2}},
    {"plain click on row 4", [](ListFixture& f) { click(f, 4); }, {"selection", "sel"}, 4, {4}},
    {"Ctrl click adds row 1", [](ListFixture& f) { click(f, 1, Qt::ControlModifier); }, {"selection", "sel"}, 1, {1, 4}},
    {"Shift click extends from the anchor", [](ListFixture& f) { click(f, 3, Qt::ShiftModifier); },
     {"selection", "sel"}, 3, {1, 2, 3}},
    {"Shift+Down extends further", [](ListFixture& f) { QTest::keyClick(&f.list->View(), Qt::Key_Down, Qt::ShiftModifier); },
     {"selection", "sel"}, 4, {1, 2, 3, 4}},
    {"plain Up marks only the new row", [](ListFixture& f) { QTest::keyClick(&f.list->View(), Qt::Key_Up); },
     {"selection", "sel"}, 3, {3}},
  });
}

TEST(ArrayCtrlSelection, RightClickClearsASingleListThenRunsTheMenu) {
  ListFixture f;
  click(f, 2);
  f.take();
  int menus = 0;
  // Replaces the fixture's handler, so it has to record "bar" itself for the order check below.
  f.list->WhenBar = [&](QMenu& m) {
    f.events.push_back("bar");
    m.addAction(QStringLiteral("View Network"));
    ++menus;
    // Close the menu once it runs.
    QTimer::singleShot(0, [] {
      // The timer is set while the menu is still being filled and fires from the event loop that
      // runs next. The check covers a moment with no popup open.
      if (QWidget* p = QApplication::activePopupWidget()) p->close();
    });
  };
  // Takes the focus away from the list first, so the last check shows that the right click itself
  // brought it to the view.
  f.win.setFocus();
  QTest::mouseClick(f.list->View().viewport(), Qt::RightButton, {}, f.row_point(4));
  // The first pair comes from the cursor moving to row 4, which marks it; the second comes from
  // clearing that mark. Hence the cursor ends on 4 with nothing selected, before "action" and
  // "bar" follow.
  EXPECT_EQ(f.take(), (Events{"selection", "sel", "selection", "sel", "action", "bar"}));
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(f.list->GetCursor(), 4);
  EXPECT_EQ(f.list->GetSelectCount(), 0);
  EXPECT_EQ(f.win.focusWidget(), &f.list->View());  // the list holds the window's focus
}

TEST(ArrayCtrlSelection, RightClickInAMultiListMarksAnUnmarkedRow) {
  ListFixture f(5, true);
  f.list->SetCursor(1);
  f.list->Select(1);
  f.take();
  f.list->RightDown(f.row_point_in_list(3), {});
  // Here the cursor move does not mark, so the second pair is the change of marks from {1} to {3}.
  EXPECT_EQ(f.take(), (Events{"selection", "sel", "selection", "sel", "action", "bar"}));
  EXPECT_EQ(f.marks(), (std::vector<int>{3}));
  // Gives marks {1, 3} with the cursor on 3. The right click on row 1 then has only the cursor to
  // move, which is why a single pair of events is expected.
  f.list->Select(1);
  f.take();
  f.list->RightDown(f.row_point_in_list(1), {});  // already marked: marks stay
  EXPECT_EQ(f.take(), (Events{"selection", "sel", "action", "bar"}));
  EXPECT_EQ(f.marks(), (std::vector<int>{1, 3}));
}

TEST(ArrayCtrlSelection, DoubleClickActsLikeAClickThenRaises) {
  ListFixture f;
  // A double click arrives as a press, then the double press: each is a click.
  f.list->LeftDown(f.row_point_in_list(2), {});
  f.list->LeftDouble(f.row_point_in_list(2), {});
  EXPECT_EQ(f.take(), (Events{"selection", "sel", "selection", "sel", "double"}));
  QTest::mouseDClick(f.list->View().viewport(), Qt::LeftButton, {}, f.row_point(3));
  const Events e = f.take();
  ASSERT_FALSE(e.empty());
  // mouseDClick sends ordinary presses as well as the double press, so the test fixes just the
  // last event and the cursor, not the whole sequence.
  EXPECT_EQ(e.back(), "double");
  EXPECT_EQ(f.list->GetCursor(), 3);
  ListFixture m(5, true);
  m.list->LeftDouble(m.row_point_in_list(1), Qt::ShiftModifier);
  EXPECT_EQ(m.take(), (Events{"selection", "sel"}));  // no double event for Shift in a multi list
  ListFixture ro;
  ro.list->SetReadOnly();
  ro.list->LeftDouble(ro.row_point_in_list(1), {});
  EXPECT_EQ(ro.take(), (Events{"selection", "sel"}));  // a read-only table only moves its cursor
  EXPECT_EQ(ro.list->GetCursor(), 1);
}

TEST(ArrayCtrlRows, RemoveThenSelectMarksTheRow) {
  ListFixture f;
  // With no cursor and no marks set, a removal raises nothing, and the rows below it close up by
  // one.
  f.list->Remove(1);
  EXPECT_EQ(f.take(), Events{});
  EXPECT_EQ(f.list->GetCount(), 4);
  EXPECT_EQ(f.list->Get(1, 0).toString(), QStringLiteral("row 2"));
  f.list->Select(2, true, true);
  EXPECT_EQ(f.list->GetSelectCount(), 1);
  EXPECT_EQ(f.take(), (Events{"selection", "sel"}));
}

TEST(ArrayCtrlRows, RemovingTheCursorRowMovesTheCursorWithoutMarking) {
  ListFixture f;
  f.list->SetCursor(4);
  f.take();
  // Row 4 was the last one, so the cursor falls back to row 3. Unlike SetCursor in a single list,
  // this move leaves the new row unmarked, though it still raises one pair of events.
  f.list->Remove(4);
  EXPECT_EQ(f.list->GetCursor(), 3);
  EXPECT_EQ(f.list->GetSelectCount(), 0);
  EXPECT_EQ(f.take(), (Events{"selection", "sel"}));
}

// In a single list only the cursor row goes: row 3 stays although it was marked. In the multi list
// the unmarked cursor row 0 goes together with marked rows 2 and 4, leaving 1, 3 and 5. Either way
// the cursor is gone afterwards, and with neither cursor nor marks nothing is removed.
TEST(ArrayCtrlRows, RemoveSelectionTakesCursorRowAndMarkedRowsOfAMultiList) {
  ListFixture single;
  single.list->SetCursor(1);
  single.list->Select(3);
  single.list->RemoveSelection();
  EXPECT_EQ(single.list->GetCount(), 4);
  EXPECT_EQ(single.list->GetCursor(), -1);
  EXPECT_EQ(single.list->Get(1, 0).toString(), QStringLiteral("row 2"));
  ListFixture multi(6, true);
  multi.list->SetCursor(0);
  multi.list->Select(2);
  multi.list->Select(4);
  multi.list->RemoveSelection();
  ASSERT_EQ(multi.list->GetCount(), 3);
  EXPECT_EQ(multi.list->Get(0, 0).toString(), QStringLiteral("row 1"));
  EXPECT_EQ(multi.list->Get(1, 0).toString(), QStringLiteral("row 3"));
  EXPECT_EQ(multi.list->Get(2, 0).toString(), QStringLiteral("row 5"));
  EXPECT_EQ(multi.list->GetCursor(), -1);
  ListFixture none;
  none.list->RemoveSelection();
  EXPECT_EQ(none.list->GetCount(), 5);
}

TEST(ArrayCtrlRows, SetRowAddAndValues) {
  eArrayCtrl l;
  l.AddColumn("a");
  l.AddColumn("b");
  int actions = 0;
  l.WhenAction = [&] { ++actions; };
  // Row 0 does not exist yet, so SetRow has to create it. The three calls here make three rows but
  // raise two actions between them.
  l.SetRow(0, {QStringLiteral("x"), 1});
  // The byte 0xff cannot occur in UTF-8, so reading it back unchanged shows that a std::string is
  // kept as raw bytes and not decoded to text on the way.
  l.Add(std::string("by\xfftes"), 2);
  l.Add();
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(actions, 2);
  EXPECT_EQ(l.GetColumn(1, 0).toByteArray().toStdString(), "by\xfftes");
  l.Set(2, 1, 7);
  EXPECT_EQ(actions, 3);
  EXPECT_EQ(l.Get(2, 1).toInt(), 7);
  EXPECT_FALSE(l.Get(2, 0).isValid());
  EXPECT_FALSE(l.GetColumn(9, 0).isValid());
  // A list shorter than the columns empties the rest: the 2 that row 1 held in its second column
  // becomes an invalid value instead of staying.
  l.SetRow(1, {QStringLiteral("y")});
  EXPECT_FALSE(l.Get(1, 1).isValid());
  l.Clear();
  EXPECT_EQ(l.GetCount(), 0);
}

TEST(ArrayCtrlRows, ClearDropsTheCursorFirst) {
  ListFixture f;
  f.list->SetCursor(2);
  f.take();
  f.list->Clear();
  // "selection" appears because SetCursor had marked row 2 in this single list, and that mark is
  // cleared after the cursor is dropped.
  EXPECT_EQ(f.take(), (Events{"kill", "selection", "sel"}));
  EXPECT_EQ(f.list->GetCount(), 0);
  EXPECT_EQ(f.list->GetCursor(), -1);
}

TEST(ArrayCtrlRows, SortKeepsCursorAndCellControls) {
  ListFixture f(4);
  auto* edit = new QLineEdit;
  f.list->SetCtrl0(0, 1, edit, true, false);
  f.list->SetCursor(0);
  // The order returns a number like a three-way compare, negative when a goes first, so b minus a
  // sorts downwards. Row 0 with its cursor and edit lands at index 3, and row 3, which has no
  // control, takes index 0.
  f.list->Sort(eArrayCtrl::ItemOrder(1, [](const QVariant& a, const QVariant& b) { return b.toInt() - a.toInt(); }));
  EXPECT_EQ(f.list->Get(0, 0).toString(), QStringLiteral("row 3"));
  EXPECT_EQ(f.list->GetCursor(), 3);
  EXPECT_EQ(f.list->GetCtrl(3, 1), edit);
  EXPECT_EQ(f.list->GetCtrl(0, 1), nullptr);
}

TEST(ArrayCtrlVirtual, LargeCountOfRowNumberRows) {
  int scrolls = 0;  // outlives the list, whose teardown may scroll
  ListFixture f(0);
  eArrayCtrl& l = *f.list;
  // Becomes column 2, after the fixture's two. Virtual rows hold no values, so this column yields
  // the row's index while column 0 of the same row is invalid.
  l.AddRowNumColumn("#");
  l.SetVirtualCount(2'000'000);
  EXPECT_EQ(l.GetCount(), 2'000'000);
  EXPECT_EQ(l.GetColumn(1'999'999, 2).toInt(), 1'999'999);
  EXPECT_FALSE(l.GetColumn(1'999'999, 0).isValid());
  EXPECT_EQ(l.View().model()->index(123456, 2).data().toString(), QStringLiteral("123456"));
  l.Select(1'999'999);
  EXPECT_EQ(l.GetSelectCount(), 1);
  QTest::keyClick(&l.View(), Qt::Key_End);
  EXPECT_EQ(l.GetCursor(), 1'999'999);
  EXPECT_GT(l.GetScroll(), 0);
  // Set only after the End key has scrolled, so the count covers ScrollTo alone.
  l.WhenScroll = [&] { ++scrolls; };
  l.ScrollTo(l.GetLineCy() * 10);
  EXPECT_EQ(l.GetScroll(), l.GetLineCy() * 10);
  EXPECT_EQ(scrolls, 1);
  // Takes index 2,000,000, right behind the virtual rows. From then on a smaller virtual count no
  // longer shortens the list; it takes Clear before SetVirtualCount(10) gives ten rows.
  l.Add(QStringLiteral("stored"));  // appended after the virtual rows
  EXPECT_EQ(l.GetCount(), 2'000'001);
  EXPECT_EQ(l.Get(2'000'000, 0).toString(), QStringLiteral("stored"));
  l.SetVirtualCount(10);
  EXPECT_EQ(l.GetCount(), 2'000'001);  // stored rows stay
  l.Clear();
  l.SetVirtualCount(10);
  EXPECT_EQ(l.GetCount(), 10);
  // The mark set on row 1,999,999 must not linger once the list has shrunk below it.
  EXPECT_EQ(l.GetSelectCount(), 0);
}

TEST(ArrayCtrlVirtual, RowNumberColumnShowsItsConverterText) {
  // The results tables: a row-number column whose converter looks the row up.
  struct RowText : Convert {
    QVariant Format(const QVariant& q) const override { return QStringLiteral("session %1").arg(q.toInt()); }
  } conv;
  eArrayCtrl l;
  // conv is passed by reference and is declared before the list, so it is destroyed after it and
  // still exists whenever a cell is formatted.
  l.AddRowNumColumn("Target").SetConvert(conv).NoEdit();
  EXPECT_FALSE(l.ColumnAt(0).IsEditable());
  l.SetVirtualCount(3);
  EXPECT_EQ(l.View().model()->index(2, 0).data().toString(), QStringLiteral("session 2"));
  EXPECT_EQ(l.GetColumn(2, 0).toInt(), 2);  // the value stays the row number
  // With no stored rows the virtual count may shrink, and the model's row count has to follow.
  l.SetVirtualCount(1);
  EXPECT_EQ(l.GetCount(), 1);
  EXPECT_EQ(l.View().model()->rowCount(), 1);
}

TEST(ArrayCtrlCells, OwnedControlGoesWithItsRow) {
  ListFixture f;
  QPointer<QLineEdit> owned = new QLineEdit;
  f.list->SetCtrl0(1, 0, owned, true, false);
  EXPECT_EQ(f.list->GetCtrl(1, 0), owned.data());
  EXPECT_TRUE(owned->isVisible());
  EXPECT_EQ(f.list->GetColumn(1, 0).toString(), QStringLiteral("row 1"));  // not bound
  // The pointer is checked straight after Remove with no events processed in between, so the
  // control must be deleted at once and not queued for later.
  f.list->Remove(1);
  EXPECT_TRUE(owned.isNull());
  QPointer<QLineEdit> second = new QLineEdit;
  f.list->SetCtrl0(3, 1, second, true, true);
  // Row 1 was removed above, so index 3 now holds the row whose value is 4.
  EXPECT_EQ(second->text(), QStringLiteral("4"));  // loaded from the cell
  f.list->Remove(0);
  EXPECT_EQ(f.list->GetCtrl(2, 1), second.data());  // moved up with its row
  f.list->Clear();
  EXPECT_TRUE(second.isNull());
  // Runs deletions still queued by deleteLater, so that a use of a widget already gone would show
  // up inside this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

TEST(ArrayCtrlCells, ClearFromACellsOwnClickThenCellsAgain) {
  ListFixture f;
  for (int r = 0; r < 5; ++r) f.list->SetCtrl0(r, 1, new QLineEdit, true, false);
  // A cell's control sits inside a holder widget that fills the cell. The click below goes to the
  // holder itself, not to the edit.
  QWidget* holder = f.list->GetCtrl(1, 1)->parentWidget();
  ASSERT_NE(holder, nullptr);
  // The click's own holder is still handling the press when the list empties.
  f.list->WhenSel = [&f] { f.list->Clear(); };
  QTest::mouseClick(holder, Qt::LeftButton, {}, QPoint(1, 1));
  // Must be dropped before the list is filled again, or the next cursor event would empty it.
  f.list->WhenSel = {};
  EXPECT_EQ(f.list->GetCount(), 0);
  // Lets the old holders go before new cells are made, so the checks below also cover a fresh
  // control living on after that cleanup.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  f.list->Add(QStringLiteral("again"), 1);
  QPointer<QLineEdit> fresh = new QLineEdit;
  f.list->SetCtrl0(0, 1, fresh, true, true);
  f.list->Layout();
  ASSERT_FALSE(fresh.isNull());
  EXPECT_TRUE(fresh->isVisible());
  EXPECT_EQ(fresh->text(), QStringLiteral("1"));
  f.list->Clear();
  EXPECT_TRUE(fresh.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ArrayCtrlCells, BorrowedControlSurvivesRowListAndClear) {
  // A plain local, so the list must never delete it: a Qt parent deletes its children, and that is
  // why the test insists on a null parent after each way of leaving a cell.
  QLineEdit kept;  // outlives the list
  auto f = std::make_unique<ListFixture>();
  f->list->SetCtrl(2, 1, kept);
  EXPECT_EQ(kept.text(), QStringLiteral("2"));
  kept.setText(QStringLiteral("9"));
  EXPECT_EQ(f->list->GetColumn(2, 1).toString(), QStringLiteral("9"));  // bound: read from the control
  f->list->Remove(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(kept.parent(), nullptr);
  EXPECT_FALSE(kept.isVisible());
  // Passing false leaves the control unbound, so the cell's text is not loaded into it and the "9"
  // typed earlier is still there at the end.
  f->list->SetCtrl(0, 0, kept, false);
  f->list->Clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(kept.parent(), nullptr);
  f->list->Add(QStringLiteral("again"), 1);
  f->list->SetCtrl(0, 0, kept, false);
  // Destroys the list while the control still sits in a cell, the one case where neither Remove
  // nor Clear has released it first.
  f.reset();  // the list goes first
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(kept.parent(), nullptr);
  EXPECT_EQ(kept.text(), QStringLiteral("9"));
}

TEST(ArrayCtrlCells, ControlsShowInTheirCellsOnlyWhileTheirRowIsInView) {
  ListFixture f(0);
  // Declared after the fixture, so the edits are destroyed first, while the list still exists.
  std::vector<std::unique_ptr<QLineEdit>> edits;
  for (int i = 0; i < 200; ++i) {
    f.list->Add(QString("row %1").arg(i), i);
    edits.push_back(std::make_unique<QLineEdit>());
    f.list->SetCtrl(i, 1, *edits.back());
  }
  QTableView& view = f.list->View();
  auto in_cell = [&](int row) {
    // Looked up by index at each call, so edits must stay in step with the rows; that is why the
    // entries of removed rows are erased below.
    QLineEdit* e = edits[static_cast<size_t>(row)].get();
    const QRect cell = view.visualRect(view.model()->index(row, 1));
    return e->isVisible() && e->parentWidget()->parentWidget() == view.viewport() &&
           e->parentWidget()->geometry() == cell;
  };
  // Rows in view show their controls in their cells; rows further down have none on screen.
  const int last_seen = view.rowAt(view.viewport()->height() - 1);
  // rowAt gives -1 when no row lies under the point, which would make the loops below check
  // nothing.
  ASSERT_GT(last_seen, 0);
  for (int r = 0; r <= last_seen; ++r) EXPECT_TRUE(in_cell(r)) << r;
  EXPECT_FALSE(edits[150]->isVisible());
  EXPECT_EQ(f.list->GetCtrl(150, 1), edits[150].get());
  // Scrolled to the end: the last rows show, the first ones leave the screen.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  EXPECT_TRUE(in_cell(199));
  EXPECT_FALSE(edits[0]->isVisible());
  // Removing rows above moves the rows in view up, controls with them.
  view.verticalScrollBar()->setValue(0);
  f.list->Remove(0);
  f.list->Remove(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  edits.erase(edits.begin(), edits.begin() + 2);
  for (int r = 0; r <= last_seen; ++r) EXPECT_TRUE(in_cell(r)) << r;
  // Two rows went from the top, so index 0 now holds the row and the control numbered 2.
  EXPECT_EQ(edits[0]->text(), QStringLiteral("2"));
  // A row hidden takes its control off the screen.
  f.list->ShowLine(1, false);
  EXPECT_FALSE(edits[1]->isVisible());
  // Row 2 moves up into the space of the hidden row, and its control has to be there at once.
  EXPECT_TRUE(in_cell(2));
  f.list->Clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Covers the rows that were out of view at the end as well: Clear has to release borrowed
  // controls whether or not they are on screen.
  for (auto& e : edits) EXPECT_EQ(e->parent(), nullptr);
}

// A row removed above the view moves the rows in view up with their own heights: their controls
// follow at once, also when the rows differ in height or a hidden row is among them.
TEST(ArrayCtrlCells, ControlsFollowTheirRowsAfterARemovalAboveTheView) {
  struct row_case {
    const char* name;
    std::function<void(eArrayCtrl&)> shape;
  };
  const row_case cases[] = {
      {"rows of their own height",
       [](eArrayCtrl& l) {
         // Heights repeat as 14, 23, 32 and 41, so rows moving up by two do not fit the places of
         // the rows they replace.
         for (int i = 0; i < 60; ++i) l.SetLineCy(i, 14 + (i % 4) * 9);
       }},
      {"a hidden row in view", [](eArrayCtrl& l) { l.HideLine(7); }},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(0);
    std::vector<std::unique_ptr<QLineEdit>> edits;
    for (int i = 0; i < 60; ++i) {
      f.list->Add(QString("row %1").arg(i), i);
      edits.push_back(std::make_unique<QLineEdit>(QString::number(i)));
      f.list->SetCtrl(i, 1, *edits.back());
    }
    c.shape(*f.list);
    f.win.show();
    QTableView& view = f.list->View();
    // rowViewportPosition counts from the top of the viewport, so adding the current scroll value
    // gives row 3's offset in the whole table and brings it to the top. The check after it makes
    // sure row 0 is really out of view before it is removed.
    view.verticalScrollBar()->setValue(view.rowViewportPosition(3) + view.verticalScrollBar()->value());
    ASSERT_GT(view.rowAt(0), 0);
    f.list->Remove(0);
    f.list->Remove(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    edits.erase(edits.begin(), edits.begin() + 2);
    const int first = view.rowAt(0), last = view.rowAt(view.viewport()->height() - 1);
    ASSERT_GE(first, 0);
    // rowAt gives -1 when the rows end above the bottom edge; the loop then runs to the last row.
    for (int r = first; r <= (last < 0 ? f.list->GetCount() - 1 : last); ++r) {
      QLineEdit* e = edits[static_cast<size_t>(r)].get();
      const QRect cell = view.visualRect(view.model()->index(r, 1));
      // After the two removals the hidden row 7 is row 5. It has no cell rectangle to compare
      // with, so only its invisibility is checked.
      if (view.isRowHidden(r)) {
        EXPECT_FALSE(e->isVisible()) << r;
        continue;
      }
      EXPECT_TRUE(e->isVisible()) << r;
      EXPECT_EQ(e->parentWidget()->geometry(), cell) << r << " (" << e->text().toStdString() << ")";
    }
  }
}

// Rows added while a row maker is set wait for their controls until they are in view or asked
// for; the maker then runs once for each, with the row's index of that moment.
TEST(ArrayCtrlCells, RowMakerMakesRowsWhenFirstNeeded) {
  ListFixture f(0);
  eArrayCtrl& l = *f.list;
  QTableView& view = l.View();
  l.Add("before the maker", 0);
  std::vector<int> made;  // the rows' own numbers (index 1), in the order the maker ran
  l.RowMaker([&](int row) {
    // Reads the stored number because the index passed in is just the row's place at that moment:
    // after the sort below, number 200 is at index 0.
    const int n = l.Get(row, 1).toInt();
    made.push_back(n);
    l.SetCtrl0(row, 1, new QLineEdit(QString::number(n)), true, false);
  });
  for (int i = 1; i <= 200; ++i) l.Add(QString("row %1").arg(i), i);
  EXPECT_TRUE(made.empty()) << "not while the rows are added";
  // Added before the maker was set, so it counts as made and has no control.
  EXPECT_TRUE(l.IsRowMade(0));
  EXPECT_EQ(l.GetCtrl(0, 1), nullptr);
  QCoreApplication::processEvents();
  auto in_cell = [&](int row) {
    // GetCtrl makes a waiting row, so calling this changes what it looks at. Checks on made have
    // to come first, as the comparison with in_view does below.
    QWidget* c = l.GetCtrl(row, 1);
    return c && c->isVisible() && c->parentWidget()->geometry() == view.visualRect(view.model()->index(row, 1));
  };
  const int last = view.rowAt(view.viewport()->height() - 1);
  ASSERT_GT(last, 3);
  std::vector<int> in_view;
  for (int r = 1; r <= last; ++r) in_view.push_back(r);
  EXPECT_EQ(made, in_view);
  for (int r = 1; r <= last; ++r) EXPECT_TRUE(in_cell(r)) << r;
  EXPECT_FALSE(l.IsRowMade(150));
  EXPECT_EQ(l.Get(150, 1).toInt(), 150);
  // Asked for: made at once, off the screen.
  made.clear();
  QWidget* asked = l.GetCtrl(150, 1);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(made, std::vector<int>{150});
  EXPECT_FALSE(asked->isVisible());
  // Rows keep their state when others go or when they are sorted.
  l.Remove(0);
  // Number 150 moved from index 150 to 149 with its made state, while its neighbour at 148 is
  // still waiting.
  EXPECT_TRUE(l.IsRowMade(149));
  EXPECT_FALSE(l.IsRowMade(148));
  made.clear();
  // Number n now sits at index 200 - n: 200 comes first, 150 is at index 50 and 1 is last, at
  // index 199. The rows that come into view are made at once, with no event processing needed.
  l.Sort(eArrayCtrl::ItemOrder(1, [](const QVariant& a, const QVariant& b) { return b.toInt() - a.toInt(); }));
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.front(), 200);
  EXPECT_TRUE(in_cell(0));
  EXPECT_EQ(qobject_cast<QLineEdit*>(l.GetCtrl(0, 1))->text(), QStringLiteral("200"));
  EXPECT_EQ(l.GetCtrl(50, 1), asked);  // row 150, made before
  // A control set into a waiting row stays: the maker ran first.
  made.clear();
  ASSERT_FALSE(l.IsRowMade(100));
  auto* mine = new QLineEdit(QStringLiteral("mine"));
  l.SetCtrl0(100, 1, mine, true, false);
  // Index 100 holds number 100, by 200 - 100. The maker has already put its own edit there when
  // mine replaces it; run later, it would have overwritten mine.
  EXPECT_EQ(made, std::vector<int>{100});
  EXPECT_EQ(l.GetCtrl(100, 1), mine);
  // Scrolled to the end: the last rows are made in their cells.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  EXPECT_TRUE(in_cell(l.GetCount() - 1));
  EXPECT_EQ(qobject_cast<QLineEdit*>(l.GetCtrl(l.GetCount() - 1, 1))->text(), QStringLiteral("1"));
  // The cursor row's controls are asked for by Accept, also on a row never in view.
  l.Clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  made.clear();
  l.Add("one", 1);
  // Hidden, so being in view cannot get the row made. Neither does SetCursor, which leaves Accept
  // as the call that does it. The maker itself has survived Clear.
  l.HideLine(0);
  l.SetCursor(0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(l.Accept());
  EXPECT_EQ(made, std::vector<int>{1});
  // Reset drops the maker: rows are plain again.
  l.Reset();
  l.AddColumn("Name");
  l.AddColumn("Value");
  l.Add("two", 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(l.IsRowMade(0));
  EXPECT_EQ(l.GetCtrl(0, 1), nullptr);
  // Still just the entry from Accept: neither the new row nor the GetCtrl call ran the old maker.
  EXPECT_EQ(made, std::vector<int>{1});
}

TEST(ArrayCtrlCells, AControlMovedToAnotherCellLeavesTheFirst) {
  QLineEdit kept;
  ListFixture f;
  f.list->SetCtrl(0, 0, kept, false);
  // No removal from the first cell beforehand: setting the control elsewhere must make cell (0, 0)
  // forget it.
  f.list->SetCtrl(3, 1, kept, false);
  EXPECT_EQ(f.list->GetCtrl(0, 0), nullptr);
  EXPECT_EQ(f.list->GetCtrl(3, 1), &kept);
  f.list->Remove(0);  // the former cell must not take the control with it
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.list->GetCtrl(2, 1), &kept);
  EXPECT_TRUE(kept.isVisible());
  // A row control owning the cells of its row, as the route rows do.
  struct RowCtrl : QWidget {
    // Members and not separate allocations, so they are destroyed with the row widget. Their cells
    // therefore only borrow them, while the third column owns the row widget.
    QLineEdit a, b;
  };
  auto* row = new RowCtrl;
  QPointer<QLineEdit> a(&row->a);
  f.list->SetCtrl(1, 0, row->a, false);
  f.list->SetCtrl(1, 1, row->b, false);
  f.list->AddColumn(nullptr, -1);
  f.list->SetCtrl0(1, 2, row, true, false);
  // Deletes the row widget and with it both edits, although two cells of the same row still refer
  // to them; the list has to cope with that in a single removal.
  f.list->Remove(1);
  EXPECT_TRUE(a.isNull());
  f.list->SetCtrl(0, 0, kept, false);
  f.list->Clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(kept.parent(), nullptr);
}

TEST(ArrayCtrlCells, ClickOrFocusInACellControlMovesTheCursor) {
  ListFixture f;
  auto* edit = new QLineEdit;
  f.list->SetCtrl0(3, 1, edit, true, false);
  edit->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.list->GetCursor(), 3);
  EXPECT_EQ(f.marks(), (std::vector<int>{3}));
}

TEST(ArrayCtrlCells, AcceptWithoutCursorIsTrue) {
  ListFixture f;
  auto* edit = new EditIntNotNull;
  f.list->SetCtrl0(1, 1, edit, true, false);
  edit->clear();
  EXPECT_TRUE(f.list->Accept());
  f.list->SetCursor(1);
  // The edit was already empty at the first Accept; it fails only now because its row has the
  // cursor. Rows without the cursor are not asked.
  EXPECT_FALSE(f.list->Accept());
  edit->setText(QStringLiteral("5"));
  EXPECT_TRUE(f.list->Accept());
}

TEST(ArrayCtrlColors, DefaultsComeFromThePaletteAtConstruction) {
  ListFixture f;
  const QPalette pal = QApplication::palette();
  f.list->SetCursor(1);
  const auto focused = f.list->GetCellColors(1, 0, true);
  EXPECT_EQ(focused.paper, pal.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(focused.ink, pal.color(QPalette::Active, QPalette::HighlightedText));
  const auto unfocused = f.list->GetCellColors(1, 0, false);
  const QColor d = pal.color(QPalette::Disabled, QPalette::Text), p = pal.color(QPalette::Active, QPalette::Base);
  // Halfway from the disabled text colour to the base colour, per channel in integers. For
  // example, 120 and 255 give 120 + (17280 >> 8) = 187, so the rounding must match the list's
  // exactly.
  EXPECT_EQ(unfocused.paper, QColor(d.red() + ((128 * (p.red() - d.red())) >> 8),
                                    d.green() + ((128 * (p.green() - d.green())) >> 8),
                                    d.blue() + ((128 * (p.blue() - d.blue())) >> 8)));
  EXPECT_EQ(unfocused.ink, pal.color(QPalette::Active, QPalette::Text));
  // The painted cursor row, with the focus.
  f.list->setFocus();
  EXPECT_EQ(pixel_of_row(f, 1), focused.paper);
}

TEST(ArrayCtrlColors, SetterColoursArePainted) {
  ListFixture f;
  const QColor odd(250, 250, 250), even(224, 224, 224), sel(107, 155, 188), own(255, 255, 0);
  f.list->OddRowColor(odd, Qt::black).EvenRowColor(even, Qt::black);
  f.list->SelectedRowColor(sel, Qt::white).SelectedRowColorNoFocus(QColor(200, 0, 0), Qt::black);
  f.list->SetLineColor(3, own);
  // Odd and even count from one, so index 0 is painted as an odd row. Index 3 would be even, but
  // its own line colour wins while it is not highlighted.
  EXPECT_EQ(pixel_of_row(f, 0), odd);
  EXPECT_EQ(pixel_of_row(f, 2), odd);
  EXPECT_EQ(pixel_of_row(f, 1), even);
  EXPECT_EQ(pixel_of_row(f, 3), own);
  f.list->setFocus();
  click(f, 3);
  EXPECT_EQ(pixel_of_row(f, 3), sel);  // a highlighted row drops its own paper
  f.win.setFocus();
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.list->HasFocusDeep());
  EXPECT_EQ(pixel_of_row(f, 3), QColor(200, 0, 0));
}

TEST(ArrayCtrlColors, ResetRestoresOptionsAndKeepsTheColours) {
  ListFixture f;
  const QColor sel(107, 155, 188), nofocus(200, 0, 0), odd(250, 250, 250);
  f.list->SelectedRowColor(sel, Qt::white).SelectedRowColorNoFocus(nofocus, Qt::black).OddRowColor(odd, Qt::black);
  f.list->MultiSelect().NoHeader().RowName("target").SetLineCy(40);
  f.list->SetCursor(1);
  f.take();
  f.list->Reset();
  // SetCursor in a multi list moves the cursor without marking, so no "selection" stands between
  // the two as it does for Clear in a single list.
  EXPECT_EQ(f.take(), (Events{"kill", "sel"}));  // a multi-selection list: no marks to clear
  EXPECT_EQ(f.list->GetCount(), 0);
  EXPECT_EQ(f.list->GetColumnCount(), 0);
  EXPECT_FALSE(f.list->IsMultiSelect());
  EXPECT_EQ(f.list->GetRowName(), QStringLiteral("row"));
  // The height of 40 set above is gone and the default, one line of the list's font, is back.
  EXPECT_EQ(f.list->GetLineCy(), QFontMetrics(f.list->font()).height());
  f.list->AddColumn("Name");
  f.list->Add(QStringLiteral("a"));
  f.list->Add(QStringLiteral("b"));
  f.list->SetCursor(1);
  EXPECT_EQ(f.list->GetCellColors(0, 0, true).paper, odd);
  EXPECT_EQ(f.list->GetCellColors(1, 0, true).paper, sel);
  EXPECT_EQ(f.list->GetCellColors(1, 0, false).paper, nofocus);
}

TEST(ArrayCtrlScreenshot, ListWithSelection) {
  ListFixture f(8);
  f.list->SetLineCy(22);
  f.list->OddRowColor(Qt::white, Qt::black).EvenRowColor(QColor(224, 224, 224), Qt::black);
  f.list->SelectedRowColor(QColor(107, 155, 188), Qt::white);
  f.list->NoVertGrid();
  f.list->SetCtrl0(5, 1, new QLineEdit(QStringLiteral("cell edit")), true, false);
  f.list->setFocus();
  click(f, 2);
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  // Creates missing parent folders and accepts an existing one; without the folder the save would
  // fail. The test checks that the picture is written, not what it shows.
  QDir().mkpath(dir);
  EXPECT_TRUE(f.win.grab().save(dir + "/array_selection.png"));
}
