#pragma once
// One Ethernet or wireless interface (eth0, eth1, wlan0): MAC override and address, STP blocking,
// link speed and duplex (Ethernet only), the DHCP role with the server's settings, the throttle.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/e_config_advanced_common.h"
#include "pages/page_common.h"

#include <memory>

#include <string>

class QComboBox;
class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_eth_dev : public e_config {
 public:
  e_config_advanced_eth_dev(frm_network* network, radio_t* radio, const std::string& name, const std::string& device,
                            bool has_block_stp);
  ~e_config_advanced_eth_dev() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  Upp::EditHex* hwaddr = nullptr;
  Upp::EditIP* ipaddr = nullptr;
  Upp::EditIP* netmask = nullptr;
  bool has_block_stp;
  Upp::eOption* block_stp = nullptr;
  Upp::eStaticText* speed_label = nullptr;
  QComboBox* speed = nullptr;
  Upp::eStaticText* duplex_label = nullptr;
  QComboBox* duplex = nullptr;
  std::unique_ptr<device_service_rows> services;

 private:
  std::string key(const char* base) const { return page_device_key(device, base); }
  bool ethernet() const;
  text_pair texts;
};
