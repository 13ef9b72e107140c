#pragma once
// Static IP routes: network, netmask, gateway, a use-device flag and a device, and the dialog of
// one route.

#include "controls/eedit.h"
#include "pages/e_config_advanced_list.h"
#include "pages/page_common.h"

#include <map>
#include <string>
#include <vector>

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class frm_config_static_ip_route : public frm_config_entry {
 public:
  frm_config_static_ip_route();
  std::map<std::string, std::string> get_values() const;
  void set_values(std::map<std::string, std::string> values);
  void clear_devices() { devices.clear_group(); }
  void tick_only_device(Upp::eOption* option) { devices.tick_only(option); }

  Upp::EditIP network;
  Upp::EditIP netmask;
  Upp::EditIP gateway;
  Upp::eOption* use_device;
  // "None" first, then br0 .. wlan1.
  std::vector<Upp::eOption*> device_options;

 protected:
  bool check() override;
  void cancel_handler() override;

 private:
  option_group devices;
  text_pair texts;
};

class e_config_advanced_static_ip_route : public e_config_advanced_list {
 public:
  e_config_advanced_static_ip_route(frm_network* network, radio_t* radio, const std::string& name);

 protected:
  bool edit_entry(list_row& cells) override;
  // The three addresses against every other row.
  bool duplicate(const list_row& cells, int editing) const override;
};
