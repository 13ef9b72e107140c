#pragma once
// "Link Editor" of the Vintro Direct Link, for several radios at once: rate type, encryption and
// passphrase, and the shared rate, bridge, link and throttle panels. It validates nothing: the
// radios' stores do when the caller writes the returned map.


#include <map>
#include <string>

#include "controls/eedit.h"
#include "editor/dialogs.h"
#include "pages/link_panels.h"
#include "pages/page_common.h"
#include "pages/tab_dialog.h"

class QPushButton;
class QTabWidget;

namespace Upp {
class eOption;
class eStatusBar;
}  // namespace Upp

class frm_diag_vdl_editor : public tab_dialog {
 public:
  frm_diag_vdl_editor();
  ~frm_diag_vdl_editor() override;

  void load(const std::map<std::string, std::string>& properties, bool mimo_radio, bool wide_channels);
  std::map<std::string, std::string> save() const;
  void controls_update();
  void status_set(const char* text);
  void keytype_select(Upp::eOption* option);
  void bridgedev_clear() { panels.bridge.clear_group(); }
  void bridgedev_select(Upp::eOption* option) { panels.bridge.tick_only(option); }
  void rates_clear() { panels.standard.clear_group(); }
  bool rates_none_selected() const { return panels.standard.no_item_ticked(); }
  void rates_dynamic_update() { panels.standard.sync_master(); }
  void rates_dynamic_select() { panels.standard.tick_only(panels.standard_dynamic); }
  void htrates_clear() { panels.ht.clear_group(); }
  bool htrates_none_selected() const { return panels.ht.no_item_ticked(); }
  void htrates_dynamic_update() { panels.ht.sync_master(); }
  void htrates_dynamic_select() { panels.ht.tick_only(panels.ht_dynamic); }
  void cancel_action() override;
  void ok_action();

  bool mimo_radio = false;
  bool wide_channels = false;
  QPushButton* cancel = nullptr;
  QPushButton* ok = nullptr;
  Upp::eOption* rate_ht = nullptr;
  Upp::eOption* rate_standard = nullptr;
  Upp::eOption* ccmp128 = nullptr;
  Upp::eOption* ccmp256 = nullptr;
  Upp::EditString* psk = nullptr;
  Upp::eOption* enabled = nullptr;
  link_panels_t panels;
  bool cancelled = false;

 private:
  option_group rate_control, keytypes;
};

// The dialog as the answer of its opener.
vdl_editor_result frm_diag_vdl_editor_run(const vdl_editor_request& request);
