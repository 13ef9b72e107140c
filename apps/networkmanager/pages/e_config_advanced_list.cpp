/*
 * Edits one table of the active configuration as a list in memory and writes it back whole. load
 * reads the stored rows into the list, the button handlers change only the list, and save replaces
 * the stored rows with the listed ones. Derived pages supply the dialog, the duplicate test and,
 * through shown_cells and stored_cells, the conversion at the two borders. frm_config_entry is the
 * base of those dialogs: OK must pass the checks, the other ways out go through cancel, and the
 * cancelled flag records which it was.
 */
#include "pages/e_config_advanced_list.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "model/radio.h"
#include "pages/page_common.h"
#include "shell/prompts.h"

#include <algorithm>
#include <memory>

namespace {

// False for a null radio as well, so it is guard enough before radio->config is touched.
bool active(radio_t* radio) { return radio && radio->config.exists(CFG_DB_ACTIVE); }

// Cells put in by add_row are byte arrays and come back byte for byte, even where they are not
// valid UTF-8. Other values are converted to UTF-8 text.
std::string cell_text(const QVariant& v) {
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  return v.toString().toUtf8().toStdString();
}

}  // namespace

e_config_advanced_list::e_config_advanced_list(frm_network* n, radio_t* r, const std::string& page_name,
                                               std::string table, std::vector<std::string> columns,
                                               const std::vector<const char*>& captions)
    : network(n),
      radio(r),
      table_(std::move(table)),
      columns_(std::move(columns)),
      list_columns_(static_cast<int>(captions.size())) {
  name = page_name;
  list = new Upp::eArrayCtrl(this);
  add = new QPushButton(this);
  modify = new QPushButton(this);
  remove = new QPushButton(this);
  remove_all = new QPushButton(this);
  for (const char* c : captions) list->AddColumn(c, 0);
  add->setText("Add");
  modify->setText("Modify");
  remove->setText("Remove");
  remove_all->setText("Remove All");
  connect(add, &QPushButton::clicked, this, [this] { add_handler(); });
  connect(modify, &QPushButton::clicked, this, [this] { modify_handler(); });
  list->WhenLeftDouble = [this] { modify_handler(); };
  connect(remove, &QPushButton::clicked, this, [this] { remove_handler(); });
  connect(remove_all, &QPushButton::clicked, this, [this] { remove_all_handler(); });

  // One width for all four, taken from "Remove All". With w = 80 the offsets are -95, -5, 5 and
  // 95, which leaves a gap of 10 between neighbours and mirrors the pairs about the middle.
  const int w = Upp::label_ctrl_width(*remove_all, -1, 0);
  Upp::place_ctrl(add, 9, -15 - w, 0, w, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(modify, 9, -5, 0, w, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(remove, 10, 5, 0, w, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(remove_all, 10, 15 + w, 0, w, PAGE_ROW_HEIGHT);
}

e_config_advanced_list::~e_config_advanced_list() = default;

void e_config_advanced_list::resizeEvent(QResizeEvent* e) {
  e_config::resizeEvent(e);
  // The lower 35 are kept for the buttons. A page lower than that gets a list of height 0, not a
  // negative one.
  list->setGeometry(0, 0, width(), std::max(0, height() - 35));
}

int e_config_advanced_list::row_count() const { return list->GetCount(); }

list_row e_config_advanced_list::row(int i) const {
  list_row out;
  for (int c = 0; c < list_columns_; ++c) out.push_back(cell_text(list->GetColumn(i, c)));
  return out;
}

void e_config_advanced_list::add_row(const list_row& cells) {
  Upp::eArrayCtrl::Row values;
  // The explicit length keeps zero bytes inside a cell, where a plain C string would end.
  for (const std::string& c : cells) values.push_back(QByteArray(c.data(), static_cast<qsizetype>(c.size())));
  list->Add(values);
}

void e_config_advanced_list::load() {
  // Cleared before the test, so without an active configuration the list ends up empty instead of
  // showing earlier rows.
  list->Clear();
  if (!active(radio)) return;
  const int n = radio->config.rows(CFG_DB_ACTIVE, table_);
  for (int i = 0; i < n; ++i) {
    const std::string key = orvane::str_format("%s_%i", table_.c_str(), i);
    list_row cells;
    for (const std::string& c : columns_) cells.push_back(radio->config.get(CFG_DB_ACTIVE, key + "_" + c));
    add_row(shown_cells(cells));
  }
}

std::string e_config_advanced_list::next_row_key() const {
  int n = 0;
  if (active(radio)) n = radio->config.rows(CFG_DB_ACTIVE, table_);
  if (n < 0) return MAGIC_NULL;
  return orvane::str_format("%s_%i", table_.c_str(), n);
}

bool e_config_advanced_list::save(std::string& errors) {
  page_writer w(radio, this);
  if (active(radio)) {
    // With three rows this deletes 2, 1 and 0, so no row still to be deleted can change its
    // number. A negative count skips the loop, and a failed step ends it.
    for (int n = radio->config.rows(CFG_DB_ACTIVE, table_); n > 0 && w.ok();) {
      --n;
      w.step([&] { return active(radio) && radio->config.delrow(CFG_DB_ACTIVE, orvane::str_format("%s_%i", table_.c_str(), n)); });
    }
  }
  for (int i = 0; i < row_count() && w.ok(); ++i) {
    // stored_cells must return at least as many cells as columns_ has names, because cells[c]
    // below is indexed by stored column.
    const list_row cells = stored_cells(row(i));
    // Asked again for each row, because the count grows with each append: on an emptied table the
    // first row gets number 0, the next 1. The row is added before its cells are set.
    const std::string key = next_row_key();
    w.step([&] { return active(radio) && radio->config.addrow(CFG_DB_ACTIVE, key); });
    for (size_t c = 0; c < columns_.size() && w.ok(); ++c)
      w.step([&] { return active(radio) && radio->config.set(CFG_DB_ACTIVE, key + "_" + columns_[c], cells[c]); });
  }
  return w.finish(errors);
}

void e_config_advanced_list::add_handler() {
  list_row cells;
  if (!edit_entry(cells)) return;
  // The dialog has already closed by now. A duplicate therefore ends the Add, and the list stays
  // as it was.
  if (duplicate(cells, -1)) {
    list_prompt(this, "The entry already exists(1)");
    return;
  }
  add_row(cells);
}

void e_config_advanced_list::modify_handler() {
  if (row_count() == 0 || list->GetCursor() < 0) return;
  // The row is fixed before the dialog runs and its cells are edited as a copy, so a cancel or a
  // duplicate leaves the list untouched.
  const int c = list->GetCursor();
  list_row cells = row(c);
  if (!edit_entry(cells)) return;
  if (duplicate(cells, c)) {
    list_prompt(this, "The entry already exists(2)");
    return;
  }
  for (size_t i = 0; i < cells.size(); ++i)
    list->Set(c, static_cast<int>(i), QByteArray(cells[i].data(), static_cast<qsizetype>(cells[i].size())));
}

void e_config_advanced_list::remove_handler() {
  if (row_count() > 0) list->RemoveSelection();
}

void e_config_advanced_list::remove_all_handler() { list->Clear(); }

frm_config_entry::frm_config_entry() {
  nm_dialogs::button_init(btn_cancel, this, "Cancel");
  nm_dialogs::button_init(btn_ok, this, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_handler(); });
}

void frm_config_entry::place_buttons(int y, int w, int dx, int dy) {
  // The buttons are centred on the final width, so the rest decides it first.
  btn_cancel.setGeometry(0, 0, 0, 0);
  btn_ok.setGeometry(0, 0, 0, 0);
  // Room for the widest child or for both buttons, whichever is more: w = 80 and dx = 10 need at
  // least 160 + 10 + 20 = 190.
  const int width = std::max(Upp::children_extent(this, 0, 0, dx, 0).width(), 2 * w + 10 + 2 * dx);
  resize(width, y + PAGE_ROW_HEIGHT + dy);
  Upp::place_ctrl(&btn_cancel, 4, -5, y, w, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(&btn_ok, 5, 5, y, w, PAGE_ROW_HEIGHT);
  setGeometry(0, 0, width, Upp::children_extent(this, 0, 0, dx, dy).height());
}

void frm_config_entry::ok_handler() {
  // An edit whose bytes are not known stays in the dialog to be retyped.
  if (page_unshown_prompt(*this) || !check()) return;
  // Reset here because an earlier cancel of the same dialog object would have left it true.
  cancelled = false;
  accept();
}

void frm_config_entry::cancel() {
  cancel_handler();
  cancelled = true;
  // Named with its class because reject() is overridden to call cancel(); a plain call would
  // recurse without end.
  QDialog::reject();
}

void frm_config_entry::reject() { cancel(); }

void list_prompt(QWidget* parent, const char* text) { orvane::shell::prompt_ok(parent, "", text); }
