/*
 * Fills hub pages with columns of exclusive options and turns the ticked one into the key of the
 * page to open next. rb_add files an option and its key at the same index, a click stores that
 * index in chosen, and selection looks up the key for the page flow. The basic hub throws its
 * options away and rebuilds them at each load, while the two advanced hubs build theirs once in
 * the constructor. Because chosen is a position and not a key, both lists must grow and be cleared
 * together.
 */
#include "pages/e_config_select.h"

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/page_common.h"
#include "radio/hwprofile.h"

#include <utility>

namespace {

constexpr int OPTION_INDENT = 20;
constexpr int OPTION_STEP = 22;
constexpr int HEADING_GAP = 8;

struct option_row {
  const char* label;
  const char* key;
};

// Labels and keys of the basic hub per mode; "antennas" rows are offered only when the hardware allows.
std::vector<option_row> basic_options(const std::string& mode, bool new_firmware) {
  static const option_row ap_bridge[] = {{"Mode Select", "mode"},      {"Bridge IP", "br0"},
                                         {"Antenna Mode Selection", "antennas"}, {"Rate Type Selection", "rate_type"},
                                         {"Wireless Encryption", "crypto"}, {"Access Control List", "acl"},
                                         {"Peers", "peers"}};
  static const option_row ap_vdlink[] = {{"Mode Select", "mode"},      {"Bridge IP", "br0"},
                                         {"Antenna Mode Selection", "antennas"}, {"Rate Type Selection", "rate_type"},
                                         {"Wireless Encryption", "crypto"}, {"Vintro Direct Link", "vdl"},
                                         {"Access Control List", "acl"}};
  static const option_row ap_masq[] = {{"Mode Select", "mode"},
                                       {"Ethernet IP", "br1"},
                                       {"Wireless IP", "br0"},
                                       {"Antenna Mode Selection", "antennas"},
                                       {"Rate Type Selection", "rate_type"},
                                       {"Wireless Encryption", "crypto"},
                                       {"Access Control List", "acl"},
                                       {"Peers", "peers"}};
  static const option_row sta_bridge[] = {{"Mode Select", "mode"},
                                          {"Bridge IP", "br0"},
                                          {"Antenna Mode Selection", "antennas"},
                                          {"Wireless Encryption", "crypto"},
                                          {"Access Control List", "acl"}};
  static const option_row sta_wirepont[] = {{"Mode Select", "mode"},
                                            {"Antenna Mode Selection", "antennas"},
                                            {"Wireless Encryption", "crypto"},
                                            {"Access Control List", "acl"}};
  static const option_row sta_masq[] = {{"Mode Select", "mode"},
                                        {"Ethernet IP", "br0"},
                                        {"Wireless IP", "wlan0"},
                                        {"Antenna Mode Selection", "antennas"},
                                        {"Wireless Encryption", "crypto"},
                                        {"Access Control List", "acl"}};
  static const option_row eth_only[] = {{"Mode Select", "mode"}, {"Ethernet IP", "eth0"}};
  auto rows = [](const auto& table) { return std::vector<option_row>(std::begin(table), std::end(table)); };
  if (mode == "AP_BRIDGE") return rows(ap_bridge);
  // Without the new firmware this mode offers nothing, in step with rule_mode in the page flow,
  // which refuses it too.
  if (mode == "AP_VDLINK") return new_firmware ? rows(ap_vdlink) : std::vector<option_row>{};
  if (mode == "AP_MASQ" || mode == "AP_ROUTE") return rows(ap_masq);
  if (mode == "STA_BRIDGE") return rows(sta_bridge);
  if (mode == "STA_WIREPONT") return rows(sta_wirepont);
  if (mode == "STA_MASQ" || mode == "STA_ROUTE") return rows(sta_masq);
  if (mode == "ONDRALUX" || mode == "ETHONLY") return rows(eth_only);
  // An unknown or empty mode gives no rows, so the basic hub shows its heading alone and selection
  // returns an empty key.
  return {};
}

Upp::eStaticText* heading_at(QWidget* parent, const char* text, int x, int y) {
  Upp::eStaticText* h = page_label(parent, text);
  Upp::place_ctrl(h, 0, x, y, Upp::static_text_width(*h, 100, 10), PAGE_ROW_HEIGHT);
  return h;
}

// Places the options [from, to) in a column; returns the y below the last.
int place_options(std::vector<std::unique_ptr<Upp::eOption>>& options, size_t from, size_t to, int x, int y) {
  for (size_t i = from; i < to; ++i) {
    Upp::eOption* o = options[i].get();
    // The height is 2 less than the step, which leaves a gap between rows: from y 30, three
    // options sit at 30, 52 and 74, each 20 high, and 96 is returned.
    Upp::place_ctrl(o, 0, x, y, Upp::label_ctrl_width(*o, 120, 10), OPTION_STEP - 2);
    // A Qt child created after its parent is on screen stays hidden until shown, and the basic hub
    // creates its options during load.
    o->show();
    y += OPTION_STEP;
  }
  return y;
}

}  // namespace

// False also when there is no radio or it has no details. The basic hub uses the answer to drop
// its antenna row and e_flow_basic::next to skip the antenna step, so both follow one rule.
bool radio_antenna_choice(const radio_t* radio) {
  if (!radio || !radio->details) return false;
  const orvane::hwprofile_t p(radio->details->get_model_base(), radio->details->get_model_sub(), false);
  return !p.ant0_locked && !p.ant1_locked && p.ant0_val == "3" && p.ant1_val == "3";
}

e_config_select_base::e_config_select_base(radio_t* r, const std::string& page_name) : radio(r) { name = page_name; }

e_config_select_base::~e_config_select_base() = default;

// An empty key means there is no page to go to; it covers an empty hub as well as a position
// outside the list.
std::string e_config_select_base::selection() {
  if (options.empty() || chosen < 0 || static_cast<size_t>(chosen) >= option_keys.size()) return {};
  return option_keys[static_cast<size_t>(chosen)];
}

Upp::eOption* e_config_select_base::rb_add(const std::string& label, const std::string& key) {
  auto o = std::make_unique<Upp::eOption>(this);
  o->SwitchImage(true);
  o->SetLabel(QString::fromStdString(label));
  // Taken before the push, so it is the place the new option and its key are about to get. The
  // handler keeps this number, so removing or inserting single options would make it point at the
  // wrong one.
  const int index = static_cast<int>(options.size());
  o->WhenAction = [this, index] {
    chosen = index;
    tick(index);
  };
  Upp::eOption* raw = o.get();
  options.push_back(std::move(o));
  option_keys.push_back(key);
  return raw;
}

void e_config_select_base::tick(int i) {
  for (auto& o : options) o->Set(0);
  if (i >= 0 && static_cast<size_t>(i) < options.size()) options[static_cast<size_t>(i)]->Set(1);
}

void e_config_select_base::options_clear() {
  options.clear();
  option_keys.clear();
}

e_config_basic_select::e_config_basic_select(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_select_base(r, page_name), network(n) {}

e_config_basic_select::~e_config_basic_select() = default;

void e_config_basic_select::load() {
  options_clear();
  heading.reset();
  const std::string mode = page_read(radio, CFG_KEY_AVS_MODE);
  const bool antennas = radio_antenna_choice(radio);
  const bool new_firmware = radio && radio->is_new_firmware();
  for (const option_row& row : basic_options(mode, new_firmware)) {
    // The string_view makes this compare characters; two plain char pointers would compare
    // addresses. A skipped row moves the later ones up: in AP_BRIDGE position 2 is antennas when
    // the choice exists and rate_type when it does not.
    if (std::string_view(row.key) == "antennas" && !antennas) continue;
    rb_add(row.label, row.key);
  }
  if (!options.empty()) {
    // The new list may be shorter than the old one, so a position past its end falls back to the
    // first option. The cast keeps the comparison signed; against an unsigned size a negative
    // number would turn huge.
    if (chosen >= static_cast<int>(options.size()) || chosen < 0) chosen = 0;
    tick(chosen);
  }
  heading.reset(heading_at(this, "Select Config Section:", PAGE_MARGIN, PAGE_MARGIN));
  heading->show();
  place_options(options, 0, options.size(), PAGE_MARGIN + OPTION_INDENT, PAGE_MARGIN + PAGE_ROW_STEP);
}

bool e_config_basic_select::save(std::string& errors) {
  (void)errors;
  // This hub has no settings of its own to store, and false would make save_all stop before the
  // pages after it.
  return true;
}

e_config_advanced_select::e_config_advanced_select(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_select_base(r, page_name), network(n) {
  // Read once: the link option below follows the mode stored when the page is built, and this
  // class has no load of its own to rebuild the column.
  const std::string mode = page_read(radio, CFG_KEY_AVS_MODE);
  struct group {
    const char* heading;
    std::vector<option_row> rows;
  };
  std::vector<group> groups = {
      {"Global Settings:",
       {{"Global Variables", "advanced_global"},
        {"Remote Access && Services", "advanced_remote"},
        {"Iptables Setup", "advanced_iptables"},
        {"Ebtables Setup", "advanced_ebtables"}}},
      {"Wireless LAN Settings:", {{"wlan0 device", "advanced_wlan0_rf"}}},
      {"Network Settings:",
       {{"eth0 device", "advanced_eth0"},
        {"eth1 device", "advanced_eth1"},
        {"wlan0 device", "advanced_wlan0"},
        {"br0 device", "advanced_br0"},
        {"br1 device", "advanced_br1"},
        {"br2 device", "advanced_br2"},
        {"TCP", "advanced_tcp"},
        {"DHCP Static IP(s)", "advanced_dhcp_static"},
        {"Static IP routes", "advanced_static_ip"}}},
      {"Serial Port Settings:", {{"RS-232", "advanced_rs232"}}},
  };
  // Index 1 is the wireless group, so inserting a group before it means changing this number. The
  // extra row takes position 5, after four global rows and one wireless row, and the network rows
  // then start at 6.
  if (mode == "AP_VDLINK") groups[1].rows.push_back({"wlan0 Vinntro Dirrect Link", "advanced_vdl"});
  int y = PAGE_MARGIN;
  for (const group& g : groups) {
    headings.emplace_back(heading_at(this, g.heading, PAGE_MARGIN, y));
    y += PAGE_ROW_HEIGHT;
    // options is one list across all groups, so only one option is ticked under all the headings
    // together. from marks where this group starts, for example 4 for the second, so that only its
    // own rows are placed.
    const size_t from = options.size();
    for (const option_row& row : g.rows) rb_add(row.label, row.key);
    y = place_options(options, from, options.size(), PAGE_MARGIN + OPTION_INDENT, y) + HEADING_GAP;
  }
  chosen = 0;
  tick(0);
}

e_config_advanced_select::~e_config_advanced_select() = default;

e_config_advanced_rem_select::e_config_advanced_rem_select(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_select_base(r, page_name), network(n) {
  assist_label.reset(heading_at(this, "Remote Assist Account:", PAGE_MARGIN, PAGE_MARGIN));
  // Made directly and not through rb_add, so it stays out of options: tick never clears it and it
  // has no page key.
  assist = std::make_unique<Upp::eOption>(this);
  Upp::place_ctrl(assist.get(), 0, PAGE_MARGIN + assist_label->width() + PAGE_ROW_GAP, PAGE_MARGIN, 20,
                  PAGE_ROW_HEIGHT);
  setup_label.reset(heading_at(this, "Setup:", PAGE_MARGIN + 10, PAGE_MARGIN + PAGE_ROW_STEP));
  // These keys must match entries of e_flow_advanced::page_table, and the advanced_rem_ prefix is
  // what brings Next on such a page back to this hub.
  static const option_row rows[] = {{"Discovery Service", "advanced_rem_discover"},
                                    {"DNS Service", "advanced_rem_dns"},
                                    {"HTTP Service", "advanced_rem_http"},
                                    {"HTTPS Service", "advanced_rem_https"},
                                    {"IGMP Snoop Service", "advanced_rem_igmp_snoop"},
                                    {"IPerf Service", "advanced_rem_iperf"},
                                    {"Modbus Service", "advanced_rem_modbus"},
                                    {"NTP Service", "advanced_rem_ntp"},
                                    {"Remote Syslog Service", "advanced_rem_syslog"},
                                    {"Reset Date Service", "advanced_rem_reset_date"},
                                    {"SSH Service", "advanced_rem_ssh"},
                                    {"STP Daemon Service", "advanced_rem_stp"},
                                    {"Telnet Service", "advanced_rem_telnet"}};
  for (const option_row& row : rows) rb_add(row.label, row.key);
  chosen = 0;
  tick(0);
  const int x = PAGE_MARGIN + 10 + OPTION_INDENT;
  const int y = place_options(options, 0, options.size(), x, PAGE_MARGIN + 2 * PAGE_ROW_STEP);
  back_label.reset(heading_at(this, "Click Back button to Return to Advanced", x, y + HEADING_GAP));
}

e_config_advanced_rem_select::~e_config_advanced_rem_select() = default;

void e_config_advanced_rem_select::load() {
  assist->Set(page_read_true(radio, "security_remote_assist_enabled") ? 1 : 0);
}

bool e_config_advanced_rem_select::save(std::string& errors) {
  (void)errors;
  page_writer w(radio, this);
  // The result of set is returned directly, without finish, so errors stays as it was; false still
  // stops save_all.
  return w.set("security_remote_assist_enabled", page_bool(assist->Get() != 0));
}
