#pragma once
// The operating mode, radio ID and distance page. Saving a new mode drops the radio's peer links
// and rebuilds its "active" database from the new mode's built-in schema and defaults.

#include "pages/e_config.h"
#include "pages/page_common.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class frm_network;
class radio_t;

namespace Upp {
class eStaticText;
}

// Display text back to the mode value; any other text unchanged.
std::string mode_from_display_name(const std::string& text);
// The modes offered for the radio, in list order.
std::vector<std::string> mode_choice_list(radio_t* radio);

class e_config_basic_mode : public e_config {
 public:
  e_config_basic_mode(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_basic_mode() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> mode_label;
  std::unique_ptr<QComboBox> mode_list;
  std::unique_ptr<Upp::eStaticText> id_label;
  std::unique_ptr<QLineEdit> radio_id;
  std::unique_ptr<Upp::eStaticText> distance_label;
  std::unique_ptr<QLineEdit> distance;

 private:
  text_pair texts;
  // Steps 1 to 7 of a mode change, under the network editor's editing lock.
  // False, with the refusal appended to errors, when the new defaults refuse a network value.
  bool mode_change(const std::string& mode, std::string& errors);
};
