#pragma once
// The schedule of resets: minute, hour, day of month, month and day of week (each but the minute
// may be "EVERY") with an enabled flag, and the dialog of one entry.

#include "pages/e_config_advanced_list.h"

#include <map>
#include <string>

class QComboBox;

namespace Upp {
class eOption;
}

// The day name of a stored day code ("1" Monday .. "7" Sunday); any other text unchanged.
std::string reset_day_name(const std::string& code);
// The stored code of a day name; any other text unchanged.
std::string reset_day_code(const std::string& name);

class frm_config_reset_date : public frm_config_entry {
 public:
  frm_config_reset_date();
  std::map<std::string, std::string> get_values() const;
  // Selects each list's item by position; a value that names no item selects the first one.
  void set_values(std::map<std::string, std::string> values);

  QComboBox* minute;
  QComboBox* hour;
  QComboBox* day_of_month;
  QComboBox* month;
  QComboBox* day_of_week;
  Upp::eOption* enabled;
};

class e_config_advanced_rem_reset_date : public e_config_advanced_list {
 public:
  e_config_advanced_rem_reset_date(frm_network* network, radio_t* radio, const std::string& name);

 protected:
  bool edit_entry(list_row& cells) override;
  // The five schedule fields against every row, the edited one included.
  bool duplicate(const list_row& cells, int editing) const override;
  // Stored: entry, minute, hour, dom, month, dow code, enable; shown: the last six, the day by name.
  list_row shown_cells(const list_row& stored) const override;
  list_row stored_cells(const list_row& shown) const override;
};
