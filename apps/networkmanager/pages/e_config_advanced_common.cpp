/*
 * Supplies the parts the device pages build on: a scrolling pane, drop lists matched by text or by
 * position, a number reader, the loading and saving of a ticked device list, and the block of DHCP
 * and throttle rows. Helpers that work by position tie a stored word to the entry at the same
 * index, so word lists and entry lists must keep one order. device_service_rows keeps each text
 * row's label, field and key base together, so a single loop loads or saves a whole group. Loads
 * read from the radio, while saves hand their values to the caller's page_writer.
 */
#include "pages/e_config_advanced_common.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/page_common.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <climits>

// The pane starts without a parent; the setWidget call in fit passes its ownership to the area.
// The layout installed on the page makes the area fill it without margins.
page_scroller::page_scroller(QWidget* page) : QScrollArea(page), pane_(new QWidget) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(this);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void page_scroller::fit() {
  // With widgetResizable off the area leaves the pane's size alone, so the size set here is the
  // one the scroll bars work from. Controls placed later are not counted.
  pane_->resize(Upp::children_extent(pane_, 0, 0, 0, 10));
  setWidget(pane_);
}

QComboBox* page_droplist(QWidget* parent, std::initializer_list<const char*> entries, bool first_selected) {
  auto* list = new QComboBox(parent);
  for (const char* e : entries) list->addItem(QString::fromUtf8(e), QString::fromUtf8(e));
  list->setCurrentIndex(first_selected ? 0 : -1);
  return list;
}

bool page_select_text(QComboBox& list, const std::string& value) {
  // Searches the user data, where page_droplist stored each entry's text. A list whose entries
  // were added without data finds no match here.
  const int i = list.findData(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())),
                              Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0) return false;
  list.setCurrentIndex(i);
  return true;
}

bool page_select_word(QComboBox& list, const std::string& value, std::initializer_list<const char*> words) {
  int i = 0;
  for (const char* w : words) {
    // The count check covers a list with fewer entries than there are words: with two entries, a
    // match on the third word gives false instead of an index beyond the list.
    if (value == w && i < list.count()) {
      list.setCurrentIndex(i);
      return true;
    }
    ++i;
  }
  return false;
}

const char* page_selected_word(const QComboBox& list, std::initializer_list<const char*> words) {
  const int at = list.currentIndex();
  // currentIndex is -1 with nothing selected. An index beyond the words is turned away too, so the
  // dereference below stays inside the list.
  if (at < 0 || at >= static_cast<int>(words.size())) return nullptr;
  return *(words.begin() + at);
}

long long page_atoi(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Reads the sign and steps past it in one expression. One sign at most is taken, so "-+5" stops
  // at the plus and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Checks before multiplying, because signed overflow is undefined. The test allows for the
    // largest digit, 9, so it trips once v exceeds 922337203685477579, whichever digit follows.
    if (v > (LLONG_MAX - 9) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

void device_group_load(radio_t* radio, option_group& group, const std::string& table) {
  std::string text;
  // A null radio or an absent active database leaves text empty and so takes the same path as an
  // empty list.
  if (radio && radio->config.exists(CFG_DB_ACTIVE)) radio->config.getlist(CFG_DB_ACTIVE, table, "device", " ", text);
  // A page shown before must not keep ticks that this list does not name.
  group.clear_group();
  if (text.empty()) {
    if (Upp::eOption* none = group.master()) {
      none->Set(1);
      none->Action();
    }
    return;
  }
  // A stored "eth0 wlan0" gives two names, each compared with the label of each item; a name
  // without a matching box ticks nothing.
  for (const std::string& piece : orvane::str_split(text, " ", 0)) {
    for (Upp::eOption* item : group.items()) {
      if (item->GetLabel().toStdString() != piece) continue;
      item->Set(1);
      // Runs the box's own handler, which on the bridge page calls sync_none_option, so "None" is
      // brought in line after a tick set by code as well.
      item->Action();
    }
  }
}

void device_group_save(page_writer& writer, const option_group& group, const std::string& table) {
  std::string text;
  // A ticked "None" leaves text empty whatever the item boxes hold. Otherwise each label adds a
  // trailing space and the trim removes the last: eth0 and wlan0 give "eth0 wlan0".
  if (!group.master() || group.master()->Get() == 0)
    for (const Upp::eOption* item : group.items())
      if (item->Get() != 0) text += item->GetLabel().toStdString() + " ";
  orvane::str_trim(text);
  writer.ticked_list(table, "device", text, " ");
}

namespace {

// Matches the entries of the dhcp list by position, so "No DHCP Service" is stored as "false" and
// "DHCP Server" as "server".
constexpr std::initializer_list<const char*> dhcp_words = {"false", "client", "server"};

}  // namespace

Upp::eStaticText* page_field_label(QWidget* parent, const char* text) {
  auto* l = page_label(parent, text);
  l->AlignCenter();
  return l;
}

Upp::EditIP* page_ip_edit(QWidget* parent, int kind, bool not_null) {
  auto* e = new Upp::EditIP(parent);
  e->SetKind(kind);
  e->NotNull(not_null);
  return e;
}

device_service_rows::device_service_rows(QWidget* p) {
  dhcp_caption = page_label(p, "DHCP Server Settings:");
  dhcp_label = page_field_label(p, "DHCP:");
  dhcp = page_droplist(p, {"No DHCP Service", "DHCP Client", "DHCP Server"}, true);
  // The label is created before make() runs, so controls are built in row order, which is also
  // Qt's default tab order. The row keeps the key as a bare pointer, so pass string literals,
  // which live as long as the program.
  auto text = [&](std::vector<text_row>& rows, const char* label, const char* key, auto make) {
    auto* l = page_field_label(p, label);
    rows.push_back({l, make(), key});
  };
  text(server, "Domain Name:", "DHCPSRV_DOMAIN", [&] { return new Upp::EditString(p); });
  text(server, "Primary DNS:", "DHCPSRV_DNS1", [&] { return page_ip_edit(p, 0, true); });
  text(server, "Seconday DNS:", "DHCPSRV_DNS2", [&] { return page_ip_edit(p, 0, false); });
  text(server, "Netmask:", "DHCPSRV_NETMASK", [&] { return page_ip_edit(p, 1, true); });
  text(server, "Broadcast:", "DHCPSRV_BROADCAST", [&] { return page_ip_edit(p, 4, true); });
  text(server, "Start IP Range:", "DHCPSRV_ADDRBOT", [&] { return page_ip_edit(p, 0, true); });
  text(server, "End IP Range:", "DHCPSRV_ADDRTOP", [&] { return page_ip_edit(p, 0, true); });
  text(server, "Gateway:", "DHCPSRV_GW", [&] { return page_ip_edit(p, 5, true); });
  text(server, "Lease Time:", "DHCPSRV_DEFAULT_LEASE_TIME", [&] {
    auto* e = new Upp::EditInt64(p);
    // The upper limit is 2^32 - 1, too large for a 32-bit int, hence the 64-bit edit. The rates
    // below stop at 2147483647 and fit EditInt.
    e->MinMax(0, 4294967295LL).NotNull();
    return e;
  });
  throttle_caption = page_label(p, "Throttle Settings:");
  mode_label = page_field_label(p, "Mode:");
  throttle = page_droplist(p, {"Off", "Input", "Output", "In/Out"}, true);
  const auto rate = [&] {
    auto* e = new Upp::EditInt(p);
    e->MinMax(16, 2147483647).NotNull();
    return e;
  };
  text(rates, "Input Target Rate:", "IN_THROTTLETARGET", rate);
  text(rates, "Input Burst Rate:", "IN_THROTTLECEILING", rate);
  text(rates, "Output Target Rate:", "OUT_THROTTLETARGET", rate);
  text(rates, "Output Burst Rate:", "OUT_THROTTLECEILING", rate);
}

QLineEdit* device_service_rows::field(const char* key) const {
  // Server rows are searched before rates. The std::string makes the comparison go by characters;
  // two bare pointers would compare addresses.
  for (const auto* rows : {&server, &rates})
    for (const text_row& r : *rows)
      if (std::string(r.key) == key) return r.field;
  return nullptr;
}

void device_service_rows::load_dhcp(radio_t* radio, const std::string& device) {
  page_select_word(*dhcp, page_read(radio, page_device_key(device, "USEDHCP")), dhcp_words);
}

void device_service_rows::load_server(radio_t* radio, const std::string& device, text_pair& texts) {
  for (const text_row& r : server) texts.show(*r.field, page_read(radio, page_device_key(device, r.key)));
}

void device_service_rows::load_throttle(radio_t* radio, const std::string& device, text_pair& texts) {
  // The schema keeps the mode within the list; anything else keeps the current selection.
  const long long mode = page_atoi(page_read(radio, page_device_key(device, "THROTTLEMODE")));
  // Text that does not start with a number reads as 0 and selects "Off"; "3" selects "In/Out",
  // while "4" or "-1" falls outside the list.
  if (mode >= 0 && mode < throttle->count()) throttle->setCurrentIndex(static_cast<int>(mode));
  for (const text_row& r : rates) texts.show(*r.field, page_read(radio, page_device_key(device, r.key)));
}

void device_service_rows::save_dhcp(page_writer& w, const std::string& device) const {
  if (const char* word = page_selected_word(*dhcp, dhcp_words)) w.set(page_device_key(device, "USEDHCP"), word);
}

void device_service_rows::save_server(page_writer& w, const std::string& device, const text_pair& texts) const {
  for (const text_row& r : server) w.set(page_device_key(device, r.key), texts.bytes(*r.field));
}

void device_service_rows::save_throttle(page_writer& w, const std::string& device, const text_pair& texts) const {
  // Stores the index itself, the number that load_throttle reads back: "Output" is written as "2".
  w.set(page_device_key(device, "THROTTLEMODE"), orvane::str_format("%i", throttle->currentIndex()));
  for (const text_row& r : rates) w.set(page_device_key(device, r.key), texts.bytes(*r.field));
}
