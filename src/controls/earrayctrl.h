#pragma once
// The suite's table control: rows of values shown through columns, optional per-cell controls,
// virtual row counts, its own cursor and selection marks and the events of the original toolkit's
// array control, on a QTableView with a model of its own. GUI thread only.
//
// What the suite's windows call, and so what is built here:
//   columns   AddColumn, AddRowNumColumn, Column::NoEdit, Column::SetConvert, HeaderTab (SetText)
//   look      SetLineCy, SetLineColor, OddRowColor, EvenRowColor, SelectedRowColor,
//             SelectedRowColorNoFocus, GridColor, HorzGrid, VertGrid, NoGrid, NoHeader, Header,
//             AlwaysVertScrollBar, MultiSelect, RowName, SetReadOnly
//   rows      Add, Set, SetRow, Get, GetColumn, GetCount, Clear, Reset, Remove, RemoveSelection,
//             SetVirtualCount, Sort (Order, RowOrder, ItemOrder)
//   cells     SetCtrl, SetCtrl0, CreateCtrl, GetCtrl, SyncLineCtrls
//   cursor    GetCursor, IsCursor, SetCursor, KillCursor, CancelCursor, ClearSelection, Select,
//             IsSelected, GetSelectCount, ScrollTo, ScrollInto, GetScroll, Layout, Accept, Reject
//   input     LeftDown, LeftDouble, RightDown, Key (also the entries for row controls that pass
//             their clicks on)
//   events    WhenSel, WhenSelection, WhenKillCursor, WhenLeftDouble, WhenBar,
//             WhenAction, WhenScroll

#include "controls/econvert.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QTableView;

namespace Upp {

class eArrayCtrl : public QWidget {
  Q_OBJECT
 public:
  // One tab of the header: the caption over a column.
  class HeaderColumn {
   public:
    // Sets the caption and repaints the header tab.
    HeaderColumn& SetText(const QString& text);
    HeaderColumn& SetText(const char* text) { return SetText(QString::fromUtf8(text ? text : "")); }
    QString GetText() const { return text_; }

   private:
    friend class eArrayCtrl;
    eArrayCtrl* owner_ = nullptr;
    int col_ = -1;
    QString text_;
  };

  class Column {
   public:
    // The column gets no edit control of its own (the control edits no cells in place).
    Column& NoEdit() { edit_ = false; return *this; }
    // The column shows the converter's Format of its value; the converter stays the caller's.
    Column& SetConvert(const Convert& c);
    int GetIndex() const { return index_; }
    bool IsEditable() const { return edit_; }
    HeaderColumn& HeaderTab() { return header_; }

   private:
    friend class eArrayCtrl;
    eArrayCtrl* owner_ = nullptr;
    HeaderColumn header_;
    int width_ = 0;
    int index_ = -1;  // -1: the row-number column
    const Convert* convert_ = nullptr;
    bool edit_ = true;
  };

  // Holder of a per-cell control inside the view; a click in it moves the cursor to its row.
  class CellCtrl : public QWidget {
   public:
    CellCtrl(eArrayCtrl& owner, QWidget* ctrl);
    QWidget* ctrl() const { return ctrl_; }
    // Hands a borrowed control back out of the holder before the holder goes.
    void release();

   protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

   private:
    void fit();
    eArrayCtrl& owner_;
    QPointer<QWidget> ctrl_;
  };

  // Per-cell record: a plain value, or an owned or borrowed control bound to the cell.
  struct CellInfo {
    QPointer<QWidget> ctrl;
    QPointer<CellCtrl> holder;
    bool owned = false;
    bool value = false;  // the control holds the cell's value
  };

  using Row = std::vector<QVariant>;

  class Order {
   public:
    virtual ~Order() = default;
    // True when row a comes before row b.
    virtual bool operator()(const Row& a, const Row& b) const = 0;
  };
  class RowOrder : public Order {
   public:
    explicit RowOrder(std::function<int(const Row&, const Row&)> cmp) : cmp_(std::move(cmp)) {}
    bool operator()(const Row& a, const Row& b) const override { return cmp_(a, b) < 0; }

   private:
    std::function<int(const Row&, const Row&)> cmp_;
  };
  class ItemOrder : public Order {
   public:
    ItemOrder(int index, std::function<int(const QVariant&, const QVariant&)> cmp)
        : index_(index), cmp_(std::move(cmp)) {}
    bool operator()(const Row& a, const Row& b) const override;

   private:
    int index_;
    std::function<int(const QVariant&, const QVariant&)> cmp_;
  };

  // The paper and text colours a cell is painted with.
  struct CellColors {
    QColor paper;  // invalid: no background
    QColor ink;
  };

  explicit eArrayCtrl(QWidget* parent = nullptr);
  ~eArrayCtrl() override;
  eArrayCtrl(const eArrayCtrl&) = delete;
  eArrayCtrl& operator=(const eArrayCtrl&) = delete;

  // Appends a value index and a column showing it; widths are shares, 0 or less for one share.
  Column& AddColumn(const QString& text, int width = 0);
  Column& AddColumn(const char* text = nullptr, int width = 0);
  // A column whose value in each row is the row number.
  Column& AddRowNumColumn(const QString& text, int width = 0);
  Column& AddRowNumColumn(const char* text = nullptr, int width = 0);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  int GetIndexCount() const { return index_count_; }
  Column& ColumnAt(int i) { return *columns_.at(static_cast<std::size_t>(i)); }
  // The header tab of column i (its caption).
  HeaderColumn& HeaderTab(int i) { return ColumnAt(i).header_; }

  eArrayCtrl& SetLineCy(int cy);
  int GetLineCy() const { return linecy_; }
  // Paper of one row; an invalid colour restores the row colours.
  eArrayCtrl& SetLineColor(int row, const QColor& paper);
  eArrayCtrl& EvenRowColor(const QColor& paper, const QColor& ink);
  eArrayCtrl& OddRowColor(const QColor& paper, const QColor& ink);
  eArrayCtrl& SelectedRowColor(const QColor& paper, const QColor& ink);
  eArrayCtrl& SelectedRowColorNoFocus(const QColor& paper, const QColor& ink);
  eArrayCtrl& GridColor(const QColor& c);
  eArrayCtrl& HorzGrid(bool on = true);
  eArrayCtrl& VertGrid(bool on = true);
  eArrayCtrl& NoHorzGrid() { return HorzGrid(false); }
  eArrayCtrl& NoVertGrid() { return VertGrid(false); }
  eArrayCtrl& NoGrid() { HorzGrid(false); return VertGrid(false); }
  eArrayCtrl& Header(bool on = true);
  eArrayCtrl& NoHeader() { return Header(false); }
  eArrayCtrl& AlwaysVertScrollBar(bool on = true);
  eArrayCtrl& MultiSelect(bool on = true);
  bool IsMultiSelect() const { return multiselect_; }
  eArrayCtrl& RowName(const char* name);
  // A read-only table still moves its cursor on a click but raises no WhenLeftDouble.
  eArrayCtrl& SetReadOnly(bool on = true) { readonly_ = on; return *this; }
  bool IsReadOnly() const { return readonly_; }
  QString GetRowName() const { return rowname_; }
  // Colours of cell (row, col) painted with the given focus state.
  CellColors GetCellColors(int row, int col, bool focus) const;
  bool HasFocusDeep() const;

  // The larger of the virtual count and the number of stored rows.
  int GetCount() const;
  // Appends an empty row; refreshes and fires WhenAction.
  void Add();
  void Add(const Row& values);
  // Add(v0, v1, ...): one value per index; std::string goes in as bytes (QByteArray).
  template <class... T>
    requires(sizeof...(T) > 0)
  void Add(const T&... v) {
    Add(Row{ArrayValue(v)...});
  }
  static QVariant ArrayValue(const QVariant& v) { return v; }
  static QVariant ArrayValue(const std::string& s) { return QByteArray::fromStdString(s); }
  static QVariant ArrayValue(const char* s) { return QString::fromUtf8(s ? s : ""); }
  // Stores one value of a row (a bound cell control takes it too), repaints, fires WhenAction.
  void Set(int row, int index, const QVariant& v);
  // Replaces the row's values in index order; row == GetCount() appends.
  void SetRow(int row, const Row& values);
  QVariant Get(int row, int index) const;
  // The value the column shows for the row: its index's value or the row number.
  QVariant GetColumn(int row, int col) const;
  void Clear();
  // Clear, then no columns and the default options and row height; the eight colours stay.
  void Reset();
  void Remove(int row);
  // Drops the cursor, then removes from the last row up the former cursor row and, in a
  // multi-selection list, every marked row. Asks nothing.
  void RemoveSelection();
  void SetVirtualCount(int n);
  int GetVirtualCount() const { return virtual_count_; }
  // Reorders the stored rows, their marks, colours and cell controls; the cursor stays on its row.
  void Sort(const Order& order);

  // Borrowed control: the caller keeps it; it leaves the list (unparented, hidden) with its row.
  void SetCtrl(int row, int col, QWidget& ctrl, bool value = true);
  // Owned controls are deleted with their row, by Clear or with the list.
  void SetCtrl0(int row, int col, QWidget* ctrl, bool owned, bool value);
  template <class T>
  T& CreateCtrl(int row, int col, bool value = true) {
    T* c = new T;
    SetCtrl0(row, col, c, true, value);
    return *c;
  }
  // The cell's control after the row's controls are placed, null when none.
  QWidget* GetCtrl(int row, int col);
  void SyncLineCtrls(int row);

  int GetCursor() const { return cursor_; }
  bool IsCursor() const { return cursor_ >= 0; }
  // Cursor move that asks for selection (see the selection step in the .cpp).
  bool SetCursor(int row);
  void KillCursor();
  // Rejects the row edit, drops cursor and anchor; WhenKillCursor, then WhenSel.
  void CancelCursor();
  void ClearSelection(bool raise = true);
  // Marks a row (extending the stored rows as needed) or unmarks it; raise: WhenSelection, WhenSel.
  void Select(int row, bool sel = true, bool raise = true);
  bool IsSelected(int row) const { return sel_.count(row) != 0; }
  int GetSelectCount() const { return static_cast<int>(sel_.size()); }
  void ScrollTo(int pos);
  void ScrollInto(int row);
  int GetScroll() const;
  void Layout();

  // Without a cursor row true at once; else the cursor row's cell controls must accept.
  bool Accept();
  void Reject();
  virtual bool UpdateRow();
  virtual void RejectRow();

  // Input in this control's coordinates (also for row controls passing on their clicks).
  void LeftDown(QPoint p, Qt::KeyboardModifiers flags);
  void LeftDouble(QPoint p, Qt::KeyboardModifiers flags);
  void RightDown(QPoint p, Qt::KeyboardModifiers flags);
  bool Key(int key, Qt::KeyboardModifiers flags);
  int GetClickColumn() const { return clickcolumn_; }
  int GetClickRow() const { return clickrow_; }
  int RowAt(QPoint p) const;

  QTableView& View() const;

  std::function<void()> WhenSel;
  std::function<void()> WhenSelection;
  std::function<void()> WhenKillCursor;
  std::function<void()> WhenLeftDouble;
  std::function<void()> WhenAction;
  std::function<void()> WhenScroll;
  std::function<void(QMenu&)> WhenBar;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Model;
  class ArrayView;
  class Delegate;
  friend class Model;
  friend class ArrayView;
  friend class Delegate;

  struct Line {
    Row values;
    QColor paper;
    std::vector<CellInfo> cells;
  };

  Column& add_column(const QString& text, int width, bool rownum);
  void reset_options();
  Line& line_at(int row);
  QVariant cell_value(int row, int col) const;
  QString display_text(int row, int col) const;
  bool set_cursor0(int row, bool dosel);
  void selection_changed();
  void refresh_row(int row);
  void refresh();
  void count_changed(int before);
  // Takes the row's controls out: borrowed ones back to the caller, owned ones deleted. The holders
  // go through the view (deleting an index widget directly leaves the view a stale pointer);
  // `row_going` says the model removes the row itself, holders included.
  void drop_cells(int row, bool row_going);
  void drop_cell(int row, int col, bool row_going);
  void store_ctrl_value(CellInfo& ci, int row, int col);
  int row_of_holder(const QWidget* w) const;
  void focus_changed(QWidget* old, QWidget* now);
  void select_range(int a, int b);
  void follow_marks(int row, const std::set<int>& before, int old_cursor);
  eArrayCtrl& set_colors(QColor& paper_slot, QColor& ink_slot, const QColor& paper, const QColor& ink);
  void raise(const std::function<void()>& f) { if (f) f(); }

  ArrayView* view_ = nullptr;
  Model* model_ = nullptr;
  Delegate* delegate_ = nullptr;
  std::vector<Line> rows_;
  std::set<int> sel_;
  std::vector<std::unique_ptr<Column>> columns_;
  int index_count_ = 0;
  int cursor_ = -1;
  int anchor_ = -1;
  int linecy_ = 0;
  int virtual_count_ = 0;
  int clickcolumn_ = -1;
  int clickrow_ = -1;
  QString rowname_;
  QColor gridcolor_;
  QColor evenpaper_, evenink_, oddpaper_, oddink_;
  QColor selpaper_nofocus_, selink_nofocus_, selpaper_focus_, selink_focus_;
  bool multiselect_ = false;
  bool readonly_ = false;
  bool horzgrid_ = true;
  bool vertgrid_ = true;
  bool header_ = true;
  QMetaObject::Connection focus_connection_;
};

}  // namespace Upp
