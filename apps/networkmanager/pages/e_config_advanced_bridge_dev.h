#pragma once
// One bridge (br0, br1 or br2): its member interfaces, MAC override and address, spanning tree,
// DHCP role with the server's settings, and its throttle.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/e_config_advanced_common.h"
#include "pages/page_common.h"

#include <memory>

#include <string>

class QComboBox;
class frm_network;
class radio_t;
class page_scroller;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_bridge_dev : public e_config {
 public:
  e_config_advanced_bridge_dev(frm_network* network, radio_t* radio, const std::string& name,
                               const std::string& device);
  ~e_config_advanced_bridge_dev() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  page_scroller* scroller = nullptr;
  Upp::eOption* none = nullptr;
  Upp::eOption* eth0 = nullptr;
  Upp::eOption* eth1 = nullptr;
  Upp::eOption* wlan0 = nullptr;
  Upp::eOption* wlan1 = nullptr;
  Upp::EditInt* priority = nullptr;
  Upp::EditHex* hwaddr = nullptr;
  Upp::EditIP* ipaddr = nullptr;
  Upp::EditIP* netmask = nullptr;
  Upp::eOption* stp_on = nullptr;
  QComboBox* stp_mode = nullptr;
  Upp::eOption* root_bridge = nullptr;
  std::unique_ptr<device_service_rows> services;

 private:
  void clear_device_options() { members.clear_group(); }
  bool no_device_checked() const { return members.no_item_ticked(); }
  void sync_none_option() { members.sync_master(); }
  void check_only(Upp::eOption* box) { members.tick_only(box); }
  std::string key(const char* base) const { return page_device_key(device, base); }
  // The STP mode list as STP_DAEMON offers it, selected by STP_MODE.
  void fill_stp_modes(const std::string& daemon, const std::string& mode);
  option_group members;
  text_pair texts;
};
