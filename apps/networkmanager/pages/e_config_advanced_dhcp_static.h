#pragma once
// Static DHCP leases: one IPv4 address kept for one MAC address, and the dialog of one lease.

#include "controls/eedit.h"
#include "pages/e_config_advanced_list.h"
#include "pages/page_common.h"

#include <map>
#include <string>

namespace Upp {
class eStaticText;
}

class frm_config_dhcp_static : public frm_config_entry {
 public:
  frm_config_dhcp_static();
  std::map<std::string, std::string> get_values() const;
  void set_values(std::map<std::string, std::string> values);

  Upp::eStaticText* caption;
  Upp::EditHex mac;
  Upp::EditIP ip;

 protected:
  bool check() override;
  void cancel_handler() override;

 private:
  text_pair texts;
};

class e_config_advanced_dhcp_static : public e_config_advanced_list {
 public:
  e_config_advanced_dhcp_static(frm_network* network, radio_t* radio, const std::string& name);

 protected:
  bool edit_entry(list_row& cells) override;
  // The MAC against every row, the edited one included.
  bool duplicate(const list_row& cells, int editing) const override;
};
