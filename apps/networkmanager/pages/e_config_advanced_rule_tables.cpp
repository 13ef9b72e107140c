/*
 * Implements the rule dialog's layout and the two list-page hooks shared by the IP and EB tables.
 */
#include "pages/e_config_advanced_rule_tables.h"

#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "dialogs/dialog_util.h"

#include <memory>

frm_config_rule::frm_config_rule(const char* title, const char* label_text) {
  setWindowTitle(title);
  label = page_label(this, label_text);
  rule.setParent(this);
  Upp::place_ctrl(label, 0, 10, 10, Upp::static_text_width(*label, -1, 0), PAGE_ROW_HEIGHT);
  Upp::place_ctrl(&rule, 0, 10, 40, Upp::edit_ctrl_width(rule, std::string(90, 'F').c_str(), -1, 0), PAGE_ROW_HEIGHT);
  place_buttons(70, Upp::label_ctrl_width(btn_cancel, 90, 0), 20, 10);
}

// Empty cells mean a new rule. The dialog works on its own copy, and cells changes only when it
// was not cancelled.
template <class Dialog>
bool e_config_advanced_rules<Dialog>::edit_entry(list_row& cells) {
  auto dialog = std::make_unique<Dialog>();
  if (!cells.empty()) dialog->set_value(cells[0]);
  nm_dialogs::run_modal(*dialog, this);
  if (dialog->cancelled) return false;
  cells = {dialog->get_value()};
  return true;
}

template <class Dialog>
bool e_config_advanced_rules<Dialog>::duplicate(const list_row& cells, int) const {
  for (int i = 0; i < row_count(); ++i)
    if (row(i)[0] == cells[0]) return true;
  return false;
}

// The template bodies are visible only here, so each further dialog type needs its own
// instantiation or linking fails.
template class e_config_advanced_rules<frm_config_iptables>;
template class e_config_advanced_rules<frm_config_ebtables>;
