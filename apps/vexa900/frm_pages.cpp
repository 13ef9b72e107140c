// The configuration pages, the mapping between the record and the controls with its checks, and
// the editing of the three list tables.
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "frm_dialogs.h"
#include "frm_main.h"
#include "shell/prompts.h"
#include "shell/shell.h"

#ifndef VEXA_DEFAULT_PASSWORD
// Used only when the build has not defined this macro already. It must stay a plain string
// literal, because QStringLiteral wraps it at compile time for both the passphrase and the
// configuration password field.
#define VEXA_DEFAULT_PASSWORD "brusk"
#endif

namespace {

// Controls are 25 pixels high and rows advance by 30, which leaves a gap of 5 between neighbours.
constexpr int kRow = 25;
constexpr int kStep = 30;
// The position in this array is the index in the baud list, used in both directions by
// config_to_gui and gui_to_config. The item texts in pnl_serial_init must therefore keep the same
// order and count: 57600 is index 8 in both.
const int kBauds[] = {2400, 4800, 9600, 14400, 19200, 28800, 38400, 56000, 57600, 115200};

Upp::eStaticText* make_label(QWidget* parent, const char* text) {
  auto* l = new Upp::eStaticText(parent);
  l->SetText(text);
  l->AlignLeft();
  return l;
}

Upp::eOption* make_option(QWidget* parent, const char* text = nullptr) {
  auto* o = new Upp::eOption(parent);
  if (text) o->SetLabel(text);
  return o;
}


// Each text is stored as the item's user data as well. The mapping between record and pages goes
// by index alone, so the order of items is what carries meaning.
QComboBox* make_list(QWidget* parent, const std::vector<std::string>& items) {
  auto* c = new QComboBox(parent);
  for (const auto& i : items) c->addItem(QString::fromStdString(i), QString::fromStdString(i));
  return c;
}

// The text colours are read from the default palette when the table is built, while the row
// backgrounds are fixed. A selected row keeps its blue without focus, and only its text colour
// tells the two states apart.
void style_table(Upp::eArrayCtrl& t) {
  const QPalette pal;
  t.OddRowColor(Qt::white, pal.color(QPalette::Text));
  t.EvenRowColor(QColor(224, 224, 224), pal.color(QPalette::Text));
  t.SelectedRowColor(QColor(107, 155, 188), pal.color(QPalette::HighlightedText));
  t.SelectedRowColorNoFocus(QColor(107, 155, 188), pal.color(QPalette::Text));
}

// Takes the most significant byte as the first number: 0xAC100864 becomes 172.16.8.100.
// read_dotted is the inverse, so both must keep this byte order.
std::string dotted(uint32_t v) {
  return orvane::str_format("%i.%i.%i.%i", static_cast<int>(v >> 24 & 0xFF), static_cast<int>(v >> 16 & 0xFF),
                            static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF));
}

// Does no checking of its own. Numbers that sscanf does not reach stay 0, so an empty cell gives 0
// and "10.1" gives 10.1.0.0. The address boxes are validated by ip_box before their text gets
// here.
uint32_t read_dotted(const std::string& text) {
  unsigned char a = 0, b = 0, c = 0, d = 0;
  std::sscanf(text.c_str(), "%hhu.%hhu.%hhu.%hhu", &a, &b, &c, &d);
  return uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d;
}

// A byte array is taken as it is, since toString() would decode it as UTF-8 and could alter the
// bytes. Other values go through their text form.
std::string cell(Upp::eArrayCtrl& t, int row, int col) {
  const QVariant v = t.GetColumn(row, col);
  if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  return v.toString().toStdString();
}

QVariant cell_value(const std::string& s) { return QString::fromStdString(s); }

// The radio ID's bytes: the radio's own while the field is unedited; a typed ID is its first word
// (white space ends it), cut at max characters on a character boundary, and nothing when its
// bytes do not fit the radio's max bytes.
std::optional<std::string> radioid_bytes(const QLineEdit& field, std::size_t max) {
  // An empty optional means refusal, while an empty string is a valid result that makes
  // gui_to_config keep the default ID. With max 11, typed "  north gate" gives "north", and six
  // "é" are refused: six characters, but 12 bytes in UTF-8.
  const Upp::FieldBytes got = Upp::GetBytes(field);
  if (!got.edited) return got.bytes.size() <= max ? std::optional<std::string>(got.bytes) : std::nullopt;
  // Some characters here stand for bytes the field could not show, so the real bytes of the edited
  // text are unknown and cannot be sent.
  if (got.unshown) return std::nullopt;
  // In UTF-32 one element is one code point, so the cut below cannot split a surrogate pair or a
  // multi-byte sequence.
  const std::u32string text = field.text().toStdU32String();
  std::size_t i = 0;
  while (i < text.size() && QChar::isSpace(text[i])) ++i;
  // The word ends at white space, at the end of the text or after max code points, whichever comes
  // first. A blank field leaves i and j at the end, giving an empty ID.
  std::size_t j = i;
  while (j < text.size() && !QChar::isSpace(text[j]) && j - i < max) ++j;
  const std::string id = QString::fromStdU32String(text.substr(i, j - i)).toStdString();
  // The loop counted characters, so the byte length still has to be checked after conversion.
  if (id.size() > max) return std::nullopt;
  return id;
}

bool has_space(const std::string& s) {
  // The cast matters where char is signed: bytes of non-ASCII text would be negative, and
  // std::isspace is undefined for negative values other than EOF.
  return std::any_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }

void info(QWidget* parent, const char* text) {
  // The prompt renders rich text, so the message is escaped first to appear literally.
  orvane::shell::prompt_ok(parent, QString::fromUtf8(kVexaAppName), vexa_deqtf(text));
}

}  // namespace

// ---- pages ----

QWidget* frm_main::new_pane() {
  // The vector may move its pointers as more panes are added, but the widgets themselves stay put,
  // so the raw pointers kept in the pnl_ members remain valid.
  panes_.push_back(std::make_unique<QWidget>());
  return panes_.back().get();
}

// Creates the controls first and places them afterwards, because column widths come from measuring
// finished labels and fields. The tab control must exist before this runs, as in the other page
// builders.
void frm_main::pnl_basic_init() {
  pnl_basic = new_pane();
  tabs->Add(*pnl_basic, "Basic");
  QWidget* p = pnl_basic;
  lbl_mode = make_label(p, "Mode of Operations:");
  // The index of an item is the rf_mode value written to the record, and it also selects the
  // timing presets in mode_select_action. Analyzer has to stay at index 2, which config_to_gui
  // tests to enable the Analyzer button.
  mode = make_list(p, {"Master", "Client", "Analyzer", "Alignment"});
  lbl_channel = make_label(p, "Channel:");
  std::vector<std::string> channels;
  // Channels are 1.8 apart starting at 904.1, so the list runs from "904.1 (1)" to "925.7 (13)".
  // The index is the channel number minus one, and both mapping functions rely on that.
  for (int i = 1; i <= 13; ++i) channels.push_back(orvane::str_format("%.1f (%i)", 904.1 + 1.8 * (i - 1), i));
  channel = make_list(p, channels);
  lbl_network_id = make_label(p, "Network ID:");
  // The limit of 255 lets gui_to_config narrow the value to a uint8_t without loss.
  network_id = new spin_int_t(0, 255, p);
  network_id->SetInc(1);
  network_id->SetData(0);
  lbl_crypto = make_label(p, "Wireless Encryption(AES-256):");
  crypto = make_option(p);
  lbl_passphrase = make_label(p, "Passphrase:");
  passphrase = new Upp::EditString(p);
  passphrase->MaxChars(64);
  passphrase->Password();
  passphrase->setText(QStringLiteral(VEXA_DEFAULT_PASSWORD));
  passphrase_show = make_option(p, "Show");
  lbl_passphrase_hint = make_label(p, ": Also Login Password");
  lbl_arpproxy = make_label(p, "ARP Proxy:");
  arpproxy = make_option(p);
  lbl_arpproxy_hint = make_label(p, "Suggested when on a static IP network (No DHCP)");
  lbl_keepalive = make_label(p, "TCP KeepAlive Proxy:");
  keepalive = make_option(p);
  lbl_multicast = make_label(p, "Allow Multicast Packets:");
  multicast = make_option(p);
  lbl_netbios = make_label(p, "Allow NetBIOS Packets:");
  netbios = make_option(p);
  lbl_ipv6 = make_label(p, "Allow IPV6:");
  ipv6 = make_option(p);

  lbl_radioid = make_label(p, "Radio ID:");
  radioid = new Upp::EditString(p);
  // This limits characters, not bytes. Eleven accented letters pass here and are caught by the
  // byte check in radioid_bytes.
  radioid->MaxChars(11);
  lbl_net_ip = make_label(p, "IP Address:");
  net_ip = new Upp::EditStringNotNull(p);
  net_ip->setText(QStringLiteral("172.16.8.100"));
  lbl_netmask = make_label(p, "Netmask:");
  netmask = new Upp::EditStringNotNull(p);
  netmask->setText(QStringLiteral("255.255.0.0"));
  lbl_gateway = make_label(p, "Gateway:");
  gateway = new Upp::EditStringNotNull(p);
  gateway->setText(QStringLiteral("172.16.8.1"));

  // Left group.
  Upp::eStaticText* left[] = {lbl_mode,       lbl_channel,  lbl_network_id, lbl_crypto,  lbl_passphrase,
                              lbl_arpproxy,   lbl_keepalive, lbl_multicast, lbl_netbios, lbl_ipv6};
  int lw = 0;
  for (auto* l : left) lw = std::max(lw, Upp::static_text_width(*l, -1, 0));
  // Fields start 5 pixels after the widest label, so the whole column lines up whatever the label
  // texts are.
  const int cx = 5 + lw + 5;
  int right_edge = 0;
  int y = 5;
  // Places a label and its control, then moves y to the next row. The control's rectangle is
  // returned so that after() can append more to the same row.
  auto row = [&](Upp::eStaticText* l, QWidget* c, int w) {
    Upp::place_ctrl(l, 0, 5, y, lw, kRow);
    const QRect r = Upp::place_ctrl(c, 0, cx, y, w, kRow);
    // QRect::right() is left plus width minus 1, so the first free pixel needs the added 1. A
    // control at x 100 with width 50 has right() 149 and ends at 150. The same correction recurs
    // in the other layouts.
    right_edge = std::max(right_edge, r.right() + 1);
    y += kStep;
    return r;
  };
  // Uses the top of the previous control rather than y, because row() has already moved y on to
  // the next line.
  auto after = [&](QWidget* c, const QRect& prev, int w) {
    const QRect r = Upp::place_ctrl(c, 0, prev.right() + 1 + 5, prev.top(), w, kRow);
    right_edge = std::max(right_edge, r.right() + 1);
    return r;
  };
  const int option_w = Upp::ctrl_width(*crypto, -1, 0);
  row(lbl_mode, mode, Upp::droplist_width(*mode, -1, 0));
  row(lbl_channel, channel, Upp::droplist_width(*channel, -1, 0));
  row(lbl_network_id, network_id, Upp::edit_ctrl_width(*network_id, "255", -1, 0));
  row(lbl_crypto, crypto, option_w);
  // The width suits 16 digits although 64 characters are accepted; longer text scrolls inside the
  // field.
  QRect r = row(lbl_passphrase, passphrase, Upp::edit_ctrl_width(*passphrase, "5555555555555555", -1, 0));
  r = after(passphrase_show, r, Upp::label_ctrl_width(*passphrase_show, -1, 0));
  after(lbl_passphrase_hint, r, Upp::static_text_width(*lbl_passphrase_hint, -1, 0));
  r = row(lbl_arpproxy, arpproxy, option_w);
  after(lbl_arpproxy_hint, r, Upp::static_text_width(*lbl_arpproxy_hint, -1, 0));
  row(lbl_keepalive, keepalive, option_w);
  row(lbl_multicast, multicast, option_w);
  row(lbl_netbios, netbios, option_w);
  row(lbl_ipv6, ipv6, option_w);

  // Right group, beside the left one.
  Upp::eStaticText* right[] = {lbl_radioid, lbl_net_ip, lbl_netmask, lbl_gateway};
  int rw = 0;
  for (auto* l : right) rw = std::max(rw, Upp::static_text_width(*l, -1, 0));
  // right_edge covers the hints behind the fields too, so this must come after the last left row
  // is placed. Otherwise the right group could overlap a long hint.
  const int rx = right_edge + 20;
  const int fw = Upp::edit_ctrl_width(*net_ip, "255.255.255.255", -1, 0);
  y = 5;
  QWidget* fields[] = {radioid, net_ip, netmask, gateway};
  for (int i = 0; i < 4; ++i) {
    Upp::place_ctrl(right[i], 0, rx, y, rw, kRow);
    Upp::place_ctrl(fields[i], 0, rx + rw + 5, y, fw, kRow);
    y += kStep;
  }

  // QComboBox::activated fires on a user's choice and not on setCurrentIndex. Loading a record
  // through config_to_gui therefore does not replace the record's own slot time and backoff with
  // the presets for its mode.
  connect(mode, &QComboBox::activated, this, [this] { mode_select_action(); });
  passphrase_show->WhenAction = [this] { passphrase_show_action(); };
}

// Lays the page out from top to bottom: the enabling option, the group of line settings, then the
// destination table, which takes the remaining height with its buttons beside it.
void frm_main::pnl_serial_init() {
  pnl_serial = new_pane();
  tabs->Add(*pnl_serial, "Serial");
  QWidget* p = pnl_serial;
  // The height comes from the tab control's pane area, so the layout does not depend on the size
  // the new pane has at this moment.
  const int page_h = tabs->PaneRect().height();
  sdi_enabled = make_option(p);
  lbl_sdi_enabled = make_label(p, "Enable Serial Data Interface");
  QRect r = Upp::place_ctrl(sdi_enabled, 0, 5, 5, Upp::ctrl_width(*sdi_enabled, -1, 0), kRow);
  Upp::place_ctrl(lbl_sdi_enabled, 0, r.right() + 1 + 5, 5, Upp::static_text_width(*lbl_sdi_enabled, -1, 0), kRow);

  serial_group = new QGroupBox(p);
  lbl_baud = make_label(serial_group, "Baud Rate");
  lbl_parity = make_label(serial_group, "Parity");
  lbl_databits = make_label(serial_group, "Data Bits");
  lbl_stopbits = make_label(serial_group, "Stop Bits");
  // These texts repeat kBauds in the same order. A rate added to one must be added to the other,
  // and the loops and bounds of 10 in the mapping code must change with them.
  baud = make_list(serial_group, {"2400", "4800", "9600", "14400", "19200", "28800", "38400", "56000", "57600", "115200"});
  // Index 4 is 19200.
  baud->setCurrentIndex(4);
  // Button ids count from 0 in the order of the texts, and gui_to_config decodes them by number.
  // The group is taken by reference because the member is still null when the lambda is called.
  // The first button starts checked, so each group begins with a valid choice.
  auto switch_group = [&](QButtonGroup*& group, std::vector<QRadioButton*>& buttons,
                          std::initializer_list<const char*> texts) {
    group = new QButtonGroup(this);
    int id = 0;
    for (const char* t : texts) {
      auto* b = new QRadioButton(QString::fromUtf8(t), serial_group);
      group->addButton(b, id++);
      buttons.push_back(b);
    }
    buttons.front()->setChecked(true);
  };
  switch_group(parity, parity_buttons, {"None", "Odd", "Even"});
  switch_group(databits, databits_buttons, {"8", "7"});
  switch_group(stopbits, stopbits_buttons, {"1", "2"});
  int x = 10;
  // Places one setting as a column under its label and moves x past it. The column is at least as
  // wide as its label. A lone control gets the full row height, while radio buttons are packed 22
  // pixels apart: three of them start at 32, 54 and 76 and end at 96, inside the group's height of
  // 105.
  auto column = [&](Upp::eStaticText* l, const std::vector<QWidget*>& ctrls, int w) {
    w = std::max(w, Upp::static_text_width(*l, -1, 0));
    Upp::place_ctrl(l, 0, x, 10, w, 20);
    int cy = 32;
    for (QWidget* c : ctrls) {
      Upp::place_ctrl(c, 0, x, cy, w, ctrls.size() == 1 ? kRow : 20);
      cy += 22;
    }
    x += w + 10;
  };
  column(lbl_baud, {baud}, Upp::droplist_width(*baud, -1, 0));
  auto radios = [](const std::vector<QRadioButton*>& v) { return std::vector<QWidget*>(v.begin(), v.end()); };
  auto radio_w = [](const std::vector<QRadioButton*>& v) {
    int w = 0;
    for (auto* b : v) w = std::max(w, b->sizeHint().width());
    return w;
  };
  column(lbl_parity, radios(parity_buttons), radio_w(parity_buttons));
  column(lbl_databits, radios(databits_buttons), radio_w(databits_buttons));
  column(lbl_stopbits, radios(stopbits_buttons), radio_w(stopbits_buttons));
  // After the last column x includes a trailing gap of 10. Taking that off gives the column's
  // right edge, and 50 more is the margin inside the frame.
  const QRect g = Upp::place_ctrl(serial_group, 0, 5, 5 + kStep, x - 10 + 50, 105);

  dest_ips = new Upp::eArrayCtrl(p);
  dest_ips->AddColumn("Destination IP(s)");
  style_table(*dest_ips);
  // The sample text is one number longer than any dotted address, which leaves some slack, and the
  // table's own minimum width is added to it.
  const int table_w = Upp::text_width(lbl_baud->GetFont(), "255.255.255.255.255", -1, 0) + Upp::min_size_width(*dest_ips);
  const int table_y = g.bottom() + 1 + 5;
  const QRect t = Upp::place_ctrl(dest_ips, 0, 5, table_y, table_w, page_h - 10 - table_y);
  btn_dest_add = orvane::shell::push_button(p, "Add");
  btn_dest_remove = orvane::shell::push_button(p, "Remove");
  btn_dest_edit = orvane::shell::push_button(p, "Edit");
  const int bw = Upp::button_width(*btn_dest_remove, -1, 10);
  int by = t.top();
  for (QPushButton* b : {btn_dest_add, btn_dest_remove, btn_dest_edit}) {
    Upp::place_ctrl(b, 0, t.right() + 1 + 10, by, bw, kRow);
    by += kStep;
  }
  // by now stands one step below the Edit button, so the examples continue the button column.
  lbl_eg = make_label(p, "eg.");
  lbl_eg1 = make_label(p, "172.16.1.8");
  lbl_eg2 = make_label(p, "224.0.0.1");
  r = Upp::place_ctrl(lbl_eg, 0, t.right() + 1 + 10, by, Upp::static_text_width(*lbl_eg, -1, 0), kRow);
  Upp::place_ctrl(lbl_eg1, 0, r.right() + 1 + 5, by, Upp::static_text_width(*lbl_eg1, -1, 0), kRow);
  // r is still the rectangle of "eg.", since the line above did not store its result. Both example
  // addresses therefore start at the same x, one under the other.
  Upp::place_ctrl(lbl_eg2, 0, r.right() + 1 + 5, by + kRow, Upp::static_text_width(*lbl_eg2, -1, 0), kRow);

  connect(btn_dest_add, &QPushButton::clicked, this, &frm_main::sdi_dest_ip_add_action);
  connect(btn_dest_remove, &QPushButton::clicked, this, &frm_main::sdi_dest_ip_remove_action);
  connect(btn_dest_edit, &QPushButton::clicked, this, &frm_main::sdi_dest_ip_edit_action);
  // A double click runs the same code as the Edit button, which works on the first selected row
  // rather than on a row passed in.
  dest_ips->WhenLeftDouble = [this] { sdi_dest_ip_edit_action(); };
}

namespace {

// A table reaching down the page with Add, Remove and Edit to its right.
void place_table(QWidget* page, Upp::eArrayCtrl* table, int y, int width, QPushButton* const (&buttons)[3]) {
  // Reads the page's current height, so the caller must size the page first. The table then ends 5
  // pixels above the bottom.
  const QRect t = Upp::place_ctrl(table, 0, 5, y, width, page->height() - 5 - y);
  const int bw = Upp::button_width(*buttons[0], -1, 10);
  int by = t.top() + 10;
  for (QPushButton* b : buttons) {
    Upp::place_ctrl(b, 0, t.right() + 1 + 10, by, bw, kRow);
    by += kStep;
  }
}

}  // namespace

void frm_main::pnl_ip_access_list_init() {
  pnl_ip_access_list = new_pane();
  tabs->Add(*pnl_ip_access_list, "IP Access List");
  QWidget* p = pnl_ip_access_list;
  lbl_acl_enable = make_label(p, "IP Access List Enable:");
  acl_enable = make_option(p);
  const QRect l = Upp::place_ctrl(lbl_acl_enable, 0, 5, 5, Upp::static_text_width(*lbl_acl_enable, -1, 0), kRow);
  Upp::place_ctrl(acl_enable, 0, l.right() + 1 + 5, 5, Upp::ctrl_width(*acl_enable, -1, 0), kRow);
  acl = new Upp::eArrayCtrl(p);
  // Cells are read back by column number: 0 is the type word, 1 the first address, 2 the second.
  // acl_entry builds its rows in the same order, so a column cannot be moved here alone.
  acl->AddColumn("TYPE", 20);
  acl->AddColumn("SINGLE/START/NETWORK", 45);
  acl->AddColumn("STOP/NETMASK", 35);
  style_table(*acl);
  btn_acl_add = orvane::shell::push_button(p, "Add");
  btn_acl_remove = orvane::shell::push_button(p, "Remove");
  btn_acl_edit = orvane::shell::push_button(p, "Edit");
  const int w = Upp::text_width(lbl_acl_enable->GetFont(), "255---NETMASK---255.255.255.255---255.255.255.255---255", -1,
                                0) +
                2 * Upp::min_size_width(*acl);
  // place_table takes the table's height from the page, so the pane gets its final size before the
  // call.
  p->resize(tabs->PaneRect().size());
  place_table(p, acl, 5 + kStep, w, {btn_acl_add, btn_acl_remove, btn_acl_edit});
  connect(btn_acl_add, &QPushButton::clicked, this, &frm_main::ip_access_list_add_action);
  connect(btn_acl_remove, &QPushButton::clicked, this, &frm_main::ip_access_list_remove_action);
  connect(btn_acl_edit, &QPushButton::clicked, this, &frm_main::ip_access_list_edit_action);
}

void frm_main::pnl_static_arp_init() {
  pnl_static_arp = new_pane();
  tabs->Add(*pnl_static_arp, "Static ARPs");
  QWidget* p = pnl_static_arp;
  arps = new Upp::eArrayCtrl(p);
  arps->AddColumn("IP", 40);
  arps->AddColumn("MAC", 60);
  style_table(*arps);
  btn_arp_add = orvane::shell::push_button(p, "Add");
  btn_arp_remove = orvane::shell::push_button(p, "Remove");
  btn_arp_edit = orvane::shell::push_button(p, "Edit");
  // This page has no label to take a font from, so a temporary one without a parent supplies it
  // and goes away when the function returns.
  Upp::eStaticText probe;
  const int w = Upp::text_width(probe.GetFont(), "255---255.255.255.255---FF:FF:FF:FF:FF:FF---255", -1, 0) +
                2 * Upp::min_size_width(*arps);
  p->resize(tabs->PaneRect().size());
  place_table(p, arps, 5, w, {btn_arp_add, btn_arp_remove, btn_arp_edit});
  connect(btn_arp_add, &QPushButton::clicked, this, &frm_main::static_arp_add_action);
  connect(btn_arp_remove, &QPushButton::clicked, this, &frm_main::static_arp_remove_action);
  connect(btn_arp_edit, &QPushButton::clicked, this, &frm_main::static_arp_edit_action);
}

void frm_main::pnl_advanced_init() {
  pnl_advanced = new_pane();
  tabs->Add(*pnl_advanced, "Advanced");
  QWidget* p = pnl_advanced;
  // One spin edit: its slot in the adv arrays, its limits and its texts. The limits also protect
  // the casts in gui_to_config, since they match the width of the record field: 65535 for a
  // uint16_t, 255 for a uint8_t, 4294967295 for a uint32_t. The last does not fit a 32-bit signed
  // int, hence the 64-bit edits.
  struct spec {
    adv_index index;
    const char* label;
    long long min, max;
    const char* unit;
  };
  static const spec col1[] = {
      {ADV_CS_LEVEL, "Wireless Carrier Sense:", -130, 0, "(-130 to 0)"},
      {ADV_RETRIES, "Wireless Retries:", 0, 99, "(0 to 99)"},
      {ADV_PEER_DROP, "Wireless Peer Drop:", 0, 4294967295ll, "Packets Lost"},
      {ADV_PEER_TIMEOUT, "Wireless Peer Timeout:", 0, 4294967295ll, "Seconds"},
      {ADV_BACKOFF, "Wireless Backoff:", 0, 4294967295ll, "Microseconds"},
      {ADV_SLOTTIME, "Wireless Slot Time:", 0, 4294967295ll, "Microseconds"},
      {ADV_BUF_COUNT, "Wireless Buffers:", 1, 70, "Count"},
      {ADV_FRAGMENTATION, "Wireless Fragmentation:", 128, 4000, "(128 to 4000)"},
      {ADV_ALIGNMENT_LEN, "Wireless Alignment Len:", 128, 1500, "(128 to 1500)"},
  };
  static const spec col2[] = {
      {ADV_TERMTIMER, "SDI Term Timer:", 0, 5000, "Milliseconds"},
      {ADV_UDP_PORT, "SDI UDP Port:", 1024, 65535, "(1024 to 65535)"},
      {ADV_HOPS, "SDI Hops:", 0, 255, "(0 to 255)"},
      {ADV_MAX_PACKET, "SDI Max Packet Size:", 1, 1024, "(1 to 1024)"},
      {ADV_TCP_MSS, "TCP MSS:", 128, 1460, "(128 to 1460)"},
      {ADV_TCP_WINDOW, "TCP Window:", 128, 6144, "(128 to 6144)"},
      {ADV_RESET_INTERVAL, "Reset Interval:", 0, 4294967295ll, "Minutes"},
  };
  // The starting value is the number nearest to 0 within the limits: fragmentation starts at its
  // minimum of 128, carrier sense (-130 to 0) at 0. Indexing by s.index makes the order of the
  // tables a matter of layout only.
  auto make_spin = [&](const spec& s) {
    adv_label[s.index] = make_label(p, s.label);
    auto* e = new spin64_t(s.min, s.max, p);
    e->SetInc(1);
    e->SetData(QVariant::fromValue<long long>(s.min > 0 ? s.min : 0));
    adv[s.index] = e;
    adv_unit[s.index] = make_label(p, s.unit);
  };
  // Qt's default tab order follows the order in which widgets are created, so the controls are
  // built in the order they appear on the page.
  lbl_unicast = make_label(p, "Wireless Unicast Mode:");
  unicast = make_option(p);
  for (const auto& s : col1) make_spin(s);
  lbl_discover_only = make_label(p, "Discover Only:");
  discover_only = make_option(p);
  lbl_modbus_le = make_label(p, "Modbus Little Endian:");
  modbus_le = make_option(p);
  for (const auto& s : col2) make_spin(s);

  const int label1 = Upp::static_text_width(*adv_label[ADV_FRAGMENTATION], -1, 0);
  const int edit_w = Upp::edit_ctrl_width(*adv[ADV_CS_LEVEL], "55555", -1, 0);
  const int option_w = Upp::ctrl_width(*unicast, -1, 0);
  const int unit1 = Upp::static_text_width(*adv_unit[ADV_FRAGMENTATION], -1, 0);
  int x = 5, y = 5;
  // The rows of a column share the same widths, so the edge left by the last row of the first
  // column is valid for the whole column. The second column starts 20 pixels beyond it.
  int last_unit_right = 0;
  auto option_row = [&](Upp::eStaticText* l, Upp::eOption* o, int lw) {
    const QRect r = Upp::place_ctrl(l, 0, x, y, lw, kRow);
    Upp::place_ctrl(o, 0, r.right() + 1 + 5, y, option_w, kRow);
    y += kStep;
  };
  // Chains label, edit and unit, each starting 5 pixels after the one before it.
  auto spin_row = [&](const spec& s, int lw, int uw) {
    QRect r = Upp::place_ctrl(adv_label[s.index], 0, x, y, lw, kRow);
    r = Upp::place_ctrl(adv[s.index], 0, r.right() + 1 + 5, y, edit_w, kRow);
    r = Upp::place_ctrl(adv_unit[s.index], 0, r.right() + 1 + 5, y, uw, kRow);
    last_unit_right = r.right() + 1;
    y += kStep;
  };
  option_row(lbl_unicast, unicast, label1);
  for (const auto& s : col1) spin_row(s, label1, unit1);
  x = last_unit_right + 20;
  y = 5;
  const int label2 = Upp::static_text_width(*lbl_modbus_le, -1, 0);
  const int unit2 = Upp::static_text_width(*adv_unit[ADV_UDP_PORT], -1, 0);
  option_row(lbl_discover_only, discover_only, label2);
  option_row(lbl_modbus_le, modbus_le, label2);
  for (const auto& s : col2) spin_row(s, label2, unit2);
}

void frm_main::pnl_tools_init() {
  pnl_tools = new_pane();
  tabs->Add(*pnl_tools, "Tools");
  QWidget* p = pnl_tools;
  cfg_security = make_option(p, "Enable Configuration Security");
  cfg_security->Set(1);
  lbl_cfg_password = make_label(p, "Configuration Password:");
  cfg_password = new Upp::EditString(p);
  cfg_password->Password();
  cfg_password->setText(QStringLiteral(VEXA_DEFAULT_PASSWORD));
  cfg_password_show = make_option(p, "Show");
  use_basic_passphrase = make_option(p, "Use Passphrase from Basic Tab");
  use_basic_passphrase->Set(1);
  lbl_cfg_note = make_label(p, "The Configuration Password is used to encrypt and decrypt the configuration files.");

  int y = 5;
  Upp::place_ctrl(cfg_security, 0, 5, y, Upp::label_ctrl_width(*cfg_security, -1, 0), kRow);
  y += kStep;
  QRect r = Upp::place_ctrl(lbl_cfg_password, 0, 5, y, Upp::static_text_width(*lbl_cfg_password, -1, 0), kRow);
  r = Upp::place_ctrl(cfg_password, 0, r.right() + 1 + 5, y,
                      Upp::edit_ctrl_width(*cfg_password, "5555555555555555", -1, 0), kRow);
  r = Upp::place_ctrl(cfg_password_show, 0, r.right() + 1 + 5, y, Upp::label_ctrl_width(*cfg_password_show, -1, 0), kRow);
  Upp::place_ctrl(use_basic_passphrase, 0, r.right() + 1 + 5, y, Upp::label_ctrl_width(*use_basic_passphrase, -1, 0),
                  kRow);
  y += kStep;
  Upp::place_ctrl(lbl_cfg_note, 0, 5, y, Upp::static_text_width(*lbl_cfg_note, -1, 0), kRow);
  y += kStep;

  struct tool {
    // A pointer to the member rather than its value, because the buttons do not exist yet when the
    // table is filled in; the first loop below creates them through it.
    QPushButton** button;
    const char* text;
    const char* note;
    void (frm_main::*action)();
  };
  // Not static, since the entries hold addresses of this window's own members.
  const tool rows[] = {
      {&btn_save, "Save", "Save the configuration currently in this utility to file.", &frm_main::config_save_action},
      {&btn_load, "Load", "Load a configuration file into this utility.", &frm_main::config_load_action},
      {&btn_update, "Update", "Install a firmware update into the Radio from file.", &frm_main::firmware_update_action},
      {&btn_analyzer, "Analyzer", "Run the Spectrum Analzyer utility. (When Radio is in Analyzer mode)",
       &frm_main::analyzer_action},
      {&btn_reboot, "Reboot", "Reboot the Radio", &frm_main::reboot_action},
  };
  // Buttons are created in a pass of their own because btn_save has to exist before its width can
  // be measured for all rows.
  for (const auto& t : rows) *t.button = orvane::shell::push_button(p, t.text);
  const int bw = Upp::button_width(*btn_save, -1, 10) + 30;
  for (const auto& t : rows) {
    r = Upp::place_ctrl(*t.button, 0, 5, y, bw, kRow);
    auto* note = make_label(p, t.note);
    Upp::place_ctrl(note, 0, r.right() + 1 + 5, y, Upp::static_text_width(*note, -1, 0), kRow);
    tools_notes.push_back(note);
    connect(*t.button, &QPushButton::clicked, this, t.action);
    y += kStep;
  }
  cfg_password_show->WhenAction = [this] { config_password_show_action(); };
  // The Cancel button belongs to the login bar, so that bar must be built before this page; the
  // pointer is null until then.
  btn_cancel->setEnabled(false);
  // config_to_gui enables the button again when a record with mode 2 is shown.
  btn_analyzer->setEnabled(false);
}

// Applies the timing presets of the chosen mode, indexed by list position: Master gets slot time
// 850 and backoff 4000, Alignment 200 and 2000. Both the record and the two Advanced fields are
// updated, which replaces values typed there before. The user can still change them afterwards.
void frm_main::mode_select_action() {
  static const uint32_t slot[] = {850, 200, 200, 200};
  static const uint32_t backoff[] = {4000, 200, 200, 2000};
  const int m = mode->currentIndex();
  // An empty list selection is -1, which must not reach the four-entry tables.
  if (m < 0 || m > 3) return;
  record.rf_slottime = slot[m];
  record.rf_backoff = backoff[m];
  adv[ADV_SLOTTIME]->SetData(QVariant::fromValue<long long>(slot[m]));
  adv[ADV_BACKOFF]->SetData(QVariant::fromValue<long long>(backoff[m]));
}

void frm_main::passphrase_show_action() { passphrase->Password(!passphrase_show->Get()); }

// ---- mapping ----

void frm_main::config_to_gui(const vexa_config_t& r) {
  // Fills the pages from a record field by field. A value that has no matching list entry or radio
  // button leaves that control unchanged, so the page can then differ from the record. The three
  // tables are emptied and rebuilt, which also drops rows the user added.
  auto spin = [&](adv_index i, long long v) { adv[i]->SetData(QVariant::fromValue<long long>(v)); };
  net_ip->setText(QString::fromStdString(dotted(r.net_ip)));
  gateway->setText(QString::fromStdString(dotted(r.net_gateway)));
  netmask->setText(QString::fromStdString(dotted(r.net_netmask)));
  // strnlen stops at the end of the array, so text that fills it without a terminating zero is not
  // read past. The field is given the raw bytes, which lets GetBytes return them unchanged while
  // nobody edits it.
  Upp::SetBytes(*radioid, std::string_view(r.radioid, strnlen(r.radioid, sizeof r.radioid)));
  // A rate missing from kBauds leaves the list at its previous choice.
  for (int i = 0; i < 10; ++i)
    if (kBauds[i] == r.sdi_baud) baud->setCurrentIndex(i);
  spin(ADV_TERMTIMER, r.sdi_termtimer);
  spin(ADV_RETRIES, r.rf_retries);
  arpproxy->Set(r.net_arpproxy != 0);
  spin(ADV_TCP_MSS, r.net_tcp_mss);
  spin(ADV_TCP_WINDOW, r.net_tcp_window);
  // The record's numbering differs from the button order: 1 is Even, the third button, and 2 is
  // Odd, the second. gui_to_config makes the reverse exchange, and the two must stay in step.
  if (r.sdi_parity == 0) parity_buttons[0]->setChecked(true);
  if (r.sdi_parity == 1) parity_buttons[2]->setChecked(true);
  if (r.sdi_parity == 2) parity_buttons[1]->setChecked(true);
  if (r.sdi_databits == 8) databits_buttons[0]->setChecked(true);
  if (r.sdi_databits == 7) databits_buttons[1]->setChecked(true);
  if (r.sdi_stopbits == 1) stopbits_buttons[0]->setChecked(true);
  if (r.sdi_stopbits == 2) stopbits_buttons[1]->setChecked(true);
  Upp::SetBytes(*passphrase, std::string_view(r.passphrase, strnlen(r.passphrase, sizeof r.passphrase)));
  // A mode or channel without an entry leaves its list as it was.
  if (r.rf_mode <= 3) mode->setCurrentIndex(r.rf_mode);
  btn_analyzer->setEnabled(r.rf_mode == 2);
  multicast->Set(r.net_multicast != 0);
  netbios->Set(r.net_netbios != 0);
  spin(ADV_FRAGMENTATION, r.rf_fragmentation);
  acl->Clear();
  // Entries with a type other than 1 to 3 count as unused and get no row. Gaps close as a result:
  // entries in slots 0 and 2 become rows 0 and 1, and gui_to_config writes them back to slots 0
  // and 1.
  for (const auto& e : r.ip_access_list) {
    const char* word = e.type == 1 ? "SINGLE" : e.type == 2 ? "RANGE" : e.type == 3 ? "NETMASK" : nullptr;
    if (!word) continue;
    // The stop cell stays blank for SINGLE, the same form acl_entry produces, so the duplicate
    // check can match such rows by text.
    acl->SetRow(acl->GetCount(), {cell_value(word), cell_value(dotted(e.start)),
                                  cell_value(e.type == 1 ? std::string() : dotted(e.stop))});
  }
  spin(ADV_BUF_COUNT, r.rf_buf_count);
  spin(ADV_CS_LEVEL, r.rf_cs_level);
  unicast->Set(r.rf_unicast_mode != 0);
  crypto->Set(r.rf_crypto != 0);
  keepalive->Set(r.net_tcp_keepalive_proxy != 0);
  if (r.rf_channel >= 1 && r.rf_channel <= 13) channel->setCurrentIndex(r.rf_channel - 1);
  spin(ADV_SLOTTIME, r.rf_slottime);
  spin(ADV_BACKOFF, r.rf_backoff);
  spin(ADV_UDP_PORT, r.sdi_udp_port);
  dest_ips->Clear();
  // An address of 0 marks an unused slot, so it gets no row.
  for (uint32_t d : r.sdi_dest_ips)
    if (d != 0) dest_ips->SetRow(dest_ips->GetCount(), {cell_value(dotted(d))});
  sdi_enabled->Set(r.sdi_enabled != 0);
  spin(ADV_HOPS, r.sdi_hops);
  spin(ADV_MAX_PACKET, r.sdi_max_packet_size);
  spin(ADV_PEER_TIMEOUT, r.rf_peer_timeout);
  spin(ADV_PEER_DROP, r.rf_peer_drop);
  network_id->SetData(static_cast<int>(r.rf_network_id));
  discover_only->Set(r.discover_only != 0);
  acl_enable->Set(r.net_ip_access_list_enable != 0);
  ipv6->Set(r.net_ipv6 != 0);
  spin(ADV_ALIGNMENT_LEN, r.rf_alignment_len);
  modbus_le->Set(r.modbus_little_endian != 0);
  arps->Clear();
  for (const auto& a : r.static_arps) {
    // As with the destinations, an IP of 0 marks a free slot, whatever its MAC bytes hold.
    if (a.ip == 0) continue;
    arps->SetRow(arps->GetCount(),
                 {cell_value(dotted(a.ip)), cell_value(orvane::str_format("%02X:%02X:%02X:%02X:%02X:%02X", a.mac[0],
                                                                          a.mac[1], a.mac[2], a.mac[3], a.mac[4],
                                                                          a.mac[5]))});
  }
  spin(ADV_RESET_INTERVAL, r.reset_interval);
}

namespace {

// The spin edit's value, or false when its converter refuses the text.
bool spin_value(const QLineEdit* e, long long& v) {
  const auto* f = static_cast<const Upp::EditField*>(e);
  const QVariant x = f->GetData();
  // Error and null are both refusals: text the converter rejects, and a field without a value. v
  // is written only on success.
  if (Upp::IsError(x) || Upp::IsNull(x)) return false;
  v = x.value<long long>();
  return true;
}

}  // namespace

// Builds a record from the pages. Returns 0, or the code from 1 to 22 of the first field that
// fails, which error_field_label turns into a name. The checks stop at that field, so after a
// nonzero result r is only partly filled and should not be used.
int frm_main::gui_to_config(vexa_config_t& r) {
  // Starting from defaults gives a value to whatever the pages leave open: an empty radio ID or
  // passphrase, or a list with nothing selected.
  vexa_config_defaults(r, tcp_radio_serial());
  // The kind tells the validator what to expect: 0 for the two addresses, 1 for the netmask. The
  // field is written only after the text has passed, since read_dotted would accept nearly
  // anything.
  auto ip_box = [&](Upp::EditStringNotNull* box, unsigned kind, uint32_t& field) {
    if (box->IsError()) return false;
    const std::string t = text_of(box);
    if (!orvane::ip_text_is_valid(t, kind)) return false;
    field = read_dotted(t);
    return true;
  };
  // Shared by the spin calls below: each success overwrites it, so a value must be stored before
  // the next call.
  long long v = 0;
  auto spin = [&](adv_index i) { return spin_value(adv[i], v); };
  if (!ip_box(net_ip, 0, r.net_ip)) return 1;
  if (!ip_box(gateway, 0, r.net_gateway)) return 2;
  if (!ip_box(netmask, 1, r.net_netmask)) return 3;
  {
    // One byte is held back so the stored ID keeps its terminating zero.
    const std::optional<std::string> id = radioid_bytes(*radioid, sizeof r.radioid - 1);
    if (!id) return 4;
    if (!id->empty()) {
      // Clearing the whole array first removes the default text. Otherwise a shorter ID would be
      // followed by the tail of the old one.
      std::memset(r.radioid, 0, sizeof r.radioid);
      std::memcpy(r.radioid, id->data(), id->size());
    }
  }
  if (!spin(ADV_TERMTIMER)) return 5;
  r.sdi_termtimer = static_cast<uint32_t>(v);
  if (!spin(ADV_RETRIES)) return 6;
  r.rf_retries = static_cast<int32_t>(v);
  if (!spin(ADV_TCP_MSS)) return 7;
  r.net_tcp_mss = static_cast<int32_t>(v);
  if (!spin(ADV_TCP_WINDOW)) return 8;
  r.net_tcp_window = static_cast<int32_t>(v);
  {
    // A typed passphrase holding white space would reach the radio cut at its first word: refused.
    // The radio's own bytes go back as they came.
    const Upp::FieldBytes got = Upp::GetBytes(*passphrase);
    const std::string& pw = got.bytes;
    // Refuses text with bytes that are unknown, text that leaves no room for the terminating zero,
    // and typed text with white space. A passphrase from the radio that contains a space still
    // passes while unedited.
    if (got.unshown || pw.size() > sizeof r.passphrase - 1 || (got.edited && has_space(pw))) return 9;
    // An empty field is not an error; the default passphrase then stays in the record.
    if (!pw.empty()) {
      std::memset(r.passphrase, 0, sizeof r.passphrase);
      std::memcpy(r.passphrase, pw.data(), pw.size());
    }
  }
  if (!spin(ADV_FRAGMENTATION)) return 10;
  r.rf_fragmentation = static_cast<int32_t>(v);
  if (!spin(ADV_BUF_COUNT)) return 11;
  r.rf_buf_count = static_cast<uint32_t>(v);
  if (!spin(ADV_CS_LEVEL)) return 12;
  r.rf_cs_level = static_cast<int32_t>(v);
  if (!spin(ADV_SLOTTIME)) return 13;
  r.rf_slottime = static_cast<uint32_t>(v);
  if (!spin(ADV_BACKOFF)) return 14;
  r.rf_backoff = static_cast<uint32_t>(v);
  if (!spin(ADV_UDP_PORT)) return 15;
  r.sdi_udp_port = static_cast<uint16_t>(v);
  if (!spin(ADV_HOPS)) return 16;
  r.sdi_hops = static_cast<uint8_t>(v);
  if (!spin(ADV_MAX_PACKET)) return 17;
  r.sdi_max_packet_size = static_cast<uint16_t>(v);
  if (!spin(ADV_PEER_TIMEOUT)) return 18;
  r.rf_peer_timeout = static_cast<uint32_t>(v);
  if (!spin(ADV_PEER_DROP)) return 19;
  r.rf_peer_drop = static_cast<uint32_t>(v);
  {
    // The network ID is an int edit outside the adv array, so it repeats the error and null checks
    // of spin_value for itself.
    const QVariant x = network_id->GetData();
    if (Upp::IsError(x) || Upp::IsNull(x)) return 20;
    r.rf_network_id = static_cast<uint8_t>(x.toInt());
  }
  if (!spin(ADV_ALIGNMENT_LEN)) return 21;
  r.rf_alignment_len = static_cast<uint32_t>(v);

  const int b = baud->currentIndex();
  // With nothing selected the index is -1 and the default rate stays.
  if (b >= 0 && b < 10) r.sdi_baud = kBauds[b];
  // Button ids follow the page order None, Odd, Even, while the record counts None, Even, Odd, so
  // 1 and 2 change places.
  switch (parity->checkedId()) {
    case 0: r.sdi_parity = 0; break;
    case 1: r.sdi_parity = 2; break;
    case 2: r.sdi_parity = 1; break;
    default: break;
  }
  if (databits->checkedId() == 0) r.sdi_databits = 8;
  if (databits->checkedId() == 1) r.sdi_databits = 7;
  if (stopbits->checkedId() == 0) r.sdi_stopbits = 1;
  if (stopbits->checkedId() == 1) r.sdi_stopbits = 2;

  r.net_arpproxy = arpproxy->Get() ? 1 : 0;
  r.net_multicast = multicast->Get() ? 1 : 0;
  r.net_netbios = netbios->Get() ? 1 : 0;
  r.rf_unicast_mode = unicast->Get() ? 1 : 0;
  r.rf_crypto = crypto->Get() ? 1 : 0;
  r.net_tcp_keepalive_proxy = keepalive->Get() ? 1 : 0;
  r.sdi_enabled = sdi_enabled->Get() ? 1 : 0;
  r.discover_only = discover_only->Get() ? 1 : 0;
  r.net_ip_access_list_enable = acl_enable->Get() ? 1 : 0;
  r.net_ipv6 = ipv6->Get() ? 1 : 0;
  r.modbus_little_endian = modbus_le->Get() ? 1 : 0;

  if (mode->currentIndex() >= 0) r.rf_mode = static_cast<uint8_t>(mode->currentIndex());
  // List index 0 is channel 1, so index 12 gives channel 13.
  if (channel->currentIndex() >= 0) r.rf_channel = static_cast<uint8_t>(channel->currentIndex() + 1);

  // Rows past an array's capacity are never stored (Add refuses them anyway).
  std::memset(r.ip_access_list, 0, sizeof r.ip_access_list);
  for (int n = 0; n < acl->GetCount() && n < static_cast<int>(VEXA_ACCESS_LIST_COUNT); ++n) {
    const std::string type = cell(*acl, n, 0);
    auto& e = r.ip_access_list[n];
    // Leaves the slot as zeroed above, so its type is 0 and config_to_gui will skip it.
    if (orvane::str_equals(type, "NONE")) continue;
    if (orvane::str_equals(type, "SINGLE")) {
      // The stop address is not read for this type and stays 0 from the clearing above.
      e.type = 1;
      e.start = read_dotted(cell(*acl, n, 1));
    } else if (orvane::str_equals(type, "RANGE") || orvane::str_equals(type, "NETMASK")) {
      // These numbers are the ones config_to_gui turns back into words: 1 SINGLE, 2 RANGE, 3
      // NETMASK.
      e.type = orvane::str_equals(type, "RANGE") ? 2 : 3;
      e.start = read_dotted(cell(*acl, n, 1));
      e.stop = read_dotted(cell(*acl, n, 2));
    }
  }
  std::memset(r.sdi_dest_ips, 0, sizeof r.sdi_dest_ips);
  for (int n = 0; n < dest_ips->GetCount() && n < static_cast<int>(VEXA_DEST_IP_COUNT); ++n)
    r.sdi_dest_ips[n] = read_dotted(cell(*dest_ips, n, 0));
  // The value is stored only after the ARP table has been read, so nothing in between may call
  // spin() or change v.
  if (!spin(ADV_RESET_INTERVAL)) return 22;
  std::memset(r.static_arps, 0, sizeof r.static_arps);
  for (int n = 0; n < arps->GetCount() && n < static_cast<int>(VEXA_STATIC_ARP_COUNT); ++n) {
    auto& a = r.static_arps[n];
    a.ip = read_dotted(cell(*arps, n, 0));
    unsigned char m[6] = {};
    // Takes up to two hex digits for each byte, separated by colons: "0A:1B:2C:3D:4E:5F" gives
    // 0x0A first. Bytes that are not reached stay 0 from the initialiser.
    std::sscanf(cell(*arps, n, 1).c_str(), "%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", &m[0], &m[1], &m[2], &m[3],
                &m[4], &m[5]);
    std::memcpy(a.mac, m, 6);
  }
  r.reset_interval = static_cast<uint32_t>(v);
  return 0;
}

// The position of a label in the array is the code returned by gui_to_config: 2 is the gateway, 20
// the network ID. A new check needs a new code there, a label here at that position and a higher
// bound below. The pages must have been built, as the label pointers are null before that.
std::string frm_main::error_field_label(int code) {
  if (code == 0) return {};
  Upp::eStaticText* labels[] = {nullptr,
                                lbl_net_ip,
                                lbl_gateway,
                                lbl_netmask,
                                lbl_radioid,
                                adv_label[ADV_TERMTIMER],
                                adv_label[ADV_RETRIES],
                                adv_label[ADV_TCP_MSS],
                                adv_label[ADV_TCP_WINDOW],
                                lbl_passphrase,
                                adv_label[ADV_FRAGMENTATION],
                                adv_label[ADV_BUF_COUNT],
                                adv_label[ADV_CS_LEVEL],
                                adv_label[ADV_SLOTTIME],
                                adv_label[ADV_BACKOFF],
                                adv_label[ADV_UDP_PORT],
                                adv_label[ADV_HOPS],
                                adv_label[ADV_MAX_PACKET],
                                adv_label[ADV_PEER_TIMEOUT],
                                adv_label[ADV_PEER_DROP],
                                lbl_network_id,
                                adv_label[ADV_ALIGNMENT_LEN],
                                adv_label[ADV_RESET_INTERVAL]};
  // Must come before the lookup, since the array has entries for codes up to 22 only.
  if (code < 1 || code > 22) return "UNKNOWN";
  return labels[code]->GetText().toStdString();
}

// ---- list tables ----

namespace {

using entry_t = std::vector<std::string>;

// Reads the first columns of a row as text, the same form the dialogs' entries take, so the two
// can be compared directly.
entry_t row_entry(Upp::eArrayCtrl& t, int row, int columns) {
  entry_t e;
  for (int c = 0; c < columns; ++c) e.push_back(cell(t, row, c));
  return e;
}

// An entry counts as present when the text of all its columns is equal. Two access-list rows with
// the same start but different stop addresses are therefore distinct.
bool table_has(Upp::eArrayCtrl& t, const entry_t& e) {
  for (int r = 0; r < t.GetCount(); ++r)
    if (row_entry(t, r, static_cast<int>(e.size())) == e) return true;
  return false;
}

// With several rows selected the topmost one is edited. The result is -1 when nothing is selected,
// and the edit actions then do nothing.
int first_selected(Upp::eArrayCtrl& t) {
  for (int r = 0; r < t.GetCount(); ++r)
    if (t.IsSelected(r)) return r;
  return -1;
}

// Indexed by the type position in the access-list dialog. gui_to_config compares the cells with
// these exact words, so a changed spelling must be changed there and in config_to_gui too.
const char* const kAclWords[] = {"SINGLE", "RANGE", "NETMASK"};

}  // namespace

namespace {

// The shared body of Add: run the dialog until an entry is new or the user gives up.
template <class Dialog, class Entry>
void add_entry(frm_main& w, Upp::eArrayCtrl& table, int capacity, Dialog& d, Entry entry_of) {
  // Checked before the dialog opens, so that nobody types an entry which cannot be stored. The
  // capacity is the size of the record's array.
  if (table.GetCount() >= capacity) {
    info(&w, "The table is full");
    return;
  }
  for (;;) {
    // The same dialog object runs again after a duplicate. Without the reset, a true left from the
    // previous round would make a cancelled dialog look confirmed.
    d.accepted = false;
    w.run_dialog(d);
    if (!d.accepted) return;
    const entry_t e = entry_of(d);
    if (table_has(table, e)) {
      // Goes back to the dialog rather than giving up, so the user can correct the entry or
      // cancel.
      info(&w, "The entry already exists");
      continue;
    }
    // A read may have refilled the table while the dialog was open.
    if (table.GetCount() >= capacity) {
      info(&w, "The table is full");
      return;
    }
    std::vector<QVariant> row;
    for (const auto& s : e) row.push_back(cell_value(s));
    // Setting the row at index GetCount() appends it.
    table.SetRow(table.GetCount(), row);
    return;
  }
}

template <class Dialog, class Entry>
void edit_entry(frm_main& w, Upp::eArrayCtrl& table, int row, const entry_t& old, Dialog& d, Entry entry_of) {
  // Loops like add_entry, but ends by overwriting an existing row. No capacity check is needed
  // because the number of rows does not change.
  for (;;) {
    d.accepted = false;
    w.run_dialog(d);
    if (!d.accepted) return;
    const entry_t e = entry_of(d);
    // Must come before the duplicate search, which would otherwise find the row being edited and
    // report an unchanged entry as a duplicate.
    if (e == old) return;
    if (table_has(table, e)) {
      info(&w, "The entry already exists");
      continue;
    }
    // The row must still hold the entry being edited; a refill may have put another there.
    if (row >= table.GetCount() || row_entry(table, row, static_cast<int>(old.size())) != old) {
      // Row numbers are not stable while the dialog is open. Writing by number alone could
      // overwrite a different entry, so the edit is dropped with a message.
      info(&w, "The list changed while editing; the entry was not changed");
      return;
    }
    // Overwriting in place keeps the row's position, and with it the slot that gui_to_config
    // assigns to the entry.
    for (int c = 0; c < static_cast<int>(e.size()); ++c) table.Set(row, c, cell_value(e[c]));
    return;
  }
}

entry_t dest_entry(frm_sdi_dest_ip& d) { return {d.address_text()}; }
entry_t acl_entry(frm_ip_access_list& d) {
  // The clamp keeps the index inside kAclWords; -1, a list without a selection, becomes SINGLE.
  const int i = std::clamp(d.type_index(), 0, 2);
  // Whatever stands in the second field is discarded for SINGLE. Two single entries with the same
  // address then compare equal.
  return {kAclWords[i], d.start_text(), i == 0 ? std::string() : d.stop_text()};
}
entry_t arp_entry(frm_static_arp_list& d) { return {d.address_text(), d.mac_text()}; }

}  // namespace

// The dialog lives on the stack and may be run several times by add_entry. It is destroyed on
// return, so run_dialog must not come back before the dialog has finished.
void frm_main::sdi_dest_ip_add_action() {
  frm_sdi_dest_ip d({}, this);
  add_entry(*this, *dest_ips, VEXA_DEST_IP_COUNT, d, dest_entry);
}

void frm_main::sdi_dest_ip_edit_action() {
  const int row = first_selected(*dest_ips);
  if (row < 0) return;
  // Taken before the dialog opens. It fills the dialog, and afterwards lets edit_entry tell
  // whether the row still holds the same entry.
  const entry_t old = row_entry(*dest_ips, row, 1);
  frm_sdi_dest_ip d(old[0], this);
  edit_entry(*this, *dest_ips, row, old, d, dest_entry);
}

// Changes the table alone; a record gets the shorter list when gui_to_config next reads the rows.
// The other two remove actions work the same way.
void frm_main::sdi_dest_ip_remove_action() { dest_ips->RemoveSelection(); }

void frm_main::ip_access_list_add_action() {
  frm_ip_access_list d({}, {}, {}, this);
  add_entry(*this, *acl, VEXA_ACCESS_LIST_COUNT, d, acl_entry);
}

void frm_main::ip_access_list_edit_action() {
  const int row = first_selected(*acl);
  if (row < 0) return;
  // The three columns are type, start and stop, in the order the dialog's constructor expects
  // them.
  const entry_t old = row_entry(*acl, row, 3);
  frm_ip_access_list d(old[0], old[1], old[2], this);
  edit_entry(*this, *acl, row, old, d, acl_entry);
}

void frm_main::ip_access_list_remove_action() { acl->RemoveSelection(); }

void frm_main::static_arp_add_action() {
  frm_static_arp_list d({}, {}, this);
  add_entry(*this, *arps, VEXA_STATIC_ARP_COUNT, d, arp_entry);
}

void frm_main::static_arp_edit_action() {
  const int row = first_selected(*arps);
  if (row < 0) return;
  // Two columns: the IP address, then the MAC.
  const entry_t old = row_entry(*arps, row, 2);
  frm_static_arp_list d(old[0], old[1], this);
  edit_entry(*this, *arps, row, old, d, arp_entry);
}

void frm_main::static_arp_remove_action() { arps->RemoveSelection(); }
