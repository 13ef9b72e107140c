// Radio membership and link upkeep of the network window: which radios belong to the network,
// the peer links derived from their repeater-peer rows, the root radio, and the edits that record
// undo steps. Automatic placement and the adoption of a radio from another network.
#include "editor/frm_network.h"

#include "cfgdb/cfgdb.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "editor/config_writes.h"
#include "editor/dialogs.h"
#include "model/history_entries.h"
#include "model/list_util.h"
#include "model/peerlink.h"
#include "model/repeater_peer.h"
#include "radio/rd_vocab.h"
#include "shell/frm_main.h"
#include "shell/nm_images.h"
#include "shell/prompts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace {

// The interface whose repeater-peer rows become links. The rebuild, the root election and the link
// editor must agree on it; peerlink_add takes its interface from the caller instead.
constexpr const char* kLinkIface = "wlan0";

std::string mac_text(uint64_t mac) { return orvane::mac_u64_to_text(mac, false); }

// Copes with a null radio and with a radio without details, so error messages can be built for
// either.
std::string radio_names(const radio_t* r) {
  if (!r || !r->details) return MAGIC_NULL + MAGIC_NULL;
  return r->details->get(RD_SERIAL_PREFIX) + r->details->get(RD_SERIAL);
}

// True once the radio has an active configuration database. Code that reads or writes
// configuration keys tests this first; a null radio counts as not ready.
bool has_active(radio_t* r) { return r && r->config.exists(CFG_DB_ACTIVE); }

}  // namespace

// Has a side effect: a refusal replaces the status text. The site number serves only to tell
// callers apart in that message, for example 11 for the link rebuild and 13 for peerlink_add.
bool frm_network::radio_ready(radio_t* radio, int site) {
  if (has_active(radio)) return true;
  status_set(orvane::str_format("ERROR: radio %s config not ready(%d)", radio_names(radio).c_str(), site).c_str());
  return false;
}

// Both pointers are tested inside the callback, so what counts is whether they are set when it
// runs, not when it was posted.
void frm_network::summary_update_post() {
  post_callback([this] {
    if (network_row) network_row->update_summary();
    if (main_window && main_window->network_list) main_window->network_list->Layout();
  });
}

// ---------------------------------------------------------------- membership

std::vector<radio_index_t>::iterator frm_network::radio_index_find(const std::string& key_id) {
  // Gives end() for an unknown key. The iterator does not survive a push_back on radio_index, so
  // search again after adding a record.
  return std::find_if(radio_index.begin(), radio_index.end(), [&](const radio_index_t& r) { return r.key_id == key_id; });
}

// Takes ownership of details: a known radio copies them and they are deleted, a new radio keeps
// them. A known radio is updated in place, so links, selection and history that point to it stay
// valid.
void frm_network::radio_add(orvane::eradiodetails* details) {
  if (!details) return;
  _editing_lock("radio_add", -1);
  const std::string key = details->get(RD_KEY_ID);
  const std::string mode = details->get(RD_MODE);
  auto it = radio_index_find(key);
  if (it == radio_index.end()) {
    // A radio whose key changed is still known by its "eth0_mac".
    const std::string eth0 = details->get(RD_ETH0_MAC);
    // Runs only when the key is unknown. Records without details are passed over, as there is no
    // address to compare.
    auto same = std::find_if(radio_index.begin(), radio_index.end(), [&](const radio_index_t& r) {
      return r.radio->details && r.radio->details->get(RD_ETH0_MAC) == eth0;
    });
    if (same != radio_index.end()) {
      radio_t* r = same->radio;
      // The record is replaced under the new key and so moves to the end of radio_index, which
      // also changes its place number in a later automatic placement. The search after push_back
      // is needed because the vector may have reallocated.
      radio_index.erase(same);
      radio_index.push_back({key, r});
      it = radio_index_find(key);
    }
  }
  if (it != radio_index.end()) {
    radio_t* r = it->radio;
    r->details->copy_from(*details);
    delete details;
    // The changed mark goes only with a restart after its configuration was sent: a firmware
    // update, a failed or aborted send, or a get that did not end leaves an edit unsent.
    const uint32_t sent = (r->flags & RS_CONFIG_SENDING_SUCCESS) ? RS_CHANGED : 0;
    // Example: REBOOTING, CONFIG_SENDING_SUCCESS and CHANGED become just DISCOVERED, while
    // REBOOTING, SOFTWARE_UPDATE_SUCCESS and CHANGED become CHANGED and DISCOVERED, so the unsent
    // edit stays visible.
    const uint32_t fresh = (r->flags & ~(RS_DISCOVERED | sent | RS_SOFTWARE_UPDATE_SUCCESS | RS_CONFIG_SENDING_SUCCESS |
                                         RS_REBOOTING | RS_ROOT | RS_BROKEN_LINK)) |
                           RS_DISCOVERED;
    // A radio coming back from a restart, or one whose configuration was never fetched, gets the
    // cleaned flags. These lack RS_ROOT, so the election must follow or the network could be left
    // without a marked root.
    if ((r->flags & RS_REBOOTING) || !(r->flags & RS_HAVE_CONFIG)) {
      radio_flags_set(r, fresh);
      _elect_root_radio(true);
    } else if (!(r->flags & RS_DISCOVERED)) {
      // A radio that merely answers discovery gains the discovered mark and keeps its changed,
      // root and broken-link marks. If it was discovered already, its flags are not touched.
      radio_flags_set(r, (r->flags | RS_DISCOVERED) & ~RS_REBOOTING);
    }
    // The fresh details may report another mode, so the linking block is worked out again.
    _update_linking_blocked(r);
    _editing_unlock("radio_add", 1);
    if (isVisible()) start_refresh();
    return;
  }
  auto* r = new radio_t(frm_network_images().icon_radio_small());
  r->details.reset(details);
  r->config_text = MAGIC_NULL;
  r->config_load_schema(mode);
  uint32_t f = (r->flags & ~(RS_DISCOVERED | RS_REBOOTING | RS_CONFIG_MISSING)) | RS_DISCOVERED;
  // Loading the schema for the mode may leave no active database; the radio is then listed all the
  // same, but marked as having no usable configuration.
  if (!has_active(r)) f |= RS_CONFIG_MISSING;
  radio_flags_set(r, f);
  radio_index.push_back({key, r});
  radios.insert(radios.begin(), r);
  // The place number is the index position, counted from zero: the first radio of an empty network
  // gets 0, the centre. The record must therefore be pushed before this call.
  radio_auto_place(r, static_cast<int>(radio_index.size()) - 1);
  history_reset();
  _update_linking_blocked(r);
  _editing_unlock("radio_add", 2);
  start_refresh();
}

// Adds a radio with a known configuration text and position, and owns details from here on. The
// result is the refusal text, empty when the configuration was accepted or had no schema to be
// restored into. Even a refused radio is added.
std::string frm_network::radio_add(orvane::eradiodetails* details, const std::string& config_text, int x, int y,
                                   bool dummy, bool links) {
  // Null details give the same empty result as success, but nothing is added.
  if (!details) return {};
  std::string refused;
  _editing_lock("radio_add", -1);
  const std::string mode = details->get(RD_MODE);
  const std::string key = details->get(RD_KEY_ID);
  auto* r = new radio_t(frm_network_images().icon_radio_small());
  r->details.reset(details);
  r->config_text = MAGIC_NULL;
  r->config_load_schema(mode);
  radio_flags_set(r, r->flags & ~RS_REBOOTING);
  r->box.moveTo(x, y);
  // Without an active database there is nothing to restore into, so the text is kept as it came.
  if (!has_active(r)) {
    r->config_text = config_text;
  } else {
    orvane::eio_mem mem;
    mem.load(config_text);
    // The text goes into the in-radio database first and is copied from there to the committed and
    // active ones, so all three start equal and no edit appears pending. The chain stops at the
    // first step that fails.
    if (!r->config.restore(CFG_DB_INRADIO, MAGIC_NULL, &mem) || !r->config.copy(CFG_DB_INRADIO, CFG_DB_COMMITED) ||
        !r->config.copy(CFG_DB_INRADIO, CFG_DB_ACTIVE)) {
      // Defaults in its place would be saved and sent as the radio's settings: the radio keeps
      // the stored text as it came, as a radio without a built-in schema does, and says so.
      refused = orvane::str_format("ERROR: radio %s config not restored (%s)", radio_names(r).c_str(),
                                   cfgdb_last_error().c_str());
      // All three databases go, since a failure halfway may leave some filled and others not. With
      // the active one gone has_active is false, which sets RS_CONFIG_MISSING below and makes the
      // link rebuild pass over this radio.
      for (const char* db : {CFG_DB_ACTIVE, CFG_DB_COMMITED, CFG_DB_INRADIO}) r->config.destroy(db);
      r->config_text = config_text;
      status_set(refused.c_str());
      std::printf("%s\n", refused.c_str());
      std::fflush(stdout);
    }
  }
  // RS_HAVE_CONFIG is set even after a refused restore, because the text is held. Together with
  // RS_CONFIG_MISSING it means that a configuration is present but cannot be read or edited here.
  uint32_t f = (r->flags & ~(RS_REBOOTING | RS_HAVE_CONFIG | RS_CONFIG_MISSING)) | RS_HAVE_CONFIG;
  if (dummy) f |= RS_DUMMY;
  if (!has_active(r)) f |= RS_CONFIG_MISSING;
  radio_flags_set(r, f);
  radio_index.push_back({key, r});
  radios.insert(radios.begin(), r);
  // With links false, the links, broken-link marks and root stay as they were until a later
  // _update_links.
  if (links) _update_links();
  _editing_unlock("radio_add", -1);
  start_refresh();
  return refused;
}

// Compares the "eth0_mac" and not the key, because a radio's key can change while it is still the
// same radio.
bool frm_network::raido_exists(const orvane::eradiodetails* details) {
  if (!details) return false;
  _editing_lock("raido_exists", -1);
  const std::string eth0 = details->get(RD_ETH0_MAC);
  bool found = false;
  for (const radio_index_t& r : radio_index)
    if (r.radio->details && r.radio->details->get(RD_ETH0_MAC) == eth0) {
      found = true;
      break;
    }
  _editing_unlock("raido_exists", -1);
  return found;
}

// The caller must hold the editing lock. Links go first, because removing their rows needs the
// radio and its configuration; the object is freed last, once the lists no longer hold it. A radio
// that is not in radio_index is left alone and is not freed, even with destroy set.
void frm_network::radio_remove_unlocked(radio_t* radio, bool destroy) {
  auto holds = [radio](const radio_index_t& r) { return r.radio == radio; };
  if (std::find_if(radio_index.begin(), radio_index.end(), holds) == radio_index.end()) return;
  peerlinks_remove_radio(radio);
  erase_first(radios_selected, radio);
  erase_first(radios, radio);
  radio_index.erase(std::find_if(radio_index.begin(), radio_index.end(), holds));
  radio_leave_lists(radio);
  if (destroy) delete radio;
}

void frm_network::radio_remove(radio_t* radio, bool destroy) {
  _editing_lock("radio_remove", -1);
  radio_remove_unlocked(radio, destroy);
  _editing_unlock("radio_remove", 2);
}

// ---------------------------------------------------------------- history steps

void frm_network::history_pending_add(historyentry_t* entry) {
  // The pending list holds the entries until they are pushed to the history or, after a cancelled
  // radio edit, undone and freed. Null is ignored.
  if (entry) history_pending.push_back(entry);
}

// Turns everything pending into one undo step. Deleting a radio with two links leaves three
// entries, two for links and one for the radio; they go into one collection, in the order they
// were added. A single entry is pushed without a wrapper, and an empty list pushes nothing.
void frm_network::history_pending_push() {
  if (history_pending.empty()) return;
  if (history_pending.size() == 1) {
    history.push(history_pending.front());
  } else {
    auto* bundle = new historyentry_collection_t;
    for (historyentry_t* e : history_pending) bundle->add(e);
    history.push(bundle);
  }
  history_pending.clear();
}

void frm_network::menu_undo_action() {
  _editing_lock("menu_undo_action", -1);
  // An undone step may change peer rows or membership, and links are derived from both, so they
  // are rebuilt. When there was nothing to undo the rebuild is skipped.
  if (history.undo()) _update_links();
  _editing_unlock("menu_undo_action", -1);
  start_refresh();
}

void frm_network::menu_redo_action() {
  _editing_lock("menu_redo_action", -1);
  if (history.redo()) _update_links();
  _editing_unlock("menu_redo_action", -1);
  start_refresh();
}

// ---------------------------------------------------------------- deleting the selection

void frm_network::menu_delete_selected_items_action() {
  _editing_lock("menu_delete_selected_items_action", -1);
  event_t links, radios_event;
  links.handler = on_peerlink_delete;
  radios_event.handler = on_radio_delete;
  // The selected links are deleted before the radios, so the second pass meets only the links
  // still listed. Both passes add to the same pending list, and the one push afterwards makes a
  // single undo step.
  event_post(&links);
  event_post(&radios_event);
  history_pending_push();
  _editing_unlock("menu_delete_selected_items_action", -1);
  start_refresh();
}

// Each end stores the other end's MAC, so radio1 loses the row for mac2 and radio2 the row for
// mac1. The second removal is tried even if the first failed. A link without radio2 has just one
// row to remove.
bool frm_network::peerlink_rows_remove(peerlink_t* link) {
  const bool first = radio_repeater_peer_remove(link->radio1, link->iface, mac_text(link->mac2));
  const bool second = !link->radio2 || radio_repeater_peer_remove(link->radio2, link->iface, mac_text(link->mac1));
  return first && second;
}

// Each round takes the front link out of the selection, so the loop ends. The history entry is
// made while the rows still exist and committed once they are gone. A refusal drops that entry and
// stops; later links stay selected, and those already deleted keep their pending entries.
void frm_network::peerlinks_delete_selected(event_t* event) {
  event->result = true;
  while (!peerlinks_selected.empty()) {
    peerlink_t* link = peerlinks_selected.front();
    auto* entry = new historyentry_peer_add_remove_t(this, link->radio1, link->radio2);
    erase_first(peerlinks, link);
    peerlinks_selected.erase(peerlinks_selected.begin());
    if (!peerlink_rows_remove(link)) {
      event->text += cfgdb_last_error();
      delete entry;
      event->result = false;
      break;
    }
    entry->_commit();
    history_pending_add(entry);
  }
  start_refresh();
}

// Removes each selected radio along with its links. The link entries are added before the radio's
// own entry. The radio object is not freed here, as its history entry was made from it.
void frm_network::radios_delete_selected(event_t* event) {
  event->result = true;
  while (!radios_selected.empty()) {
    radio_t* r = radios_selected.front();
    auto* entry = new historyentry_radio_remove_t(this, r);
    erase_first(radios_selected, r);
    // Walks a copy, because the loop erases from peerlinks.
    const std::vector<peerlink_t*> links = peerlinks;
    for (peerlink_t* link : links) {
      if (link->radio1 != r && link->radio2 != r) continue;
      auto* link_entry = new historyentry_peer_add_remove_t(this, link->radio1, link->radio2);
      erase_first(peerlinks, link);
      // A refusal ends the whole deletion, not just this link: the radio stays in radio_index and
      // radios, and the links removed before it keep their pending entries.
      if (!peerlink_rows_remove(link)) {
        event->text += cfgdb_last_error();
        delete link_entry;
        delete entry;
        event->result = false;
        start_refresh();
        return;
      }
      link_entry->_commit();
      history_pending_add(link_entry);
    }
    auto rec = std::find_if(radio_index.begin(), radio_index.end(), [r](const radio_index_t& x) { return x.radio == r; });
    if (rec != radio_index.end()) radio_index.erase(rec);
    erase_first(radios, r);
    radio_leave_lists(r);
    history_pending_add(entry);
  }
  start_refresh();
}

// ---------------------------------------------------------------- links

void frm_network::_update_links() {
  // The order matters: the broken-link marks are read from the links, so they come after the
  // rebuild.
  _peerlinks_rebuild(kLinkIface);
  _update_broken_links(true);
  _elect_root_radio(true);
}

// Derives the links from the rows. Links touching a configured radio are set aside, then every row
// finds or makes the link for its MAC pair. Example: A with MAC 1 lists 2 and B with MAC 2 lists
// 1. A's row makes link 1-2 and finds B as radio2; B's row then finds that link complete. If B did
// not list 1, radio2 would stay null and the link would count as broken.
void frm_network::_peerlinks_rebuild(const std::string& iface) {
  // Each radio's MAC and rows read once: a rebuild asks for them for every row of every radio.
  const std::size_t n = radio_index.size();
  std::vector<uint64_t> mac(n);
  std::vector<std::vector<uint64_t>> rows(n);
  std::unordered_map<uint64_t, std::vector<std::size_t>> by_mac;
  for (std::size_t i = 0; i < n; ++i) {
    radio_t* r = radio_index[i].radio;
    mac[i] = r->iface_mac(iface);
    rows[i] = radio_repeater_peer_macs(r, iface);
    // A list for each MAC, since radios can share one, and the right partner is then picked by its
    // rows.
    by_mac[mac[i]].push_back(i);
  }
  // MACs of the radios whose rows can be relied on. A link with neither end among them could not
  // be derived again, so it is kept as it is.
  std::unordered_set<uint64_t> configured;
  for (std::size_t i = 0; i < n; ++i)
    if (has_active(radio_index[i].radio)) configured.insert(mac[i]);
  // A link is found by its two MACs in either order; a stale link whose pair comes back is made
  // again from the same object, so that the selection, an open dialog and the history keep it and
  // a rebuild leaves nothing behind.
  struct pair_hash {
    std::size_t operator()(const std::pair<uint64_t, uint64_t>& p) const {
      return std::hash<uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
  };
  // Puts the smaller MAC first, so 5-3 and 3-5 give the same key, 3-5.
  auto pair_of = [](uint64_t x, uint64_t y) { return x < y ? std::make_pair(x, y) : std::make_pair(y, x); };
  std::unordered_map<std::pair<uint64_t, uint64_t>, std::deque<peerlink_t*>, pair_hash> spare;
  std::unordered_map<std::pair<uint64_t, uint64_t>, peerlink_t*, pair_hash> listed;
  std::vector<peerlink_t*> kept;
  kept.reserve(peerlinks.size());
  for (peerlink_t* l : peerlinks) {
    if (!configured.count(l->mac1) && !configured.count(l->mac2)) {
      kept.push_back(l);
      listed.emplace(pair_of(l->mac1, l->mac2), l);
      continue;
    }
    peerlinks_selected.clear();
    spare[pair_of(l->mac1, l->mac2)].push_back(l);
  }
  peerlinks.swap(kept);
  std::vector<peerlink_t*> made;
  for (std::size_t i = 0; i < n; ++i) {
    radio_t* A = radio_index[i].radio;
    if (!has_active(A)) {
      // Called for its status message; the radio is known not to be ready, and its rows are not
      // used.
      radio_ready(A, 11);
      continue;
    }
    const uint64_t a = mac[i];
    const std::vector<uint64_t>& P = rows[i];
    for (uint64_t m : P) {
      const auto key = pair_of(a, m);
      peerlink_t* L = nullptr;
      // Finds the link already made from the other end's row or from a repeated row, so a MAC pair
      // is listed once.
      if (const auto it = listed.find(key); it != listed.end()) L = it->second;
      if (!L) {
        auto& pool = spare[key];
        if (!pool.empty()) {
          L = pool.front();
          pool.pop_front();
          // A link in use again must leave the removed set, or it would be freed along with the
          // removed items while still listed.
          removed_peerlinks.erase(L);
          // The selection list was emptied when this link was set aside, so the mark on the link
          // has to go too.
          L->flags &= ~PEERLINK_SELECTED;
          // Cleared so that the partner is looked up afresh; a far end that has dropped its row
          // must not stay attached.
          L->radio2 = nullptr;
        } else {
          L = new peerlink_t;
        }
        L->radio1 = A;
        L->mac1 = a;
        L->mac2 = m;
        L->iface = iface;
        peerlinks.push_back(L);
        listed.emplace(key, L);
        made.push_back(L);
      }
      if (L->radio2) continue;
      if (L->radio1 == A) {
        const auto candidates = by_mac.find(L->mac2);
        if (candidates != by_mac.end())
          for (std::size_t j : candidates->second) {
            radio_t* B = radio_index[j].radio;
            // Both sides must list each other. A radio that has the MAC but no row for A is no
            // partner, and A itself is excluded in case a row holds its own MAC.
            if (B == A || rows[j].empty() || !contains(rows[j], a) || !contains(P, mac[j])) continue;
            L->radio2 = B;
            L->mac2 = B->iface_mac(L->iface);
            break;
          }
        L->refresh_hop_flag();
      } else {
        // The link was listed from another radio and its far end is still open, so A takes that
        // end.
        L->radio2 = A;
        L->mac2 = A->iface_mac(L->iface);
      }
    }
  }
  // The rows say whether a link is enabled, also for a link made again.
  for (peerlink_t* L : made) L->refresh_enable_flag();
  // History entries may still refer to a link that is gone: freed with the removed items.
  for (auto& [key, pool] : spare)
    for (peerlink_t* l : pool) removed_peerlinks[l] = l;
}

// A radio is broken if it is radio1 of a link without radio2, that is, its row is not answered by
// a row at the other end. Radios without RS_HAVE_CONFIG keep their flags. With save, all current
// flags become the saved ones, not just this mark.
void frm_network::_update_broken_links(bool save) {
  for (const radio_index_t& rec : radio_index) {
    radio_t* r = rec.radio;
    if (!(r->flags & RS_HAVE_CONFIG)) continue;
    uint32_t f = r->flags & ~RS_BROKEN_LINK;
    for (peerlink_t* l : peerlinks)
      if (l->radio1 == r && !l->radio2) {
        f |= RS_BROKEN_LINK;
        break;
      }
    radio_flags_mark(r, f);
    if (save) r->flags_saved = r->flags;
  }
}

// Candidates are configured radios whose mode starts with "AP_". Those with "br0_ROOT_BRIDGE" set
// take precedence, and the smallest MAC wins within the group. With MAC 5 unset and MACs 7 and 9
// set, 7 becomes root although 5 is smaller. On equal MACs the earlier one in radio_index wins.
void frm_network::_elect_root_radio(bool save) {
  radio_t* current = nullptr;
  std::vector<std::pair<uint64_t, radio_t*>> marked, others;
  for (const radio_index_t& rec : radio_index) {
    radio_t* r = rec.radio;
    if (!has_active(r) || !orvane::str_starts_with(radio_config_get(r, CFG_KEY_AVS_MODE), "AP_")) continue;
    if (r->flags & RS_ROOT) current = r;
    const bool root_bridge = orvane::str_iequals(radio_config_get(r, "br0_ROOT_BRIDGE"), "true");
    (root_bridge ? marked : others).emplace_back(r->iface_mac(kLinkIface), r);
  }
  const auto& pool = marked.empty() ? others : marked;
  // Without candidates the existing marks are left as they are.
  if (pool.empty()) return;
  radio_t* root = pool.front().second;
  uint64_t smallest = pool.front().first;
  for (const auto& [mac, r] : pool)
    if (mac < smallest) {
      smallest = mac;
      root = r;
    }
  // One root: a radio the history brought back may still carry the mark from before.
  for (const auto* list : {&marked, &others})
    for (const auto& [mac, r] : *list)
      if (r != root && (r->flags & RS_ROOT)) {
        radio_flags_mark(r, r->flags & ~RS_ROOT);
        if (save) r->flags_saved = r->flags;
      }
  if (current == root) return;
  radio_flags_mark(root, root->flags | RS_ROOT);
  if (save) root->flags_saved = root->flags;
}

// Links first to second, or to a bare MAC when second is null. Returns true without any change if
// the two radios are already linked. On failure event->result is false; event may be null, and a
// local one then takes its place.
bool frm_network::peerlink_add(radio_t* first, radio_t* second, uint64_t mac, const std::string& iface, event_t* event) {
  event_t local;
  if (!event) event = &local;
  event->result = true;
  if (!first || !radio_ready(first, 13) || (second && !radio_ready(second, 13))) {
    event->result = false;
    return false;
  }
  radio_t* other = second;
  // A bare MAC may belong to a radio of this network; the link then gets both ends and both rows.
  if (!other)
    for (const radio_index_t& rec : radio_index)
      if (rec.radio->iface_mac(iface) == mac) {
        other = rec.radio;
        break;
      }
  const uint64_t a = first->iface_mac(iface);
  const uint64_t b = second ? second->iface_mac(iface) : mac;

  peerlink_t* L = nullptr;
  if (other)
    for (peerlink_t* l : peerlinks)
      if ((l->radio1 == first && l->radio2 == other) || (l->radio1 == other && l->radio2 == first)) return true;
  // A link from first to this MAC may exist with its far end open; it is completed instead of
  // making a second one.
  for (peerlink_t* l : peerlinks)
    if ((l->radio1 == first || l->radio2 == first) && (l->mac1 == b || l->mac2 == b)) {
      L = l;
      break;
    }
  const bool made = !L;
  if (made) {
    L = new peerlink_t;
    L->radio1 = first;
    L->mac1 = a;
    L->mac2 = b;
    L->iface = iface;
  }
  // p is the MAC stored in radio1's row, q the one stored in radio2's. With first at MAC 1 and the
  // peer at MAC 2, p is 2 and q is 1.
  uint64_t p = b, q = a;
  if (other) {
    if (L->radio1 == first) {
      L->radio2 = other;
      L->mac2 = other->iface_mac(L->iface);
    } else if (L->radio1 == other) {
      L->radio1 = other;
      L->mac1 = b;
      L->radio2 = first;
      L->mac2 = first->iface_mac(L->iface);
      p = L->mac2;
      q = b;
    }
  } else {
    L->mac2 = b;
  }

  // Frees the link only if it was made in this call; one that was found is still in peerlinks.
  auto fail = [&] {
    if (made) delete L;
    event->result = false;
    start_refresh();
    return false;
  };
  // Both ends' rows are stored as one checked unit: a refusal at either leaves both radios as they were.
  std::vector<config_write_t> writes;
  // An existing row at radio1 is not written again, and its settings serve as the pattern for the
  // other end. Otherwise defaults are used, and their key is checked before anything is stored.
  peer_properties_t props = radio_repeater_peer_get(L->radio1, iface, mac_text(p));
  const bool had_row = !props.empty();
  if (!had_row) {
    props = repeater_peer_defaults(L->radio1, mac_text(p));
    std::string key = props["key"];
    if (!keytype_key_valid(props["keytype"], key)) {
      event->text = "peer1 encryption key is invalid";
      return fail();
    }
    peer_row_add_writes(L->radio1, iface, props, writes);
  }
  bool second_had_row = false;
  if (L->radio2) {
    peer_properties_t props2 = props;
    // The second row is a copy of the first with just the MAC exchanged, so both ends carry the
    // same settings, including the key.
    props2["mac"] = mac_text(q);
    second_had_row = peer_row_writes(L->radio2, iface, mac_text(q), props2, writes);
    if (!second_had_row) peer_row_add_writes(L->radio2, iface, props2, writes);
  }
  config_refusal_t refused;
  if (!config_writes_apply(writes, &refused)) {
    // The store's own text: after the text so far for the second radio's row, else in its place.
    if (refused.radio == L->radio2 && second_had_row) event->text += refused.reason;
    else event->text = refused.reason;
    return fail();
  }
  L->refresh_hop_flag();
  if (!contains(peerlinks, L)) {
    if (!had_row) peerlinks.push_back(L);
    else if (made) removed_peerlinks[L] = L;  // unlisted; the next link rebuild makes its own
  }
  start_refresh();
  return true;
}

// One undoable link removal: out of both lists, both rows gone; a refused row removal drops the
// entry and leaves the link out of the lists.
bool frm_network::peerlink_delete(peerlink_t* link) {
  if (!link) return false;
  auto* entry = new historyentry_peer_add_remove_t(this, link->radio1, link->radio2);
  erase_first(peerlinks, link);
  erase_first(peerlinks_selected, link);
  if (!peerlink_rows_remove(link)) {
    delete entry;
    return false;
  }
  entry->_commit();
  history_pending_add(entry);
  return true;
}

// Walks a copy, because peerlink_delete erases from peerlinks. Stops at the first refusal, so some
// links may be gone already when it returns false.
bool frm_network::peerlinks_remove_radio(radio_t* radio) {
  const std::vector<peerlink_t*> links = peerlinks;
  for (peerlink_t* link : links)
    if ((link->radio1 == radio || link->radio2 == radio) && !peerlink_delete(link)) return false;
  return true;
}

// ---------------------------------------------------------------- edits through the dialogs

void frm_network::menu_edit_selected_item_action() {
  // Radios come first: with both kinds selected, the links are not edited.
  if (!radios_selected.empty()) pmenu_radio_edit();
  else if (!peerlinks_selected.empty()) pmenu_peerlink_edit();
}

void frm_network::pmenu_radio_edit() {
  // A copy, so that a selection changed while a dialog is open does not disturb the loop.
  const std::vector<radio_t*> selected = radios_selected;
  for (radio_t* r : selected) {
    if (!has_active(r)) {
      const std::string names = radio_names(r);
      orvane::shell::exclamation(this, windowTitle(),
                                 orvane::str_format("[= [* Radio %s config is in unknown state. ]& [= [* Either restore "
                                                    "radio to defaults or try updating this software.",
                                                    names.c_str()));
      break;
    }
    // Made before the dialog opens, so that _changed afterwards compares with the state before the
    // edit.
    auto* entry = new historyentry_radio_update_t(r);
    const radio_editor_result result = frm_diag_radio_editor_opener().run({this, this, r});
    if (entry->_changed()) {
      entry->_commit();
      history_pending_add(entry);
      // An accepted change is pushed at once, so each radio edited in this loop is its own undo
      // step and cancelling a later one does not take it back.
      if (!result.cancelled) {
        history_pending_push();
        _update_linking_blocked(r);
      }
    } else {
      delete entry;
    }
    if (result.cancelled) {
      // Undone from last to first, because a later entry may build on an earlier one. Entries
      // already pushed are not in this list.
      for (auto it = history_pending.rbegin(); it != history_pending.rend(); ++it) (*it)->_undo();
      for (historyentry_t* e : history_pending) delete e;
      history_pending.clear();
    }
  }
  start_refresh();
}

void frm_network::pmenu_peerlink_edit() {
  _editing_lock("pmenu_peerlink_edit", -1);
  status_set("Start Peer Link Edit");
  if (peerlinks_selected.empty()) {
    status_set("");
    _editing_unlock("pmenu_peerlink_edit", 1);
    return;
  }
  peerlink_t* L = peerlinks_selected.front();
  // Taken before the dialog, because the link pointer cannot be relied on after the editing lock
  // was released.
  const peerlink_ident_t ident = peerlink_ident(L);
  const peer_properties_t row = radio_repeater_peer_get(L->radio1, kLinkIface, mac_text(L->mac2));
  if (!radio_ready(L->radio1, 3)) {
    _editing_unlock("pmenu_peerlink_edit", 2);
    return;
  }
  if (L->radio2 && !radio_ready(L->radio2, 4)) {
    _editing_unlock("pmenu_peerlink_edit", 3);
    return;
  }
  link_editor_request request;
  request.parent = this;
  request.properties = row;
  request.address_entry = false;
  request.path_cost = true;
  // A capability is offered only if both radios have it; for a link without radio2, radio1 alone
  // decides.
  request.mimo = radio_is_mimo(L->radio1) && (!L->radio2 || radio_is_mimo(L->radio2));
  request.width_40 = radio_has_chan_width_40(L->radio1) && (!L->radio2 || radio_has_chan_width_40(L->radio2));
  const link_editor_result result =
      editing_released("pmenu_peerlink_edit", 6, [&] { return frm_diag_link_editor_opener().run(request); });
  if (result.cancelled) {
    status_set("Done Peer Link Edit");
    _editing_unlock("pmenu_peerlink_edit", 4);
    return;
  }
  // A link rebuild (a Get, an undo) may have made the link again meanwhile.
  L = peerlink_find_again(ident);
  if (!L) {
    status_set("ERROR: Peer Link Edit not applied: the link is no longer in the network");
    _editing_unlock("pmenu_peerlink_edit", 7);
    return;
  }
  // Made before the writes and the flag change, so that it can tell whether the edit altered
  // anything; an unchanged link leaves no undo step.
  auto* entry = new historyentry_peer_update_t(L);
  {
    std::vector<config_write_t> writes;
    peerlink_row_writes(L, result.properties, writes);
    if (!config_writes_store(writes)) {
      delete entry;
      _editing_unlock("pmenu_peerlink_edit", 5);
      return;
    }
    peerlink_flags_follow(L, result.properties);
  }
  if (entry->_changed()) {
    entry->_commit();
    history_pending_add(entry);
    history_pending_push();
  } else {
    delete entry;
  }
  status_set("Done Peer Link Edit");
  _editing_unlock("pmenu_peerlink_edit", 4);
}

// Keeps what is needed to find a link again without the link object itself. Null gives an empty
// identity.
frm_network::peerlink_ident_t frm_network::peerlink_ident(const peerlink_t* link) {
  if (!link) return {};
  return {link->radio1, link->radio2, link->mac1, link->mac2, link->iface};
}

peerlink_t* frm_network::peerlink_find_again(const peerlink_ident_t& id) {
  // Pointers are only compared: a radio of the old link may be gone.
  for (peerlink_t* l : peerlinks)
    if (l->iface == id.iface && ((l->mac1 == id.mac1 && l->mac2 == id.mac2) || (l->mac1 == id.mac2 && l->mac2 == id.mac1)))
      return l;
  // Second try, by the pair of radios in either order, for a link whose MACs have changed. It
  // needs radio2: without it, any open link of the same radio would match.
  for (peerlink_t* l : peerlinks)
    if (l->iface == id.iface && id.radio2 &&
        ((l->radio1 == id.radio1 && l->radio2 == id.radio2) || (l->radio1 == id.radio2 && l->radio2 == id.radio1)))
      return l;
  return nullptr;
}

void frm_network::_update_linking_blocked(radio_t* radio) {
  if (!radio) return;
  std::string mode = radio->details ? radio->details->get_mode() : MAGIC_NULL;
  // The mode in the active configuration outranks the one in the details, so an edit not yet sent
  // already counts.
  if (has_active(radio)) mode = radio_config_get(radio, CFG_KEY_AVS_MODE);
  uint32_t f = radio->flags & ~RS_LINKING_BLOCKED;
  if (mode == "AP_VDLINK" && !vdl_allow_linking) f |= RS_LINKING_BLOCKED;
  radio_flags_mark(radio, f);
}

// ---------------------------------------------------------------- placement and adoption

void frm_network::radio_auto_place(radio_t* radio, int n) {
  if (!radio) return;
  // Set on first use and then kept, so later radios are placed around the same centre even if the
  // canvas changes size. An x of 0 counts as not set.
  if (place_center.x() == 0) place_center = QPoint(canvas_size.width() / 2, canvas_size.height() / 2);
  // The grid step is the radio's own box plus a gap of 20.
  const double sx = std::trunc(radio->box.width()) + 20, sy = std::trunc(radio->box.height()) + 20;
  int r = 0, p = 0;
  // Places form square rings around the centre, ring k having 8k places: numbers 1 to 8 are in
  // ring 1, 9 to 24 in ring 2. Example: 10 leaves 2 after ring 1, so r is 2 and p is 1. The radio
  // then lands two steps left of the centre and one step above it.
  if (n > 0) {
    int k = 1;
    while (n - 8 * k > 0) {
      n -= 8 * k;
      ++k;
    }
    r = k;
    p = n - 1;
  }
  const double cx = place_center.x(), cy = place_center.y();
  double x, y;
  // p runs from 0 to 8r-1, starting at the upper left corner: down the left side, along the bottom
  // to the right, up the right side and back along the top. Each corner belongs to the side that
  // reaches it first.
  if (p <= 2 * r) {
    x = cx - r * sx;
    y = cy + (p - r) * sy;
  } else if (p <= 4 * r) {
    x = cx + (p - 3 * r) * sx;
    y = cy + r * sy;
  } else if (p <= 6 * r) {
    x = cx + r * sx;
    y = cy + (5 * r - p) * sy;
  } else {
    x = cx + (7 * r - p) * sx;
    y = cy - r * sy;
  }
  // Snaps to multiples of 10 towards zero: 187 becomes 180 and -187 becomes -180.
  radio->box.moveTo(std::trunc(x / 10) * 10, std::trunc(y / 10) * 10);
  start_refresh();
}

void frm_network::menu_auto_place_radios_action() {
  _editing_lock("menu_auto_place_radios_action", -1);
  // Numbers the radios by their position in radio_index, as radio_add does. Only radios that
  // really moved get an entry, and all moves together form one undo step.
  for (std::size_t i = 0; i < radio_index.size(); ++i) {
    radio_t* r = radio_index[i].radio;
    const QPointF before = r->box.topLeft();
    auto* entry = new historyentry_radio_move_t(this, r, before);
    radio_auto_place(r, static_cast<int>(i));
    if (r->box.topLeft() != before) {
      entry->set_new_position(r->box.topLeft());
      history_pending_add(entry);
    } else {
      delete entry;
    }
  }
  history_pending_push();
  _editing_unlock("menu_auto_place_radios_action", -1);
}

// Builds the same writes as radio_move, so that a refusal can be known before radio_move removes a
// duplicate. Call it first.
bool frm_network::radio_move_ready(radio_t* radio) {
  if (!radio_ready(radio, 12)) return false;
  std::vector<config_write_t> writes;
  network_values_writes(radio, global_details, writes);
  return config_writes_store(writes, true);
}

// Adopts a radio object as it is: this network lists the pointer itself, not a copy. The radio
// takes over this network's SSID, frequency and channel width and is marked changed.
void frm_network::radio_move(radio_t* radio) {
  if (!radio) return;
  _editing_lock("radio_move", -1);
  const std::string eth0 = radio->details ? radio->details->get(RD_ETH0_MAC) : MAGIC_NULL;
  radio_t* duplicate = nullptr;
  for (const radio_index_t& rec : radio_index)
    if (rec.radio != radio && rec.radio->details && rec.radio->details->get(RD_ETH0_MAC) == eth0) {
      duplicate = rec.radio;
      break;
    }
  // Tested before the duplicate is removed, so a radio that is not ready leaves the network as it
  // was.
  if (!radio_ready(radio, 12)) {
    _editing_unlock("radio_move", 1);
    return;
  }
  // The record with the same "eth0_mac" is removed and freed, so the radio is not listed twice.
  // The unlocked form is used because the lock is already held.
  if (duplicate) radio_remove_unlocked(duplicate, true);
  const std::string ssid = global_details.get(RD_RF_SSID), freq = global_details.get(RD_RF_FREQUENCY),
                    width = global_details.get(RD_RF_CHANNEL_WIDTH);
  // Checked by radio_move_ready; a refusal now still leaves the radio's values whole.
  std::vector<config_write_t> writes;
  network_values_writes(radio, global_details, writes);
  config_writes_store(writes);
  if (radio->details) {
    // The details carry these three values as well and are brought in line with the configuration
    // just written.
    radio->details->set(RD_RF_SSID, ssid);
    radio->details->set(RD_RF_FREQUENCY, freq);
    radio->details->set(RD_RF_CHANNEL_WIDTH, width);
  }
  // Copied before RS_CHANGED is added below; moving this line would change what the saved flags
  // hold.
  radio->flags_saved = radio->flags;
  radio->config_commit();
  radio_flags_mark(radio, (radio->flags & ~RS_SELECTED) | RS_CHANGED);
  radio_index.push_back({radio->details ? radio->details->get(RD_KEY_ID) : MAGIC_NULL, radio});
  radios.insert(radios.begin(), radio);
  radio_auto_place(radio, static_cast<int>(radio_index.size()) - 1);
  // Needs the radio in radio_index, because the rebuild and the election walk that list.
  _update_links();
  history_reset();
  _editing_unlock("radio_move", 2);
  start_refresh();
  summary_update_post();
}
