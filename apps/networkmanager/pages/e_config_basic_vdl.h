#pragma once
// The three basic settings of the Vintro Direct Link: rate type, encryption type and passphrase.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <memory>
#include <string>

class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_basic_vdl : public e_config {
 public:
  e_config_basic_vdl(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_basic_vdl() override;
  void load() override;
  bool save(std::string& errors) override;
  // Unticks both encryption options, then ticks the given one when it is one of them.
  void keytype_select(Upp::eOption* option);

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> rate_label;
  Upp::eOption* ht = nullptr;
  Upp::eOption* standard = nullptr;
  std::unique_ptr<Upp::eStaticText> crypto_label;
  Upp::eOption* ccmp128 = nullptr;
  Upp::eOption* ccmp256 = nullptr;
  std::unique_ptr<Upp::eStaticText> passphrase_label;
  std::unique_ptr<Upp::EditString> passphrase;

 private:
  std::string key(const char* suffix) const { return device + suffix; }
  option_group rates;
  option_group keytypes;
  text_pair texts;
};
