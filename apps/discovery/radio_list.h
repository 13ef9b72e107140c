#pragma once
// The radio list: one row per radio heard, twelve columns, the row's radio_t in the hidden last
// one. The model keeps its rows in display order (it sorts them itself), so the view's row index
// is the list's row index and rows hidden by the model filter keep their place.
#include <QAbstractTableModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "radio/eradiodetails.h"

// A listed radio; it owns its record.
struct radio_t {
  std::unique_ptr<orvane::eradiodetails> details;
  explicit radio_t(std::unique_ptr<orvane::eradiodetails> d) : details(std::move(d)) {}
};

// Guards every read of a row's radio_t (taken for lookups only, never across a dialog).
extern std::mutex radio_list_lock;
// No model is ticked in the Model Filter: every row is shown.
extern bool all_models;

inline constexpr int kDataColumns = 11;
inline constexpr int kRadioColumn = 11;  // hidden: the row's radio_t

// Sort codes of "sort_mode": 0 unsorted, 1 ascending, 2 descending.
enum sort_mode_t : int { sort_none = 0, sort_ascending = 1, sort_descending = 2 };

class radio_list_model : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct row_t {
    std::array<std::string, kDataColumns> cells;
    std::unique_ptr<radio_t> radio;
    bool pending = false;  // drawn yellow
    bool hidden = false;   // by the model filter
  };

  static const std::array<const char*, kDataColumns> titles;
  static const std::array<int, kDataColumns> default_widths;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  void sort(int column, Qt::SortOrder order) override;

  int append(std::array<std::string, kDataColumns> cells, std::unique_ptr<radio_t> radio);
  void set_cells(int row, std::array<std::string, kDataColumns> cells);
  void remove(int row);
  void clear();
  int find(const radio_t* radio) const;
  // Re-sorts by the current sort column (none: nothing moves).
  void resort();
  int sort_column() const { return sort_column_; }
  int sort_mode() const { return sort_mode_; }

  const row_t& row(int r) const { return rows_[static_cast<size_t>(r)]; }
  row_t& row(int r) { return rows_[static_cast<size_t>(r)]; }
  int size() const { return static_cast<int>(rows_.size()); }
  void set_pending(int row, bool on);

  // Runs after the user committed an edit of an address cell.
  std::function<void(int row)> WhenEdited;

  QColor even_color{224, 224, 224};
  QColor odd_color{255, 255, 255};
  QColor pending_color{255, 255, 0};

 private:
  std::vector<row_t> rows_;
  int sort_column_ = -1;
  int sort_mode_ = sort_none;
};

// Editors of the address cells: EditStringNotNull, so an emptied cell is refused.
class radio_cell_delegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
