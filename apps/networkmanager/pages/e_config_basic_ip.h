#pragma once
// Addressing of one device (br0 .. wlan1): no DHCP with a static address, DHCP client or DHCP
// server, and the root-bridge flag on bridges in access-point modes. The page name is the device.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <memory>
#include <string>

class QLineEdit;
class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_basic_ip : public e_config {
 public:
  e_config_basic_ip(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_basic_ip() override;
  void load() override;
  bool save(std::string& errors) override;

  // The three DHCP handlers: tick their own option, show their group.
  void dhcp_none();
  void dhcp_client();
  void dhcp_server();
  // What the title names for a stored mode on this page.
  std::string interface_description(const std::string& mode) const;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> title;
  std::unique_ptr<Upp::eStaticText> none_label, client_label, server_label, root_label;
  std::unique_ptr<Upp::eOption> none, client, server, root_bridge;
  std::unique_ptr<QWidget> static_group;
  std::unique_ptr<QWidget> server_group;
  // Static group.
  Upp::EditIP* ipaddr = nullptr;
  Upp::EditIP* netmask = nullptr;
  Upp::EditIP* route_default = nullptr;
  // DHCP server group.
  QLineEdit* domain = nullptr;
  Upp::EditIP* dns1 = nullptr;
  Upp::EditIP* dns2 = nullptr;
  Upp::EditIP* srv_netmask = nullptr;
  Upp::EditIP* broadcast = nullptr;
  Upp::EditIP* addrbot = nullptr;
  Upp::EditIP* addrtop = nullptr;
  Upp::EditIP* gateway = nullptr;
  Upp::EditInt* lease = nullptr;

 private:
  void dhcp_show(Upp::eOption* ticked, bool static_shown, bool server_shown);
  std::string key(const char* base) const { return page_device_key(name, base); }
  option_group dhcp;
  text_pair texts;
};
