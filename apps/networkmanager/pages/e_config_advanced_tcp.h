/*
 * Declares a settings page that owns its controls and moves their values to and from the radio in
 * load and save.
 */
#pragma once
// TCP window size and the keepalive proxy switch.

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

class e_config_advanced_tcp : public e_config {
 public:
  e_config_advanced_tcp(frm_network* network, radio_t* radio, const std::string& name);
  // Must stay out of line: the unique_ptr members hold types only declared above, and deleting
  // them needs full definitions.
  ~e_config_advanced_tcp() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> window_label;
  std::unique_ptr<Upp::EditMinMax<int, Upp::ConvertInt>> window_size;
  std::unique_ptr<Upp::eOption> keepalive;

 private:
  text_pair texts;
};
