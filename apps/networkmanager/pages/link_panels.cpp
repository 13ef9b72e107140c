/*
 * Lays out the shared link and rate controls in two fixed columns and carries their values between
 * the widgets and a string map. build comes first, since every other method uses the widgets it
 * creates; flags_apply must run before load_key, which reads the mimo and wide flags it stores. A
 * load runs load_begin, then load_key for each map entry, then load_end, which settles the
 * "Dynamic" boxes from the ticks that arrived. save_into reads the widgets back under the same
 * keys. Constant tables tie a control's array index to its label and stored token, so the arrays
 * must keep their order together.
 */
#include "pages/link_panels.h"

#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "dialogs/dialog_util.h"

#include <QComboBox>

#include <climits>

namespace {

// Entry i labels standard_rates[i], and standard_tokens[i] is its stored form; inserting or moving
// a rate means changing both tables and the indices in standard_save_order.
constexpr const char* standard_labels[12] = {"1", "2", "5.5", "11", "6", "9", "12", "18", "24", "36", "48", "54"};
constexpr const char* standard_tokens[12] = {"10", "20", "550", "110", "60", "90", "120", "180", "240", "360", "480", "540"};
// Save writes the tokens in rate order, which puts "11" after "9".
constexpr int standard_save_order[12] = {0, 1, 2, 4, 5, 3, 6, 7, 8, 9, 10, 11};
// The position, not the text, identifies a rate: "13 / 14.4" stands at 1 and at 8, and the stored
// "htrates" value holds these positions. Entries 8 to 15 are the dual-stream ones.
constexpr const char* ht_labels[16] = {"6.5 / 7.2",  "13 / 14.4",   "19.5 / 21.7", "26 / 28.8",  "39 / 43.3",  "52 / 57.8",
                                       "58.5 / 65",  "65 / 72.2",   "13 / 14.4",   "26 / 28.8",  "39 / 43.3",  "52 / 57.8",
                                       "78 / 86.7",  "103 / 115.6", "117 / 130.3", "130 / 144.4"};
// In the order of throttle_fields and of the labels in build; load_key and save_into pair key and
// field by index alone.
constexpr const char* throttle_keys[4] = {"inthrottletarget", "inthrottleceiling", "outthrottletarget",
                                          "outthrottleceiling"};
// In the order of link_fields, which build, limits, load_key and save_into all index the same way.
constexpr const char* link_keys[5] = {"linkupsignalthreshold", "linkuppacketcount", "linkdownsignalthreshold",
                                      "linkdownpacketcount", "linkmaxpacketlost"};

Upp::eOption* check(QWidget* parent, const char* label, int x, int y, int w) {
  auto* o = new Upp::eOption(parent);
  o->SetLabel(QString::fromUtf8(label));
  Upp::place_ctrl(o, 0, x, y, w, 20);
  return o;
}

void label_at(QWidget* parent, const char* text, int x, int y, int w) {
  Upp::place_ctrl(page_label(parent, text), 0, x, y, w, PAGE_ROW_HEIGHT);
}

// The width is measured for ten digits, as many as the largest 32-bit value has.
Upp::EditInt* int_field(QWidget* parent, int x, int y) {
  auto* f = new Upp::EditInt(parent);
  Upp::place_ctrl(f, 0, x, y, Upp::edit_ctrl_width(*f, "0000000000", 0, 6), PAGE_ROW_HEIGHT);
  return f;
}

std::string text_of(const QLineEdit* f) { return f->text().toUtf8().toStdString(); }

}  // namespace

// Text after the digits is ignored, so "12abc" gives 12, while "", "-" and "abc" fail. out may
// have been written even when the result is false: "3000000000" is stored in out and then fails
// the 32-bit check, so callers must test the result first.
bool link_leading_int(const std::string& text, long long& out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Stops long digit runs early: v is at most 2^32 before each multiplication by ten, so the
    // 64-bit value cannot overflow.
    if (v > 1ll << 32) return false;
  }
  out = neg ? -v : v;
  return out >= INT_MIN && out <= INT_MAX;
}

// Every widget is a child of parent or of dual_group, so Qt's parent ownership deletes them and
// the struct's pointers only borrow. The positions are absolute, with y running down each column
// in turn.
void link_panels_t::build(QWidget* parent, int top, bool with_static) {
  const int lx = 10, rx = 330;
  int y = top;
  label_at(parent, "Standard Rates (Mbps):", lx, y, 200);
  y += PAGE_ROW_HEIGHT;
  standard_dynamic = check(parent, "Dynamic", lx, y, 76);
  // "Dynamic" holds cell 0 of a four-column grid, hence i + 1: rate 0 goes to column 1 of row 0,
  // rate 3 to column 0 of row 1, and rate 11 to column 0 of row 3. That makes the four rows of 22
  // pixels added below.
  for (int i = 0; i < 12; ++i)
    standard_rates[static_cast<size_t>(i)] =
        check(parent, standard_labels[i], lx + 78 * ((i + 1) % 4), y + 22 * ((i + 1) / 4), 70);
  y += 22 * 4 + 8;
  label_at(parent, "Misc:", lx, y, 100);
  y += PAGE_ROW_HEIGHT;
  label_at(parent, "Bridge Device:", lx, y, 110);
  static const char* const devs[] = {"None", "br0", "br1", "br2"};
  // The index order None, br0, br1, br2 is relied on by load_key and save_into.
  for (size_t i = 0; i < 4; ++i) {
    bridge_devices[i] = page_switch(parent, devs[i]);
    Upp::place_ctrl(bridge_devices[i], 0, lx + 110 + 56 * static_cast<int>(i), y + 2, 56, 20);
  }
  y += PAGE_ROW_HEIGHT;
  label_at(parent, "Timeout:", lx, y, 110);
  timeout = int_field(parent, lx + 110, y);
  y += PAGE_ROW_HEIGHT;
  batchacks = check(parent, "Batch Acknowledge:", lx, y, 150);
  if (with_static) static_peer = check(parent, "Static Peer:", lx + 155, y, 110);
  // static_peer is still null when with_static is false, so the loop has to skip it.
  for (Upp::eOption* o : {batchacks, static_peer}) {
    if (!o) continue;
    o->CheckRight(true);
    o->SetGap(5);
  }
  y += PAGE_ROW_HEIGHT + 8;
  label_at(parent, "Link:", lx, y, 100);
  y += PAGE_ROW_HEIGHT;
  label_at(parent, "Threshold Mode:", lx, y, 160);
  threshold_mode = new QComboBox(parent);
  threshold_mode->addItems({"Off", "On"});
  Upp::place_ctrl(threshold_mode, 0, lx + 160, y, 90, PAGE_ROW_HEIGHT);
  static const char* const link_labels[] = {"Up Signal Threshold:", "Up Packet Count:", "Down Signal Threshold:",
                                            "Down Packet Count:", "Max Packet Loss:"};
  for (size_t i = 0; i < 5; ++i) {
    y += PAGE_ROW_HEIGHT;
    label_at(parent, link_labels[i], lx, y, 160);
    link_fields[i] = int_field(parent, lx + 160, y);
  }
  // Taken before y returns to the top for the right column, so it measures the left column alone.
  bottom = y + PAGE_ROW_HEIGHT + 8;

  y = top;
  label_at(parent, "High Throughput Rates (Mbps):", rx, y, 250);
  y += PAGE_ROW_HEIGHT;
  ht_dynamic = check(parent, "Dynamic", rx, y, 120);
  // Two columns with "Dynamic" in cell 0: rate 7 lands in column 0 of row 4. y then moves down
  // four rows only, and the 40 MHz box takes the free cell beside that rate.
  for (int i = 0; i < 8; ++i)
    ht_rates[static_cast<size_t>(i)] = check(parent, ht_labels[i], rx + 125 * ((i + 1) % 2), y + 22 * ((i + 1) / 2), 120);
  y += 22 * 4;
  force40mhz = check(parent, "Use 40Mhz If allowed", rx + 125, y, 170);
  y += 22 + 8;
  // The dual-stream label and boxes share one container, so flags_apply hides them with a single
  // call. Their coordinates are relative to it, and its space stays reserved while it is hidden.
  dual_group = new QWidget(parent);
  label_at(dual_group, "Dual Stream Rates (Mbps):", 0, 0, 250);
  for (int i = 8; i < 16; ++i)
    ht_rates[static_cast<size_t>(i)] =
        check(dual_group, ht_labels[i], 125 * ((i - 8) % 2), PAGE_ROW_HEIGHT + 22 * ((i - 8) / 2), 120);
  Upp::place_ctrl(dual_group, 0, rx, y, 260, PAGE_ROW_HEIGHT + 22 * 4);
  y += PAGE_ROW_HEIGHT + 22 * 4 + 8;
  label_at(parent, "Throttling (Kbps):", rx, y, 200);
  y += PAGE_ROW_HEIGHT;
  label_at(parent, "Throttle Mode:", rx, y, 140);
  throttle_mode = new QComboBox(parent);
  throttle_mode->addItems({"Off", "Input", "Output", "In/Out"});
  Upp::place_ctrl(throttle_mode, 0, rx + 140, y, 90, PAGE_ROW_HEIGHT);
  static const char* const throttle_labels[] = {"Target Input Rate:", "Burst Input Rate:", "Target Output Rate:",
                                                "Burst Output Rate:"};
  for (size_t i = 0; i < 4; ++i) {
    y += PAGE_ROW_HEIGHT;
    label_at(parent, throttle_labels[i], rx, y, 140);
    throttle_fields[i] = int_field(parent, rx + 140, y);
  }

  // Masters and items must be in place before bind, which installs actions only on the boxes the
  // group holds at that moment. The actions point back to the groups inside this struct, so it has
  // to outlive any click.
  standard.set_master(standard_dynamic);
  for (Upp::eOption* o : standard_rates) standard.add(o);
  standard.bind();
  ht.set_master(ht_dynamic);
  for (Upp::eOption* o : ht_rates) ht.add(o);
  ht.bind();
  for (Upp::eOption* o : bridge_devices) bridge.add(o);
  bridge.bind();
}

// Hiding a control does not change its value; the stored flags are what keep load_key from ticking
// boxes that are not offered.
void link_panels_t::flags_apply(bool mimo_link, bool wide_channels) {
  mimo = mimo_link;
  wide = wide_channels;
  dual_group->setVisible(mimo);
  force40mhz->setVisible(wide);
}

// On freshly built panels with no rate ticked, each handler ends with "Dynamic" ticked. If
// "Dynamic" is already ticked, it clears the family's rates instead.
void link_panels_t::defaults() {
  standard.master_handler();
  ht.master_handler();
  threshold_mode->setCurrentIndex(0);
  throttle_mode->setCurrentIndex(0);
}

// The character limits fit the longest value of each range: four for "-200", ten for "2147483647".
// With widest the character limit is not touched, so one set by an earlier call stays in force.
void link_panels_t::limits(bool widest) {
  auto range = [widest](Upp::EditInt* f, int lo, int hi, int chars) {
    f->MinMax(widest ? -2147483647 : lo, widest ? 2147483647 : hi);
    f->NotNull(!widest);
    if (!widest) page_max_chars(*f, chars);
  };
  range(timeout, 1, 2147483647, 10);
  range(link_fields[0], -200, 0, 4);
  range(link_fields[1], 0, 2147483647, 10);
  range(link_fields[2], -200, 0, 4);
  range(link_fields[3], 0, 2147483647, 10);
  range(link_fields[4], 0, 2147483647, 10);
  for (Upp::EditInt* f : throttle_fields) range(f, nm_dialogs::throttle_rate_min, 2147483647, 10);
}

// load_key only ever ticks rate boxes, so ticks left from an earlier load would otherwise mix with
// the new ones. The other controls are not reset and keep their values when their key is absent
// from the map.
void link_panels_t::load_begin() {
  standard.clear_group();
  ht.clear_group();
  force40mhz->Set(0);
}

// True means the key belongs to the panels, not that its value was usable: "force40mhz" without
// wide channels is dropped and still gives true. "static" gives false when the panel has no
// "Static Peer:" box.
bool link_panels_t::load_key(const std::string& key, const std::string& value) {
  if (key == "batchacks") batchacks->Set(orvane::str_iequals(value, "true"));
  else if (key == "static" && static_peer) static_peer->Set(orvane::str_iequals(value, "true"));
  else if (key == "force40mhz") {
    if (wide) force40mhz->Set(orvane::str_iequals(value, "true"));
  } else if (key == "bridgedev") {
    static const char* const devs[] = {"", "br0", "br1", "br2"};
    // A device that is not in the list matches nothing and leaves the current choice as it was.
    for (size_t i = 0; i < 4; ++i)
      if (value == devs[i]) bridge.single_choice_handler(bridge_devices[i]);
  } else if (key == "rates") {
    if (value.empty()) standard_dynamic->Set(1);
    // Tokens must match exactly and unknown ones are skipped. If none matches, load_end ticks
    // "Dynamic".
    for (const std::string& piece : orvane::str_split(value, " ", 0))
      for (size_t i = 0; i < 12; ++i)
        if (piece == standard_tokens[i]) standard_rates[i]->Set(1);
  } else if (key == "htrates") {
    if (value.empty()) ht_dynamic->Set(1);
    // The comparison is with the plain decimal index, so "7" ticks ht_rates[7] and "07" ticks
    // nothing. Indices 8 to 15 count only with mimo.
    for (const std::string& piece : orvane::str_split(value, " ", 0))
      for (int i = 0; i < 16; ++i)
        if (piece == std::to_string(i) && (i < 8 || mimo)) ht_rates[static_cast<size_t>(i)]->Set(1);
  } else if (key == "throttlemode" || key == "linkthresholdmode") {
    // The same text can be valid for one list and not the other: "2" selects "Output" for
    // throttling but falls back to "Off" for the two-entry threshold list.
    QComboBox* list = key == "throttlemode" ? throttle_mode : threshold_mode;
    long long pos = -1;
    // No number, or a position outside the list: "Off".
    list->setCurrentIndex(link_leading_int(value, pos) && pos >= 0 && pos < list->count() ? static_cast<int>(pos) : 0);
  } else if (key == "timeout") {
    timeout->setText(QString::fromUtf8(value));
  } else {
    for (size_t i = 0; i < 4; ++i)
      if (key == throttle_keys[i]) {
        throttle_fields[i]->setText(QString::fromUtf8(value));
        return true;
      }
    for (size_t i = 0; i < 5; ++i)
      if (key == link_keys[i]) {
        link_fields[i]->setText(QString::fromUtf8(value));
        return true;
      }
    return false;
  }
  return true;
}

// Runs after the last key, because the ticks decide: any rate that was recognised turns its
// family's "Dynamic" off.
void link_panels_t::load_end() {
  ht.sync_master();
  standard.sync_master();
}

// Field texts are copied as they stand, without a range check. Entries of m under other keys are
// left alone.
void link_panels_t::save_into(std::map<std::string, std::string>& m, const char* bridge_none) const {
  m["batchacks"] = page_bool(batchacks->Get() != 0);
  if (static_peer) m["static"] = page_bool(static_peer->Get() != 0);
  std::string rates;
  // A ticked "Dynamic" writes an empty list whatever the rates show. Otherwise each token brings a
  // leading space: 5.5, 9 and 11 give " 550 90 110", and the replacement below drops the first
  // space.
  if (!standard_dynamic->Get())
    for (int i : standard_save_order)
      if (standard_rates[static_cast<size_t>(i)]->Get()) rates += std::string(" ") + standard_tokens[i];
  m["rates"] = orvane::str_regex_replace(rates, "^ ", "", true);
  std::string htrates;
  if (!ht_dynamic->Get())
    for (int i = 0; i < 16; ++i)
      if (ht_rates[static_cast<size_t>(i)]->Get()) htrates += " " + std::to_string(i);
  m["htrates"] = orvane::str_regex_replace(htrates, "^ ", "", true);
  m["force40mhz"] = page_bool(force40mhz->Get() != 0);
  // With no device ticked, or with "None" and a null bridge_none, the key is not written, so an
  // entry already in m survives.
  if (bridge_devices[1]->Get()) m["bridgedev"] = "br0";
  else if (bridge_devices[2]->Get()) m["bridgedev"] = "br1";
  else if (bridge_devices[3]->Get()) m["bridgedev"] = "br2";
  else if (bridge_devices[0]->Get() && bridge_none) m["bridgedev"] = bridge_none;
  m["timeout"] = text_of(timeout);
  m["throttlemode"] = orvane::str_format("%i", throttle_mode->currentIndex());
  for (size_t i = 0; i < 4; ++i) m[throttle_keys[i]] = text_of(throttle_fields[i]);
  m["linkthresholdmode"] = orvane::str_format("%i", threshold_mode->currentIndex());
  for (size_t i = 0; i < 5; ++i) m[link_keys[i]] = text_of(link_fields[i]);
}
