#pragma once
// The serial port sp0: on or off, line parameters, and the IP side (destinations, bind address,
// port, hop limit, packet size and dwell thresholds, two delimiter bytes).

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <string>

class QComboBox;
class QPlainTextEdit;
class frm_network;
class radio_t;
class page_scroller;

namespace Upp {
class eOption;
}  // namespace Upp

class e_config_advanced_rs232 : public e_config {
 public:
  e_config_advanced_rs232(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_advanced_rs232() override;
  void load() override;
  bool save(std::string& errors) override;
  std::string device_key(const std::string& suffix) const;

  frm_network* network;
  radio_t* radio;
  page_scroller* scroller = nullptr;
  Upp::eOption* enable = nullptr;
  QComboBox* baud = nullptr;
  QComboBox* databits = nullptr;
  QComboBox* stopbits = nullptr;
  QComboBox* parity = nullptr;
  QComboBox* flowcontrol = nullptr;
  Upp::EditInt64* mcast_ttl = nullptr;
  QPlainTextEdit* destips = nullptr;
  // The single address the box shows for an empty list; unedited, the list stays empty.
  QString destip_shown;
  Upp::EditIP* bindip = nullptr;
  Upp::EditInt* ipport = nullptr;
  Upp::EditInt64* bytewm = nullptr;
  Upp::EditInt64* timewm = nullptr;
  Upp::eOption* delim1_enable = nullptr;
  Upp::EditHex* delim1 = nullptr;
  Upp::eOption* delim2_enable = nullptr;
  Upp::EditHex* delim2 = nullptr;

 private:
  // The message of the first control whose converter refuses its text, empty when all pass.
  std::string first_invalid() const;
  text_pair texts;
};
