#pragma once
// RF settings of the first wireless interface: roaming, scanning, station bridges and their
// throttling, retries, RTS and fragmentation, the roaming channels, the three rate sets, beacons
// and the RADIUS servers, in one scrolling pane.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class frm_network;
class page_scroller;
class radio_t;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_advanced_wlan0_rf : public e_config {
 public:
  static constexpr std::array<const char*, 12> legacy_labels{"1", "2", "5.5", "11", "6", "9",
                                                             "12", "18", "24", "36", "48", "54"};
  static constexpr std::array<const char*, 12> legacy_values{"10", "20", "55", "110", "60", "90",
                                                             "120", "180", "240", "360", "480", "540"};
  static constexpr std::array<const char*, 16> mcs_labels{
      "6.5 / 7.2", "13 / 14.4", "19.5 / 21.7", "26 / 28.8", "39 / 43.3",    "52 / 57.8",   "58.5 / 65",   "65 / 72.2",
      "13 / 14.4", "26 / 28.9", "39 / 43.3",   "52 / 57.8", "78 / 86.7", "104 / 115.6 ", "117 / 130.3", "130 / 144.4"};

  e_config_advanced_wlan0_rf(frm_network* network, radio_t* radio, const std::string& name);
  ~e_config_advanced_wlan0_rf() override;
  void load() override;
  bool save(std::string& errors) override;

  frm_network* network;
  radio_t* radio;
  page_scroller* scroller = nullptr;  // a child of the page
  QWidget* pane = nullptr;            // the scroller's pane, owned by it

  // Controls (children of the pane), in on-screen order.
  Upp::EditInt* roam_threshold = nullptr;
  Upp::EditInt* roam_interval = nullptr;
  Upp::eOption* roam_backoff = nullptr;
  Upp::eOption* above_roam = nullptr;
  Upp::EditInt* roam_interval_long = nullptr;
  Upp::eOption* probe_request = nullptr;
  QComboBox* hysteresis = nullptr;
  Upp::eOption* all_channels = nullptr;
  Upp::eOption* passive_scan = nullptr;
  Upp::eOption* scan_ssid = nullptr;
  Upp::eOption* allow_bridges = nullptr;
  Upp::EditInt* short_retries = nullptr;
  Upp::EditInt* long_retries = nullptr;
  QComboBox* throttle_mode = nullptr;
  Upp::EditInt* in_target = nullptr;
  Upp::EditInt* in_burst = nullptr;
  Upp::EditInt* out_target = nullptr;
  Upp::EditInt* out_burst = nullptr;
  Upp::eOption* vendor_only = nullptr;
  Upp::eOption* rssi_all = nullptr;
  Upp::EditInt* rts = nullptr;
  Upp::EditInt* fragmentation = nullptr;
  Upp::eOption* radius_accounting = nullptr;
  Upp::EditString* identity = nullptr;
  Upp::eOption* ht_only = nullptr;
  Upp::eOption* allow_ht40 = nullptr;
  Upp::eOption* basic_default = nullptr;
  std::array<Upp::eOption*, 12> basic_rates{};
  Upp::eOption* op_default = nullptr;
  std::array<Upp::eOption*, 12> op_rates{};
  Upp::eOption* mcs_default = nullptr;
  std::array<Upp::eOption*, 16> mcs_rates{};
  Upp::eOption* beacons = nullptr;
  Upp::eOption* probe_response = nullptr;
  Upp::eOption* beacon_random = nullptr;
  Upp::EditInt* beacon_interval = nullptr;
  Upp::EditInt* dtim_interval = nullptr;
  // Authenticator 1 and 2, then accounting 1 and 2.
  std::array<Upp::EditIP*, 4> radius_servers{};
  std::array<Upp::EditInt*, 4> radius_ports{};
  std::array<Upp::EditString*, 4> radius_secrets{};
  std::vector<Upp::eStaticText*> labels;  // the 32 row labels

  // One box per channel of the model's table when the page was built, with the channel it stands for.
  std::vector<std::unique_ptr<Upp::eOption>> channel_boxes;
  std::vector<int> channel_numbers;

  option_group channel_group;
  option_group basic_group;
  option_group op_group;
  option_group mcs_group;

 private:
  // A single key and its control; load and save visit the same tables in the same order.
  struct field {
    enum form_t { text, box, entry_key, entry_index } form;
    QWidget* ctrl;
    const char* key;
  };
  std::vector<field> fields_before_lists() const;
  std::vector<field> fields_after_lists() const;
  void load_fields(const std::vector<field>& fields);
  void save_fields(const std::vector<field>& fields, page_writer& w) const;
  text_pair pairs;
};
