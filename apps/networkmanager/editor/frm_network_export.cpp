// Export of the selected radios' committed configurations, one small tar archive per radio, and
// monitoring: the switch, and the step that stores a radio's peer list.
#include "editor/frm_network.h"

#include "cfgdb/cfgdb.h"
#include "cfgdb/eio.h"
#include "common/eaddr.h"
#include "common/efile.h"
#include "common/estring.h"
#include "editor/radio_ops.h"
#include "radio/rd_vocab.h"
#include "shell/prompts.h"

#include <QDir>
#include <QMenuBar>

#include <algorithm>

namespace {

// Handles the selected radios' export files and the state that monitoring keeps on radios. An
// export runs through the radios in the order _selected_radios_by_hops gives, passes over dummies
// and ends at the first radio that fails, leaving the files already written in place. The
// monitoring switch starts or kills a timer keyed by the address of monitor_interval_ms, and
// switching off clears the peer lists. peerinfos_add finds the radio that a list belongs to by
// comparing MAC addresses as text, under the same editing lock as the clearing.
std::string detail(const radio_t* r, const std::string& key) { return r && r->details ? r->details->get(key) : MAGIC_NULL; }

// 0, or the number of the message to show (1..5, 6 = open).
int export_archive(const std::string& path, const std::string& build, const std::string& config) {
  return orvane::save_config_archive(path, build, config.data(), config.size());
}

}  // namespace

// The serial becomes a file name inside the chosen directory, so a text that would lead elsewhere
// or cut the path short is refused: "12/34" fails on the slash. MAGIC_NULL is what detail() gives
// for a radio without details.
bool export_serial_usable(const std::string& serial) {
  if (serial.empty() || serial == "." || serial == ".." || serial == MAGIC_NULL) return false;
  return serial.find('/') == std::string::npos && serial.find('\0') == std::string::npos;
}

void frm_network::menu_export_configurations_action() {
  const std::vector<radio_t*> list = _selected_radios_by_hops();
  if (list.empty()) {
    status_set("No Radios Selected(1)");
    return;
  }
  const QString dir = orvane::shell::select_directory(this, QStringLiteral("Export Configuration(s): Select Directory"),
                                                      QString::fromStdString(export_dir));
  if (dir.isEmpty()) return;
  export_dir = dir.toStdString();
  for (radio_t* r : list) {
    // A dummy is passed over quietly, while a real radio that cannot be exported ends the whole
    // run below.
    if (r->flags & RS_DUMMY) continue;
    const std::string serial = detail(r, RD_SERIAL);
    if (!r->config.exists(CFG_DB_ACTIVE) || !export_serial_usable(serial)) {
      status_set(orvane::str_format("ERROR: could not export radio %s%s\n", detail(r, RD_SERIAL_PREFIX).c_str(),
                                    serial.c_str())
                     .c_str());
      return;
    }
    orvane::eio_mem mem;
    r->config.dump(CFG_DB_COMMITED, MAGIC_NULL, &mem, false);
    // Built from pointer and length, so the dumped bytes need no terminating zero.
    const std::string config(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
    const std::string path = export_dir + "/" + serial + ".cfg";
    const int result = export_archive(path, detail(r, RD_VERSION), config);
    if (result == 6) {
      status_set(orvane::str_format("ERROR: failed to open file: %s", path.c_str()).c_str());
      return;
    }
    if (result) {
      status_set(orvane::str_format("ERROR: failed to write file(%i)", result).c_str());
      return;
    }
  }
}

// ---------------------------------------------------------------- monitoring

void frm_network::monitoring_toggle() {
  // Flipped first, because menu_main further down reads the new state for its titles and items.
  monitoring = !monitoring;
  if (!monitoring) {
    // The key has to be the same address that the start below and timer_monitor_callback use, or
    // the running timer would go on.
    time_callback_kill(&monitor_interval_ms);
    _editing_lock("_start_discoverable1[=]", -1);
    for (radio_index_t& rec : radio_index) {
      radio_t* r = rec.radio;
      if (!r) continue;
      r->peerinfo_kind1.clear();
      r->peerinfo_kind2.clear();
      r->peerinfo_kind4.clear();
      r->peerinfo_kind6.clear();
      r->repaint = true;
      start_refresh();
    }
    _editing_unlock("_start_discoverable1[=]", -1);
  } else {
    // The first round comes after 1 ms; from then on the callback arms itself again with the full
    // interval.
    time_callback_set(&monitor_interval_ms, 1, [this] { timer_monitor_callback(); });
  }
  if (menu) {
    // The File and Radio titles take their enabled state when menu_main builds them, so the switch
    // has to build the bar again.
    menu->clear();
    menu_main(*menu);
  }
  start_refresh();
}

bool frm_network::peerinfos_add(const orvane::peer_list_t* list) {
  if (!list) return false;
  _editing_lock("peerinfos_add", -1);
  const std::string mac = orvane::mac_u64_to_text(list->mac, false);
  bool stored = false;
  for (radio_index_t& rec : radio_index) {
    radio_t* r = rec.radio;
    if (!r) continue;
    bool match = false;
    // These details are compared as they are stored, while the configuration values below are put
    // in lower case first. The configuration is searched only when no detail matched.
    for (const std::string& k : {RD_MAC, RD_ETH0_MAC, RD_ETH1_MAC, RD_WLAN0_MAC, RD_WLAN1_MAC})
      if (detail(r, k) == mac) match = true;
    if (!match)
      for (const char* k : {"br0_HWADDR", "br1_HWADDR", "br2_HWADDR", "eth0_HWADDR", "eth1_HWADDR", "wlan0_HWADDR",
                            "wlan1_HWADDR"})
        if (orvane::str_tolower(radio_config_get(r, k)) == mac) {
          match = true;
          break;
        }
    if (!match) continue;
    r->peerinfo_set(list);
    stored = true;
    // The first match in radio_index order takes the list, so it is stored on one radio at most.
    break;
  }
  _editing_unlock("peerinfos_add", -1);
  if (stored) start_refresh();
  return false;
}
