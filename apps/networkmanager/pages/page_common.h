#pragma once
// What every configuration page shares: the read rule and the write chain over the radio's
// "active" database, the text pair that writes an unedited value back byte for byte, the
// check-box group, typing limits and the row layout of the pages.

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QWidget;
class e_config;
struct page_baseline;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

// The key's text in "active"; the null marker when the radio has no "active" database.
std::string page_read(radio_t* radio, const std::string& key);
// A stored boolean: "true" in any letter case.
bool page_read_true(radio_t* radio, const std::string& key);
// The row count of a list table of "active"; 0 without "active".
int page_rows(radio_t* radio, const std::string& table);
inline const char* page_bool(bool on) { return on ? "true" : "false"; }
// "%s_%s": a device's key.
std::string page_device_key(const std::string& device, const std::string& key);

// The name of a field on its page: the text of the nearest label left of it on its row, else of
// the nearest one above it, without the closing colon; empty when it has no label.
std::string page_field_label(const QWidget& field);
// Whether a field under root that the user can see holds an edited text with a character that
// stands for bytes the field could not show (their bytes are not known), and its label.
bool page_unshown_field(const QWidget& root, std::string& label);
// The refusal of such a field, by its label.
std::string page_unshown_text(const std::string& label);
// A page's refusal of such a field; empty when none holds one.
std::string page_unshown_refusal(const QWidget& page);
// For a dialog's OK: prompts the refusal of such a field (the dialog stays open with the user's
// text) and says whether there was one.
bool page_unshown_prompt(QWidget& dialog);

// One save's writes: each runs only while every earlier one succeeded. The first refusal keeps
// the store's last-error text of that moment, which finish appends to the caller's errors.
// Given the page, a save that records the page's baseline writes nothing, and a real save skips
// the values the baseline holds (up to the first row operation, after which cells are new); a real
// save while the page holds an unshown edit (page_unshown_refusal) writes nothing and says so.
class page_writer {
 public:
  explicit page_writer(radio_t* radio, e_config* page = nullptr);
  // True while the page's baseline is being recorded: nothing reaches the store.
  bool recording() const;
  // True when a write of the value to the key would be skipped: the page's control still gives
  // what it gave after load.
  bool kept(const std::string& key, const std::string& value) const;
  // For a value that a save applies other than by a write of its own (a mode change, a daemon's
  // bridge modes): records it while recording, else kept.
  bool unchanged(const std::string& key, const std::string& value);
  // Every later write of this save goes to the store (after something rebuilt what it loaded).
  void write_all() { stepped_ = true; }
  // radio_t::db_set of the key while the chain holds.
  bool set(const std::string& key, const std::string& value);
  // Any other store step (row operations, list tables) while the chain holds.
  bool step(const std::function<bool()>& op);
  // A list table from its text: the empty text empties the table (an already missing one is no
  // failure), so an untouched empty list stays without rows.
  void list(const std::string& table, const std::string& column, const std::string& text,
            const std::string& separator);
  // The same for the items of ticked boxes, whose order the boxes set: a table that already holds
  // the same items, in any order, stays as it is.
  void ticked_list(const std::string& table, const std::string& column, const std::string& text,
                   const std::string& separator);
  // A WPA passphrase for the key, in the "H::" form; nothing when the key already holds it (in any
  // form, as loaded). Another one the key cannot take is refused with a text that says why
  // (passphrase_refusal) before the store is asked.
  bool passphrase(const std::string& key, const std::string& passphrase);
  bool ok() const { return ok_; }
  // Appends the refusal's text to errors, nothing when every write succeeded; the chain's result.
  bool finish(std::string& errors) const;

 private:
  void failed();
  radio_t* radio_;
  page_baseline* baseline_ = nullptr;
  bool stepped_ = false;
  bool ok_ = true;
  std::string error_;
};

// Stored bytes shown as UTF-8 text, kept by the field itself (Upp::SetBytes): while a field still
// shows what load put there, its value is the stored bytes (also bytes that are no valid UTF-8);
// once edited, the field's text as UTF-8.
class text_pair {
 public:
  void show(QLineEdit& field, const std::string& bytes);
  std::string bytes(const QLineEdit& field) const;
};

// A master box and ordered item boxes, or (without a master) a single-choice row. Setting a box
// from code fires nothing; the handlers run from the boxes' actions that bind installs.
class option_group {
 public:
  option_group() = default;
  explicit option_group(Upp::eOption* master, std::vector<Upp::eOption*> items = {})
      : master_(master), items_(std::move(items)) {}
  option_group(const option_group&) = delete;
  option_group& operator=(const option_group&) = delete;

  void set_master(Upp::eOption* master) { master_ = master; }
  void add(Upp::eOption* item) { items_.push_back(item); }
  void clear_items() { items_.clear(); }
  Upp::eOption* master() const { return master_; }
  const std::vector<Upp::eOption*>& items() const { return items_; }

  // Master to 0, then every item to 0, in list order.
  void clear_group();
  bool no_item_ticked() const;
  // The master ticked exactly when no item is.
  void sync_master();
  // clear_group, then the given box (the master or an item) to 1.
  void tick_only(Upp::eOption* box);
  void master_handler();
  void item_handler() { sync_master(); }
  void single_choice_handler(Upp::eOption* box) { tick_only(box); }

  // Index of the first ticked item, -1 when none is.
  int ticked_index() const;
  Upp::eOption* ticked() const;
  bool is_ticked(const Upp::eOption* box) const;

  // Binds the boxes' actions: with a master, the master and item handlers; without, the
  // single-choice handler. after (if any) runs next with the clicked box.
  void bind(std::function<void(Upp::eOption*)> after = {});

 private:
  Upp::eOption* master_ = nullptr;
  std::vector<Upp::eOption*> items_;
};

// Limits what the user types or pastes into a field (a loaded text is shown whole).
void page_max_chars(QLineEdit& field, int n);
// Fields of passphrases, passwords, WEP keys and secrets show mask characters only.
void page_mask(QLineEdit& field);
// An option in the switch look (a radio-button image).
Upp::eOption* page_switch(QWidget* parent, const char* label = nullptr);
// A label child of parent with the text (placed by the caller).
Upp::eStaticText* page_label(QWidget* parent, const char* text);
// A label that runs fn when clicked (and takes focus).
void page_clickable(Upp::eStaticText& label, std::function<void()> fn);

// Rows of the pages: label/field rows 25 pixels high, 5 pixels apart, 10-pixel margins.
inline constexpr int PAGE_MARGIN = 10;
inline constexpr int PAGE_ROW_HEIGHT = 25;
inline constexpr int PAGE_ROW_GAP = 5;
inline constexpr int PAGE_ROW_STEP = PAGE_ROW_HEIGHT + PAGE_ROW_GAP;

// Places a label and its field on one row at (x, y); returns the y of the next row.
int page_row(QWidget* label, int label_width, QWidget* field, int field_width, int x, int y);
