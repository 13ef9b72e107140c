/*
 * Builds the settings form of one network device and moves its values between the widgets and the
 * radio's configuration. The constructor creates every field, measures the finished captions and
 * then lays out two columns. Keys are formed from the device name, and load and save go through
 * the same keys in opposite directions. Speed and duplex take part only for a device whose name
 * begins with "eth", the STP box only when has_block_stp is set. The DHCP, server and throttle
 * rows are handed to the shared services object, which has to exist before the layout measures its
 * labels.
 */
#include "pages/e_config_advanced_eth_dev.h"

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

// The stored words stand in the order of the droplist entries made in the constructor, since
// position is all that links them: entry 1 is "10 Mbps" on screen and "10" in the store. A change
// to one list needs the same change in the other.
constexpr std::initializer_list<const char*> speed_words = {"auto", "10", "100"};
constexpr std::initializer_list<const char*> duplex_words = {"full", "half"};

}  // namespace

e_config_advanced_eth_dev::e_config_advanced_eth_dev(frm_network* n, radio_t* r, const std::string& page_name,
                                                     const std::string& device_name, bool block_stp_key)
    : has_block_stp(block_stp_key) {
  network = n;
  radio = r;
  name = page_name;
  device = device_name;
  auto* other_caption = page_label(this, "Other Settings:");
  auto* hwaddr_label = page_field_label(this, "MAC Override:");
  hwaddr = new Upp::EditHex(this);
  auto* ipaddr_label = page_field_label(this, "IP Address:");
  ipaddr = page_ip_edit(this, 3, true);
  auto* netmask_label = page_field_label(this, "Netmask:");
  netmask = page_ip_edit(this, 1, true);
  block_stp = new Upp::eOption(this);
  speed_label = page_field_label(this, "Speed:");
  speed = page_droplist(this, {"Auto", "10 Mbps", "100 Mbps"}, true);
  duplex_label = page_field_label(this, "Duplex:");
  duplex = page_droplist(this, {"Full", "Half"}, true);
  services = std::make_unique<device_service_rows>(this);

  page_max_chars(*hwaddr, 17);
  hwaddr->MaxLen(17).NotNull();
  block_stp->CheckRight().SetGap(5).AlignCenter();
  // Measured while the box still has no caption, so this is the tick and its gap alone. Taken from
  // the captioned width, it leaves the text: 120 with the caption and 20 without give 100. Setting
  // the label earlier would make that difference zero.
  const int bare_box = Upp::button_width(*block_stp, -1, 0);
  block_stp->SetLabel("Block Network STP:");

  // The box's own text against "Start IP Range:".
  const int label_w = std::max(Upp::button_width(*block_stp, -1, 0) - bare_box,
                               Upp::static_text_width(*services->server[5].label, -1, 0));
  const int control_w = Upp::droplist_width(*services->dhcp, -1, 0);
  int right_label_w = 0;
  // Inside this loop r is a rate row and hides the radio parameter of the same name. The widest
  // rate label sets the width of the whole right label column.
  for (const auto& r : services->rates) right_label_w = std::max(right_label_w, Upp::static_text_width(*r.label, -1, 0));
  const int right_control_w = std::max(Upp::droplist_width(*speed, -1, 0), Upp::droplist_width(*duplex, -1, 0));

  const int x = PAGE_MARGIN;
  Upp::place_ctrl(other_caption, 0, x, PAGE_MARGIN, Upp::static_text_width(*other_caption, -1, 0), PAGE_ROW_HEIGHT);
  int y = PAGE_MARGIN + PAGE_ROW_STEP;
  // Placed before its label because the rectangle it returns fixes rx, the left edge of the right
  // column, 25 beyond the edit.
  const QRect mac = Upp::place_ctrl(hwaddr, 0, x + label_w + PAGE_ROW_GAP, y, control_w, PAGE_ROW_HEIGHT);
  Upp::place_ctrl(hwaddr_label, 0, x, y, label_w, PAGE_ROW_HEIGHT);
  const int rx = mac.left() + mac.width() + 25;
  page_row(speed_label, right_label_w, speed, right_control_w, rx, y);
  // Speed shares the row of the MAC edit, so y moves on by hand. The result of the duplex row is
  // dropped on purpose: the IP address then starts at the same y and stands beside it.
  y += PAGE_ROW_STEP;
  page_row(duplex_label, right_label_w, duplex, right_control_w, rx, y);
  y = page_row(ipaddr_label, label_w, ipaddr, control_w, x, y);
  y = page_row(netmask_label, label_w, netmask, control_w, x, y);
  // The label column plus the bare tick, so the caption fits even where it is the text that set
  // label_w.
  Upp::place_ctrl(block_stp, 0, x, y, label_w + bare_box, PAGE_ROW_HEIGHT);
  const int dhcp_y = y + PAGE_ROW_HEIGHT + 25;
  // At least the label column, and never cut short.
  Upp::eStaticText* dhcp_caption = services->dhcp_caption;
  Upp::eStaticText* throttle_caption = services->throttle_caption;
  Upp::place_ctrl(dhcp_caption, 0, x, dhcp_y, std::max(label_w, Upp::static_text_width(*dhcp_caption, -1, 0)),
                  PAGE_ROW_HEIGHT);
  Upp::place_ctrl(throttle_caption, 0, rx, dhcp_y, Upp::static_text_width(*throttle_caption, -1, 0), PAGE_ROW_HEIGHT);
  // From here the columns run down separately, y on the left and ry on the right, so they may hold
  // different numbers of rows.
  y = page_row(services->dhcp_label, label_w, services->dhcp, control_w, x, dhcp_y + PAGE_ROW_STEP);
  for (const auto& r : services->server) y = page_row(r.label, label_w, r.field, control_w, x, y);
  int ry = page_row(services->mode_label, right_label_w, services->throttle, right_control_w, rx, dhcp_y + PAGE_ROW_STEP);
  for (const auto& r : services->rates) ry = page_row(r.label, right_label_w, r.field, right_control_w, rx, ry);

  // Hiding comes after the layout and moves nothing: these four sit in the right column, beside
  // rows that are shown in any case.
  const bool eth = ethernet();
  for (QWidget* w : {static_cast<QWidget*>(speed_label), static_cast<QWidget*>(speed),
                     static_cast<QWidget*>(duplex_label), static_cast<QWidget*>(duplex)})
    w->setVisible(eth);
  // Never loaded or saved where the interface has no such key.
  block_stp->setVisible(has_block_stp);
}

e_config_advanced_eth_dev::~e_config_advanced_eth_dev() = default;

// A prefix test, so "eth0" and "eth1" pass and "wlan0" does not. The constructor, load and save
// all ask it, which keeps the hidden fields out of the store.
bool e_config_advanced_eth_dev::ethernet() const { return orvane::str_istarts_with(device, "eth"); }

void e_config_advanced_eth_dev::load() {
  for (auto [field, base] : {std::pair<QLineEdit*, const char*>{hwaddr, "HWADDR"},
                             {ipaddr, "IPADDR"},
                             {netmask, "NETMASK"}})
    texts.show(*field, page_read(radio, key(base)));
  services->load_server(radio, device, texts);
  if (has_block_stp) block_stp->Set(page_read_true(radio, key("BLOCK_STP")) ? 1 : 0);
  services->load_dhcp(radio, device);
  if (ethernet()) {
    page_select_word(*speed, page_read(radio, key("SPEED")), speed_words);
    page_select_word(*duplex, page_read(radio, key("DUPLEX")), duplex_words);
  }
  services->load_throttle(radio, device, texts);
}

bool e_config_advanced_eth_dev::save(std::string& errors) {
  page_writer w(radio, this);
  services->save_dhcp(w, device);
  if (ethernet()) {
    // A null word means there is nothing to store for the selection. The key is then left out of
    // the save and keeps its present value.
    if (const char* word = page_selected_word(*speed, speed_words)) w.set(key("SPEED"), word);
    if (const char* word = page_selected_word(*duplex, duplex_words)) w.set(key("DUPLEX"), word);
  }
  if (has_block_stp) w.set(key("BLOCK_STP"), page_bool(block_stp->Get() != 0));
  // The same three pairs as in load, read back through the text_pair that showed them and not
  // straight from the edits.
  for (auto [field, base] : {std::pair<QLineEdit*, const char*>{hwaddr, "HWADDR"},
                             {ipaddr, "IPADDR"},
                             {netmask, "NETMASK"}})
    w.set(key(base), texts.bytes(*field));
  services->save_server(w, device, texts);
  services->save_throttle(w, device, texts);
  return w.finish(errors);
}
