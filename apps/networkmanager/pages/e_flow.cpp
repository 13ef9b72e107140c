/*
 * Steers the two tabs of the editor: each flow builds its pages up front, keeps them in a map by
 * key and moves a bare pointer among them. Next works out a key and go turns it into the current
 * page, while Back pops the history. The basic flow walks a course chosen by the stored mode; the
 * advanced flow goes from a hub to the chosen page and back again. history and current_page point
 * into pages, so removing a page from the map would leave them dangling.
 */
#include "pages/e_flow.h"

#include "model/radio.h"
#include "pages/e_config_advanced_bridge_dev.h"
#include "pages/e_config_advanced_dhcp_static.h"
#include "pages/e_config_advanced_eth_dev.h"
#include "pages/e_config_advanced_global.h"
#include "pages/e_config_advanced_rem_discover.h"
#include "pages/e_config_advanced_rem_ntp.h"
#include "pages/e_config_advanced_rem_reset_date.h"
#include "pages/e_config_advanced_rem_services.h"
#include "pages/e_config_advanced_rem_stp.h"
#include "pages/e_config_advanced_rs232.h"
#include "pages/e_config_advanced_rule_tables.h"
#include "pages/e_config_advanced_static_ip_route.h"
#include "pages/e_config_advanced_tcp.h"
#include "pages/e_config_advanced_vdl.h"
#include "pages/e_config_advanced_wlan0_rf.h"
#include "pages/e_config_basic_acl.h"
#include "pages/e_config_basic_antennas.h"
#include "pages/e_config_basic_crypto.h"
#include "pages/e_config_basic_ip.h"
#include "pages/e_config_basic_mode.h"
#include "pages/e_config_basic_peers.h"
#include "pages/e_config_basic_vdl.h"
#include "pages/e_config_select.h"
#include "pages/page_common.h"
#include "radio/model_vocab.h"

#include <algorithm>

namespace {

// Turns a page class into a factory. The arguments are captured by value, so a stored factory owns
// its strings, and Page needs a constructor taking the network, the radio and then these arguments
// in order.
template <class Page, class... Args>
e_flow_advanced::page_maker maker(Args... args) {
  return [=](frm_network* n, radio_t* r) -> std::unique_ptr<e_config> { return std::make_unique<Page>(n, r, args...); };
}

bool erase_first(std::vector<e_config*>& v, const e_config* p) {
  auto it = std::find(v.begin(), v.end(), p);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

// Gates Next in both flows. A mode outside the list, an empty one included, gives false, and
// AP_VDLINK counts only with a radio on new firmware.
bool rule_mode(const std::string& mode, radio_t* radio) {
  static const char* const modes[] = {"AP_BRIDGE", "AP_MASQ",  "AP_ROUTE",  "STA_BRIDGE", "STA_WIREPONT",
                                      "STA_MASQ",  "STA_ROUTE", "ETHONLY"};
  if (mode == "AP_VDLINK") return radio && radio->is_new_firmware();
  return std::find(std::begin(modes), std::end(modes), mode) != std::end(modes);
}

}  // namespace

// ---------------------------------------------------------------- e_flow

bool e_flow::save_all(std::string& errors) {
  for (auto& [key, p] : pages)
    if (!p->save(errors)) return false;
  return true;
}

void e_flow::load_all() {
  for (auto& [key, p] : pages) p->load();
}

// Pops at least once and goes on past entries equal to the page shown, since the basic flow
// records a page even when Next leads nowhere. With the history select, mode, mode and mode shown,
// one call drops both mode entries and lands on select.
void e_flow::back() {
  if (history.empty()) return;
  e_config* const was = current_page;
  do {
    current_page = history.back();
    history.pop_back();
  } while (current_page == was && !history.empty());
}

e_config* e_flow::page(const std::string& key) const {
  auto it = pages.find(key);
  return it == pages.end() ? nullptr : it->second.get();
}

std::string e_flow::mode() const { return page_read(radio, CFG_KEY_AVS_MODE); }

bool e_flow::model_check() const {
  return radio && radio->details && radio->details->get_model_base() == MODEL_ID_K63A;
}

bool e_flow::go(const std::string& key) {
  e_config* p = page(key);
  if (!p) return false;
  current_page = p;
  return true;
}

e_config* e_flow::begin(const std::string& key) {
  // If key has no page, the old current page stays and is entered again; either way the history is
  // dropped, so there is nothing to go back to after a start.
  go(key);
  if (current_page) current_page->on_enter();
  history.clear();
  return current_page;
}

// ---------------------------------------------------------------- basic

e_flow_basic::e_flow_basic(frm_network* n, radio_t* r) : e_flow(n, r) {
  auto add = [this](std::unique_ptr<e_config> p) {
    // A page is filed under its own name, which has to equal the key used by the hub and the
    // courses. A second page with the same name would replace and destroy the first.
    const std::string key = p->name;
    pages[key] = std::move(p);
  };
  add(std::make_unique<e_config_basic_select>(n, r, "select"));
  add(std::make_unique<e_config_basic_mode>(n, r, "mode"));
  // The device pages are built whatever the mode, so load_all and save_all also run on pages that
  // the course does not visit.
  for (const char* dev : {"br0", "br1", "br2", "eth0", "eth1", "wlan0", "wlan1"})
    add(std::make_unique<e_config_basic_ip>(n, r, dev));
  add(std::make_unique<e_config_basic_antennas>(n, r, "antennas", "wlan0"));
  add(std::make_unique<e_config_basic_rate_type>(n, r, "rate_type", "wlan0"));
  add(std::make_unique<e_config_basic_crypto>(n, r, "crypto", "wlan0"));
  add(std::make_unique<e_config_basic_acl>(n, r, "acl", "wlan0"));
  add(std::make_unique<e_config_basic_peers>(n, r, "peers", "wlan0"));
  add(std::make_unique<e_config_basic_vdl>(n, r, "vdl", "wlan0"));
  // Only sets the pointer; on_enter is first called when start runs.
  go("select");
}

e_config* e_flow_basic::start() { return begin("select"); }

std::string e_flow_basic::successor(const std::string& name, bool antenna) const {
  const std::string m = mode();
  if (!rule_mode(m, radio)) return {};
  // Without the antenna step the course jumps over that page: in AP_BRIDGE, br0 leads to antennas
  // and then rate_type when antenna is true, and straight to rate_type when it is false. Station
  // modes have no rate type step and go to crypto instead.
  const char* const ant_rate = antenna ? "antennas" : "rate_type";
  const char* const ant_crypto = antenna ? "antennas" : "crypto";
  if (name == "select") {
    auto* hub = dynamic_cast<e_config_basic_select*>(current_page && current_page->name == "select" ? current_page
                                                                                                       : page("select"));
    return hub ? hub->selection() : std::string();
  }
  struct step {
    const char* from;
    const char* to;
  };
  // Looked up by page name, not by position, so a page opened from the hub carries on from its own
  // place: crypto chosen in STA_BRIDGE leads on to acl. The last page of a course has no entry as
  // from, which is how the course ends.
  std::vector<step> course;
  if (m == "AP_BRIDGE")
    course = {{"mode", "br0"}, {"br0", ant_rate}, {"antennas", "rate_type"}, {"rate_type", "crypto"},
              {"crypto", "acl"}, {"acl", "peers"}};
  else if (m == "AP_VDLINK")
    course = {{"mode", "br0"}, {"br0", ant_rate}, {"antennas", "rate_type"}, {"rate_type", "crypto"},
              {"crypto", "vdl"}, {"vdl", "acl"}};
  else if (m == "AP_MASQ" || m == "AP_ROUTE")
    course = {{"mode", "br1"},         {"br1", "br0"},    {"br0", ant_rate}, {"antennas", "rate_type"},
              {"rate_type", "crypto"}, {"crypto", "acl"}, {"acl", "peers"}};
  else if (m == "STA_BRIDGE")
    course = {{"mode", "br0"}, {"br0", ant_crypto}, {"antennas", "crypto"}, {"crypto", "acl"}};
  else if (m == "STA_WIREPONT")
    course = {{"mode", ant_crypto}, {"antennas", "crypto"}, {"crypto", "acl"}};
  else if (m == "STA_MASQ" || m == "STA_ROUTE")
    course = {{"mode", "br0"}, {"br0", "wlan0"}, {"wlan0", ant_crypto}, {"antennas", "crypto"}, {"crypto", "acl"}};
  else if (m == "ETHONLY")
    course = {{"mode", "br0"}};
  for (const step& s : course)
    if (name == s.from) return s.to;
  return {};
}

void e_flow_basic::next() {
  if (!current_page) return;
  // Recorded before it is known whether Next leads anywhere; back skips the entry if the page
  // stayed the same.
  history.push_back(current_page);
  if (!model_check()) return;
  const std::string key = successor(current_page->name, radio_antenna_choice(radio));
  if (!key.empty()) go(key);
}

bool e_flow_basic::has_next() {
  if (!current_page || !model_check()) return false;
  // On "select" any choice counts; the antenna step does not matter.
  if (current_page->name == "select") return rule_mode(mode(), radio);
  // false will do here: the flag only swaps one non-empty key for another, and just emptiness is
  // tested.
  return !successor(current_page->name, false).empty();
}

// ---------------------------------------------------------------- advanced

const std::vector<std::pair<std::string, e_flow_advanced::page_maker>>& e_flow_advanced::page_table() {
  // Built once, at the first call. The key is repeated as the page's name argument because next
  // decides by name while go looks up by key, so the two must agree; the keys of the advanced hubs
  // must match as well. The pages map sorts by key, so saving does not follow the order given
  // here.
  static const std::vector<std::pair<std::string, page_maker>> table = {
      {"advanced_select", maker<e_config_advanced_select>(std::string("advanced_select"))},
      {"advanced_global", maker<e_config_advanced_global>(std::string("advanced_global"))},
      {"advanced_remote", maker<e_config_advanced_rem_select>(std::string("advanced_remote"))},
      {"advanced_iptables", maker<e_config_advanced_iptables>(std::string("advanced_iptables"))},
      {"advanced_ebtables", maker<e_config_advanced_ebtables>(std::string("advanced_ebtables"))},
      {"advanced_wlan0_rf", maker<e_config_advanced_wlan0_rf>(std::string("advanced_wlan0_rf"))},
      {"advanced_eth0", maker<e_config_advanced_eth_dev>(std::string("advanced_eth0"), std::string("eth0"), true)},
      {"advanced_eth1", maker<e_config_advanced_eth_dev>(std::string("advanced_eth1"), std::string("eth1"), true)},
      {"advanced_wlan0", maker<e_config_advanced_eth_dev>(std::string("advanced_wlan0"), std::string("wlan0"), false)},
      {"advanced_br0", maker<e_config_advanced_bridge_dev>(std::string("advanced_br0"), std::string("br0"))},
      {"advanced_br1", maker<e_config_advanced_bridge_dev>(std::string("advanced_br1"), std::string("br1"))},
      {"advanced_br2", maker<e_config_advanced_bridge_dev>(std::string("advanced_br2"), std::string("br2"))},
      {"advanced_tcp", maker<e_config_advanced_tcp>(std::string("advanced_tcp"))},
      {"advanced_dhcp_static", maker<e_config_advanced_dhcp_static>(std::string("advanced_dhcp_static"))},
      {"advanced_static_ip", maker<e_config_advanced_static_ip_route>(std::string("advanced_static_ip"))},
      {"advanced_rs232", maker<e_config_advanced_rs232>(std::string("advanced_rs232"), std::string("sp0"))},
      {"advanced_rem_discover", maker<e_config_advanced_rem_discover>(std::string("advanced_rem_discover"))},
      {"advanced_rem_dns", maker<e_config_advanced_rem_dns>(std::string("advanced_rem_dns"))},
      {"advanced_rem_http", maker<e_config_advanced_rem_http>(std::string("advanced_rem_http"))},
      {"advanced_rem_https", maker<e_config_advanced_rem_https>(std::string("advanced_rem_https"))},
      {"advanced_rem_igmp_snoop", maker<e_config_advanced_rem_igmp_snoop>(std::string("advanced_rem_igmp_snoop"))},
      {"advanced_rem_iperf", maker<e_config_advanced_rem_iperf>(std::string("advanced_rem_iperf"))},
      {"advanced_rem_modbus", maker<e_config_advanced_rem_modbus>(std::string("advanced_rem_modbus"))},
      {"advanced_rem_ntp", maker<e_config_advanced_rem_ntp>(std::string("advanced_rem_ntp"))},
      {"advanced_rem_syslog", maker<e_config_advanced_rem_syslog>(std::string("advanced_rem_syslog"))},
      {"advanced_rem_reset_date", maker<e_config_advanced_rem_reset_date>(std::string("advanced_rem_reset_date"))},
      {"advanced_rem_ssh", maker<e_config_advanced_rem_ssh>(std::string("advanced_rem_ssh"))},
      {"advanced_rem_stp", maker<e_config_advanced_rem_stp>(std::string("advanced_rem_stp"))},
      {"advanced_rem_telnet", maker<e_config_advanced_rem_telnet>(std::string("advanced_rem_telnet"))},
      {"advanced_vdl", maker<e_config_advanced_vdl>(std::string("advanced_vdl"), std::string("wlan0"))},
  };
  return table;
}

e_flow_advanced::e_flow_advanced(frm_network* n, radio_t* r) : e_flow(n, r) {
  for (const auto& [key, make] : page_table()) pages[key] = make(n, r);
  go("advanced_select");
}

e_config* e_flow_advanced::start() { return begin("advanced_select"); }

void e_flow_advanced::next() {
  if (!current_page) return;
  const std::string m = mode();
  // Checked before the history is touched, unlike in the basic flow, so a refused step leaves no
  // entry.
  if (!model_check()) return;
  e_config* const left = current_page;
  // Refers to the page being left, so it still gives that page's name after go has moved
  // current_page.
  const std::string& name = left->name;
  const bool hub = name == "advanced_select" || name == "advanced_remote";
  if (hub) {
    // A hub is recorded once at most, however often the user comes back to it. Other pages whose
    // names begin with advanced_ are not recorded, so Back leads to a hub and not to a sibling
    // page.
    if (std::find(history.begin(), history.end(), left) == history.end()) history.push_back(left);
  } else if (name.rfind("advanced_", 0) != 0) {
    history.push_back(left);
  }
  if (rule_mode(m, radio)) {
    std::string key;
    // A hub follows its ticked option, a service page returns to advanced_remote and the other
    // pages to advanced_select. Outside AP_VDLINK, advanced_vdl gets an empty key, for which go
    // finds no page, so it stays current.
    if (hub) key = left->selection();
    else if (name.rfind("advanced_rem_", 0) == 0) key = "advanced_remote";
    else if (name.rfind("advanced_", 0) == 0 && (name != "advanced_vdl" || m == "AP_VDLINK")) key = "advanced_select";
    go(key);
  }
  // The page now shown must not be its own Back target. On the way from advanced_select through
  // advanced_remote to advanced_rem_ssh both hubs are recorded; Next then returns to
  // advanced_remote and removes it here, leaving advanced_select.
  erase_first(history, current_page);
  if (name == "advanced_remote" && current_page->name == "advanced_select") erase_first(history, page("advanced_remote"));
}

// The pages below a hub count as well, because Next on them returns to their hub.
bool e_flow_advanced::has_next() { return current_page && model_check() && pages.count(current_page->name) != 0; }
