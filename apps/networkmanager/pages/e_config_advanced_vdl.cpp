/*
 * Edits the link settings of one wireless device: rate sets, bridge, time-out, signal thresholds
 * and throttling. The constructor creates six panels and their controls, ties the boxes into
 * groups, and places everything from measured text widths. load clears the groups, ticks boxes
 * from the stored lists and then brings each "Dynamic" box in line with its group. save turns the
 * ticks back into lists, where an empty list stands for "Dynamic". What the radio supports, read
 * once in the constructor, decides which controls are visible and which stored values load
 * accepts.
 */
#include "pages/e_config_advanced_vdl.h"

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "model/radio.h"
#include "pages/e_config_advanced_rem_frame.h"

#include <QComboBox>


namespace {

// Stored value of each standard-rate box, in box order; 5.5 Mbps is "550" on this page.
constexpr const char* rate_values[] = {"10", "20", "550", "110", "60", "90", "120", "180", "240", "360", "480", "540"};
// Box indices in the order save writes them (ascending rate).
constexpr int rate_value_order[] = {0, 1, 2, 4, 5, 3, 6, 7, 8, 9, 10, 11};
// Ten digits, as many as the largest value 2147483647 has; used only to measure field widths.
constexpr const char* NUMBER_SAMPLE = "5555555555";
constexpr int ROW = 25;

// Stores the new label in the member that owns it; the returned pointer is only for use by the
// caller. make_box and make_list work the same way.
Upp::eStaticText* make_label(std::unique_ptr<Upp::eStaticText>& label, QWidget* parent, const char* text) {
  label = std::make_unique<Upp::eStaticText>(parent);
  label->SetText(text);
  return label.get();
}

Upp::eOption* make_box(std::unique_ptr<Upp::eOption>& box, QWidget* parent, const char* text) {
  box = std::make_unique<Upp::eOption>(parent);
  box->SetLabel(text);
  return box.get();
}

// chars has to fit the longest value in the range, sign included: 4 for -200 and 10 for
// 2147483647.
void make_number(std::unique_ptr<Upp::EditIntNotNull>& field, QWidget* parent, int min, int max, int chars) {
  field = std::make_unique<Upp::EditIntNotNull>(parent);
  field->MinMax(min, max);
  page_max_chars(*field, chars);
}

// Caption and item data are the same here, since this page stores a list's position and not its
// text.
QComboBox* make_list(std::unique_ptr<QComboBox>& list, QWidget* parent, std::initializer_list<const char*> entries) {
  list = std::make_unique<QComboBox>(parent);
  for (const char* e : entries) list->addItem(QString::fromUtf8(e), QString::fromUtf8(e));
  return list.get();
}

int box_width(const QWidget& w) { return Upp::button_width(w, -1, 0); }

// Boxes in a grid of the given columns from (x, y), each cell w wide, columns 5 apart.
template <size_t N>
void place_grid(std::array<std::unique_ptr<Upp::eOption>, N>& boxes, int columns, int x, int y, int w) {
  for (size_t i = 0; i < N; ++i) {
    // Fills row by row: with 4 columns, box 6 goes to column 2 of row 1, at x + 2 * (w + 5) and y
    // + 25.
    const int c = static_cast<int>(i) % columns, r = static_cast<int>(i) / columns;
    Upp::place_ctrl(boxes[i].get(), 0, x + c * (w + 5), y + r * ROW, w, ROW);
  }
}

// A label column L wide and a field column E wide from (x, y), rows 5 apart.
int place_field_row(QWidget* label, int L, QWidget* field, int E, int x, int y) {
  // The field starts 5 to the right of the label. The return value is the y of the next row, so a
  // row at 30 leads to 60, and callers chain the calls.
  const QRect l = Upp::place_ctrl(label, 0, x, y, L, ROW);
  Upp::place_ctrl(field, 0, l.x() + l.width() + 5, y, E, ROW);
  return y + ROW + 5;
}

// A mode naming no entry leaves the list's current selection.
void select_position(QComboBox& list, const std::string& stored) {
  // Text that is not a number, a negative number and one past the last entry are all ignored, so a
  // bad stored value cannot deselect the list.
  int pos = 0;
  if (page_decimal(stored, pos) && pos >= 0 && pos < list.count()) list.setCurrentIndex(pos);
}

// save puts a blank before each entry, so " 0 7" becomes "0 7"; an empty text stays empty.
std::string drop_leading_blank(std::string text) {
  orvane::str_regex_replace(text, "^ ", "", false);
  return text;
}

}  // namespace

// The order of the steps matters: panels before the controls they contain, controls before the
// groups, and all children placed before their panel is measured. Default states are set last.
e_config_advanced_vdl::e_config_advanced_vdl(frm_network* n, radio_t* r, const std::string& page_name,
                                             const std::string& dev)
    : network(n), radio(r) {
  name = page_name;
  device = dev;
  mimo = radio_is_mimo(radio);
  chan_width_40 = radio_has_chan_width_40(radio);

  // The panels are the parents of nearly all controls below, so they have to exist first.
  for (auto* p : {&std_panel, &ht_panel, &misc_panel, &dual_panel, &link_panel, &throttle_panel})
    *p = std::make_unique<QWidget>(this);

  make_label(std_caption, std_panel.get(), "Standard Rates (Mbps):");
  make_box(std_dynamic, std_panel.get(), "Dynamic");
  for (size_t i = 0; i < rates.size(); ++i) make_box(rates[i], std_panel.get(), rate_labels[i]);

  make_label(ht_caption, ht_panel.get(), "High Throughput Rates (Mbps):");
  make_box(ht_dynamic, ht_panel.get(), "Dynamic");
  for (size_t i = 0; i < ht_rates.size(); ++i) make_box(ht_rates[i], ht_panel.get(), ht_labels[i]);
  make_box(use_40, ht_panel.get(), "Use 40Mhz If allowed");

  make_label(misc_caption, misc_panel.get(), "Misc:");
  make_label(bridge_label, misc_panel.get(), "Bridge Device:");
  // Box 0 stands for no bridge and is stored as an empty text; load and save therefore compare
  // names from index 1 on.
  for (size_t i = 0; i < bridges.size(); ++i) make_box(bridges[i], misc_panel.get(), bridge_names[i])->SwitchImage(true);
  make_label(timeout_label, misc_panel.get(), "Timeout:");
  make_number(timeout, misc_panel.get(), 1, 2147483647, 10);
  make_box(batch_ack, misc_panel.get(), "Batch Acknowledge:");
  batch_ack->label_first = true;
  batch_ack->SetGap(5);

  make_label(dual_caption, dual_panel.get(), "Dual Stream Rates (Mbps):");
  for (size_t i = 0; i < dual_rates.size(); ++i) make_box(dual_rates[i], dual_panel.get(), dual_labels[i]);

  QWidget* lp = link_panel.get();
  make_label(link_caption, lp, "Link:");
  make_label(threshold_mode_label, lp, "Threshold Mode:");
  make_list(threshold_mode, lp, {"Off", "On"});
  make_label(up_signal_label, lp, "Up Signal Threshold:");
  make_number(up_signal, lp, -200, 0, 4);
  make_label(up_count_label, lp, "Up Packet Count:");
  make_number(up_count, lp, 0, 2147483647, 10);
  make_label(down_signal_label, lp, "Down Signal Threshold:");
  make_number(down_signal, lp, -200, 0, 4);
  make_label(down_count_label, lp, "Down Packet Count:");
  make_number(down_count, lp, 0, 2147483647, 10);
  make_label(max_loss_label, lp, "Max Packet Loss:");
  make_number(max_loss, lp, 0, 2147483647, 10);

  QWidget* tp = throttle_panel.get();
  make_label(throttle_caption, tp, "Throttling (Kbps):");
  make_label(throttle_mode_label, tp, "Throttle Mode:");
  make_list(throttle_mode, tp, {"Off", "Input", "Output", "In/Out"});
  make_label(in_target_label, tp, "Target Input Rate:");
  make_number(in_target, tp, 1, 2147483647, 10);
  make_label(in_burst_label, tp, "Burst Input Rate:");
  make_number(in_burst, tp, 1, 2147483647, 10);
  make_label(out_target_label, tp, "Target Output Rate:");
  make_number(out_target, tp, 1, 2147483647, 10);
  make_label(out_burst_label, tp, "Burst Output Rate:");
  make_number(out_burst, tp, 1, 2147483647, 10);

  make_box(enable, this, "Enable Vintro Direc Links");

  // The bridge boxes have no master box, unlike the two rate groups below, where "Dynamic" takes
  // that part.
  for (auto& b : bridges) bridge_group.add(b.get());
  bridge_group.bind();
  std_group.set_master(std_dynamic.get());
  for (auto& b : rates) std_group.add(b.get());
  std_group.bind();
  ht_group.set_master(ht_dynamic.get());
  for (auto& b : ht_rates) ht_group.add(b.get());
  // The dual-stream boxes join the same group as the high-throughput ones, so one "Dynamic" box
  // covers both panels, matching the single list they are stored in.
  for (auto& b : dual_rates) ht_group.add(b.get());
  ht_group.bind();

  // Standard rates: caption, "Dynamic" below it, then four columns of cells as wide as "5.5".
  {
    const QRect c = Upp::place_ctrl(std_caption.get(), 0, 5, 5, Upp::static_text_width(*std_caption, -1, 0), ROW);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 here and below: a
    // caption at 5 with height 25 ends at 29, and the next control starts at 30.
    const QRect d = Upp::place_ctrl(std_dynamic.get(), 0, 5, c.bottom() + 1, box_width(*std_dynamic), ROW);
    place_grid(rates, 4, 5, d.bottom() + 1, box_width(*rates[2]));
  }
  // High-throughput rates: three columns as wide as "19.5 / 21.7"; the 40 MHz box under "58.5 / 65".
  {
    const QRect c = Upp::place_ctrl(ht_caption.get(), 0, 10, 5, Upp::static_text_width(*ht_caption, -1, 0), ROW);
    const QRect d = Upp::place_ctrl(ht_dynamic.get(), 0, 10, c.bottom() + 1, box_width(*ht_dynamic), ROW);
    place_grid(ht_rates, 3, 10, d.bottom() + 1, box_width(*ht_rates[2]));
    // With three columns, index 6 is the first cell of the third row, so its left edge is also the
    // panel's left edge.
    const QRect last = ht_rates[6]->geometry();
    Upp::place_ctrl(use_40.get(), 0, last.x(), last.bottom() + 1, box_width(*use_40), ROW);
  }
  // Misc: the bridge row, the time-out and batch acknowledging.
  {
    const QRect c = Upp::place_ctrl(misc_caption.get(), 0, 5, 5, Upp::static_text_width(*misc_caption, -1, 0), ROW);
    const int B = Upp::static_text_width(*bridge_label, -1, 0);
    const QRect l = Upp::place_ctrl(bridge_label.get(), 0, 5, c.bottom() + 1, B, ROW);
    // right() is the last column inside the rectangle, so 1 leads past it and 10 is the gap
    // between the boxes.
    int x = l.right() + 1 + 10;
    for (auto& b : bridges) {
      const QRect r = Upp::place_ctrl(b.get(), 0, x, l.y(), box_width(*b), ROW);
      x = r.right() + 1 + 10;
    }
    const int y = place_field_row(timeout_label.get(), B, timeout.get(),
                                  Upp::edit_ctrl_width(*timeout, NUMBER_SAMPLE, -1, 0), 5, l.bottom() + 1 + 5);
    Upp::place_ctrl(batch_ack.get(), 0, 5, y, box_width(*batch_ack), ROW);
  }
  // Dual-stream rates: three columns as wide as "103 / 115.6".
  {
    const QRect c = Upp::place_ctrl(dual_caption.get(), 0, 10, 5, Upp::static_text_width(*dual_caption, -1, 0), ROW);
    place_grid(dual_rates, 3, 10, c.bottom() + 1, box_width(*dual_rates[5]));
  }
  // Link thresholds.
  {
    const QRect c = Upp::place_ctrl(link_caption.get(), 0, 5, 5, Upp::static_text_width(*link_caption, -1, 0), ROW);
    // One caption's width serves the whole label column, so a longer caption in this panel would
    // have to be measured here instead.
    const int L = Upp::static_text_width(*down_signal_label, -1, 0);
    const int E = Upp::edit_ctrl_width(*up_signal, NUMBER_SAMPLE, -1, 0);
    int y = place_field_row(threshold_mode_label.get(), L, threshold_mode.get(), E, 5, c.bottom() + 1);
    y = place_field_row(up_signal_label.get(), L, up_signal.get(), E, 5, y);
    y = place_field_row(up_count_label.get(), L, up_count.get(), E, 5, y);
    y = place_field_row(down_signal_label.get(), L, down_signal.get(), E, 5, y);
    y = place_field_row(down_count_label.get(), L, down_count.get(), E, 5, y);
    place_field_row(max_loss_label.get(), L, max_loss.get(), E, 5, y);
  }
  // Throttling.
  {
    const QRect c =
        Upp::place_ctrl(throttle_caption.get(), 0, 10, 5, Upp::static_text_width(*throttle_caption, -1, 0), ROW);
    const int L = Upp::static_text_width(*out_target_label, -1, 0);
    const int E = Upp::edit_ctrl_width(*in_target, NUMBER_SAMPLE, -1, 0);
    int y = place_field_row(throttle_mode_label.get(), L, throttle_mode.get(), E, 10, c.bottom() + 1);
    y = place_field_row(in_target_label.get(), L, in_target.get(), E, 10, y);
    y = place_field_row(in_burst_label.get(), L, in_burst.get(), E, 10, y);
    y = place_field_row(out_target_label.get(), L, out_target.get(), E, 10, y);
    place_field_row(out_burst_label.get(), L, out_burst.get(), E, 10, y);
  }
  // The page: two columns of panels under the enable box.
  {
    const QRect e = Upp::place_ctrl(enable.get(), 0, 0, 0, box_width(*enable), ROW);
    // Measures a panel by the children placed in it, so it may be called only after the blocks
    // above have run.
    auto extent = [](const std::unique_ptr<QWidget>& p) { return Upp::children_extent(p.get(), 0, 0, 0, 0); };
    // Each column is as wide as its widest panel, and the right column starts where the left one
    // ends.
    const int WL = std::max({extent(std_panel).width(), extent(misc_panel).width(), extent(link_panel).width()});
    const int WR = std::max({extent(ht_panel).width(), extent(dual_panel).width(), extent(throttle_panel).width()});
    int y = e.bottom() + 1 + 5;
    for (auto* p : {&std_panel, &misc_panel, &link_panel}) {
      const QRect r = Upp::place_ctrl(p->get(), 0, 0, y, WL, extent(*p).height());
      y = r.bottom() + 1;
    }
    // Back to the top for the right column, which is stacked independently of the left one.
    y = e.bottom() + 1 + 5;
    for (auto* p : {&ht_panel, &dual_panel, &throttle_panel}) {
      const QRect r = Upp::place_ctrl(p->get(), 0, WL, y, WR, extent(*p).height());
      y = r.bottom() + 1;
    }
  }
  // Hidden controls keep their places.
  dual_panel->setVisible(mimo);
  use_40->setVisible(chan_width_40);

  // Both rate groups start on "Dynamic", going through the same action as a click.
  std_dynamic->Action();
  ht_dynamic->Action();
  enable->Set(1);
  threshold_mode->setCurrentIndex(0);
  throttle_mode->setCurrentIndex(0);
  const QSize size = Upp::children_extent(this, std::max(0, std_panel->width()), 580, 10, 0);
  setGeometry(QRect(QPoint(0, 0), size));
}

e_config_advanced_vdl::~e_config_advanced_vdl() = default;

void e_config_advanced_vdl::load() {
  // Boxes are only ticked further down, never unticked one by one, so ticks from an earlier load
  // have to go first.
  std_group.clear_group();
  ht_group.clear_group();
  // Stays off on a radio without 40 MHz channels, because the stored value is read only when they
  // are supported; save then writes it as off.
  use_40->Set(0);
  batch_ack->Set(page_read_true(radio, key("_vdl_batchacks").c_str()) ? 1 : 0);
  const std::string bridge = page_read(radio, key("_vdl_bridgedev"));
  // An empty name selects box 0. A name that matches no box leaves the bridge selection as it was.
  if (bridge.empty()) {
    bridges[0]->Action();
  } else {
    for (size_t i = 1; i < bridges.size(); ++i)
      if (bridge == bridge_names[i]) bridges[i]->Action();
  }
  enable->Set(page_read_true(radio, key("_vdl_enabled")) ? 1 : 0);
  if (chan_width_40) use_40->Set(page_read_true(radio, key("_vdl_force40mhz")) ? 1 : 0);

  // Without a radio, an active configuration or a readable list the result is empty, which the
  // callers treat as "Dynamic".
  auto read_list = [&](const char* suffix) {
    std::string text;
    if (!radio || !radio->config.exists(CFG_DB_ACTIVE) ||
        !radio->config.getlist(CFG_DB_ACTIVE, key(suffix), "rate", " ", text))
      text.clear();
    return text;
  };
  const std::string ht = read_list("_vdl_htrates");
  if (ht.empty()) {
    ht_dynamic->Set(1);
  } else {
    for (const std::string& piece : orvane::str_split(ht, " ", 0)) {
      // Numbers 0 to 7 belong to the high-throughput boxes and 8 to 15 to the dual-stream ones, so
      // "9" ticks dual_rates[1]. The comparison is by text, so "07" matches nothing.
      for (int m = 0; m < 16; ++m) {
        if (piece != std::to_string(m)) continue;
        if (m < 8) ht_rates[static_cast<size_t>(m)]->Set(1);
        else if (mimo) dual_rates[static_cast<size_t>(m - 8)]->Set(1);
      }
    }
  }
  const std::string std_list = read_list("_vdl_rates");
  if (std_list.empty()) {
    std_dynamic->Set(1);
  } else {
    // Entries are matched by value, so their order in the stored list does not matter, and unknown
    // rates are skipped.
    for (const std::string& piece : orvane::str_split(std_list, " ", 0))
      for (size_t i = 0; i < rates.size(); ++i)
        if (piece == rate_values[i]) rates[i]->Set(1);
  }
  select_position(*throttle_mode, page_read(radio, key("_vdl_throttlemode")));
  pairs.show(*in_target, page_read(radio, key("_vdl_inthrottletarget")));
  pairs.show(*in_burst, page_read(radio, key("_vdl_inthrottleceiling")));
  pairs.show(*out_target, page_read(radio, key("_vdl_outthrottletarget")));
  pairs.show(*out_burst, page_read(radio, key("_vdl_outthrottleceiling")));
  pairs.show(*timeout, page_read(radio, key("_vdl_timeout")));
  select_position(*threshold_mode, page_read(radio, key("_vdl_linkthresholdmode")));
  pairs.show(*up_signal, page_read(radio, key("_vdl_linkupsignalthreshold")));
  pairs.show(*up_count, page_read(radio, key("_vdl_linkuppacketcount")));
  pairs.show(*down_signal, page_read(radio, key("_vdl_linkdownsignalthreshold")));
  pairs.show(*down_count, page_read(radio, key("_vdl_linkdownpacketcount")));
  pairs.show(*max_loss, page_read(radio, key("_vdl_linkmaxpacketlost")));
  // Has to follow the loops above: the boxes were set one at a time, and only now can each
  // "Dynamic" box be matched to its group.
  ht_group.sync_master();
  std_group.sync_master();
}

bool e_config_advanced_vdl::save(std::string& errors) {
  // Left empty when "Dynamic" is ticked, which is how load recognises it.
  std::string std_text;
  if (std_dynamic->Get() == 0)
    for (int i : rate_value_order)
      if (rates[static_cast<size_t>(i)]->Get() != 0) std_text += std::string(" ") + rate_values[i];
  std_text = drop_leading_blank(std_text);
  std::string ht_text;
  if (ht_dynamic->Get() == 0) {
    for (int m = 0; m < 16; ++m) {
      // Same split as in load. Ticking high-throughput boxes 0 and 7 and dual-stream box 1 gives
      // "0 7 9".
      const Upp::eOption& b = m < 8 ? *ht_rates[static_cast<size_t>(m)] : *dual_rates[static_cast<size_t>(m - 8)];
      if (b.Get() != 0) ht_text += " " + std::to_string(m);
    }
  }
  ht_text = drop_leading_blank(ht_text);
  // Stays empty when only box 0 is ticked, the value load turns back into that box.
  std::string bridge;
  for (size_t i = 1; i < bridges.size() && bridge.empty(); ++i)
    if (bridges[i]->Get() != 0) bridge = bridge_names[i];

  page_writer w(radio, this);
  // Entries are separated by one blank, the same separator load reads the lists with.
  auto list = [&](const char* suffix, const std::string& text) { w.list(key(suffix), "rate", text, " "); };
  // Stores the zero-based position, so "Output" in the throttle list is written as 2;
  // select_position reads it back. Reordering the entries of either list would change what stored
  // values mean.
  auto position = [](const QComboBox& l) { return orvane::str_format("%i", l.currentIndex()); };
  w.set(key("_vdl_batchacks"), page_bool(batch_ack->Get() != 0));
  list("_vdl_rates", std_text);
  w.set(key("_vdl_enabled"), page_bool(enable->Get() != 0));
  list("_vdl_htrates", ht_text);
  w.set(key("_vdl_force40mhz"), page_bool(use_40->Get() != 0));
  w.set(key("_vdl_bridgedev"), bridge);
  w.set(key("_vdl_timeout"), pairs.bytes(*timeout));
  w.set(key("_vdl_throttlemode"), position(*throttle_mode));
  w.set(key("_vdl_inthrottletarget"), pairs.bytes(*in_target));
  w.set(key("_vdl_inthrottleceiling"), pairs.bytes(*in_burst));
  w.set(key("_vdl_outthrottletarget"), pairs.bytes(*out_target));
  w.set(key("_vdl_outthrottleceiling"), pairs.bytes(*out_burst));
  w.set(key("_vdl_linkthresholdmode"), position(*threshold_mode));
  w.set(key("_vdl_linkupsignalthreshold"), pairs.bytes(*up_signal));
  w.set(key("_vdl_linkuppacketcount"), pairs.bytes(*up_count));
  w.set(key("_vdl_linkdownsignalthreshold"), pairs.bytes(*down_signal));
  w.set(key("_vdl_linkdownpacketcount"), pairs.bytes(*down_count));
  w.set(key("_vdl_linkmaxpacketlost"), pairs.bytes(*max_loss));
  // The outcome of the whole page comes from here, after all settings have been handed to the
  // writer.
  return w.finish(errors);
}
