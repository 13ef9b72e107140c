#pragma once
// The IP and EB table rule lists: free-text rule lines kept in order, each typed in a one-line
// dialog. One design; the members differ in table, caption and texts only.

#include "controls/eedit.h"
#include "pages/e_config_advanced_list.h"
#include "pages/page_common.h"

#include <string>

namespace Upp {
class eStaticText;
}

// The rule dialog of one table.
class frm_config_rule : public frm_config_entry {
 public:
  std::string get_value() const { return texts.bytes(rule); }
  void set_value(const std::string& text) { texts.show(rule, text); }

  Upp::eStaticText* label;
  Upp::EditString rule;

 protected:
  frm_config_rule(const char* title, const char* label_text);

 private:
  text_pair texts;
};

class frm_config_iptables : public frm_config_rule {
 public:
  frm_config_iptables() : frm_config_rule("IP Tables", "IP Table Entry:") {}
};

class frm_config_ebtables : public frm_config_rule {
 public:
  frm_config_ebtables() : frm_config_rule("EB Tables", "EB Table Entry:") {}
};

// A rule list page over table with its column caption and its dialog type.
template <class Dialog>
class e_config_advanced_rules : public e_config_advanced_list {
 public:
  e_config_advanced_rules(frm_network* network, radio_t* radio, const std::string& name, const char* table,
                          const char* caption)
      : e_config_advanced_list(network, radio, name, table, {"rule"}, {caption}) {}

 protected:
  bool edit_entry(list_row& cells) override;
  // The text against every row, the edited one included; case and blanks count.
  bool duplicate(const list_row& cells, int editing) const override;
};

class e_config_advanced_iptables : public e_config_advanced_rules<frm_config_iptables> {
 public:
  e_config_advanced_iptables(frm_network* network, radio_t* radio, const std::string& name)
      : e_config_advanced_rules(network, radio, name, "iptables", "IP Table") {}
};

class e_config_advanced_ebtables : public e_config_advanced_rules<frm_config_ebtables> {
 public:
  e_config_advanced_ebtables(frm_network* network, radio_t* radio, const std::string& name)
      : e_config_advanced_rules(network, radio, name, "ebtables", "EB Table") {}
};

extern template class e_config_advanced_rules<frm_config_iptables>;
extern template class e_config_advanced_rules<frm_config_ebtables>;
