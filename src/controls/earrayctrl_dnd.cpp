// Array control: mouse moves, the pop-up for cut-off cells, drag and drop of rows.
#include "controls/earrayctrl.h"
#include "controls/earrayctrl_p.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace Upp {

namespace {

// The clip of a drag from a list: the rows themselves stay in the list until the drop.
class ArrayClip : public QMimeData {
  Q_OBJECT
 public:
  // The byte array under the format is empty: it only makes hasFormat answer for this name. The
  // rows are reached through source, a QPointer that turns null by itself if the list is destroyed
  // while the clip still exists.
  ArrayClip(const eArrayCtrl& src, const QString& name) : source(&src), name(name) {
    setData(format(name), QByteArray());
  }
  static QString format(const QString& name) { return QStringLiteral("application/x-orvane-array-") + name; }
  QPointer<const eArrayCtrl> source;
  QString name;
};

}  // namespace

bool PasteClip::IsAvailable(const QString& format) const { return data_ && data_->hasFormat(format); }

// ---- mouse ----

void eArrayCtrl::MouseMove(QPoint p, Qt::MouseButtons buttons) {
  // While the left button stays down after a press, moves only measure the distance from the press
  // point, so neither the cursor nor the pop-up follows the mouse. pressed_ is cleared before
  // LeftDrag because a WhenDrag handler may block in a nested drag loop, and one press must start
  // one drag at most.
  if (pressed_ && (buttons & Qt::LeftButton)) {
    if ((p - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
      pressed_ = false;
      LeftDrag(press_point_);
    }
    return;
  }
  pressed_ = false;
  // In this mode the cursor follows the mouse without a click. Rows refused by line_ok are passed
  // over, and the cursor row itself is skipped so that moves within a row do not set it again.
  if (mousemovecursor_ && !IsEdit()) {
    const int row = RowAt(p);
    if (row >= 0 && row != cursor_ && line_ok(row)) SetCursor(row);
  }
  sync_info(p);
}

void eArrayCtrl::MouseLeave() { hide_info(); }

// The point is not used: what gets dragged is decided by the cursor and the selection. The list
// starts no drag by itself here, it only raises WhenDrag; a handler can then call DoDragAndDrop.
void eArrayCtrl::LeftDrag(QPoint) {
  hide_info();
  if (WhenDrag && !IsEdit() && cursor_ >= 0) raise(WhenDrag);
}

// Puts back all passing mouse and drag state. DoDragAndDrop calls it after the drag loop too, so
// the timer and the drop mark do not outlive a drag that ended elsewhere.
void eArrayCtrl::CancelMode() {
  pressed_ = false;
  drag_timer_->stop();
  set_drop(-1, -1, false);
  hide_info();
}

// ---- information pop-up ----

eArrayCtrl::InfoPopup::InfoPopup(eArrayCtrl& o)
    : QWidget(&o, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      o_(o) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("eArrayCtrlInfoPopup"));
}

// The pop-up lies exactly over the cell and grows only to the right. The two extra pixels are for
// the frame: a text 150 wide in a cell 100 wide gives 152, while a text of 60 would keep the 100
// of the cell.
void eArrayCtrl::InfoPopup::show_cell(int row, int col, const QRect& global_cell) {
  row_ = row;
  col_ = col;
  const QSize need = o_.GetDisplay(row, col).GetStdSize(o_.GetConvertedColumn(row, col), o_.font());
  setFont(o_.font());
  setGeometry(QRect(global_cell.topLeft(), QSize(std::max(need.width() + 2, global_cell.width()), global_cell.height())));
  show();
  raise();
  update();
}

void eArrayCtrl::InfoPopup::paintEvent(QPaintEvent*) {
  // Only the indexes are remembered, and the list may have lost rows or columns since show_cell,
  // so they are checked again at each paint.
  if (row_ < 0 || row_ >= o_.GetCount() || col_ < 0 || col_ >= o_.GetColumnCount()) return;
  QPainter p(this);
  p.setFont(o_.font());
  const CellColors cc = o_.GetCellColors(row_, col_, o_.HasFocusDeep());
  const QColor paper = cc.paper.isValid() ? cc.paper : o_.palette().color(QPalette::Base);
  const QRect r = rect().adjusted(1, 1, -1, -1);
  p.fillRect(rect(), paper);
  o_.GetDisplay(row_, col_).Paint(p, r, o_.GetConvertedColumn(row_, col_), cc.ink, paper, 0);
  p.setPen(o_.palette().color(QPalette::Active, QPalette::Dark));
  // Drawn last, over the paper, in the one-pixel border that r leaves free. drawRect with a thin
  // pen reaches one pixel past the given size, hence the -1 on the right and bottom.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

eArrayCtrl& eArrayCtrl::PopUpEx(bool on) {
  popupex_ = on;
  if (!on) hide_info();
  return *this;
}

// Decides afresh on each move whether the cell under the mouse is cut off. Each early exit hides
// the pop-up, except the one for a cell that is already shown.
void eArrayCtrl::sync_info(QPoint p) {
  if (!popupex_ || IsEdit() || !isVisible() || !window()->isActiveWindow()) return hide_info();
  const int row = RowAt(p), col = cell_col_at(p);
  if (row < 0 || col < 0) return hide_info();
  // GetCount can be larger than rows_, and a row beyond rows_ has no cell data to look at. A
  // stored cell with a holder gets no pop-up.
  if (row < static_cast<int>(rows_.size())) {
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    if (col < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(col)].holder) return hide_info();
  }
  const QRect cell = view_->visualRect(model_->index(row, col));
  const QSize need = GetDisplay(row, col).GetStdSize(GetConvertedColumn(row, col), font());
  if (need.width() <= cell.width()) return hide_info();
  // The same cell is already shown: leaving here spares a new geometry and repaint on each mouse
  // move.
  if (info_cell_ == QPoint(row, col) && info_ && info_->isVisible()) return;
  if (!info_) info_ = new InfoPopup(*this);
  info_cell_ = QPoint(row, col);
  info_->show_cell(row, col, QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
}

// The remembered cell is reset along with the hiding, so GetInfoPopupCell and the next sync_info
// start from no cell.
void eArrayCtrl::hide_info() {
  info_cell_ = QPoint(-1, -1);
  if (info_ && info_->isVisible()) info_->hide();
}

QPoint eArrayCtrl::GetInfoPopupCell() const { return info_ && info_->isVisible() ? info_cell_ : QPoint(-1, -1); }

const QWidget* eArrayCtrl::GetInfoPopup() const { return info_ && info_->isVisible() ? info_ : nullptr; }

// ---- drag and drop ----

std::unique_ptr<QMimeData> eArrayCtrl::InternalClip(const char* name) const {
  return std::make_unique<ArrayClip>(*this, QString::fromUtf8(name ? name : ""));
}

// The cast tests the clip object itself, not its format string, so other mime data is refused even
// if it carries the same format. A clip whose list is gone, or whose name differs, is refused too;
// a null name counts as an empty one.
bool eArrayCtrl::AcceptInternal(PasteClip& d, const char* name) {
  const auto* clip = qobject_cast<const ArrayClip*>(d.Data());
  if (!clip || !clip->source || clip->name != QString::fromUtf8(name ? name : "")) return false;
  return d.Accept();
}

const eArrayCtrl* eArrayCtrl::GetInternalSource(const PasteClip& d) {
  const auto* clip = qobject_cast<const ArrayClip*>(d.Data());
  return clip ? clip->source.data() : nullptr;
}

// Runs a whole drag and returns only when it has ended. The QDrag takes over the data, and the
// pixmap is a grab of the cursor row from its first to its last column.
Qt::DropAction eArrayCtrl::DoDragAndDrop(std::unique_ptr<QMimeData> data, Qt::DropActions actions) {
  auto* drag = new QDrag(this);
  drag->setMimeData(data.release());
  if (cursor_ >= 0 && GetColumnCount() > 0) {
    const QRect r = view_->visualRect(model_->index(cursor_, 0)).united(
        view_->visualRect(model_->index(cursor_, GetColumnCount() - 1)));
    if (r.isValid()) drag->setPixmap(view_->viewport()->grab(r));
  }
  dragsource_ = true;
  // Must be cleared before exec: a drop on this same list runs InsertDrop inside exec, and that
  // sets the flag read below.
  selfdrop_ = false;
  refresh();
  const Qt::DropAction result = drag->exec(actions, Qt::MoveAction);
  dragsource_ = false;
  CancelMode();
  refresh();
  // Rows moved inside this list are moved already: a caller removing after a move must not.
  return selfdrop_ ? Qt::CopyAction : result;
}

// The three values encode the mark: (2, 1, false) is a cell, (2, -1, false) a whole row, (2, -1,
// true) the gap before row 2, and (-1, -1, false) nothing. An unchanged mark returns early, as
// drag moves arrive in quick succession.
void eArrayCtrl::set_drop(int line, int col, bool insert) {
  if (line == dropline_ && col == dropcol_ && insert == dropinsert_) return;
  dropline_ = line;
  dropcol_ = col;
  dropinsert_ = insert;
  refresh();
}

// Serves both the hovering and the drop itself, so the handlers run many times per drag and must
// tell the two apart through d. Targets are offered from the narrowest to the widest: cell, row,
// gap between rows, whole list. The first handler that accepts ends the search and sets the mark.
bool eArrayCtrl::DragAndDrop(QPoint p, PasteClip& d) {
  const int row = RowAt(p), col = cell_col_at(p);
  if (row >= 0 && col >= 0 && WhenDropCell) {
    WhenDropCell(row, col, d);
    if (d.IsAccepted()) {
      set_drop(row, col, false);
      return true;
    }
  }
  if (row >= 0 && WhenDropLine) {
    WhenDropLine(row, d);
    if (d.IsAccepted()) {
      set_drop(row, -1, false);
      return true;
    }
  }
  if (WhenDropInsert) {
    // Upper half of a row: before it; lower half: after it; below the rows: at the end.
    int line = GetCount();
    if (row >= 0) {
      const QRect r = view_->visualRect(model_->index(row, 0));
      const int y = view_->viewport()->mapFrom(this, p).y();
      // For a row with top 40 and height 20 the middle is 50: y 49 gives the row itself, y 50 the
      // one after it.
      line = y < r.top() + r.height() / 2 ? row : row + 1;
    }
    WhenDropInsert(line, d);
    if (d.IsAccepted()) {
      set_drop(line, -1, true);
      return true;
    }
  }
  if (WhenDrop) {
    WhenDrop(d);
    if (d.IsAccepted()) {
      set_drop(-1, -1, false);
      return true;
    }
  }
  set_drop(-1, -1, false);
  return false;
}

// Scrolls while the point is within one line height of the upper or lower edge. With linecy_ 20
// and a viewport 200 high, y 15 steps back by 20, y 185 steps on by 20, and y 100 does nothing.
// The scroll bar limits the value to its range.
void eArrayCtrl::DragRepeat(QPoint p) {
  const QPoint vp = view_->viewport()->mapFrom(this, p);
  QScrollBar* sb = view_->verticalScrollBar();
  if (vp.y() < linecy_) sb->setValue(sb->value() - linecy_);
  else if (vp.y() > view_->viewport()->height() - linecy_) sb->setValue(sb->value() + linecy_);
}

void eArrayCtrl::DragLeave() {
  drag_timer_->stop();
  set_drop(-1, -1, false);
}

// Handles only clips made by InternalClip whose source still exists; others leave the list as it
// is. A move within one list reorders rows, while a copy, or rows from another list, are inserted
// as new values.
void eArrayCtrl::InsertDrop(int line, PasteClip& d) {
  const eArrayCtrl* src = GetInternalSource(d);
  if (!src) return;
  if (src == this && d.GetAction() == Qt::MoveAction) {
    // Inside the list the rows themselves move, with their controls and marks.
    std::vector<int> rows;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
      if (IsSelected(r) || (!multiselect_ && r == cursor_)) rows.push_back(r);
    if (rows.empty() && cursor_ >= 0) rows.push_back(cursor_);
    if (rows.empty()) return;
    int to = std::min(line, static_cast<int>(rows_.size()));
    // The moved rows that lay above the target leave their places, so the block lands that much
    // higher. Moving rows 1 and 3 of five to 5 gives the order 0, 2, 4, 1, 3: before is 2 and the
    // block starts at 5 - 2 = 3.
    const int before = static_cast<int>(std::count_if(rows.begin(), rows.end(), [to](int r) { return r < to; }));
    MoveRows(rows, to);
    d.SetAction(Qt::CopyAction);  // done here: the source has nothing left to remove
    selfdrop_ = true;
    mark_dropped(to - before, static_cast<int>(rows.size()));
    return;
  }
  std::vector<Row> rows;
  // All values are read before the first Insert. When a list copies onto itself, inserting would
  // shift the very rows still to be read.
  for (int r = 0; r < src->GetCount(); ++r)
    if (src->IsSelected(r) || (!src->multiselect_ && r == src->cursor_)) {
      rows.push_back(src->ReadRow(r));
    }
  InsertDrop(line, rows, d);
}

void eArrayCtrl::InsertDrop(int line, const std::vector<Row>& rows, PasteClip&) {
  if (rows.empty()) return;
  // An open edit is finished first; if it is refused, nothing is inserted.
  if (!AcceptRow()) return;
  line = std::clamp(line, 0, static_cast<int>(rows_.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) Insert(line + i, rows[static_cast<std::size_t>(i)]);
  mark_dropped(line, static_cast<int>(rows.size()));
}

// Selects exactly the n dropped rows with the cursor on the first. The selection and modified_ are
// in place before the matching handlers are raised, so these see the finished state.
void eArrayCtrl::mark_dropped(int first, int n) {
  ClearSelection(false);
  set_cursor0(first, false);
  for (int i = 0; i < n; ++i) sel_.insert(first + i);
  anchor_ = first;
  refresh();
  raise(WhenSelection);
  raise(WhenSel);
  modified_ = true;
  raise(WhenArrayAction);
  raise(WhenAction);
}

// ---- the view's drag events ----

void eArrayCtrl::ArrayView::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void eArrayCtrl::ArrayView::dragMoveEvent(QDragMoveEvent* e) {
  const QPoint p = to_owner(e->position().toPoint());
  PasteClip d(e->mimeData(), e->proposedAction(), false);
  o_.drag_point_ = p;
  // Started once and left running between moves; DragLeave or CancelMode stops it.
  if (!o_.drag_timer_->isActive()) o_.drag_timer_->start();
  if (o_.DragAndDrop(p, d)) {
    e->setDropAction(d.GetAction());
    e->accept();
  } else {
    e->ignore();
  }
}

void eArrayCtrl::ArrayView::dragLeaveEvent(QDragLeaveEvent* e) {
  o_.DragLeave();
  e->accept();
}

void eArrayCtrl::ArrayView::dropEvent(QDropEvent* e) {
  const QPoint p = to_owner(e->position().toPoint());
  PasteClip d(e->mimeData(), e->proposedAction(), true);
  const bool taken = o_.DragAndDrop(p, d);
  // Clears the mark and the timer after the drop was handled; the result is kept in taken.
  o_.DragLeave();
  if (taken) {
    // Reports the action the handler left in d. After a move inside one list that is a copy, as
    // InsertDrop changed it.
    e->setDropAction(d.GetAction());
    e->accept();
  } else {
    e->ignore();
  }
}

}  // namespace Upp

#include "earrayctrl_dnd.moc"
