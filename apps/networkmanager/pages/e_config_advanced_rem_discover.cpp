/*
 * Shows the discovery service's settings and stores them under fixed keys, with the devices in a
 * table of their own. One array of names gives the device boxes their captions, matches stored
 * names on load and supplies the text on save, so box i and name i must stay together. The "None"
 * box and the device boxes form one option_group, bound before load first ticks anything. An empty
 * device list and a ticked "None" stand for each other in both directions.
 */
#include "pages/e_config_advanced_rem_discover.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_rem_frame.h"

namespace {

constexpr const char* DEVICE_TABLE = "security_discover_devices";
// Enough for 65535, the highest port the field accepts.
constexpr int PORT_CHARS = 5;

}  // namespace

e_config_advanced_rem_discover::e_config_advanced_rem_discover(frm_network* n, radio_t* r,
                                                               const std::string& page_name)
    : network(n), radio(r) {
  // The widgets have both a Qt parent and a unique_ptr. That works because members are destroyed
  // before the QWidget base: each widget leaves its parent as it goes, and the base finds none of
  // them left to delete.
  passive = std::make_unique<Upp::eOption>(this);
  service = std::make_unique<Upp::eOption>(this);
  devices_caption = std::make_unique<Upp::eStaticText>(this);
  none = std::make_unique<Upp::eOption>(this);
  for (auto& d : devices) d = std::make_unique<Upp::eOption>(this);
  address_caption = std::make_unique<Upp::eStaticText>(this);
  address = std::make_unique<Upp::EditIP>(this);
  port_caption = std::make_unique<Upp::eStaticText>(this);
  port = std::make_unique<Upp::EditInt>(this);
  name = page_name;

  service_box_look(*passive);
  service_box_look(*service);
  passive->SetLabel("Discovery Configuration Tools Passive:");
  service->SetLabel("Discovery Configuration Tools:");
  service_label(*devices_caption, "Discovery Devices:");
  none->SetLabel("None");
  for (size_t i = 0; i < devices.size(); ++i) devices[i]->SetLabel(device_names[i]);
  service_label(*address_caption, "Discovery IP Bind Address:");
  service_label(*port_caption, "Discovery Port:");
  address->SetKind(1);
  port->MinMax(0, 65535);
  // The port may be left empty.
  port->NotNull(false);
  page_max_chars(*port, PORT_CHARS);

  device_group.set_master(none.get());
  for (auto& d : devices) device_group.add(d.get());
  device_group.bind();

  // The caption of the passive box sets the label column, so the fields start at L + 15, clear of
  // the labels at 10.
  const int L = Upp::text_width(devices_caption->font(), "Discovery Configuration Tools Passive:", -1, 0);
  const int E = service_field_width(*address);
  const int B = Upp::button_width(*passive, -1, 0);
  Upp::place_ctrl(passive.get(), 0, 10, 10, B, 25);
  Upp::place_ctrl(service.get(), 0, 10, 40, B, 25);
  Upp::place_ctrl(devices_caption.get(), 0, 10, 70, L, 25);
  Upp::place_ctrl(none.get(), 0, L + 15, 70, E, 25);
  // Box i stands at 95 + 25 * i, so the seventh starts at 245 and ends at 270, just above the
  // address row at 275. An eighth device would need the rows below moved down.
  for (size_t i = 0; i < devices.size(); ++i)
    Upp::place_ctrl(devices[i].get(), 0, L + 15, 95 + 25 * static_cast<int>(i), E, 25);
  Upp::place_ctrl(address_caption.get(), 0, 10, 275, L, 25);
  Upp::place_ctrl(address.get(), 0, L + 15, 275, E, 25);
  Upp::place_ctrl(port_caption.get(), 0, 10, 305, L, 25);
  Upp::place_ctrl(port.get(), 0, L + 15, 305, E, 25);
}

// Defined here, where Upp::eOption and Upp::eStaticText are complete types: the header only
// declares them, and unique_ptr needs the full type to delete.
e_config_advanced_rem_discover::~e_config_advanced_rem_discover() = default;

void e_config_advanced_rem_discover::load() {
  passive->Set(page_read_true(radio, "security_discover_passive") ? 1 : 0);
  service->Set(page_read_true(radio, "security_discover_enabled") ? 1 : 0);
  std::string list;
  // With no radio, no active configuration or a failed read the list counts as empty, and "None"
  // is ticked below.
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE) ||
      !radio->config.getlist(CFG_DB_ACTIVE, DEVICE_TABLE, "device", " ", list))
    list.clear();
  // A load replaces what an earlier load ticked: only the stored devices end ticked.
  device_group.clear_group();
  if (!list.empty()) {
    for (const std::string& piece : orvane::str_split(list, " ", 0)) {
      // Names are compared exactly and one that fits no box is passed over. A stored "br1 wlan0"
      // ticks boxes 1 and 5.
      for (size_t i = 0; i < devices.size(); ++i) {
        if (piece == device_names[i]) {
          devices[i]->Set(1);
          devices[i]->Action();
          break;
        }
      }
    }
  } else {
    none->Set(1);
    none->Action();
  }
  pairs.show(*address, page_read(radio, "security_discover_ip"));
  pairs.show(*port, page_read(radio, "security_discover_port"));
}

bool e_config_advanced_rem_discover::save(std::string& errors) {
  page_writer w(radio, this);
  w.set("security_discover_passive", page_bool(passive->Get() != 0));
  w.set("security_discover_enabled", page_bool(service->Get() != 0));
  std::string text;
  // With "None" ticked the text stays empty, whatever the device boxes hold.
  if (none->Get() == 0) {
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i]->Get() != 0) text += std::string(device_names[i]) + " ";
  }
  // Each name was added with a space after it, so br0 and eth1 give "br0 eth1 ". The trim takes
  // off the last space, which would otherwise end the list with an empty piece.
  orvane::str_trim(text);
  w.ticked_list(DEVICE_TABLE, "device", text, " ");
  w.set("security_discover_ip", pairs.bytes(*address));
  w.set("security_discover_port", pairs.bytes(*port));
  return w.finish(errors);
}
