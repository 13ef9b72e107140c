// Array control: column options, inserted and moved rows, lines and displays, in-place editing
// and the edit bar.
#include "controls/earrayctrl.h"
#include "controls/earrayctrl_p.h"
#include "controls/earrayoption.h"
#include "controls/eedit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

namespace Upp {

// ---- column options ----

eArrayCtrl::Column& eArrayCtrl::Column::Edit(QWidget& editor) {
  // The column keeps a plain pointer and hides the widget at once. The same editor serves each
  // row: StartEdit places it on the viewport and fills it, end_edit hides it again.
  editor_ = &editor;
  edit_ = true;
  editor.hide();
  if (owner_) owner_->watch_ctrl(&editor);
  return *this;
}

// Rows that exist already get their widgets right away, later ones on insertion. make_ctrls leaves
// cells that have a widget alone, so setting a second factory does not replace the widgets of the
// first.
eArrayCtrl::Column& eArrayCtrl::Column::Ctrls(std::function<void(int, std::unique_ptr<QWidget>&)> factory) {
  factory_ = std::move(factory);
  if (owner_)
    for (int r = 0; r < static_cast<int>(owner_->rows_.size()); ++r) owner_->make_ctrls(r);
  return *this;
}

eArrayCtrl::Column& eArrayCtrl::Column::With(std::function<void(std::unique_ptr<QWidget>&)> factory) {
  return Ctrls([f = std::move(factory)](int, std::unique_ptr<QWidget>& c) { f(c); });
}

eArrayCtrl::Column& eArrayCtrl::Column::SetFormat(const char* fmt) {
  // Null is taken as an empty format, which GetConvertedColumn treats as none.
  format_ = fmt ? fmt : "";
  if (owner_) owner_->refresh();
  return *this;
}

eArrayCtrl::Column& eArrayCtrl::Column::SetDisplay(const Display& d) {
  // Only the address is kept, so the display must live as long as it is used here, or be withdrawn
  // through display_gone.
  display_ = &d;
  if (owner_) owner_->refresh();
  return *this;
}

// Also drops an earlier order or comparison. The two variants below therefore call it first and
// set their own afterwards; the other way round theirs would be lost.
eArrayCtrl::Column& eArrayCtrl::Column::Sorting() {
  sortable_ = true;
  order_ = nullptr;
  cmp_ = nullptr;
  if (owner_) owner_->view_->horizontalHeader()->setSectionsClickable(true);
  return *this;
}

eArrayCtrl::Column& eArrayCtrl::Column::Sorting(const ValueOrder& order) {
  Sorting();
  order_ = &order;
  return *this;
}

eArrayCtrl::Column& eArrayCtrl::Column::SortingBy(std::function<int(const QVariant&, const QVariant&)> cmp) {
  Sorting();
  cmp_ = std::move(cmp);
  return *this;
}

eArrayCtrl::Column& eArrayCtrl::Column::NoSorting() {
  sortable_ = false;
  return *this;
}

// A column does not know its own position, so it looks itself up among the owner's columns.
// Without an owner only the sortable flag is set.
eArrayCtrl::Column& eArrayCtrl::Column::SortDefault(bool descending) {
  if (!sortable_) Sorting();
  if (owner_)
    for (int c = 0; c < owner_->GetColumnCount(); ++c)
      if (owner_->columns_[static_cast<std::size_t>(c)].get() == this) owner_->SetSortColumn(c, descending);
  return *this;
}

eArrayCtrl& eArrayCtrl::AllSorting() {
  allsorting_ = true;  // columns added later sort too
  // Sorting() clears the custom order of each existing column, so Sorting(order) or SortingBy has
  // to be called after this, not before.
  for (auto& c : columns_) c->Sorting();
  return *this;
}

// ---- indexes and rows ----

int eArrayCtrl::AddIndex() { return index_count_++; }

QHeaderView& eArrayCtrl::HeaderObject() const { return *view_->horizontalHeader(); }

eArrayCtrl::Row eArrayCtrl::ReadRow(int row) const {
  Row r(static_cast<std::size_t>(index_count_));
  for (int i = 0; i < index_count_; ++i) r[static_cast<std::size_t>(i)] = Get(row, i);
  return r;
}

// Shrinking removes rows one by one from the end, so Remove does its bookkeeping for each and no
// remaining index shifts. A negative count empties the list.
void eArrayCtrl::SetCount(int n) {
  n = std::max(0, n);
  while (static_cast<int>(rows_.size()) > n) Remove(static_cast<int>(rows_.size()) - 1);
  if (n > static_cast<int>(rows_.size())) line_at(n - 1);
}

// Returns the first match at or after from, or -1. A negative from starts at row 0.
int eArrayCtrl::Find(const QVariant& v, int ii, int from) const {
  for (int r = std::max(0, from); r < GetCount(); ++r)
    if (Get(r, ii) == v) return r;
  return -1;
}

bool eArrayCtrl::FindSetCursor(const QVariant& v, int ii, int from) {
  const int r = Find(v, ii, from);
  return r >= 0 && SetCursor(r);
}

// ---- rows put in, swapped and moved ----

void eArrayCtrl::make_ctrls(int row) {
  for (int c = 0; c < GetColumnCount(); ++c) {
    const Column& col = *columns_[static_cast<std::size_t>(c)];
    if (!col.factory_) continue;
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    if (c < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(c)].ctrl) continue;
    std::unique_ptr<QWidget> w;
    col.factory_(row, w);
    // A factory may leave w empty, and then the cell stays without a widget. Otherwise release()
    // hands the widget over to SetCtrl0.
    if (w) SetCtrl0(row, c, w.release(), true, true);
  }
}

void eArrayCtrl::Insert(int i) { Insert(i, Row()); }

// A negative index is ignored, and one at or past the stored rows goes to SetRow instead. In
// between, everything that holds a row number has to shift along with the rows.
void eArrayCtrl::Insert(int i, const Row& values) {
  if (i < 0) return;
  if (i >= static_cast<int>(rows_.size())) {
    SetRow(i, values);
    return;
  }
  // Announces the change to the model before rows_ is touched; inserted_rows() below closes it.
  // The two calls must stay a pair around the change.
  model_->insert_rows(i, i);
  Line l;
  l.values = values;
  l.waiting = static_cast<bool>(row_maker_);
  rows_.insert(rows_.begin() + i, std::move(l));
  if (virtual_count_ > 0) ++virtual_count_;
  // Selected rows at or below the new one move down by one, so the same rows stay selected:
  // inserting at 2 turns {1, 3} into {1, 4}. A second set is needed because the keys of a std::set
  // cannot be changed in place. The cursor, the anchor and the edited row follow the same rule.
  std::set<int> moved;
  for (int s : sel_) moved.insert(s >= i ? s + 1 : s);
  sel_.swap(moved);
  if (cursor_ >= i) ++cursor_;
  if (anchor_ >= i) ++anchor_;
  if (editrow_ >= i) ++editrow_;
  model_->inserted_rows();
  // Widgets are made only after the model has closed the insertion and so counts the new row.
  make_ctrls(i);
  Layout();
}

// Works on stored rows only, and does nothing for an index outside them or for equal ones. The
// exchange is passed to reorder as a full permutation, like the one in MoveRows.
void eArrayCtrl::Swap(int i, int j) {
  const int n = static_cast<int>(rows_.size());
  if (i < 0 || j < 0 || i >= n || j >= n || i == j) return;
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::swap(perm[static_cast<std::size_t>(i)], perm[static_cast<std::size_t>(j)]);
  reorder(perm);
}

// Moves the given rows as one block in front of row to, keeping their order in the list rather
// than the order in the argument. Duplicates and indexes outside the list are dropped first.
void eArrayCtrl::MoveRows(std::vector<int> rows, int to) {
  const int n = static_cast<int>(rows_.size());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; }), rows.end());
  if (rows.empty()) return;
  to = std::clamp(to, 0, n);
  std::vector<char> moving(static_cast<std::size_t>(n), 0);
  for (int r : rows) moving[static_cast<std::size_t>(r)] = 1;
  std::vector<int> perm;
  perm.reserve(static_cast<std::size_t>(n));
  // perm lists the old row numbers in their new order. With five rows, moving {1, 3} to 2 gives 0,
  // 1, 3, 2, 4. The loop runs up to n inclusive, as to may be n, meaning the end.
  for (int r = 0; r <= n; ++r) {
    if (r == to) perm.insert(perm.end(), rows.begin(), rows.end());
    if (r < n && !moving[static_cast<std::size_t>(r)]) perm.push_back(r);
  }
  reorder(perm);
}

// ---- lines and displays ----

void eArrayCtrl::AddSeparator() {
  // Taken before Add, when the count is still the index of the row to come. The separator display
  // is set cell by cell, for the columns that exist now.
  const int i = GetCount();
  Add();
  SetLineCy(i, QFontMetrics(font()).height() / 2);
  for (int c = 0; c < GetColumnCount(); ++c) SetDisplay(i, c, eArrayCtrlSeparatorDisplay::Instance());
  DisableLine(i);
}

void eArrayCtrl::EnableLine(int row, bool on) {
  if (row < 0 || row >= GetCount()) return;
  line_at(row).enabled = on;
  refresh_row(row);
}

// Rows without a stored line count as enabled, and so do indexes outside the list; IsLineVisible
// answers in the same way.
bool eArrayCtrl::IsLineEnabled(int row) const {
  return row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<std::size_t>(row)].enabled;
}

void eArrayCtrl::ShowLine(int row, bool on) {
  if (row < 0 || row >= GetCount()) return;
  line_at(row).visible = on;
  view_->setRowHidden(row, !on);
  Layout();
}

bool eArrayCtrl::IsLineVisible(int row) const {
  return row < 0 || row >= static_cast<int>(rows_.size()) || rows_[static_cast<std::size_t>(row)].visible;
}

// A height of zero or less is stored as 0 and means the standard height, so SetLineCy(row, 0)
// takes back an own height. GetLineCy reads it by the same rule.
void eArrayCtrl::SetLineCy(int row, int cy) {
  if (row < 0 || row >= GetCount()) return;
  line_at(row).cy = std::max(0, cy);
  view_->verticalHeader()->resizeSection(row, cy > 0 ? cy : linecy_);
  Layout();
}

int eArrayCtrl::GetLineCy(int row) const {
  if (row >= 0 && row < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(row)].cy > 0)
    return rows_[static_cast<std::size_t>(row)].cy;
  return linecy_;
}

void eArrayCtrl::SetDisplay(int row, int col, const Display& d) {
  if (row < 0 || col < 0 || col >= GetColumnCount()) return;
  Line& l = line_at(row);
  // The cells of a line grow only as far as needed, so code reading them must check the size
  // first, as GetDisplay does.
  if (static_cast<int>(l.cells.size()) <= col) l.cells.resize(static_cast<std::size_t>(col) + 1);
  l.cells[static_cast<std::size_t>(col)].display = &d;
  refresh_row(row);
}

// The display of the cell wins over that of the column; the standard one is left for a column out
// of range.
const Display& eArrayCtrl::GetDisplay(int row, int col) const {
  if (row >= 0 && row < static_cast<int>(rows_.size())) {
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    if (col >= 0 && col < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(col)].display)
      return *cells[static_cast<std::size_t>(col)].display;
  }
  if (col >= 0 && col < GetColumnCount()) return columns_[static_cast<std::size_t>(col)]->GetDisplay();
  return StdDisplay();
}

// A converter on the column comes first, then its format string, then the plain conversion.
// Indexes out of range give an invalid value.
QVariant eArrayCtrl::GetConvertedColumn(int row, int col) const {
  if (col < 0 || col >= GetColumnCount() || row < 0 || row >= GetCount()) return QVariant();
  const Column& c = *columns_[static_cast<std::size_t>(col)];
  const QVariant v = cell_value(row, col);
  if (c.convert_) return c.convert_->Format(v);
  if (!c.format_.empty()) return FormatValue(c.format_.c_str(), v);
  return Convert().Format(v);
}

// Walks the format once, copying plain text and replacing each conversion. A format with two
// conversions shows the same value twice: "%d/%x" with 10 gives "10/a".
QString FormatValue(const char* fmt, const QVariant& v) {
  // Each conversion takes the one value: integers for d i u o x X c, reals for f e g E G, text for s.
  QString out;
  const char* p = fmt ? fmt : "";
  while (*p) {
    if (*p != '%') {
      const char* q = p;
      while (*q && *q != '%') ++q;
      out += QString::fromUtf8(p, static_cast<qsizetype>(q - p));
      p = q;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += QLatin1Char('%');
      ++p;
      continue;
    }
    while (*p && std::strchr("-+ #0123456789.", *p)) ++p;
    // Zero when the format ends inside a conversion. Length letters and * are not skipped above,
    // so "%ld" or "%*d" is no conversion here and comes out as written; snprintf thus never looks
    // for an argument that was not passed.
    const char conv = *p ? *p++ : 0;
    // Flags, width and precision without the conversion letter, so that "ll" can go in between:
    // "%05d" becomes "%05lld", and 42 gives "00042".
    std::string spec(start, static_cast<std::size_t>(p - start - (conv ? 1 : 0)));
    char buf[512];
    // The test of conv is needed because strchr also finds the terminating zero, and would take an
    // unfinished conversion for a match.
    if (conv && std::strchr("diuoxXc", conv)) {
      spec += conv == 'c' ? "c" : std::string("ll") + conv;
      // %c takes an int, so the value is narrowed and the ll prefix left out.
      if (conv == 'c') std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<int>(v.toLongLong()));
      else std::snprintf(buf, sizeof buf, spec.c_str(), v.toLongLong());
      out += QString::fromUtf8(buf);
    } else if (conv && std::strchr("feEgG", conv)) {
      spec += conv;
      std::snprintf(buf, sizeof buf, spec.c_str(), v.toDouble());
      out += QString::fromUtf8(buf);
    } else if (conv == 's') {
      spec += 's';
      // A named copy, because snprintf reads its characters through c_str(). They are UTF-8, so
      // width and precision count bytes, not characters.
      const std::string text = AsString(v).toStdString();
      std::snprintf(buf, sizeof buf, spec.c_str(), text.c_str());
      // A text longer than the buffer is kept whole when no width or precision was asked for.
      out += spec == "%s" ? QString::fromStdString(text) : QString::fromUtf8(buf);
    } else {
      out += QString::fromUtf8(start, static_cast<qsizetype>(p - start));  // not a conversion: as written
    }
  }
  return out;
}

// Clears each pointer to a display that is about to go, in the columns and in the single cells;
// GetDisplay then falls back to the next level.
void eArrayCtrl::display_gone(const Display* d) {
  for (auto& c : columns_)
    if (c->display_ == d) c->display_ = nullptr;
  for (Line& l : rows_)
    for (CellInfo& ci : l.cells)
      if (ci.display == d) ci.display = nullptr;
  refresh();
}

void eArrayCtrl::attach_option(eArrayOption* o) {
  if (std::find(options_.begin(), options_.end(), o) == options_.end()) options_.push_back(o);
}

void eArrayCtrl::detach_option(eArrayOption* o) {
  options_.erase(std::remove(options_.begin(), options_.end(), o), options_.end());
  // An option is a display as well, so cells and columns may still point to it after it has left
  // the list of options.
  display_gone(o);
}

// The line editors are reset too. Otherwise the next key in an editor still marked as modified
// would set modified_ again through EditFilter.
void eArrayCtrl::ClearModify() {
  modified_ = false;
  for (auto& c : columns_)
    if (auto* e = qobject_cast<QLineEdit*>(c->GetEdit())) e->setModified(false);
}

// ---- in-place editing ----

bool eArrayCtrl::IsEditing() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const auto& c) { return c->GetEdit() != nullptr; });
}

void eArrayCtrl::edit_geometry() {
  if (!IsEdit()) return;
  // Brings the view's layout up to date first, since visualRect is asked for positions right
  // below. An editor whose cell has no valid rectangle keeps its old place.
  view_->sync_layout();
  for (int c = 0; c < GetColumnCount(); ++c)
    if (QWidget* e = columns_[static_cast<std::size_t>(c)]->GetEdit()) {
      const QRect r = view_->visualRect(model_->index(editrow_, c));
      if (r.isValid()) e->setGeometry(r);
    }
}

// Opens the editors of the cursor row, or, if an edit is going on, only moves the focus to another
// column. Returns false when the list is read-only or disabled, has no cursor or no editor, or the
// line is not allowed.
bool eArrayCtrl::StartEdit(int col) {
  if (readonly_ || !isEnabled() || cursor_ < 0 || !IsEditing() || !line_ok(cursor_)) return false;
  int first = -1;
  for (int c = 0; c < GetColumnCount(); ++c)
    if (columns_[static_cast<std::size_t>(c)]->GetEdit()) {
      if (first < 0) first = c;
      if (col < 0) col = c;
    }
  // A column without an editor falls back to the first that has one. first is valid here, because
  // IsEditing() was checked above.
  if (col < 0 || col >= GetColumnCount() || !columns_[static_cast<std::size_t>(col)]->GetEdit()) col = first;
  const bool starting = !IsEdit();
  if (starting) {
    hide_info();
    // Set before the loop and edit_geometry, which both work on editrow_.
    editrow_ = cursor_;
    ScrollInto(editrow_);
    for (int c = 0; c < GetColumnCount(); ++c) {
      const Column& column = *columns_[static_cast<std::size_t>(c)];
      QWidget* e = column.GetEdit();
      if (!e) continue;
      // The cell rectangles are in viewport coordinates, so the editor must be a child of the
      // viewport. setParent hides a widget, hence the show() further down.
      if (e->parentWidget() != view_->viewport()) e->setParent(view_->viewport());
      // A column without an index has no stored value, so its editor is given the row number.
      array_set_ctrl_value(e, column.index_ >= 0 ? Get(editrow_, column.index_) : QVariant(editrow_));
      // Filling the editor is no change by the user; only what is typed from here on may count.
      if (auto* le = qobject_cast<QLineEdit*>(e)) le->setModified(false);
      e->installEventFilter(editfilter_);
      e->show();
    }
    edit_geometry();
  }
  editcol_ = col;
  columns_[static_cast<std::size_t>(col)]->GetEdit()->setFocus(Qt::OtherFocusReason);
  if (auto* le = qobject_cast<QLineEdit*>(columns_[static_cast<std::size_t>(col)]->GetEdit())) le->selectAll();
  // Raised once per edit, after the focus is set, and not when Tab merely moves to another column.
  if (starting) raise(WhenStartEdit);
  return true;
}

void eArrayCtrl::end_edit() {
  if (!IsEdit()) return;
  // The focus is looked up before the editors are hidden, because Qt moves it away from a widget
  // that hides. It goes to the view only if it was inside the list, so ending an edit takes no
  // focus from elsewhere.
  const QWidget* f = QApplication::focusWidget();
  const bool had_focus = f && isAncestorOf(f);
  editrow_ = -1;
  editcol_ = -1;
  insertmode_ = false;
  for (auto& c : columns_)
    if (QWidget* e = c->GetEdit()) {
      e->removeEventFilter(editfilter_);
      e->hide();
    }
  if (had_focus) view_->setFocus(Qt::OtherFocusReason);
  refresh();
}

// True means that no edit is open any more, also when there was none, so other methods call it as
// a gate before they change rows. The editors, WhenAcceptRow and UpdateRow may each refuse, in
// that order; the edit then stays open.
bool eArrayCtrl::AcceptRow() {
  if (!IsEdit()) return true;
  for (auto& c : columns_)
    if (QWidget* e = c->GetEdit())
      if (!AcceptCtrl(*e)) return false;
  if (WhenAcceptRow && !WhenAcceptRow()) return false;
  if (!UpdateRow()) return false;
  // The edit is closed before the handlers run, so they find the list out of edit mode and may
  // start a new edit.
  end_edit();
  raise(WhenAcceptEdit);
  raise(WhenArrayAction);
  raise(WhenAction);
  return true;
}

void eArrayCtrl::CancelEdit() {
  if (!IsEdit()) return;
  // Both values are copied first, as end_edit resets them. A row that was inserted for this edit
  // is removed again, while an existing row just keeps its old values.
  const int row = editrow_;
  const bool inserted = insertmode_;
  end_edit();
  if (inserted) Remove(row);
}

// Returns true when the key was used up. Enter counts as used even if the row is refused, so it
// does not go on to the editor.
bool eArrayCtrl::edit_key(QWidget* editor, int key, Qt::KeyboardModifiers mods) {
  if (key == Qt::Key_Escape) {
    CancelEdit();
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    AcceptRow();
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // Through the row's editors in column order; past the last (or first) one accepts the row.
    const int dir = key == Qt::Key_Backtab || (mods & Qt::ShiftModifier) ? -1 : 1;
    int at = -1;
    for (int c = 0; c < GetColumnCount(); ++c)
      if (columns_[static_cast<std::size_t>(c)]->GetEdit() == editor) at = c;
    // Looks for the next editor in the given direction, skipping columns without one. With editors
    // in columns 0 and 2, Tab in 0 goes to 2, and Tab in 2 runs past the end and accepts the row.
    for (int c = at + dir; c >= 0 && c < GetColumnCount(); c += dir)
      if (columns_[static_cast<std::size_t>(c)]->GetEdit()) {
        StartEdit(c);
        return true;
      }
    AcceptRow();
    return true;
  }
  return false;
}

bool eArrayCtrl::EditFilter::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Keep Escape and Enter from the window's default and cancel buttons while editing.
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // Accepting the override makes Qt deliver the key as an ordinary key press, which the next
      // block then handles.
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (o_.edit_key(qobject_cast<QWidget*>(watched), k->key(), k->modifiers())) return true;
  }
  // A press is seen here before the editor has dealt with it, so the typed character shows in
  // isModified() only at the release or at the next press.
  if (e->type() == QEvent::KeyRelease || e->type() == QEvent::KeyPress) {
    if (qobject_cast<QLineEdit*>(watched) && static_cast<QLineEdit*>(watched)->isModified()) o_.modified_ = true;
  }
  return QObject::eventFilter(watched, e);
}

// ---- the edit bar ----

void eArrayCtrl::insert_for_edit(int i, const Row& values) {
  if (!AcceptRow()) return;
  i = std::clamp(i, 0, GetCount());
  Row row = values;
  // Columns supply their insert values only for an empty row; a duplicated row brings its own. The
  // row grows to the highest index needed: a value for index 3 alone makes four entries, the first
  // three invalid.
  if (row.empty())
    for (const auto& c : columns_)
      if (c->index_ >= 0 && c->insert_value_.isValid()) {
        if (static_cast<int>(row.size()) <= c->index_) row.resize(static_cast<std::size_t>(c->index_) + 1);
        row[static_cast<std::size_t>(c->index_)] = c->insert_value_;
      }
  Insert(i, row);
  SetCursor(i);
  modified_ = true;
  if (IsEditing() && StartEdit()) {
    // From now on CancelEdit removes the row. The action handlers are not raised here, as
    // AcceptRow does that when the edit is accepted; without an edit they follow at once below.
    insertmode_ = true;
    return;
  }
  raise(WhenArrayAction);
  raise(WhenAction);
}

// With the cursor on row 2, "before" inserts at 2 and "after" at 3. Without a cursor both insert
// at the end, as DoAppend does.
void eArrayCtrl::DoInsertBefore() { insert_for_edit(cursor_ >= 0 ? cursor_ : GetCount(), Row()); }
void eArrayCtrl::DoInsertAfter() { insert_for_edit(cursor_ >= 0 ? cursor_ + 1 : GetCount(), Row()); }
void eArrayCtrl::DoAppend() { insert_for_edit(GetCount(), Row()); }

void eArrayCtrl::DoDuplicate() {
  // The edit is accepted before ReadRow, so the copy holds the values just typed.
  if (cursor_ < 0 || !AcceptRow()) return;
  insert_for_edit(cursor_ + 1, ReadRow(cursor_));
}

void eArrayCtrl::DoRemove() {
  if (cursor_ < 0 || readonly_) return;
  if (askremove_) {
    const QString text = QStringLiteral("Do you really want to delete the selected %1 ?").arg(rowname_);
    if (QMessageBox::question(this, QApplication::applicationDisplayName(), text,
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
      return;
  }
  // An open edit is dropped, not accepted: its values are not wanted, and a refusal must not block
  // the removal.
  end_edit();
  if (multiselect_) RemoveSelection();
  else Remove(cursor_);
  modified_ = true;
  raise(WhenArrayAction);
  raise(WhenAction);
}

void eArrayCtrl::DoSwapUp() {
  if (cursor_ <= 0 || !AcceptRow()) return;
  SwapUp(cursor_);
  modified_ = true;
  raise(WhenArrayAction);
  raise(WhenAction);
}

void eArrayCtrl::DoSwapDown() {
  // Bounded by the stored rows, not by GetCount, since Swap only handles rows that are stored.
  if (cursor_ < 0 || cursor_ + 1 >= static_cast<int>(rows_.size()) || !AcceptRow()) return;
  SwapDown(cursor_);
  modified_ = true;
  raise(WhenArrayAction);
  raise(WhenAction);
}

// Only for lists with multiple selection. The handlers are raised once for the whole change, not
// per row.
void eArrayCtrl::DoSelectAll() {
  if (!multiselect_ || GetCount() == 0) return;
  for (int i = 0; i < GetCount(); ++i) sel_.insert(i);
  model_->rows_changed(0, GetCount() - 1);
  raise(WhenSelection);
  raise(WhenSel);
}

void eArrayCtrl::StdBar(QMenu& menu) {
  const QString& n = rowname_;
  // Three steps of being available: e needs a list that is enabled and writable, c also that no
  // edit is open, d also a cursor.
  const bool e = isEnabled() && !readonly_;
  const bool c = e && !IsEdit();
  const bool d = c && cursor_ >= 0;
  auto add = [&](bool enabled, const QString& text, const QString& help, QKeySequence key, void (eArrayCtrl::*fn)()) {
    QAction* a = menu.addAction(text);
    a->setEnabled(enabled);
    a->setStatusTip(help);
    a->setToolTip(help);
    a->setShortcut(key);
    // The method pointer is captured by value, because the action fires long after this call. With
    // the list as context, Qt drops the connection if the list is destroyed.
    QObject::connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
  };
  const QKeySequence ins(Qt::Key_Insert);
  if (inserting_) {
    auto before = [&] {
      add(c, QStringLiteral("Insert %1 before").arg(n), QStringLiteral("Insert a new %1 into the table before current").arg(n),
          bains_ == 1 ? ins : QKeySequence(), &eArrayCtrl::DoInsertBefore);
    };
    auto after = [&] {
      add(c, QStringLiteral("Insert %1 after").arg(n), QStringLiteral("Insert a new %1 into the table after current").arg(n),
          bains_ == 2 ? ins : QKeySequence(), &eArrayCtrl::DoInsertAfter);
    };
    // bains_ 1 or 2 offers both places and gives the Insert key to the first entry only; otherwise
    // there is a single entry, which inserts before the cursor. Two entries with the same key
    // would be ambiguous.
    if (bains_ == 1) {
      before();
      after();
    } else if (bains_ == 2) {
      after();
      before();
    } else {
      add(c, QStringLiteral("Insert %1").arg(n), QStringLiteral("Insert a new %1 into the table.").arg(n), ins,
          &eArrayCtrl::DoInsertBefore);
    }
  }
  // Append takes the plain Insert key only when the insert entries are not there to use it.
  if (appending_)
    add(c, QStringLiteral("Append %1").arg(n), QStringLiteral("Append a new %1 at the end of the table.").arg(n),
        inserting_ ? QKeySequence(Qt::SHIFT | Qt::Key_Insert) : ins, &eArrayCtrl::DoAppend);
  if (duplicating_)
    add(d, QStringLiteral("Duplicate %1").arg(n), QStringLiteral("Duplicate current table %1.").arg(n),
        QKeySequence(Qt::CTRL | Qt::Key_Insert), &eArrayCtrl::DoDuplicate);
  if (IsEditing())
    add(d, QStringLiteral("Edit %1").arg(n), QStringLiteral("Edit active %1.").arg(n), QKeySequence(Qt::CTRL | Qt::Key_Return),
        &eArrayCtrl::DoEdit);
  if (removing_)
    add(d, QStringLiteral("Delete %1\tDelete").arg(n), QStringLiteral("Delete active %1.").arg(n),
        QKeySequence(Qt::Key_Delete), &eArrayCtrl::DoRemove);
  if (moving_) {
    // Enabled under the same bounds that DoSwapUp and DoSwapDown check themselves.
    add(c && cursor_ > 0, QStringLiteral("Move %1 up").arg(n), QStringLiteral("Swap %1 with previous thus moving it up.").arg(n),
        QKeySequence(Qt::CTRL | Qt::Key_Up), &eArrayCtrl::DoSwapUp);
    add(c && cursor_ >= 0 && cursor_ + 1 < static_cast<int>(rows_.size()), QStringLiteral("Move %1 down").arg(n),
        QStringLiteral("Swap %1 with next thus moving it down.").arg(n), QKeySequence(Qt::CTRL | Qt::Key_Down),
        &eArrayCtrl::DoSwapDown);
  }
  if (multiselect_) {
    menu.addSeparator();
    add(GetCount() > 0, QStringLiteral("Select all"), QStringLiteral("Select all table rows"),
        QKeySequence(Qt::CTRL | Qt::Key_A), &eArrayCtrl::DoSelectAll);
  }
}

// Finds the command for a key by building the bar anew, so the enabled states match the current
// row. Returns true if a command ran. Only entries at the top level are searched, and the first
// match wins.
bool eArrayCtrl::scan_bar_key(int key, Qt::KeyboardModifiers flags) {
  switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_unknown: case 0:
      return false;  // a modifier alone is no menu key
    default: break;
  }
  if (!WhenBar) return false;
  // Other flags, such as the one for the keypad, are masked out, and Enter is turned into Return.
  // Ctrl with the keypad's Enter thus matches the Ctrl+Return of the edit entry.
  const Qt::KeyboardModifiers mods = flags & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(key == Qt::Key_Enter ? Qt::Key_Return : key)));
  QMenu menu;
  WhenBar(menu);
  for (QAction* a : menu.actions())
    if (!a->isSeparator() && a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
      // Triggered while the menu still exists, since the menu is local and its actions go with it.
      a->trigger();
      return true;
    }
  return false;
}

}  // namespace Upp
