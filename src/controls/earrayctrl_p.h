/*
 * Connects the array control to Qt's model/view classes while rows, columns and state stay in the
 * control. The model answers Qt's queries by reading the owner at the moment of the call, and its
 * begin and end methods announce changes the control makes to its own data. The view receives the
 * user's events, the delegate paints, and the pop-up and the editor filter work beside them, all
 * through a reference to the one eArrayCtrl. Since the model keeps no copy, a change of rows or
 * columns must lie between the matching pair of calls.
 */
#pragma once
// Inner classes of the array control, shared by its source files. Not for users of the control.

#include "controls/earrayctrl.h"

#include <QAbstractTableModel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>

namespace Upp {

// Value of a cell control or editor, and loading one (edit fields through their converters).
QVariant array_ctrl_value(QWidget* w);
void array_set_ctrl_value(QWidget* w, const QVariant& v);

class eArrayCtrl::Model : public QAbstractTableModel {
 public:
  explicit Model(eArrayCtrl& o) : QAbstractTableModel(&o), o_(o) {}
  // A valid parent is a cell, and cells of a table have no children; a count other than 0 would
  // describe a tree.
  int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : o_.GetCount(); }
  int columnCount(const QModelIndex& p) const override { return p.isValid() ? 0 : o_.GetColumnCount(); }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role == Qt::DisplayRole && i.isValid()) return o_.display_text(i.row(), i.column());
    return QVariant();
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < o_.GetColumnCount())
      return o_.columns_[static_cast<std::size_t>(section)]->header_.text_;
    return QVariant();
  }
  // Neither selectable nor editable for Qt: cursor, selection and editing are the control's own.
  Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }

  // Rows a to b inclusive, numbered as they will be after the insertion. The owner's count must
  // change between this call and inserted_rows, because rowCount reads it live.
  void insert_rows(int a, int b) { beginInsertRows(QModelIndex(), a, b); }
  void inserted_rows() { endInsertRows(); }
  void remove_rows(int a, int b) { beginRemoveRows(QModelIndex(), a, b); }
  void removed_rows() { endRemoveRows(); }
  void insert_column(int c) { beginInsertColumns(QModelIndex(), c, c); }
  void inserted_column() { endInsertColumns(); }
  void begin_reset() { beginResetModel(); }
  void end_reset() { endResetModel(); }
  // With no rows or no columns there is no valid corner index to send, so nothing is emitted.
  void rows_changed(int a, int b) {
    if (a <= b && columnCount(QModelIndex()) > 0)
      emit dataChanged(index(a, 0), index(b, columnCount(QModelIndex()) - 1));
  }
  void header_changed(int c) { emit headerDataChanged(Qt::Horizontal, c, c); }
  void begin_layout() { emit layoutAboutToBeChanged(); }
  void end_layout() { emit layoutChanged(); }
  // newpos is indexed by the old row and gives the new one: if A B C becomes C A B, it is {1, 2,
  // 0}. Belongs between begin_layout and end_layout, so that indexes held by views follow their
  // rows.
  void move_persistent(const std::vector<int>& newpos) {
    for (const QModelIndex& i : persistentIndexList())
      if (i.row() >= 0 && i.row() < static_cast<int>(newpos.size()))
        changePersistentIndex(i, index(newpos[static_cast<std::size_t>(i.row())], i.column()));
  }

 private:
  eArrayCtrl& o_;
};

class eArrayCtrl::ArrayView : public QTableView {
 public:
  explicit ArrayView(eArrayCtrl& o) : QTableView(&o), o_(o) {}
  // Runs a layout Qt has postponed, so that cell positions asked for next are current.
  void sync_layout() { executeDelayedItemsLayout(); }

 protected:
  QPoint to_owner(QPoint p) const { return viewport()->mapTo(&o_, p); }
  QPoint to_owner(QMouseEvent* e) const { return to_owner(e->position().toPoint()); }
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // Accepted here so that the event does not travel on to the parent widget.
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  eArrayCtrl& o_;
};

class eArrayCtrl::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(eArrayCtrl& o) : QStyledItemDelegate(&o), o_(o) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& i) const override;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(40, o_.linecy_); }

 private:
  eArrayCtrl& o_;
};

// The pop-up over a cut-off cell: the same cell painted at the width its value needs.
class eArrayCtrl::InfoPopup : public QWidget {
 public:
  explicit InfoPopup(eArrayCtrl& o);
  void show_cell(int row, int col, const QRect& global_cell);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  eArrayCtrl& o_;
  int row_ = -1, col_ = -1;
};

// Keys of the editors while a row is edited: Enter accepts, Escape cancels, Tab walks the cells.
class eArrayCtrl::EditFilter : public QObject {
 public:
  explicit EditFilter(eArrayCtrl& o) : QObject(&o), o_(o) {}
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  eArrayCtrl& o_;
};

}  // namespace Upp
