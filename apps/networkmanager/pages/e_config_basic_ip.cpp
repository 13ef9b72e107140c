/*
 * Builds the addressing page of one device and moves its settings between the radio's
 * configuration and the controls. The constructor lays out a row of options and two groups, one
 * for static addresses and one for DHCP server settings, which share the same place on the page.
 * The handlers all go through dhcp_show, which keeps the ticked option and the shown group in
 * step. load fills the fields and then picks the handler for the stored choice; save writes the
 * choice and the fields of the group that is shown, so visibility decides what is stored.
 */
#include "pages/e_config_basic_ip.h"

#include "cfgdb/cfgdb.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "common/estring.h"
#include "model/radio.h"

#include <QLineEdit>

namespace {

constexpr int LABEL_WIDTH = 110;
constexpr int FIELD_WIDTH = 150;

// Creates a field of the given type with its label and moves y on to the next row, so the order of
// the calls is the order on the page.
template <class Field>
Field* row_in(QWidget* group, const char* label, int& y) {
  auto* f = new Field(group);
  y = page_row(page_label(group, label), LABEL_WIDTH, f, FIELD_WIDTH, 0, y);
  return f;
}

Upp::EditIP* ip_row(QWidget* group, const char* label, int kind, int& y) {
  auto* f = row_in<Upp::EditIP>(group, label, y);
  f->SetKind(kind);
  return f;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

e_config_basic_ip::e_config_basic_ip(frm_network* n, radio_t* r, const std::string& page_name) : network(n), radio(r) {
  name = page_name;
  title = std::make_unique<Upp::eStaticText>(this);
  title->SetText("DHCP Services on the XXXXXXXX interface:");
  Upp::place_ctrl(title.get(), 0, PAGE_MARGIN, PAGE_MARGIN, 400, PAGE_ROW_HEIGHT);

  int x = PAGE_MARGIN;
  const int y = PAGE_MARGIN + PAGE_ROW_STEP;
  // Places a label and its option at the running x and then moves x past both: a label 40 wide at
  // x puts its option at x + 40 and the next label at x + 75.
  auto pair = [&](std::unique_ptr<Upp::eStaticText>& label, const char* text, std::unique_ptr<Upp::eOption>& option,
                  bool radio_switch) {
    label.reset(page_label(this, text));
    const int w = Upp::static_text_width(*label, 0, 4);
    Upp::place_ctrl(label.get(), 0, x, y, w, PAGE_ROW_HEIGHT);
    option = std::make_unique<Upp::eOption>(this);
    option->SwitchImage(radio_switch);
    Upp::place_ctrl(option.get(), 0, x + w, y, 20, PAGE_ROW_HEIGHT);
    x += w + 20 + 15;
  };
  pair(none_label, "None:", none, true);
  pair(client_label, "Client:", client, true);
  pair(server_label, "Server:", server, true);
  // The first three options belong to the dhcp group, where one excludes the others. This one is a
  // separate flag, so it takes the other image and is never added to the group.
  pair(root_label, "Root Bridge:", root_bridge, false);

  const int gy = y + PAGE_ROW_STEP + PAGE_ROW_GAP;
  static_group = std::make_unique<QWidget>(this);
  {
    QWidget* g = static_group.get();
    int ry = 0;
    Upp::place_ctrl(page_label(g, "Static IP:"), 0, 0, ry, 200, PAGE_ROW_HEIGHT);
    ry += PAGE_ROW_STEP;
    ipaddr = ip_row(g, "IP Address:", 0, ry);
    netmask = ip_row(g, "Netmask:", 1, ry);
    route_default = ip_row(g, "Default Route:", 1, ry);
    // The group gets its height from ry, which the rows have advanced by now, so it has to be
    // placed after the last row.
    Upp::place_ctrl(g, 0, PAGE_MARGIN, gy, LABEL_WIDTH + PAGE_ROW_GAP + FIELD_WIDTH, ry);
  }
  server_group = std::make_unique<QWidget>(this);
  {
    QWidget* g = server_group.get();
    int ry = 0;
    Upp::place_ctrl(page_label(g, "DHCP Server Settings:"), 0, 0, ry, 200, PAGE_ROW_HEIGHT);
    ry += PAGE_ROW_STEP;
    domain = row_in<QLineEdit>(g, "Domain Name:", ry);
    dns1 = ip_row(g, "Primary DNS:", 0, ry);
    dns2 = ip_row(g, "Seconday DNS:", 0, ry);
    srv_netmask = ip_row(g, "Netmask:", 1, ry);
    broadcast = ip_row(g, "Broadcast:", 1, ry);
    addrbot = ip_row(g, "Start IP Range:", 0, ry);
    addrtop = ip_row(g, "End IP Range:", 0, ry);
    gateway = ip_row(g, "Gateway:", 1, ry);
    lease = row_in<Upp::EditInt>(g, "Lease Time:", ry);
    Upp::place_ctrl(g, 0, PAGE_MARGIN, gy, LABEL_WIDTH + PAGE_ROW_GAP + FIELD_WIDTH, ry);
  }

  dhcp.add(none.get());
  dhcp.add(client.get());
  dhcp.add(server.get());
  none->WhenAction = [this] { dhcp_none(); };
  client->WhenAction = [this] { dhcp_client(); };
  server->WhenAction = [this] { dhcp_server(); };
  // Only the name is known to matter here; load narrows this further by the stored mode.
  const bool bridge = starts_with(name, "br");
  root_label->setVisible(bridge);
  root_bridge->setVisible(bridge);
  // Ticks None from the start, so that one of the three options is set even if load finds no known
  // value. Both groups must exist by this point.
  dhcp_none();
}

e_config_basic_ip::~e_config_basic_ip() = default;

void e_config_basic_ip::dhcp_show(Upp::eOption* ticked, bool static_shown, bool server_shown) {
  dhcp.tick_only(ticked);
  static_group->setVisible(static_shown);
  server_group->setVisible(server_shown);
}

void e_config_basic_ip::dhcp_none() { dhcp_show(none.get(), true, false); }
// Client hides both groups, so a save in this state leaves the stored static and server values
// untouched.
void e_config_basic_ip::dhcp_client() { dhcp_show(client.get(), false, false); }
void e_config_basic_ip::dhcp_server() { dhcp_show(server.get(), false, true); }

// Maps a mode and the page name to the word in the title, falling back to the device name. For
// example br0 is "wireless" in AP_MASQ but "ethernet" in STA_MASQ, while br1 in STA_MASQ stays
// "br1". A null radio in AP_VDLINK also gives the device name.
std::string e_config_basic_ip::interface_description(const std::string& mode) const {
  if (mode == "AP_BRIDGE" || mode == "STA_BRIDGE") return "bridge";
  if (mode == "AP_VDLINK") return radio && radio->is_new_firmware() ? "bridge" : name;
  if (mode == "AP_MASQ" || mode == "AP_ROUTE") {
    if (name == "br0") return "wireless";
    if (name == "br1") return "ethernet";
    return name;
  }
  if (mode == "STA_MASQ" || mode == "STA_ROUTE") {
    if (name == "br0") return "ethernet";
    if (name == "wlan0") return "wireless";
    return name;
  }
  if (mode == "ETHONLY" && name == "br0") return "ethernet";
  return name;
}

void e_config_basic_ip::load() {
  const std::string mode = page_read(radio, CFG_KEY_AVS_MODE);
  title->SetText(orvane::str_format("DHCP Services on the %s interface:", interface_description(mode).c_str()));
  const bool root_shown = starts_with(mode, "AP_") && starts_with(name, "br");
  root_label->setVisible(root_shown);
  root_bridge->setVisible(root_shown);

  const std::pair<QLineEdit*, const char*> fields[] = {
      {ipaddr, "IPADDR"},
      {netmask, "NETMASK"},
      {route_default, nullptr},
      {domain, "DHCPSRV_DOMAIN"},
      {dns1, "DHCPSRV_DNS1"},
      {dns2, "DHCPSRV_DNS2"},
      {srv_netmask, "DHCPSRV_NETMASK"},
      {broadcast, "DHCPSRV_BROADCAST"},
      {addrbot, "DHCPSRV_ADDRBOT"},
      {addrtop, "DHCPSRV_ADDRTOP"},
      {gateway, "DHCPSRV_GW"},
      {lease, "DHCPSRV_DEFAULT_LEASE_TIME"}};
  // A null base marks ROUTE_DEFAULT, which is read without the device name, so the pages of all
  // devices show and save the same entry.
  for (const auto& [field, base] : fields) texts.show(*field, page_read(radio, base ? key(base) : "ROUTE_DEFAULT"));

  // The flag is loaded for a bridge even when the mode hides it; save writes it only when it is
  // shown.
  if (starts_with(name, "br")) root_bridge->Set(page_read_true(radio, key("ROOT_BRIDGE")) ? 1 : 0);
  const std::string use = page_read(radio, key("USEDHCP"));
  // Any other stored value, including an empty one, leaves the current choice as it is.
  if (use == "false") dhcp_none();
  else if (use == "client") dhcp_client();
  else if (use == "server") dhcp_server();
}

bool e_config_basic_ip::save(std::string& errors) {
  cfgdb_last_error();
  page_writer w(radio, this);
  // One option is always ticked through dhcp_show, so neither None nor Client means Server.
  w.set(key("USEDHCP"), none->Get() ? "false" : client->Get() ? "client" : "server");
  if (root_bridge->isVisibleTo(this)) w.set(key("ROOT_BRIDGE"), page_bool(root_bridge->Get() != 0));
  // isVisibleTo asks whether the group would show if the page did, so the values are also saved
  // while the page itself is hidden. isVisible would be false then and skip them.
  if (static_group->isVisibleTo(this)) {
    w.set(key("IPADDR"), texts.bytes(*ipaddr));
    w.set(key("NETMASK"), texts.bytes(*netmask));
    w.set("ROUTE_DEFAULT", texts.bytes(*route_default));
  }
  if (server_group->isVisibleTo(this)) {
    const std::pair<QLineEdit*, const char*> fields[] = {
        {domain, "DHCPSRV_DOMAIN"},       {dns1, "DHCPSRV_DNS1"},       {dns2, "DHCPSRV_DNS2"},
        {srv_netmask, "DHCPSRV_NETMASK"}, {broadcast, "DHCPSRV_BROADCAST"}, {addrbot, "DHCPSRV_ADDRBOT"},
        {addrtop, "DHCPSRV_ADDRTOP"},     {gateway, "DHCPSRV_GW"},      {lease, "DHCPSRV_DEFAULT_LEASE_TIME"}};
    for (const auto& [field, base] : fields) w.set(key(base), texts.bytes(*field));
  }
  return w.finish(errors);
}
