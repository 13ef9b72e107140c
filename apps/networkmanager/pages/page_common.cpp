/*
 * Gives configuration pages their common reads, chained writes, box groups and row layout.
 * page_writer carries one save: a page first runs it in recording mode to fill its baseline, and a
 * later run sends to the store only what differs from that baseline. One failure stops all later
 * writes, and its text waits for finish. option_group keeps a master box and its items consistent,
 * both when code calls it and when the actions installed by bind fire. The label helpers find a
 * field's caption from widget geometry, so that messages about undisplayable bytes can name the
 * field.
 */
#include "pages/page_common.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "editor/config_writes.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "pages/e_config.h"
#include "shell/prompts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

std::string page_read(radio_t* radio, const std::string& key) {
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE)) return MAGIC_NULL;
  return radio->config.get(CFG_DB_ACTIVE, key);
}

bool page_read_true(radio_t* radio, const std::string& key) {
  return orvane::str_iequals(page_read(radio, key), "true");
}

int page_rows(radio_t* radio, const std::string& table) {
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE)) return 0;
  return radio->config.rows(CFG_DB_ACTIVE, table);
}

std::string page_device_key(const std::string& device, const std::string& key) {
  return orvane::str_format("%s_%s", device.c_str(), key.c_str());
}

namespace {

// Other widget types give an empty text, which makes page_field_label pass over them.
QString label_text(const QWidget* w) {
  if (const auto* s = qobject_cast<const Upp::eStaticText*>(w)) return s->GetText();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return {};
}

}  // namespace

// Only direct children of the field's parent are compared, since their geometries share one
// coordinate system. A label nested in another container is not found.
std::string page_field_label(const QWidget& field) {
  const QWidget* parent = field.parentWidget();
  if (!parent) return {};
  const QRect f = field.geometry();
  const QWidget* left = nullptr;
  const QWidget* above = nullptr;
  for (const QObject* o : parent->children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w == &field || w->isHidden() || label_text(w).trimmed().isEmpty()) continue;
    const QRect g = w->geometry();
    // Vertical overlap counts as the same row. QRect's bottom is inclusive: a 25-pixel field at y
    // 30 covers 30 to 54, so a label starting at 55 is on another row.
    const bool same_row = g.top() <= f.bottom() && f.top() <= g.bottom();
    if (same_row && g.right() < f.left()) {
      if (!left || g.right() > left->geometry().right()) left = w;
    } else if (g.bottom() < f.top() && g.left() < f.right() && g.right() > f.left()) {
      // A label above must also overlap the field horizontally, which keeps out captions of a
      // neighbouring column.
      if (!above || g.bottom() > above->geometry().bottom()) above = w;
    }
  }
  QString text;
  // A label to the left wins even if one above is closer. The group box title serves only when
  // neither exists.
  if (left || above) text = label_text(left ? left : above).trimmed();
  else if (const auto* box = qobject_cast<const QGroupBox*>(parent)) text = box->title().trimmed();
  // The text is trimmed again on return because "Name :" leaves a trailing blank once the colon is
  // gone.
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed().toUtf8().toStdString();
}

// label is changed only when the result is true, and it is then never empty.
bool page_unshown_field(const QWidget& root, std::string& label) {
  const QWidget* field = Upp::FirstUnshown(root);
  if (!field) return false;
  label = page_field_label(*field);
  if (label.empty()) label = "A field";
  return true;
}

std::string page_unshown_text(const std::string& label) {
  return orvane::str_format("ERROR: %s is invalid: it holds bytes the field cannot show; retype it whole.",
                            label.c_str());
}

std::string page_unshown_refusal(const QWidget& page) {
  std::string label;
  return page_unshown_field(page, label) ? page_unshown_text(label) : std::string();
}

// The result is true once the prompt has returned, so the caller can simply stop its OK handling.
bool page_unshown_prompt(QWidget& dialog) {
  std::string label;
  if (!page_unshown_field(dialog, label)) return false;
  orvane::shell::prompt_ok(
      &dialog, QString(),
      orvane::str_format("Invalid %s: it holds bytes the field cannot show; retype it whole.", label.c_str()));
  return true;
}

// The store's error text is taken at once, before another store call can replace it. Since ok_ is
// now false, later writes return early and cannot overwrite it.
void page_writer::failed() {
  ok_ = false;
  error_ = cfgdb_last_error();
}

// baseline_ points into the page, so the page must outlive the writer.
page_writer::page_writer(radio_t* radio, e_config* page)
    : radio_(radio), baseline_(page ? &page->baseline : nullptr) {
  // Checked before the first write, so that a refused save leaves the store as it was; a recording
  // follows a load, which leaves no edit.
  if (page && !recording()) {
    error_ = page_unshown_refusal(*page);
    ok_ = error_.empty();
  }
}

bool page_writer::recording() const { return baseline_ && baseline_->recording; }

// After a row step the comparison is off, because the same cell key may then stand for a different
// row than at load.
bool page_writer::kept(const std::string& key, const std::string& value) const {
  if (!baseline_ || baseline_->recording || stepped_) return false;
  const auto it = baseline_->values.find(key);
  return it != baseline_->values.end() && it->second == value;
}

// True tells the caller to write nothing, in both modes. While recording, emplace keeps the first
// value given for a key, and nothing is recorded after a step, matching kept, which compares
// nothing after one.
bool page_writer::unchanged(const std::string& key, const std::string& value) {
  if (!baseline_) return false;
  if (baseline_->recording) {
    if (!stepped_) baseline_->values.emplace(key, value);
    return true;
  }
  return kept(key, value);
}

// A skipped write counts as success, so true means the chain still holds, not that the store was
// touched.
bool page_writer::set(const std::string& key, const std::string& value) {
  if (!ok_) return false;
  if (unchanged(key, value)) return true;
  // A number typed with a sign, leading zeros or blanks goes into an integer key in canonical
  // decimal; text that is no number is left for the store to refuse.
  std::int32_t n = 0;
  const bool number = radio_ && cfgdb_int_value(value, n) && radio_->config.is_int(CFG_DB_ACTIVE, key);
  if (!radio_ || !radio_->db_set(key, number ? std::to_string(n) : value)) failed();
  return ok_;
}

// stepped_ is set even while recording, where op itself is not run. The recording thus stops at
// the same point at which a real save stops comparing.
bool page_writer::step(const std::function<bool()>& op) {
  if (!ok_) return false;
  stepped_ = true;
  if (recording()) return true;
  if (!op()) failed();
  return ok_;
}

void page_writer::list(const std::string& table, const std::string& column, const std::string& text,
                       const std::string& separator) {
  if (!ok_) return;
  // A list is compared as a whole, under a name no key of the store can have.
  if (unchanged(table + " " + column, text)) return;
  if (text.empty()) {
    // The result is not checked and ok_ stays as it is, so deleting a table that does not exist
    // cannot break the chain.
    if (radio_) radio_->db_deltable(table);
    return;
  }
  // Not a row step: the table's cells are no keys that later writes of this save compare.
  if (!radio_ || !radio_->db_setlist(table, column, text, separator)) failed();
}

void page_writer::ticked_list(const std::string& table, const std::string& column, const std::string& text,
                              const std::string& separator) {
  if (!ok_) return;
  // Recording goes through list, so that the baseline receives the text under the name that list
  // compares later.
  if (recording()) {
    list(table, column, text, separator);
    return;
  }
  // Sorting makes the comparison independent of order but keeps duplicates: "b a" equals "a b",
  // while "a a" differs from "a".
  auto items = [&separator](const std::string& list) {
    std::vector<std::string> out;
    for (std::string& piece : orvane::str_split(list, separator, 0))
      if (!piece.empty()) out.push_back(std::move(piece));
    std::sort(out.begin(), out.end());
    return out;
  };
  // One stored row per item: a row holding several items, or none, is written anew.
  std::string stored;
  if (radio_ && radio_->config.exists(CFG_DB_ACTIVE) &&
      radio_->config.getlist(CFG_DB_ACTIVE, table, column, separator, stored)) {
    const std::vector<std::string> had = items(stored);
    // The row count catches what the item comparison cannot: a single row holding "a b" splits
    // into two items, yet two items need two rows.
    if (had == items(text) && static_cast<int>(had.size()) == radio_->config.rows(CFG_DB_ACTIVE, table)) return;
  }
  cfgdb_last_error();  // a missing table is no refusal of this save
  // list still compares the text with the baseline, so boxes that give the same text as after load
  // write nothing here either.
  list(table, column, text, separator);
}

// The order of the checks matters: an untouched value and one equal to the stored passphrase are
// accepted before passphrase_refusal is asked. An empty passphrase skips the second check and goes
// on to the refusal test.
bool page_writer::passphrase(const std::string& key, const std::string& passphrase) {
  if (!ok_) return false;
  // An untouched passphrase is left as stored, even one the key could not take now.
  if (unchanged(key, hexkey_encode_any(passphrase))) return true;
  // The stored form of the same passphrase (its hex digits' case, or "T::" text) stays as it is.
  if (!passphrase.empty() && radio_ && hexkey_decode(page_read(radio_, key)) == passphrase) return true;
  const std::string why = passphrase_refusal(key, passphrase);
  if (why.empty()) return set(key, hexkey_encode_any(passphrase));
  ok_ = false;
  error_ = why;
  return false;
}

// The text is appended, so whatever the caller collected earlier stays in errors.
bool page_writer::finish(std::string& errors) const {
  if (!ok_) errors += error_;
  return ok_;
}

void text_pair::show(QLineEdit& field, const std::string& bytes) { Upp::SetBytes(field, bytes); }

std::string text_pair::bytes(const QLineEdit& field) const { return Upp::GetBytes(field).bytes; }

void option_group::clear_group() {
  if (master_) master_->Set(0);
  for (Upp::eOption* o : items_) o->Set(0);
}

// A group without items counts as having none ticked, so sync_master then ticks the master.
bool option_group::no_item_ticked() const {
  for (const Upp::eOption* o : items_)
    if (o->Get() != 0) return false;
  return true;
}

void option_group::sync_master() {
  if (master_) master_->Set(no_item_ticked() ? 1 : 0);
}

// Clearing first and ticking last leaves exactly this box at 1, even if it was ticked before. A
// null box leaves the whole group clear.
void option_group::tick_only(Upp::eOption* box) {
  clear_group();
  if (box) box->Set(1);
}

// A ticked master clears the items. An unticked one stays off only if some item is ticked; with
// none, sync_master ticks it again, so the group never rests with nothing chosen after this
// handler.
void option_group::master_handler() {
  if (!master_) return;
  if (master_->Get() != 0) tick_only(master_);
  else sync_master();
}

int option_group::ticked_index() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Get() != 0) return static_cast<int>(i);
  return -1;
}

Upp::eOption* option_group::ticked() const {
  const int i = ticked_index();
  return i < 0 ? nullptr : items_[static_cast<size_t>(i)];
}

// The box is not looked up in the group; only its own state counts, and null gives false.
bool option_group::is_ticked(const Upp::eOption* box) const { return box && box->Get() != 0; }

// The actions hold this and raw box pointers, so the group must live as long as its boxes can be
// clicked. Items added later have no action until bind runs again.
void option_group::bind(std::function<void(Upp::eOption*)> after) {
  if (master_) {
    master_->WhenAction = [this, after, m = master_] {
      master_handler();
      if (after) after(m);
    };
  }
  for (Upp::eOption* o : items_) {
    o->WhenAction = [this, after, o] {
      // With a master, several items may be ticked together. Without one, the clicked box is
      // ticked again after the clearing, so clicking the current choice cannot switch it off.
      if (master_) item_handler();
      else single_choice_handler(o);
      if (after) after(o);
    };
  }
}

// Goes to Upp::EditField::MaxChars once the editor dialogs' version (typing and pasting only) lands.
// The limit acts on typing and pasting only, so a longer stored value still shows whole.
void page_max_chars(QLineEdit& field, int n) {
  // Zero or a negative n lifts the limit for a plain QLineEdit, whose default maximum is 32767.
  if (auto* edit = dynamic_cast<Upp::EditField*>(&field))
    edit->MaxChars(n > 0 ? n : 0);
  else
    field.setMaxLength(n > 0 ? n : 32767);
}

// Only the display changes; the field's text() still returns what was entered.
void page_mask(QLineEdit& field) { field.setEchoMode(QLineEdit::Password); }

Upp::eOption* page_switch(QWidget* parent, const char* label) {
  auto* o = new Upp::eOption(parent);
  o->SwitchImage(true);
  if (label) o->SetLabel(QString::fromUtf8(label));
  return o;
}

Upp::eStaticText* page_label(QWidget* parent, const char* text) {
  auto* l = new Upp::eStaticText(parent);
  l->SetText(text);
  return l;
}

void page_clickable(Upp::eStaticText& label, std::function<void()> fn) {
  label.NoIgnoreMouse();
  label.WantFocus(true);
  label.WhenAction = std::move(fn);
}

// With label_width 100 at x 10 the field starts at 115; without a label it starts at x itself. The
// row's height is used up even when both widgets are null.
int page_row(QWidget* label, int label_width, QWidget* field, int field_width, int x, int y) {
  if (label) Upp::place_ctrl(label, 0, x, y, label_width, PAGE_ROW_HEIGHT);
  if (field) Upp::place_ctrl(field, 0, x + (label ? label_width + PAGE_ROW_GAP : 0), y, field_width, PAGE_ROW_HEIGHT);
  return y + PAGE_ROW_STEP;
}
