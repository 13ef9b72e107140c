/*
 * Builds a scrolling form of radio-wide settings and copies them to and from fixed configuration
 * keys. Texts go through one text_pair in both directions, and plain switches are read and written
 * as booleans. The two sets of device boxes are each headed by "None", tied together by an
 * option_group and stored as a device list. Labels are collected while the fields are created and
 * used up by position in the layout, so both halves of the constructor must keep the same order.
 */
#include "pages/e_config_advanced_global.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_common.h"

namespace {

// Box 0 of each set is "None", so name i belongs to box i + 1: "eth0" is entry 3 here and
// ip_devices[4]. The box count follows from the array, so a name added here gets its box, caption
// and place without further changes.
const char* const ip_device_names[] = {"br0", "br1", "br2", "eth0", "eth1", "wlan0", "wlan1"};
const char* const bridge_device_names[] = {"br0", "br1", "br2"};

}  // namespace

e_config_advanced_global::e_config_advanced_global(frm_network* n, radio_t* r, const std::string& page_name) {
  network = n;
  radio = r;
  name = page_name;
  scroller = new page_scroller(this);
  // The fields are children of this pane and not of the page itself, which is what lets them
  // scroll.
  QWidget* pane = scroller->pane();

  std::vector<Upp::eStaticText*> labels;
  // Each call also appends to labels, which the layout later reads by index. A label made out of
  // turn would end up beside the wrong field and shift those after it.
  auto label = [&](const char* text) {
    auto* l = page_label(pane, text);
    l->AlignCenter();
    labels.push_back(l);
    return l;
  };
  auto* host_label = label("Hostname:");
  hostname = new Upp::EditString(pane);
  label("Basetime:");
  basetime = new Upp::EditString(pane);
  label("Radio ID:");
  nickname = new Upp::EditString(pane);
  label("Default Route:");
  route_default = new Upp::EditIP(pane);
  route_default->SetKind(1);
  label("IP Devices:");
  ip_devices.push_back(new Upp::eOption(pane));
  for (size_t i = 0; i < std::size(ip_device_names); ++i) ip_devices.push_back(new Upp::eOption(pane));
  label("Bridge Devices:");
  bridge_devices.push_back(new Upp::eOption(pane));
  for (size_t i = 0; i < std::size(bridge_device_names); ++i) bridge_devices.push_back(new Upp::eOption(pane));
  label("Inside NAT Device:");
  nat_inside = new Upp::EditString(pane);
  label("Outside NAT Device:");
  nat_outside = new Upp::EditString(pane);
  sysload_quiet = new Upp::eOption(pane);
  peer_tracking = new Upp::eOption(pane);

  // The master is the "None" box at index 0, so the loops that add members start at 1. Both groups
  // are bound only once they are complete.
  ip_group.set_master(ip_devices.front());
  for (size_t i = 1; i < ip_devices.size(); ++i) ip_group.add(ip_devices[i]);
  bridge_group.set_master(bridge_devices.front());
  for (size_t i = 1; i < bridge_devices.size(); ++i) bridge_group.add(bridge_devices[i]);
  ip_group.bind();
  bridge_group.bind();

  page_max_chars(*hostname, 30);
  page_max_chars(*basetime, 1023);
  page_max_chars(*nickname, 127);
  page_max_chars(*nat_inside, 30);
  page_max_chars(*nat_outside, 30);
  ip_devices[0]->SetLabel("None");
  for (size_t i = 0; i < std::size(ip_device_names); ++i) ip_devices[i + 1]->SetLabel(ip_device_names[i]);
  bridge_devices[0]->SetLabel("None");
  for (size_t i = 0; i < std::size(bridge_device_names); ++i)
    bridge_devices[i + 1]->SetLabel(bridge_device_names[i]);
  for (Upp::eOption* o : {sysload_quiet, peer_tracking}) o->CheckRight().SetGap(5).AlignCenter();
  sysload_quiet->SetLabel("Sysload Quiet Mode:");
  peer_tracking->SetLabel(" Peer Tracking:");

  // This one caption sets the width of the label column for all rows. A longer caption added to
  // the page would have to be measured here as well.
  const int w = Upp::text_width(host_label->font(), "Sysload Quiet Mode:", -1, 0);
  // Sixteen wide characters serve as the sample for the width of the fields and device boxes
  // alike.
  const int e = Upp::edit_ctrl_width(*hostname, "FFFFFFFFFFFFFFFF", -1, 0);
  const int b = Upp::button_width(*sysload_quiet, -1, 0);
  int y = PAGE_MARGIN;
  size_t li = 0;
  // li counts through labels in creation order: 0 to 3 for these four fields, 4 and 5 for the two
  // device sets, 6 and 7 for the NAT devices.
  for (QWidget* field : {static_cast<QWidget*>(hostname), static_cast<QWidget*>(basetime),
                         static_cast<QWidget*>(nickname), static_cast<QWidget*>(route_default)})
    y = page_row(labels[li++], w, field, e, PAGE_MARGIN, y);
  // The caption stands beside the first box, "None". Boxes within a set are stacked without a gap,
  // so the eight IP boxes take eight row heights, and one gap follows the last of them.
  for (const auto* group : {&ip_devices, &bridge_devices}) {
    Upp::place_ctrl(labels[li++], 0, PAGE_MARGIN, y, w, PAGE_ROW_HEIGHT);
    for (Upp::eOption* o : *group) {
      Upp::place_ctrl(o, 0, PAGE_MARGIN + w + PAGE_ROW_GAP, y, e, PAGE_ROW_HEIGHT);
      y += PAGE_ROW_HEIGHT;
    }
    y += PAGE_ROW_GAP;
  }
  y = page_row(labels[li++], w, nat_inside, e, PAGE_MARGIN, y);
  y = page_row(labels[li++], w, nat_outside, e, PAGE_MARGIN, y);
  Upp::place_ctrl(sysload_quiet, 0, PAGE_MARGIN, y, b, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(peer_tracking, 0, PAGE_MARGIN, y + PAGE_ROW_STEP, b, PAGE_ROW_HEIGHT);
  scroller->fit();
}

e_config_advanced_global::~e_config_advanced_global() = default;

void e_config_advanced_global::load() {
  texts.show(*hostname, page_read(radio, "ADMIN_HOSTNAME"));
  texts.show(*basetime, page_read(radio, "ADMIN_BASETIME"));
  texts.show(*nickname, page_read(radio, "ADMIN_NICKNAME"));
  texts.show(*route_default, page_read(radio, "ROUTE_DEFAULT"));
  device_group_load(radio, ip_group, "IPSETUP_DEVICES");
  device_group_load(radio, bridge_group, "BRIDGE_DEVICES");
  texts.show(*nat_inside, page_read(radio, "IP_NAT_INSIDEDEV"));
  texts.show(*nat_outside, page_read(radio, "IP_NAT_OUTSIDEDEV"));
  // The box is set either way, so a value that does not read as true clears a tick left by an
  // earlier load.
  sysload_quiet->Set(page_read_true(radio, "SYSLOADD_QUIET_ENABLE") ? 1 : 0);
  peer_tracking->Set(page_read_true(radio, "PEER_TRACKING_ENABLE") ? 1 : 0);
}

// Hands each field to one writer, whether or not the user changed it. The results of the single
// writes are not looked at here: finish gives the outcome and fills errors.
bool e_config_advanced_global::save(std::string& errors) {
  page_writer w(radio, this);
  w.set("ADMIN_HOSTNAME", texts.bytes(*hostname));
  w.set("ADMIN_BASETIME", texts.bytes(*basetime));
  w.set("ADMIN_NICKNAME", texts.bytes(*nickname));
  w.set("ROUTE_DEFAULT", texts.bytes(*route_default));
  device_group_save(w, ip_group, "IPSETUP_DEVICES");
  device_group_save(w, bridge_group, "BRIDGE_DEVICES");
  w.set("IP_NAT_INSIDEDEV", texts.bytes(*nat_inside));
  w.set("IP_NAT_OUTSIDEDEV", texts.bytes(*nat_outside));
  w.set("SYSLOADD_QUIET_ENABLE", page_bool(sysload_quiet->Get() != 0));
  w.set("PEER_TRACKING_ENABLE", page_bool(peer_tracking->Get() != 0));
  return w.finish(errors);
}
