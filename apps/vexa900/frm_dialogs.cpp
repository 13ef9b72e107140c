/*
 * Implements three modal entry dialogs that share one pattern. The caller passes in the present
 * values, runs exec() and, when accepted is true, reads the typed text back through the accessor
 * methods. exec() clears accepted, and the OK or Confirm handler sets it after the syntax checks
 * pass, while a failed check shows a message and leaves the dialog open for correction. Controls
 * are placed by hand from measured text widths, so the order of the placement calls matters.
 */
#include "frm_dialogs.h"

#include <QComboBox>
#include <algorithm>
#include <QLineEdit>
#include <QPushButton>

#include "common/eaddr.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "shell/prompts.h"
#include "shell/shell.h"

const char* const kVexaAppName = "kvoVexa900";

// Puts a backquote before each character that is markup in the rich-text prompts, the backquote
// itself included, so the text is shown literally. For example a[1] becomes a`[1`].
std::string vexa_deqtf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '`' || c == '[' || c == ']' || c == '{' || c == '}' || c == '&' || c == '\\') out += '`';
    out += c;
  }
  return out;
}

namespace {

constexpr int kRow = 25;


Upp::eStaticText* make_label(QWidget* parent, const char* text) {
  auto* l = new Upp::eStaticText(parent);
  l->SetText(text);
  l->AlignLeft();
  return l;
}

// The two buttons at the bottom centre, 10 above the bottom, 3 either side of the middle.
void place_button_pair(QPushButton* left, QPushButton* right, int width) {
  Upp::place_ctrl(left, 9, -3, 10, width, kRow);
  Upp::place_ctrl(right, 10, 3, 10, width, kRow);
}

// The text is escaped here, so callers pass plain words; escaping it beforehand would make
// backquotes appear in the message.
void info(QWidget* parent, const char* text) {
  orvane::shell::prompt_ok(parent, QString::fromUtf8(kVexaAppName), vexa_deqtf(text));
}
void error(QWidget* parent, const char* text) {
  orvane::shell::error_ok(parent, QString::fromUtf8(kVexaAppName), vexa_deqtf(text));
}

std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }

uint32_t ip_number(const std::string& text) {
  // ip_text_to_u32 keeps the first octet in the low byte; ranges compare first octet first.
  const uint32_t v = orvane::ip_text_to_u32(text);
  return (v & 0xFF) << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24;
}

}  // namespace

// ---- frm_sdi_dest_ip ----

frm_sdi_dest_ip::frm_sdi_dest_ip(const std::string& ip, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Destination"));
  resize(250, 100);
  label = make_label(this, "IP Address:");
  address = new Upp::EditIP(this);
  address->setText(QString::fromStdString(ip));
  cancel = orvane::shell::push_button(this, "Cancel");
  ok = orvane::shell::push_button(this, "OK");
  const QRect l = Upp::place_ctrl(label, 0, 10, 10, Upp::static_text_width(*label, -1, 0), kRow);
  // QRect::right() is the last pixel inside the rectangle, hence the + 1 before each gap. A label
  // at 10 that is 60 wide has right() 69, so the field starts at 75.
  const QRect f = Upp::place_ctrl(address, 0, l.right() + 1 + 5, 10,
                                  Upp::edit_ctrl_width(*address, "255.255.255.255", -1, 0), kRow);
  // The final size is set before the button pair, since those two are positioned from the bottom
  // and the middle of the dialog.
  setFixedSize(f.right() + 1 + 10, 100);
  place_button_pair(cancel, ok, Upp::label_ctrl_width(*cancel, -1, 10));
  connect(ok, &QPushButton::clicked, this, &frm_sdi_dest_ip::ok_action);
  connect(cancel, &QPushButton::clicked, this, &frm_sdi_dest_ip::cancel_action);
}

frm_sdi_dest_ip::~frm_sdi_dest_ip() = default;

// Clearing the flag lets one dialog object be run again without an old result showing through. It
// also covers Esc and the close box, which end the dialog without passing through cancel_action().
int frm_sdi_dest_ip::exec() {
  accepted = false;
  return QDialog::exec();
}

std::string frm_sdi_dest_ip::address_text() const { return text_of(address); }

void frm_sdi_dest_ip::ok_action() {
  accepted = false;
  if (!orvane::ip_text_is_valid(address_text(), 0)) {
    info(this, "The IP entered is invalid");
    return;
  }
  accepted = true;
  done(QDialog::Accepted);
}

void frm_sdi_dest_ip::cancel_action() {
  accepted = false;
  done(QDialog::Rejected);
}

// ---- frm_ip_access_list ----

frm_ip_access_list::frm_ip_access_list(const std::string& type_word, const std::string& start,
                                       const std::string& stop, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("IP Access List"));
  resize(600, 150);
  type = new QComboBox(this);
  for (const char* t : {"Single", "Range", "Netmask"}) type->addItem(QString::fromUtf8(t), QString::fromUtf8(t));
  first_label = make_label(this, "Network:");
  first_field = new QLineEdit(this);
  second_label = make_label(this, "Netmask:");
  second_field = new QLineEdit(this);
  confirm = orvane::shell::push_button(this, "Confirm");
  cancel = orvane::shell::push_button(this, "Cancel");

  // This first placement serves to find the lower edge of the list, from which the rows below are
  // set. Once the label and field widths are known, the list is placed again to span both: w + f
  // and the 5 between them.
  const QRect d = Upp::place_ctrl(type, 0, 10, 10, Upp::droplist_width(*type, 215, 0), kRow);
  const int w = Upp::text_width(first_label->GetFont(), "IP Address:", -1, 0);
  const int f = Upp::edit_ctrl_width(*first_field, "255.255.255.255", -1, 0);
  const QRect l1 = Upp::place_ctrl(first_label, 0, 10, d.bottom() + 1 + 5, w, kRow);
  const QRect f1 = Upp::place_ctrl(first_field, 0, l1.right() + 1 + 5, l1.top(), f, kRow);
  Upp::place_ctrl(second_label, 0, 10, l1.bottom() + 1 + 5, w, kRow);
  Upp::place_ctrl(second_field, 0, f1.left(), f1.bottom() + 1 + 5, f, kRow);
  const QRect d2 = Upp::place_ctrl(type, 0, 10, 10, w + f + 5, kRow);
  setFixedSize(d2.right() + 1 + 10, 150);
  place_button_pair(confirm, cancel, Upp::label_ctrl_width(*confirm, -1, 10));

  // Single is the starting choice and stays so for an empty or unknown type word, in which case
  // start and stop are ignored. For SINGLE the stop text is ignored too.
  type->setCurrentIndex(0);
  if (type_word == "SINGLE") {
    first_field->setText(QString::fromStdString(start));
  } else if (type_word == "RANGE" || type_word == "NETMASK") {
    first_field->setText(QString::fromStdString(start));
    second_field->setText(QString::fromStdString(stop));
    type->setCurrentIndex(type_word == "RANGE" ? 1 : 2);
  }
  // Called directly because the signal is connected on the next line, after the index was set;
  // without this call the labels would not match the starting type.
  type_change_action();
  connect(type, &QComboBox::currentIndexChanged, this, [this] { type_change_action(); });
  connect(confirm, &QPushButton::clicked, this, &frm_ip_access_list::confirm_action);
  connect(cancel, &QPushButton::clicked, this, &frm_ip_access_list::cancel_action);
}

frm_ip_access_list::~frm_ip_access_list() = default;

int frm_ip_access_list::exec() {
  accepted = false;
  return QDialog::exec();
}

int frm_ip_access_list::type_index() const { return type->currentIndex(); }
std::string frm_ip_access_list::start_text() const { return text_of(first_field); }
std::string frm_ip_access_list::stop_text() const { return text_of(second_field); }

void frm_ip_access_list::type_change_action() {
  static const char* const first[] = {"IP Address:", "Start IP:", "Network:"};
  static const char* const second[] = {"", "Stop IP:", "Netmask:"};
  // currentIndex() is -1 when nothing is selected, so the clamp keeps the array index valid and
  // treats that case as Single. Hiding the second field does not empty it: its text returns when
  // the user goes back to Range or Netmask.
  const int i = std::clamp(type_index(), 0, 2);
  first_label->SetText(first[i]);
  second_label->SetText(second[i]);
  second_label->setVisible(i != 0);
  second_field->setVisible(i != 0);
}

// Checks run in field order and stop at the first failure, so the user sees one message at a time
// and accepted stays false.
void frm_ip_access_list::confirm_action() {
  accepted = false;
  const std::string a = start_text(), b = stop_text();
  switch (type_index()) {
    case 0:
      if (!orvane::ip_text_is_valid(a, 0)) return error(this, "Error in IP Address");
      break;
    case 1:
      if (!orvane::ip_text_is_valid(a, 0)) return error(this, "Error in Start");
      if (!orvane::ip_text_is_valid(b, 0)) return error(this, "Error in Stop");
      if (ip_number(b) <= ip_number(a)) return error(this, "Error in Stop out of range of Start");
      break;
    case 2:
      // The second argument selects the kind of check: 2 for the network and 1 for the netmask,
      // against 0 for the plain addresses above.
      if (!orvane::ip_text_is_valid(a, 2)) return error(this, "Error in Network");
      if (!orvane::ip_text_is_valid(b, 1)) return error(this, "Error in Netmask");
      break;
    default:
      return;
  }
  accepted = true;
  done(QDialog::Accepted);
}

void frm_ip_access_list::cancel_action() {
  accepted = false;
  done(QDialog::Rejected);
}

// ---- frm_static_arp_list ----

frm_static_arp_list::frm_static_arp_list(const std::string& ip, const std::string& mac_addr, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Static ARP"));
  first_label = make_label(this, "IP Address:");
  address = new QLineEdit(this);
  second_label = make_label(this, "MAC:");
  mac = new QLineEdit(this);
  const int w = Upp::text_width(first_label->GetFont(), "IP Address:", -1, 0);
  // Both fields take the width of a full MAC, which has more characters than the longest dotted IP
  // address, so they line up and neither text is cut.
  const int f = Upp::edit_ctrl_width(*address, "00:00:00:00:00:00", -1, 0);
  const QRect l1 = Upp::place_ctrl(first_label, 0, 10, 10, w, kRow);
  const QRect f1 = Upp::place_ctrl(address, 0, l1.right() + 1 + 5, 10, f, kRow);
  Upp::place_ctrl(second_label, 0, 10, l1.bottom() + 1 + 5, w, kRow);
  Upp::place_ctrl(mac, 0, f1.left(), f1.bottom() + 1 + 5, f, kRow);
  address->setText(QString::fromStdString(ip));
  mac->setText(QString::fromStdString(mac_addr));
  // The buttons are placed from the bottom, so the size comes first (room for their row).
  setFixedSize(Upp::children_extent(this, 0, 0, 20, 40));
  // The buttons are created after children_extent has measured the dialog, so the size comes from
  // the labels and fields, with the extra 40 left for this row.
  confirm = orvane::shell::push_button(this, "Confirm");
  cancel = orvane::shell::push_button(this, "Cancel");
  place_button_pair(confirm, cancel, Upp::label_ctrl_width(*confirm, -1, 10));
  connect(confirm, &QPushButton::clicked, this, &frm_static_arp_list::confirm_action);
  connect(cancel, &QPushButton::clicked, this, &frm_static_arp_list::cancel_action);
}

frm_static_arp_list::~frm_static_arp_list() = default;

int frm_static_arp_list::exec() {
  accepted = false;
  return QDialog::exec();
}

std::string frm_static_arp_list::address_text() const { return text_of(address); }
std::string frm_static_arp_list::mac_text() const { return text_of(mac); }

void frm_static_arp_list::confirm_action() {
  accepted = false;
  if (!orvane::ip_text_is_valid(address_text(), 0)) return error(this, "Error in IP Address");
  if (!orvane::mac_text_is_canonical(mac_text())) return error(this, "Error in MAC");
  accepted = true;
  done(QDialog::Accepted);
}

void frm_static_arp_list::cancel_action() {
  accepted = false;
  done(QDialog::Rejected);
}
