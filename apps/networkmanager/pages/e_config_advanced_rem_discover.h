#pragma once
// The radio's discovery service: passive answers, on or off, the devices it listens on ("None"
// for no device: an empty table), its bind address and UDP port.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <array>
#include <memory>
#include <string>

class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_rem_discover : public e_config {
 public:
  static constexpr std::array<const char*, 7> device_names{"br0", "br1", "br2", "eth0", "eth1", "wlan0", "wlan1"};

  e_config_advanced_rem_discover(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_discover() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eOption> passive;
  std::unique_ptr<Upp::eOption> service;
  std::unique_ptr<Upp::eStaticText> devices_caption;
  std::unique_ptr<Upp::eOption> none;
  std::array<std::unique_ptr<Upp::eOption>, 7> devices;
  std::unique_ptr<Upp::eStaticText> address_caption;
  std::unique_ptr<Upp::EditIP> address;
  std::unique_ptr<Upp::eStaticText> port_caption;
  std::unique_ptr<Upp::EditInt> port;
  // "None" and the seven device boxes.
  option_group device_group;

 private:
  text_pair pairs;
};
