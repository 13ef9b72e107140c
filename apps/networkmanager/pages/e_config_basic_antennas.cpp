/*
 * Drives two pages that each map a pair of exclusive options to stored keys. A click on an option
 * or on one of its clickable texts runs a handler, which ticks that option through the page's
 * option_group; load ends in the same handlers. The constructors set a default, which load
 * replaces with the stored state, and save writes the ticked option back through a page_writer.
 */
#include "pages/e_config_basic_antennas.h"

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"

namespace {

constexpr int OPTION_X = PAGE_MARGIN + 10;
// A switch is 20 pixels wide, so its text starts 4 pixels to the right of it.
constexpr int LABEL_X = OPTION_X + 24;

Upp::eStaticText* text_at(QWidget* parent, const char* text, int x, int y) {
  Upp::eStaticText* l = page_label(parent, text);
  Upp::place_ctrl(l, 0, x, y, Upp::static_text_width(*l, 0, 6), PAGE_ROW_HEIGHT);
  return l;
}

// A caption-less switch at (x, y) whose clickable labels run fn like the switch itself.
Upp::eOption* switch_at(QWidget* parent, int x, int y, std::function<void()> fn) {
  Upp::eOption* o = page_switch(parent);
  Upp::place_ctrl(o, 0, x, y, 20, PAGE_ROW_HEIGHT);
  o->WhenAction = std::move(fn);
  return o;
}

}  // namespace

e_config_basic_antennas::e_config_basic_antennas(frm_network* n, radio_t* r, const std::string& page_name,
                                                 const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  title.reset(text_at(this, "Antenna Mode Selection:", PAGE_MARGIN, PAGE_MARGIN));
  int y = PAGE_MARGIN + PAGE_ROW_STEP;
  single.reset(switch_at(this, OPTION_X, y, [this] { single_handler(); }));
  single_label.reset(text_at(this, "Single Antenna", LABEL_X, y));
  y += PAGE_ROW_STEP;
  dual.reset(switch_at(this, OPTION_X, y, [this] { dual_handler(); }));
  dual_label.reset(text_at(this, "Dual Antenna (Dual Polarity / MIMO)", LABEL_X, y));
  page_clickable(*single_label, [this] { single_handler(); });
  page_clickable(*dual_label, [this] { dual_handler(); });
  choice.add(single.get());
  choice.add(dual.get());
  // The default comes after both options have joined the group, because the handler ticks through
  // the group.
  single_handler();
}

e_config_basic_antennas::~e_config_basic_antennas() = default;

void e_config_basic_antennas::single_handler() { choice.tick_only(single.get()); }
void e_config_basic_antennas::dual_handler() { choice.tick_only(dual.get()); }

// Dual needs "0" in both keys. Any other pair, such as "0" and "1" or a missing key, shows as
// single, and a save then writes "1" to both.
void e_config_basic_antennas::load() {
  const std::string rx = page_read(radio, page_device_key(device, "dot11CurrentRxAntenna"));
  const std::string tx = page_read(radio, page_device_key(device, "dot11CurrentTxAntenna"));
  if (rx == "0" && tx == "0") dual_handler();
  else single_handler();
}

bool e_config_basic_antennas::save(std::string& errors) {
  page_writer w(radio, this);
  // Receive and transmit get the same value: "1" for single, "0" for dual, matching the test in
  // load. With neither option ticked both keys keep what they hold.
  const char* value = single->Get() ? "1" : dual->Get() ? "0" : nullptr;
  if (value) {
    w.set(page_device_key(device, "dot11CurrentRxAntenna"), value);
    w.set(page_device_key(device, "dot11CurrentTxAntenna"), value);
  }
  return w.finish(errors);
}

e_config_basic_rate_type::e_config_basic_rate_type(frm_network* n, radio_t* r, const std::string& page_name,
                                                   const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  title.reset(text_at(this, "Rate Type Selection:", PAGE_MARGIN, PAGE_MARGIN));
  int y = PAGE_MARGIN + PAGE_ROW_STEP;
  ht.reset(switch_at(this, OPTION_X, y, [this] { ht_handler(); }));
  ht_label.reset(text_at(this, "High Throughput Rates (Recommended)", LABEL_X, y));
  // The note starts 5 pixels inside the label's row to sit close under it; the two texts together
  // take the two row steps added below.
  ht_note.reset(text_at(this, "Requires WPA2 Encryption", LABEL_X, y + PAGE_ROW_HEIGHT - 5));
  y += 2 * PAGE_ROW_STEP;
  standard.reset(switch_at(this, OPTION_X, y, [this] { standard_handler(); }));
  standard_label.reset(text_at(this, "Standard Rates (Use with Legacy Stations)", LABEL_X, y));
  standard_note.reset(text_at(this, "Supports None/WEP/WPA/WPA2 Encryption", LABEL_X, y + PAGE_ROW_HEIGHT - 5));
  page_clickable(*ht_label, [this] { ht_handler(); });
  page_clickable(*ht_note, [this] { ht_handler(); });
  page_clickable(*standard_label, [this] { standard_handler(); });
  page_clickable(*standard_note, [this] { standard_handler(); });
  choice.add(ht.get());
  choice.add(standard.get());
  ht_handler();
}

// Like the antenna page's destructor, this needs the complete control types that are included
// here.
e_config_basic_rate_type::~e_config_basic_rate_type() = default;

void e_config_basic_rate_type::ht_handler() { choice.tick_only(ht.get()); }
void e_config_basic_rate_type::standard_handler() { choice.tick_only(standard.get()); }

// Whatever page_read_true does not accept as true selects the standard rates, so one option is
// ticked after each load.
void e_config_basic_rate_type::load() {
  if (page_read_true(radio, page_device_key(device, "ht_enabled"))) ht_handler();
  else standard_handler();
}

bool e_config_basic_rate_type::save(std::string& errors) {
  page_writer w(radio, this);
  // The high-throughput option alone decides the value; the state of the standard option is not
  // consulted.
  w.set(page_device_key(device, "ht_enabled"), page_bool(ht->Get() != 0));
  return w.finish(errors);
}
