/*
 * Declares pages that follow one cycle: the constructor builds the controls, load fills them from
 * the radio, and save writes them back, returning success and passing messages out through errors.
 * The pages own their controls but hold the network form and the radio as plain pointers. Where a
 * page has text edits, a private text_pair links what load showed with what save writes.
 */
#pragma once
// The radio's simple network services: six pages of a service box, an address and a port (HTTP,
// HTTPS, SSH, telnet, iperf, remote syslog), IGMP snooping, DNS and Modbus. Each edits a few keys
// of "active" and nothing else; the store's schema is the only check of what they write.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <memory>
#include <string>

class QComboBox;
class frm_network;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

// Texts and keys of one page of the address-and-port family.
struct rem_service_texts {
  // The records are filled by position and all members have the same type, so swapping two of them
  // would still compile: three shown texts come first, then the three keys.
  const char* box;
  const char* address_label;
  const char* port_label;
  const char* enable_key;
  const char* address_key;
  const char* port_key;
};

// The family's page; the six classes below only name their texts.
class e_config_advanced_rem_service : public e_config {
 public:
  e_config_advanced_rem_service(frm_network* network, radio_t* radio, const std::string& name,
                                const rem_service_texts& texts);
  ~e_config_advanced_rem_service() override;
  // Replaces whatever the controls hold, including edits not yet saved.
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  // Not owned, so the radio has to outlive its use by the page.
  radio_t* radio;
  // A reference, not a copy: the record passed in must live as long as the page, as the constants
  // at namespace scope do.
  const rem_service_texts& texts;
  // The page is also the control's Qt parent. Members are destroyed before the QWidget base, so
  // the control has left the parent's child list by then and is not deleted twice.
  std::unique_ptr<Upp::eOption> box;
  std::unique_ptr<Upp::eStaticText> address_label;
  std::unique_ptr<Upp::EditIP> address;
  std::unique_ptr<Upp::eStaticText> port_label;
  std::unique_ptr<Upp::EditInt> port;

 private:
  // load and save must use the same object, since save asks it for the bytes of edits that load
  // filled through it.
  text_pair pairs;
};

class e_config_advanced_rem_http : public e_config_advanced_rem_service {
 public:
  e_config_advanced_rem_http(frm_network* network, radio_t* radio, const std::string& name);
};
class e_config_advanced_rem_https : public e_config_advanced_rem_service {
 public:
  e_config_advanced_rem_https(frm_network* network, radio_t* radio, const std::string& name);
};
class e_config_advanced_rem_ssh : public e_config_advanced_rem_service {
 public:
  e_config_advanced_rem_ssh(frm_network* network, radio_t* radio, const std::string& name);
};
class e_config_advanced_rem_telnet : public e_config_advanced_rem_service {
 public:
  e_config_advanced_rem_telnet(frm_network* network, radio_t* radio, const std::string& name);
};
class e_config_advanced_rem_iperf : public e_config_advanced_rem_service {
 public:
  e_config_advanced_rem_iperf(frm_network* network, radio_t* radio, const std::string& name);
};
class e_config_advanced_rem_syslog : public e_config_advanced_rem_service {
 public:
  e_config_advanced_rem_syslog(frm_network* network, radio_t* radio, const std::string& name);
};

class e_config_advanced_rem_igmp_snoop : public e_config {
 public:
  e_config_advanced_rem_igmp_snoop(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_igmp_snoop() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eOption> box;
};

class e_config_advanced_rem_dns : public e_config {
 public:
  e_config_advanced_rem_dns(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_dns() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  // Client and server are independent flags; neither one enables, disables or clears the edits
  // below.
  std::unique_ptr<Upp::eOption> client;
  std::unique_ptr<Upp::eOption> server;
  std::unique_ptr<Upp::eStaticText> domain_label;
  std::unique_ptr<Upp::EditString> domain;
  std::unique_ptr<Upp::eStaticText> server1_label;
  std::unique_ptr<Upp::EditIP> server1;
  std::unique_ptr<Upp::eStaticText> server2_label;
  std::unique_ptr<Upp::EditIP> server2;

 private:
  text_pair pairs;
};

class e_config_advanced_rem_modbus : public e_config {
 public:
  e_config_advanced_rem_modbus(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_rem_modbus() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eOption> box;
  std::unique_ptr<Upp::eStaticText> endian_label;
  // Offers Little and Big, but the store has a single true or false for the choice.
  std::unique_ptr<QComboBox> endian;
  std::unique_ptr<Upp::eStaticText> address_label;
  std::unique_ptr<Upp::EditIP> address;

 private:
  text_pair pairs;
};
