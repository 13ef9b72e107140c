#pragma once
// Two small wireless pages, each a choice of two: single or dual antennas, and high-throughput or
// standard rates. The labels of a choice run the same handler as its option.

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

class e_config_basic_antennas : public e_config {
 public:
  e_config_basic_antennas(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_basic_antennas() override;
  void load() override;
  bool save(std::string& errors) override;
  void single_handler();
  void dual_handler();

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> title;
  std::unique_ptr<Upp::eOption> single;
  std::unique_ptr<Upp::eStaticText> single_label;
  std::unique_ptr<Upp::eOption> dual;
  std::unique_ptr<Upp::eStaticText> dual_label;

 private:
  option_group choice;
};

class e_config_basic_rate_type : public e_config {
 public:
  e_config_basic_rate_type(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_basic_rate_type() override;
  void load() override;
  bool save(std::string& errors) override;
  void ht_handler();
  void standard_handler();

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eStaticText> title;
  std::unique_ptr<Upp::eOption> ht;
  std::unique_ptr<Upp::eStaticText> ht_label;
  std::unique_ptr<Upp::eStaticText> ht_note;
  std::unique_ptr<Upp::eOption> standard;
  std::unique_ptr<Upp::eStaticText> standard_label;
  std::unique_ptr<Upp::eStaticText> standard_note;

 private:
  option_group choice;
};
