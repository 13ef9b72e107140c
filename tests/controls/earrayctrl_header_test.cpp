// Array control header: captions and their repaint, column widths dragged by the user.
#include "array_fixture.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Upp;

namespace {

TEST(ArrayCtrlHeader, CaptionSetterRenamesTheTabAndRepaintsIt) {
  array_test::ArrayWindow f(400, 200);
  QWidget& win = f.win;
  eArrayCtrl& list = *f.list;
  list.AddColumn("Append#", 8);
  list.AddColumn("Route#", 7);
  list.AddColumn("Start ID", 10);
  list.AddColumn("End ID", 10);
  eArrayCtrl::Column& fifth = list.AddColumn("Use Group", 12);
  list.Add(1, 2, 3, 4, 5);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  QAbstractItemModel& model = *list.View().model();
  QSignalSpy repaint(&model, &QAbstractItemModel::headerDataChanged);
  const QImage before = list.View().horizontalHeader()->grab().toImage();

  list.HeaderTab(4).SetText("Oct 3");
  EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Oct 3"));
  EXPECT_EQ(list.HeaderTab(4).GetText(), QStringLiteral("Oct 3"));
  ASSERT_EQ(repaint.count(), 1);
  EXPECT_EQ(repaint[0][1].toInt(), 4);
  EXPECT_EQ(repaint[0][2].toInt(), 4);
  EXPECT_NE(list.View().horizontalHeader()->grab().toImage(), before);

  fifth.HeaderTab().SetText("Use Group");  // the same tab through its column
  EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Use Group"));
  EXPECT_EQ(list.View().horizontalHeader()->grab().toImage(), before);
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("End ID"));
}


TEST(ArrayCtrlHeader, DraggingATabEdgeMovesWidthToItsNeighbourAndKeepsTheShares) {
  array_test::ArrayWindow f(400, 200);
  QWidget& win = f.win;
  eArrayCtrl& list = *f.list;
  list.AddColumn("A", 1);
  list.AddColumn("B", 1);
  list.AddColumn("C", 2);
  int layouts = 0;
  list.WhenHeaderLayout = [&] { ++layouts; };
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  QHeaderView& h = list.HeaderObject();
  const int total = list.View().viewport()->width();
  const int a = h.sectionSize(0), b = h.sectionSize(1), c = h.sectionSize(2);
  ASSERT_EQ(a + b + c, total);
  h.resizeSection(0, a + 20);  // as the user's drag of A's right edge does
  EXPECT_EQ(h.sectionSize(0), a + 20);
  EXPECT_EQ(h.sectionSize(1), b - 20);
  EXPECT_EQ(h.sectionSize(2), c);
  EXPECT_EQ(layouts, 1);
  h.resizeSection(1, b + 1000);  // more than the neighbour has: it goes to zero, no further
  EXPECT_LE(h.sectionSize(2), 1);  // a share never falls below one pixel
  EXPECT_EQ(h.sectionSize(0) + h.sectionSize(1) + h.sectionSize(2), total);
  h.resizeSection(1, b);
  const int a2 = h.sectionSize(0);
  list.setGeometry(0, 0, 800, 200);  // the new widths are shares from now on
  EXPECT_NEAR(h.sectionSize(0), a2 * list.View().viewport()->width() / total, 2);
  h.resizeSection(2, 10);  // the last edge stays at the list's edge
  EXPECT_EQ(h.sectionSize(0) + h.sectionSize(1) + h.sectionSize(2), list.View().viewport()->width());
}

}  // namespace
