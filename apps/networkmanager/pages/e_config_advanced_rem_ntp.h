#pragma once
// The radio's time service: NTP client with its remote server, NTP server, and the networks
// (network and netmask rows of "ntp_ips") allowed to use the server when filtering is on.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <memory>
#include <string>

class QPushButton;
class frm_network;
class radio_t;

namespace Upp {
class eArrayCtrl;
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_rem_ntp : public e_config {
 public:
  e_config_advanced_rem_ntp(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_ntp() override;
  void load() override;
  bool save(std::string& errors) override;

  // The row an append would create: "ntp_ips_<row count>"; the null marker when the store does
  // not know the table.
  std::string next_row_name();
  void add_handler();
  void remove_handler();
  void remove_all_handler();

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eOption> client;
  std::unique_ptr<Upp::eOption> master;  // never placed: carries its key from load to save
  std::unique_ptr<Upp::eOption> server;
  std::unique_ptr<Upp::eStaticText> server_caption;
  std::unique_ptr<Upp::EditString> server_edit;
  std::unique_ptr<Upp::eOption> filtering;
  std::unique_ptr<Upp::eStaticText> network_caption;
  std::unique_ptr<Upp::EditIP> network_edit;
  std::unique_ptr<Upp::eStaticText> netmask_caption;
  std::unique_ptr<Upp::EditIP> netmask_edit;
  std::unique_ptr<QPushButton> add;
  std::unique_ptr<QPushButton> remove;
  std::unique_ptr<QPushButton> remove_all;
  std::unique_ptr<Upp::eArrayCtrl> table;

 private:
  text_pair pairs;
};
