#pragma once
// Which wireless stations may use the radio: everybody, only the listed MACs, or all but the
// listed MACs; the list is edited in the page and written as a whole by save.

#include "controls/eedit.h"
#include "pages/e_config.h"
#include "pages/page_common.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class frm_network;
class radio_t;

namespace Upp {
class eArrayCtrl;
class eOption;
class eStaticText;
}  // namespace Upp

class e_config_basic_acl : public e_config {
 public:
  e_config_basic_acl(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_basic_acl() override;
  void load() override;
  bool save(std::string& errors) override;

  // The row key the next addrow of the list table makes ("%s_%d" of the table and its row count).
  std::string next_row_key();
  void add_action();
  void remove_selected_action();
  void remove_all_action();
  // The list rows' texts, in list order.
  std::vector<std::string> list_texts() const;

  frm_network* network;
  radio_t* radio;
  // " Allow all", " Allow only the MAC's in the list", " Deny only the MAC's in the list".
  std::array<Upp::eOption*, 3> policy{};
  std::unique_ptr<Upp::eStaticText> mac_label;
  std::unique_ptr<Upp::EditHex> mac;
  std::unique_ptr<Upp::eArrayCtrl> list;
  std::unique_ptr<QPushButton> add, remove_selected, remove_all;

 private:
  std::string table() const { return page_device_key(device, "acl"); }
  option_group policies;
};
