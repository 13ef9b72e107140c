#pragma once
// The spanning-tree daemon of the radio's bridges and its six timers. A change of daemon also sets
// the bridges br0 to br2 to the spanning-tree mode that daemon runs.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <array>
#include <memory>
#include <string>

class QComboBox;
class frm_network;
class radio_t;

namespace Upp {
class eStaticText;
}  // namespace Upp

class e_config_advanced_rem_stp : public e_config {
 public:
  e_config_advanced_rem_stp(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_stp() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> daemon_caption;
  std::unique_ptr<QComboBox> daemon;
  // Max age, forward delay, hello time, hold count, ageing time, max hops.
  struct timer_row {
    std::unique_ptr<Upp::eStaticText> caption;
    std::unique_ptr<Upp::EditInt> edit;
  };
  std::array<timer_row, 6> timers;

 private:
  text_pair pairs;
};
