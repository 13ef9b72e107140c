/*
 * Builds the settings page of one bridge, fills its controls from the radio's active database and
 * writes them back. The constructor creates the controls first, then sets the box labels, then
 * measures texts and places two columns, because the widths depend on those texts. Load and save
 * address the bridge's settings through key(), which ties a base name to the device, and share the
 * device group, the service rows and the text_pair that moves stored bytes into and out of the
 * edits. The writes of a save pass through one page_writer, whose finish gives the result.
 */
#include "pages/e_config_advanced_bridge_dev.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_common.h"

#include <QComboBox>

#include <algorithm>
#include <utility>

namespace {

// Stored STP_MODE words in the order of the list entries. fill_stp_modes and save both map by
// position, so the two orders must change together.
constexpr std::initializer_list<const char*> stp_words = {"stp", "rstp", "mstp"};

Upp::eStaticText* caption(QWidget* pane, const char* text) { return page_label(pane, text); }

Upp::EditInt* int_edit(QWidget* pane, int min, int max) {
  auto* e = new Upp::EditInt(pane);
  e->MinMax(min, max).NotNull();
  return e;
}

}  // namespace

e_config_advanced_bridge_dev::e_config_advanced_bridge_dev(frm_network* n, radio_t* r, const std::string& page_name,
                                                           const std::string& device_name) {
  network = n;
  radio = r;
  name = page_name;
  device = device_name;
  scroller = new page_scroller(this);
  // Controls are children of this pane rather than of the page, so they scroll with it and Qt
  // deletes them with their parent; the raw pointers in the class own nothing.
  QWidget* p = scroller->pane();

  auto* other_caption = caption(p, "Other Settings:");
  auto* devices_label = page_field_label(p, "Devices:");
  none = new Upp::eOption(p);
  eth0 = new Upp::eOption(p);
  eth1 = new Upp::eOption(p);
  wlan0 = new Upp::eOption(p);
  wlan1 = new Upp::eOption(p);
  auto* priority_label = page_field_label(p, "Bridge Priority:");
  priority = int_edit(p, 0, 15);
  auto* hwaddr_label = page_field_label(p, "MAC Override:");
  hwaddr = new Upp::EditHex(p);
  auto* ipaddr_label = page_field_label(p, "IP Address:");
  ipaddr = page_ip_edit(p, 3, true);
  auto* netmask_label = page_field_label(p, "Netmask:");
  netmask = page_ip_edit(p, 1, true);
  auto* stp_caption = caption(p, "Spanning Tree Protocol Setting:");
  stp_on = new Upp::eOption(p);
  auto* stp_mode_label = page_field_label(p, "STP Mode:");
  // The full set of entries stands here while the constructor measures w3; fill_stp_modes replaces
  // it at load.
  stp_mode = page_droplist(p, {"STP", "Rapid STP", "Multiple STP"}, false);
  stp_mode->setCurrentIndex(2);
  root_bridge = new Upp::eOption(p);
  services = std::make_unique<device_service_rows>(p);

  // Seventeen characters hold a MAC of six hex pairs with five separators: 6 * 2 + 5.
  page_max_chars(*hwaddr, 17);
  hwaddr->MaxLen(17).NotNull();

  // The bare box, before its text is set.
  const int w8 = Upp::button_width(*stp_on, -1, 0);
  none->SetLabel("None");
  eth0->SetLabel("eth0");
  eth1->SetLabel("eth1");
  wlan0->SetLabel("wlan0");
  wlan1->SetLabel("wlan1");
  for (const auto& [box, text] : {std::pair{stp_on, "STP On:"}, std::pair{root_bridge, "Root Bridge:"}}) {
    box->SetLabel(text);
    box->CheckRight().SetGap(5).AlignCenter();
  }

  // Ticking "None" goes to tick_only, while unticking it or changing a device box goes to
  // sync_master, so the group settles the state of "None" in one place.
  members.set_master(none);
  for (Upp::eOption* box : {eth0, eth1, wlan0, wlan1}) members.add(box);
  none->WhenAction = [this] {
    if (none->Get() != 0) check_only(none);
    else sync_none_option();
  };
  // One handler object serves the four device boxes. Each box's action holds a share of it, so it
  // outlives this constructor for as long as an action refers to it.
  const auto device_handler = std::make_shared<std::function<void()>>([this] { sync_none_option(); });
  for (Upp::eOption* box : {eth0, eth1, wlan0, wlan1}) box->WhenAction = [device_handler] { (*device_handler)(); };

  // "Seconday DNS:" and "Start IP Range:".
  const int w0 = std::max(Upp::static_text_width(*services->server[2].label, -1, 0),
                          Upp::static_text_width(*services->server[5].label, -1, 0));
  int w1 = 0;
  for (const auto& r : services->rates) w1 = std::max(w1, Upp::static_text_width(*r.label, -1, 0));
  // The width of the "Other Settings:" caption also serves as the label width of the spanning-tree
  // rows in the right column.
  const int w2 = Upp::static_text_width(*other_caption, -1, 0);
  const int w3 = Upp::droplist_width(*stp_mode, -1, 0);
  const int w6 = Upp::droplist_width(*services->dhcp, -1, 0);
  auto place_caption = [](Upp::eStaticText* c, int x, int y) {
    Upp::place_ctrl(c, 0, x, y, Upp::static_text_width(*c, -1, 0), PAGE_ROW_HEIGHT);
  };

  const int x = PAGE_MARGIN;
  place_caption(other_caption, x, PAGE_MARGIN);
  int y = PAGE_MARGIN + PAGE_ROW_STEP;
  Upp::place_ctrl(devices_label, 0, x, y, w0, PAGE_ROW_HEIGHT);
  const int box_x = x + w0 + PAGE_ROW_GAP;
  for (Upp::eOption* box : {none, eth0, eth1, wlan0, wlan1}) {
    Upp::place_ctrl(box, 0, box_x, y, w6, PAGE_ROW_HEIGHT);
    // The boxes stack without gaps; a single gap follows the last one.
    y += PAGE_ROW_HEIGHT;
  }
  y += PAGE_ROW_GAP;
  y = page_row(priority_label, w0, priority, w6, x, y);
  y = page_row(hwaddr_label, w0, hwaddr, w6, x, y);
  y = page_row(ipaddr_label, w0, ipaddr, w6, x, y);
  y = page_row(netmask_label, w0, netmask, w6, x, y);
  // Kept for both columns: the DHCP caption on the left and the throttle caption on the right
  // start at this same height, however far the spanning-tree rows reach.
  const int dhcp_y = y + 10;
  place_caption(services->dhcp_caption, x, dhcp_y);
  y = page_row(services->dhcp_label, w0, services->dhcp, w6, x, dhcp_y + PAGE_ROW_STEP);
  for (const auto& r : services->server) y = page_row(r.label, w0, r.field, w6, x, y);

  const int rx = box_x + w6 + 25;
  place_caption(stp_caption, rx, PAGE_MARGIN);
  int ry = PAGE_MARGIN + PAGE_ROW_STEP;
  Upp::place_ctrl(stp_on, 0, rx, ry, w8 + w2, PAGE_ROW_HEIGHT);
  ry = page_row(stp_mode_label, w2, stp_mode, w3, rx, ry + PAGE_ROW_STEP);
  Upp::place_ctrl(root_bridge, 0, rx, ry, w8 + w2, PAGE_ROW_HEIGHT);
  place_caption(services->throttle_caption, rx, dhcp_y);
  ry = page_row(services->mode_label, w1, services->throttle, w3, rx, dhcp_y + PAGE_ROW_STEP);
  for (const auto& r : services->rates) ry = page_row(r.label, w1, r.field, w3, rx, ry);
  scroller->fit();
}

e_config_advanced_bridge_dev::~e_config_advanced_bridge_dev() = default;

void e_config_advanced_bridge_dev::fill_stp_modes(const std::string& daemon, const std::string& mode) {
  // Drops the old entries and selection first, so the result depends just on the arguments. A
  // daemon other than the three below leaves the list empty with nothing selected.
  stp_mode->clear();
  const std::initializer_list<const char*> all = {"STP", "Rapid STP", "Multiple STP"};
  int offered = 0;
  int selected = -1;
  if (daemon == "bridge") {
    offered = 1;
    // With one entry on offer the stored mode is not consulted.
    selected = 0;
  } else if (daemon == "rstpd") {
    offered = 2;
    // Two entries are offered, so any mode other than "stp", even "mstp", shows as "Rapid STP".
    selected = mode == "stp" ? 0 : 1;
  } else if (daemon == "mstpd") {
    offered = 3;
    // A mode outside the three words leaves selected at -1, and save then writes no STP_MODE.
    for (int i = 0; i < 3; ++i)
      if (mode == *(stp_words.begin() + i)) selected = i;
  }
  for (int i = 0; i < offered; ++i) {
    const QString t = QString::fromUtf8(*(all.begin() + i));
    stp_mode->addItem(t, t);
  }
  stp_mode->setCurrentIndex(selected);
}

void e_config_advanced_bridge_dev::load() {
  texts.show(*hwaddr, page_read(radio, key("HWADDR")));
  device_group_load(radio, members, key("DEVICES"));
  for (auto [field, base] : {std::pair<QLineEdit*, const char*>{priority, "BRIDGE_PRIORITY"},
                             {ipaddr, "IPADDR"},
                             {netmask, "NETMASK"}})
    texts.show(*field, page_read(radio, key(base)));
  services->load_server(radio, device, texts);
  stp_on->Set(page_read_true(radio, key("STP_ON")) ? 1 : 0);
  root_bridge->Set(page_read_true(radio, key("ROOT_BRIDGE")) ? 1 : 0);
  // This key carries no device name, so the bridge pages of a radio read the same daemon. It has
  // to be known before the mode list can be filled.
  const std::string daemon = page_read(radio, "STP_DAEMON");
  fill_stp_modes(daemon, page_read(radio, key("STP_MODE")));
  services->load_dhcp(radio, device);
  services->load_throttle(radio, device, texts);
}

bool e_config_advanced_bridge_dev::save(std::string& errors) {
  page_writer w(radio, this);
  services->save_dhcp(w, device);
  device_group_save(w, members, key("DEVICES"));
  w.set(key("STP_ON"), page_bool(stp_on->Get() != 0));
  // Position alone identifies the word because each daemon offers the first entries of one common
  // order: index 1 means "rstp" under both rstpd and mstpd.
  if (const char* word = page_selected_word(*stp_mode, stp_words)) w.set(key("STP_MODE"), word);
  w.set(key("ROOT_BRIDGE"), page_bool(root_bridge->Get() != 0));
  for (auto [field, base] : {std::pair<QLineEdit*, const char*>{priority, "BRIDGE_PRIORITY"},
                             {hwaddr, "HWADDR"},
                             {ipaddr, "IPADDR"},
                             {netmask, "NETMASK"}})
    w.set(key(base), texts.bytes(*field));
  services->save_server(w, device, texts);
  services->save_throttle(w, device, texts);
  // The set calls above return nothing that is checked here; finish supplies the outcome and
  // receives errors for the reasons.
  return w.finish(errors);
}
