// Array control: header-click sorting and the standard value order, the typed search, text,
// QTF and CSV export with separators, drag and drop of rows, the info pop-up.
#include "array_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>

using namespace Upp;
using namespace array_test;

namespace {

// Runs each pair in both directions, so the wanted sign has to flip with the order; 0 stays 0.
TEST(ArrayCtrlSort, StdValueOrderPutsNullNumbersThenTexts) {
  struct Case {
    QVariant a, b;
    int want;
  };
  // 2 against 10 fails if numbers are compared as text. 18446744073709551615 against -1 fails if
  // both go through a signed 64-bit integer, where they are equal. "abc" before "ABD" fails in a
  // plain code order, since 'A' is 65 and 'a' is 97.
  const std::vector<Case> cases = {
      {QVariant(), 0, -1},
      {QString(), QString("a"), -1},
      {2, 10, -1},
      {2.5, 2, 1},
      {QVariant(qulonglong(18446744073709551615ULL)), QVariant(qlonglong(-1)), 1},
      {10, QString("1"), -1},  // numbers before texts
      {QString("abc"), QString("ABD"), -1},
      {QString("Abc"), QString("abc"), -1},  // equal but for case: exact text decides
      {QByteArray("b"), QString("a"), 1},
      {QString("x"), QString("x"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.a.toString() + " vs " + c.b.toString()).toStdString());
    EXPECT_EQ(StdValueCompare(c.a, c.b), c.want);
    EXPECT_EQ(StdValueCompare(c.b, c.a), -c.want);
  }
}

TEST(ArrayCtrlSort, HeaderClicksSortStablyAscendingThenDescending) {
  ArrayWindow f;
  f.list->AddColumn("Name", 1).Sorting();
  f.list->AddColumn("Group", 1).Sorting();
  f.list->AddColumn("Fixed", 1);
  // The groups are 2, 1, 2, 1 in the order d, b, a, c. Ascending gives b, c, d, a, and descending
  // gives d, a, b, c: a descending sort must not reverse rows with equal groups.
  f.list->Add("d", 2, "x");
  f.list->Add("b", 1, "x");
  f.list->Add("a", 2, "x");
  f.list->Add("c", 1, "x");
  f.record();
  f.show();
  f.list->SetCursor(0);  // on "d"
  f.take();
  QHeaderView& h = *f.view().horizontalHeader();
  auto click_header = [&](int col) {
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, QPoint(h.sectionViewportPosition(col) + 5, h.height() / 2));
  };
  click_header(1);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"b", "c", "d", "a"}));  // equal groups keep their order
  // The cursor's index moves with "d" from 0 to 2, yet no selection event is sent, because the
  // current row is still the same one.
  EXPECT_EQ(f.take(), (Events{"sorted"}));
  EXPECT_EQ(f.list->GetSortColumn(), 1);
  EXPECT_FALSE(f.list->IsSortDescending());
  EXPECT_EQ(f.list->GetCursor(), 2);  // the cursor stays on its row
  EXPECT_TRUE(h.isSortIndicatorShown());
  EXPECT_EQ(h.sortIndicatorSection(), 1);
  click_header(1);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"d", "a", "b", "c"}));
  EXPECT_TRUE(f.list->IsSortDescending());
  EXPECT_EQ(h.sortIndicatorOrder(), Qt::DescendingOrder);
  // A click on another sorting column starts ascending again, although the last sort was
  // descending.
  click_header(0);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"a", "b", "c", "d"}));
  click_header(2);  // not a sorting column: nothing moves
  EXPECT_EQ(f.column(0), (std::vector<QString>{"a", "b", "c", "d"}));
  EXPECT_EQ(f.list->GetSortColumn(), 0);
  EXPECT_EQ(h.sortIndicatorSection(), 0);  // nor does the mark
  EXPECT_EQ(h.sortIndicatorOrder(), Qt::AscendingOrder);
  f.list->AllSorting();
  f.list->AddColumn("Later");
  EXPECT_TRUE(f.list->ColumnAt(3).IsSorting());
  // The comparison has its arguments swapped, so an ascending sort by it gives d, c, b, a.
  f.list->ColumnAt(0).SortingBy([](const QVariant& a, const QVariant& b) { return b.toString().compare(a.toString()); });
  f.list->SetSortColumn(0);
  EXPECT_EQ(f.column(0), (std::vector<QString>{"d", "c", "b", "a"}));
}

TEST(ArrayCtrlSearch, TypedCharacterFindsTheNextRowWrappingAndSkipsDisabledLines) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  for (const char* n : {"alpha", "Beta", "bravo", "charlie", "bob"}) f.list->Add(n);
  f.list->DisableLine(4);
  f.show();
  f.list->setFocus();
  // The search ignores case both ways: "b" finds "Beta", and "B" finds "bravo". It starts after
  // the cursor row, so repeating a letter steps through the matches.
  QTest::keyClicks(&f.view(), "b");
  EXPECT_EQ(f.list->GetCursor(), 1);
  QTest::keyClicks(&f.view(), "B");
  EXPECT_EQ(f.list->GetCursor(), 2);
  QTest::keyClicks(&f.view(), "b");  // "bob" is disabled: round to "Beta"
  EXPECT_EQ(f.list->GetCursor(), 1);
  QTest::keyClicks(&f.view(), "z");  // no row: the cursor stays
  EXPECT_EQ(f.list->GetCursor(), 1);
  EXPECT_EQ(f.list->FindKey(QChar('c')), 3);
  // The key column is the sort column when asked.
  eArrayCtrl::Column& second = f.list->AddColumn("Other");
  second.Sorting();
  f.list->Set(0, 1, "zulu");
  f.list->ColumnSortFindKey();
  EXPECT_EQ(f.list->FindKey(QChar('z')), -1);  // no sort column yet: the first column
  f.list->SetSortColumn(1, true);
  EXPECT_EQ(f.list->Get(f.list->FindKey(QChar('z')), 0).toString(), QStringLiteral("alpha"));
}

TEST(ArrayCtrlSearch, DisabledAndHiddenLinesAreSkippedByTheCursorKeys) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  for (int i = 0; i < 5; ++i) f.list->Add(QString("r%1").arg(i));
  f.list->DisableLine(1);
  f.list->HideLine(2);
  f.show();
  f.list->setFocus();
  f.list->SetCursor(0);
  QTest::keyClick(&f.view(), Qt::Key_Down);
  EXPECT_EQ(f.list->GetCursor(), 3);
  QTest::keyClick(&f.view(), Qt::Key_Up);
  EXPECT_EQ(f.list->GetCursor(), 0);
  f.list->ShowLine(2);
  QTest::keyClick(&f.view(), Qt::Key_Down);
  EXPECT_EQ(f.list->GetCursor(), 2);
}

// A small list with a separator in a fixed-size window, so that the column widths are known.
struct ExportWindow : ArrayWindow {
  ExportWindow() : ArrayWindow(300, 200) {
    list->AddColumn("Name", 1);
    list->AddColumn("Address", 2);
    list->Add("gw", "10.0.0.1");
    list->AddSeparator();
    // This row has what the exports treat specially: the CSV separator, quotes, and a byte array
    // that must come out as plain text.
    list->Add("a;b \"q\"", QByteArray("bytes"));
    show();
  }
};

TEST(ArrayCtrlExport, TextQtfAndCsvOfAListWithASeparator) {
  ExportWindow f;
  EXPECT_EQ(f.list->GetLineCy(1), QFontMetrics(f.list->font()).height() / 2);
  EXPECT_FALSE(f.list->IsLineEnabled(1));
  EXPECT_EQ(&f.list->GetDisplay(1, 1), &eArrayCtrlSeparatorDisplay::Instance());
  // The separator is exported as a row of empty cells, so a lone tab here. No line break follows
  // the last row.
  EXPECT_EQ(f.list->AsText(AsString).toUtf8(),
            QByteArray("Name\tAddress\r\ngw\t10.0.0.1\r\n\t\r\na;b \"q\"\tbytes"));
  // With null as the last argument the header line is left out.
  EXPECT_EQ(f.list->AsText(AsString, false, ",", "\n", nullptr).toUtf8(), QByteArray("gw,10.0.0.1\n,\na;b \"q\",bytes"));
  // The column widths appear in the QTF text, so the expected string is built from the real ones.
  const int w0 = f.view().horizontalHeader()->sectionSize(0), w1 = f.view().horizontalHeader()->sectionSize(1);
  ASSERT_EQ(w0 + w1, f.view().viewport()->width());
  const QByteArray widths = QByteArray::number(w0) + ":" + QByteArray::number(w1);
  EXPECT_EQ(f.list->AsQtf().toUtf8(),
            "{{" + widths + "@L [* \1Name\1:: \1Address\1]::@W \1gw\1:: \1" "10.0.0.1\1::@W \1\1:: \1\1::@W \1a;b \"q\"\1:: \1bytes\1}}");
  EXPECT_EQ(f.list->AsQtf(false, false).toUtf8(),
            "{{" + widths + " \1gw\1:: \1" "10.0.0.1\1::@W \1\1:: \1\1::@W \1a;b \"q\"\1:: \1bytes\1}}");
  // A cell with the separator or quotes is put in quotes and its own quotes are doubled: a;b "q"
  // becomes "a;b ""q""".
  EXPECT_EQ(f.list->AsCsv().toUtf8(), QByteArray("Name;Address\r\ngw;10.0.0.1\r\n;\r\n\"a;b \"\"q\"\"\";bytes"));
  f.list->SetCursor(0);
  // The first argument limits the export to the selection, which without marks is the cursor row;
  // the last one drops the header.
  EXPECT_EQ(f.list->AsCsv(true, ',', false).toUtf8(), QByteArray("gw,10.0.0.1"));
}

TEST(ArrayCtrlExport, CtrlCCopiesTheMarkedRowsWithTheHeader) {
  ExportWindow f;
  f.list->Clipboard();
  f.list->setFocus();
  // This is a single-selection list, so the copy holds the cursor row alone.
  f.list->SetCursor(2);
  QTest::keyClick(&f.view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Name\tAddress\r\na;b \"q\"\tbytes"));
}

// A drag offered at a point of the viewport, as the drag moves (false) or drops (true) there.
bool offer(ArrayWindow& f, const eArrayCtrl& source, const char* name, QPoint viewport_point, Qt::DropAction action,
           bool paste) {
  // PasteClip gets a raw pointer, so clip stays owned here until the offer has been answered.
  std::unique_ptr<QMimeData> clip = source.InternalClip(name);
  PasteClip d(clip.get(), action, paste);
  const bool taken = f.list->DragAndDrop(f.view().viewport()->mapTo(f.list, viewport_point), d);
  // A finished drop also ends the drag; after a mere offer the mark is kept, so the caller can
  // look at it.
  if (paste) f.list->DragLeave();
  return taken;
}

// A drag of the list's own rows entering the viewport, moving and dropped at a point, as Qt's
// drag delivers it.
void drop_rows(ArrayWindow& f, QPoint viewport_point) {
  std::unique_ptr<QMimeData> clip = f.list->InternalClip("rows");
  QDragEnterEvent enter(viewport_point, Qt::MoveAction, clip.get(), Qt::LeftButton, {});
  // The events go straight to the viewport with no real mouse drag. Enter has to come first, then
  // the move that sets the drop line, then the drop.
  QApplication::sendEvent(f.view().viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(viewport_point, Qt::MoveAction, clip.get(), Qt::LeftButton, {});
  QApplication::sendEvent(f.view().viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  EXPECT_NE(f.list->GetDropLine(), -1);
  QDropEvent drop(viewport_point, Qt::MoveAction, clip.get(), Qt::LeftButton, {});
  QApplication::sendEvent(f.view().viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
}

TEST(ArrayCtrlDrop, RowsMoveWithTheirOwnedControls) {
  ArrayWindow f;
  f.list->AddColumn("Name", 2);
  f.list->AddColumn("Edit", 1);
  for (int i = 0; i < 5; ++i) {
    f.list->Add(QString("r%1").arg(i));
    f.list->CreateCtrl<QLineEdit>(i, 1, false).setText(QString("c%1").arg(i));
  }
  f.list->MultiSelect();
  // The clip's name decides whether the list takes the rows; InsertDrop then moves or copies them
  // to the line.
  f.list->WhenDropInsert = [&](int line, PasteClip& d) {
    if (eArrayCtrl::AcceptInternal(d, "rows")) f.list->InsertDrop(line, d);
  };
  f.record();
  f.show();
  f.list->SetCursor(0);
  f.list->Select(0);
  f.list->Select(1);
  f.take();
  // Lower half of row 3: after it.
  const QRect r3 = f.cell(3, 0);
  drop_rows(f, QPoint(r3.center().x(), r3.bottom() - 2));
  EXPECT_EQ(f.column(0), (std::vector<QString>{"r2", "r3", "r0", "r1", "r4"}));
  std::vector<QString> ctrls;
  for (int i = 0; i < 5; ++i) {
    auto* e = qobject_cast<QLineEdit*>(f.list->GetCtrl(i, 1));
    ASSERT_NE(e, nullptr);
    ctrls.push_back(e->text());
    // The cell is filled by the editor's parent widget, so that widget's geometry is compared.
    EXPECT_EQ(e->parentWidget()->geometry(), f.cell(i, 1));  // each control sits in its row's cell
  }
  EXPECT_EQ(ctrls, (std::vector<QString>{"c2", "c3", "c0", "c1", "c4"}));
  EXPECT_EQ(f.marks(), (std::vector<int>{2, 3}));
  EXPECT_EQ(f.list->GetCursor(), 2);
  EXPECT_EQ(f.take(), (Events{"selection", "sel", "arrayaction", "action"}));
  EXPECT_EQ(f.list->GetDropLine(), -1);  // the mark goes with the drop
  // Upper half of row 0: before it.
  f.list->ClearSelection();
  f.list->SetCursor(4);
  f.list->Select(4);
  drop_rows(f, f.cell(0, 0).topLeft() + QPoint(3, 2));
  EXPECT_EQ(f.column(0), (std::vector<QString>{"r4", "r2", "r3", "r0", "r1"}));
  EXPECT_EQ(qobject_cast<QLineEdit*>(f.list->GetCtrl(0, 1))->text(), QStringLiteral("c4"));
}

TEST(ArrayCtrlDrop, CopyFromAnotherListAndTheDropMark) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  f.list->Add("mine");
  eArrayCtrl other;
  other.AddColumn("Name");
  other.Add("theirs 0");
  other.Add("theirs 1");
  // A list without marks offers its cursor row, so "theirs 1" is what the clip carries.
  other.SetCursor(1);
  f.list->WhenDropInsert = [&](int line, PasteClip& d) {
    if (eArrayCtrl::AcceptInternal(d, "rows")) f.list->InsertDrop(line, d);
  };
  f.show();
  const QPoint below_rows(10, f.cell(0, 0).bottom() + 30);
  EXPECT_TRUE(offer(f, other, "rows", below_rows, Qt::CopyAction, false));
  EXPECT_TRUE(f.list->IsDropInsert());
  EXPECT_EQ(f.list->GetDropLine(), 1);  // after the last row
  QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
  EXPECT_TRUE(f.win.grab().save(QStringLiteral(ORVANE_BINARY_DIR "/screenshots/array_drop_insert.png")));
  EXPECT_TRUE(offer(f, other, "rows", below_rows, Qt::CopyAction, true));
  EXPECT_EQ(f.column(0), (std::vector<QString>{"mine", "theirs 1"}));
  EXPECT_EQ(other.GetCount(), 2);  // a copy leaves the source alone
  EXPECT_EQ(f.list->GetCursor(), 1);
  // A clip of another name is refused.
  EXPECT_FALSE(offer(f, other, "other", below_rows, Qt::CopyAction, false));
  EXPECT_EQ(f.list->GetDropLine(), -1);
}

TEST(ArrayCtrlDrop, ALineHandlerMarksTheWholeRowInHighlight) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  f.list->Add("a");
  f.list->Add("b");
  int dropped_on = -1;
  f.list->WhenDropLine = [&](int row, PasteClip& d) {
    // Accept() is true for a real drop and false for a mere question, so dropped_on stays -1 until
    // the paste below.
    if (d.Accept()) dropped_on = row;
  };
  f.show();
  QMimeData clip;
  clip.setText("x");
  PasteClip ask(&clip, Qt::CopyAction, false);
  EXPECT_TRUE(f.list->DragAndDrop(f.in_list(1), ask));
  EXPECT_EQ(dropped_on, -1);  // asked only
  // With a line handler the mark is a row index and not a gap between rows, hence no insert mark.
  EXPECT_EQ(f.list->GetDropLine(), 1);
  EXPECT_FALSE(f.list->IsDropInsert());
  // The drop mark highlights the row with the focus colours even without the focus.
  EXPECT_EQ(f.list->GetCellColors(1, 0, false).paper, f.list->GetCellColors(0, 0, true).paper.isValid()
                                                           ? QApplication::palette().color(QPalette::Active, QPalette::Highlight)
                                                           : QColor());
  PasteClip paste(&clip, Qt::CopyAction, true);
  EXPECT_TRUE(f.list->DragAndDrop(f.in_list(1), paste));
  f.list->DragLeave();
  EXPECT_EQ(dropped_on, 1);
  EXPECT_EQ(f.list->GetDropLine(), -1);
}

TEST(ArrayCtrlInfo, PopUpShowsACutOffCellWhole) {
  // Two equal columns share 200 pixels, so the long note is cut off while "short" fits.
  ArrayWindow f(200, 120);
  f.list->AddColumn("Name", 1);
  f.list->AddColumn("Note", 1);
  f.list->Add("short", "a note far too long to fit into its half of the list");
  f.show();
  QTest::mouseMove(f.view().viewport(), f.cell(0, 0).center());
  EXPECT_EQ(f.list->GetInfoPopup(), nullptr);  // fits: no pop-up
  QTest::mouseMove(f.view().viewport(), f.cell(0, 1).center());
  ASSERT_NE(f.list->GetInfoPopup(), nullptr);
  // The point holds the row in x and the column in y.
  EXPECT_EQ(f.list->GetInfoPopupCell(), QPoint(0, 1));
  const QWidget& popup = *f.list->GetInfoPopup();
  EXPECT_GT(popup.width(), f.cell(0, 1).width());
  EXPECT_EQ(popup.geometry().topLeft(), f.view().viewport()->mapToGlobal(f.cell(0, 1).topLeft()));
  QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
  EXPECT_TRUE(const_cast<QWidget&>(popup).grab().save(QStringLiteral(ORVANE_BINARY_DIR "/screenshots/array_info_popup.png")));
  QTest::keyClick(&f.view(), Qt::Key_Down);
  EXPECT_EQ(f.list->GetInfoPopup(), nullptr);  // a key ends it
  // One pixel aside, because the pointer is already at the centre and a move to the same place
  // might bring no event.
  QTest::mouseMove(f.view().viewport(), f.cell(0, 1).center() + QPoint(1, 0));
  EXPECT_NE(f.list->GetInfoPopup(), nullptr);
  f.list->NoPopUpEx();
  EXPECT_EQ(f.list->GetInfoPopup(), nullptr);
}

}  // namespace

namespace {

TEST(ArrayCtrlRows, IndexesFindAndCursorRowAccess) {
  ArrayWindow f;
  const int key = f.list->AddIndex();  // a hidden key before the shown columns
  f.list->AddColumn("Name");
  EXPECT_EQ(key, 0);
  // Hidden index columns share the numbering with the shown ones: the key is 0, Name is 1, and the
  // count is 2.
  EXPECT_EQ(f.list->GetIndexCount(), 2);
  f.list->Add(101, "a");
  f.list->Add(102, "b");
  f.list->Add(103, "c");
  EXPECT_EQ(f.list->Find(102), 1);
  EXPECT_EQ(f.list->Find(QString("c"), 1), 2);
  // The third argument is the first row searched; 101 stands in row 0 and is not found from row 1
  // on.
  EXPECT_EQ(f.list->Find(101, 0, 1), -1);
  EXPECT_TRUE(f.list->FindSetCursor(103));
  EXPECT_EQ(f.list->GetKey().toInt(), 103);
  // With two arguments the write goes to a column of the cursor row, here column 1 of row 2.
  f.list->Set(1, QString("changed"));
  EXPECT_EQ(f.list->Get(1).toString(), QStringLiteral("changed"));
  EXPECT_EQ(f.list->ReadRow(2), (eArrayCtrl::Row{103, QString("changed")}));
  EXPECT_TRUE(f.list->IsSel(2));  // no marks of a multi list: the cursor row counts
  f.list->GoBegin();
  EXPECT_EQ(f.list->GetCursor(), 0);
  f.list->GoEnd();
  EXPECT_EQ(f.list->GetCursor(), 2);
  f.list->SetCount(1);
  EXPECT_EQ(f.list->GetCount(), 1);
  // Growing adds rows with null values; the ones cut off before do not come back.
  f.list->SetCount(3);
  EXPECT_EQ(f.list->GetCount(), 3);
  EXPECT_FALSE(f.list->Get(2, 0).isValid());
}

TEST(ArrayCtrlRows, CursorFollowsTheMouseWhenAsked) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  for (int i = 0; i < 4; ++i) f.list->Add(QString("r%1").arg(i));
  f.record();
  f.show();
  QTest::mouseMove(f.view().viewport(), f.cell(2, 0).center());
  EXPECT_EQ(f.list->GetCursor(), -1);
  f.list->MouseMoveCursor();
  QTest::mouseMove(f.view().viewport(), f.cell(1, 0).center());
  EXPECT_EQ(f.list->GetCursor(), 1);
  EXPECT_EQ(f.marks(), (std::vector<int>{1}));
  EXPECT_EQ(f.take(), (Events{"selection", "sel"}));
}

}  // namespace

namespace {

TEST(ArrayCtrlCells, UserChangesOfCellControlsAreControlsActions) {
  ArrayWindow f;
  f.list->AddColumn("Name");
  f.list->AddColumn("Edit").Ctrls<QLineEdit>();  // every row gets its own editor, owned by the list
  f.list->Add("a", "one");
  f.list->Add("b", "two");
  f.record();
  f.show();
  auto* e = qobject_cast<QLineEdit*>(f.list->GetCtrl(1, 1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text(), QStringLiteral("two"));  // the factory's control holds the cell's value
  // A write by the program reaches the control too, but it is reported as a plain action and does
  // not count as a change by the user.
  f.list->Set(1, 1, "program");
  EXPECT_EQ(e->text(), QStringLiteral("program"));
  EXPECT_EQ(f.take(), (Events{"action"}));
  EXPECT_FALSE(f.list->IsModified());
  e->setFocus();
  QTest::keyClicks(e, "!");
  EXPECT_EQ(f.list->GetCursor(), 1);  // the focus in the cell control moved the cursor
  const Events ev = f.take();
  // The focus moves the cursor first, which sends events of its own, so just the last event is
  // compared.
  EXPECT_EQ(ev.back(), "ctrlsaction");
  EXPECT_EQ(f.list->Get(1, 1).toString(), QStringLiteral("program!"));
  EXPECT_TRUE(f.list->IsModified());
  f.list->Remove(1);
  EXPECT_EQ(f.list->GetCtrl(0, 1)->property("text").toString(), QStringLiteral("one"));
}

}  // namespace

namespace {

TEST(ArrayCtrlRows, ResetRestoresTheNewOptionsAndCancelModeEndsTheDropMark) {
  ArrayWindow f;
  f.list->AddColumn("Name").Sorting();
  f.list->Add("a");
  f.list->Inserting().Appending().Removing().Duplicating().Moving().NoAskRemove().Clipboard().NoPopUpEx();
  f.list->SetSortColumn(0);
  f.list->WhenDropLine = [](int, PasteClip& d) { d.Accept(); };
  f.show();
  QMimeData clip;
  PasteClip ask(&clip, Qt::CopyAction, false);
  ASSERT_TRUE(f.list->DragAndDrop(f.in_list(0), ask));
  EXPECT_EQ(f.list->GetDropLine(), 0);
  f.list->CancelMode();
  EXPECT_EQ(f.list->GetDropLine(), -1);
  f.list->Reset();
  EXPECT_FALSE(f.list->IsInserting() || f.list->IsAppending() || f.list->IsRemoving() || f.list->IsDuplicating() ||
               f.list->IsMoving());
  EXPECT_TRUE(f.list->IsAskRemove());
  EXPECT_EQ(f.list->GetSortColumn(), -1);
  EXPECT_EQ(f.list->GetColumnCount(), 0);
  EXPECT_FALSE(f.view().horizontalHeader()->isSortIndicatorShown());
}

}  // namespace

namespace {

TEST(ArrayCtrlRows, ColumnFormatPatterns) {
  struct Case {
    const char* fmt;
    QVariant v;
    const char* want;
  };
  // One value feeds every conversion, so "%s / %d" prints 7 twice. A pattern without a conversion
  // and a lone % at the end come out unchanged.
  const std::vector<Case> cases = {
      {"%s", QString("text"), "text"},
      {"[%5s]", QString("ab"), "[   ab]"},
      {"%d dBm", -72, "-72 dBm"},
      {"%04x", 255, "00ff"},
      {"%.1f%%", 99.94, "99.9%"},
      {"%s / %d", 7, "7 / 7"},
      {"no conversion", 1, "no conversion"},
      {"trailing %", 1, "trailing %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    EXPECT_EQ(FormatValue(c.fmt, c.v).toUtf8(), QByteArray(c.want));
  }
  eArrayCtrl list;
  list.AddColumn("Signal").SetFormat("%d dBm");
  list.Add(-60);
  EXPECT_EQ(list.GetConvertedColumn(0, 0).toString(), QStringLiteral("-60 dBm"));
  // The format is part of the converted value, so the text export shows it too.
  EXPECT_EQ(list.AsText(AsString, false, "\t", "\n", nullptr), QStringLiteral("-60 dBm"));
}

}  // namespace
