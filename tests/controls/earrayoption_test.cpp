// Check-box column: click, Space and programmatic set with their events, switch modes, the
// option's own column and a column of the caller's, either side going first.
#include "array_fixture.h"
#include "controls/earrayoption.h"

#include <QDir>
#include <memory>

using namespace Upp;
using namespace array_test;

namespace {

struct OptionWindow : ArrayWindow {
  eArrayOption option;
  int option_actions = 0;

  OptionWindow() {
    list->AddColumn("Name", 3);
    option.AddColumn(*list, "On", 1);  // the option's own column: index 1
    for (int i = 0; i < 3; ++i) list->Add(QString("r%1").arg(i), 0);
    option.WhenAction = [this] {
      ++option_actions;
      events.push_back("option");
    };
    record();
    show();
    list->setFocus();
  }
  void click(int row, int col) { QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, cell(row, col).center()); }
};

TEST(ArrayOption, ClickKeyAndProgramSetWithTheirEvents) {
  OptionWindow f;
  EXPECT_EQ(&f.list->GetDisplay(0, 1), &f.option);
  EXPECT_EQ(f.option.GetIndexes(), (std::vector<int>{1}));
  f.click(1, 1);  // a click in the option's column switches the row's value
  EXPECT_EQ(f.take(), (Events{"selection", "sel", "ctrlsaction", "action", "option"}));
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 1);
  EXPECT_TRUE(f.list->IsModified());
  f.click(1, 0);  // another column only moves the cursor (here: stays)
  EXPECT_EQ(f.take(), (Events{"selection", "sel"}));
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 1);
  QTest::keyClick(&f.view(), Qt::Key_Space);  // Space switches the cursor row back
  EXPECT_EQ(f.take(), (Events{"ctrlsaction", "action", "option"}));
  EXPECT_EQ(f.list->Get(1, 1).toInt(), 0);
  f.list->Set(2, 1, 1);  // a program set only repaints: no option event
  EXPECT_EQ(f.take(), (Events{"action"}));
  EXPECT_EQ(f.option_actions, 2);
  f.list->SetReadOnly();
  f.click(0, 1);
  EXPECT_EQ(f.list->Get(0, 1).toInt(), 0);  // a read-only list switches nothing
}

TEST(ArrayOption, TrueFalseValuesAndThreeStates) {
  OptionWindow f;
  f.option.TrueFalse(QString("yes"), QString("no")).ThreeState();
  f.list->Set(0, 1, QString("no"));
  f.list->SetCursor(0);
  std::vector<QString> seen;
  for (int i = 0; i < 3; ++i) {
    f.option.Switch(0, 1);
    seen.push_back(f.list->Get(0, 1).isValid() ? f.list->Get(0, 1).toString() : QString("Null"));
  }
  EXPECT_EQ(seen, (std::vector<QString>{"Null", "yes", "no"}));
}

TEST(ArrayOption, SwitchModesKeepOneValueTrue) {
  // VSwitch: one row of the column; HSwitch: one index of the row.
  OptionWindow f;
  f.option.VSwitch();
  for (int r : {0, 2, 2}) {
    f.list->SetCursor(r);
    f.option.Switch(r, 1);
  }
  EXPECT_EQ(f.column(1), (std::vector<QString>{"0", "0", "1"}));
  eArrayCtrl::Column& second = f.list->AddColumn("Second", 1);  // a column of the caller's
  f.option.NoVSwitch().HSwitch();
  f.option.Connect(*f.list, second.GetIndex());
  second.SetDisplay(f.option);
  f.list->SetCursor(2);
  f.click(2, 2);
  EXPECT_EQ(f.list->Get(2, 1).toInt(), 0);
  EXPECT_EQ(f.list->Get(2, 2).toInt(), 1);
  f.click(2, 1);
  EXPECT_EQ(f.list->Get(2, 1).toInt(), 1);
  EXPECT_EQ(f.list->Get(2, 2).toInt(), 0);
}

TEST(ArrayOption, EitherSideMayGoFirst) {
  {
    eArrayCtrl list;
    list.AddColumn("Name");
    auto option = std::make_unique<eArrayOption>();
    option->AddColumn(list, "On");
    list.Add("a", 1);
    option.reset();  // the column falls back to the plain display
    EXPECT_EQ(&list.GetDisplay(0, 1), &StdDisplay());
    list.SetCursor(0);
    list.Key(Qt::Key_Space, {}, " ");  // nothing connected any more
    EXPECT_EQ(list.Get(0, 1).toInt(), 1);
  }
  eArrayOption option;
  {
    eArrayCtrl list;
    list.AddColumn("Name");
    list.AddColumn("On");
    option.Connect(list, 1);
    EXPECT_EQ(option.GetArray(), &list);
  }
  EXPECT_EQ(option.GetArray(), nullptr);
  EXPECT_TRUE(option.GetIndexes().empty());
  option.Click();  // harmless
}

TEST(ArrayOption, Screenshot) {
  OptionWindow f;
  eArrayOption radio;
  radio.VSwitch();
  radio.AddColumn(*f.list, "Radio", 1);
  eArrayOption flat;
  flat.NoFrame().ThreeState();
  flat.AddColumn(*f.list, "Flat", 1);
  f.list->Set(0, 1, 1);
  f.list->Set(1, 3, QVariant());
  f.list->Set(2, 3, 1);
  f.list->Set(0, 2, 1);
  f.list->AddSeparator();
  f.list->Add("after", 0, 0, 0);
  f.list->SetCursor(2);
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(f.win.grab().save(dir + "/array_option.png"));
}

}  // namespace
