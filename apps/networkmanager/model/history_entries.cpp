/*
 * Records edits of the network so they can be taken back and forward. Most entries copy the old
 * state when constructed and the new state in _commit, so an entry has to be made before the edit
 * and committed after it; _undo and _redo then write one of the two states back. Larger edits hold
 * a radio update entry for each radio they touch and pass every call on to it. Radios and links
 * that leave the network go to the editor's removed maps, because entries still point to them.
 */
#include "model/history_entries.h"

#include "cfgdb/eio.h"
#include "model/list_util.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "radio/rd_vocab.h"

#include <algorithm>
#include <cmath>

namespace {

void link_check(frm_network* e) {
  e->_update_broken_links(false);
  e->_elect_root_radio(false);
}

// The list radios_selected decides and the flags follow it. Callers must therefore put the list
// back before calling this.
void radio_selection_restore(frm_network* e) {
  for (radio_t* r : e->radios) {
    if (!(r->flags & RS_SELECTED)) continue;
    r->flags &= ~RS_SELECTED;
    r->repaint = true;
  }
  for (radio_t* r : e->radios_selected) {
    if (r->flags & RS_SELECTED) continue;
    r->flags |= RS_SELECTED;
    r->repaint = true;
  }
}

void link_selection_restore(frm_network* e) {
  for (peerlink_t* l : e->peerlinks) l->flags &= ~PEERLINK_SELECTED;
  for (peerlink_t* l : e->peerlinks_selected) l->flags |= PEERLINK_SELECTED;
}

// The history puts a recorded link list back: links it drops (also those a link rebuild made
// since) go to the removed map, links it brings back leave it.
void peerlinks_replace(frm_network* e, const std::vector<peerlink_t*>& links, const std::vector<peerlink_t*>& selected) {
  // Compares with the list still in place, so it has to run before the assignment below.
  for (peerlink_t* l : e->peerlinks)
    if (std::find(links.begin(), links.end(), l) == links.end()) e->removed_peerlinks[l] = l;
  e->peerlinks = links;
  e->peerlinks_selected = selected;
  for (peerlink_t* l : e->peerlinks) e->removed_peerlinks.erase(l);
}

}  // namespace

// ---------------------------------------------------------------- radio move

historyentry_radio_move_t::historyentry_radio_move_t(frm_network* e, radio_t* r, QPointF old_pos)
    : radio(r), editor(e), old_position(old_pos) {
  auto it = std::find(e->radios.begin(), e->radios.end(), r);
  // -1 stands for a radio that is not in the list; apply then moves the box and leaves the order
  // alone.
  old_index = it == e->radios.end() ? -1 : static_cast<int>(it - e->radios.begin());
}

historyentry_radio_move_t::historyentry_radio_move_t(frm_network* e, radio_t* r, QPoint old_pos)
    : historyentry_radio_move_t(e, r, QPointF(old_pos)) {}

void historyentry_radio_move_t::set_new_position(QPointF position) {
  new_position = position;
  auto it = std::find(editor->radios.begin(), editor->radios.end(), radio);
  new_index = it == editor->radios.end() ? -1 : static_cast<int>(it - editor->radios.begin());
}

void historyentry_radio_move_t::set_new_position(QPoint position) { set_new_position(QPointF(position)); }

// Puts the radio back at its place in the diagram and in the list. The index is checked against
// the size before the radio is taken out, so it still is a valid insert position afterwards. In A,
// B, C with C recorded at 2, erasing C leaves two entries, and inserting at 2 puts it at the end
// again.
void historyentry_radio_move_t::apply(QPointF position, int index) {
  radio->box.moveTo(std::trunc(position.x()), std::trunc(position.y()));
  std::vector<radio_t*>& list = editor->radios;
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  auto it = std::find(list.begin(), list.end(), radio);
  if (it == list.end()) return;
  list.erase(it);
  list.insert(list.begin() + index, radio);
}

void historyentry_radio_move_t::_undo() { apply(old_position, old_index); }
void historyentry_radio_move_t::_redo() { apply(new_position, new_index); }

// ---------------------------------------------------------------- radio update

namespace {

// The details the network manager itself writes (global settings, adoption, conversion); the
// rest comes from the radio.
const std::string* const edited_detail_keys[] = {
    &RD_MODEL, &RD_MODEL_BASE, &RD_MODEL_SUB, &RD_MODEL_COMPATIBLE, &RD_MODEL_DISPLAY, &RD_MODEL_DISPLAY_SHORT,
    &RD_MODEL_SCHEMA, &RD_MODEL_VARIANT, &RD_MODEL_RAW, &RD_RF_SSID, &RD_RF_FREQUENCY, &RD_RF_CHANNEL_WIDTH,
    &RD_SERIAL, &RD_SERIAL_PREFIX, &RD_VERSION, &RD_VERSION_BOOTLOADER, &RD_ETH0_MAC, &RD_ETH1_MAC,
    &RD_WLAN0_MAC, &RD_WLAN1_MAC, &RD_HOPS, &RD_LAST_HOP_MAC};

// Bits an edit can change; selection is the user's view and stays as it is.
constexpr uint32_t kEditFlagMask = ~RS_SELECTED;

// Changes only the bits in which from and to differ, so bits that changed for other reasons since
// the edit survive. With now 1011, from 0001 and to 0010 the differing bits are 0011, and the
// result is 1010: the top bit stays.
uint32_t bits_put_back(uint32_t now, uint32_t from, uint32_t to) {
  const uint32_t changed = (from ^ to) & kEditFlagMask;
  return (now & ~changed) | (to & changed);
}

}  // namespace

// Takes the state before the edit. config_news is kept as well, so that apply can tell whether the
// radio has sent a configuration since.
historyentry_radio_update_t::historyentry_radio_update_t(radio_t* r) : radio(r) {
  if (radio->details) old_details.copy_from(*radio->details);
  old_flags = radio->flags;
  old_flags_saved = radio->flags_saved;
  old_config = radio_config_state(radio);
  news_ = radio->config_news;
}

// Works by difference between the two recorded states in either direction: details first, then
// flags and configuration.
void historyentry_radio_update_t::apply(bool to_old) {
  const orvane::eradiodetails& from = to_old ? new_details : old_details;
  const orvane::eradiodetails& to = to_old ? old_details : new_details;
  if (radio->details) {
    for (const std::string* key : edited_detail_keys) {
      const std::string a = from.get(*key), b = to.get(*key);
      // Keys the edit did not change are skipped, so values learned from the radio since then are
      // not overwritten with old ones.
      if (a == b) continue;
      // MAGIC_NULL means the key was missing in the state being restored, so it is removed and not
      // stored as a text.
      if (b == MAGIC_NULL) radio->details->remove(*key);
      else radio->details->set(*key, b);
    }
    if (from.hops() != to.hops()) radio->details->set_hops_number(to.hops());
  }
  // A configuration the radio sent since replaced what the edit changed; it stays, and so do the
  // flags that describe it.
  if (radio->config_news != news_) {
    radio->repaint = true;
    return;
  }
  radio->flags_saved = bits_put_back(radio->flags_saved, to_old ? new_flags_saved : old_flags_saved,
                                     to_old ? old_flags_saved : new_flags_saved);
  radio->flags = bits_put_back(radio->flags, to_old ? new_flags : old_flags, to_old ? old_flags : new_flags);
  radio_config_state_apply(radio, to_old ? old_config : new_config, to_old ? &new_config : &old_config);
  radio->repaint = true;
}

void historyentry_radio_update_t::_undo() {
  if (!committed_) {
    // Not committed (an edit given up): everything changed since the entry was made goes back.
    if (radio->details) new_details.copy_from(*radio->details);
    // apply needs both states to find what differs, so the radio's present state is recorded as
    // the new one first.
    new_flags = radio->flags;
    new_flags_saved = radio->flags_saved;
    new_config = radio_config_state(radio);
  }
  apply(true);
}
void historyentry_radio_update_t::_redo() { apply(false); }

void historyentry_radio_update_t::_commit() {
  // Asked before anything below is altered, since _changed compares flags with flags_saved and the
  // committed with the active configuration. A changed radio loses its old success marks, which no
  // longer describe what it holds.
  if (_changed()) {
    const uint32_t f = (radio->flags & ~(RS_CHANGED | RS_SOFTWARE_UPDATE_SUCCESS | RS_CONFIG_SENDING_SUCCESS |
                                         RS_CONFIG_RECEIVING_SUCCESS)) |
                       RS_CHANGED;
    if (f != radio->flags) {
      radio->flags = f;
      radio->repaint = true;
    }
  }
  committed_ = true;
  if (radio->details) new_details.copy_from(*radio->details);
  radio->config_commit();
  // Recorded after config_commit, so a redo brings back the committed state and not the one before
  // it.
  new_flags = radio->flags;
  // Takes flags because flags_saved is set to the same value just below.
  new_flags_saved = radio->flags;
  new_config = radio_config_state(radio);
  radio->flags_saved = radio->flags;
  radio->repaint = true;
}

// True as soon as one of these differs from the start: an edited detail, the configuration text,
// the presence of the active database, active against committed, or a flag against its saved
// value. Being discovered or selected does not count as an edit.
bool historyentry_radio_update_t::_changed() {
  if (radio->details)
    for (const std::string* key : edited_detail_keys)
      if (radio->details->get(*key) != old_details.get(*key)) return true;
  if (radio->config_text != old_config.config_text) return true;
  if (radio->config.exists(CFG_DB_ACTIVE) != old_config.dbs[2].exists) return true;
  if (radio->config.exists(CFG_DB_ACTIVE) && radio->config.differs(CFG_DB_COMMITED, CFG_DB_ACTIVE)) return true;
  return ((radio->flags ^ radio->flags_saved) & ~(RS_DISCOVERED | RS_SELECTED)) != 0;
}

// ---------------------------------------------------------------- peer update

historyentry_peer_update_t::historyentry_peer_update_t(peerlink_t* l) : link(l) {
  old_flags = link->flags;
  old_radio1 = link->radio1;
  old_mac1 = link->mac1;
  old_radio2 = link->radio2;
  old_mac2 = link->mac2;
  // radio1 must not be null, as the update reads it at once; radio2 may be missing. Both updates
  // stay with the radios the link had at this moment, even if the edit gives the link other ends.
  update1 = new historyentry_radio_update_t(link->radio1);
  if (link->radio2) update2 = new historyentry_radio_update_t(link->radio2);
}

historyentry_peer_update_t::~historyentry_peer_update_t() { _cleanup(); }

// The pointers are nulled because the destructor calls this again, and the other methods skip a
// null update.
void historyentry_peer_update_t::_cleanup() {
  delete update1;
  delete update2;
  update1 = update2 = nullptr;
}

void historyentry_peer_update_t::apply(uint32_t flags, radio_t* r1, uint64_t m1, radio_t* r2, uint64_t m2) {
  // The selection is the user's, not the edit's.
  link->flags = (flags & ~PEERLINK_SELECTED) | (link->flags & PEERLINK_SELECTED);
  link->radio1 = r1;
  link->mac1 = m1;
  link->radio2 = r2;
  link->mac2 = m2;
}

void historyentry_peer_update_t::_undo() {
  apply(old_flags, old_radio1, old_mac1, old_radio2, old_mac2);
  if (update1) update1->_undo();
  if (update2) update2->_undo();
}

void historyentry_peer_update_t::_redo() {
  apply(new_flags, new_radio1, new_mac1, new_radio2, new_mac2);
  if (update1) update1->_redo();
  if (update2) update2->_redo();
}

void historyentry_peer_update_t::_commit() {
  new_flags = link->flags;
  new_radio1 = link->radio1;
  new_mac1 = link->mac1;
  new_radio2 = link->radio2;
  new_mac2 = link->mac2;
  if (update1) update1->_commit();
  if (update2) update2->_commit();
}

// Not a mere question: if neither radio changed, the link's ends and their addresses are put back
// to the old ones. A caller that asks before committing may therefore find the link altered.
bool historyentry_peer_update_t::_changed() {
  if ((update1 && update1->_changed()) || (update2 && update2->_changed())) return true;
  link->radio1 = old_radio1;
  link->mac1 = old_mac1;
  link->radio2 = old_radio2;
  link->mac2 = old_mac2;
  return false;
}

// ---------------------------------------------------------------- radio add

void historyentry_radio_add_t::_undo() {
  auto& index = editor->radio_index;
  // Searches from the back because _redo appends there.
  auto it = std::find_if(index.rbegin(), index.rend(), [&](const radio_index_t& r) { return r.radio == radio; });
  // A reverse iterator's base lies one element further on, so the base of the next one is the
  // element found.
  if (it != index.rend()) index.erase(std::next(it).base());
  erase_first(editor->radios, radio);
  erase_first(editor->radios_selected, radio);
  editor->radio_leave_lists(radio);
  // The radio object is kept, since _redo puts this same pointer back.
  editor->removed_radios[radio] = radio;
  link_check(editor);
  editor->start_refresh();
  editor->summary_update_post();
}

void historyentry_radio_add_t::_redo() {
  editor->radio_index.push_back({radio->details ? radio->details->get(RD_KEY_ID) : MAGIC_NULL, radio});
  // The index gets the radio at its end, the drawing list at its front. The selection is not
  // restored.
  editor->radios.insert(editor->radios.begin(), radio);
  editor->removed_radios.erase(radio);
  link_check(editor);
  editor->start_refresh();
  editor->summary_update_post();
}

// Nothing is recorded, because _undo and _redo need only the radio pointer.
void historyentry_radio_add_t::_commit() {
  link_check(editor);
  editor->start_refresh();
  editor->summary_update_post();
}

// ---------------------------------------------------------------- radio remove

namespace {

// The values are in the order of the members of network_lists_t and have to stay so.
network_lists_t lists_of(frm_network* e) {
  return {e->radio_index, e->radios, e->radios_selected, e->peerlinks, e->peerlinks_selected};
}

}  // namespace

// Has to be constructed while the radio is still listed, or _undo would have no lists that contain
// it.
historyentry_radio_remove_t::historyentry_radio_remove_t(frm_network* e, radio_t* r)
    : radio(r), editor(e), old_lists(lists_of(e)) {}

// Replaces the lists as a whole, so order and selection come back too. The selection flags are set
// after that because they are derived from the new lists, and links are checked last, on the final
// state.
void historyentry_radio_remove_t::apply(const network_lists_t& lists, bool removed) {
  editor->radio_index = lists.radio_index;
  editor->radios = lists.radios;
  editor->radios_selected = lists.radios_selected;
  peerlinks_replace(editor, lists.peerlinks, lists.peerlinks_selected);
  if (removed) {
    editor->radio_leave_lists(radio);
    editor->removed_radios[radio] = radio;
  } else {
    editor->removed_radios.erase(radio);
  }
  radio_selection_restore(editor);
  link_selection_restore(editor);
  link_check(editor);
  editor->start_refresh();
  editor->summary_update_post();
}

void historyentry_radio_remove_t::_undo() { apply(old_lists, false); }
void historyentry_radio_remove_t::_redo() { apply(new_lists, true); }

void historyentry_radio_remove_t::_commit() {
  // Taken before link_check, which may alter the links; apply runs that check again after
  // restoring.
  new_lists = lists_of(editor);
  editor->removed_radios[radio] = radio;
  link_check(editor);
  editor->start_refresh();
  editor->summary_update_post();
}

// ---------------------------------------------------------------- peer add / remove

historyentry_peer_add_remove_t::historyentry_peer_add_remove_t(frm_network* e, radio_t* r1, radio_t* r2)
    : editor(e),
      radio1(r1),
      radio2(r2),
      old_peerlinks(e->peerlinks),
      old_peerlinks_selected(e->peerlinks_selected) {
  // Either radio may be null and then simply has no update.
  if (radio1) update1 = new historyentry_radio_update_t(radio1);
  if (radio2) update2 = new historyentry_radio_update_t(radio2);
}

historyentry_peer_add_remove_t::~historyentry_peer_add_remove_t() { _cleanup(); }

void historyentry_peer_add_remove_t::_undo() {
  // The link list goes back first, then the selection flags, which are read from the lists just
  // restored.
  peerlinks_replace(editor, old_peerlinks, old_peerlinks_selected);
  link_selection_restore(editor);
  if (update1) update1->_undo();
  if (update2) update2->_undo();
  editor->start_refresh();
}

void historyentry_peer_add_remove_t::_redo() {
  peerlinks_replace(editor, new_peerlinks, new_peerlinks_selected);
  link_selection_restore(editor);
  if (update1) update1->_redo();
  if (update2) update2->_redo();
  editor->start_refresh();
}

void historyentry_peer_add_remove_t::_commit() {
  if (update1) update1->_commit();
  if (update2) update2->_commit();
  // Recorded before the broken links are updated, so the copy holds the result of the edit alone.
  new_peerlinks = editor->peerlinks;
  new_peerlinks_selected = editor->peerlinks_selected;
  editor->_update_broken_links(false);
  editor->start_refresh();
}

bool historyentry_peer_add_remove_t::_changed() {
  if (update1 && update1->_changed()) return true;
  return update2 && update2->_changed();
}

// Decides who keeps the links this entry knew. If an added link was undone and the entry is then
// deleted, the link is missing from the editor's list and goes to the removed map; if it is still
// in use, it is taken out of that map.
void historyentry_peer_add_remove_t::_cleanup() {
  delete update1;
  delete update2;
  update1 = update2 = nullptr;
  // Links only this entry still knew of are the removed map's from now on.
  for (const std::vector<peerlink_t*>* copy : {&old_peerlinks, &new_peerlinks})
    for (peerlink_t* l : *copy) {
      if (std::find(editor->peerlinks.begin(), editor->peerlinks.end(), l) == editor->peerlinks.end())
        editor->removed_peerlinks[l] = l;
      else
        editor->removed_peerlinks.erase(l);
    }
  // With the lists emptied, the second run from the destructor finds nothing to sort.
  old_peerlinks.clear();
  old_peerlinks_selected.clear();
  new_peerlinks.clear();
  new_peerlinks_selected.clear();
}

// ---------------------------------------------------------------- global update

historyentry_global_update_t::historyentry_global_update_t(frm_network* e) : editor(e) {
  old_values.set_rf_ssid(e->global_details.get_rf_ssid());
  old_values.set_rf_frequency(e->global_details.get_rf_frequency());
  old_values.set_rf_channel_width(e->global_details.get_rf_channel_width());
  // One update for each radio listed now; a radio added later is not touched by this entry. Each
  // listed pointer must be valid, since the update reads it at once.
  for (const radio_index_t& r : e->radio_index) members.push_back(new historyentry_radio_update_t(r.radio));
}

historyentry_global_update_t::~historyentry_global_update_t() {
  for (historyentry_radio_update_t* m : members) delete m;
  members.clear();
}

// Only these three settings belong to the edit; other global details stay as they are.
void historyentry_global_update_t::apply(const orvane::eradiodetails& values) {
  editor->global_details.set_rf_ssid(values.get_rf_ssid());
  editor->global_details.set_rf_frequency(values.get_rf_frequency());
  editor->global_details.set_rf_channel_width(values.get_rf_channel_width());
}

void historyentry_global_update_t::_undo() {
  apply(old_values);
  // The radios go back in reverse order of recording, after the global values.
  for (auto it = members.rbegin(); it != members.rend(); ++it) (*it)->_undo();
  editor->start_refresh();
  editor->summary_update_post();
}

void historyentry_global_update_t::_redo() {
  apply(new_values);
  for (auto it = members.rbegin(); it != members.rend(); ++it) (*it)->_redo();
  editor->start_refresh();
  editor->summary_update_post();
}

void historyentry_global_update_t::_commit() {
  new_values.set_rf_ssid(editor->global_details.get_rf_ssid());
  new_values.set_rf_frequency(editor->global_details.get_rf_frequency());
  new_values.set_rf_channel_width(editor->global_details.get_rf_channel_width());
  // Each member judges for itself whether its radio changed, so radios the new settings left alone
  // are not marked as changed.
  for (historyentry_radio_update_t* m : members) m->_commit();
  editor->start_refresh();
  editor->summary_update_post();
}
