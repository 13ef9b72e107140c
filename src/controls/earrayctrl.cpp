/*
 * Implements a list of rows and columns on top of a QTableView, which here only shows, scrolls and
 * reports input. The widget itself holds the values, cursor and marks; the delegate reads them
 * back while painting, and changes of the row count are announced to the model before and after.
 * Mouse and key events go from the view to LeftDown, RightDown and Key, which move the cursor
 * through set_cursor0 and then raise the caller's events. Controls inside cells live in holder
 * widgets that place_cells moves between the viewport and a hidden stash as rows come into view
 * and leave it.
 */
#include "controls/earrayctrl.h"
#include "controls/earrayctrl_p.h"
#include "controls/earrayoption.h"

#include "controls/eedit.h"
#include "controls/eoption.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Upp {

namespace {

// Blend of the original toolkit: c1 moved towards c2 by alpha / 256.
QColor blend(const QColor& c1, const QColor& c2, int alpha) {
  // Integer blend: alpha 0 gives a, and 128 goes halfway, so 0 towards 255 becomes (128 * 255) >>
  // 8 = 127.
  auto ch = [alpha](int a, int b) { return a + ((alpha * (b - a)) >> 8); };
  return QColor(ch(c1.red(), c2.red()), ch(c1.green(), c2.green()), ch(c1.blue(), c2.blue()));
}

}  // namespace

// The casts are tried in order, so EditField and eOption answer with their own data before the
// plain Qt classes are considered. A combo box gives its item's data rather than its text, and an
// unknown widget gives an invalid value.
QVariant array_ctrl_value(QWidget* w) {
  if (auto* e = qobject_cast<EditField*>(w)) return e->GetData();
  if (auto* o = qobject_cast<eOption*>(w)) return o->GetData();
  if (auto* l = qobject_cast<QLineEdit*>(w)) return l->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentData();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? 1 : 0;
  return QVariant();
}

void array_set_ctrl_value(QWidget* w, const QVariant& v) {
  if (auto* e = qobject_cast<EditField*>(w)) return e->SetData(v);
  if (auto* o = qobject_cast<eOption*>(w)) return o->SetData(v);
  if (auto* l = qobject_cast<QLineEdit*>(w)) return l->setText(Convert().Format(v).toString());
  // findData returns -1 for a value the box does not hold, which leaves the box with no current
  // item.
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->setCurrentIndex(c->findData(v));
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setChecked(v.toInt() != 0);
}

void eArrayCtrl::watch_ctrl(QWidget* w) {
  // Once per control: the user's changes of its value raise WhenCtrlsAction (never a program set).
  const auto me = static_cast<qulonglong>(reinterpret_cast<quintptr>(this));
  // The mark is the address of this list, so setting the control again here adds no second
  // connection, while a control last marked by another list is connected to this one.
  if (!w || w->property("_orvane_array_watch").toULongLong() == me) return;
  w->setProperty("_orvane_array_watch", me);
  auto changed = [this] {
    modified_ = true;
    raise(WhenCtrlsAction);
  };
  // These three signals come from user input; textChanged, for example, would also report the
  // values this list sets itself.
  if (auto* l = qobject_cast<QLineEdit*>(w)) connect(l, &QLineEdit::textEdited, this, changed);
  else if (auto* c = qobject_cast<QComboBox*>(w)) connect(c, &QComboBox::activated, this, changed);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) connect(b, &QAbstractButton::clicked, this, changed);
}

// ---- view and delegate ----

void eArrayCtrl::ArrayView::mousePressEvent(QMouseEvent* e) {
  // The press is not handed on to QTableView, whose own selection and current-cell handling would
  // compete with the cursor and marks kept by the list.
  if (e->button() == Qt::LeftButton) o_.LeftDown(to_owner(e), e->modifiers());
  else if (e->button() == Qt::RightButton) o_.RightDown(to_owner(e), e->modifiers());
  e->accept();
}

void eArrayCtrl::ArrayView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) o_.LeftDouble(to_owner(e), e->modifiers());
  e->accept();
}

void eArrayCtrl::ArrayView::mouseMoveEvent(QMouseEvent* e) {
  o_.MouseMove(to_owner(e), e->buttons());
  e->accept();
}

void eArrayCtrl::ArrayView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) o_.pressed_ = false;
  e->accept();
}

void eArrayCtrl::ArrayView::keyPressEvent(QKeyEvent* e) {
  // A key the list has no use for is ignored, so Qt passes it on to the parent widget, where a
  // dialog can act on it.
  if (o_.Key(e->key(), e->modifiers(), e->text())) e->accept();
  else e->ignore();
}

void eArrayCtrl::ArrayView::focusInEvent(QFocusEvent* e) {
  // Calls the scroll area's handler and skips the item view's, which would pick a current cell by
  // itself. The repaint is needed because selected rows have different colours with and without
  // focus.
  QAbstractScrollArea::focusInEvent(e);
  viewport()->update();
}

void eArrayCtrl::ArrayView::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}

bool eArrayCtrl::ArrayView::viewportEvent(QEvent* e) {
  // The base class goes first, so that Layout works with the finished viewport.
  const bool r = QTableView::viewportEvent(e);
  if (e->type() == QEvent::Resize) o_.Layout();
  if (e->type() == QEvent::Leave) o_.MouseLeave();
  return r;
}

void eArrayCtrl::ArrayView::scrollContentsBy(int dx, int dy) {
  // The base call shifts what is already in the viewport. Afterwards rows that came into view need
  // their holders, and an open editor has to follow its row.
  QTableView::scrollContentsBy(dx, dy);
  o_.hide_info();
  o_.place_cells();
  o_.edit_geometry();
}

void eArrayCtrl::Delegate::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const {
  const int row = i.row(), col = i.column();
  const bool focus = o_.HasFocusDeep();
  const CellColors cc = o_.GetCellColors(row, col, focus);
  const QRect r = opt.rect;
  p->save();
  p->setFont(o_.font());
  // A cell with a control gets only its background and grid lines, because the control draws the
  // content itself.
  bool holder = false;
  if (row < static_cast<int>(o_.rows_.size())) {
    const auto& cells = o_.rows_[static_cast<std::size_t>(row)].cells;
    holder = col < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(col)].holder;
  }
  if (holder) {
    if (cc.paper.isValid()) p->fillRect(r, cc.paper);
  } else {
    unsigned style = 0;
    if (focus) style |= Display::FOCUS;
    if (row == o_.cursor_) style |= Display::CURSOR;
    if (o_.IsSelected(row) || (!o_.multiselect_ && row == o_.cursor_)) style |= Display::SELECT;
    if (o_.readonly_) style |= Display::READONLY;
    o_.GetDisplay(row, col).Paint(*p, r, o_.GetConvertedColumn(row, col), cc.ink, cc.paper, style);
  }
  p->setPen(o_.gridcolor_);
  if (o_.horzgrid_) p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  if (o_.vertgrid_) p->drawLine(r.right(), r.top(), r.right(), r.bottom());
  if (o_.multiselect_ && focus && row == o_.cursor_) {
    // Cursor row of a multi-selection list: a dotted frame, as its marks are drawn apart.
    QPen pen(cc.ink, 1, Qt::DotLine);
    p->setPen(pen);
    p->drawLine(r.left(), r.top(), r.right(), r.top());
    p->drawLine(r.left(), r.bottom() - (o_.horzgrid_ ? 1 : 0), r.right(), r.bottom() - (o_.horzgrid_ ? 1 : 0));
  }
  if (o_.dropinsert_ && (o_.dropline_ == row || (o_.dropline_ == row + 1 && row + 1 == o_.GetCount()))) {
    // Insert mark: a bar on the edge the drop goes to.
    const int y = o_.dropline_ == row ? r.top() : r.bottom() - 1;
    p->fillRect(QRect(r.left(), y, r.width(), 2), o_.selpaper_focus_);
  }
  p->restore();
}

// ---- columns, orders, cell holders ----

eArrayCtrl::Column& eArrayCtrl::Column::SetConvert(const Convert& c) {
  // Only the address is kept, so the Convert object must live as long as the column uses it.
  convert_ = &c;
  if (owner_) owner_->refresh();
  return *this;
}

eArrayCtrl::HeaderColumn& eArrayCtrl::HeaderColumn::SetText(const QString& text) {
  text_ = text;
  if (owner_) owner_->model_->header_changed(col_);
  return *this;
}

bool eArrayCtrl::ItemOrder::operator()(const Row& a, const Row& b) const {
  // A row too short for the index is compared with an invalid value in its place.
  const auto pick = [this](const Row& r) {
    return index_ >= 0 && index_ < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(index_)] : QVariant();
  };
  return cmp_(pick(a), pick(b)) < 0;
}

// A new holder starts in the hidden stash and takes the control as its child. The former parent is
// remembered, so that release can give the control back to it.
eArrayCtrl::CellCtrl::CellCtrl(eArrayCtrl& owner, QWidget* ctrl) : QWidget(owner.stash_), owner_(owner), ctrl_(ctrl) {
  if (ctrl) {
    home_ = ctrl->parentWidget();
    ctrl->setParent(this);
    // Sized before it shows: a control shown without a size first measures its own content.
    fit();
    ctrl->show();
  }
}

void eArrayCtrl::CellCtrl::release() {
  if (!ctrl_) return;
  QWidget* c = ctrl_;
  // Cleared first, so a later fit or a second release no longer touches the control.
  ctrl_ = nullptr;
  if (c->parentWidget() != this) return;  // already placed elsewhere
  c->hide();
  // Back within its own window the control costs nothing to take out; a control that becomes a
  // window of its own leaves the whole focus chain of the list's window.
  c->setParent(home_);
}

void eArrayCtrl::CellCtrl::fit() {
  // A control placed with place_ctrl keeps its placement inside the cell; others fill it.
  if (ctrl_ && !ctrl_->property("_orvane_place").isValid()) ctrl_->setGeometry(rect());
}

void eArrayCtrl::CellCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fit();
}

void eArrayCtrl::CellCtrl::mousePressEvent(QMouseEvent* e) {
  // A press the control does not take for itself arrives here and counts as a click on the row. It
  // is mapped to the list's coordinates, which LeftDown and RightDown expect.
  const QPoint p = mapTo(&owner_, e->position().toPoint());
  if (e->button() == Qt::LeftButton) owner_.LeftDown(p, e->modifiers());
  else if (e->button() == Qt::RightButton) owner_.RightDown(p, e->modifiers());
  e->accept();
}

void eArrayCtrl::CellCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) owner_.LeftDouble(mapTo(&owner_, e->position().toPoint()), e->modifiers());
  e->accept();
}

// ---- construction ----

eArrayCtrl::eArrayCtrl(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  // Holders out of view are children of this hidden widget, so they stay invisible even though
  // their controls have been shown. It must exist before the first cell control is set.
  stash_ = new QWidget(this);
  stash_->hide();
  view_ = new ArrayView(*this);
  box->addWidget(view_);
  model_ = new Model(*this);
  delegate_ = new Delegate(*this);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  // Selection, editing and tab movement of the view are switched off because the list does these
  // itself; two sets of rules would disagree about the cursor.
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setTabKeyNavigation(false);
  view_->setAutoScroll(false);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  view_->setFocusPolicy(Qt::StrongFocus);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setMinimumSectionSize(1);
  // The user drags a tab's edge; the neighbour gives or takes the difference (widths stay shares).
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->setStretchLastSection(false);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->horizontalHeader()->setSectionsClickable(false);
  view_->horizontalHeader()->setMinimumSectionSize(0);
  // Setting the focus on the list gives it to the view, whose key events lead to Key.
  setFocusProxy(view_);
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { raise(WhenScroll); });
  focus_connection_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* old, QWidget* now) { focus_changed(old, now); });
  view_->viewport()->setMouseTracking(true);
  view_->setAcceptDrops(true);
  view_->viewport()->setAcceptDrops(true);
  view_->setDragDropMode(QAbstractItemView::DragDrop);
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { column_clicked(c); });
  // This signal also comes from the resizes Layout makes, which header_resized tells apart by
  // laying_out_.
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int c, int old_size, int new_size) { header_resized(c, old_size, new_size); });
  editfilter_ = new EditFilter(*this);
  drag_timer_ = new QTimer(this);
  drag_timer_->setInterval(50);
  connect(drag_timer_, &QTimer::timeout, this, [this] { DragRepeat(drag_point_); });
  // The standard menu is the default; a caller that assigns WhenBar replaces it.
  WhenBar = [this](QMenu& m) { StdBar(m); };

  // Has to come after the view is set up, since it changes the header, the scroll bar and the row
  // height.
  reset_options();
  // Colours are taken once, from the palette of the moment.
  const QPalette pal = QApplication::palette();
  const QColor paper = pal.color(QPalette::Active, QPalette::Base);
  const QColor text = pal.color(QPalette::Active, QPalette::Text);
  evenpaper_ = oddpaper_ = paper;
  evenink_ = oddink_ = text;
  // The selection without focus is a half-and-half mix of the disabled text colour and the paper.
  selpaper_nofocus_ = blend(pal.color(QPalette::Disabled, QPalette::Text), paper, 128);
  selink_nofocus_ = text;
  selpaper_focus_ = pal.color(QPalette::Active, QPalette::Highlight);
  selink_focus_ = pal.color(QPalette::Active, QPalette::HighlightedText);
}

eArrayCtrl::~eArrayCtrl() {
  // Taken off first, because deleting widgets below can move the focus and would call back into a
  // half-destroyed list.
  disconnect(focus_connection_);
  release_columns();
  disconnect(view_->verticalScrollBar(), nullptr, this, nullptr);
  // Borrowed controls are the caller's: hand them back before the view deletes the holders.
  for (Line& l : rows_)
    for (CellInfo& ci : l.cells)
      if (!ci.owned && ci.holder) ci.holder->release();
  // The view calls back into this control while it goes (resize, scroll): delete it while this
  // control is still whole; the same for the holders out of view.
  delete view_;
  // From here on place_cells returns at its first test, so a late call does not touch the deleted
  // view.
  view_ = nullptr;
  delete stash_;
  stash_ = nullptr;
}

void eArrayCtrl::release_columns() {
  // Each option is told that the list is going before the pointers are dropped.
  for (eArrayOption* o : options_) o->array_gone();
  options_.clear();
  // Editors are the caller's: out of the view before it deletes its children.
  for (auto& c : columns_)
    if (c->editor_ && c->editor_->parentWidget() == view_->viewport()) {
      // Only editors now inside the viewport are detached. Without a parent they are no longer
      // deleted with the view, and the caller keeps them.
      c->editor_->removeEventFilter(editfilter_);
      c->editor_->hide();
      c->editor_->setParent(nullptr);
    }
}

// Shared by the constructor and Reset. It sets the defaults of the switches and the grid colour,
// but leaves the row and selection colours as they are.
void eArrayCtrl::reset_options() {
  multiselect_ = false;
  inserting_ = appending_ = removing_ = duplicating_ = moving_ = false;
  bains_ = 0;
  askremove_ = true;
  clipboard_ = false;
  popupex_ = true;
  columnsortfindkey_ = false;
  sortcolumn_ = -1;
  sortdescending_ = false;
  allsorting_ = false;
  mousemovecursor_ = false;
  view_->horizontalHeader()->setSortIndicatorShown(false);
  view_->horizontalHeader()->setSectionsClickable(false);
  horzgrid_ = vertgrid_ = true;
  Header(true);
  AlwaysVertScrollBar(false);
  rowname_ = QStringLiteral("row");
  gridcolor_ = QApplication::palette().color(QPalette::Active, QPalette::Dark);
  clickcolumn_ = clickrow_ = -1;
  // The row height follows the font's height. SetLineCy also runs Layout, so the columns and
  // editors are placed anew.
  SetLineCy(QFontMetrics(font()).height());
}

void eArrayCtrl::Reset() {
  // Rows go first, while the columns they refer to still exist; the columns are then cleared
  // between the model's two reset calls.
  Clear();
  row_maker_ = nullptr;
  release_columns();
  model_->begin_reset();
  columns_.clear();
  index_count_ = 0;
  model_->end_reset();
  reset_options();
  refresh();
}

// ---- columns and look ----

eArrayCtrl::Column& eArrayCtrl::add_column(const QString& text, int width, bool rownum) {
  const int c = GetColumnCount();
  // The model is told before the column is in the list and again after it, as Qt requires for
  // changes of its shape.
  model_->insert_column(c);
  auto col = std::make_unique<Column>();
  col->owner_ = this;
  col->header_.owner_ = this;
  col->header_.col_ = c;
  col->header_.text_ = text;
  col->width_ = width;
  // A row-number column takes no value index. Columns added as text, row number, text get the
  // indexes 0, -1 and 1, so values in a row have no gap for it.
  col->index_ = rownum ? -1 : index_count_++;
  columns_.push_back(std::move(col));
  model_->inserted_column();
  if (allsorting_) columns_.back()->Sorting();
  Layout();
  return *columns_.back();
}

eArrayCtrl::Column& eArrayCtrl::AddColumn(const QString& text, int width) { return add_column(text, width, false); }
eArrayCtrl::Column& eArrayCtrl::AddColumn(const char* text, int width) {
  return add_column(QString::fromUtf8(text ? text : ""), width, false);
}
eArrayCtrl::Column& eArrayCtrl::AddRowNumColumn(const QString& text, int width) { return add_column(text, width, true); }
eArrayCtrl::Column& eArrayCtrl::AddRowNumColumn(const char* text, int width) {
  return add_column(QString::fromUtf8(text ? text : ""), width, true);
}

eArrayCtrl& eArrayCtrl::SetLineCy(int cy) {
  // At least one pixel, since the page size in Key is calculated by dividing by this height.
  linecy_ = std::max(1, cy);
  view_->verticalHeader()->setDefaultSectionSize(linecy_);
  Layout();
  return *this;
}

eArrayCtrl& eArrayCtrl::SetLineColor(int row, const QColor& paper) {
  if (row < 0 || row >= GetCount()) return *this;
  line_at(row).paper = paper;
  refresh_row(row);
  return *this;
}

// The slots are references to the members to change, so the four public colour setters share the
// store and the repaint.
eArrayCtrl& eArrayCtrl::set_colors(QColor& paper_slot, QColor& ink_slot, const QColor& paper,
                                    const QColor& ink) {
  paper_slot = paper;
  ink_slot = ink;
  refresh();
  return *this;
}

eArrayCtrl& eArrayCtrl::EvenRowColor(const QColor& paper, const QColor& ink) {
  return set_colors(evenpaper_, evenink_, paper, ink);
}

eArrayCtrl& eArrayCtrl::OddRowColor(const QColor& paper, const QColor& ink) {
  return set_colors(oddpaper_, oddink_, paper, ink);
}

eArrayCtrl& eArrayCtrl::SelectedRowColor(const QColor& paper, const QColor& ink) {
  return set_colors(selpaper_focus_, selink_focus_, paper, ink);
}

eArrayCtrl& eArrayCtrl::SelectedRowColorNoFocus(const QColor& paper, const QColor& ink) {
  return set_colors(selpaper_nofocus_, selink_nofocus_, paper, ink);
}

eArrayCtrl& eArrayCtrl::GridColor(const QColor& c) {
  gridcolor_ = c;
  refresh();
  return *this;
}

eArrayCtrl& eArrayCtrl::HorzGrid(bool on) {
  horzgrid_ = on;
  refresh();
  return *this;
}

eArrayCtrl& eArrayCtrl::VertGrid(bool on) {
  vertgrid_ = on;
  refresh();
  return *this;
}

eArrayCtrl& eArrayCtrl::Header(bool on) {
  header_ = on;
  view_->horizontalHeader()->setVisible(on);
  return *this;
}

eArrayCtrl& eArrayCtrl::AlwaysVertScrollBar(bool on) {
  view_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  return *this;
}

eArrayCtrl& eArrayCtrl::MultiSelect(bool on) {
  multiselect_ = on;
  refresh();
  return *this;
}

eArrayCtrl& eArrayCtrl::RowName(const char* name) {
  rowname_ = QString::fromUtf8(name ? name : "");
  return *this;
}

eArrayCtrl::CellColors eArrayCtrl::GetCellColors(int row, int col, bool focus) const {
  const bool odd = (row & 1) != 0;
  // Marks the cell a drop would go onto, or the whole row when dropcol_ is negative. A drop
  // between rows is drawn by the delegate instead.
  const bool dropmark = !dropinsert_ && dropline_ >= 0 && row == dropline_ && (dropcol_ < 0 || dropcol_ == col);
  // The drop target is shown in the focus colours whether or not the list has the focus; while the
  // list is a drag source its other cells lose them.
  focus = (focus && !dragsource_) || dropmark;
  // Colours count rows from one: index 0 is the first row and takes the odd colours, index 1 the
  // even ones.
  CellColors cc{odd ? evenpaper_ : oddpaper_, odd ? evenink_ : oddink_};
  if (row >= 0 && row < static_cast<int>(rows_.size()) && rows_[static_cast<std::size_t>(row)].paper.isValid())
    cc.paper = rows_[static_cast<std::size_t>(row)].paper;
  if (!isEnabled() || !IsLineEnabled(row))
    cc.ink = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
  const bool highlighted = IsSelected(row) || (!multiselect_ && row >= 0 && row == cursor_) || dropmark;
  // Applied last, so a highlight covers both a row's own paper and the disabled ink.
  if (highlighted) {
    cc.paper = focus ? selpaper_focus_ : selpaper_nofocus_;
    cc.ink = focus ? selink_focus_ : selink_nofocus_;
  }
  return cc;
}

bool eArrayCtrl::HasFocusDeep() const {
  const QWidget* f = QApplication::focusWidget();
  // Cell controls and editors are descendants of the list, so the list also counts as focused
  // while the user works in one of them.
  return f && (f == this || isAncestorOf(f));
}

// ---- rows ----

int eArrayCtrl::GetCount() const { return std::max(virtual_count_, static_cast<int>(rows_.size())); }

// Gives the stored row, creating storage for every row up to it. With 2 stored and 10 virtual
// rows, row 5 grows the storage to 6 and the count stays 10; row 12 makes the count 13 and
// announces rows 10 to 12. Needs row >= 0, and the reference lasts only until the storage changes
// again.
eArrayCtrl::Line& eArrayCtrl::line_at(int row) {
  if (row >= static_cast<int>(rows_.size())) {
    const int before = GetCount();
    const int after = std::max(before, row + 1);
    const int stored = static_cast<int>(rows_.size());
    if (after > before) model_->insert_rows(before, after - 1);
    rows_.resize(static_cast<std::size_t>(row) + 1);
    if (after > before) model_->inserted_rows();
    for (int r = stored; r <= row; ++r) {
      rows_[static_cast<std::size_t>(r)].waiting = static_cast<bool>(row_maker_);
      make_ctrls(r);
    }
    if (row_maker_) queue_place();
  }
  return rows_[static_cast<std::size_t>(row)];
}

// The value of a bound control comes before the stored one, so an entry the user has just made is
// seen at once. Rows without storage give an invalid value.
QVariant eArrayCtrl::Get(int row, int index) const {
  if (row < 0 || index < 0 || row >= static_cast<int>(rows_.size())) return QVariant();
  const Line& l = rows_[static_cast<std::size_t>(row)];
  // A bound cell control holds the value of its column's index.
  for (std::size_t c = 0; c < l.cells.size() && c < columns_.size(); ++c)
    if (columns_[c]->index_ == index && l.cells[c].value && l.cells[c].ctrl) return array_ctrl_value(l.cells[c].ctrl);
  return index < static_cast<int>(l.values.size()) ? l.values[static_cast<std::size_t>(index)] : QVariant();
}

QVariant eArrayCtrl::cell_value(int row, int col) const {
  if (col < 0 || col >= GetColumnCount()) return QVariant();
  const Column& c = *columns_[static_cast<std::size_t>(col)];
  // A row-number column shows the row's index, counted from 0.
  if (c.index_ < 0) return row;
  return Get(row, c.index_);
}

QVariant eArrayCtrl::GetColumn(int row, int col) const {
  if (row < 0 || row >= GetCount()) return QVariant();
  return cell_value(row, col);
}

QString eArrayCtrl::display_text(int row, int col) const {
  if (col < 0 || col >= GetColumnCount()) return QString();
  if (row < static_cast<int>(rows_.size())) {
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    if (col < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(col)].holder) return QString();
  }
  return AsString(GetConvertedColumn(row, col));
}

void eArrayCtrl::Add() {
  // The new row goes behind all rows, virtual ones included; these then get storage as well.
  SetRow(GetCount(), Row());
  raise(WhenAction);
}

void eArrayCtrl::Add(const Row& values) {
  SetRow(GetCount(), values);
  raise(WhenAction);
}

void eArrayCtrl::Set(int row, int index, const QVariant& v) {
  // An index no column uses is ignored. Otherwise the value goes into the row and into the control
  // bound to that index, so the two agree.
  if (row < 0 || index < 0 || index >= index_count_) return;
  Line& l = line_at(row);
  if (static_cast<int>(l.values.size()) <= index) l.values.resize(static_cast<std::size_t>(index) + 1);
  l.values[static_cast<std::size_t>(index)] = v;
  for (std::size_t c = 0; c < l.cells.size() && c < columns_.size(); ++c)
    if (columns_[c]->index_ == index && l.cells[c].value && l.cells[c].ctrl) array_set_ctrl_value(l.cells[c].ctrl, v);
  refresh_row(row);
  raise(WhenAction);
}

// Replaces all values of the row and creates the row if needed. It raises no WhenAction itself;
// Add does that afterwards. A bound control whose index lies beyond the given values receives an
// invalid value.
void eArrayCtrl::SetRow(int row, const Row& values) {
  if (row < 0) return;
  Line& l = line_at(row);
  l.values = values;
  for (std::size_t c = 0; c < l.cells.size() && c < columns_.size(); ++c) {
    const int ix = columns_[c]->index_;
    if (ix >= 0 && l.cells[c].value && l.cells[c].ctrl)
      array_set_ctrl_value(l.cells[c].ctrl, ix < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(ix)] : QVariant());
  }
  refresh_row(row);
}

void eArrayCtrl::drop_cell(int row, int col) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  if (col < 0 || col >= static_cast<int>(cells.size())) return;
  CellInfo& ci = cells[static_cast<std::size_t>(col)];
  if (ci.holder) {
    CellCtrl* h = ci.holder;
    // The control's address is the key here, so it is taken out while the pointer is still valid.
    // An owned control is then deleted, a borrowed one handed back.
    bound_.erase(ci.ctrl.data());
    if (ci.owned) delete ci.ctrl.data();
    else h->release();
    // place_cells walks this list, so the holder leaves it before its deletion is due.
    placed_.erase(std::remove(placed_.begin(), placed_.end(), h), placed_.end());
    // Later: the holder may be the one whose child is handling an event right now.
    h->hide();
    h->deleteLater();
  }
  ci = CellInfo();
}

void eArrayCtrl::drop_cells(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const int n = static_cast<int>(rows_[static_cast<std::size_t>(row)].cells.size());
  for (int c = 0; c < n; ++c) drop_cell(row, c);
}

void eArrayCtrl::drop_all_cells() {
  // Every holder goes: gathered under the stash and deleted with it in one pass, later (one of them
  // may be handling an event right now), instead of one queued deletion per holder.
  bool any = false;
  for (Line& l : rows_)
    for (CellInfo& ci : l.cells) {
      if (CellCtrl* h = ci.holder) {
        if (ci.owned) delete ci.ctrl.data();
        else h->release();
        if (h->parentWidget() != stash_) {
          h->hide();
          h->setParent(stash_);
        }
        any = true;
      }
      ci = CellInfo();
    }
  bound_.clear();
  placed_.clear();
  if (!any) return;
  QWidget* old = stash_;
  // A fresh stash is put in place before the old one is queued for deletion, so holders made in
  // the meantime are not deleted with it.
  stash_ = new QWidget(this);
  stash_->hide();
  old->deleteLater();
}

void eArrayCtrl::Clear() {
  // An open edit and the info window refer to rows that are about to go, so both end first.
  end_edit();
  hide_info();
  const bool had_cursor = cursor_ >= 0;
  const bool had_marks = !sel_.empty();
  drop_all_cells();
  cursor_ = -1;
  anchor_ = -1;
  if (had_cursor) raise(WhenKillCursor);
  model_->begin_reset();
  rows_.clear();
  sel_.clear();
  virtual_count_ = 0;
  model_->end_reset();
  Layout();
  // WhenSelection comes only when there were marks, WhenSel also when only a cursor was lost. Both
  // come after the list is empty and laid out.
  if (had_marks) raise(WhenSelection);
  if (had_cursor || had_marks) raise(WhenSel);
}

void eArrayCtrl::Remove(int row) {
  const int before = GetCount();
  if (row < 0 || row >= before) return;
  if (row == editrow_) end_edit();
  hide_info();
  // Controls are released or deleted while the row still has its old index, which drop_cell uses
  // to find them.
  drop_cells(row);
  const bool was_cursor = row == cursor_;
  int after = before;
  if (virtual_count_ > row || row < static_cast<int>(rows_.size())) after = before - 1;
  if (after < before) model_->remove_rows(row, row);
  if (row < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + row);
  if (virtual_count_ > 0) --virtual_count_;
  // Marks below the row move up with their rows.
  bool marks_changed = sel_.erase(row) != 0;
  std::set<int> moved;
  // With marks on rows 1 and 4, removing row 1 leaves one mark, now on row 3.
  for (int s : sel_) moved.insert(s > row ? s - 1 : s);
  sel_.swap(moved);
  if (anchor_ == row) anchor_ = -1;
  else if (anchor_ > row) --anchor_;
  if (cursor_ > row) --cursor_;
  if (editrow_ > row) --editrow_;
  if (after < before) model_->removed_rows();
  // The rows below moved up; placed once the view has their heights and hidden states.
  place_cells();
  if (was_cursor) {
    // The cursor stays at the index (or the new last row) without a selection step.
    cursor_ = GetCount() > 0 ? std::min(row, GetCount() - 1) : -1;
    refresh_row(cursor_);
    if (cursor_ < 0) raise(WhenKillCursor);
  }
  edit_geometry();  // an edited row below moved up
  if (was_cursor || marks_changed) {
    raise(WhenSelection);
    raise(WhenSel);
  }
}

void eArrayCtrl::RemoveSelection() {
  // Read before KillCursor clears it, since the cursor row is removed as well. Going from the last
  // row upwards keeps the indexes still to be tested unchanged.
  const int c = cursor_;
  KillCursor();
  for (int i = GetCount() - 1; i >= 0; --i)
    if (i == c || (multiselect_ && IsSelected(i))) Remove(i);
}

// Sets how many rows the list shows without storing them. Stored rows are never cut: with 3
// stored, a count of 0 still leaves 3. Marks, cursor, anchor and edit beyond the new end are given
// up.
void eArrayCtrl::SetVirtualCount(int n) {
  const int before = GetCount();
  const int stored = static_cast<int>(rows_.size());
  const int after = std::max(std::max(0, n), stored);
  if (editrow_ >= after) end_edit();
  if (after > before) model_->insert_rows(before, after - 1);
  if (after < before) model_->remove_rows(after, before - 1);
  virtual_count_ = std::max(0, n);
  if (after < before) {
    sel_.erase(sel_.lower_bound(after), sel_.end());
    model_->removed_rows();
  } else if (after > before) {
    model_->inserted_rows();
  }
  if (cursor_ >= after) KillCursor();
  if (anchor_ >= after) anchor_ = -1;
  refresh();
}

// perm[i] is the old row that moves to place i, and each stored row must appear exactly once
// because rows are moved out of the old vector. Virtual rows behind the stored ones keep their
// places.
void eArrayCtrl::reorder(const std::vector<int>& perm) {
  const int n = static_cast<int>(rows_.size());
  if (static_cast<int>(perm.size()) != n) return;
  if (editrow_ >= 0) end_edit();
  hide_info();
  std::vector<int> newpos(static_cast<std::size_t>(n));
  // The inverse, from old row to new: perm {2, 0, 1} gives newpos {1, 2, 0}. Marks, cursor, anchor
  // and the model's persistent indexes are translated with it.
  for (int i = 0; i < n; ++i) newpos[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])] = i;
  model_->begin_layout();
  std::vector<Line> sorted;
  sorted.reserve(rows_.size());
  for (int p : perm) sorted.push_back(std::move(rows_[static_cast<std::size_t>(p)]));
  rows_.swap(sorted);
  std::set<int> marks;
  for (int s : sel_) marks.insert(s < n ? newpos[static_cast<std::size_t>(s)] : s);
  sel_.swap(marks);
  if (cursor_ >= 0 && cursor_ < n) cursor_ = newpos[static_cast<std::size_t>(cursor_)];
  if (anchor_ >= 0 && anchor_ < n) anchor_ = newpos[static_cast<std::size_t>(anchor_)];
  model_->move_persistent(newpos);
  model_->end_layout();
  // Heights and hidden rows follow their rows (the header keeps them per section).
  auto* vh = view_->verticalHeader();
  for (int i = 0; i < n; ++i) {
    const Line& l = rows_[static_cast<std::size_t>(i)];
    if (l.cy > 0 || vh->sectionSize(i) != linecy_) vh->resizeSection(i, l.cy > 0 ? l.cy : linecy_);
    if (!l.visible || view_->isRowHidden(i)) view_->setRowHidden(i, !l.visible);
  }
  Layout();
  refresh();
}

// ---- cell controls ----

void eArrayCtrl::SetCtrl(int row, int col, QWidget& ctrl, bool value) { SetCtrl0(row, col, &ctrl, false, value); }

void eArrayCtrl::SetCtrl0(int row, int col, QWidget* ctrl, bool owned, bool value) {
  if (!ctrl) return;
  if (row < 0 || col < 0 || col >= GetColumnCount()) {
    // With owned set the caller has handed the control over, so it is deleted even when there is
    // no cell for it.
    if (owned) delete ctrl;
    return;
  }
  if (row < static_cast<int>(rows_.size())) {
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    if (col < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(col)].ctrl == ctrl) return;
  }
  // A control sits in one cell at a time: take it out of any other cell first.
  if (bound_.count(ctrl))
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
      for (int c = 0; c < static_cast<int>(rows_[static_cast<std::size_t>(r)].cells.size()); ++c)
        if (rows_[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)].ctrl == ctrl) {
          // Makes drop_cell release the control instead of deleting it, since it is about to be
          // used in the new cell.
          rows_[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)].owned = false;
          drop_cell(r, c);
        }
  line_at(row);
  make_row(row);  // as if made when added: the row's maker does not later replace this control
  Line& l = rows_[static_cast<std::size_t>(row)];
  if (static_cast<int>(l.cells.size()) <= col) l.cells.resize(static_cast<std::size_t>(col) + 1);
  drop_cell(row, col);
  CellInfo& ci = rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
  const int ix = columns_[static_cast<std::size_t>(col)]->index_;
  // The stored value goes into the control before it is watched and shown. A column without a
  // value index, such as a row-number column, gives it nothing.
  if (value && ix >= 0) {
    const auto& vals = rows_[static_cast<std::size_t>(row)].values;
    array_set_ctrl_value(ctrl, ix < static_cast<int>(vals.size()) ? vals[static_cast<std::size_t>(ix)] : QVariant());
  }
  ci.ctrl = ctrl;
  ci.owned = owned;
  ci.value = value;
  ci.holder = new CellCtrl(*this, ctrl);
  bound_.insert(ctrl);
  watch_ctrl(ctrl);
  place_cells();
}

QWidget* eArrayCtrl::GetCtrl(int row, int col) {
  if (row < 0 || col < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  // A row still waiting is made first, so the control its maker would set can be returned.
  make_row(row);
  const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  if (col >= static_cast<int>(cells.size())) return nullptr;
  return cells[static_cast<std::size_t>(col)].ctrl;
}

void eArrayCtrl::SyncLineCtrls(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  make_row(row);
  place_cells();
}

eArrayCtrl& eArrayCtrl::RowMaker(std::function<void(int row)> maker) {
  row_maker_ = std::move(maker);
  return *this;
}

bool eArrayCtrl::IsRowMade(int row) const {
  // A row without storage counts as made, as there is nothing waiting for it.
  return row < 0 || row >= static_cast<int>(rows_.size()) || !rows_[static_cast<std::size_t>(row)].waiting;
}

void eArrayCtrl::queue_place() {
  // Rows just added are made once their caller has filled them: when the running event is done.
  if (place_queued_) return;
  // One queued call serves all rows added in the same event: a thousand calls of Add lead to one
  // placement, which makes just the rows in view.
  place_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        place_queued_ = false;
        place_cells();
      },
      Qt::QueuedConnection);
}

void eArrayCtrl::make_row(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Line& l = rows_[static_cast<std::size_t>(row)];
  if (!l.waiting) return;
  // Cleared before the maker runs. The maker usually sets controls, and SetCtrl0 calls make_row
  // again, which would otherwise recurse.
  l.waiting = false;
  // A copy: the maker may set another one.
  if (const std::function<void(int)> maker = row_maker_) maker(row);
}

// Brings the holders in line with what is visible: makes waiting rows in view, moves their holders
// into the viewport at the cell's rectangle, and puts all others back into the stash. Called after
// anything that shifts rows or columns.
void eArrayCtrl::place_cells() {
  // Each control a maker sets would place again: once, after the rows in view are made.
  if (!view_ || !stash_ || making_rows_) return;
  QWidget* vp = view_->viewport();
  const int stored = static_cast<int>(rows_.size());
  int first = -1, last = -1;
  // rowAt gives -1 below the last row, so a list shorter than its viewport ends at the last stored
  // row. Virtual rows have no cells and are left out.
  auto rows_in_view = [&] {
    first = stored > 0 ? view_->rowAt(0) : -1;
    last = view_->rowAt(std::max(0, vp->height() - 1));
    if (last < 0) last = stored - 1;
    last = std::min(last, stored - 1);
  };
  rows_in_view();
  if (first >= 0) {
    bool made = false;
    making_rows_ = true;
    for (int r = first; r <= last; ++r) {
      const Line& l = rows_[static_cast<std::size_t>(r)];
      if (!l.waiting || !l.visible) continue;
      make_row(r);
      made = true;
    }
    making_rows_ = false;
    if (made) rows_in_view();  // a maker may have changed row heights
  }
  // Holders placed in this run receive this number; one in placed_ that still has an older number
  // is out of view.
  const unsigned pass = ++place_pass_;
  if (first >= 0) {
    for (int r = first; r <= last; ++r) {
      auto& cells = rows_[static_cast<std::size_t>(r)].cells;
      for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        CellCtrl* h = cells[static_cast<std::size_t>(c)].holder;
        if (!h) continue;
        const QRect rect = view_->visualRect(model_->index(r, c));
        if (!rect.isValid() || rect.isEmpty()) continue;  // a hidden row or a column of no width
        // A holder changes parent only when it enters the viewport, so placed_ lists it once.
        if (h->parentWidget() != vp) {
          h->setParent(vp);
          placed_.push_back(h);
        }
        if (h->geometry() != rect) h->setGeometry(rect);
        if (h->isHidden()) h->show();
        h->pass = pass;
      }
    }
  }
  // Packs the remaining entries to the front in one pass. Entries that have become null are
  // dropped, and holders not placed in this run are hidden and stashed.
  auto keep = placed_.begin();
  for (auto it = placed_.begin(); it != placed_.end(); ++it) {
    CellCtrl* h = *it;
    if (!h) continue;
    if (h->pass == pass) {
      *keep++ = *it;
      continue;
    }
    h->hide();
    h->setParent(stash_);
  }
  placed_.erase(keep, placed_.end());
}

// Copies a bound control's value into the row's own values, which Get uses when no such control is
// there.
void eArrayCtrl::store_ctrl_value(CellInfo& ci, int row, int col) {
  const int ix = columns_[static_cast<std::size_t>(col)]->index_;
  if (ix < 0 || !ci.value || !ci.ctrl) return;
  Line& l = rows_[static_cast<std::size_t>(row)];
  if (static_cast<int>(l.values.size()) <= ix) l.values.resize(static_cast<std::size_t>(ix) + 1);
  l.values[static_cast<std::size_t>(ix)] = array_ctrl_value(ci.ctrl);
}

// Climbs from the widget through its parents to a holder, so a part inside a composite control is
// found too. Gives -1 for a widget that is in no cell.
int eArrayCtrl::row_of_holder(const QWidget* w) const {
  for (; w && w != this; w = w->parentWidget()) {
    if (!dynamic_cast<const CellCtrl*>(w)) continue;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
      for (const CellInfo& ci : rows_[static_cast<std::size_t>(r)].cells)
        if (ci.holder == w) return r;
  }
  return -1;
}

// ---- cursor and selection ----

void eArrayCtrl::refresh_row(int row) {
  // The range test lets callers pass a former cursor of -1.
  if (row >= 0 && row < GetCount()) model_->rows_changed(row, row);
}

void eArrayCtrl::refresh() {
  view_->viewport()->update();
  if (info_ && info_->isVisible()) info_->update();
}

// Moves the cursor and, with dosel in a single-selection list, makes that row the one mark. Rows
// past the end are clamped, so 99 in a list of ten means row 9; a negative row removes the cursor.
// False means the list has no rows or columns, or an edit refused to close.
bool eArrayCtrl::set_cursor0(int row, bool dosel) {
  if (GetCount() == 0 || GetColumnCount() == 0) return false;
  if (row < 0) {
    KillCursor();
    return true;
  }
  row = std::clamp(row, 0, GetCount() - 1);
  const bool changed = row != cursor_;
  // Leaving an edited row accepts it; a refusal keeps the cursor there.
  if (changed && IsEdit() && !AcceptRow()) return false;
  if (changed) {
    const int old = cursor_;
    cursor_ = row;
    refresh_row(old);
    refresh_row(row);
    ScrollInto(row);
    // Keeps the view's current cell on the same row as cursor_.
    view_->setCurrentIndex(model_->index(row, 0));
  }
  bool stepped = false;
  if (dosel && !multiselect_) {
    // Single selection: the cursor row is the one marked row after every such move.
    for (int s : sel_) refresh_row(s);
    sel_.clear();
    sel_.insert(row);
    anchor_ = row;
    refresh_row(row);
    stepped = true;
  }
  // A selecting move to the same row still raises the events, because stepped is set even when the
  // cursor did not change.
  if (changed || stepped) {
    raise(WhenSelection);
    raise(WhenSel);
  }
  return true;
}

bool eArrayCtrl::SetCursor(int row) { return set_cursor0(row, true); }

// Removes the cursor but leaves the marks. An open edit is accepted first, and if it refuses, the
// cursor stays.
void eArrayCtrl::KillCursor() {
  if (cursor_ < 0) return;
  if (IsEdit() && !AcceptRow()) return;
  const int old = cursor_;
  cursor_ = -1;
  refresh_row(old);
  raise(WhenKillCursor);
  raise(WhenSel);
}

void eArrayCtrl::CancelCursor() {
  // The edit is thrown away before KillCursor runs, which would otherwise try to accept it.
  RejectRow();
  end_edit();
  anchor_ = -1;
  KillCursor();
}

void eArrayCtrl::ClearSelection(bool raise_events) {
  if (sel_.empty()) return;
  for (int s : sel_) refresh_row(s);
  sel_.clear();
  if (raise_events) {
    raise(WhenSelection);
    raise(WhenSel);
  }
}

// Changes one mark and moves neither cursor nor anchor. With raise_events the events come even if
// the mark was already as asked.
void eArrayCtrl::Select(int row, bool sel, bool raise_events) {
  if (row < 0 || row >= GetCount()) return;
  if (sel) sel_.insert(row);
  else sel_.erase(row);
  refresh_row(row);
  if (raise_events) {
    raise(WhenSelection);
    raise(WhenSel);
  }
}

// Replaces all marks by the rows from a to b in either order: 5 and 2 mark rows 2 to 5. Without an
// anchor (a below 0) only b is marked. Events are left to the callers.
void eArrayCtrl::select_range(int a, int b) {
  if (a < 0) a = b;
  for (int s : sel_) refresh_row(s);
  sel_.clear();
  for (int i = std::min(a, b); i <= std::max(a, b); ++i) sel_.insert(i);
  model_->rows_changed(std::min(a, b), std::max(a, b));
}

void eArrayCtrl::ScrollTo(int pos) { view_->verticalScrollBar()->setValue(pos); }

void eArrayCtrl::ScrollInto(int row) {
  if (row < 0 || row >= GetCount() || GetColumnCount() == 0) return;
  view_->sync_layout();  // the scroll range follows a count change only after the view's layout
  view_->scrollTo(model_->index(row, 0));
}

int eArrayCtrl::GetScroll() const { return view_->verticalScrollBar()->value(); }

void eArrayCtrl::header_resized(int col, int old_size, int new_size) {
  // resizeSection below raises the same signal again, and laying_out_ stops these nested calls.
  if (laying_out_ || col < 0 || col >= GetColumnCount()) return;
  QHeaderView* h = view_->horizontalHeader();
  const int n = GetColumnCount();
  if (col + 1 < n) {
    // The neighbour pays for the change: growing from 100 to 130 next to a 50-pixel column leaves
    // it 20. If it has only 20, next is -10, so the dragged column is set back to 120 and the
    // neighbour to 0.
    const int next = h->sectionSize(col + 1) - (new_size - old_size);
    laying_out_ = true;
    if (next < 0) h->resizeSection(col, new_size + next);
    h->resizeSection(col + 1, std::max(0, next));
    laying_out_ = false;
    // The widths on screen become the new shares, so the user's proportions last through later
    // size changes.
    for (int c = 0; c < n; ++c) columns_[static_cast<std::size_t>(c)]->width_ = std::max(1, h->sectionSize(c));
  }
  Layout();  // the last column's right edge stays at the list's edge
  if (col + 1 < n) raise(WhenHeaderLayout);
}

// Spreads the viewport's width over the columns by their shares, then moves cell holders and the
// editor to the new places. It is called wherever widths, heights or the row set change.
void eArrayCtrl::Layout() {
  const int n = GetColumnCount();
  // The old value is restored at the end instead of false, so a Layout nested in another does not
  // lift the outer one's guard.
  const bool was = std::exchange(laying_out_, true);
  if (n > 0) {
    const int total = view_->viewport()->width();
    int shares = 0;
    for (const auto& c : columns_) shares += std::max(1, c->width_);
    int x = 0, acc = 0;
    for (int i = 0; i < n; ++i) {
      acc += std::max(1, columns_[static_cast<std::size_t>(i)]->width_);
      // Edges are calculated from the running sum, so rounding does not add up: three equal shares
      // of 100 pixels end at 33, 66 and 100. The last column takes what is left.
      const int right = i == n - 1 ? total : static_cast<int>(static_cast<long long>(total) * acc / shares);
      view_->horizontalHeader()->resizeSection(i, std::max(0, right - x));
      x = right;
    }
  }
  laying_out_ = was;
  place_cells();
  edit_geometry();
}

void eArrayCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
}

// True when there is nothing to accept. Without an open edit, each control in the cursor row must
// agree before UpdateRow stores their values; the first refusal ends it.
bool eArrayCtrl::Accept() {
  if (cursor_ < 0) return true;
  if (IsEdit()) return AcceptRow();
  if (cursor_ >= static_cast<int>(rows_.size())) return true;
  make_row(cursor_);
  for (const CellInfo& ci : rows_[static_cast<std::size_t>(cursor_)].cells)
    if (ci.ctrl && !AcceptCtrl(*ci.ctrl)) return false;
  return UpdateRow();
}

void eArrayCtrl::Reject() { RejectRow(); }

bool eArrayCtrl::UpdateRow() {
  if (cursor_ < 0) return true;
  // First the editors' values go into the row, then the loop further down stores the bound cell
  // controls. Rows without a cursor or storage have nothing to store.
  if (IsEdit() && editrow_ == cursor_) {
    // The editors' values go into the row's indexes (a bound cell control takes its one too).
    bool changed = false;
    for (int c = 0; c < GetColumnCount(); ++c) {
      const Column& col = *columns_[static_cast<std::size_t>(c)];
      QWidget* e = col.GetEdit();
      if (!e || col.index_ < 0) continue;
      const QVariant v = array_ctrl_value(e);
      if (Get(cursor_, col.index_) != v) {
        changed = true;
        Line& l = line_at(cursor_);
        if (static_cast<int>(l.values.size()) <= col.index_) l.values.resize(static_cast<std::size_t>(col.index_) + 1);
        l.values[static_cast<std::size_t>(col.index_)] = v;
        // The bound control needs the new value too, or the loop at the end would write its old
        // one back over it.
        for (std::size_t k = 0; k < l.cells.size() && k < columns_.size(); ++k)
          if (columns_[k]->index_ == col.index_ && l.cells[k].value && l.cells[k].ctrl)
            array_set_ctrl_value(l.cells[k].ctrl, v);
      }
    }
    // A row being inserted counts as modified even if the user kept every value.
    if (changed || insertmode_) modified_ = true;
    refresh_row(cursor_);
    raise(WhenUpdateRow);
  }
  if (cursor_ >= static_cast<int>(rows_.size())) return true;
  auto& cells = rows_[static_cast<std::size_t>(cursor_)].cells;
  for (int c = 0; c < static_cast<int>(cells.size()) && c < GetColumnCount(); ++c)
    store_ctrl_value(cells[static_cast<std::size_t>(c)], cursor_, c);
  return true;
}

void eArrayCtrl::RejectRow() { CancelEdit(); }

// The caller copies marks and cursor before changing them. Both events are taken away while
// set_cursor0 runs and then raised once, if the comparison shows a change; otherwise a click could
// report twice.
void eArrayCtrl::follow_marks(int row, const std::set<int>& before, int old_cursor) {
  // The cursor follows new marks without a selection step; one pair of events for the move.
  const auto sel_event = std::exchange(WhenSel, nullptr);
  const auto selection_event = std::exchange(WhenSelection, nullptr);
  set_cursor0(row, false);
  WhenSel = sel_event;
  WhenSelection = selection_event;
  if (sel_ != before || cursor_ != old_cursor) {
    raise(WhenSelection);
    raise(WhenSel);
  }
}

QTableView& eArrayCtrl::View() const { return *view_; }

// ---- input ----

int eArrayCtrl::RowAt(QPoint p) const {
  const QPoint vp = view_->viewport()->mapFrom(this, p);
  // A point on the header or scroll bar belongs to no row.
  if (!view_->viewport()->rect().contains(vp)) return -1;
  return view_->rowAt(vp.y());
}

void eArrayCtrl::LeftDown(QPoint p, Qt::KeyboardModifiers flags) {
  if (!isEnabled()) return;
  view_->setFocus(Qt::MouseFocusReason);
  hide_info();
  const int row = RowAt(p);
  // Empty space and disabled rows take the focus but change neither cursor nor marks.
  if (row < 0 || !line_ok(row)) return;
  clickrow_ = row;
  clickcolumn_ = cell_col_at(p);
  pressed_ = true;
  press_point_ = p;
  const bool ctrl = flags & Qt::ControlModifier, shift = flags & Qt::ShiftModifier;
  if (!multiselect_) {
    // With Ctrl or Shift the cursor moves but the single mark stays where it was.
    set_cursor0(row, !(ctrl || shift));
    if (cursor_ != row) return;  // an edit that refuses keeps the cursor
    raise(WhenLeftClick);
    // Works on a copy, because a handler run by Click may change the list of options during the
    // loop.
    const std::vector<eArrayOption*> opts = options_;
    for (eArrayOption* o : opts) o->Click();
    return;
  }
  const std::set<int> before = sel_;
  const int old_cursor = cursor_;
  // Ctrl toggles one row and makes it the anchor. Shift marks from the anchor and leaves it in
  // place, so a second Shift click spans from the same start. A plain click marks the row alone.
  if (ctrl) {
    if (IsSelected(row)) sel_.erase(row);
    else sel_.insert(row);
    anchor_ = row;
    refresh_row(row);
  } else if (shift) {
    select_range(anchor_, row);
  } else {
    // The edited row is accepted before the marks change, so a refusal leaves the selection as it
    // was.
    if (IsEdit() && row != cursor_ && !AcceptRow()) return;
    select_range(row, row);
    anchor_ = row;
  }
  follow_marks(row, before, old_cursor);
  if (cursor_ != row) return;
  raise(WhenLeftClick);
  const std::vector<eArrayOption*> opts = options_;
  for (eArrayOption* o : opts) o->Click();
}

void eArrayCtrl::LeftDouble(QPoint p, Qt::KeyboardModifiers flags) {
  // The second press of a double click arrives as its own event, so the cursor and marks are
  // handled here as for a single one.
  LeftDown(p, flags);
  if (readonly_ || !isEnabled()) return;
  if (multiselect_ && (flags & (Qt::ShiftModifier | Qt::ControlModifier))) return;
  const int row = RowAt(p);
  if (row < 0 || !line_ok(row)) return;
  raise(WhenLeftDouble);
  // The edit starts only if the cursor really reached the row, and not if the handler above has
  // already opened one.
  if (IsEditing() && !IsEdit() && cursor_ == row) StartEdit(cell_col_at(p));
}

void eArrayCtrl::RightDown(QPoint p, Qt::KeyboardModifiers flags) {
  if (!isEnabled()) return;
  CancelMode();
  if (!(flags & (Qt::ControlModifier | Qt::ShiftModifier))) {
    if (cursor_ >= 0 && !multiselect_) ClearSelection(true);
    const int row = RowAt(p);
    if (row >= 0) {
      clickrow_ = row;
      clickcolumn_ = cell_col_at(p);
      set_cursor0(row, false);
      // A right click on a marked row keeps all marks, so the menu can apply to the whole
      // selection; on an unmarked row that row becomes the one mark.
      if (multiselect_ && cursor_ >= 0 && !IsSelected(cursor_)) {
        select_range(cursor_, cursor_);
        anchor_ = cursor_;
        raise(WhenSelection);
        raise(WhenSel);
      }
      raise(WhenAction);
    }
  }
  QMenu menu(this);
  if (WhenBar) WhenBar(menu);
  if (!menu.isEmpty()) menu.exec(mapToGlobal(p));
  // Some platforms leave no window active after a popup; the list's window gets it back.
  if (!QApplication::activeWindow()) window()->activateWindow();
  view_->setFocus(Qt::PopupFocusReason);
}

// Returns true when the key was used; false lets the view pass it on. The order matters: an open
// edit gets Escape and Enter first, then come movement, Enter, copy, Space and the search by first
// letter, and what is left goes to scan_bar_key.
bool eArrayCtrl::Key(int key, Qt::KeyboardModifiers flags, const QString& text) {
  hide_info();
  if (IsEdit() && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter))
    return edit_key(nullptr, key, flags);
  const int count = GetCount();
  const bool shift = flags & Qt::ShiftModifier, ctrl = flags & Qt::ControlModifier;
  // One row less than fits, so a row stays in sight as a link between pages: 200 pixels at 20 per
  // row move by 9.
  const int page = std::max(1, view_->viewport()->height() / std::max(1, linecy_) - 1);
  const int c = cursor_;
  int row = -1, dir = 1;
  switch (key) {
    case Qt::Key_Up: row = c < 0 ? count - 1 : c - 1; dir = -1; break;
    case Qt::Key_Down: row = c < 0 ? 0 : c + 1; break;
    case Qt::Key_PageUp: row = c < 0 ? 0 : c - page; dir = -1; break;
    case Qt::Key_PageDown: row = c < 0 ? 0 : c + page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; dir = -1; break;
    // -2 means no movement key. -1 cannot serve for that, as Up on row 0 produces it and is then
    // clamped to 0.
    default: row = -2; break;
  }
  // Ctrl+Up and Ctrl+Down belong to the edit bar (moving rows).
  if (row != -2 && !(ctrl && (key == Qt::Key_Up || key == Qt::Key_Down) && moving_)) {
    if (count == 0) return false;
    const int want = std::clamp(row, 0, count - 1);
    // Skips disabled and hidden rows in the direction of the key. If there are none left that way,
    // the search turns round.
    row = step_to_line(want, dir);
    if (row < 0) row = step_to_line(want, -dir);  // past the last usable line: the nearest one
    if (row < 0) return true;
    if (!multiselect_) {
      SetCursor(row);
      return true;
    }
    const std::set<int> before = sel_;
    const int old_cursor = cursor_;
    if (row != cursor_ && IsEdit() && !AcceptRow()) return true;
    // Shift extends from the anchor and a plain key marks the new row alone; Ctrl moves the cursor
    // and leaves the marks as they are.
    if (shift) {
      select_range(anchor_ < 0 ? row : anchor_, row);
    } else if (!ctrl) {
      select_range(row, row);
      anchor_ = row;
    }
    follow_marks(row, before, old_cursor);
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl) {
    // A handler for Enter takes the key completely, so editing does not start by Enter while one
    // is set.
    if (WhenEnterKey) {
      WhenEnterKey();
      return true;
    }
    if (IsEditing() && cursor_ >= 0 && !readonly_) return StartEdit();
    return false;
  }
  if (ctrl && key == Qt::Key_C && clipboard_) {
    SetClipboard(true, true);
    return true;
  }
  if (key == Qt::Key_Space && !ctrl && !options_.empty() && cursor_ >= 0) {
    clickrow_ = cursor_;
    // No column was clicked, so an option reading the click position must not find the column of
    // an earlier mouse click.
    clickcolumn_ = -1;
    options_.front()->Click();
    return true;
  }
  const bool typed = text.size() == 1 && text[0] > QLatin1Char(' ') && !ctrl && !(flags & Qt::AltModifier);
  if (!typed) return scan_bar_key(key, flags);
  const int r = FindKey(text[0]);
  // The letter counts as used even when no row matches, so it does not reach the parent widget.
  if (r >= 0) SetCursor(r);
  return true;
}

bool eArrayCtrl::line_ok(int row) const {
  if (row < 0 || row >= GetCount()) return false;
  // Rows without storage carry no flags and can be used like any other.
  if (row >= static_cast<int>(rows_.size())) return true;
  const Line& l = rows_[static_cast<std::size_t>(row)];
  return l.enabled && l.visible;
}

// The starting row is tested as well, so it is returned unchanged when usable. -1 means there is
// no usable row in that direction.
int eArrayCtrl::step_to_line(int row, int dir) const {
  for (int r = row; r >= 0 && r < GetCount(); r += dir)
    if (line_ok(r)) return r;
  return -1;
}

int eArrayCtrl::cell_col_at(QPoint p) const { return view_->columnAt(view_->viewport()->mapFrom(this, p).x()); }

void eArrayCtrl::focus_changed(QWidget* old, QWidget* now) {
  const bool mine_old = old && isAncestorOf(old);
  const bool mine_now = now && isAncestorOf(now);
  if (mine_old || mine_now) view_->viewport()->update();
  // When Tab or a click gives the focus to a cell control, the cursor follows to its row, so that
  // Accept and the edit functions work on the row the user is in.
  if (mine_now && now != view_) {
    const int r = row_of_holder(now);
    if (r >= 0 && r != cursor_) SetCursor(r);
  }
  // The focus going to another control of the window accepts the row edit (a pop-up of an
  // editor, or the window losing activation, does not).
  if (IsEdit() && mine_old && now && !mine_now && now->window()->windowType() != Qt::Popup &&
      now->window() == window())
    AcceptRow();
  if (mine_old && !mine_now) hide_info();
}

}  // namespace Upp
