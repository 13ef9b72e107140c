#pragma once
// What the list pages share: a list table of "active" shown in a list, edited in memory with Add,
// Modify, Remove and Remove All, and written back whole on save; and the entry dialogs' base with
// its cancelled flag.

#include "pages/e_config.h"

#include <QDialog>
#include <QPushButton>

#include <string>
#include <vector>

class frm_network;
class radio_t;

namespace Upp {
class eArrayCtrl;
}

using list_row = std::vector<std::string>;

class e_config_advanced_list : public e_config {
 public:
  ~e_config_advanced_list() override;
  // Reads the table row by row, each cell by its key, so every stored text comes back whole.
  void load() override;
  // Deletes the stored rows from the last, then appends each list row with its cells in column order.
  bool save(std::string& errors) override;
  // The row key an append would get; row 0 without "active", the null marker for an unreadable count.
  std::string next_row_key() const;

  void add_handler();
  void modify_handler();
  void remove_handler();
  void remove_all_handler();

  int row_count() const;
  list_row row(int i) const;
  void add_row(const list_row& cells);

  frm_network* network;
  radio_t* radio;
  Upp::eArrayCtrl* list = nullptr;
  QPushButton* add = nullptr;
  QPushButton* modify = nullptr;
  QPushButton* remove = nullptr;
  QPushButton* remove_all = nullptr;

 protected:
  // columns: the store's column names in cell order; captions: the list's column captions (as
  // many, unless the page converts between the two forms below).
  e_config_advanced_list(frm_network* network, radio_t* radio, const std::string& name, std::string table,
                         std::vector<std::string> columns, const std::vector<const char*>& captions);
  // Runs one entry dialog over cells (empty for Add): created, run modally, read and deleted here;
  // false when it was cancelled.
  virtual bool edit_entry(list_row& cells) = 0;
  // Whether cells may not stand beside the list's rows; editing is the row being modified, -1 on Add.
  virtual bool duplicate(const list_row& cells, int editing) const = 0;
  // The list cells of a stored row, and the stored cells of a list row (a page may show a code by
  // its name or rebuild a derived cell).
  virtual list_row shown_cells(const list_row& stored) const { return stored; }
  virtual list_row stored_cells(const list_row& shown) const { return shown; }
  void resizeEvent(QResizeEvent* e) override;

  std::string table_;
  std::vector<std::string> columns_;
  int list_columns_;
};

// An entry dialog: Cancel, the close box and Escape share the cancel handler.
class frm_config_entry : public QDialog {
 public:
  bool cancelled = false;
  QPushButton btn_cancel;
  QPushButton btn_ok;

 protected:
  frm_config_entry();
  // OK: a dialog with checks runs them first and stays open on a failure.
  virtual bool check() { return true; }
  virtual void cancel_handler() {}
  // Places Cancel and OK at y, each w wide, centred on the dialog's middle, and sizes the dialog
  // to its children plus dx and dy.
  void place_buttons(int y, int w, int dx, int dy);
  // Escape and the close box come here too.
  void reject() override;

 private:
  void ok_handler();
  void cancel();
};

// An information box with one OK button.
void list_prompt(QWidget* parent, const char* text);
