// Array control header: captions and their repaint.
#include "controls/earrayctrl.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Upp;

namespace {

TEST(ArrayCtrlHeader, CaptionSetterRenamesTheTabAndRepaintsIt) {
  QWidget win;
  win.resize(400, 200);
  eArrayCtrl list(&win);
  list.setGeometry(0, 0, 400, 200);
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

}  // namespace
