#pragma once
// "Link Editor": the properties of one peer link as a repeater-peer property map. load fills the
// dialog from a map and four layout flags; save hands back a new map; OK checks the address and
// the key fields only. It knows nothing of radios or stores.


#include <array>
#include <map>
#include <memory>
#include <string>

#include "controls/eedit.h"
#include "editor/dialogs.h"
#include "pages/link_panels.h"
#include "pages/page_common.h"
#include "pages/tab_dialog.h"

class QComboBox;
class QPushButton;
class QTabWidget;

namespace Upp {
class eOption;
class eStaticText;
class eStatusBar;
}  // namespace Upp

using link_properties_t = std::map<std::string, std::string>;

bool str_is_true(const std::string& text);
// Key size in bits of a key type name, any letter case: none 0, wep64 40, wep128 104, tkip 256,
// ccmp 128, ccmp256 256, any other 0.
int keytype_key_bits(const std::string& keytype);
// PBKDF2-HMAC-SHA1 (4096 rounds, the link ID as salt) of the key type's size; empty for 0 bits or
// a failed derivation.
std::string link_key_from_passphrase(const std::string& keytype, const std::string& link_id,
                                     const std::string& passphrase);
// The first n bytes of the default peer-link key setting (all it holds when it holds fewer).
std::string link_key_default(const std::string& keytype);

class frm_diag_link_editor : public tab_dialog {
 public:
  // The six encryption types in table order.
  enum keytype_t { KT_NONE, KT_WEP64, KT_WEP128, KT_TKIP, KT_CCMP128, KT_CCMP256, KEYTYPES };

  frm_diag_link_editor();
  ~frm_diag_link_editor() override;

  void load(const link_properties_t& map, bool show_serial_mac, bool show_path_length, bool mimo_link,
            bool wide_channels);
  link_properties_t save() const;
  void controls_update();
  int ok_check();
  void set_status(const std::string& message);
  void select_encryption(Upp::eOption* option, int key_length);
  void set_key(const std::string& key);
  void clear_bridge_devices() { panels.bridge.clear_group(); }
  void select_bridge_device(Upp::eOption* option) { panels.bridge.tick_only(option); }
  void clear_standard_rates() { panels.standard.clear_group(); }
  bool no_standard_rate_chosen() const { return panels.standard.no_item_ticked(); }
  void sync_standard_dynamic() { panels.standard.sync_master(); }
  void set_standard_dynamic() { panels.standard.tick_only(panels.standard_dynamic); }
  void clear_ht_rates() { panels.ht.clear_group(); }
  bool no_ht_rate_chosen() const { return panels.ht.no_item_ticked(); }
  void sync_ht_dynamic() { panels.ht.sync_master(); }
  void set_ht_dynamic() { panels.ht.tick_only(panels.ht_dynamic); }
  void cancel_action() override;
  void ok_action();
  void generate_key_action();
  void default_key_action();

  bool show_serial_mac = false;
  bool show_path_length = false;
  bool mimo_link = false;
  bool wide_channels = false;
  int key_length = 16;
  bool cancelled = false;

  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  // Basic tab.
  Upp::eStaticText* mac_label = nullptr;
  Upp::EditString* mac = nullptr;
  Upp::eStaticText* hop_label = nullptr;
  Upp::EditInt* hop = nullptr;
  Upp::eOption* rate_ht = nullptr;
  Upp::eOption* rate_standard = nullptr;
  std::array<Upp::eOption*, KEYTYPES> keytypes{};
  Upp::EditString* link_id = nullptr;
  QPushButton* generate_key = nullptr;
  Upp::EditString* passphrase = nullptr;
  QPushButton* default_key = nullptr;
  Upp::eStaticText* key_length_text = nullptr;
  Upp::EditString* hex_low = nullptr;
  Upp::EditString* hex_high = nullptr;
  // Advanced tab.
  link_panels_t panels;
  Upp::eOption* enable = nullptr;

 private:
  void limits_set(bool widest);
  int rows_place();
  option_group keytype, rate_control;
  QWidget* mac_row_ = nullptr;
  QWidget* hop_row_ = nullptr;
  std::vector<QWidget*> basic_rows_;
};

// The dialog as the answer of its opener.
link_editor_result frm_diag_link_editor_run(const link_editor_request& request);
