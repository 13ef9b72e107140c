// Array control: in-place editing (start, accept, cancel, refusal, Tab), the edit bar with its
// entries and keys, the removal prompt, modify tracking.
#include "array_fixture.h"
#include "controls/eedit.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace Upp;
using namespace array_test;

namespace {

// A list of names and numbers edited in place by a not-null text editor and a number editor.
struct EditWindow : ArrayWindow {
  // The list edits with these very objects, so they are members. They are destroyed before the
  // base's window, and a destroyed widget leaves its parent, so Qt does not delete them again with
  // the window.
  EditStringNotNull name_edit;
  EditIntNotNull value_edit;
  QLineEdit* outside;

  EditWindow() {
    list->AddColumn("Name", 2).Edit(name_edit);
    list->AddColumn("Value", 1).Edit(value_edit);
    for (int i = 0; i < 4; ++i) list->Add(QString("row %1").arg(i), i * 10);
    // A place for the focus to go outside the list; y 245 is in the strip under the 240-pixel
    // list.
    outside = new QLineEdit(&win);
    outside->setGeometry(0, 245, 100, 24);
    record();
    show();
    list->setFocus();
    list->SetCursor(1);
    // Drops the events of the setup, so a test starts with the cursor on row 1 and an empty
    // record.
    take();
  }
  void key(int k, Qt::KeyboardModifiers m = {}) {
    // During an edit the focus is in an editor, so the key goes there; without a focus widget it
    // goes to the table.
    QWidget* w = QApplication::focusWidget();
    QTest::keyClick(w ? w : &view(), static_cast<Qt::Key>(k), m);
  }
};

// One user action and the state expected after it. The steps share one window, so each starts from
// what the previous one left.
struct EditStep {
  const char* what;
  std::function<void(EditWindow&)> act;
  Events events;
  bool editing;
  QString name1;  // row 1's stored name afterwards
  int value1;
};

TEST(ArrayCtrlEdit, EventOrderOfStartAcceptAndCancel) {
  EditWindow f;
  const std::vector<EditStep> steps = {
      {"Enter starts the edit of the cursor row", [](EditWindow& f) { f.key(Qt::Key_Return); }, {"startedit"}, true,
       "row 1", 10},
      {"typing stays in the editor (the editor's change is a controls action)", [](EditWindow&) { QTest::keyClicks(QApplication::focusWidget(), "x"); }, {"ctrlsaction"}, true,
       "row 1", 10},
      {"Escape cancels: the value stays", [](EditWindow& f) { f.key(Qt::Key_Escape); }, {}, false, "row 1", 10},
      {"double click on the cursor row starts the edit",
       [](EditWindow& f) { QTest::mouseDClick(f.view().viewport(), Qt::LeftButton, {}, f.cell(1, 1).center()); },
       {"selection", "sel", "double", "startedit"}, true, "row 1", 10},
      {"Enter accepts the edited value",
       [](EditWindow& f) {
         // Goes on with the edit the double click opened; the stored 10 becomes 42 and stays so in
         // the later steps.
         f.value_edit.SetData(42);
         f.key(Qt::Key_Return);
       },
       {"updaterow", "acceptedit", "arrayaction", "action"}, false, "row 1", 42},
      {"an empty not-null name is refused: the row stays in edit",
       [](EditWindow& f) {
         // StartEdit takes a column, not a row: this edits the name of cursor row 1.
         f.list->StartEdit(0);
         f.name_edit.clear();
         f.key(Qt::Key_Return);
       },
       {"startedit"}, true, "row 1", 42},
      {"the focus leaving the list accepts",
       [](EditWindow& f) {
         // The refused edit of the previous step is still open; a valid name now lets the loss of
         // focus accept it.
         f.name_edit.setText("renamed");
         f.outside->setFocus();
       },
       {"updaterow", "acceptedit", "arrayaction", "action"}, false, "renamed", 42},
  };
  for (const EditStep& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(f);
    EXPECT_EQ(f.take(), s.events);
    EXPECT_EQ(f.list->IsEdit(), s.editing);
    EXPECT_EQ(f.list->Get(1, 0).toString(), s.name1);
    EXPECT_EQ(f.list->Get(1, 1).toInt(), s.value1);
    EXPECT_EQ(f.name_edit.isVisible(), s.editing);
  }
}

TEST(ArrayCtrlEdit, EditorsSitOverTheRowAndTabWalksTheCells) {
  EditWindow f;
  ASSERT_TRUE(f.list->StartEdit());
  EXPECT_EQ(f.name_edit.text(), QStringLiteral("row 1"));
  EXPECT_EQ(f.value_edit.text(), QStringLiteral("10"));
  EXPECT_EQ(f.name_edit.geometry(), f.cell(1, 0));
  EXPECT_EQ(f.value_edit.geometry(), f.cell(1, 1));
  EXPECT_EQ(QApplication::focusWidget(), &f.name_edit);
  f.key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &f.value_edit);
  EXPECT_EQ(f.list->GetEditColumn(), 1);
  // Shift+Tab reaches Qt widgets as the Backtab key.
  f.key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), &f.name_edit);
  f.key(Qt::Key_Tab);
  f.value_edit.SetData(7);
  f.key(Qt::Key_Tab);  // past the last cell: the row is accepted, the list keeps the focus
  EXPECT_FALSE(f.list->IsEdit());
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 7);
  EXPECT_EQ(QApplication::focusWidget(), &f.view());
}

TEST(ArrayCtrlEdit, MovingTheCursorAcceptsAndARefusalKeepsTheRow) {
  EditWindow f;
  f.list->StartEdit(1);
  f.value_edit.SetData(5);
  // Moving the cursor accepts the open edit first, so 5 lands in row 1 before row 2 becomes
  // current.
  EXPECT_TRUE(f.list->SetCursor(2));
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 5);
  EXPECT_FALSE(f.list->IsEdit());
  f.list->StartEdit(1);
  // An empty text is refused by the not-null number editor, so the click on row 0 cannot take the
  // cursor from row 2.
  f.value_edit.setText("");
  f.list->LeftDown(f.in_list(0), {});
  EXPECT_EQ(f.list->GetCursor(), 2);  // the refused edit holds the cursor
  EXPECT_TRUE(f.list->IsEdit());
  EXPECT_FALSE(f.list->Accept());
  // The value is valid now, so this refusal comes from the row handler alone; once it is removed
  // the same 9 is accepted.
  f.list->WhenAcceptRow = [] { return false; };
  f.value_edit.SetData(9);
  EXPECT_FALSE(f.list->AcceptRow());  // the row gate refuses too
  f.list->WhenAcceptRow = nullptr;
  EXPECT_TRUE(f.list->Accept());
  EXPECT_EQ(f.list->Get(2, 1).toInt(), 9);
}

TEST(ArrayCtrlEdit, ARowRemovedAboveMovesTheEditWithItsRow) {
  EditWindow f;
  f.list->SetCursor(2);
  f.list->StartEdit(1);
  // The edited row moves from index 2 to 1. Cursor and editors have to follow, or the 77 would be
  // written into "row 3".
  f.list->Remove(0);
  EXPECT_TRUE(f.list->IsEdit());
  EXPECT_EQ(f.list->GetCursor(), 1);
  EXPECT_EQ(f.value_edit.geometry(), f.cell(1, 1));
  f.value_edit.SetData(77);
  EXPECT_TRUE(f.list->AcceptRow());
  EXPECT_EQ(f.column(0), (std::vector<QString>{"row 1", "row 2", "row 3"}));
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 77);
  f.list->StartEdit();
  f.list->Remove(1);  // the edited row itself: the edit ends, nothing is written
  EXPECT_FALSE(f.list->IsEdit());
  EXPECT_FALSE(f.name_edit.isVisible());
}

TEST(ArrayCtrlEdit, ModifyIsSetByAcceptedEditsAndCleared) {
  EditWindow f;
  EXPECT_FALSE(f.list->IsModified());
  f.list->StartEdit();
  f.list->AcceptRow();
  EXPECT_FALSE(f.list->IsModified());  // nothing changed
  f.list->StartEdit();
  f.name_edit.setText("new");
  f.list->AcceptRow();
  EXPECT_TRUE(f.list->IsModified());
  f.list->ClearModify();
  EXPECT_FALSE(f.list->IsModified());
  f.list->Set(0, 0, "by program");
  EXPECT_FALSE(f.list->IsModified());  // only the user's edits count
}

// Entries of the edit bar for a set of options: text and help text.
struct BarCase {
  const char* what;
  std::function<void(eArrayCtrl&)> options;
  std::vector<std::pair<QString, QString>> entries;
};

TEST(ArrayCtrlEditBar, EntriesAndHelpTextsFollowTheOptions) {
  const std::vector<BarCase> cases = {
      {"nothing set", [](eArrayCtrl&) {}, {}},
      {"inserting, appending, duplicating, removing, moving",
       [](eArrayCtrl& a) { a.Inserting().Appending().Duplicating().Removing().Moving().RowName("route"); },
       {{"Insert route", "Insert a new route into the table."},
        {"Append route", "Append a new route at the end of the table."},
        {"Duplicate route", "Duplicate current table route."},
        {"Delete route\tDelete", "Delete active route."},
        {"Move route up", "Swap route with previous thus moving it up."},
        {"Move route down", "Swap route with next thus moving it down."}}},
      {"before and after",
       [](eArrayCtrl& a) { a.BeforeAfterInserting(); },
       {{"Insert row before", "Insert a new row into the table before current"},
        {"Insert row after", "Insert a new row into the table after current"}}},
      {"after and before",
       [](eArrayCtrl& a) { a.AfterBeforeInserting(); },
       {{"Insert row after", "Insert a new row into the table after current"},
        {"Insert row before", "Insert a new row into the table before current"}}},
      {"an editable multi-selection list",
       [](eArrayCtrl& a) {
         // Static because the list still uses the editor after this function has returned, when
         // the bar is filled.
         static QLineEdit edit;
         a.ColumnAt(0).Edit(edit);
         a.MultiSelect();
       },
       {{"Edit row", "Edit active row."}, {"Select all", "Select all table rows"}}},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each case, so options do not add up.
    eArrayCtrl list;
    list.AddColumn("Name");
    list.Add("a");
    list.Add("b");
    list.SetCursor(0);
    c.options(list);
    QMenu menu;
    // Fills the menu without showing it; separators are left out of the comparison below.
    list.WhenBar(menu);
    std::vector<std::pair<QString, QString>> got;
    for (QAction* a : menu.actions())
      if (!a->isSeparator()) got.emplace_back(a->text(), a->statusTip());
    EXPECT_EQ(got, c.entries);
  }
}

// Answers the next modal message box with a button, after noting its text.
void answer_next_box(QMessageBox::StandardButton button, QString* text) {
  // A modal box runs its own event loop inside the call that opens it, so the test cannot go on to
  // press a button itself. The timer fires within that loop, and therefore has to be started
  // before the key that opens the box.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, button, text, tries = 0]() mutable {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Without a box it gives up after 500 ticks of 10 ms, about 5 seconds, and leaves the text as
    // it was. deleteLater is used because the timer is still emitting its signal.
    if (box || ++tries >= 500) {
      timer->stop();
      timer->deleteLater();
    }
    if (box) {
      *text = box->text();
      box->button(button)->click();
    }
  });
  timer->start();
}

TEST(ArrayCtrlEditBar, KeysInsertAppendRemoveAndMove) {
  EditWindow f;
  f.list->Inserting().Appending().Removing().Moving().RowName("entry");
  f.list->ColumnAt(1).InsertValue(99);
  // Insert: a new row at the cursor, in edit; Escape takes it out again.
  f.key(Qt::Key_Insert);
  // The new row counts while it is in edit. It took index 1, so the old row 1 is one lower until
  // Escape removes it.
  EXPECT_EQ(f.list->GetCount(), 5);
  EXPECT_EQ(f.list->GetCursor(), 1);
  EXPECT_TRUE(f.list->IsEdit());
  EXPECT_EQ(f.value_edit.text(), QStringLiteral("99"));
  f.key(Qt::Key_Escape);
  EXPECT_EQ(f.list->GetCount(), 4);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"row 0", "row 1", "row 2", "row 3"}));
  // Shift+Insert appends; Enter keeps it.
  f.key(Qt::Key_Insert, Qt::ShiftModifier);
  f.name_edit.setText("added");
  f.key(Qt::Key_Return);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"row 0", "row 1", "row 2", "row 3", "added"}));
  // Rows appended by the user get the insert value too, when the editor is left as it is.
  EXPECT_EQ(f.list->Get(4, 1).toInt(), 99);
  // Ctrl+Up moves the cursor row up.
  f.key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"row 0", "row 1", "row 2", "added", "row 3"}));
  EXPECT_EQ(f.list->GetCursor(), 3);
  // Delete asks first; Cancel keeps the row, OK removes it.
  QString asked;
  answer_next_box(QMessageBox::Cancel, &asked);
  f.key(Qt::Key_Delete);
  EXPECT_EQ(asked, QStringLiteral("Do you really want to delete the selected entry ?"));
  EXPECT_EQ(f.list->GetCount(), 5);
  answer_next_box(QMessageBox::Ok, &asked);
  f.key(Qt::Key_Delete);
  // The cursor is still on "added" at index 3, so that row goes; the next Delete then finds "row
  // 3" at the same index.
  EXPECT_EQ(f.column(0), (std::vector<QString>{"row 0", "row 1", "row 2", "row 3"}));
  f.list->NoAskRemove();
  f.key(Qt::Key_Delete);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"row 0", "row 1", "row 2"}));
}

TEST(ArrayCtrlEditBar, DuplicateCopiesTheRowBelowAndSelectAllMarksEveryRow) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  f.list->AddColumn("Value");
  f.list->Add("a", 1);
  f.list->Add("b", 2);
  f.list->Duplicating().MultiSelect();
  f.show();
  f.list->SetCursor(0);
  // The copy of row 0 goes in at index 1 and takes the cursor, which tells it from the original.
  f.list->DoDuplicate();
  EXPECT_EQ(f.column(0), (std::vector<QString>{"a", "a", "b"}));
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 1);
  EXPECT_EQ(f.list->GetCursor(), 1);
  f.record();
  f.list->setFocus();
  QTest::keyClick(&f.view(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.marks(), (std::vector<int>{0, 1, 2}));
  // One gesture marks three rows but is reported once.
  EXPECT_EQ(f.take(), (Events{"selection", "sel"}));
}

}  // namespace

namespace {

TEST(ArrayCtrlScreenshot, SortedListWithSeparatorAndARowInEdit) {
  EditWindow f;
  f.list->ColumnAt(0).Sorting();
  f.list->SetSortColumn(0, true);
  f.list->AddSeparator();
  f.list->Add("below the line", 5);
  f.list->SetCursor(1);
  // The edit stays open for the picture; the typed 123 is not accepted into the row.
  f.list->StartEdit(1);
  f.value_edit.setText("123");
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(f.win.grab().save(dir + "/array_edit_sorted.png"));
}

}  // namespace
