/*
 * Edits one serial port and its IP side, with every setting stored under a key that starts with
 * the device name. The constructor builds the controls in a scrolling pane and records them as
 * rows, which one loop then places from top to bottom. load fills the controls from the stored
 * keys. save first runs first_invalid over the typed fields and writes only when all of them
 * convert. The destination box needs state between the two: load remembers a fallback address it
 * has shown, so that save can tell it from a list the user typed.
 */
#include "pages/e_config_advanced_rs232.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/econvert.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_common.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include <utility>

namespace {

// Same order as the parity droplist's entries Even, Odd, None; keep the two in step.
constexpr std::initializer_list<const char*> parity_words = {"even", "odd", "none"};
// The stored words differ from the captions Hardware, Software, None, so load and save both go
// through this list, which must keep the droplist's order.
constexpr std::initializer_list<const char*> flow_words = {"hw", "sw", "none"};

Upp::eOption* serial_switch(QWidget* pane, const char* text) {
  auto* o = new Upp::eOption(pane);
  o->SetLabel(text);
  o->CheckRight().SetGap(5).AlignCenter();
  return o;
}

// The upper limit is the largest unsigned 32-bit number, which a 32-bit int cannot hold, hence the
// 64-bit field.
Upp::EditInt64* threshold_edit(QWidget* pane) {
  auto* e = new Upp::EditInt64(pane);
  e->MinMax(0, 4294967295LL).NotNull();
  return e;
}

// Two hex digits make one byte, 00 to FF.
Upp::EditHex* delimiter_edit(QWidget* pane) {
  auto* e = new Upp::EditHex(pane);
  e->MaxLen(2).NotNull();
  page_max_chars(*e, 2);
  return e;
}

// Runs the field's own converter over the text now in it, so the result follows the range and
// not-empty rules set in the constructor. It is a template because the fields have different
// types.
template <class Field>
bool valid(const Field& field) {
  return !Upp::IsError(field.Scan(field.text()));
}

// Returns the item data of the selection, or an empty string when nothing is selected.
std::string combo_text(const QComboBox& list) {
  return list.currentIndex() < 0 ? std::string() : list.currentData().toString().toStdString();
}

}  // namespace

e_config_advanced_rs232::e_config_advanced_rs232(frm_network* n, radio_t* r, const std::string& page_name,
                                                 const std::string& device_name) {
  network = n;
  radio = r;
  name = page_name;
  device = device_name;
  scroller = new page_scroller(this);
  QWidget* p = scroller->pane();

  // Rows are placed in the order they are added here. A null control marks a switch, which carries
  // its own label and spans the line.
  std::vector<std::pair<QWidget*, QWidget*>> rows;  // (label or switch, control or nullptr)
  auto row = [&](const char* text, QWidget* control) {
    auto* l = page_label(p, text);
    l->AlignCenter();
    rows.emplace_back(l, control);
    return l;
  };
  enable = serial_switch(p, "Data Serial Port On:");
  rows.emplace_back(enable, nullptr);
  auto* baud_label = page_label(p, "Serial Baud Rate:");
  baud_label->AlignCenter();
  baud = page_droplist(p, {"2400", "4800", "9600", "19200", "38400", "57600", "115200"}, false);
  rows.emplace_back(baud_label, baud);
  databits = page_droplist(p, {"7", "8"}, false);
  row("Serial Data Bits:", databits);
  stopbits = page_droplist(p, {"1", "2"}, false);
  row("Serial Stop Bits:", stopbits);
  parity = page_droplist(p, {"Even", "Odd", "None"}, false);
  row("Serial Parity:", parity);
  flowcontrol = page_droplist(p, {"Hardware", "Software", "None"}, false);
  row("Serial Flow Control:", flowcontrol);
  mcast_ttl = threshold_edit(p);
  row("Max Bridge Hops:", mcast_ttl);
  destips = new QPlainTextEdit(p);
  row("Destination IP(s):", destips);
  bindip = new Upp::EditIP(p);
  bindip->SetKind(3);
  bindip->NotNull();
  row("Bind IP:", bindip);
  ipport = new Upp::EditInt(p);
  ipport->MinMax(0, 65535).NotNull();
  page_max_chars(*ipport, 5);
  row("Destination Port:", ipport);
  bytewm = threshold_edit(p);
  auto* packet_label = row("Maximum Packet Size:", bytewm);
  timewm = threshold_edit(p);
  row("Dwell Time:", timewm);
  delim1_enable = serial_switch(p, "Delimiter 1 On:");
  rows.emplace_back(delim1_enable, nullptr);
  delim1 = delimiter_edit(p);
  row("Delimiter 1 (hex):", delim1);
  delim2_enable = serial_switch(p, "Delimiter 2 On:");
  rows.emplace_back(delim2_enable, nullptr);
  delim2 = delimiter_edit(p);
  row("Delimiter 2 (hex):", delim2);

  // This label's width sets the label column for every row, so a longer caption added to the page
  // would have to be measured here instead.
  const int label_w = Upp::static_text_width(*packet_label, -1, 0);
  const int control_w = Upp::edit_ctrl_width(*bindip, "FFFFFFFFFFFFFFFF", -1, 0);
  const int switch_w = Upp::button_width(*enable, -1, 0);
  int y = PAGE_MARGIN;
  for (const auto& [lead, control] : rows) {
    if (!control) {
      Upp::place_ctrl(lead, 0, PAGE_MARGIN, y, label_w + switch_w, PAGE_ROW_HEIGHT);
      y += PAGE_ROW_STEP;
      continue;
    }
    // The destination box is seven rows high, and the next row starts below its full height.
    const int h = control == destips ? 7 * PAGE_ROW_HEIGHT : PAGE_ROW_HEIGHT;
    Upp::place_ctrl(lead, 0, PAGE_MARGIN, y, label_w, PAGE_ROW_HEIGHT);
    Upp::place_ctrl(control, 0, PAGE_MARGIN + label_w + PAGE_ROW_GAP, y, control_w, h);
    y += h + PAGE_ROW_GAP;
  }
  scroller->fit();
}

e_config_advanced_rs232::~e_config_advanced_rs232() = default;

// Device "sp0" with suffix "BAUD" gives "sp0_BAUD".
std::string e_config_advanced_rs232::device_key(const std::string& suffix) const {
  return orvane::str_format("%s_%s", device.c_str(), suffix.c_str());
}

void e_config_advanced_rs232::load() {
  auto read = [this](const char* suffix) { return page_read(radio, device_key(suffix)); };
  // Only "true", in either case, turns the switch on; a missing or different value turns it off.
  enable->Set(orvane::str_iequals(read("ENABLE"), "true") ? 1 : 0);
  page_select_text(*baud, read("BAUD"));
  page_select_text(*databits, read("DATABITS"));
  page_select_text(*stopbits, read("STOPBITS"));
  page_select_word(*parity, read("PARITY"), parity_words);
  page_select_word(*flowcontrol, read("FLOWCONTROL"), flow_words);
  texts.show(*mcast_ttl, read("MCAST_TTL"));

  // Stays empty without a radio or an active configuration, which leads to the single-address
  // fallback below.
  std::string list;
  if (radio && radio->config.exists(CFG_DB_ACTIVE))
    radio->config.getlist(CFG_DB_ACTIVE, device_key("DESTIPS"), "entry", " ", list);
  // The entries arrive joined by blanks and are shown one to a line; save reverses this.
  orvane::str_replace_all(list, " ", "\n");
  Upp::SetBytes(*destips, list);
  // Cleared on each load, so that a fallback address from an earlier load cannot make save drop a
  // real list.
  destip_shown.clear();
  if (destips->toPlainText().isEmpty()) {
    Upp::SetBytes(*destips, read("DESTIP"));
    // Taken back from the box rather than from the stored text, so that save compares two strings
    // in the same form.
    destip_shown = destips->toPlainText();
  }

  texts.show(*bindip, read("BINDIP"));
  texts.show(*ipport, read("IPPORT"));
  texts.show(*bytewm, read("BYTEWM"));
  texts.show(*timewm, read("TIMEWM"));
  delim1_enable->Set(orvane::str_iequals(read("DELIM1_ENABLE"), "true") ? 1 : 0);
  texts.show(*delim1, read("DELIM1"));
  delim2_enable->Set(orvane::str_iequals(read("DELIM2_ENABLE"), "true") ? 1 : 0);
  texts.show(*delim2, read("DELIM2"));
}

// Checks the fields in page order and stops at the first failure, so the user sees one message at
// a time. Droplists, switches and the destination box are not checked.
std::string e_config_advanced_rs232::first_invalid() const {
  if (!valid(*mcast_ttl)) return "ERROR: Max Bridge Hops is invalid";
  if (!valid(*bindip)) return "ERROR: Bind IP is invalid";
  if (!valid(*ipport)) return "ERROR: Destination Port is invalid";
  if (!valid(*bytewm)) return "ERROR: Maximum Packet Size is invalid";
  if (!valid(*timewm)) return "ERROR: Dwell Time is invalid";
  if (!valid(*delim1)) return "ERROR: Delimiter 1 is invalid";
  if (!valid(*delim2)) return "ERROR: Delimiter 2 is invalid";
  return {};
}

bool e_config_advanced_rs232::save(std::string& errors) {
  // Comes before the writer exists, so a page with an invalid field changes no setting.
  if (const std::string message = first_invalid(); !message.empty()) {
    errors += message;
    return false;
  }
  page_writer w(radio, this);
  w.set(device_key("ENABLE"), page_bool(enable->Get() != 0));
  w.set(device_key("BAUD"), combo_text(*baud));
  w.set(device_key("DATABITS"), combo_text(*databits));
  w.set(device_key("STOPBITS"), combo_text(*stopbits));
  // Lower-casing the caption gives the stored word, as "Even" becomes "even"; this works because
  // parity captions and words differ only in case.
  w.set(device_key("PARITY"), orvane::str_tolower(combo_text(*parity)));
  const char* flow = page_selected_word(*flowcontrol, flow_words);
  // A droplist without a usable selection is stored as "none".
  w.set(device_key("FLOWCONTROL"), flow ? flow : "none");
  w.set(device_key("MCAST_TTL"), texts.bytes(*mcast_ttl));

  // An untouched fallback address is written as an empty list, so merely opening and saving the
  // page does not turn DESTIP into a DESTIPS entry. Any edit makes the texts differ and the box's
  // content is saved.
  std::string list = destips->toPlainText() == destip_shown ? std::string() : Upp::GetBytes(*destips).bytes;
  orvane::str_regex_replace(list, "\\r|\\n", " ", false);
  // The list is split at single blanks, so line breaks and runs of white space are reduced first:
  // "A", a line break, two blanks and "B" become "A B".
  orvane::str_regex_replace(list, "\\s+", " ", false);
  orvane::str_trim(list);
  w.list(device_key("DESTIPS"), "entry", list, " ");

  w.set(device_key("BINDIP"), texts.bytes(*bindip));
  w.set(device_key("IPPORT"), texts.bytes(*ipport));
  w.set(device_key("BYTEWM"), texts.bytes(*bytewm));
  w.set(device_key("TIMEWM"), texts.bytes(*timewm));
  w.set(device_key("DELIM1_ENABLE"), page_bool(delim1_enable->Get() != 0));
  w.set(device_key("DELIM1"), texts.bytes(*delim1));
  w.set(device_key("DELIM2_ENABLE"), page_bool(delim2_enable->Get() != 0));
  w.set(device_key("DELIM2"), texts.bytes(*delim2));
  return w.finish(errors);
}
