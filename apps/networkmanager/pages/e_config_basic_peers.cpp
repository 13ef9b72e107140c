/*
 * Lists a radio's repeater peers on one device and edits them through the network's links. load
 * makes one row per stored peer and, where the network has a matching link, puts that link's
 * pointer in a cell of the last column; Modify and Remove find their link through it. Add and
 * Modify run the link editor first, then check the values against the store, and only then change
 * the model under the editing lock. Those pointers are raw, so the table must be reloaded or the
 * row removed when a link goes.
 */
#include "pages/e_config_basic_peers.h"

#include "cfgdb/cfgdb.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "editor/config_writes.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "model/history_entries.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "pages/frm_diag_link_editor.h"
#include "pages/page_common.h"
#include "shell/prompts.h"

#include <QPushButton>

namespace {

constexpr int BUTTON_STRIP = 35;

// Runs a network-model step under the editor's editing lock (never across a modal run).
template <class Fn>
auto locked(frm_network* network, const char* step, Fn fn) {
  struct guard {
    frm_network* n;
    const char* s;
    ~guard() {
      if (n) n->_editing_unlock(s, -1);
    }
  } g{network, step};
  if (network) network->_editing_lock(step, -1);
  return fn();
}

std::string value_of(const peer_properties_t& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

std::string peers_rate_text(const std::string& rates) {
  if (rates.empty()) return "default";
  if (rates.find(' ') != std::string::npos) return "mixed";
  return rates;
}

e_config_basic_peers::e_config_basic_peers(frm_network* n, radio_t* r, const std::string& page_name,
                                           const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  table = std::make_unique<Upp::eArrayCtrl>(this);
  // The last column, index 8, has no heading: it carries the ctrl_container_t cell that load sets
  // and cursor_link reads.
  static const std::pair<const char*, int> columns[] = {{"Serial#", 60},   {"WLAN MAC", 130}, {"Path", 40},
                                                        {"Crypto", 60},    {"Std Rates", 70}, {"HT Rates", 70},
                                                        {"Force 40MHz", 85}, {"Enabled", 60},  {"", 10}};
  for (const auto& [heading, width] : columns) table->AddColumn(heading, width);
  auto button = [this](const char* text) {
    auto b = std::make_unique<QPushButton>(text, this);
    // Keeps Enter in a surrounding dialog from pressing one of these buttons.
    b->setAutoDefault(false);
    return b;
  };
  add = button("Add");
  modify = button("Modify");
  remove = button("Remove");
  QObject::connect(add.get(), &QPushButton::clicked, this, [this] { add_action(); });
  QObject::connect(modify.get(), &QPushButton::clicked, this, [this] { modify_action(); });
  QObject::connect(remove.get(), &QPushButton::clicked, this, [this] { remove_action(); });
  table->WhenLeftDouble = [this] { modify_action(); };
  layout_page();
}

e_config_basic_peers::~e_config_basic_peers() = default;

// Centres Modify in the strip and sets the other two beside it, all as wide as Remove needs. With
// a page 500 wide and buttons of 80, Modify starts at 210. The table takes the height above the
// strip, or zero when the page is lower than the strip.
void e_config_basic_peers::layout_page() {
  const int w = width(), h = height();
  table->setGeometry(0, 0, w, std::max(0, h - BUTTON_STRIP));
  const int bw = Upp::button_width(*remove, 0, 10);
  const int y = h - BUTTON_STRIP + (BUTTON_STRIP - PAGE_ROW_HEIGHT) / 2;
  const int mx = (w - bw) / 2;
  modify->setGeometry(mx, y, bw, PAGE_ROW_HEIGHT);
  add->setGeometry(mx - PAGE_ROW_GAP - bw, y, bw, PAGE_ROW_HEIGHT);
  remove->setGeometry(mx + bw + PAGE_ROW_GAP, y, bw, PAGE_ROW_HEIGHT);
}

void e_config_basic_peers::resizeEvent(QResizeEvent* e) {
  e_config::resizeEvent(e);
  layout_page();
}

void e_config_basic_peers::load() {
  table->Clear();
  for (const auto& [row, m] : radio_repeater_peers(radio, device)) {
    (void)row;
    const std::string mac = value_of(m, "mac");
    const uint64_t mac_value = orvane::mac_text_to_u64(mac);
    table->Add(orvane::mac_to_serial_text(mac_value), mac, value_of(m, "hop"), value_of(m, "keytype"),
               peers_rate_text(value_of(m, "rates")), peers_rate_text(value_of(m, "htrates")),
               value_of(m, "force40mhz"), value_of(m, "enable"));
    const int i = table->GetCount() - 1;
    if (!network) continue;
    // Finds the first link with the peer's address at either end. A row without a match gets no
    // cell, so Modify and Remove do nothing on it.
    for (peerlink_t* link : network->peerlinks) {
      table->SetLineColor(i, QColor());
      if (link->mac1 == mac_value || link->mac2 == mac_value) {
        auto* cell = new ctrl_container_t;
        cell->link = link;
        table->SetCtrl0(i, 8, cell, true, false);
        // Red marks a link whose second radio is not in the model.
        if (!link->radio2) table->SetLineColor(i, QColor(255, 0, 0));
        break;
      }
    }
  }
}

bool e_config_basic_peers::save(std::string& errors) {
  (void)errors;
  return true;
}

void e_config_basic_peers::serial_to_mac(peer_properties_t& m) const {
  std::string& mac = m["mac"];
  // A colon means the text is already a MAC address, so it stays as entered.
  if (mac.find(':') != std::string::npos) return;
  uint64_t serial = 0;
  // Reads digits up to the first other character: "12x7" gives serial 12, and text with no leading
  // digit gives 0.
  for (char c : mac) {
    if (c < '0' || c > '9') break;
    serial = serial * 10 + static_cast<uint64_t>(c - '0');
  }
  // The device picks the conversion, as a serial alone does not say which interface of the peer is
  // meant.
  const uint64_t value = device == "wlan0" ? orvane::serial_to_mac2(serial) : orvane::serial_to_mac3(serial);
  mac = orvane::mac_u64_to_text(value, false);
}

// Adds a link to the peer in two stages: a trial check of the values, then the change itself under
// the lock. The properties come by value because a serial in them is rewritten to an address.
// Messages wait until the lock is released, since a prompt is modal.
void e_config_basic_peers::add_peer(peer_properties_t m) {
  if (!network) return;
  serial_to_mac(m);
  const uint64_t peer_mac = orvane::mac_text_to_u64(m["mac"]);
  const peer_properties_t values = link_values(m);
  std::string refusal;
  if (!values.empty()) {
    // Checked on a row of its own first: a value the store refuses adds no link, and says so.
    std::vector<config_write_t> writes;
    peer_properties_t row = repeater_peer_defaults(radio, m["mac"]);
    // The given values go over the defaults, so the check sees a complete row.
    for (const auto& [key, value] : values) row[key] = value;
    peer_row_add_writes(radio, device, row, writes);
    config_refusal_t refused;
    if (!config_writes_check(writes, &refused)) {
      orvane::shell::prompt_ok(this, QString(), config_refusal_text(refused));
      return;
    }
  }
  const bool changed = locked(network, "e_config_basic_peers::add_peer", [&] {
    // Stays null when no radio of the network has this address on the device; the link is then
    // added with the address alone.
    radio_t* peer = nullptr;
    for (radio_t* r : network->radios)
      if (r->iface_mac(device) == peer_mac) {
        peer = r;
        break;
      }
    // Made before the link is added, so that _changed can tell whether the add did anything.
    auto* entry = new historyentry_peer_add_remove_t(network, radio, peer);
    event_t result;
    network->peerlink_add(radio, peer, peer_mac, device, &result);
    if (!entry->_changed()) {
      delete entry;
      return false;
    }
    // The new link's rows take what the link editor gave besides the address.
    peerlink_t* L = added_link(peer_mac);
    if (L && !values.empty()) {
      std::vector<config_write_t> writes;
      peerlink_row_writes(L, values, writes);
      config_refusal_t refused;
      // The link's flags follow only when the rows took the values. A refusal at this point keeps
      // the new link and is shown after the lock.
      if (config_writes_apply(writes, &refused)) peerlink_flags_follow(L, values);
      else refusal = config_refusal_text(refused);
    }
    // Committed after the row values are written, so that one history entry covers the link and
    // its values.
    entry->_commit();
    network->history_pending_add(entry);
    return true;
  });
  if (!refusal.empty()) orvane::shell::prompt_ok(this, QString(), refusal);
  if (changed) load();
}

peerlink_t* e_config_basic_peers::added_link(uint64_t peer_mac) const {
  // This radio can be either end of a link, so each side is tried with the peer's address on the
  // opposite one.
  for (peerlink_t* l : network->peerlinks)
    if ((l->radio1 == radio && l->mac2 == peer_mac) || (l->radio2 == radio && l->mac1 == peer_mac)) return l;
  return nullptr;
}

peer_properties_t e_config_basic_peers::link_values(const peer_properties_t& m) {
  peer_properties_t values = m;
  values.erase("mac");  // each end's row keeps its own peer address
  return values;
}

void e_config_basic_peers::add_action() {
  link_editor_request q;
  q.parent = this;
  // No address is known yet, so the defaults are asked for with an empty one.
  q.properties = repeater_peer_defaults(radio, "");
  q.address_entry = true;
  q.path_cost = true;
  q.mimo = radio_is_mimo(radio);
  q.width_40 = radio_has_chan_width_40(radio);
  const link_editor_result r = frm_diag_link_editor_opener().run(q);
  if (r.cancelled) return;
  add_peer(r.properties);
}

peerlink_t* e_config_basic_peers::cursor_link() {
  const int row = table->GetCursor();
  if (row < 0) return nullptr;
  auto* cell = dynamic_cast<ctrl_container_t*>(table->GetCtrl(row, 8));
  return cell ? cell->link : nullptr;
}

void e_config_basic_peers::modify_action() {
  peerlink_t* L = cursor_link();
  if (!L) return;
  link_editor_request q;
  q.parent = this;
  // The stored row is keyed by the peer's address, which is mac2 or mac1 depending on which end
  // this radio is. If mac1 finds nothing, mac2 is tried.
  q.properties = radio_repeater_peer_get(radio, device, orvane::mac_u64_to_text(L->mac1, false));
  if (q.properties.empty()) q.properties = radio_repeater_peer_get(radio, device, orvane::mac_u64_to_text(L->mac2, false));
  q.address_entry = true;
  q.path_cost = true;
  // A feature is offered only if both ends have it; an end with no radio in the model does not
  // limit the choice.
  q.mimo = radio_is_mimo(L->radio1) && (!L->radio2 || radio_is_mimo(L->radio2));
  q.width_40 = radio_has_chan_width_40(L->radio1) && (!L->radio2 || radio_has_chan_width_40(L->radio2));
  // What the editor hands back for the row as loaded, before the user changes anything.
  frm_diag_link_editor loaded;
  loaded.load(q.properties, q.address_entry, q.path_cost, q.mimo, q.width_40);
  const peer_properties_t before = loaded.save();
  const link_editor_result r = frm_diag_link_editor_opener().run(q);
  if (r.cancelled) return;
  peer_properties_t after = r.properties;
  serial_to_mac(after);

  // The same address with both radios known is updated in place. A changed address, or a link with
  // no second radio, is deleted and added again.
  if (orvane::str_iequals(value_of(before, "mac"), after["mac"]) && L->radio2) {
    bool refused = false;
    std::string refusal;
    locked(network, "e_config_basic_peers::modify", [&] {
      // Made before the flag and rows change, because _undo has to bring back the state from
      // before.
      auto* entry = new historyentry_peer_update_t(L);
      if (orvane::str_iequals(after["enable"], "true")) L->flags &= ~PEERLINK_DISABLED;
      else L->flags |= PEERLINK_DISABLED;
      // The same values go to both ends, and each row must keep its own peer's address.
      after.erase("mac");
      cfgdb_last_error();
      const bool ok =
          radio_repeater_peer_update(L->radio1, L->iface, orvane::mac_u64_to_text(L->mac2, false), after) &&
          radio_repeater_peer_update(L->radio2, L->iface, orvane::mac_u64_to_text(L->mac1, false), after);
      if (!ok) {
        // Both rows and the flag go back as they were; nothing reaches the pending history.
        refused = true;
        refusal = cfgdb_last_error();
        entry->_undo();
        delete entry;
      } else if (entry->_changed()) {
        entry->_commit();
        network->history_pending_add(entry);
      } else {
        delete entry;
      }
      return ok;
    });
    if (refused) orvane::shell::prompt_ok(this, QString(), refusal);
  } else {
    // Checked on the old link's rows first, so that a value the store refuses leaves the link.
    std::vector<config_write_t> writes;
    peerlink_row_writes(L, link_values(after), writes);
    config_refusal_t refused;
    if (!config_writes_check(writes, &refused)) {
      orvane::shell::prompt_ok(this, QString(), config_refusal_text(refused));
    } else {
      locked(network, "e_config_basic_peers::modify", [&] { return network && network->peerlink_delete(L); });
      // L is not to be used after the delete; add_peer works from the values alone.
      add_peer(after);
    }
  }
  // Rebuilds the rows so that no cell keeps a pointer to a deleted link, and shows the stored
  // values again after a refusal.
  load();
}

void e_config_basic_peers::remove_action() {
  // The link is taken from the row's cell, so it must be fetched before the row is removed.
  peerlink_t* L = cursor_link();
  if (!L) return;
  table->Remove(table->GetCursor());
  locked(network, "e_config_basic_peers::remove", [&] { return network && network->peerlink_delete(L); });
}
