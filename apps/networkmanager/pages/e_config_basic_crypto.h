#pragma once
// Wireless encryption of one interface: none, WEP 64/128, WPA/WPA2 with a passphrase, or
// Enterprise (login on a station, RADIUS servers on an access point), with PMF and a hidden SSID.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

class QLineEdit;
class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_basic_crypto : public e_config {
 public:
  // The nine choices, in page order.
  enum choice_t { NONE, WEP64, WEP128, WPA_PSK, WPA_ENT, WPA2_128_PSK, WPA2_128_ENT, WPA2_256_PSK, WPA2_256_ENT, CHOICES };

  e_config_basic_crypto(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_basic_crypto() override;
  void load() override;
  bool save(std::string& errors) override;

  std::string device_key(const std::string& base) const;
  void select_encryption(Upp::eOption* choice);
  void select_wep64_key(Upp::eOption* key);
  void select_wep128_key(Upp::eOption* key);
  void build_layout();

  // The RADIUS fields and their keys, in field order.
  std::array<std::pair<QLineEdit*, const char*>, 6> radius_fields() const;
  // The ticked choice, CHOICES when none is.
  choice_t ticked_choice() const;

  struct wep_box_t {
    std::unique_ptr<QWidget> box;
    Upp::eStaticText* header = nullptr;
    std::array<Upp::eStaticText*, 4> labels{};
    std::array<Upp::eOption*, 4> keys{};
    std::array<Upp::EditHex*, 4> fields{};
    option_group group;
  };

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<QWidget> first_box, second_box, option_box;
  std::array<Upp::eOption*, CHOICES> choices{};
  Upp::eOption* pmf = nullptr;
  Upp::eOption* hide_ssid = nullptr;
  wep_box_t wep64, wep128;
  std::unique_ptr<QWidget> passphrase_box, login_box, radius_box;
  QLineEdit* passphrase = nullptr;
  QLineEdit* login = nullptr;
  QLineEdit* password = nullptr;
  Upp::EditIP* radius_server1 = nullptr;
  Upp::EditInt* radius_port1 = nullptr;
  QLineEdit* radius_secret1 = nullptr;
  Upp::EditIP* radius_server2 = nullptr;
  Upp::EditInt* radius_port2 = nullptr;
  QLineEdit* radius_secret2 = nullptr;

 private:
  void wep_box_build(wep_box_t& w, const char* header, int limit, std::function<void(Upp::eOption*)> select);
  // Places the position header over the characters of the first key field.
  void wep_header_place(wep_box_t& w);
  void choose_from_flags(const char* enable, const char* wpa, const char* wpa256, const char* dot1x);
  option_group encryption;
  text_pair texts;
};
