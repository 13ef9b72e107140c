#pragma once
// The hubs of the Radio Editor: a column of exclusive options, each naming the page that Next
// goes to. The basic one rebuilds its options at every load from the mode and the antennas.

#include "pages/e_config.h"

#include <memory>
#include <string>
#include <vector>

class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

// Options of a hub page, kept by position (`chosen`).
class e_config_select_base : public e_config {
 public:
  ~e_config_select_base() override;
  std::string selection() override;
  void on_enter() override {}

  // A new option in the switch look; the caller places it and adds it to the page.
  Upp::eOption* rb_add(const std::string& label, const std::string& key);
  // Every option to 0, then option i to 1.
  void tick(int i);

  std::vector<std::unique_ptr<Upp::eOption>> options;
  std::vector<std::string> option_keys;
  int chosen = 0;
  radio_t* radio;

 protected:
  e_config_select_base(radio_t* radio, const std::string& name);
  void options_clear();
};

class e_config_basic_select : public e_config_select_base {
 public:
  e_config_basic_select(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_basic_select() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  std::unique_ptr<Upp::eStaticText> heading;
};

class e_config_advanced_select : public e_config_select_base {
 public:
  e_config_advanced_select(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_select() override;

  frm_network* network;
  std::vector<std::unique_ptr<Upp::eStaticText>> headings;
};

class e_config_advanced_rem_select : public e_config_select_base {
 public:
  e_config_advanced_rem_select(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_select() override;
  void load() override;
  // Writes the remote-assist box; a refusal appends nothing.
  bool save(std::string& errors) override;

  frm_network* network;
  std::unique_ptr<Upp::eStaticText> assist_label;
  std::unique_ptr<Upp::eOption> assist;
  std::unique_ptr<Upp::eStaticText> setup_label;
  std::unique_ptr<Upp::eStaticText> back_label;
};

// Whether the radio's hardware lets the user choose its antennas (both free, both "3").
bool radio_antenna_choice(const radio_t* radio);
