/*
 * Lets the user edit static address entries through a modal dialog with a MAC and an IP field,
 * opened by a list page that also detects duplicate MACs. edit_entry passes a row's cells to the
 * dialog by name and rebuilds them in mac, ip order, which must match the columns given to the
 * base class.
 */
#include "pages/e_config_advanced_dhcp_static.h"

#include "common/estring.h"
#include "controls/econvert.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "dialogs/dialog_util.h"
#include "pages/e_config_advanced_common.h"

frm_config_dhcp_static::frm_config_dhcp_static() {
  setWindowTitle("Static IP");
  caption = page_label(this, "DHCP Static Entry:");
  auto* mac_label = page_label(this, "MAC:");
  mac.setParent(this);
  auto* ip_label = page_label(this, "IP:");
  ip.setParent(this);
  page_max_chars(mac, 17);
  mac.MaxLen(17).NotNull();
  ip.SetKind(0);
  ip.NotNull();

  Upp::place_ctrl(caption, 0, 10, 10, Upp::static_text_width(*caption, -1, 0), PAGE_ROW_HEIGHT);
  const int wl = Upp::static_text_width(*mac_label, -1, 0);
  // The sample text is a full 17-character MAC; the IP field takes the same width so both rows
  // line up.
  const int we = Upp::edit_ctrl_width(mac, "FF:FF:FF:FF:FF:FF", -1, 0);
  page_row(mac_label, wl, &mac, we, 10, 40);
  page_row(ip_label, wl, &ip, we, 10, 70);
  place_buttons(100, Upp::label_ctrl_width(btn_cancel, -1, 0), 10, 10);
}

std::map<std::string, std::string> frm_config_dhcp_static::get_values() const {
  return {{"mac", texts.bytes(mac)}, {"ip", texts.bytes(ip)}};
}

void frm_config_dhcp_static::set_values(std::map<std::string, std::string> values) {
  for (const auto& [key, value] : values) {
    if (key == "mac") texts.show(mac, value);
    else if (key == "ip") texts.show(ip, value);
  }
  update();
}

bool frm_config_dhcp_static::check() {
  // Fields are tested in order and the first bad one ends the check, so the user sees one message
  // at a time.
  if (Upp::IsError(mac.Scan(mac.text()))) {
    list_prompt(this, "Invalid MAC");
    return false;
  }
  if (Upp::IsError(ip.Scan(ip.text()))) {
    list_prompt(this, "Invalid IP");
    return false;
  }
  return true;
}

void frm_config_dhcp_static::cancel_handler() {
  // Lifts the not-null rule so that empty fields do not count as errors when the user cancels.
  mac.NotNull(false);
  ip.NotNull(false);
}

e_config_advanced_dhcp_static::e_config_advanced_dhcp_static(frm_network* n, radio_t* r, const std::string& page_name)
    : e_config_advanced_list(n, r, page_name, "DHCP_STATIC", {"mac", "ip"}, {"MAC", "Static IP"}) {}

bool e_config_advanced_dhcp_static::edit_entry(list_row& cells) {
  auto dialog = std::make_unique<frm_config_dhcp_static>();
  // Empty cells mean a new entry, and the dialog opens blank.
  if (!cells.empty()) dialog->set_values({{"mac", cells[0]}, {"ip", cells[1]}});
  nm_dialogs::run_modal(*dialog, this);
  // Returns before cells is assigned, so cancelling leaves the row as it was.
  if (dialog->cancelled) return false;
  auto values = dialog->get_values();
  cells = {values["mac"], values["ip"]};
  return true;
}

// One lease per MAC: the edited row is not its own duplicate, and a MAC is the same in either case.
bool e_config_advanced_dhcp_static::duplicate(const list_row& cells, int editing) const {
  // An editing index outside the rows, such as -1, excludes none of them. The IP is not compared,
  // so two MACs may share one.
  for (int i = 0; i < row_count(); ++i)
    if (i != editing && orvane::str_iequals(row(i)[0], cells[0])) return true;
  return false;
}
