#pragma once
// "Link Editor": the properties of one peer link as a repeater-peer property map. load fills the
// dialog from a map and four layout flags; save hands back a new map; OK checks the address and
// the key fields only. It knows nothing of radios or stores.

#include <QDialog>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "controls/eedit.h"
#include "editor/dialogs.h"
#include "pages/page_common.h"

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

class frm_diag_link_editor : public QDialog {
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
  void clear_bridge_devices() { bridge.clear_group(); }
  void select_bridge_device(Upp::eOption* option) { bridge.tick_only(option); }
  void clear_standard_rates() { standard.clear_group(); }
  bool no_standard_rate_chosen() const { return standard.no_item_ticked(); }
  void sync_standard_dynamic() { standard.sync_master(); }
  void set_standard_dynamic() { standard.tick_only(standard.master()); }
  void clear_ht_rates() { ht.clear_group(); }
  bool no_ht_rate_chosen() const { return ht.no_item_ticked(); }
  void sync_ht_dynamic() { ht.sync_master(); }
  void set_ht_dynamic() { ht.tick_only(ht.master()); }
  void cancel_action();
  void ok_action();
  void generate_key_action();
  void default_key_action();

  bool show_serial_mac = false;
  bool show_path_length = false;
  bool mimo_link = false;
  bool wide_channels = false;
  int key_length = 16;
  bool cancelled = false;

  QTabWidget* tabs = nullptr;
  QWidget* basic = nullptr;
  QWidget* advanced = nullptr;
  Upp::eStatusBar* status = nullptr;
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
  Upp::eOption* standard_dynamic = nullptr;
  std::array<Upp::eOption*, 12> standard_rates{};  // tab order: 1 2 5.5 11 6 9 12 18 24 36 48 54
  std::array<Upp::eOption*, 4> bridge_devices{};    // None br0 br1 br2
  Upp::EditInt* timeout = nullptr;
  Upp::eOption* batchacks = nullptr;
  Upp::eOption* static_peer = nullptr;
  QComboBox* threshold_mode = nullptr;
  std::array<Upp::EditInt*, 5> link_fields{};
  Upp::eOption* ht_dynamic = nullptr;
  std::array<Upp::eOption*, 16> ht_rates{};
  Upp::eOption* force40mhz = nullptr;
  QWidget* dual_group = nullptr;
  QComboBox* throttle_mode = nullptr;
  std::array<Upp::EditInt*, 4> throttle_fields{};
  Upp::eOption* enable = nullptr;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void limits_set(bool widest);
  int rows_place();
  option_group standard, ht, bridge, keytype, rate_control;
  QWidget* mac_row_ = nullptr;
  QWidget* hop_row_ = nullptr;
  std::vector<QWidget*> basic_rows_;
  bool closing_ = false;
};

// The dialog as the answer of its opener.
link_editor_result frm_diag_link_editor_run(const link_editor_request& request);
