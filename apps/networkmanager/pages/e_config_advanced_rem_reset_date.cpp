/*
 * Edits a list of scheduled resets, with a modal dialog for a single entry. An entry travels
 * between page and dialog as six cells in the order of value_keys, which is also the order of the
 * shown columns. The store has a seventh cell in front, built from the schedule fields, and keeps
 * the day of the week as a code where the screen has a name. shown_cells and stored_cells convert
 * between the two forms.
 */
#include "pages/e_config_advanced_rem_reset_date.h"

#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "dialogs/dialog_util.h"
#include "pages/e_config_advanced_common.h"
#include "pages/page_common.h"

#include <QComboBox>

#include <memory>

namespace {

// The position gives the stored code, index + 1, so the order is part of the stored format.
const char* const day_names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
// Must keep the order of shown_cells: edit_entry pairs cells[i] with value_keys[i] in both
// directions.
const char* const value_keys[] = {"minute", "hour", "day_of_month", "month", "day_of_week", "enabled"};

QComboBox* number_list(QWidget* parent, bool every, int from, int to) {
  auto* list = new QComboBox(parent);
  // The text is also the item's data, which is what selected reads back.
  auto add = [list](const QString& t) { list->addItem(t, t); };
  // Takes position 0 and moves the numbers down by one: hour 5 is at position 6, while day 5 is at
  // 5 because its numbers start at 1.
  if (every) add("EVERY");
  for (int i = from; i <= to; ++i) add(QString::fromStdString(orvane::str_format("%i", i)));
  list->setCurrentIndex(0);
  return list;
}

std::string selected(const QComboBox& list) { return list.currentData().toString().toStdString(); }

// Position from a stored number; off the list, the first item.
void select_position(QComboBox& list, long long position) {
  list.setCurrentIndex(position >= 0 && position < list.count() ? static_cast<int>(position) : 0);
}

}  // namespace

std::string reset_day_name(const std::string& code) {
  // Matches the whole text: "3" gives Wednesday, while "03", "8" and "EVERY" come back as they
  // are.
  for (int i = 0; i < 7; ++i)
    if (code == orvane::str_format("%i", i + 1)) return day_names[i];
  return code;
}

std::string reset_day_code(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (name == day_names[i]) return orvane::str_format("%i", i + 1);
  // set_values relies on this: a result equal to its input means that no day name matched.
  return name;
}

frm_config_reset_date::frm_config_reset_date() {
  setWindowTitle("Reset Date");
  auto* heading = page_label(this, "Reset Date:");
  auto* minute_label = page_field_label(this, "Minute:");
  minute = number_list(this, false, 0, 59);
  auto* hour_label = page_field_label(this, "Hour:");
  hour = number_list(this, true, 0, 23);
  auto* dom_label = page_field_label(this, "Day of Month:");
  day_of_month = number_list(this, true, 1, 31);
  auto* month_label = page_field_label(this, "Month:");
  month = number_list(this, true, 1, 12);
  auto* dow_label = page_field_label(this, "Day of Week:");
  day_of_week = page_droplist(this, {"EVERY", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                     "Sunday"},
                              true);
  enabled = new Upp::eOption(this);
  enabled->SetLabel("Enabled");
  enabled->CheckRight().SetGap(5).AlignCenter();
  // A new entry starts enabled, since edit_entry calls set_values only for an existing one.
  enabled->Set(1);

  // One label and one list set the column widths for every row, so both are measured after their
  // texts are in place.
  const int l = Upp::static_text_width(*dom_label, -1, 0);
  const int d = Upp::droplist_width(*day_of_week, -1, 0);
  Upp::place_ctrl(heading, 0, 10, 10, l, PAGE_ROW_HEIGHT);
  int y = 10 + PAGE_ROW_STEP;
  const std::pair<QWidget*, QComboBox*> rows[] = {
      {minute_label, minute}, {hour_label, hour}, {dom_label, day_of_month}, {month_label, month}, {dow_label, day_of_week}};
  // page_row returns the y for the next row, so the order of the array is the order on screen.
  for (const auto& [label, list] : rows) y = page_row(label, l, list, d, 10, y);
  Upp::place_ctrl(enabled, 0, 10, y, l + Upp::button_width(*enabled, -1, 0), PAGE_ROW_HEIGHT);
  place_buttons(y + PAGE_ROW_STEP, Upp::label_ctrl_width(btn_cancel, 90, 0), 20, 10);
}

std::map<std::string, std::string> frm_config_reset_date::get_values() const {
  return {{"minute", selected(*minute)},
          {"hour", selected(*hour)},
          {"day_of_month", selected(*day_of_month)},
          {"month", selected(*month)},
          {"day_of_week", selected(*day_of_week)},
          {"enabled", page_bool(enabled->Get() != 0)}};
}

void frm_config_reset_date::set_values(std::map<std::string, std::string> values) {
  // A key missing from the map leaves its control as it was, and an unknown key is ignored.
  for (const auto& [key, value] : values) {
    const bool every = value == "EVERY";
    // Minutes have no EVERY, so value and position agree. Hours need + 1 because 0 follows EVERY:
    // "0" selects position 1 and "23" position 24. Days and months start at 1, so "15" is already
    // position 15.
    if (key == "minute") select_position(*minute, page_atoi(value));
    else if (key == "hour") select_position(*hour, every ? 0 : page_atoi(value) + 1);
    else if (key == "day_of_month") select_position(*day_of_month, every ? 0 : page_atoi(value));
    else if (key == "month") select_position(*month, every ? 0 : page_atoi(value));
    else if (key == "day_of_week") {
      const std::string code = reset_day_code(value);
      // EVERY matches no day name and selects position 0; Tuesday becomes code 2, its position
      // after EVERY and Monday.
      select_position(*day_of_week, code == value ? 0 : page_atoi(code));
    } else if (key == "enabled") {
      enabled->Set(orvane::str_iequals(value, "true") ? 1 : 0);
    }
  }
  update();
}

e_config_advanced_rem_reset_date::e_config_advanced_rem_reset_date(frm_network* n, radio_t* r,
                                                                   const std::string& page_name)
    : e_config_advanced_list(n, r, page_name, "rst_date", {"entry", "minute", "hour", "dom", "month", "dow", "enable"},
                             {"Minute", "Hour", "Day of Month", "Month", "Day of Week", "Enabled"}) {}

list_row e_config_advanced_rem_reset_date::shown_cells(const list_row& stored) const {
  // Drops stored[0], which stored_cells builds again, and needs all seven cells to be present.
  return {stored[1], stored[2], stored[3], stored[4], reset_day_name(stored[5]), stored[6]};
}

list_row e_config_advanced_rem_reset_date::stored_cells(const list_row& shown) const {
  // The code, not the name, goes into the entry text: 0, 5, EVERY, 1 and Monday give "05EVERY11".
  const std::string code = reset_day_code(shown[4]);
  // Rebuilt on every save, so an entry written by older software never goes stale.
  const std::string entry = shown[0] + shown[1] + shown[2] + shown[3] + code;
  return {entry, shown[0], shown[1], shown[2], shown[3], code, shown[5]};
}

bool e_config_advanced_rem_reset_date::edit_entry(list_row& cells) {
  auto dialog = std::make_unique<frm_config_reset_date>();
  // Empty cells mean a new entry and keep the dialog's defaults; otherwise all six cells must be
  // there.
  if (!cells.empty()) {
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < std::size(value_keys); ++i) values[value_keys[i]] = cells[i];
    dialog->set_values(values);
  }
  nm_dialogs::run_modal(*dialog, this);
  // Cancelling leaves the caller's cells untouched. The dialog is owned here, so its controls can
  // still be read after it closes.
  if (dialog->cancelled) return false;
  auto v = dialog->get_values();
  cells.clear();
  for (const char* k : value_keys) cells.push_back(v[k]);
  return true;
}

bool e_config_advanced_rem_reset_date::duplicate(const list_row& cells, int) const {
  for (int i = 0; i < row_count(); ++i) {
    const list_row r = row(i);
    // Five cells cover the schedule without the enabled flag, so the same schedule is a duplicate
    // whether it is on or off. Both rows need at least five cells.
    if (std::equal(r.begin(), r.begin() + 5, cells.begin())) return true;
  }
  return false;
}
