// The editor's operations on several radios and links at once, the network-wide settings, the
// conversion of planned radios, the browser and tester launches, factory defaults and new radios.
#include "editor/frm_network.h"

#include "cfgdb/cfgdb.h"
#include "common/eaddr.h"
#include "common/elaunch.h"
#include "common/estring.h"
#include "editor/config_writes.h"
#include "editor/dialogs.h"
#include "editor/radio_ops.h"
#include "shell/nm_images.h"
#include "model/history_entries.h"
#include "model/list_util.h"
#include "model/peerlink.h"
#include "model/repeater_peer.h"
#include "radio/model.h"
#include "radio/rd_vocab.h"
#include "shell/prompts.h"

#include <algorithm>
#include <memory>
#include <cerrno>
#include <optional>
#include <cstdlib>
#include <set>

namespace {

constexpr const char* kGotoPrompt = "[= [* Radio already exists.]& [= [* Do you want to go to it.";

// Addresses that are written and addresses that are looked up both pass through here, so the two
// are spelled alike and can be compared as text.
std::string mac_text(uint64_t mac) { return orvane::mac_u64_to_text(mac, false); }

// Serves as null guard and as result test: after a schema load or a reset, callers ask this to
// learn whether the radio really has a configuration now.
bool active_of(radio_t* r) { return r && r->config.exists(CFG_DB_ACTIVE); }

// A missing radio or missing details reads as MAGIC_NULL, the same as an absent value, so callers
// need a single test.
std::string detail(const radio_t* r, const std::string& key) { return r && r->details ? r->details->get(key) : MAGIC_NULL; }

// A repaint is requested only when the flags really change; setting the same flags again costs
// nothing.
void mark(radio_t* r, uint32_t f) {
  if (r->flags == f) return;
  r->flags = f;
  r->repaint = true;
}

// The Vintro Direct Link values: map key, configuration key, and how the value travels.
enum class vdl_kind { text, list, passphrase, number };
// The kind picks the conversion in both directions: vdl_read turns the stored form into dialog
// text and vdl_writes turns it back.
struct vdl_key_t {
  const char* map_key;
  const char* config_key;
  vdl_kind kind;
};
// This one table drives both reading and writing, so an entry added here is handled both ways.
// vdl_fit fetches "htrates" and "force40mhz" from the map with at(), which throws if those two
// entries go.
constexpr vdl_key_t kVdlKeys[] = {
    {"batchacks", "wlan0_vdl_batchacks", vdl_kind::text},
    {"bridgedev", "wlan0_vdl_bridgedev", vdl_kind::text},
    {"enabled", "wlan0_vdl_enabled", vdl_kind::text},
    {"force40mhz", "wlan0_vdl_force40mhz", vdl_kind::text},
    {"htrates", "wlan0_vdl_htrates", vdl_kind::list},
    {"ht", "wlan0_vdl_ht", vdl_kind::text},
    {"keytype", "wlan0_vdl_keytype", vdl_kind::text},
    {"psk", "wlan0_vdl_psk", vdl_kind::passphrase},
    {"rates", "wlan0_vdl_rates", vdl_kind::list},
    {"throttlemode", "wlan0_vdl_throttlemode", vdl_kind::number},
    {"inthrottletarget", "wlan0_vdl_inthrottletarget", vdl_kind::number},
    {"inthrottleceiling", "wlan0_vdl_inthrottleceiling", vdl_kind::number},
    {"outthrottletarget", "wlan0_vdl_outthrottletarget", vdl_kind::number},
    {"outthrottleceiling", "wlan0_vdl_outthrottleceiling", vdl_kind::number},
    {"timeout", "wlan0_vdl_timeout", vdl_kind::number},
    {"linkthresholdmode", "wlan0_vdl_linkthresholdmode", vdl_kind::number},
    {"linkupsignalthreshold", "wlan0_vdl_linkupsignalthreshold", vdl_kind::number},
    {"linkuppacketcount", "wlan0_vdl_linkuppacketcount", vdl_kind::number},
    {"linkdownsignalthreshold", "wlan0_vdl_linkdownsignalthreshold", vdl_kind::number},
    {"linkdownpacketcount", "wlan0_vdl_linkdownpacketcount", vdl_kind::number},
    {"linkmaxpacketlost", "wlan0_vdl_linkmaxpacketlost", vdl_kind::number},
};

// A whole number in canonical decimal ("+100", "0100" and " 100 " are 100); any other text as it
// is, for the store to refuse by name.
std::string number_text(const std::string& text) {
  std::int32_t n = 0;
  return cfgdb_int_value(text, n) ? std::to_string(n) : text;
}

// Every table key gets an entry, even when its stored value is empty. The result is therefore not
// an empty map, which the bulk dialog relies on to tell "not asked yet" from "asked", and vdl_fit
// can use at() on it.
dialog_values vdl_read(radio_t* r) {
  dialog_values map;
  for (const vdl_key_t& k : kVdlKeys) {
    if (k.kind == vdl_kind::list) {
      std::string text;
      // The "rate" items are joined with single spaces, the separator on which vdl_fit splits them
      // again.
      r->config.getlist(CFG_DB_ACTIVE, k.config_key, "rate", " ", text);
      map[k.map_key] = text;
    } else if (k.kind == vdl_kind::passphrase) {
      // The key is kept in encoded form; the dialog gets it decoded, and vdl_writes encodes it
      // again.
      map[k.map_key] = hexkey_decode(r->config.get(CFG_DB_ACTIVE, k.config_key));
    } else {
      map[k.map_key] = r->config.get(CFG_DB_ACTIVE, k.config_key);
    }
  }
  return map;
}

// What the bulk direct-link dialog could show: the capabilities of the radio it was loaded from.
struct vdl_shown_t {
  bool mimo = false;
  bool width_40 = false;
};

// The dialog's values fitted to one radio: dual-stream rates (indexes 8 to 15) only for a MIMO
// radio, and "force40mhz" on only where the radio has 40 MHz channels. What the dialog could not
// show (it came from a radio without them) stays as this radio has it; "Dynamic" (no fixed rates)
// is for every radio.
dialog_values vdl_fit(radio_t* r, const dialog_values& map, const vdl_shown_t& shown) {
  // Values not named below go to the radio just as the dialog gave them.
  dialog_values out = map;
  // The radio's present values are needed for whatever the source radio's dialog had no way to
  // show.
  const dialog_values own = vdl_read(r);
  const bool mimo = radio_is_mimo(r);
  // An empty list means no fixed rates; it skips the filtering and reaches the radio still empty.
  if (const auto it = map.find("htrates"); it != map.end() && !it->second.empty()) {
    std::string rates;
    // The space goes in front of the second and later pieces, so "3" and then "9" give "3 9" with
    // no stray separator at either end.
    auto keep = [&rates](const std::string& piece) { rates += (rates.empty() ? "" : " ") + piece; };
    for (const std::string& piece : orvane::str_split(it->second, " ", 0)) {
      std::int32_t n = 0;
      if (!cfgdb_int_value(piece, n)) continue;
      // For a radio without MIMO, "4 9" becomes "4". Indexes of 8 and up also need a dialog that
      // could show them; otherwise the block below takes them from the radio itself.
      if (n < 8 || (mimo && shown.mimo)) keep(piece);
    }
    // Example: the dialog came from a radio without MIMO and returned "3 7", while this MIMO radio
    // has "5 9 12". The result is "3 7 9 12": the low rates are the dialog's choice, and 9 and 12
    // stay.
    if (mimo && !shown.mimo) {
      for (const std::string& piece : orvane::str_split(own.at("htrates"), " ", 0)) {
        std::int32_t n = 0;
        if (cfgdb_int_value(piece, n) && n >= 8) keep(piece);
      }
    }
    out["htrates"] = rates;
  }
  // Without 40 MHz channels the value is forced to "false" whatever the dialog or the radio says.
  // With them, the dialog's value counts only if the source radio had them too.
  if (!radio_has_chan_width_40(r)) out["force40mhz"] = "false";
  else if (!shown.width_40) out["force40mhz"] = own.at("force40mhz");
  return out;
}

// Produces one write per table key and stores nothing itself. A key missing from the map is
// written as an empty value, so pass a complete map, such as one that started from vdl_read.
std::vector<config_write_t> vdl_writes(radio_t* r, const dialog_values& map) {
  std::vector<config_write_t> writes;
  for (const vdl_key_t& k : kVdlKeys) {
    auto it = map.find(k.map_key);
    const std::string value = it == map.end() ? std::string() : it->second;
    switch (k.kind) {
      // The fourth field names the list's item, matching the getlist call in vdl_read; it stays
      // empty for single values.
      case vdl_kind::list: writes.push_back({r, k.config_key, value, "rate"}); break;
      case vdl_kind::passphrase: writes.push_back({r, k.config_key, hexkey_encode_any(value), {}}); break;
      // Text that is not a number goes through unchanged, so the store's refusal can concern what
      // the user typed.
      case vdl_kind::number: writes.push_back({r, k.config_key, number_text(value), {}}); break;
      case vdl_kind::text: writes.push_back({r, k.config_key, value, {}}); break;
    }
  }
  return writes;
}

// The keys of a radio's identity: its four interface addresses (eth0, eth1, wlan0, wlan1) and model.
void identity_writes(radio_t* r, const std::string (&macs)[4], const std::string& model,
                     std::vector<config_write_t>& out) {
  // The order must match the macs array its callers fill: index 0 is eth0, 1 is eth1, 2 is wlan0
  // and 3 is wlan1.
  const char* keys[4] = {"eth0_HWADDR", "eth1_HWADDR", "wlan0_HWADDR", "wlan1_HWADDR"};
  for (int i = 0; i < 4; ++i) out.push_back({r, keys[i], macs[i], {}});
  out.push_back({r, "model", model, {}});
}

// The radio edits of one action: every value of every radio is checked before any is stored, and
// one refusal stores none of them. Each radio gets its own undo entry.
class radio_edits_t {
 public:
  // The undo entry is made here, before any write is stored, because it has to hold the radio's
  // state from before the edit. Call this ahead of any change to the radio.
  void add(radio_t* r, const std::vector<config_write_t>& writes) {
    entries_.push_back(std::make_unique<historyentry_radio_update_t>(r));
    writes_.insert(writes_.end(), writes.begin(), writes.end());
  }
  // False, with the refusal shown, when the store refused a value.
  bool finish(frm_network& e) {
    // All radios' writes go to the store in one call, which is what makes a single refusal cover
    // the whole action. The entries are then destroyed without having reached the history.
    if (!e.config_writes_store(writes_)) {
      entries_.clear();
      return false;
    }
    for (auto& entry : entries_) {
      // The commit comes after the store so that the entry also covers the new state. release()
      // then hands ownership to the history. The entries are only pending: the caller must still
      // call history_pending_push.
      entry->_commit();
      e.history_pending_add(entry.release());
    }
    entries_.clear();
    return true;
  }

 private:
  std::vector<config_write_t> writes_;
  std::vector<std::unique_ptr<historyentry_radio_update_t>> entries_;
};

// The link edits of one action, all links' rows as one unit; the links that changed become one
// undo step.
class link_edits_t {
 public:
  // The entry is built before the writes are stored, so it can later tell whether the link
  // changed. The properties are kept along with it because finish needs them again once the store
  // has accepted.
  void add(peerlink_t* L, const peer_properties_t& properties) {
    links_.push_back({L, properties, std::make_unique<historyentry_peer_update_t>(L)});
    peerlink_row_writes(L, properties, writes_);
  }
  bool finish(frm_network& e) {
    if (!e.config_writes_store(writes_)) {
      links_.clear();
      return false;
    }
    // Unlike radio_edits_t, this collects the entries in one bundle and pushes it itself, so
    // callers must not expect to push afterwards.
    auto bundle = std::make_unique<historyentry_collection_t>();
    for (link_t& l : links_) {
      // The link's flags are brought into line before _changed is asked, so the entry is
      // questioned about the finished link.
      peerlink_flags_follow(l.link, l.properties);
      // An entry for a link that kept its values stays in links_ and is destroyed by the clear
      // below.
      if (l.entry->_changed()) bundle->add(l.entry.release());
    }
    links_.clear();
    // If no link changed, the bundle is dropped and no empty undo step appears.
    if (bundle->_changed()) {
      bundle->_commit();
      e.history_pending_add(bundle.release());
      e.history_pending_push();
    }
    return true;
  }

 private:
  struct link_t {
    peerlink_t* link;
    peer_properties_t properties;
    std::unique_ptr<historyentry_peer_update_t> entry;
  };
  std::vector<link_t> links_;
  std::vector<config_write_t> writes_;
};

}  // namespace

// ---------------------------------------------------------------- bulk radio edits

void frm_network::pmenu_radio_bulk_vdl_settings() {
  _editing_lock("pmenu_radio_bulk_vdl_settings", -1);
  status_set("Start Bulk Radio Settings");
  dialog_values map;
  vdl_shown_t shown;
  radio_edits_t edits;
  bool done = true;
  // The walk uses a copy because the dialog runs with the editing lock released, and the selection
  // may change meanwhile.
  for (radio_t* r : std::vector<radio_t*>(radios_selected)) {
    // A radio that left the network while the dialog was open is passed over.
    if (!contains(radios, r)) continue;
    // A radio that is not ready ends the walk, but those already added are still stored below.
    // Clearing done keeps the closing status text from being shown.
    if (!radio_ready(r, 2)) {
      done = false;
      break;
    }
    // Radios in another mode are passed over without counting as a failure.
    if (radio_config_get(r, CFG_KEY_AVS_MODE) != "AP_VDLINK") continue;
    // The first radio that gets this far supplies the dialog's starting values and its
    // capabilities; later radios reuse the answer without a new dialog.
    if (map.empty()) {
      map = vdl_read(r);
      shown = {radio_is_mimo(r), radio_has_chan_width_40(r)};
      const vdl_editor_request request{this, map, shown.mimo, shown.width_40};
      const vdl_editor_result result = editing_released("pmenu_radio_bulk_vdl_settings", 1, [&] {
        return frm_diag_vdl_editor_opener().run(request);
      });
      if (result.cancelled) break;
      if (!contains(radios, r)) continue;
      map = result.values;
    }
    // The fit is made anew for each radio, since a mixed selection can differ in MIMO and channel
    // width.
    edits.add(r, vdl_writes(r, vdl_fit(r, map, shown)));
  }
  // On a refusal, done goes false so that "Done" does not overwrite the refusal text in the status
  // line.
  if (!edits.finish(*this)) done = false;
  history_pending_push();
  if (done) status_set("Done Bulk Radio Settings");
  _editing_unlock("pmenu_radio_bulk_vdl_settings", -1);
  start_refresh();
}

void frm_network::pmenu_radio_bulk_beacon_settings() {
  _editing_lock("pmenu_radio_bulk_beacon_settings", -1);
  status_set("Start Bulk Radio Settings");
  dialog_values map;
  radio_edits_t edits;
  // n counts the radios that receive a stepped interval. It starts at 1, so the first of them
  // already gets one step on top of the base.
  int n = 1, base = 0, step = 0;
  std::string interval_text;
  bool per_radio = false, done = true;
  for (radio_t* r : std::vector<radio_t*>(radios_selected)) {
    if (!contains(radios, r)) continue;
    if (!radio_ready(r, 2)) {
      done = false;
      break;
    }
    if (map.empty()) {
      bulk_beacon_request request{this, static_cast<int>(radios_selected.size()), {}};
      request.values["AP_BCNRAND"] = r->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNRAND");
      request.values["AP_BCNINT"] = r->config.get(CFG_DB_ACTIVE, "wlan0_AP_BCNINT");
      const bulk_beacon_result result = editing_released("pmenu_radio_bulk_beacon_settings", 1, [&] {
        return frm_diag_bulk_beacon_settings_opener().run(request);
      });
      if (result.cancelled) break;
      // The map is still empty here, so if this radio has gone, the next one opens the dialog
      // again with its own values.
      if (!contains(radios, r)) continue;
      map = result.values;
      // The interval goes to every radio in canonical decimal, whatever spelling was typed.
      std::int32_t number = 0;
      interval_text = cfgdb_int_value(map["AP_BCNINT"], number) ? std::to_string(number) : map["AP_BCNINT"];
      base = number;
      per_radio = orvane::str_iequals(map["PER_RADIO"], "true");
      // A step that is not a number counts as 0, which gives every radio the base interval.
      step = cfgdb_int_value(map["STEP"], number) ? number : 0;
    }
    // With base 100 and step 5 the radios get 105, 110, 115 and so on. n advances only on the
    // per-radio branch, because the other operand is not evaluated. The product is formed in long
    // long, so two large int values cannot overflow before the text is made.
    const std::string interval =
        per_radio ? orvane::str_format("%lld", static_cast<long long>(step) * n++ + base) : interval_text;
    edits.add(r, {{r, "wlan0_AP_BCNRAND", map["AP_BCNRAND"], {}}, {r, "wlan0_AP_BCNINT", interval, {}}});
  }
  if (!edits.finish(*this)) done = false;
  history_pending_push();
  if (done) status_set("Done Bulk Radio Settings");
  _editing_unlock("pmenu_radio_bulk_beacon_settings", -1);
  start_refresh();
}

// ---------------------------------------------------------------- bulk link edits

void frm_network::pmenu_peerlink_disable() {
  _editing_lock("pmenu_peerlink_disable", -1);
  if (peerlinks_selected.empty()) {
    _editing_unlock("pmenu_peerlink_disable", 1);
    return;
  }
  link_edits_t edits;
  for (peerlink_t* L : std::vector<peerlink_t*>(peerlinks_selected)) {
    // A radio that is not ready stops the walk; the links added before it are still stored by
    // finish.
    if (!radio_ready(L->radio1, 5)) break;
    if (L->radio2 && !radio_ready(L->radio2, 6)) break;
    // The row on radio1 is found by the far end's wlan0 address: from the far radio itself when it
    // is in the network, otherwise from the address kept in the link.
    const std::string mac2 = L->radio2 ? mac_text(L->radio2->iface_mac("wlan0")) : mac_text(L->mac2);
    // Each link is flipped by its own state, so a mixed selection stays mixed: links that are on
    // go off and the others go on. Anything but "true", an absent value included, counts as off.
    const bool enabled = orvane::str_iequals(radio_repeater_peer_get(L->radio1, "wlan0", mac2)["enable"], "true");
    edits.add(L, {{"enable", enabled ? "false" : "true"}});
  }
  // The result can be ignored: a refusal has already been put in the status line, and a success
  // has already pushed its undo step.
  edits.finish(*this);
  _editing_unlock("pmenu_peerlink_disable", 2);
  start_refresh();
}

void frm_network::pmenu_peerlink_delete() {
  _editing_lock("pmenu_peerlink_delete", -1);
  event_t event;
  // The removal is left to on_peerlink_delete, reached through the posted event; this method adds
  // the undo push and the link update that follow it.
  event.handler = on_peerlink_delete;
  event_post(&event);
  history_pending_push();
  _update_links();
  _editing_unlock("pmenu_peerlink_delete", -1);
  start_refresh();
}

namespace {

// The common walk of the two bulk link edits; ask fills the map from the first link (false: stop).
void peerlink_bulk_apply(frm_network& e, int site_a, int site_b,
                         const std::function<bool(peerlink_t*, dialog_values&)>& ask,
                         const std::function<bool(radio_t*, int)>& ready) {
  link_edits_t edits;
  dialog_values map;
  bool asked = false;
  // Held by what finds them again: a link rebuild while the dialog is open makes the list anew.
  std::vector<frm_network::peerlink_ident_t> wanted;
  for (peerlink_t* L : e.peerlinks_selected) wanted.push_back(frm_network::peerlink_ident(L));
  int gone = 0;
  for (const frm_network::peerlink_ident_t& id : wanted) {
    // Each link is looked up by its identity when its turn comes, so no pointer from before the
    // dialog is used.
    peerlink_t* L = e.peerlink_find_again(id);
    if (!L) {
      ++gone;
      continue;
    }
    // A radio that is not ready ends the walk but keeps the links added so far. The site numbers
    // are only passed through to the callback.
    if (!ready(L->radio1, site_a)) break;
    if (L->radio2 && !ready(L->radio2, site_b)) break;
    // A false answer leaves before finish, so nothing is stored. The dialog runs once, for the
    // first link still found, and its map then serves the rest.
    if (!asked && !ask(L, map)) return;
    // Set before the second lookup, so if the first link vanished during the dialog, the answer
    // still applies to the others and is not asked for again.
    asked = true;
    // ask may have let the links be rebuilt, which can leave L pointing at a link that no longer
    // exists; it must be found again before use.
    L = e.peerlink_find_again(id);
    if (!L) {
      ++gone;
      continue;
    }
    edits.add(L, map);
  }
  // After a refusal the status line already holds the reason, so the count of vanished links must
  // not replace it.
  if (!edits.finish(e)) return;
  if (gone) e.status_set(orvane::str_format("ERROR: %i peer link(s) not changed: no longer in the network", gone).c_str());
}

}  // namespace

void frm_network::pmenu_peerlink_bulk_edit() {
  _editing_lock("pmenu_peerlink_bulk_edit", -1);
  if (peerlinks_selected.empty()) {
    _editing_unlock("pmenu_peerlink_bulk_edit", 1);
    return;
  }
  peerlink_bulk_apply(
      *this, 7, 8,
      [this](peerlink_t* L, dialog_values& map) {
        const bool path_cost = editing_released("pmenu_peerlink_bulk_edit", 3, [this] {
          return orvane::shell::prompt_yes_no(this, windowTitle(), "Would you like to bulk edit the path cost/length as well?");
        });
        // The link may have gone while the question was open, and the lines below read through L.
        // Returning false abandons the whole bulk edit.
        if (!contains(peerlinks, L)) return false;
        link_editor_request request;
        request.parent = this;
        // The dialog starts from the first link's row on radio1; what comes back is applied to
        // every link in the walk.
        request.properties = radio_repeater_peer_get(L->radio1, "wlan0", mac_text(L->mac2));
        // One set of values goes to many links, each with its own far end, so no address is asked
        // for.
        request.address_entry = false;
        request.path_cost = path_cost;
        // Both ends must have the capability for the dialog to offer it. A link whose far end is
        // not a known radio is judged by radio1 alone. The channel width below follows the same
        // rule.
        request.mimo = radio_is_mimo(L->radio1) && (!L->radio2 || radio_is_mimo(L->radio2));
        request.width_40 = radio_has_chan_width_40(L->radio1) && (!L->radio2 || radio_has_chan_width_40(L->radio2));
        const link_editor_result result =
            editing_released("pmenu_peerlink_bulk_edit", 4, [&] { return frm_diag_link_editor_opener().run(request); });
        if (result.cancelled) return false;
        map = result.properties;
        return true;
      },
      [this](radio_t* r, int site) { return radio_ready(r, site); });
  _editing_unlock("pmenu_peerlink_bulk_edit", 2);
  start_refresh();
}

void frm_network::pmenu_peerlink_bulk_throttling() {
  _editing_lock("pmenu_peerlink_bulk_throttling", -1);
  if (peerlinks_selected.empty()) {
    _editing_unlock("pmenu_peerlink_bulk_throttling", 1);
    return;
  }
  peerlink_bulk_apply(
      *this, 9, 10,
      [this](peerlink_t* L, dialog_values& map) {
        // L is not read after the dialog returns, so this callback needs no check that the link is
        // still listed; the caller finds it again itself.
        const link_bulk_throttle_result result = editing_released("pmenu_peerlink_bulk_throttling", 3, [&] {
          return frm_diag_link_bulk_throttle_opener().run({this, L});
        });
        if (result.cancelled) return false;
        map = result.values;
        return true;
      },
      [this](radio_t* r, int site) { return radio_ready(r, site); });
  _editing_unlock("pmenu_peerlink_bulk_throttling", 2);
  start_refresh();
}

// ---------------------------------------------------------------- global settings, linking

void frm_network::menu_global_action() {
  _editing_lock("menu_global_action", -1);
  const global_editor_request request{this, global_details.get(RD_MODEL), global_details.get_rf_ssid(),
                                      global_details.get_rf_frequency(), global_details.get_rf_channel_width()};
  const global_editor_result result =
      editing_released("menu_global_action", 5, [&] { return frm_global_editor_opener().run(request); });
  if (result.cancelled) {
    _editing_unlock("menu_global_action", 1);
    return;
  }
  // If nothing differs, it leaves before an undo entry is made, so confirming the dialog unchanged
  // adds no step.
  if (result.ssid == global_details.get_rf_ssid() && result.frequency == global_details.get_rf_frequency() &&
      result.channel_width == global_details.get_rf_channel_width()) {
    _editing_unlock("menu_global_action", 2);
    return;
  }
  // Made before the settings change, so the entry can restore the old ones; on the refusal path it
  // is simply destroyed.
  auto entry = std::make_unique<historyentry_global_update_t>(this);
  // Every radio's values are checked before anything changes: a refusal leaves the network as it was.
  std::vector<config_write_t> writes;
  // The index of the first radio that has details but no active configuration, or the list size if
  // there is none. Example: of radios 0 to 4, radio 2 has no configuration. Writes are gathered
  // for 0 and 1, the loop further down updates the details of 0, 1 and 2, and radios 3 and 4 are
  // not reached.
  std::size_t reached = radio_index.size();
  for (std::size_t i = 0; i < radio_index.size(); ++i) {
    radio_t* r = radio_index[i].radio;
    // Rows without a radio or details are skipped and do not end the walk.
    if (!r || !r->details) continue;
    if (!active_of(r)) {
      reached = i;
      break;
    }
    network_values_writes(r, result.ssid, result.frequency, result.channel_width, writes);
  }
  if (!config_writes_store(writes)) {
    _editing_unlock("menu_global_action", 4);
    return;
  }
  // The settings and the radios' details change only after the store has accepted every write, so
  // they cannot run ahead of the stored configuration.
  global_details.set_rf_ssid(result.ssid);
  global_details.set_rf_frequency(result.frequency);
  global_details.set_rf_channel_width(result.channel_width);
  for (std::size_t i = 0; i < radio_index.size() && i <= reached; ++i) {
    radio_t* r = radio_index[i].radio;
    if (!r || !r->details) continue;
    r->details->set_rf_ssid(result.ssid);
    r->details->set_rf_frequency(result.frequency);
    r->details->set_rf_channel_width(result.channel_width);
    // The radio that ended the first walk gets the readiness check here, after its details have
    // been updated.
    if (i == reached) radio_ready(r, 1);
  }
  entry->_commit();
  history_pending_add(entry.release());
  history_pending_push();
  _editing_unlock("menu_global_action", 3);
  start_refresh();
}

void frm_network::menu_toggler_vintro_direct_link_allow_linking() {
  // The switch is changed first because each radio's blocked state is then worked out again from
  // it.
  vdl_allow_linking = !vdl_allow_linking;
  _editing_lock("menu_toggler_vintro_direct_link_allow_linking", -1);
  for (radio_index_t& rec : radio_index) _update_linking_blocked(rec.radio);
  _editing_unlock("menu_toggler_vintro_direct_link_allow_linking", -1);
  start_refresh();
}

// ---------------------------------------------------------------- conversion and new radios

void frm_network::radio_goto_prompt(radio_t* radio) {
  if (!orvane::shell::prompt_ok_cancel(this, windowTitle(), kGotoPrompt)) return;
  _editing_lock("operator()", 1);
  // The radio may have been deleted since the callback was set or while the prompt was open. The
  // pointer is only compared with the listed ones, and it is used only if it is found.
  const bool listed = std::any_of(radio_index.begin(), radio_index.end(), [radio](const radio_index_t& r) { return r.radio == radio; });
  if (listed) radio_select_only(radio);
  _editing_unlock("operator()", 1);
}

void frm_network::menu_convert_serial_or_dummy_radio_action() {
  _editing_lock("menu_convert_serial_or_dummy_radio_action", -1);
  for (radio_t* r : std::vector<radio_t*>(radios_selected)) {
    if (!contains(radios, r)) continue;
    if (!radio_ready(r, 2)) break;
    new_radio_request request;
    request.parent = this;
    request.title = "Convert";
    request.model_kinds = model_kinds;
    request.model_choices = model_choices;
    request.ask_serial = true;
    const new_radio_result result = editing_released("menu_convert_serial_or_dummy_radio_action", 1, [&] {
      return frm_diag_new_radio_opener().run(request);
    });
    // Declining the dialog skips this radio only; the walk goes on and asks for the next one.
    if (!result.accepted || !contains(radios, r)) continue;
    const std::string model_text = model_choices[result.model];
    const orvane::model_t model(model_text);
    const std::string number = orvane::str_format("%i", result.serial);
    radio_t* existing = nullptr;
    for (radio_index_t& rec : radio_index)
      if (rec.radio && orvane::str_ends_with(detail(rec.radio, RD_SERIAL), number)) {
        existing = rec.radio;
        break;
      }
    if (existing) {
      status_set("Radio already exists");
      // The question is put off to a callback because the editing lock is still held here. Radios
      // converted earlier in the walk keep their changes and are pushed below.
      time_callback_set(&radio_index, 1, [this, existing] { radio_goto_prompt(existing); });
      break;
    }
    // Taken before the radio's configuration, details or flags change, and committed only after
    // all three have.
    auto entry = std::make_unique<historyentry_radio_update_t>(r);
    const uint64_t base = orvane::serial_to_mac(static_cast<uint64_t>(result.serial));
    // Filled in the order identity_writes expects: eth0, eth1, wlan0, wlan1.
    const std::string macs[4] = {mac_text(base), mac_text(orvane::serial_to_mac1(static_cast<uint64_t>(result.serial))),
                                 mac_text(orvane::serial_to_mac2(static_cast<uint64_t>(result.serial))),
                                 mac_text(orvane::serial_to_mac3(static_cast<uint64_t>(result.serial)))};
    // The peers' rows and the radio's own keys change together or not at all.
    std::vector<std::unique_ptr<historyentry_radio_update_t>> peer_entries;
    std::vector<config_write_t> writes;
    for (peerlink_t* L : std::vector<peerlink_t*>(peerlinks)) {
      if (L->radio1 != r && L->radio2 != r) continue;
      radio_t* other = L->radio1 == r ? L->radio2 : L->radio1;
      // Read before the store runs, because the far radio's row is still filed under this address
      // and is found by it.
      const std::string old_mac = mac_text(r->iface_mac(L->iface));
      // A far end that is not a radio in the network has no row here to rename.
      if (!other) continue;
      // The far radio changes as well, so it needs its own undo entry, made before the write.
      peer_entries.push_back(std::make_unique<historyentry_radio_update_t>(other));
      const std::string new_mac = L->iface == "wlan0" ? macs[2] : L->iface == "wlan1" ? macs[3] : std::string();
      peer_row_writes(other, L->iface, old_mac, {{"mac", new_mac}}, writes);
    }
    // A radio without an active configuration has no keys to rewrite; only its details take the
    // new identity.
    if (active_of(r)) identity_writes(r, macs, model_text, writes);
    // On a refusal, neither the peers nor the radio have changed, and the entries made for this
    // radio are destroyed unused.
    if (!config_writes_store(writes)) break;
    for (auto& pe : peer_entries) {
      pe->_commit();
      history_pending_add(pe.release());
    }
    orvane::eradiodetails& d = *r->details;
    d.set_model(model_text);
    // The hop count is held both as a number and as text, and the two must be set together.
    d.set_hops_number(0);
    d.set(RD_HOPS, orvane::str_format("%u", 0u));
    d.set(RD_LAST_HOP_MAC, macs[0]);
    d.set(RD_SERIAL, orvane::str_format("%s%i", model.serial_prefix.c_str(), result.serial));
    d.set(RD_VERSION, "UNKNOWN");
    d.set(RD_VERSION_BOOTLOADER, "UNKNOWN");
    d.set(RD_ETH0_MAC, macs[0]);
    d.set(RD_ETH1_MAC, macs[1]);
    d.set(RD_WLAN0_MAC, macs[2]);
    d.set(RD_WLAN1_MAC, macs[3]);
    // The radio now has a real serial but has not been seen on the network, so it is neither a
    // dummy nor discovered. flags_saved follows, so that both agree when the entry is committed.
    mark(r, r->flags & ~(RS_DISCOVERED | RS_DUMMY));
    r->flags_saved = r->flags;
    entry->_commit();
    history_pending_add(entry.release());
  }
  history_pending_push();
  // The peers' rows name the new addresses: the links follow them.
  _update_links();
  _editing_unlock("menu_convert_serial_or_dummy_radio_action", -1);
  start_refresh();
}

void frm_network::menu_new_radio_action() {
  new_radio_request request;
  request.parent = this;
  request.model_kinds = model_kinds;
  request.model_choices = model_choices;
  request.ask_serial = true;
  // This dialog runs before the lock is taken, so unlike in the conversion nothing has to be
  // released around it.
  const new_radio_result result = frm_diag_new_radio_opener().run(request);
  if (!result.accepted) {
    start_refresh();
    return;
  }
  const std::string number = orvane::str_format("%i", result.serial);
  _editing_lock("menu_new_radio_action", -1);
  for (radio_index_t& rec : radio_index)
    if (rec.radio && orvane::str_ends_with(detail(rec.radio, RD_SERIAL), number)) {
      status_set("Radio already exists");
      radio_t* existing = rec.radio;
      // Deferred, so the prompt opens after the lock below has been released; radio_goto_prompt
      // checks that the radio is still listed.
      time_callback_set(&radio_index, 1, [this, existing] { radio_goto_prompt(existing); });
      _editing_unlock("menu_new_radio_action", -1);
      return;
    }
  radio_create(result.model, result.serial, false);
  _editing_unlock("menu_new_radio_action", -1);
  start_refresh();
}

void frm_network::menu_new_dummy_radio_action() {
  new_radio_request request;
  request.parent = this;
  request.title = "Dummy";
  request.model_kinds = model_kinds;
  request.model_choices = model_choices;
  request.ask_serial = false;
  // The dialog's own preselection when it is not shown.
  int model_key = model_kinds == 1 ? 1 : model_kinds == 2 ? 2 : 0;
  // Only the value 3 leaves a choice to make; in the other cases the dialog is skipped and the
  // preset key is used.
  if (model_kinds == 3) {
    const new_radio_result result = frm_diag_new_radio_opener().run(request);
    if (!result.accepted) return;
    model_key = result.model;
  }
  _editing_lock("menu_new_dummy_radio_action", -1);
  // Ends up as the number of the last dummy radio in the list, not the largest one; the search
  // below steps past any number already in use.
  int n = 0;
  std::set<std::string> serials, macs;
  for (radio_index_t& rec : radio_index) {
    radio_t* r = rec.radio;
    if (!r) continue;
    // Serials and addresses are gathered from every radio, real ones included, while only dummies
    // influence n.
    serials.insert(detail(r, RD_SERIAL));
    for (const std::string& k : {RD_ETH0_MAC, RD_ETH1_MAC, RD_WLAN0_MAC, RD_WLAN1_MAC}) macs.insert(detail(r, k));
    const std::string serial = detail(r, RD_SERIAL);
    if (!(r->flags & RS_DUMMY) || serial.find('-') == std::string::npos) continue;
    const std::vector<std::string> pieces = orvane::str_split(serial, "-", 0);
    char* end = nullptr;
    const char* text = pieces.size() > 1 ? pieces[1].c_str() : "";
    errno = 0;
    // "D-00007" splits into "D" and "00007", which reads as 7; base 10 is given so that leading
    // zeros do not make it octal.
    const long v = std::strtol(text, &end, 10);
    // The whole piece must be a number. The upper limit leaves room for the n + 1 below:
    // 2147483646 is the largest accepted value and gives 2147483647. An unreadable piece just
    // moves n on by one.
    if (*text && end && !*end && errno == 0 && v >= 0 && v < 2147483647) n = static_cast<int>(v);
    else n = n + 1;
  }
  // A number whose serial or MACs another radio already has would make a second radio of that name.
  int number = n + 1;
  auto taken = [&](int k) {
    if (serials.count(orvane::str_format("D-%05i", k))) return true;
    // Dummy number k owns four consecutive addresses starting at the base plus 4k: k = 1 uses
    // offsets 4 to 7 and k = 2 uses 8 to 11. radio_create uses the same formula, and the two must
    // stay in step or this test looks at the wrong addresses.
    for (int i = 0; i < 4; ++i)
      if (macs.count(mac_text(static_cast<uint64_t>(dummy_mac_base) + 4ull * static_cast<uint64_t>(k) + static_cast<uint64_t>(i))))
        return true;
    return false;
  };
  // If the last dummy is D-00003 and D-00004 is also in use, the search moves from 4 to 5. The
  // guard ends it after a million steps.
  for (int guard = 0; taken(number) && guard < 1000000; ++guard) ++number;
  radio_create(model_key, number, true);
  _editing_unlock("menu_new_dummy_radio_action", -1);
  start_refresh();
}

// Builds the radio in full before listing it: details, schema, then network values and identity.
// It joins the lists only once the store has accepted the writes, so both failure paths can simply
// delete it. model_key is an index into model_choices.
void frm_network::radio_create(int model_key, int number, bool dummy) {
  auto* r = new radio_t(frm_network_images().icon_radio_small());
  r->details = std::make_unique<orvane::eradiodetails>();
  const std::string model_text = model_choices[model_key];
  const orvane::model_t model(model_text);
  orvane::eradiodetails& d = *r->details;
  d.set_model(model_text);
  d.set(RD_VERSION, dummy ? "DUMMY" : "UNKNOWN");
  d.set(RD_VERSION_BOOTLOADER, dummy ? "DUMMY" : "UNKNOWN");
  std::string macs[4];
  if (dummy) {
    // Padded to at least five digits, so 7 becomes "D-00007"; the dummy menu action builds the
    // same text to test for a used number.
    d.set(RD_SERIAL, orvane::str_format("D-%05i", number));
    for (int i = 0; i < 4; ++i)
      macs[i] = mac_text(static_cast<uint64_t>(dummy_mac_base) + 4ull * static_cast<uint64_t>(number) + static_cast<uint64_t>(i));
    r->flags |= RS_DUMMY;
  } else {
    d.set(RD_SERIAL, orvane::str_format("%s%i", model.serial_prefix.c_str(), number));
    const auto s = static_cast<uint64_t>(number);
    macs[0] = mac_text(orvane::serial_to_mac(s));
    macs[1] = mac_text(orvane::serial_to_mac1(s));
    macs[2] = mac_text(orvane::serial_to_mac2(s));
    macs[3] = mac_text(orvane::serial_to_mac3(s));
  }
  // A radio that has not been discovered has no known last hop, so its own eth0 address stands
  // there.
  d.set(RD_LAST_HOP_MAC, macs[0]);
  d.set(RD_ETH0_MAC, macs[0]);
  d.set(RD_ETH1_MAC, macs[1]);
  d.set(RD_WLAN0_MAC, macs[2]);
  d.set(RD_WLAN1_MAC, macs[3]);
  d.set_hops_number(0);
  d.set(RD_HOPS, "0");
  d.set_rf_ssid(global_details.get_rf_ssid());
  d.set_rf_frequency(global_details.get_rf_frequency());
  d.set_rf_channel_width(global_details.get_rf_channel_width());
  d.set(RD_MODE, "AP_BRIDGE");
  d.set(RD_RADIO_ID, "");
  const std::string ip = radio_placeholder_ip(number);
  d.set(RD_IP, ip);
  d.set(RD_BR0_IP, ip);
  d.set(RD_IP_NETMASK, "255.255.0.0");
  d.set(RD_IP_GATEWAY, "172.16.8.1");
  d.set(RD_IS_ROOT_BRIDGE, "false");
  d.set(RD_PEER_COUNT, "0");
  // The same key is used for the row in radio_index below; it is formed from the eth0 address, so
  // it differs between radios as that address does.
  d.set(RD_KEY_ID, "UNKNOWN:" + macs[0]);
  r->config_text = MAGIC_NULL;
  r->config_load_schema("AP_BRIDGE");
  // The test comes straight after the schema load because the writes below need an active
  // configuration to go into.
  if (!active_of(r)) {
    status_set(orvane::str_format("ERROR: Failed to create radio %s%s", d.get(RD_SERIAL_PREFIX).c_str(),
                                  d.get(RD_SERIAL).c_str())
                   .c_str());
    delete r;
    return;
  }
  r->flags = (r->flags | RS_HAVE_CONFIG) & ~RS_CONFIG_MISSING;
  std::vector<config_write_t> writes;
  // These bring the stored configuration into line with the network name, frequency and width
  // already set in the details above.
  network_values_writes(r, global_details, writes);
  identity_writes(r, macs, model_text, writes);
  if (!config_writes_store(writes)) {
    delete r;
    return;
  }
  // The saved flags and the committed configuration make the finished radio its own starting
  // point, before anything else refers to it.
  r->flags_saved = r->flags;
  r->config_commit();
  // The row goes in before placement because radio_auto_place is given its index, which is the
  // last one. The radios list takes the new radio at the front instead.
  radio_index.push_back({d.get(RD_KEY_ID), r});
  radios.insert(radios.begin(), r);
  radio_auto_place(r, static_cast<int>(radio_index.size()) - 1);
  // Links can be worked out only once the radio is listed, and the undo entry is made after that,
  // with the radio in place.
  _update_links();
  history_pending_add(new historyentry_radio_add_t(this, r));
  history_pending_push();
}

// ---------------------------------------------------------------- launches

namespace {

// The address the user picked among the radio's interface addresses; nothing when undecided.
std::optional<std::string> chosen_address(frm_network* e, radio_t* r) {
  browser_open_request request;
  request.parent = e;
  request.br0 = detail(r, RD_BR0_IP);
  request.br1 = detail(r, RD_BR1_IP);
  request.eth0 = detail(r, RD_ETH0_IP);
  request.eth1 = detail(r, RD_ETH1_IP);
  request.wlan0 = detail(r, RD_WLAN0_IP);
  const browser_open_result result = frm_diag_browser_open_opener().run(request);
  // Undecided is kept apart from decided with an empty address, so callers have to test for both.
  if (!result.decided) return std::nullopt;
  return result.address;
}

// An empty text and MAGIC_NULL both mean that there is no value.
bool known(const std::string& v) { return !v.empty() && v != MAGIC_NULL; }

void open_browser(frm_network* e, const char* prefix) {
  if (e->radios_selected.empty()) return;
  // Only the first selected radio is opened, however many are selected.
  radio_t* r = e->radios_selected.front();
  std::string address = detail(r, RD_IP);
  // The radio's main address is used without asking; the dialog appears only when that address is
  // unknown.
  if (!known(address)) {
    const auto chosen = chosen_address(e, r);
    // With no address to offer there is nothing to open: a bare prefix names no page.
    if (!chosen || chosen->empty()) return;
    address = *chosen;
  }
  // The number tells launch_program how many argument strings follow; here there are none.
  orvane::launch_program((prefix + address).c_str(), 0);
}

}  // namespace

void frm_network::pmenu_radio_open_browser() { open_browser(this, "http://"); }

void frm_network::pmenu_radio_open_browser_secure() { open_browser(this, "https://"); }

void frm_network::pmenu_radio_throughput() {
  for (radio_t* r : std::vector<radio_t*>(radios_selected)) {
    std::string ip = detail(r, RD_IP);
    const std::string model_raw = detail(r, RD_MODEL_RAW);
    if (!known(ip)) {
      const auto chosen = chosen_address(this, r);
      // Leaving the choice open ends the walk; testers already started for earlier radios keep
      // running.
      if (!chosen || chosen->empty()) break;
      ip = *chosen;
    }
    // The model is passed along only when the radio has reported one, and the argument count
    // changes with it.
    if (model_raw == MAGIC_NULL) orvane::launch_program("kvoThroughput", 1, ip.c_str());
    else orvane::launch_program("kvoThroughput", 2, ip.c_str(), model_raw.c_str());
  }
}

// ---------------------------------------------------------------- factory default

void frm_network::menu_factory_default_selected_radios_action() {
  _editing_lock("menu_factory_default_selected_radios_action", -1);
  for (radio_t* r : std::vector<radio_t*>(radios_selected)) {
    // A plain pointer that this loop owns until history_pending_add takes it, so each early exit
    // below has to delete it.
    auto* entry = new historyentry_radio_update_t(r);
    // The links go first, walked on a copy because the body erases from the list itself.
    for (peerlink_t* L : std::vector<peerlink_t*>(peerlinks)) {
      if (L->radio1 != r && L->radio2 != r) continue;
      // Made while the link still exists and committed after its removal, so undo can bring it
      // back.
      auto* link_entry = new historyentry_peer_add_remove_t(this, L->radio1, L->radio2);
      // Each end holds a row naming the other: radio1's row is found by mac2 and radio2's by mac1.
      // Both must go, or one side would still name the link.
      radio_repeater_peer_remove(L->radio1, L->iface, mac_text(L->mac2));
      if (L->radio2) radio_repeater_peer_remove(L->radio2, L->iface, mac_text(L->mac1));
      // It is taken out of the selection as well, so that no selected entry refers to a link that
      // is no longer listed.
      erase_first(peerlinks_selected, L);
      erase_first(peerlinks, L);
      link_entry->_commit();
      history_pending_add(link_entry);
    }
    const std::string names = detail(r, RD_SERIAL_PREFIX) + detail(r, RD_SERIAL);
    // The old text goes only once defaults exist: a model without schema keeps its configuration.
    if (!active_of(r)) {
      const std::string kept = r->config_text;
      r->config_load_schema("AP_BRIDGE");
      if (!active_of(r)) r->config_text = kept;
    }
    if (!active_of(r)) {
      status_set(orvane::str_format("ERROR: Failed to default radio(1) %s", names.c_str()).c_str());
      mark(r, r->flags | RS_CONFIG_MISSING);
      delete entry;
      break;
    }
    // Reached only when the radio has an active configuration, either its own or one just loaded
    // from the schema.
    r->config_text = MAGIC_NULL;
    r->config_reset_active("AP_BRIDGE");
    // Asked again after the reset, since the writes below need an active configuration; the number
    // in the message tells which of the two tests failed.
    if (!active_of(r)) {
      status_set(orvane::str_format("ERROR: Failed to default radio(2) %s", names.c_str()).c_str());
      mark(r, r->flags | RS_CONFIG_MISSING);
      delete entry;
      break;
    }
    // The reset put the schema's defaults in place, so the radio's model and the network-wide
    // values have to be written again on top.
    std::vector<config_write_t> writes = {{r, "model", detail(r, RD_MODEL), {}}};
    network_values_writes(r, global_details, writes);
    if (!config_writes_store(writes)) {
      // The radio goes back to what it was; its links are already gone, with their own entries.
      entry->_undo();
      delete entry;
      break;
    }
    mark(r, r->flags & ~RS_CONFIG_MISSING);
    entry->_commit();
    history_pending_add(entry);
  }
  // Runs after an early exit too, so the radios already defaulted and the links already removed
  // can still be undone.
  history_pending_push();
  _editing_unlock("menu_factory_default_selected_radios_action", -1);
  start_refresh();
}

// The store step shared by the operations above. True means that all writes passed; with
// check_only they are tested and nothing is stored. On false the status line already holds the
// refusal, so a caller only has to drop its undo entries and stop.
bool frm_network::config_writes_store(const std::vector<config_write_t>& writes, bool check_only) {
  config_refusal_t refused;
  if (check_only ? config_writes_check(writes, &refused) : config_writes_apply(writes, &refused)) return true;
  status_set(config_refusal_text(refused).c_str());
  return false;
}
