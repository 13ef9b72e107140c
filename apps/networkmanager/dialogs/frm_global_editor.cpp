/*
 * Edits the SSID, channel width and channel of a network, offering only what the hardware profile
 * of the given model supports. setup parses the model, fills the width table from the profile and
 * then the channel list, whose content depends on the sub-model and the chosen width row. Choosing
 * another width rebuilds the list and tries to keep the channel. ok_action copies the controls
 * back into ssid, channel and channel_width, where the caller finds the result. Table rows are
 * filled from the top, so a row number does not stand for a fixed width.
 */
#include "dialogs/frm_global_editor.h"

#include <QSignalBlocker>

#include <cstdio>

#include "common/estring.h"
#include "controls/ebytes.h"
#include "controls/edraw.h"
#include "dialogs/dialog_util.h"
#include "pages/page_common.h"

namespace {

// 802.11n maximum rates with the short guard interval, MCS 0 to 15: (20 MHz, 40 MHz) in Mbps.
constexpr std::pair<double, double> mcs_rates[16] = {
    {7.2, 15},   {14.4, 30},  {21.7, 45},  {28.9, 60},  {43.3, 90},  {57.8, 120},  {65, 135},  {72.2, 150},
    {14.4, 30},  {28.9, 60},  {43.3, 90},  {57.8, 120}, {86.7, 180}, {115.6, 240}, {130, 270}, {144.4, 300}};

// These texts are markup without the leading byte that rich() adds; an ampersand starts a new
// line.
const char* const T_LOW =
    "[1[= Lowest bandwidth for enhanced transmission reliability in high interference environments.& [* No WiFi "
    "Access]]";
const char* const T_NARROW = "[1[= Narrow bandwidth for enhanced transmission reliability in high interference environments.]";
const char* const T_MID_NOWIFI =
    "[1[= Midrange bandwidth for higher speed but lower interference environments.&[* No WiFi Access]]";
const char* const T_MID = "[1[= Midrange bandwidth for higher speed but lower interference environments.]";
const char* const T_REC =
    "[1[= [* Recommended for most applications.]&Balanced bandwidth and high date rate requirements. Supports all "
    "WiFi client and security configurations.]";
const char* const T_ONLY = "[1[= This is the only option for this network type]";
const char* const T_WIDE = "[1[= Wide bandwidth for maximum data rates in low interference environments.]";
const char* const T_WIDE_WPA2 =
    "[1[= Wide bandwidth for maximum data rates. Limited outdoor use.&[* Only supports WPA2 (802.11i) "
    "PSK/Enterprise security.]]";
const char* const C_PROPRIETARY = "[1[= Proprietary]";
const char* const C_BGN = "[1[= 802.11bgn]";
const char* const C_AN = "[1[= 802.11an]";
const char* const C_NA = "[1[= N/A]";

// One cell set of the width table: rate format (null: the whole row "N/A"), compatibility, use.
struct row_texts_t {
  const char* rate;
  const char* compatibility;
  const char* use;
};

// The first four values are the column indexes of row_texts, so their order must match it.
// GROUP_NONE lies past the last column and must be ruled out before the table is read.
enum { GROUP_N, GROUP_A, GROUP_D, GROUP_P, GROUP_NONE };

int sub_model_group(const std::string& sub) {
  if (sub == "n" || sub == "n-lp" || sub == "n-mm") return GROUP_N;
  if (sub == "a" || sub == "a-lp") return GROUP_A;
  if (sub == "p" || sub == "p-lp") return GROUP_P;
  if (sub == "d") return GROUP_D;
  return GROUP_NONE;
}

// [width 5, 10, 20, 40][group N, A, D, P]
const row_texts_t row_texts[4][4] = {
    {{"[1[= 0.25 to %.1f Mbps]", C_PROPRIETARY, T_LOW},
     {"[1[= 1.5 to %.1f Mbps]", C_PROPRIETARY, T_LOW},
     {"[1[= 0.25 to %.1f Mbps]", C_PROPRIETARY, T_NARROW},
     {nullptr, nullptr, nullptr}},
    {{"[1[= 0.5 to %.1f Mbps]", C_PROPRIETARY, T_MID_NOWIFI},
     {"[1[= 3 to %.1f Mbps]", C_PROPRIETARY, T_MID_NOWIFI},
     {"[1[= 0.5 to %.1f Mbps]", C_PROPRIETARY, T_MID},
     {nullptr, nullptr, nullptr}},
    {{"[1[= 1 to %.1f Mbps]", C_BGN, T_REC},
     {"[1[= 6 to %.1f Mbps]", C_AN, T_REC},
     {"[1[= 1 to %.1f Mbps]", C_PROPRIETARY, T_WIDE},
     {"[1[= 1 to %.1f Mbps]", C_PROPRIETARY, T_ONLY}},
    {{"[1[= 1 to %.1f Mbps]", C_BGN, T_WIDE_WPA2},
     {"[1[= 6 to %.1f Mbps]", C_AN, T_WIDE_WPA2},
     {nullptr, nullptr, nullptr},
     {nullptr, nullptr, nullptr}},
};

std::string rich(const char* qtf) { return std::string("\x01") + qtf; }

void cell_frame(Upp::eStaticText& t) {
  t.AlignCenter();
  t.ShowBorder();
  t.border_color = QColor(160, 160, 160);
  t.border_width = 1;
}

}  // namespace

frm_global_editor::frm_global_editor() {
  setWindowTitle(QStringLiteral("Global Network Settings"));
  for (QWidget* p : {&panel_ssid, &panel_header, &panel_channel, &panel_buttons}) p->setParent(this);
  for (QWidget& p : panel_rows) p.setParent(this);

  ssid_label.setParent(&panel_ssid);
  ssid_label.SetText("SSID:");
  ssid_field.setParent(&panel_ssid);
  ssid_field.MaxChars(32);

  const char* const headers[4] = {"[1[= Channel&[= Width]", "[1[= Data Rate]", "[1[= WiFi / 802.11&[= Compatibility]",
                                  "[1[= Recommended Use]"};
  for (size_t i = 0; i < 4; ++i) {
    header_cells[i].setParent(&panel_header);
    header_cells[i].SetText(rich(headers[i]));
    cell_frame(header_cells[i]);
  }
  // Each entry points into width_options and cells, which belong to the dialog, so the pointers
  // hold as long as it lives. The width text stays empty until fill_rows gives the row a width.
  width_rows.resize(4);
  for (size_t r = 0; r < 4; ++r) {
    Upp::eOption& o = width_options[r];
    o.setParent(&panel_rows[r]);
    o.SwitchImage();
    // Capturing o by reference binds to the element of width_options, not to the loop's local
    // name, so the handler stays valid after the loop.
    o.WhenAction = [this, &o] { width_selected(o); };
    for (size_t c = 0; c < 4; ++c) cells[r][c].setParent(&panel_rows[r]);
    // The first cell frames the option and its label together.
    for (size_t c = 0; c < 4; ++c) cell_frame(cells[r][c]);
    width_rows[r] = width_row_t{&o, std::string(), &cells[r][0], &cells[r][1], &cells[r][2], &cells[r][3]};
  }

  // 900 MHz, 4.9 GHz, 5.8 GHz, 2.4 GHz.
  const int d_channels[4][2] = {{4, 2427}, {5, 2432}, {6, 2437}, {7, 2442}};
  // The key and the shown frequency differ by 1520: channel 4 has the key 2427 and reads "4 (907
  // MHz)". The order of all four groups matters, as fill_channels picks entries by index; these
  // are 0 to 3.
  for (const auto& c : d_channels)
    channel_choices.push_back({std::to_string(c[1]), orvane::str_format("%i (%s MHz)", c[0], std::to_string(c[1] - 1520).c_str())});
  // Entries 4 and 5. The channel number comes from the frequency: (4960 - 4000) / 5 = 192, and
  // 4980 gives 196.
  for (int key : {4960, 4980})
    channel_choices.push_back({std::to_string(key), orvane::str_format("%i (%s MHz)", (key - 4000) / 5, std::to_string(key).c_str())});
  // Entries 6 to 22, from channel 149 at 5745 MHz to channel 165 at 5825 MHz.
  for (int ch = 149; ch <= 165; ++ch) {
    const std::string key = std::to_string(5745 + 5 * (ch - 149));
    channel_choices.push_back({key, orvane::str_format("%i (%s MHz)", ch, key.c_str())});
  }
  // Entries 23 to 33, from channel 1 at 2412 MHz to channel 11 at 2462 MHz. Channels 4 to 7 repeat
  // the keys of entries 0 to 3, so the two groups must not be in the list together, or a search by
  // key would be ambiguous.
  for (int ch = 1; ch <= 11; ++ch) {
    const std::string key = std::to_string(2407 + 5 * ch);
    channel_choices.push_back({key, orvane::str_format("%i (%s MHz)", ch, key.c_str())});
  }

  channel_label.setParent(&panel_channel);
  channel_label.SetText("Channel:");
  channel_list.setParent(&panel_channel);
  nm_dialogs::button_init(btn_cancel, &panel_buttons, "Cancel");
  nm_dialogs::button_init(btn_ok, &panel_buttons, "OK");
  connect(&btn_cancel, &QPushButton::clicked, this, [this] { cancel_action(); });
  connect(&btn_ok, &QPushButton::clicked, this, [this] { ok_action(); });

  // Every row is as high as two lines of the table's small text.
  Upp::eStaticText sample;
  sample.SetText(rich("[1[= A&[= B]"));
  row_height_ = std::max(40, sample.GetMinSize().height() + 10);
  layout_panels();
}

frm_global_editor::~frm_global_editor() = default;

std::pair<double, double> frm_global_editor::max_rates(const orvane::hwprofile_t& p) {
  const bool flags[16] = {p.has_mcs_0,  p.has_mcs_1,  p.has_mcs_2,  p.has_mcs_3,  p.has_mcs_4,  p.has_mcs_5,
                          p.has_mcs_6,  p.has_mcs_7,  p.has_mcs_8,  p.has_mcs_9,  p.has_mcs_10, p.has_mcs_11,
                          p.has_mcs_12, p.has_mcs_13, p.has_mcs_14, p.has_mcs_15};
  // Searches from the top, so the highest supported MCS decides: index 15 gives 144.4 and 300,
  // index 7 gives 72.2 and 150. A profile without any flag gives zeros.
  for (int i = 15; i >= 0; --i)
    if (flags[i]) return mcs_rates[i];
  return {0, 0};
}

// The order of steps matters. The parsed model yields the profile, fill_rows needs the profile and
// assigns the width texts, the matching option must be set before fill_channels reads the options,
// and the channel can be selected only once the list is filled.
void frm_global_editor::setup(const std::string& model, const std::string& ssid_text, const std::string& channel_key,
                              const std::string& width) {
  ssid = ssid_text;
  channel = channel_key;
  channel_width = width;
  model_record.parse(model);
  hw_profile = orvane::hwprofile_t(model_record.model_base, model_record.model_sub, false);
  fill_rows();

  Upp::SetBytes(ssid_field, ssid);
  for (width_row_t& row : width_rows) {
    // Rows that have no width yet are skipped, so an empty width matches none of them.
    if (!row.width_text.empty() && row.width_text == width) {
      row.option->Set(1);
      break;
    }
  }
  fill_channels();
  select_channel_key(channel_key);
}

void frm_global_editor::fill_rows() {
  const auto [r20, r40] = max_rates(hw_profile);
  // The 5 and 10 MHz rates are a quarter and a half of the 20 MHz rate, while 40 MHz has its own:
  // with MCS 15 that makes 36.1, 72.2, 144.4 and 300.
  const double rate_values[4] = {r20 * 0.25, r20 * 0.5, r20, r40};
  const bool has_width[4] = {hw_profile.has_chan_width_5, hw_profile.has_chan_width_10, hw_profile.has_chan_width_20,
                             hw_profile.has_chan_width_40};
  const char* const widths[4] = {"5", "10", "20", "40"};
  const int group = sub_model_group(model_record.model_sub);

  used_rows_ = 0;
  for (int w = 0; w < 4; ++w) {
    if (!has_width[w]) continue;
    // Supported widths are packed without gaps: a profile with only 10 and 20 MHz puts them into
    // rows 0 and 1. From here w indexes the width tables and used_rows_ the rows on the window.
    width_row_t& row = width_rows[static_cast<size_t>(used_rows_++)];
    row.width_text = widths[w];
    row.label->SetText(std::string(widths[w]) + " MHz");
    // This group has no column in row_texts, so the lookup below must not be reached.
    if (group == GROUP_NONE) {
      if (w == 1) row.compatibility->SetText(rich(C_PROPRIETARY));
      continue;
    }
    const row_texts_t& t = row_texts[w][group];
    if (!t.rate) {
      // The label set above is overwritten too, but width_text keeps the number.
      for (Upp::eStaticText* c : {row.label, row.rate, row.compatibility, row.use}) c->SetText(rich(C_NA));
      continue;
    }
    std::string rate = orvane::str_format(t.rate, rate_values[w]);
    // Drops a zero decimal, so "300.0 Mbps" becomes "300 Mbps" while "36.1 Mbps" stays. The space
    // in the pattern ties the match to the end of a number.
    orvane::str_replace(rate, ".0 ", " ", 0);
    row.rate->SetText(rich(rate.c_str()));
    row.compatibility->SetText(rich(t.compatibility));
    row.use->SetText(rich(t.use));
  }
  layout_panels();
}

void frm_global_editor::select_channel_key(const std::string& key) {
  // findData gives -1 for a key the list does not hold, which clears the selection.
  channel_list.setCurrentIndex(channel_list.findData(QString::fromStdString(key)));
}

void frm_global_editor::fill_channels() {
  // Holds back the list's signals while its entries are replaced and the index passes through
  // temporary values.
  const QSignalBlocker quiet(channel_list);
  channel_list.clear();
  auto add = [this](size_t index) {
    const channel_choice_t& c = channel_choices[index];
    channel_list.addItem(QString::fromStdString(c.display_text), QString::fromStdString(c.frequency_key));
  };
  if (model_record.model_base != MODEL_ID_K63A) {
    std::fputs("no valid model\n", stdout);
    std::fflush(stdout);
  } else {
    const std::string& sub = model_record.model_sub;
    // This asks about the third table row, whatever width it holds. For sub-model "d" with 5, 10
    // and 20 MHz it is the 20 MHz row, and setting it removes the outer channels 4 and 7, leaving
    // 5 and 6.
    const bool third_set = width_options[2].Get() != 0;
    if (sub == "d") {
      if (!third_set) add(0);
      add(1);
      add(2);
      if (!third_set) add(3);
    } else if (sub == "p" || sub == "p-lp") {
      add(4);
      add(5);
    } else if (sub == "a" || sub == "a-lp") {
      for (size_t i = 6; i < 23; ++i) add(i);
    } else if (sub == "n" || sub == "n-lp" || sub == "n-mm") {
      for (size_t i = 23; i < 34; ++i) add(i);
    } else {
      std::fputs("no valid sub model\n", stdout);
      std::fflush(stdout);
    }
  }
  // A filled QComboBox selects its first entry; the list starts without a selection.
  channel_list.setCurrentIndex(-1);
  // The width of the drop-down is measured from the list, so a new content needs a new layout.
  layout_panels();
}

void frm_global_editor::width_selected(Upp::eOption& option) {
  // Clearing all options before setting the chosen one keeps them exclusive.
  for (Upp::eOption& o : width_options) o.Set(0);
  option.Set(1);
  // The key is remembered rather than the index, since a refill can shift entries: for "d",
  // channel 5 moves from index 1 to 0 when the third row is set. If the channel is gone from the
  // new list, nothing is selected.
  const int current = channel_list.currentIndex();
  const std::string remembered = current >= 0 ? channel_list.itemData(current).toString().toStdString() : std::string();
  fill_channels();
  if (current >= 0) select_channel_key(remembered);
}

void frm_global_editor::layout_panels() {
  // Column widths from the widest text a column holds.
  int cw[4] = {0, 90, 90, 0};
  for (size_t c = 0; c < 4; ++c) cw[c] = std::max(cw[c], header_cells[c].GetMinSize().width() + 10);
  const int option_w = width_options[0].CheckImageSize().width() + 10;
  for (size_t r = 0; r < 4; ++r) {
    // The option lies over the left end of a centred text, so its width is reserved on both sides
    // to keep them apart.
    cw[0] = std::max(cw[0], 2 * option_w + cells[r][0].GetMinSize().width() + 10);
    for (size_t c = 1; c < 4; ++c) cw[c] = std::max(cw[c], cells[r][c].GetMinSize().width() + 10);
  }
  const int table_w = cw[0] + cw[1] + cw[2] + cw[3];
  const int total_w = 10 + table_w + 10;

  const int lw = std::max(Upp::static_text_width(ssid_label, 0, 0), Upp::static_text_width(channel_label, 0, 0));
  int y = 0;
  panel_ssid.setGeometry(0, y, total_w, 40);
  ssid_label.setGeometry(10, 10, lw, 25);
  ssid_field.setGeometry(10 + lw + 5, 10, std::min(table_w - lw - 5, 260), 25);
  y += 40;

  const int header_h = header_cells[0].GetMinSize().height() + 10;
  panel_header.setGeometry(0, y, total_w, header_h);
  for (int c = 0, x = 10; c < 4; x += cw[c], ++c) header_cells[static_cast<size_t>(c)].setGeometry(x, 0, cw[c], header_h);
  y += header_h;

  for (size_t r = 0; r < 4; ++r) {
    QWidget& panel = panel_rows[r];
    const bool shown = static_cast<int>(r) < used_rows_;
    panel.setVisible(shown);
    panel.setGeometry(0, y, total_w, row_height_);
    cells[r][0].setGeometry(10, 0, cw[0], row_height_);
    width_options[r].setGeometry(12, 2, option_w, row_height_ - 4);
    // The cell got its parent after the option and would cover it, so the option is brought to the
    // front.
    width_options[r].raise();
    for (int c = 1, x = 10 + cw[0]; c < 4; x += cw[c], ++c)
      cells[r][static_cast<size_t>(c)].setGeometry(x, 0, cw[c], row_height_);
    // Hidden rows take no room: what follows moves up.
    if (shown) y += row_height_;
  }

  panel_channel.setGeometry(0, y, total_w, 40);
  channel_label.setGeometry(10, 10, lw, 25);
  channel_list.setGeometry(10 + lw + 5, 10, Upp::droplist_width(channel_list, 120, 0), 25);
  y += 40;

  const int bw = std::max(Upp::button_width(btn_cancel, 80, 0), Upp::button_width(btn_ok, 80, 0));
  panel_buttons.setGeometry(0, y, total_w, 40);
  btn_ok.setGeometry(total_w - 10 - bw, 5, bw, 25);
  btn_cancel.setGeometry(total_w - 10 - bw - 5 - bw, 5, bw, 25);
  y += 40;
  // Equal minimum and maximum fix the window size; both are set anew at each layout because the
  // number of shown rows can change.
  setMinimumSize(total_w, y);
  setMaximumSize(total_w, y);
  resize(total_w, y);
}

void frm_global_editor::ok_action() {
  // A given SSID the field still shows comes back as the bytes it was; an edit of it whose bytes
  // are not known is retyped first.
  if (page_unshown_prompt(*this)) return;
  cancelled = false;
  ssid = Upp::GetBytes(ssid_field).bytes;
  // With no channel selected, or no option set in the loop below, the value given to setup stays
  // in place.
  const int current = channel_list.currentIndex();
  if (current >= 0) channel = channel_list.itemData(current).toString().toStdString();
  for (const width_row_t& row : width_rows) {
    if (row.option->Get()) {
      channel_width = row.width_text;
      break;
    }
  }
  QDialog::done(QDialog::Accepted);
}

// Leaves ssid, channel and channel_width untouched, so edits still in the controls are not taken
// over.
void frm_global_editor::cancel_action() {
  cancelled = true;
  QDialog::done(QDialog::Rejected);
}

void frm_global_editor::reject() { QDialog::done(QDialog::Rejected); }
