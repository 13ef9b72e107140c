/*
 * Edits a list of static routes, each through a dialog with three address fields, a use-device
 * switch and a set of device options of which one is ticked. The list page hands a row's five
 * cells to the dialog as named values and takes them back the same way when the dialog is
 * accepted. The dialog's check guards acceptance, and duplicate compares the resulting route with
 * the other rows.
 */
#include "pages/e_config_advanced_static_ip_route.h"

#include "common/estring.h"
#include "controls/econvert.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "dialogs/dialog_util.h"
#include "pages/e_config_advanced_common.h"

namespace {

// device_options holds "None" in front of these, so name i belongs to option i + 1: "eth0" is name
// 3 and option 4. The constructor, get_values and set_values all rely on that shift.
const char* const device_names[] = {"br0", "br1", "br2", "eth0", "eth1", "wlan0", "wlan1"};

}  // namespace

frm_config_static_ip_route::frm_config_static_ip_route() {
  setWindowTitle("Static IP Route");
  auto* heading = page_label(this, "Static IP Route Entry:");
  auto* network_label = page_field_label(this, "Network:");
  network.setParent(this);
  auto* netmask_label = page_field_label(this, "Netmask:");
  netmask.setParent(this);
  auto* gateway_label = page_field_label(this, "Gateway:");
  gateway.setParent(this);
  use_device = new Upp::eOption(this);
  auto* device_label = page_field_label(this, "Device:");
  device_options.push_back(page_switch(this, "None"));
  for (const char* d : device_names) device_options.push_back(page_switch(this, d));

  for (auto [edit, kind] : {std::pair{&network, 2}, std::pair{&netmask, 1}, std::pair{&gateway, 0}}) {
    edit->SetKind(kind);
    // An empty address then counts as an error, which check depends on to refuse blank fields.
    edit->NotNull();
  }
  use_device->SetLabel("Use Device:");
  use_device->CheckRight().SetGap(5).AlignCenter();
  for (Upp::eOption* o : device_options) {
    devices.add(o);
    // Ticking one option clears the others, which makes the separate switches behave as one
    // choice.
    o->WhenAction = [this, o] { tick_only_device(o); };
  }
  // A new route starts with "None", so one option is ticked from the beginning.
  tick_only_device(device_options.front());

  const int l = Upp::text_width(heading->font(), "Use Device:", -1, 0);
  const int e = Upp::edit_ctrl_width(network, "FFFFFFFFFFFFFFF", -1, 0);
  Upp::place_ctrl(heading, 0, 10, 10, Upp::static_text_width(*heading, -1, 0), PAGE_ROW_HEIGHT);
  int y = 10 + PAGE_ROW_STEP;
  y = page_row(network_label, l, &network, e, 10, y);
  y = page_row(netmask_label, l, &netmask, e, 10, y);
  y = page_row(gateway_label, l, &gateway, e, 10, y);
  Upp::place_ctrl(use_device, 0, 10, y, l + Upp::button_width(*use_device, -1, 0), PAGE_ROW_HEIGHT);
  y += PAGE_ROW_STEP;
  Upp::place_ctrl(device_label, 0, 10, y, l, PAGE_ROW_HEIGHT);
  for (Upp::eOption* o : device_options) {
    Upp::place_ctrl(o, 0, 10 + l + PAGE_ROW_GAP, y, e, PAGE_ROW_HEIGHT);
    y += PAGE_ROW_HEIGHT;
  }
  place_buttons(y + PAGE_ROW_GAP, Upp::label_ctrl_width(btn_cancel, -1, 0), 10, 10);
}

// "None" gives an empty device. Otherwise the first ticked option supplies the name, and the loop
// ends as soon as device is filled.
std::map<std::string, std::string> frm_config_static_ip_route::get_values() const {
  std::string device;
  if (device_options.front()->Get() == 0)
    for (size_t i = 1; i < device_options.size() && device.empty(); ++i)
      if (device_options[i]->Get() != 0) device = device_names[i - 1];
  return {{"network", texts.bytes(network)},
          {"netmask", texts.bytes(netmask)},
          {"gateway", texts.bytes(gateway)},
          {"use_device", page_bool(use_device->Get() != 0)},
          {"device", device}};
}

// Keys may be left out, and unknown keys are ignored. The values are handled in the map's key
// order, not in the order the caller lists them, so no branch may depend on another.
void frm_config_static_ip_route::set_values(std::map<std::string, std::string> values) {
  for (const auto& [key, value] : values) {
    if (key == "network") texts.show(network, value);
    else if (key == "netmask") texts.show(netmask, value);
    else if (key == "gateway") texts.show(gateway, value);
    else if (key == "use_device") use_device->Set(orvane::str_iequals(value, "true") ? 1 : 0);
    else if (key == "device") {
      // Action goes through the handler set in the constructor, so the earlier tick is removed. A
      // name that is not in device_names leaves the ticks as they are.
      if (value.empty()) device_options.front()->Action();
      for (size_t i = 0; i < std::size(device_names); ++i)
        if (value == device_names[i]) device_options[i + 1]->Action();
    }
  }
  update();
}

// Reports the first problem only and returns false, naming the field. The addresses are tested
// before the device rule.
bool frm_config_static_ip_route::check() {
  const std::pair<Upp::EditIP*, const char*> edits[] = {
      {&network, "Invalid Network"}, {&netmask, "Invalid Netmask"}, {&gateway, "Invalid Gateway"}};
  for (const auto& [edit, message] : edits) {
    if (Upp::IsError(edit->Scan(edit->text()))) {
      list_prompt(this, message);
      return false;
    }
  }
  // Using a device requires one to be named. The reverse is accepted: a device may be ticked while
  // the switch is off.
  if (use_device->Get() != 0 && device_options.front()->Get() != 0) {
    list_prompt(this, "Invalid Device(1)");
    return false;
  }
  return true;
}

// Lifts the not-empty rule from the address fields, so blanks do not count as errors once the user
// has cancelled.
void frm_config_static_ip_route::cancel_handler() {
  for (Upp::EditIP* e : {&network, &netmask, &gateway}) e->NotNull(false);
}

e_config_advanced_static_ip_route::e_config_advanced_static_ip_route(frm_network* n, radio_t* r,
                                                                     const std::string& page_name)
    : e_config_advanced_list(n, r, page_name, "routes", {"network", "netmask", "gateway", "usedevice", "device"},
                             {"Network", "Netmask", "Gateway", "Use Device", "Device"}) {}

// Empty cells mean a new route and keep the dialog's defaults. Otherwise cells must hold five
// texts in the column order given to the constructor above, and they are replaced only when the
// dialog was not cancelled.
bool e_config_advanced_static_ip_route::edit_entry(list_row& cells) {
  auto dialog = std::make_unique<frm_config_static_ip_route>();
  if (!cells.empty())
    dialog->set_values({{"network", cells[0]},
                        {"netmask", cells[1]},
                        {"gateway", cells[2]},
                        {"use_device", cells[3]},
                        {"device", cells[4]}});
  nm_dialogs::run_modal(*dialog, this);
  if (dialog->cancelled) return false;
  auto v = dialog->get_values();
  cells = {v["network"], v["netmask"], v["gateway"], v["use_device"], v["device"]};
  return true;
}

// Device and use-device are left out of the comparison, so two routes that differ only there count
// as the same. Addresses are compared as text. The row being edited is skipped, or accepting it
// unchanged would be refused.
bool e_config_advanced_static_ip_route::duplicate(const list_row& cells, int editing) const {
  for (int i = 0; i < row_count(); ++i) {
    if (i == editing) continue;
    const list_row r = row(i);
    if (r[0] == cells[0] && r[1] == cells[1] && r[2] == cells[2]) return true;
  }
  return false;
}
