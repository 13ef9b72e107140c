/*
 * Holds the rows of the radio table and the editor for its address cells. Cells are plain UTF-8
 * strings kept beside the radio they describe, and sorting moves both together. A committed edit
 * goes from the delegate's setModelData to the model's setData, which stores the text, tells the
 * views and then calls WhenEdited. Appending or changing cells doesn't reorder the list; that
 * takes a call to resort.
 */
#include "radio_list.h"

#include <algorithm>

#include "controls/eedit.h"

std::mutex radio_list_lock;
bool all_models = true;

// The order here is the index order of row_t::cells, and is_address_column counts on IP Address,
// Netmask and Gateway being 3 to 5.
const std::array<const char*, kDataColumns> radio_list_model::titles = {
    "Serial#", "Wlan MAC(Peer)", "Ether MAC", "IP Address", "Netmask", "Gateway",
    "SSID",    "Mode",           "ID",        "Version",    "Model"};
const std::array<int, kDataColumns> radio_list_model::default_widths = {30, 55, 55, 55, 55, 55, 50, 50, 50, 55, 50};

namespace {
bool is_address_column(int c) { return c >= 3 && c <= 5; }
QString display(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
}  // namespace

int radio_list_model::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int radio_list_model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kDataColumns + 1; }

QVariant radio_list_model::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= size()) return {};
  const row_t& r = row(index.row());
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // The hidden radio column, 11, has no entry in cells, so it must not be used as an index
      // there.
      if (c < kDataColumns) return display(r.cells[static_cast<size_t>(c)]);
      return {};
    case Qt::BackgroundRole:
      if (r.pending) return pending_color;
      // The stripe follows the row's present position, not the radio, so it stays regular after a
      // sort.
      return index.row() % 2 == 0 ? even_color : odd_color;
    case Qt::ForegroundRole:
      return QColor(Qt::black);
    default:
      return {};
  }
}

QVariant radio_list_model::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal) return section < kDataColumns ? QString::fromLatin1(titles[static_cast<size_t>(section)]) : QString();
  return QString();  // the indicator column
}

Qt::ItemFlags radio_list_model::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (is_address_column(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool radio_list_model::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !is_address_column(index.column()) || index.row() >= size()) return false;
  row(index.row()).cells[static_cast<size_t>(index.column())] = value.toString().toStdString();
  emit dataChanged(index, index);
  // Called after the cell is stored and announced, so the handler reads the new text from the row.
  if (WhenEdited) WhenEdited(index.row());
  return true;
}

void radio_list_model::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kDataColumns) {
    // Turning sorting off leaves the rows in the order they have now; the order of arrival isn't
    // restored.
    sort_column_ = -1;
    sort_mode_ = sort_none;
    return;
  }
  sort_column_ = column;
  sort_mode_ = order == Qt::AscendingOrder ? sort_ascending : sort_descending;
  resort();
}

void radio_list_model::resort() {
  if (sort_column_ < 0 || sort_mode_ == sort_none) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Selections and other persistent indexes hold row numbers, which the sort makes stale. The
  // radio's address survives the move of its row, so it serves to find the new row number
  // afterwards.
  std::vector<const radio_t*> radio_before;
  radio_before.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& i : before) radio_before.push_back(row(i.row()).radio.get());
  const auto c = static_cast<size_t>(sort_column_);
  const bool asc = sort_mode_ == sort_ascending;
  // Compares bytes, not numbers: "10" sorts before "9". Descending swaps the operands instead of
  // negating the result, which keeps equal cells equal, as stable_sort requires, and leaves them
  // in their earlier order.
  std::stable_sort(rows_.begin(), rows_.end(), [c, asc](const row_t& a, const row_t& b) {
    return asc ? a.cells[c] < b.cells[c] : b.cells[c] < a.cells[c];
  });
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype k = 0; k < before.size(); ++k) after.push_back(index(find(radio_before[static_cast<size_t>(k)]), before[k].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The new row goes to the end whatever the sort column, and its index is returned; that index
// holds until the next resort or removal.
int radio_list_model::append(std::array<std::string, kDataColumns> cells, std::unique_ptr<radio_t> radio) {
  const int r = size();
  beginInsertRows({}, r, r);
  row_t nr;
  nr.cells = std::move(cells);
  nr.radio = std::move(radio);
  rows_.push_back(std::move(nr));
  endInsertRows();
  return r;
}

void radio_list_model::set_cells(int r, std::array<std::string, kDataColumns> cells) {
  if (r < 0 || r >= size()) return;
  row(r).cells = std::move(cells);
  emit dataChanged(index(r, 0), index(r, kDataColumns - 1));
}

void radio_list_model::remove(int r) {
  // An out-of-range row is ignored, so the -1 that find returns for an unlisted radio can be
  // passed straight in.
  if (r < 0 || r >= size()) return;
  beginRemoveRows({}, r, r);
  rows_.erase(rows_.begin() + r);
  endRemoveRows();
}

void radio_list_model::clear() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  endResetModel();
}

int radio_list_model::find(const radio_t* radio) const {
  for (int r = 0; r < size(); ++r)
    if (row(r).radio.get() == radio) return r;
  return -1;
}

void radio_list_model::set_pending(int r, bool on) {
  // Stops when the flag already has this value, so repeated calls cause no repaint.
  if (r < 0 || r >= size() || row(r).pending == on) return;
  row(r).pending = on;
  emit dataChanged(index(r, 0), index(r, kDataColumns - 1), {Qt::BackgroundRole});
}

QWidget* radio_cell_delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  // Without an editor the cell can't be edited; this is the same column test as in the model's
  // flags and setData.
  if (!is_address_column(index.column())) return nullptr;
  auto* e = new Upp::EditStringNotNull(parent);
  e->setFrame(false);
  return e;
}

void radio_cell_delegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* e = qobject_cast<Upp::EditField*>(editor)) e->SetData(index.data(Qt::EditRole));
}

void radio_cell_delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* e = qobject_cast<Upp::EditField*>(editor);
  if (e == nullptr) return;
  const QVariant v = e->GetData();
  // An emptied address cell is not taken; the cell keeps its text.
  if (Upp::IsError(v) || Upp::IsNull(v)) return;
  model->setData(index, v.toString(), Qt::EditRole);
}
