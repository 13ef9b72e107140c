/*
 * Shows and switches two- or three-state values in the cells of an array control. Connect ties the
 * option to one list and to one or more of its value indexes; as the column's display it then
 * paints whatever value the list passes in. A user action arrives in Click, which works out row
 * and index and calls Switch; that writes the new values back into the list and runs the
 * callbacks. The state lives in the list's values, and the option itself keeps just the link and
 * its settings.
 */
#include "controls/earrayoption.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace Upp {

eArrayOption::~eArrayOption() { Disconnect(); }

// An option serves one list at a time: connecting to another drops the old link with all its
// indexes. The same index given twice is stored once.
void eArrayOption::Connect(eArrayCtrl& ac, int ii) {
  if (array_ && array_ != &ac) Disconnect();
  array_ = &ac;
  if (!is_mine(ii)) index_.push_back(ii);
  ac.attach_option(this);
}

void eArrayOption::Disconnect() {
  // array_ is a QPointer and turns null when the list is destroyed, so the list is told only while
  // it exists.
  if (array_) array_->detach_option(this);
  array_ = nullptr;
  index_.clear();
}

eArrayCtrl::Column& eArrayOption::AddColumn(eArrayCtrl& ac, const QString& text, int w) {
  eArrayCtrl::Column& c = ac.AddColumn(text, w);
  Connect(ac, c.GetIndex());
  // The cell has no editor, because a click switches the value directly.
  c.SetDisplay(*this).NoEdit();
  return c;
}

eArrayCtrl::Column& eArrayOption::AddColumn(eArrayCtrl& ac, const char* text, int w) {
  return AddColumn(ac, QString::fromUtf8(text ? text : ""), w);
}

eArrayOption& eArrayOption::TrueFalse(const QVariant& t, const QVariant& f) {
  t_ = t;
  f_ = f;
  if (array_) array_->refresh();
  return *this;
}

bool eArrayOption::is_mine(int ii) const { return std::find(index_.begin(), index_.end(), ii) != index_.end(); }

QVariant eArrayOption::next(const QVariant& v) const {
  if (hswitch_ || vswitch_) return t_;  // a switch mark is set, never cleared, by a click
  // With true 1 and false 0 the cycle is 1, 0, Null, 1. A value that is neither goes to true.
  if (threestate_) return v == t_ ? f_ : v == f_ ? QVariant() : t_;
  return v == t_ ? f_ : t_;
}

void eArrayOption::Switch(int row, int ii) {
  if (!array_ || row < 0 || row >= array_->GetCount() || !is_mine(ii) || array_->IsReadOnly() ||
      !array_->isEnabled() || !array_->IsLineEnabled(row))
    return;
  eArrayCtrl& a = *array_;
  const QVariant v = next(a.Get(row, ii));
  // Values go in without the list's per-value action; one action for the switch.
  auto put = [&a](int r, int i, const QVariant& x) {
    // Takes the list's callback away while Set runs and puts it back afterwards. Without this a
    // switch that clears several cells could report each of them.
    auto keep = std::exchange(a.WhenAction, nullptr);
    a.Set(r, i, x);
    a.WhenAction = std::move(keep);
  };
  put(row, ii, v);
  // The other connected indexes of this row become false, as in a group of radio buttons.
  if (hswitch_ && v == t_)
    for (int other : index_)
      if (other != ii) put(row, other, f_);
  // Only rows that hold the true value are written; Null and other values in the column stay as
  // they are.
  if (vswitch_ && v == t_)
    for (int r = 0; r < a.GetCount(); ++r)
      if (r != row && a.Get(r, ii) == t_) put(r, ii, f_);
  a.SetModify();
  // The callbacks run after all values are in place, so a handler sees the finished switch.
  if (a.WhenCtrlsAction) a.WhenCtrlsAction();
  if (a.WhenAction) a.WhenAction();
  if (WhenAction) WhenAction();
}

void eArrayOption::Click() {
  if (!array_ || index_.empty()) return;
  const int row = array_->GetClickRow();
  // The click must have landed on the row that is now the cursor row; otherwise nothing is
  // switched.
  if (row < 0 || row != array_->GetCursor()) return;
  const int col = array_->GetClickColumn();
  if (col < 0) {
    Switch(row, index_.front());  // Space on the cursor row
    return;
  }
  if (col >= array_->GetColumnCount()) return;
  const int ii = array_->ColumnAt(col).GetIndex();
  if (is_mine(ii)) Switch(row, ii);
}

void eArrayOption::Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink, const QColor& paper,
                         unsigned style) const {
  if (paper.isValid()) p.fillRect(r, paper);
  QStyle* st = QApplication::style();
  QStyleOptionButton opt;
  const int w = st->pixelMetric(hswitch_ || vswitch_ ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth);
  const int h = st->pixelMetric(hswitch_ || vswitch_ ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight);
  // Fits the mark to the row but not below 8 pixels: a 16-pixel indicator in a row 12 high becomes
  // 10.
  const int side = std::min({w, h, std::max(8, r.height() - 2)});
  opt.rect = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
  opt.state = QStyle::State_Enabled;
  if (style & Display::READONLY) opt.state &= ~QStyle::State_Enabled;
  // The comparison by text lets a stored "1" show as true when the true value is the number 1. An
  // invalid value is kept out of it, since its text is empty.
  const bool on = v == t_ || (v.toString() == t_.toString() && v.isValid());
  const bool off = v == f_ || (v.toString() == f_.toString() && v.isValid());
  // With three states, a value that is neither true nor false gets the partial mark; with two it
  // is painted as off.
  if (on) opt.state |= QStyle::State_On;
  else if (threestate_ && !off) opt.state |= QStyle::State_NoChange;
  else opt.state |= QStyle::State_Off;
  opt.palette = QApplication::palette();
  opt.palette.setColor(QPalette::Text, ink);
  if (!frame_) {
    // Only the mark, in the cell's ink.
    if (opt.state & (QStyle::State_On | QStyle::State_NoChange)) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(ink, 2));
      const QRectF b = QRectF(opt.rect).adjusted(2, 2, -2, -2);
      if (opt.state & QStyle::State_On)
        p.drawPolyline(QPolygonF({QPointF(b.left(), b.center().y()), QPointF(b.left() + b.width() / 3, b.bottom()),
                                  QPointF(b.right(), b.top())}));
      else
        p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
      p.restore();
    }
    return;
  }
  st->drawPrimitive(hswitch_ || vswitch_ ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p);
}

QSize eArrayOption::GetStdSize(const QVariant&, const QFont&) const {
  QStyle* st = QApplication::style();
  return QSize(st->pixelMetric(QStyle::PM_IndicatorWidth) + 4, st->pixelMetric(QStyle::PM_IndicatorHeight) + 2);
}

}  // namespace Upp
