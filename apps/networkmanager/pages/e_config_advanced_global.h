#pragma once
// Radio-wide settings: host name, base time, radio ID, default route, the devices that get an IP
// set-up and those that are bridges (stored as device lists), the NAT devices, quiet sysload and
// peer tracking.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <memory>
#include <string>
#include <vector>

class frm_network;
class radio_t;
class page_scroller;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_global : public e_config {
 public:
  e_config_advanced_global(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_global() override;
  void load() override;
  bool save(std::string& errors) override;

  void clear_ip_device_options() { ip_group.clear_group(); }
  bool no_ip_device_checked() const { return ip_group.no_item_ticked(); }
  void sync_ip_none_option() { ip_group.sync_master(); }
  void check_only_ip_device(Upp::eOption* option) { ip_group.tick_only(option); }
  void clear_bridge_device_options() { bridge_group.clear_group(); }
  bool no_bridge_device_checked() const { return bridge_group.no_item_ticked(); }
  void sync_bridge_none_option() { bridge_group.sync_master(); }
  void check_only_bridge_device(Upp::eOption* option) { bridge_group.tick_only(option); }

  frm_network* network;
  radio_t* radio;
  page_scroller* scroller = nullptr;
  Upp::EditString* hostname = nullptr;
  Upp::EditString* basetime = nullptr;
  Upp::EditString* nickname = nullptr;
  Upp::EditIP* route_default = nullptr;
  // "None" first, then the devices in the order they are written.
  std::vector<Upp::eOption*> ip_devices;
  std::vector<Upp::eOption*> bridge_devices;
  Upp::EditString* nat_inside = nullptr;
  Upp::EditString* nat_outside = nullptr;
  Upp::eOption* sysload_quiet = nullptr;
  Upp::eOption* peer_tracking = nullptr;

 private:
  option_group ip_group;
  option_group bridge_group;
  text_pair texts;
};
