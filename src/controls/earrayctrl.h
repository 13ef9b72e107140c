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
//   cells     SetCtrl, SetCtrl0, CreateCtrl, GetCtrl, SyncLineCtrls, RowMaker
//   cursor    GetCursor, IsCursor, SetCursor, KillCursor, CancelCursor, ClearSelection, Select,
//             IsSelected, GetSelectCount, ScrollTo, ScrollInto, GetScroll, Layout, Accept, Reject
//   input     LeftDown, LeftDouble, RightDown, Key (also the entries for row controls that pass
//             their clicks on)
//   events    WhenSel, WhenSelection, WhenKillCursor, WhenLeftDouble, WhenBar,
//             WhenAction, WhenScroll
// and the rest of the original control's behaviour: in-place editing with per-column editors
// (StartEdit, AcceptRow, CancelEdit, Enter/Escape/Tab, focus leaving accepts), the edit bar and
// its keys (StdBar), the removal prompt, text/QTF/CSV export and the clipboard, separator rows,
// enabled and visible lines, header-click sorting (ColumnSort with sAC_ColumnSort), the typed
// character search, the pop-up for cut-off cells, drag and drop of rows, modify tracking,
// and row helpers (AddIndex, Find, FindSetCursor, GetKey, ReadRow, SetCount, Insert, Swap).

#include "controls/econvert.h"
#include "controls/edisplay.h"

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
#include <unordered_set>
#include <vector>

class QHeaderView;
class QMenu;
class QMimeData;
class QTableView;
class QTimer;

namespace Upp {

class eArrayOption;

// Order of two values: true when a comes first.
class ValueOrder {
 public:
  virtual ~ValueOrder() = default;
  virtual bool operator()(const QVariant& a, const QVariant& b) const = 0;
};

// A value through a printf-style pattern: every conversion takes the value (integers, reals or
// text by the conversion letter); "%%" is a percent sign. Numbers in the C locale.
QString FormatValue(const char* fmt, const QVariant& v);

// The standard value order: Null first, then numbers by value, then texts (case-insensitive,
// ties by exact text), then other values by their text.
int StdValueCompare(const QVariant& a, const QVariant& b);
class StdValueOrder : public ValueOrder {
 public:
  bool operator()(const QVariant& a, const QVariant& b) const override { return StdValueCompare(a, b) < 0; }
};

// The column-sort predicate: a value order or a compare function, optionally reversed.
class sAC_ColumnSort : public ValueOrder {
 public:
  bool descending = false;
  const ValueOrder* order = nullptr;                            // used when cmp is empty
  std::function<int(const QVariant&, const QVariant&)> cmp;     // negative: a first
  bool operator()(const QVariant& a, const QVariant& b) const override;
  int Compare(const QVariant& a, const QVariant& b) const;
};

// A drop offered to the control: asked first (IsPaste false), then done (IsPaste true).
class PasteClip {
 public:
  PasteClip(const QMimeData* data, Qt::DropAction action, bool paste)
      : data_(data), action_(action), paste_(paste) {}
  bool IsPaste() const { return paste_; }
  bool IsAvailable(const QString& format) const;
  // Takes the drop; true when it is to be done now.
  bool Accept() { accepted_ = true; return paste_; }
  bool Accept(const QString& format) { return IsAvailable(format) && Accept(); }
  void Reject() { accepted_ = false; }
  bool IsAccepted() const { return accepted_; }
  Qt::DropAction GetAction() const { return action_; }
  void SetAction(Qt::DropAction a) { action_ = a; }
  const QMimeData* Data() const { return data_; }

 private:
  const QMimeData* data_;
  Qt::DropAction action_;
  bool paste_;
  bool accepted_ = false;
};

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
    Column& NoEdit() { edit_ = false; editor_ = nullptr; return *this; }
    // The column shows the converter's Format of its value; the converter stays the caller's.
    Column& SetConvert(const Convert& c);
    int GetIndex() const { return index_; }
    bool IsEditable() const { return edit_; }
    HeaderColumn& HeaderTab() { return header_; }
    // The in-place editor of the column (the caller's); it edits the index value of the row.
    Column& Edit(QWidget& editor);
    QWidget* GetEdit() const { return edit_ ? editor_.data() : nullptr; }
    // Per-row cell controls made by a factory, owned by the list, holding the cell's value.
    Column& Ctrls(std::function<void(int row, std::unique_ptr<QWidget>& ctrl)> factory);
    Column& With(std::function<void(std::unique_ptr<QWidget>& ctrl)> factory);
    template <class T>
    Column& Ctrls() {
      return Ctrls([](int, std::unique_ptr<QWidget>& c) { c = std::make_unique<T>(); });
    }
    // Without a converter: the value shown through a printf-style pattern ("%s", "%5.1f dB", ...).
    Column& SetFormat(const char* fmt);
    // The display painting the column's converted values; it stays the caller's.
    Column& SetDisplay(const Display& d);
    const Display& GetDisplay() const { return display_ ? *display_ : StdDisplay(); }
    // A header click sorts by the column: standard value order, a value order or a compare.
    Column& Sorting();
    Column& Sorting(const ValueOrder& order);
    Column& SortingBy(std::function<int(const QVariant&, const QVariant&)> cmp);
    Column& NoSorting();
    bool IsSorting() const { return sortable_; }
    // Sorts the list by this column now and marks it in the header.
    Column& SortDefault(bool descending = false);
    // Value given to this column's index in a row inserted by the edit bar.
    Column& InsertValue(const QVariant& v) { insert_value_ = v; return *this; }

   private:
    friend class eArrayCtrl;
    eArrayCtrl* owner_ = nullptr;
    HeaderColumn header_;
    int width_ = 0;
    int index_ = -1;  // -1: the row-number column
    const Convert* convert_ = nullptr;
    bool edit_ = true;
    QPointer<QWidget> editor_;
    std::function<void(int, std::unique_ptr<QWidget>&)> factory_;
    const Display* display_ = nullptr;
    std::string format_;
    bool sortable_ = false;
    const ValueOrder* order_ = nullptr;
    std::function<int(const QVariant&, const QVariant&)> cmp_;
    QVariant insert_value_;
  };

  // Holder of a per-cell control inside the view; a click in it moves the cursor to its row.
  class CellCtrl : public QWidget {
   public:
    CellCtrl(eArrayCtrl& owner, QWidget* ctrl);
    QWidget* ctrl() const { return ctrl_; }
    // Hands a borrowed control back out of the holder before the holder goes, to the parent it had
    // when it came in (none: it becomes a window of its own again, hidden).
    void release();
    unsigned pass = 0;  // the last placing pass that found its row in view

   protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

   private:
    void fit();
    eArrayCtrl& owner_;
    QPointer<QWidget> ctrl_;
    QPointer<QWidget> home_;
  };

  // Per-cell record: a plain value, or an owned or borrowed control bound to the cell.
  struct CellInfo {
    QPointer<QWidget> ctrl;
    QPointer<CellCtrl> holder;
    bool owned = false;
    bool value = false;  // the control holds the cell's value
    const Display* display = nullptr;  // the cell's own display, else the column's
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
  // A value index without a column (holds a key or hidden data); returns its number.
  int AddIndex();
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

  // Edit bar options: which entries StdBar offers (and so which keys act).
  eArrayCtrl& Inserting(bool on = true) { inserting_ = on; return *this; }
  eArrayCtrl& NoInserting() { return Inserting(false); }
  eArrayCtrl& Appending(bool on = true) { appending_ = on; return *this; }
  eArrayCtrl& Removing(bool on = true) { removing_ = on; return *this; }
  eArrayCtrl& NoRemoving() { return Removing(false); }
  eArrayCtrl& Duplicating(bool on = true) { duplicating_ = on; return *this; }
  eArrayCtrl& Moving(bool on = true) { moving_ = on; return *this; }
  // "Insert %s before" and "Insert %s after" instead of "Insert %s" (or after, then before).
  eArrayCtrl& BeforeAfterInserting() { inserting_ = true; bains_ = 1; return *this; }
  eArrayCtrl& AfterBeforeInserting() { inserting_ = true; bains_ = 2; return *this; }
  eArrayCtrl& AskRemove(bool on = true) { askremove_ = on; return *this; }
  eArrayCtrl& NoAskRemove() { return AskRemove(false); }
  bool IsInserting() const { return inserting_; }
  bool IsAppending() const { return appending_; }
  bool IsRemoving() const { return removing_; }
  bool IsDuplicating() const { return duplicating_; }
  bool IsMoving() const { return moving_; }
  bool IsAskRemove() const { return askremove_; }
  // Ctrl+C copies the marked rows with the header.
  eArrayCtrl& Clipboard(bool on = true) { clipboard_ = on; return *this; }
  // The pop-up showing a cut-off cell whole under the mouse.
  eArrayCtrl& PopUpEx(bool on = true);
  eArrayCtrl& NoPopUpEx() { return PopUpEx(false); }
  // Every column sorts on a header click.
  eArrayCtrl& AllSorting();
  // The typed-character search looks in the sort column instead of the first column.
  eArrayCtrl& ColumnSortFindKey(bool on = true) { columnsortfindkey_ = on; return *this; }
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
  static QVariant ArrayValue(const QByteArray& b) { return b; }
  // Stores one value of a row (a bound cell control takes it too), repaints, fires WhenAction.
  void Set(int row, int index, const QVariant& v);
  // Replaces the row's values in index order; row == GetCount() appends.
  void SetRow(int row, const Row& values);
  QVariant Get(int row, int index) const;
  // The cursor row's value of an index (Null without a cursor), and setting it.
  QVariant Get(int index) const { return cursor_ >= 0 ? Get(cursor_, index) : QVariant(); }
  void Set(int index, const QVariant& v) { if (cursor_ >= 0) Set(cursor_, index, v); }
  // Index 0 of the cursor row.
  QVariant GetKey() const { return Get(0); }
  // Every index value of a row.
  Row ReadRow(int row) const;
  // Stored rows cut or padded with empty rows to n.
  void SetCount(int n);
  // The first row from `from` on whose index ii holds v; -1 when none.
  int Find(const QVariant& v, int ii = 0, int from = 0) const;
  bool FindSetCursor(const QVariant& v, int ii = 0, int from = 0);
  // The value the column shows for the row: its index's value or the row number.
  QVariant GetColumn(int row, int col) const;
  void Clear();
  // Clear, then no columns, no row maker and the default options and row height; the eight
  // colours stay.
  void Reset();
  void Remove(int row);
  // Drops the cursor, then removes from the last row up the former cursor row and, in a
  // multi-selection list, every marked row. Asks nothing.
  void RemoveSelection();
  void SetVirtualCount(int n);
  int GetVirtualCount() const { return virtual_count_; }
  // Reorders the stored rows, their marks, colours and cell controls; the cursor stays on its row.
  void Sort(const Order& order);
  // Sorts by the values of one index with a compare function (negative: a first).
  void Sort(int index, std::function<int(const QVariant&, const QVariant&)> cmp);

  // A stored row put in at i (the rows from i move down with their marks and controls).
  void Insert(int i);
  void Insert(int i, const Row& values);
  void Swap(int i, int j);
  void SwapUp(int i) { Swap(i, i - 1); }
  void SwapDown(int i) { Swap(i, i + 1); }
  // Moves the given stored rows (kept in their order) to stand before row `to`.
  void MoveRows(std::vector<int> rows, int to);
  // Row of half the standard height painted by the separator display, disabled.
  void AddSeparator();
  void EnableLine(int row, bool on = true);
  void DisableLine(int row) { EnableLine(row, false); }
  bool IsLineEnabled(int row) const;
  void ShowLine(int row, bool on = true);
  void HideLine(int row) { ShowLine(row, false); }
  bool IsLineVisible(int row) const;
  // Height of one row; 0 or less restores the list's row height.
  void SetLineCy(int row, int cy);
  int GetLineCy(int row) const;
  // The display of one cell (the caller's), instead of its column's.
  void SetDisplay(int row, int col, const Display& d);
  const Display& GetDisplay(int row, int col) const;
  // The column's value after its converter, as painted and exported.
  QVariant GetConvertedColumn(int row, int col) const;

  // Header-click sorting: one sort column, ascending or descending, stable.
  void ColumnSort(int col, const ValueOrder& order);
  void ColumnSort(int col, std::function<int(const QVariant&, const QVariant&)> cmp);
  void SetSortColumn(int col, bool descending = false);
  // A click on the sort column reverses it; on another column sorts ascending by it.
  void ToggleSortColumn(int col);
  void DoColumnSort();
  void ClearSortColumn();
  int GetSortColumn() const { return sortcolumn_; }
  bool IsSortDescending() const { return sortdescending_; }
  // The next row after the cursor (wrapping) whose search column starts with c; -1 when none.
  int FindKey(QChar c) const;

  // Text of the rows (only the marked ones with sel), cells through format; a null hdrtab leaves
  // the header out.
  QString AsText(const std::function<QString(const QVariant&)>& format, bool sel = false, const char* tab = "\t",
                 const char* row = "\r\n", const char* hdrtab = "\t", const char* hdrrow = "\r\n") const;
  void SetClipboard(bool sel = false, bool hdr = true) const;
  QString AsQtf(bool sel = false, bool hdr = true) const;
  QString AsCsv(bool sel = false, int sep = ';', bool hdr = true) const;

  // In-place editing of the cursor row by the columns' editors.
  bool IsEditing() const;  // some column has an editor
  bool IsEdit() const { return editrow_ >= 0; }
  // The row in edit was put in by the edit bar (cancelling removes it).
  bool IsInsert() const { return IsEdit() && insertmode_; }
  int GetEditColumn() const { return editcol_; }
  // Puts the editors over the cursor row, loaded with its values; the focus goes to column col's
  // editor (the first one when it has none).
  bool StartEdit(int col = -1);
  // Accepts the editors, asks WhenAcceptRow, writes the values back; false keeps the edit.
  bool AcceptRow();
  // Drops the editors without writing; a row the edit bar put in goes again.
  void CancelEdit();

  // The edit bar: its entries for the options set, on the menu of WhenBar (StdBar by default).
  void StdBar(QMenu& menu);
  void DoInsertBefore();
  void DoInsertAfter();
  void DoAppend();
  void DoDuplicate();
  void DoEdit() { StartEdit(); }
  // Asks "Do you really want to delete the selected %s ?" (with AskRemove), then removes.
  void DoRemove();
  void DoSwapUp();
  void DoSwapDown();
  void DoSelectAll();

  // Drag and drop. The clip of a drag from this list (its marked rows, or the cursor row).
  std::unique_ptr<QMimeData> InternalClip(const char* name) const;
  // Takes a drop of an internal clip of that name.
  static bool AcceptInternal(PasteClip& d, const char* name);
  static const eArrayCtrl* GetInternalSource(const PasteClip& d);
  // Rows of the source's internal clip put in before `line`: moved inside this list (with their
  // controls), else copied; the rows dropped become the marked rows and the cursor.
  void InsertDrop(int line, PasteClip& d);
  void InsertDrop(int line, const std::vector<Row>& rows, PasteClip& d);
  Qt::DropAction DoDragAndDrop(std::unique_ptr<QMimeData> data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);
  bool IsDragAndDropSource() const { return dragsource_; }
  // Drop mark: the row (or row and column) or the insert line the drop would go to; -1 when none.
  int GetDropLine() const { return dropline_; }
  int GetDropColumn() const { return dropcol_; }
  bool IsDropInsert() const { return dropinsert_; }
  // Offers a drop at p (this control's coordinates) to WhenDropCell, WhenDropLine,
  // WhenDropInsert and WhenDrop in that order; true when one took it.
  bool DragAndDrop(QPoint p, PasteClip& d);
  // While a drag hovers near the top or bottom edge: scrolls by one row.
  void DragRepeat(QPoint p);
  void DragLeave();
  // Ends a mouse drag, the drop mark and the pop-up (as when a menu opens over the list).
  void CancelMode();

  // Modify tracking: set by the user's edits, cleared by ClearModify.
  bool IsModified() const { return modified_; }
  void SetModify() { modified_ = true; }
  void ClearModify();

  // Cell shown by the info pop-up, (-1, -1) when none is shown.
  QPoint GetInfoPopupCell() const;
  const QWidget* GetInfoPopup() const;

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
  // Rows whose controls are made when first needed: while a maker is set, every row added waits
  // without controls until it is in view when the list places its cells (after the running event,
  // or on a scroll, resize or Layout) or GetCtrl, SetCtrl0, Accept or SyncLineCtrls asks for it;
  // then the maker runs once for it, with the row's index of that moment, and sets its controls.
  // Until then Get gives the row's stored values. The maker must not add, remove or move rows.
  // Rows added without a maker are made at once, as always.
  eArrayCtrl& RowMaker(std::function<void(int row)> maker);
  bool IsRowMade(int row) const;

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
  bool IsSelection() const { return !sel_.empty(); }
  // Marked, or, with no row marked, the cursor row.
  bool IsSel(int row) const { return sel_.empty() ? row == cursor_ && row >= 0 : IsSelected(row); }
  void GoBegin() { SetCursor(step_to_line(0, 1)); }
  void GoEnd() { SetCursor(step_to_line(GetCount() - 1, -1)); }
  void ScrollIntoCursor() { ScrollInto(cursor_); }
  // The cursor follows the mouse over the rows.
  eArrayCtrl& MouseMoveCursor(bool on = true) { mousemovecursor_ = on; return *this; }
  bool IsMouseMoveCursor() const { return mousemovecursor_; }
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
  bool Key(int key, Qt::KeyboardModifiers flags, const QString& text = QString());
  void MouseMove(QPoint p, Qt::MouseButtons buttons);
  void MouseLeave();
  void LeftDrag(QPoint p);
  int GetClickColumn() const { return clickcolumn_; }
  int GetClickRow() const { return clickrow_; }
  int RowAt(QPoint p) const;

  QTableView& View() const;
  QHeaderView& HeaderObject() const;

  std::function<void()> WhenSel;
  std::function<void()> WhenSelection;
  std::function<void()> WhenKillCursor;
  std::function<void()> WhenLeftDouble;
  std::function<void()> WhenAction;
  std::function<void()> WhenScroll;
  std::function<void(QMenu&)> WhenBar;  // StdBar unless set
  std::function<void()> WhenLeftClick;
  std::function<void()> WhenEnterKey;
  std::function<void()> WhenStartEdit;
  std::function<bool()> WhenAcceptRow;  // may refuse the row edit
  std::function<void()> WhenUpdateRow;
  std::function<void()> WhenAcceptEdit;
  std::function<void()> WhenArrayAction;  // the user changed the rows (edit bar, edit, drop)
  std::function<void()> WhenCtrlsAction;  // a cell control or editor changed its value
  std::function<void()> WhenColumnSorted;
  std::function<void()> WhenHeaderLayout;  // the user changed the column widths
  std::function<void()> WhenDrag;
  std::function<void(int row, int col, PasteClip&)> WhenDropCell;
  std::function<void(int line, PasteClip&)> WhenDropInsert;
  std::function<void(int row, PasteClip&)> WhenDropLine;
  std::function<void(PasteClip&)> WhenDrop;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Model;
  class ArrayView;
  class Delegate;
  class InfoPopup;
  class EditFilter;
  friend class Model;
  friend class ArrayView;
  friend class Delegate;
  friend class InfoPopup;
  friend class EditFilter;
  friend class eArrayOption;

  struct Line {
    Row values;
    QColor paper;
    std::vector<CellInfo> cells;
    bool enabled = true;
    bool visible = true;
    bool waiting = false;  // its maker has not run yet
    int cy = 0;  // 0: the list's row height
  };

  Column& add_column(const QString& text, int width, bool rownum);
  void reset_options();
  void release_columns();
  Line& line_at(int row);
  QVariant cell_value(int row, int col) const;
  QString display_text(int row, int col) const;
  bool set_cursor0(int row, bool dosel);
  void selection_changed();
  void refresh_row(int row);
  void refresh();
  void count_changed(int before);
  // Takes the row's controls out: borrowed ones back to the caller, owned ones deleted; the
  // holders go once the running event is done.
  void drop_cells(int row);
  void drop_all_cells();
  void drop_cell(int row, int col);
  void store_ctrl_value(CellInfo& ci, int row, int col);
  int row_of_holder(const QWidget* w) const;
  // Puts the holders of the rows in view into the viewport and takes the others out to the stash,
  // so that a change costs the same however many rows the list holds.
  void place_cells();
  void focus_changed(QWidget* old, QWidget* now);
  void select_range(int a, int b);
  void follow_marks(int row, const std::set<int>& before, int old_cursor);
  eArrayCtrl& set_colors(QColor& paper_slot, QColor& ink_slot, const QColor& paper, const QColor& ink);
  void raise(const std::function<void()>& f) { if (f) f(); }
  // Rows in their new order: perm[i] is the former index of the row now at i (stored rows).
  void reorder(const std::vector<int>& perm);
  void make_ctrls(int row);
  void make_row(int row);
  void queue_place();
  bool line_ok(int row) const;
  int step_to_line(int row, int dir) const;
  void edit_geometry();
  void end_edit();
  bool edit_key(QWidget* editor, int key, Qt::KeyboardModifiers mods);
  void column_clicked(int col);
  void sync_sort_mark();
  void sync_info(QPoint p);
  void hide_info();
  void set_drop(int line, int col, bool insert);
  // The rows dropped at first..first+n-1 become the marks and the cursor.
  void mark_dropped(int first, int n);
  bool scan_bar_key(int key, Qt::KeyboardModifiers flags);
  void insert_for_edit(int i, const Row& values);
  void attach_option(eArrayOption* o);
  void detach_option(eArrayOption* o);
  void display_gone(const Display* d);
  int cell_col_at(QPoint p) const;
  void watch_ctrl(QWidget* w);
  void header_resized(int col, int old_size, int new_size);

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
  bool inserting_ = false, appending_ = false, removing_ = false, duplicating_ = false, moving_ = false;
  int bains_ = 0;  // 0: one insert entry; 1: before, after; 2: after, before
  bool askremove_ = true;
  bool clipboard_ = false;
  bool popupex_ = true;
  bool columnsortfindkey_ = false;
  bool mousemovecursor_ = false;
  bool allsorting_ = false;
  bool laying_out_ = false;  // our own section sizes, not the user's
  bool modified_ = false;
  int sortcolumn_ = -1;
  bool sortdescending_ = false;
  sAC_ColumnSort sort_;
  int editrow_ = -1;
  int editcol_ = -1;
  bool insertmode_ = false;
  EditFilter* editfilter_ = nullptr;
  InfoPopup* info_ = nullptr;
  QPoint info_cell_{-1, -1};
  QPoint press_point_;
  bool pressed_ = false;
  bool dragsource_ = false;
  bool selfdrop_ = false;  // the running drag was dropped into this list
  int dropline_ = -1;
  int dropcol_ = -1;
  bool dropinsert_ = false;
  QPoint drag_point_;
  QTimer* drag_timer_ = nullptr;
  std::vector<eArrayOption*> options_;
  QMetaObject::Connection focus_connection_;
  QWidget* stash_ = nullptr;                // hidden parent of the holders of rows out of view
  std::vector<QPointer<CellCtrl>> placed_;  // holders in the viewport
  unsigned place_pass_ = 0;
  std::function<void(int)> row_maker_;
  bool making_rows_ = false;  // placing waits until the rows in view are made
  bool place_queued_ = false;
  // Controls bound to some cell (an entry may outlive its control: only a lookup is saved).
  std::unordered_set<const QWidget*> bound_;
};

}  // namespace Upp
