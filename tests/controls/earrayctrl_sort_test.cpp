// Array control: sorting a column whose values live in cell controls the user typed into.
#include "array_fixture.h"

#include <QLineEdit>

#include <memory>

using namespace Upp;
using namespace array_test;

namespace {

struct Edit {
  int row;
  const char* text;
};

struct SortCase {
  const char* name;
  std::vector<Edit> edits;  // typed into the row's control before the sort
  bool descending;
  std::vector<QString> keys;   // the key column after the sort
  std::vector<QString> shown;  // the controls after the sort, row by row
};

// Rows k0..k2 with "v0".."v2" in their controls; a column of keys without controls.
struct EditedList {
  ArrayWindow f;
  explicit EditedList(bool borrowed) {
    f.list->AddColumn("Key");
    auto& value = f.list->AddColumn("Value").Sorting();
    if (!borrowed) value.Ctrls<QLineEdit>();
    for (int i = 0; i < 3; ++i) {
      f.list->Add(QString("k%1").arg(i), QString("v%1").arg(i));
      if (borrowed) {
        own.push_back(std::make_unique<QLineEdit>());
        f.list->SetCtrl(i, 1, *own.back());
      }
    }
    f.show();
  }
  QLineEdit* ctrl(int row) const { return qobject_cast<QLineEdit*>(f.list->GetCtrl(row, 1)); }
  void type(int row, const char* text) {
    QLineEdit* e = ctrl(row);
    ASSERT_NE(e, nullptr);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  std::vector<QString> shown() const {
    std::vector<QString> v;
    for (int i = 0; i < f.list->GetCount(); ++i) v.push_back(ctrl(i) ? ctrl(i)->text() : QString("?"));
    return v;
  }
  std::vector<std::unique_ptr<QLineEdit>> own;  // declared after f: gone before the list is
};

const std::vector<SortCase>& cases() {
  static const std::vector<SortCase> c = {
      {"first row typed last", {{0, "zz"}}, false, {"k1", "k2", "k0"}, {"v1", "v2", "zz"}},
      {"first row typed last, descending", {{0, "zz"}}, true, {"k0", "k2", "k1"}, {"zz", "v2", "v1"}},
      {"last row typed first", {{2, "a"}}, false, {"k2", "k0", "k1"}, {"a", "v0", "v1"}},
      {"two rows swapped", {{0, "v9"}, {2, "v0"}}, false, {"k2", "k1", "k0"}, {"v0", "v1", "v9"}},
      {"two rows swapped, descending", {{0, "v9"}, {2, "v0"}}, true, {"k0", "k1", "k2"}, {"v9", "v1", "v0"}},
      {"no edit", {}, true, {"k2", "k1", "k0"}, {"v2", "v1", "v0"}},
  };
  return c;
}

void run_case(const SortCase& c, bool borrowed) {
  SCOPED_TRACE(std::string(c.name) + (borrowed ? " (borrowed controls)" : " (owned controls)"));
  EditedList l(borrowed);
  for (const Edit& e : c.edits) l.type(e.row, e.text);
  l.f.list->SetSortColumn(1, c.descending);
  EXPECT_EQ(l.f.column(0), c.keys);
  EXPECT_EQ(l.shown(), c.shown);  // each row keeps its control
  EXPECT_EQ(l.f.column(1), c.shown);
  for (int i = 0; i < l.f.list->GetCount(); ++i)
    EXPECT_EQ(l.ctrl(i)->parentWidget()->geometry(), l.f.cell(i, 1));  // and the control sits in its cell
}

TEST(ArrayCtrlSort, HeaderSortComparesWhatTheCellControlsHold) {
  for (const SortCase& c : cases()) {
    run_case(c, false);
    run_case(c, true);
  }
  EditedList l(false);
  l.type(0, "zz");
  l.f.list->SetSortColumn(1, false);
  l.f.win.grab().save("/tmp/earrayctrl_sorted_ctrls.png");
}

TEST(ArrayCtrlSort, RowAndItemOrdersSeeTheCellControlsValues) {
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    EditedList l(false);
    l.type(0, "zz");
    l.type(1, "a");
    const int sign = descending ? -1 : 1;
    l.f.list->Sort(1, [sign](const QVariant& a, const QVariant& b) { return sign * StdValueCompare(a, b); });
    EXPECT_EQ(l.f.column(0), descending ? (std::vector<QString>{"k0", "k2", "k1"}) : (std::vector<QString>{"k1", "k2", "k0"}));
    EXPECT_EQ(l.shown(), descending ? (std::vector<QString>{"zz", "v2", "a"}) : (std::vector<QString>{"a", "v2", "zz"}));
    // A whole-row order gets the control's value in the row it compares.
    l.type(0, descending ? "b" : "zzz");
    l.f.list->Sort(eArrayCtrl::RowOrder([sign](const eArrayCtrl::Row& a, const eArrayCtrl::Row& b) {
      return sign * StdValueCompare(a.at(1), b.at(1));
    }));
    EXPECT_EQ(l.shown(), descending ? (std::vector<QString>{"v2", "b", "a"}) : (std::vector<QString>{"v2", "zz", "zzz"}));
    EXPECT_EQ(l.f.column(0), (std::vector<QString>{"k2", "k0", "k1"}));
  }
}

}  // namespace
