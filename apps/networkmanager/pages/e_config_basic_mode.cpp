/*
 * Shows and stores the operating mode, radio ID and distance of a radio. The list holds display
 * names, which are turned back into mode values on save. A changed mode goes through mode_change,
 * which builds a second database, carries the kept values over and copies it onto "active"; only
 * after that are the ID and distance written, so that they land in the new database.
 */
#include "pages/e_config_basic_mode.h"

#include "cfgdb/cfgdb.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "editor/config_writes.h"
#include "editor/frm_network.h"
#include "model/radio.h"
#include "pages/page_common.h"
#include "editor/diagram.h"
#include "radio/model_vocab.h"

#include <QComboBox>
#include <QLineEdit>

// Compares the display name of each known mode with the text. The table is wider than the list on
// the page: ONDRALUX is recognised here though mode_choice_list does not offer it.
std::string mode_from_display_name(const std::string& text) {
  static const char* const modes[] = {"AP_BRIDGE",    "AP_VDLINK", "AP_MASQ",   "AP_ROUTE", "STA_BRIDGE",
                                      "STA_WIREPONT", "STA_MASQ",  "STA_ROUTE", "ONDRALUX", "ETHONLY"};
  for (const char* m : modes)
    if (mode_display_name(m) == text) return m;
  return text;
}

std::vector<std::string> mode_choice_list(radio_t* radio) {
  // A null radio or one without details takes MAGIC_NULL and so gets the ETHONLY list. The radio
  // is used unchecked further down, which relies on MAGIC_NULL differing from MODEL_ID_K63A.
  const std::string base = radio && radio->details ? radio->details->get_model_base() : MAGIC_NULL;
  if (base != MODEL_ID_K63A) return {"ETHONLY"};
  std::vector<std::string> list = {"AP_BRIDGE"};
  if (radio->is_new_firmware()) list.push_back("AP_VDLINK");
  for (const char* m : {"AP_MASQ", "AP_ROUTE", "STA_BRIDGE", "STA_WIREPONT", "STA_MASQ", "STA_ROUTE", "ETHONLY"})
    list.push_back(m);
  return list;
}

e_config_basic_mode::e_config_basic_mode(frm_network* n, radio_t* r, const std::string& page_name)
    : network(n), radio(r) {
  name = page_name;
  mode_label = std::make_unique<Upp::eStaticText>(this);
  mode_label->SetText("Mode:");
  mode_list = std::make_unique<QComboBox>(this);
  for (const std::string& m : mode_choice_list(radio)) {
    const QString text = QString::fromStdString(mode_display_name(m));
    // The display name is also the item's data, so load has to search by display name and save has
    // to translate it back.
    mode_list->addItem(text, text);
  }
  mode_list->setCurrentIndex(0);
  id_label = std::make_unique<Upp::eStaticText>(this);
  id_label->SetText("Radio ID:");
  radio_id = std::make_unique<QLineEdit>(this);
  distance_label = std::make_unique<Upp::eStaticText>(this);
  distance_label->SetText("Distance Delay:");
  distance = std::make_unique<QLineEdit>(this);

  const int lw = Upp::static_text_width(*distance_label, 0, 5);
  const int fw = Upp::droplist_width(*mode_list, 150, 0);
  int y = PAGE_MARGIN;
  y = page_row(mode_label.get(), lw, mode_list.get(), fw, PAGE_MARGIN, y);
  y = page_row(id_label.get(), lw, radio_id.get(), fw, PAGE_MARGIN, y);
  page_row(distance_label.get(), lw, distance.get(), fw, PAGE_MARGIN, y);
}

e_config_basic_mode::~e_config_basic_mode() = default;

void e_config_basic_mode::load() {
  const QString shown = QString::fromStdString(mode_display_name(page_read(radio, CFG_KEY_AVS_MODE)));
  // A stored mode the list does not offer selects no entry: a save then keeps the stored mode.
  mode_list->setCurrentIndex(mode_list->findData(shown));
  texts.show(*radio_id, page_read(radio, "ADMIN_NICKNAME"));
  texts.show(*distance, page_read(radio, "wlan0_MAXDISTANCE"));
}

// The new mode's database is built and given the kept values aside; only when it took them all
// do the radio's links go and it becomes "active", so a refusal changes nothing.
bool e_config_basic_mode::mode_change(const std::string& mode, std::string& errors) {
  // Without "active" there is nothing to change; the writes that follow report it.
  if (!radio->config.exists(CFG_DB_ACTIVE)) return true;
  constexpr const char* kBuilt = "active~mode";
  // The lock is released by hand at the end, so no path between here and there may return early.
  if (network) network->_editing_lock("e_config_basic_mode::save", -1);
  // Read from the current database before the switch, because the built one starts from the mode's
  // defaults.
  const std::string model = page_read(radio, "model");
  config_refusal_t refused{radio, {}, {}, false, {}};
  bool ok = radio->config_build(kBuilt, mode);
  if (ok) {
    std::vector<config_write_t> writes = {{radio, "model", model, {}}};
    if (network) network_values_writes(radio, network->global_details, writes);
    for (const config_write_t& w : writes) {
      if (radio->config.set(kBuilt, w.key, w.value)) continue;
      // The error text is fetched right at the failing write, before another database call can
      // replace it.
      refused = {radio, w.key, w.value, false, cfgdb_last_error()};
      ok = false;
      break;
    }
  }
  if (ok) {
    if (network) network->peerlinks_remove_radio(radio);
    ok = radio->config.copy(kBuilt, CFG_DB_ACTIVE);
  } else {
    errors += config_refusal_text(refused);
  }
  // The working copy is removed on success and on failure alike, so the next change starts without
  // it.
  radio->config.destroy(kBuilt);
  if (network) network->_editing_unlock("e_config_basic_mode::save", -1);
  return ok;
}

bool e_config_basic_mode::save(std::string& errors) {
  // Both texts are taken from the fields before the mode change replaces the database.
  const std::string id_text = texts.bytes(*radio_id);
  const std::string distance_text = texts.bytes(*distance);
  const std::string stored = page_read(radio, CFG_KEY_AVS_MODE);
  const std::string chosen =
      mode_list->currentIndex() < 0 ? stored : mode_from_display_name(mode_list->currentData().toString().toStdString());
  cfgdb_last_error();
  page_writer w(radio, this);
  // A mode the list still shows as loaded is no change, also where the list cannot show it.
  if (w.ok() && !w.unchanged(" mode", chosen) && radio && chosen != stored) {
    // A refused mode ends the save here, so the ID and distance are not written either.
    if (!mode_change(chosen, errors)) return false;
    // The new "active" no longer holds the values this page loaded, so both fields below must be
    // written even if the user left them alone.
    w.write_all();
  }
  w.set("ADMIN_NICKNAME", id_text);
  w.set("wlan0_MAXDISTANCE", distance_text);
  return w.finish(errors);
}
