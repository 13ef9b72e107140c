/*
 * Builds, loads and saves a scrolling page of advanced wireless settings. The constructor creates
 * the controls through pane_builder, which records one row per control and gives them their
 * positions once all exist. Plain settings are described by two field tables that load() and
 * save() both walk, so a key and its control are paired in one place. The channel list and the
 * three rate lists are handled between those tables, through option groups in which an empty list
 * means the master box. The radio's hardware profile decides which channels are offered and which
 * of the higher rates are accepted.
 */
#include "pages/e_config_advanced_wlan0_rf.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_common.h"
#include "pages/e_config_advanced_rem_frame.h"
#include "radio/hwprofile.h"

#include <QComboBox>

namespace {

// Height of a control; with STEP at 30 this leaves a gap of 5 between rows.
constexpr int ROW = 25;
constexpr int STEP = 30;
// The first index is the server, the second picks address, port or secret. radius_labels must keep
// the same order, since the constructor and fields_after_lists() use the same indexes for both.
constexpr const char* radius_keys[4][3] = {
    {"AUTHENTICATOR_RADIUS_SERVER1", "AUTHENTICATOR_RADIUS_PORT1", "AUTHENTICATOR_RADIUS_SECRET1"},
    {"AUTHENTICATOR_RADIUS_SERVER2", "AUTHENTICATOR_RADIUS_PORT2", "AUTHENTICATOR_RADIUS_SECRET2"},
    {"AUTHENTICATOR_RADIUS_ACCT_SERVER1", "AUTHENTICATOR_RADIUS_ACCT_PORT1", "AUTHENTICATOR_RADIUS_ACCT_SECRET1"},
    {"AUTHENTICATOR_RADIUS_ACCT_SERVER2", "AUTHENTICATOR_RADIUS_ACCT_PORT2", "AUTHENTICATOR_RADIUS_ACCT_SECRET2"}};
constexpr const char* radius_labels[4][3] = {
    {"RADIUS Authenticator Server 1:", "RADIUS Authenticator Port 1:", "RADIUS Authenticator Secret 1:"},
    {"RADIUS Authenticator Server 2:", "RADIUS Authenticator Port 2:", "RADIUS Authenticator Secret 2:"},
    {"RADIUS Account Server 1:", "RADIUS Account Port 1:", "RADIUS Account Secret 1:"},
    {"RADIUS Account Server 2:", "RADIUS Account Port 2:", "RADIUS Account Secret 2:"}};

// A missing radio or missing details gives a default-built profile, so callers can read its flags
// without a null check of their own.
orvane::hwprofile_t profile_of(const radio_t* radio) {
  if (!radio || !radio->details) return orvane::hwprofile_t();
  return orvane::hwprofile_t(radio->details->get_model_base(), radio->details->get_model_sub(), false);
}

// Gathers the separate flags into an array so that a rate number can index them. The range test
// comes first in the condition, so 16 or -1 gives false without reading outside the array.
bool has_mcs(const orvane::hwprofile_t& p, int m) {
  const bool flags[16] = {p.has_mcs_0,  p.has_mcs_1,  p.has_mcs_2,  p.has_mcs_3, p.has_mcs_4,  p.has_mcs_5,
                          p.has_mcs_6,  p.has_mcs_7,  p.has_mcs_8,  p.has_mcs_9, p.has_mcs_10, p.has_mcs_11,
                          p.has_mcs_12, p.has_mcs_13, p.has_mcs_14, p.has_mcs_15};
  return m >= 0 && m < 16 && flags[m];
}

// Builds the pane's controls in on-screen order and lays them out row by row.
class pane_builder {
  // Tells place() how to lay a row out and how far to move down after it. Consecutive item rows
  // share a line; the other placed kinds take a line each.
  enum class kind { label_row, master_row, yes_no, channel, item, unplaced };
  struct row {
    // Null for the kinds without a caption of their own, so place() may touch it only for
    // label_row and master_row.
    Upp::eStaticText* label;
    QWidget* ctrl;
    kind k;
    // This and group are read for item rows only; group selects the entry of item_widths.
    int per_row = 0;
    int group = 0;
  };
 public:
  pane_builder(QWidget* pane, std::vector<Upp::eStaticText*>& labels) : pane_(pane), labels_(labels) {}

  // The pane is the parent and deletes the label; the page's list only refers to it. Callers rely
  // on the new label being the last in that list.
  Upp::eStaticText* label(const char* text) {
    auto* l = new Upp::eStaticText(pane_);
    l->SetText(text);
    l->AlignCenter();
    labels_.push_back(l);
    return l;
  }
  template <class Edit>
  Edit* edit(const char* text) {
    // Must run before the row is recorded, because labels_.back() is then this control's own
    // caption.
    label(text);
    auto* e = new Edit(pane_);
    rows_.push_back({labels_.back(), e, kind::label_row});
    return e;
  }
  Upp::EditInt* number(const char* text, int min, int max) {
    auto* e = edit<Upp::EditInt>(text);
    e->MinMax(min, max);
    e->NotNull(false);
    return e;
  }
  Upp::EditInt* number(const char* text) {
    auto* e = edit<Upp::EditInt>(text);
    e->NotNull(false);
    return e;
  }
  QComboBox* list(const char* text, std::initializer_list<const char*> entries) {
    label(text);
    auto* c = new QComboBox(pane_);
    // Each text is stored as the item data too. That data is what load_fields() searches for and
    // save_fields() writes for an entry_key field.
    for (const char* e : entries) c->addItem(QString::fromUtf8(e), QString::fromUtf8(e));
    c->setCurrentIndex(0);
    rows_.push_back({labels_.back(), c, kind::label_row});
    return c;
  }
  // The text is only remembered here and set later by name_yes_no(), so that the constructor can
  // measure a box without text. Only the pointer is kept, so the text must outlive the builder, as
  // a literal does.
  Upp::eOption* yes_no(const char* text) {
    auto* o = new Upp::eOption(pane_);
    service_box_look(*o);
    yes_no_.push_back({o, text});
    rows_.push_back({nullptr, o, kind::yes_no});
    return o;
  }
  Upp::eOption* master(const char* caption, const char* text) {
    label(caption);
    auto* o = new Upp::eOption(pane_);
    o->SetLabel(text);
    rows_.push_back({labels_.back(), o, kind::master_row});
    return o;
  }
  // An item box of a rate group (0 legacy, 1 high throughput); `per_row` boxes share a row.
  Upp::eOption* item(const char* text, int group, int per_row, bool placed = true) {
    auto* o = new Upp::eOption(pane_);
    o->SetLabel(text);
    rows_.push_back({nullptr, o, placed ? kind::item : kind::unplaced, per_row, group});
    return o;
  }
  void channel(Upp::eOption* box) { rows_.push_back({nullptr, box, kind::channel}); }

  // Texts of the Yes/No boxes go on after the bare box was measured.
  void name_yes_no() {
    // Has to follow the measuring of box_w in the constructor; done earlier, the width would
    // include a text.
    for (auto& [box, text] : yes_no_) box->SetLabel(text);
  }

  // Places every row: labels at 10, values at 10 + label + 5, rows 30 apart from y 10.
  void place(int label_w, int value_w, int box_w, const std::array<int, 2>& item_widths) {
    // With a label width of 200, values start at x 215.
    const int vx = 10 + label_w + 5;
    int y = 10;
    int in_row = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const row& r = rows_[i];
      // Closes a line of item boxes that was left partly filled, so the next control does not land
      // on top of it. Twelve boxes by four and eight or sixteen by two fill their lines, so this
      // matters when a count or per_row changes.
      if (r.k != kind::item && in_row > 0) {
        y += STEP;
        in_row = 0;
      }
      switch (r.k) {
        case kind::label_row:
          Upp::place_ctrl(r.label, 0, 10, y, label_w, ROW);
          Upp::place_ctrl(r.ctrl, 0, vx, y, value_w, ROW);
          y += STEP;
          break;
        case kind::master_row: {
          Upp::place_ctrl(r.label, 0, 10, y, label_w, ROW);
          // A master above channel boxes takes their width so that they line up. A rate master, or
          // a channel master with no channels after it, is followed by another kind and is sized
          // to its own text.
          const bool channel_master = i + 1 < rows_.size() && rows_[i + 1].k == kind::channel;
          const int w = channel_master ? value_w : Upp::button_width(*r.ctrl, -1, 0);
          Upp::place_ctrl(r.ctrl, 0, vx, y, w, ROW);
          y += STEP;
          break;
        }
        case kind::yes_no:
          // Starts at the label column and spans it plus the bare box.
          Upp::place_ctrl(r.ctrl, 0, 10, y, label_w + box_w, ROW);
          y += STEP;
          break;
        case kind::channel:
          Upp::place_ctrl(r.ctrl, 0, vx, y, value_w, ROW);
          y += STEP;
          break;
        case kind::item: {
          const int w = item_widths[static_cast<size_t>(r.group)];
          // With w = 60 the fourth box of a line (in_row 3) starts at vx + 195.
          Upp::place_ctrl(r.ctrl, 0, vx + in_row * (w + 5), y, w, ROW);
          if (++in_row == r.per_row) {
            y += STEP;
            in_row = 0;
          }
          break;
        }
        case kind::unplaced:
          // Still a child, never seen: Qt would show an unplaced child at (0, 0, 100, 30).
          r.ctrl->setGeometry(QRect());
          break;
      }
    }
  }

 private:
  QWidget* pane_;
  std::vector<Upp::eStaticText*>& labels_;
  std::vector<row> rows_;
  std::vector<std::pair<Upp::eOption*, const char*>> yes_no_;
};

}  // namespace

// The order of the builder calls is the order on screen. Creation comes first, then the texts of
// the Yes/No boxes, the binding of the rate groups, the measuring and the placing, since widths
// and positions need the finished controls.
e_config_advanced_wlan0_rf::e_config_advanced_wlan0_rf(frm_network* n, radio_t* r, const std::string& page_name)
    : network(n), radio(r) {
  name = page_name;
  const orvane::hwprofile_t profile = profile_of(radio);
  const bool mimo = radio_is_mimo(radio);

  scroller = new page_scroller(this);
  pane = scroller->pane();

  pane_builder b(pane, labels);
  roam_threshold = b.number("Roam Threshold:", -100, -30);
  roam_interval = b.number("Roam Interval:");
  roam_backoff = b.yes_no("Roam Interval Backoff:");
  above_roam = b.yes_no("Above Threshold Roam:");
  roam_interval_long = b.number("Above Threashold Roam Interval:");
  probe_request = b.yes_no("Station Probe Request:");
  hysteresis = b.list("Roam Threshold Deviation:", {"1", "2", "3", "4", "5"});
  all_channels = b.master("Roaming Channels:", "All Channels");
  channel_group.set_master(all_channels);
  for (const orvane::hwprofile_frequency_t& f : profile.frequencies) {
    auto box = std::make_unique<Upp::eOption>(pane);
    // For example "6 (2437 MHz)".
    box->SetLabel(QString::fromStdString(orvane::str_format("%i (%i MHz)", f.channel, f.mhz)));
    channel_group.add(box.get());
    b.channel(box.get());
    // Pushed together with the box below, so the same index gives a channel and its box; load()
    // and save() depend on this.
    channel_numbers.push_back(f.channel);
    channel_boxes.push_back(std::move(box));
  }
  channel_group.bind();
  passive_scan = b.yes_no("Passive Scanning:");
  scan_ssid = b.yes_no("Scanning SSID:");
  allow_bridges = b.yes_no("Allow Station Bridges:");
  // Measured while the box still has no text.
  const int box_w = Upp::button_width(*allow_bridges, -1, 0);  // bare box and gap
  short_retries = b.number("Short Retries:", 0, 100);
  long_retries = b.number("Long Retries:", 0, 100);
  throttle_mode = b.list("Station Bridges Throttle Mode:", {"Off", "Input", "Output", "In/Out"});
  in_target = b.number("Station Bridges Throttle Input Target Rate:", 16, 2147483647);
  in_burst = b.number("Station Bridges Throttle Input Burst Rate:", 16, 2147483647);
  out_target = b.number("Station Bridges Throttle Output Target Rate:", 16, 2147483647);
  // Taken between two calls on purpose of position: labels.back() is now the caption of the output
  // target rate, and its width becomes that of the whole label column. A row added just above this
  // line would change the column.
  Upp::eStaticText* widest_label = labels.back();
  out_burst = b.number("Station Bridges Throttle Output Burst Rate:", 16, 2147483647);
  vendor_only = b.yes_no("Listen to vendor specified devices only:");
  rssi_all = b.yes_no("Use all Packets for RSSI:");
  rts = b.number("RTS (Request to send) Threshold:", 0, 2347);
  fragmentation = b.number("Wireless Packet Fragmentation Threshold:", 256, 2346);
  radius_accounting = b.yes_no("Radius Account Authentication:");
  identity = b.edit<Upp::EditString>("Unique Radius Identity:");
  ht_only = b.yes_no("High Throughput Rates Only:");
  allow_ht40 = b.yes_no("Force Allow 40Mhz:");
  basic_default = b.master("Beacon/Management Rates (20MHz BW):", "Use default rate set");
  for (size_t i = 0; i < basic_rates.size(); ++i) basic_rates[i] = b.item(legacy_labels[i], 0, 4);
  op_default = b.master("Standard Rates (20MHz BW):", "Use default rate set");
  for (size_t i = 0; i < op_rates.size(); ++i) op_rates[i] = b.item(legacy_labels[i], 0, 4);
  mcs_default = b.master("Highthroughput Rates (20MHz BW):", "Use default rate set");
  // All sixteen boxes are created even without MIMO, so that an index into mcs_rates and into the
  // group is still the MCS number. Boxes 8 to 15 are then left unplaced.
  for (size_t i = 0; i < mcs_rates.size(); ++i) mcs_rates[i] = b.item(mcs_labels[i], 1, 2, i < 8 || mimo);
  beacons = b.yes_no("Beacons:");
  probe_response = b.yes_no("Probe Response:");
  beacon_random = b.yes_no("Beacon Random Adjuster:");
  beacon_interval = b.number("Beacon Interval:", 1, 65535);
  dtim_interval = b.number("Beacon TIM(Traffic indication map) Interval:", 1, 255);
  for (size_t i = 0; i < 4; ++i) {
    radius_servers[i] = b.edit<Upp::EditIP>(radius_labels[i][0]);
    radius_servers[i]->SetKind(0);
    radius_ports[i] = b.number(radius_labels[i][1], 0, 65535);
    radius_secrets[i] = b.edit<Upp::EditString>(radius_labels[i][2]);
    radius_secrets[i]->Password();
  }
  b.name_yes_no();

  // Both legacy groups have the same twelve rates and are wired alike: master first, then the
  // items in legacy_labels order, then bind(). save() relies on that item order.
  for (auto [group, master, items] : {std::tuple{&basic_group, basic_default, basic_rates.data()},
                                      std::tuple{&op_group, op_default, op_rates.data()}}) {
    group->set_master(master);
    for (size_t i = 0; i < 12; ++i) group->add(items[i]);
    group->bind();
  }
  mcs_group.set_master(mcs_default);
  for (Upp::eOption* o : mcs_rates) mcs_group.add(o);
  mcs_group.bind();

  const int label_w = Upp::static_text_width(*widest_label, -1, 0);
  const int value_w = Upp::edit_ctrl_width(*roam_threshold, SERVICE_FIELD_SAMPLE, -1, 0);
  // One box of each rate group sets the width for its whole group: index 2 for the legacy rates,
  // index 14 for the MCS rates.
  b.place(label_w, value_w, box_w,
          {Upp::button_width(*basic_rates[2], -1, 0), Upp::button_width(*mcs_rates[14], -1, 0)});
  // Comes last, after the controls have their geometry.
  scroller->fit();
}

// The channel boxes go before the scroller deletes the pane's remaining children.
e_config_advanced_wlan0_rf::~e_config_advanced_wlan0_rf() = default;

namespace {

// Returns an empty text for a null radio, a missing active configuration or a failed read, and
// set_group() shows all of these as the default set. The tests run in this order so that a null
// radio is never used.
std::string read_list(radio_t* radio, const char* table, const char* column, const char* separator) {
  std::string text;
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE) || !radio->config.getlist(CFG_DB_ACTIVE, table, column, separator, text))
    text.clear();
  return text;
}

// Master and items clear; the master ticked for an empty list, else each item whose number is listed.
void set_group(option_group& g, const std::string& text, const char* separator,
               const std::function<void(int number)>& tick) {
  // Clearing first removes ticks from an earlier load, as the code below only ever sets boxes.
  g.clear_group();
  if (text.empty()) {
    g.master()->Set(1);
    return;
  }
  // "1,6,11" calls tick with 1, 6 and 11. The master is not ticked here, even if none of the
  // numbers has a box.
  for (const std::string& piece : orvane::str_split(text, separator, 0)) {
    int n = 0;
    if (page_decimal(piece, n)) tick(n);  // a piece without a number is skipped
  }
}

}  // namespace

// Settings handled before the channel and rate lists. The form must match the real type of the
// control, because load_fields() and save_fields() cast by it without a check. A new plain setting
// needs its control in the constructor and one entry here or in fields_after_lists().
std::vector<e_config_advanced_wlan0_rf::field> e_config_advanced_wlan0_rf::fields_before_lists() const {
  return {{field::text, roam_threshold, "wlan0_roam_threshold"},
          {field::text, roam_interval, "wlan0_roam_interval"},
          {field::text, roam_interval_long, "wlan0_roam_interval_long"},
          {field::box, roam_backoff, "wlan0_roam_interval_long_backoff"},
          {field::box, above_roam, "wlan0_roam_interval_long_on"},
          {field::box, scan_ssid, "wlan0_SCAN_SSID"},
          {field::box, passive_scan, "wlan0_PASSIVE_SCAN"},
          {field::box, probe_request, "wlan0_STA_PROBE_REQUEST"},
          {field::entry_key, hysteresis, "wlan0_roam_hysteresis"},
          {field::text, short_retries, "wlan0_max_retries_short"},
          {field::text, long_retries, "wlan0_max_retries_long"},
          {field::box, allow_bridges, "wlan0_wds_stations_enabled"},
          {field::entry_index, throttle_mode, "wlan0_wds_stations_throttlemode"},
          {field::text, in_target, "wlan0_wds_stations_in_throttletarget"},
          {field::text, in_burst, "wlan0_wds_stations_in_throttleceiling"},
          {field::text, out_target, "wlan0_wds_stations_out_throttletarget"},
          {field::text, out_burst, "wlan0_wds_stations_out_throttleceiling"},
          {field::box, vendor_only, "wlan0_KVOFILTER_ON"},
          {field::box, rssi_all, "wlan0_rssi_on_all"}};
}

// Same rules as fields_before_lists(), for the settings handled after the lists. Each of the four
// servers adds three entries, and its index must match the row in radius_keys.
std::vector<e_config_advanced_wlan0_rf::field> e_config_advanced_wlan0_rf::fields_after_lists() const {
  std::vector<field> out = {{field::text, rts, "wlan0_dot11RTSThreshold"},
                            {field::text, fragmentation, "wlan0_dot11FragmentationThreshold"},
                            {field::box, radius_accounting, "wlan0_RSN_AUTH_DOT1X_ACCT_ENABLE"},
                            {field::text, identity, "wlan0_RSN_AUTH_DOT1X_IDENTITY"},
                            {field::box, ht_only, "wlan0_ht_only_enabled"},
                            {field::box, beacons, "wlan0_beacons_enabled"},
                            {field::box, probe_response, "wlan0_probe_response_enabled"},
                            {field::box, beacon_random, "wlan0_AP_BCNRAND"},
                            {field::text, beacon_interval, "wlan0_AP_BCNINT"},
                            {field::text, dtim_interval, "wlan0_AP_DTIMINT"}};
  for (size_t i = 0; i < 4; ++i) {
    out.push_back({field::text, radius_servers[i], radius_keys[i][0]});
    out.push_back({field::text, radius_ports[i], radius_keys[i][1]});
    out.push_back({field::text, radius_secrets[i], radius_keys[i][2]});
  }
  return out;
}

void e_config_advanced_wlan0_rf::load_fields(const std::vector<field>& fields) {
  for (const field& f : fields) {
    const std::string value = page_read(radio, f.key);
    switch (f.form) {
      case field::text: pairs.show(*static_cast<QLineEdit*>(f.ctrl), value); break;
      // Only "true", in upper or lower case, ticks the box; an empty or other value clears it.
      case field::box: static_cast<Upp::eOption*>(f.ctrl)->Set(orvane::str_iequals(value, "true") ? 1 : 0); break;
      case field::entry_key: {
        // A value naming no entry leaves the current selection.
        auto* list = static_cast<QComboBox*>(f.ctrl);
        const int i = list->findData(QString::fromStdString(value));
        if (i >= 0) list->setCurrentIndex(i);
        break;
      }
      case field::entry_index: {
        auto* list = static_cast<QComboBox*>(f.ctrl);
        int m = 0;
        // "2" selects "Output" in the throttle list. A text that is no number, or an index such as
        // 4 beyond its four entries, leaves the selection as it was.
        if (page_decimal(value, m) && m >= 0 && m < list->count()) list->setCurrentIndex(m);
        break;
      }
    }
  }
}

// Counterpart of load_fields(): each form must be written in the shape that is read back there.
void e_config_advanced_wlan0_rf::save_fields(const std::vector<field>& fields, page_writer& w) const {
  for (const field& f : fields) {
    switch (f.form) {
      case field::text: w.set(f.key, pairs.bytes(*static_cast<const QLineEdit*>(f.ctrl))); break;
      case field::box: w.set(f.key, page_bool(static_cast<const Upp::eOption*>(f.ctrl)->Get() != 0)); break;
      case field::entry_key: {
        const auto* list = static_cast<const QComboBox*>(f.ctrl);
        // Without a selection the key gets an empty value.
        w.set(f.key, list->currentIndex() < 0 ? std::string() : list->currentData().toString().toStdString());
        break;
      }
      case field::entry_index:
        // Stores the position and not the text, so "In/Out" becomes "3" and reordering the entries
        // would change what saved values mean. No selection gives "-1", which load_fields()
        // ignores.
        w.set(f.key, orvane::str_format("%i", static_cast<const QComboBox*>(f.ctrl)->currentIndex()));
        break;
    }
  }
}

// Fills the controls from the radio's configuration. The profile is read anew, so the rate checks
// follow the model the radio has now and not the one the page was built for.
void e_config_advanced_wlan0_rf::load() {
  const orvane::hwprofile_t profile = profile_of(radio);
  load_fields(fields_before_lists());
  // Each channel box ticks by the channel it was made for, also if the model changed since.
  set_group(channel_group, read_list(radio, "wlan0_ChannelList", "chan", ","), ",", [&](int n) {
    for (size_t i = 0; i < channel_boxes.size(); ++i)
      if (channel_numbers[i] == n) channel_boxes[i]->Set(1);
  });
  const std::string basic = read_list(radio, "wlan0_AP_BASICRATES", "rate", " ");
  // Without 40 MHz support the box is left as it is, which has no effect on the saved value
  // because save() then writes false.
  if (profile.has_chan_width_40) allow_ht40->Set(page_read_true(radio, "wlan0_allow_ht40") ? 1 : 0);
  // Returns a function that ticks the box whose entry in legacy_values has the same text as the
  // number. It holds a reference to the array, so the array must outlive it; a number without a
  // match ticks nothing.
  auto legacy_tick = [](std::array<Upp::eOption*, 12>& boxes) {
    return [&boxes](int n) {
      for (size_t i = 0; i < boxes.size(); ++i)
        if (std::to_string(n) == legacy_values[i]) boxes[i]->Set(1);
    };
  };
  set_group(basic_group, basic, " ", legacy_tick(basic_rates));
  set_group(op_group, read_list(radio, "wlan0_OPRATES", "rate", " "), " ", legacy_tick(op_rates));
  // Rates 0 to 7 are accepted for each model, 8 to 15 only if the profile has them. Other numbers
  // fail both tests, which also keeps the index within the sixteen boxes.
  set_group(mcs_group, read_list(radio, "wlan0_AP_MCSINDEX", "rate", " "), " ", [&](int n) {
    if ((n >= 0 && n < 8) || has_mcs(profile, n)) mcs_rates[static_cast<size_t>(n)]->Set(1);
  });
  load_fields(fields_after_lists());
}

// Hands the values to the page_writer in the same order as load() reads them; the result of
// finish() is the result of the page.
bool e_config_advanced_wlan0_rf::save(std::string& errors) {
  const orvane::hwprofile_t profile = profile_of(radio);
  page_writer w(radio, this);
  // The master (the default set) ticked leaves the table without rows.
  auto rates = [&](const char* table, const option_group& g, const std::function<std::string(size_t)>& number) {
    std::string value;
    if (g.master()->Get() == 0)
      for (size_t i = 0; i < g.items().size(); ++i)
        if (g.items()[i]->Get() != 0) {
          const std::string n = number(i);
          if (!n.empty()) value += n + " ";
        }
    orvane::str_trim(value);
    w.list(table, "rate", value, " ");
  };
  save_fields(fields_before_lists(), w);
  // Forced to false when the profile has no 40 MHz width, whatever the box shows.
  w.set("wlan0_allow_ht40", page_bool(profile.has_chan_width_40 && allow_ht40->Get() != 0));
  {
    std::string channels;
    for (size_t i = 0; i < channel_boxes.size(); ++i)
      if (channel_boxes[i]->Get() != 0)
        channels += orvane::str_format(channels.empty() ? "%i" : ",%i", channel_numbers[i]);
    w.list("wlan0_ChannelList", "chan", channels, ",");
  }
  // The position in the group is the index into legacy_values, which is why the boxes are added in
  // that order.
  rates("wlan0_AP_BASICRATES", basic_group, [](size_t i) { return std::string(legacy_values[i]); });
  rates("wlan0_OPRATES", op_group, [](size_t i) { return std::string(legacy_values[i]); });
  // The position is the MCS number itself. A ticked rate above 7 that the profile lacks gives an
  // empty text and is skipped, matching the test in load().
  rates("wlan0_AP_MCSINDEX", mcs_group, [&](size_t i) {
    const int m = static_cast<int>(i);
    return m < 8 || has_mcs(profile, m) ? std::to_string(m) : std::string();
  });
  save_fields(fields_after_lists(), w);
  return w.finish(errors);
}
