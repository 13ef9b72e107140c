// Array control: the standard value order, header-click sorting and the typed-character search.
#include "controls/earrayctrl.h"
#include "controls/earrayctrl_p.h"

#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Upp {

namespace {

// Kinds in the order the standard value order puts them.
enum Kind { kNull = 0, kNumber = 1, kText = 2, kOther = 3 };

// Sorts a value into one of the four kinds; values of different kinds are ordered by kind alone,
// so a number stands before any non-empty text.
Kind kind_of(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return kNull;
  switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return kNumber;
    case QMetaType::QString:
      // Empty text counts as Null, so blank cells and missing values form one group at the start
      // of an ascending sort.
      return v.toString().isEmpty() ? kNull : kText;
    case QMetaType::QByteArray:
      return v.toByteArray().isEmpty() ? kNull : kText;
    default:
      return kOther;
  }
}

// A value prepared once for sorting many rows by the standard order: numbers in their own
// type, texts also case-folded, so that a comparison converts nothing.
struct SortKey {
  // The number fields i, u and d are alternatives: num tells which one holds the value, and it
  // means something only when kind is kNumber.
  Kind kind = kNull;
  enum Num { kSigned, kUnsigned, kFloat } num = kSigned;
  qlonglong i = 0;
  qulonglong u = 0;
  double d = 0;
  QString text, fold;
};

// Fills the one number field that matches the type, or the two texts. Types of kind kOther are
// compared by their AsString form too, and a Null key keeps its defaults.
SortKey sort_key(const QVariant& v) {
  SortKey k;
  k.kind = kind_of(v);
  if (k.kind == kNumber) {
    const int t = v.metaType().id();
    if (t == QMetaType::Double || t == QMetaType::Float) {
      k.num = SortKey::kFloat;
      k.d = v.toDouble();
    } else if (t == QMetaType::ULongLong || t == QMetaType::ULong) {
      k.num = SortKey::kUnsigned;
      k.u = v.toULongLong();
    } else {
      k.i = v.toLongLong();
    }
  } else if (k.kind != kNull) {
    k.text = AsString(v);
    k.fold = k.text.toCaseFolded();
  }
  return k;
}

template <class T>
int cmp3(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Both keys must be numbers. One floating operand is enough to compare both as doubles; otherwise
// the comparison stays in whole numbers.
int compare_numbers(const SortKey& a, const SortKey& b) {
  using N = SortKey;
  if (a.num == N::kFloat || b.num == N::kFloat) {
    const double da = a.num == N::kFloat ? a.d : a.num == N::kUnsigned ? static_cast<double>(a.u) : static_cast<double>(a.i);
    const double db = b.num == N::kFloat ? b.d : b.num == N::kUnsigned ? static_cast<double>(b.u) : static_cast<double>(b.i);
    return cmp3(da, db);
  }
  // Whole numbers exactly (64-bit values lose digits as doubles).
  if (a.num == N::kSigned && b.num == N::kSigned) return cmp3(a.i, b.i);
  if (a.num == N::kUnsigned && b.num == N::kUnsigned) return cmp3(a.u, b.u);
  // A negative signed value is below every unsigned one and is settled before the cast, which
  // would turn -1 into 18446744073709551615. From 0 up the cast is exact.
  if (a.num == N::kSigned) return a.i < 0 ? -1 : cmp3(static_cast<qulonglong>(a.i), b.u);
  return b.i < 0 ? 1 : cmp3(a.u, static_cast<qulonglong>(b.i));
}

// Returns -1, 0 or 1. Two Nulls are equal, so a stable sort leaves them in their present order.
int compare_keys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == kNull) return 0;
  if (a.kind == kNumber) return compare_numbers(a, b);
  const int c = a.fold.compare(b.fold);
  // Case-folded texts decide first, which puts "apple" before "Banana". The exact text breaks a
  // tie, so "ABC" comes before "abc" and they are not equal.
  return c ? (c < 0 ? -1 : 1) : cmp3(a.text.compare(b.text), 0);
}

}  // namespace

int StdValueCompare(const QVariant& a, const QVariant& b) { return compare_keys(sort_key(a), sort_key(b)); }

// A three-way function takes precedence over a less-than order, and the standard order is the
// fallback. A less-than order is asked in both directions, since one false answer does not tell
// equal from greater.
int sAC_ColumnSort::Compare(const QVariant& a, const QVariant& b) const {
  if (cmp) return cmp(a, b);
  if (order) return (*order)(a, b) ? -1 : (*order)(b, a) ? 1 : 0;
  return StdValueCompare(a, b);
}

// Descending swaps the arguments instead of negating the result. Equal values thus give false both
// ways, as std::stable_sort requires, and keep their order.
bool sAC_ColumnSort::operator()(const QVariant& a, const QVariant& b) const {
  return descending ? Compare(b, a) < 0 : Compare(a, b) < 0;
}

// ---- sorting ----
// Sorts compare what Get gives: the value of a bound cell control, not the one stored before
// the user typed into it. The rows then move with their controls.

void eArrayCtrl::Sort(const Order& order) {
  // Sorts positions, not rows: row[r] points to the values to compare for row r, either the stored
  // ones or a copy in shown. That vector has its full size from the start, so pointers into it
  // stay valid.
  const int n = static_cast<int>(rows_.size());
  std::vector<const Row*> row(static_cast<std::size_t>(n));
  std::vector<Row> shown(static_cast<std::size_t>(n));  // copies only for rows with bound controls
  for (int r = 0; r < n; ++r) {
    const Line& l = rows_[static_cast<std::size_t>(r)];
    row[static_cast<std::size_t>(r)] = &l.values;
    for (std::size_t c = 0; c < l.cells.size() && c < columns_.size(); ++c) {
      const int ix = columns_[c]->index_;
      if (ix < 0 || !l.cells[c].value || !l.cells[c].ctrl) continue;
      Row& v = shown[static_cast<std::size_t>(r)];
      // The first bound control of a row makes the copy; further ones in that row write into the
      // same copy and must not overwrite it with the stored values again.
      if (row[static_cast<std::size_t>(r)] != &v) {
        v = l.values;
        row[static_cast<std::size_t>(r)] = &v;
      }
      // The stored row may be shorter than the index the column is bound to.
      if (static_cast<int>(v.size()) <= ix) v.resize(static_cast<std::size_t>(ix) + 1);
      v[static_cast<std::size_t>(ix)] = Get(r, ix);
    }
  }
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
    return order(*row[static_cast<std::size_t>(a)], *row[static_cast<std::size_t>(b)]);
  });
  // perm[k] is the old row that goes to position k: values 30, 10, 20 give {1, 2, 0}.
  reorder(perm);
}

void eArrayCtrl::Sort(int index, std::function<int(const QVariant&, const QVariant&)> cmp) {
  Sort(ItemOrder(index, std::move(cmp)));
}

// Reads the column's values once through Get, sorts row positions by them and hands the
// permutation to reorder. It sets neither the sort column nor the mark; DoColumnSort does that.
void eArrayCtrl::ColumnSort(int col, const ValueOrder& order) {
  if (col < 0 || col >= GetColumnCount()) return;
  const int ix = columns_[static_cast<std::size_t>(col)]->index_;
  if (ix < 0) return;  // the row-number column is always in order
  const int n = static_cast<int>(rows_.size());
  std::vector<QVariant> values(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) values[static_cast<std::size_t>(r)] = Get(r, ix);
  auto value = [&](int r) -> const QVariant& { return values[static_cast<std::size_t>(r)]; };
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  // The prepared keys replace the order's own call, so they may be used only when neither a custom
  // function nor a custom order is set.
  const auto* cs = dynamic_cast<const sAC_ColumnSort*>(&order);
  if (cs && !cs->cmp && !cs->order) {
    // The standard order: each value is prepared once, not at every comparison.
    std::vector<SortKey> keys(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) keys[static_cast<std::size_t>(r)] = sort_key(value(r));
    const bool desc = cs->descending;
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
      const int c = compare_keys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
      // Equal values give false in both directions, the same result operator() gives, so ties do
      // not turn round in a descending sort.
      return desc ? c > 0 : c < 0;
    });
  } else {
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return order(value(a), value(b)); });
  }
  reorder(perm);
}

void eArrayCtrl::ColumnSort(int col, std::function<int(const QVariant&, const QVariant&)> cmp) {
  sAC_ColumnSort cs;
  cs.cmp = std::move(cmp);
  ColumnSort(col, cs);
}

// Sorts again by the remembered column and direction, with that column's own comparison copied
// into sort_. The mark is updated before WhenColumnSorted is raised, so a handler finds rows and
// header in agreement. Without a valid sort column nothing happens.
void eArrayCtrl::DoColumnSort() {
  if (sortcolumn_ < 0 || sortcolumn_ >= GetColumnCount()) return;
  const Column& c = *columns_[static_cast<std::size_t>(sortcolumn_)];
  sort_.descending = sortdescending_;
  sort_.order = c.order_;
  sort_.cmp = c.cmp_;
  ColumnSort(sortcolumn_, sort_);
  sync_sort_mark();
  raise(WhenColumnSorted);
}

void eArrayCtrl::SetSortColumn(int col, bool descending) {
  if (col < 0 || col >= GetColumnCount()) return;
  sortcolumn_ = col;
  sortdescending_ = descending;
  DoColumnSort();
}

// The current sort column changes direction; a different one starts ascending.
void eArrayCtrl::ToggleSortColumn(int col) {
  if (col == sortcolumn_) SetSortColumn(col, !sortdescending_);
  else SetSortColumn(col, false);
}

// Forgets the sort column and hides the mark; the rows stay where they are.
void eArrayCtrl::ClearSortColumn() {
  sortcolumn_ = -1;
  sortdescending_ = false;
  sync_sort_mark();
}

void eArrayCtrl::sync_sort_mark() {
  QHeaderView* h = view_->horizontalHeader();
  h->setSortIndicatorShown(sortcolumn_ >= 0);
  // Qt's indicator points down for descending in most styles.
  if (sortcolumn_ >= 0) h->setSortIndicator(sortcolumn_, sortdescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void eArrayCtrl::column_clicked(int col) {
  if (col < 0 || col >= GetColumnCount() || !columns_[static_cast<std::size_t>(col)]->sortable_) {
    sync_sort_mark();  // a click on another column must not move the mark
    return;
  }
  // Sorting moves rows, so an open edit has to be accepted first; if AcceptRow refuses, the sort
  // does not take place.
  if (IsEdit() && !AcceptRow()) return;
  ToggleSortColumn(col);
}

// ---- typed-character search ----

int eArrayCtrl::FindKey(QChar ch) const {
  // Finds the next row whose text starts with ch, ignoring case, or returns -1. Rows that fail
  // line_ok are passed over.
  const int n = GetCount();
  if (n == 0 || GetColumnCount() == 0) return -1;
  // Searches the sorted column if columnsortfindkey_ asks for it and there is one, otherwise the
  // first column.
  const int col = columnsortfindkey_ && sortcolumn_ >= 0 ? sortcolumn_ : 0;
  const Column& c = *columns_[static_cast<std::size_t>(col)];
  const QChar want = ch.toCaseFolded();
  auto starts = [&](int r) {
    if (!line_ok(r)) return false;
    // Plain stored texts are read in place; others go through the column's converter.
    if (!c.convert_ && c.index_ >= 0 && r < static_cast<int>(rows_.size())) {
      const Row& v = rows_[static_cast<std::size_t>(r)].values;
      if (c.index_ < static_cast<int>(v.size())) {
        const QVariant& x = v[static_cast<std::size_t>(c.index_)];
        if (x.metaType().id() == QMetaType::QString) {
          const QString& s = *static_cast<const QString*>(x.constData());
          return !s.isEmpty() && s[0].toCaseFolded() == want;
        }
      }
    }
    const QString s = AsString(GetConvertedColumn(r, col));
    return !s.isEmpty() && s[0].toCaseFolded() == want;
  };
  // Starts after the cursor and wraps round, so repeating a key steps through the matches. With 5
  // rows and the cursor on 3 the order is 4, 0, 1, 2, 3: the cursor row comes last and is found
  // again if it is the sole match.
  const int from = cursor_ < 0 ? 0 : cursor_ + 1;
  for (int k = 0; k < n; ++k) {
    const int r = (from + k) % n;
    if (starts(r)) return r;
  }
  return -1;
}

}  // namespace Upp
