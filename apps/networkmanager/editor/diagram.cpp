/*
 * Supplies the network diagram with its texts, geometry and painting. Radio details and the active
 * configuration become mode names, addresses and summary rows; link_draw_t::from_link gathers a
 * link's end points, peer reports and colours into one record for drawing. The status boxes at the
 * end paint themselves from their public fields and work out the hover look while painting. Apart
 * from those boxes and the link record, the functions keep no state between calls.
 */
#include "editor/diagram.h"

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "editor/canvas_box.h"
#include "model/peerlink.h"
#include "model/radio.h"
#include "radio/model_vocab.h"
#include "radio/rd_vocab.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <charconv>
#include <cmath>

namespace {

struct mode_name_t {
  const char* mode;
  const char* name;
  std::vector<std::string> lines;
};

// Built on first use and shared by both lookups, so a mode added here gets its full name and its
// wrapped label lines together.
const std::vector<mode_name_t>& mode_names() {
  static const std::vector<mode_name_t> names = {
      {"AP_BRIDGE", "AP Bridge", {"AP Bridge"}},
      {"AP_VDLINK", "Vintro Direct Link", {"Vintro", "Direct Link"}},
      {"AP_MASQ", "AP Masquerade", {"AP", "Masquerade"}},
      {"AP_ROUTE", "AP Router", {"AP Router"}},
      {"STA_BRIDGE", "Station Bridge", {"Station", "Bridge"}},
      {"STA_WIREPONT", "Wirepoint", {"Wire", "point"}},
      {"STA_MASQ", "Station Masquerade", {"Station", "Masquerade"}},
      {"STA_ROUTE", "Station Router", {"Station", "Router"}},
      {"ONDRALUX", "Ondralux(tm)", {"Ondralux", "(tm)"}},
      {"ETHONLY", "Ethernet Only", {"Ethernet", "Only"}},
  };
  return names;
}

// Reads leading digits and ignores what follows, so "20 MHz" gives 20. Empty text, a leading blank
// and a number too large for int give 0.
int int_of(const std::string& text) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  return r.ec == std::errc() ? v : 0;
}

}  // namespace

std::string mode_display_name(const std::string& mode) {
  for (const mode_name_t& m : mode_names())
    if (mode == m.mode) return m.name;
  // An unknown mode is shown under its raw name, whereas mode_label_lines returns no lines for it.
  return mode;
}

std::vector<std::string> mode_label_lines(const std::string& mode) {
  for (const mode_name_t& m : mode_names())
    if (mode == m.mode) return m.lines;
  return {};
}

// "T::" is followed by plain text and "H::" by hex bytes split by colons: "H::4e:65:74" gives
// "Net". Text with neither prefix gives an empty string.
std::string config_text_decode(const std::string& value) {
  if (orvane::str_starts_with(value, "T::")) return value.substr(3);
  if (!orvane::str_starts_with(value, "H::")) return {};
  std::string out;
  for (const std::string& piece : orvane::str_split(value.substr(3), ":", 0)) {
    unsigned v = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v, 16);
    // A piece that does not start with a hex digit is skipped, and of a longer number only the low
    // byte is kept, so "1FF" adds the byte FF.
    if (r.ec == std::errc() && r.ptr != piece.data()) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

namespace {

std::string ip_text(radio_t* radio, const std::string& mode, bool wireless) {
  if (!radio || !radio->config.exists(CFG_DB_ACTIVE)) return "N/A";
  // The key depends on the mode, which must be the raw configuration text and not the display
  // name. The wireless flag changes the key only for the routing and masquerading station modes;
  // for ONDRALUX and ETHONLY it leaves no key. A mode without a key, such as STA_WIREPONT, or
  // AP_VDLINK on older firmware, shows N/A.
  const char* key = nullptr;
  if (mode == "AP_BRIDGE" || mode == "STA_BRIDGE" || (mode == "AP_VDLINK" && radio->is_new_firmware()))
    key = "br0_IPADDR";
  else if (mode == "AP_MASQ" || mode == "AP_ROUTE")
    key = "br1_IPADDR";
  else if (mode == "STA_MASQ" || mode == "STA_ROUTE")
    key = wireless ? "wlan0_IPADDR" : "br1_IPADDR";
  else if (mode == "ONDRALUX" && !wireless)
    key = "eth0_IPADDR";
  else if (mode == "ETHONLY" && !wireless)
    key = radio->details && radio->details->get(RD_MODEL_BASE) == MODEL_ID_K63A ? "br0_IPADDR" : "eth0_IPADDR";
  return key ? radio_config_get(radio, key) : "N/A";
}

}  // namespace

std::string radio_wired_ip_text(radio_t* radio, const std::string& mode) { return ip_text(radio, mode, false); }
std::string radio_wireless_ip_text(radio_t* radio, const std::string& mode) { return ip_text(radio, mode, true); }

// Cohen-Sutherland clipping. The end points are changed in place, and on a false result they may
// already have been moved, so a caller should not draw them then.
bool clip_line_to_rect(const QRectF& rect, double& x0, double& y0, double& x1, double& y1) {
  const double left = rect.x(), right = rect.x() + rect.width(), top = rect.y(), bottom = rect.y() + rect.height();
  // One bit per side: 1 left, 2 right, 4 above, 8 below. Points exactly on the border count as
  // inside.
  auto code = [&](double x, double y) {
    int c = 0;
    if (x < left) c |= 1;
    else if (x > right) c |= 2;
    if (y < top) c |= 4;
    else if (y > bottom) c |= 8;
    return c;
  };
  int c0 = code(x0, y0), c1 = code(x1, y1);
  while ((c0 | c1) != 0) {
    // A shared bit means both ends lie beyond the same side, so no part of the line can cross the
    // rectangle.
    if (c0 & c1) return false;
    // At least one code is non-zero here, so the larger one belongs to an end that is outside.
    const int out = std::max(c0, c1);
    double x = 0, y = 0;
    // The other end lacks the bit being handled, so the two ends differ in that coordinate and the
    // division is never by zero. With a rectangle from 0 to 100 and a line from (-50, 0) to (50,
    // 100), the left case gives y = 0 + 100 * 50 / 100 = 50, and the start moves to (0, 50).
    if (out & 8) {
      x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
      y = bottom;
    } else if (out & 4) {
      x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
      y = top;
    } else if (out & 2) {
      y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
      x = right;
    } else {
      y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
      x = left;
    }
    // The moved end gets a new code, since a point brought to the top or bottom edge can still lie
    // left or right of the rectangle and need another pass.
    if (out == c1 && c1 >= c0) {
      x1 = x;
      y1 = y;
      c1 = code(x1, y1);
    } else {
      x0 = x;
      y0 = y;
      c0 = code(x0, y0);
    }
  }
  return true;
}

// Both radios must be non-null. The port offsets are taken from first and applied to second as
// well, so the two icons are expected to have their ports in the same places.
anchor_pair_t closest_anchor_pair(const radio_t* first, const radio_t* second) {
  const QPointF left_off = first->port_left.topLeft() + QPointF(first->port_left.width() / 2, first->port_left.height() / 2);
  const QPointF right_off =
      first->port_right.topLeft() + QPointF(first->port_right.width() / 2, first->port_right.height() / 2);
  const QPointF l1 = first->box.topLeft() + left_off, r1 = first->box.topLeft() + right_off;
  const QPointF l2 = second->box.topLeft() + left_off, r2 = second->box.topLeft() + right_off;
  const anchor_pair_t choices[] = {{l1, l2}, {r1, l2}, {l1, r2}, {r1, r2}};
  auto dist = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
  anchor_pair_t best = choices[0];
  double d = dist(best.p, best.q);
  // With ports at 0 and 100 and the second box 300 to the right, the distances are 300, 200, 400
  // and 300, so right to left wins. The strict comparison keeps the earlier choice on a tie.
  for (const anchor_pair_t& c : choices)
    if (dist(c.p, c.q) < d) {
      d = dist(c.p, c.q);
      best = c;
    }
  return best;
}

label_geometry_t label_geometry(QPoint p, QPoint q, int sx, int sy, int v) {
  // sx and sy are the scroll offsets, so results are in view pixels. 58 is about half of the label
  // width of 115 used in from_link, and v plays the same part for the height.
  const int left = std::min(p.x(), q.x()) - sx, top = std::min(p.y(), q.y()) - sy;
  const int dx = std::abs(q.x() - p.x()), dy = std::abs(q.y() - p.y());
  label_geometry_t g;
  g.middle = QPoint(left + dx / 2 - 58, top + dy / 2 - v);
  // end_a sits a quarter of the way from p to q and end_b three quarters, whichever way the line
  // runs. From (100, 100) to (300, 180), unscrolled and with v = 24, the middle label is at (142,
  // 116), end_a at (92, 96) and end_b at (192, 136).
  g.end_a = QPoint(q.x() > p.x() ? left + dx / 4 - 58 : left + 3 * (dx / 4) - 58,
                   q.y() > p.y() ? top + dy / 4 - v : top + 3 * (dy / 4) - v);
  g.end_b = QPoint(p.x() <= q.x() ? left + 3 * (dx / 4) - 58 : left + dx / 4 - 58,
                   p.y() > q.y() ? top + dy / 4 - v : top + 3 * (dy / 4) - v);
  return g;
}

namespace {

// The first record of the list whose MAC is one of the radio's addresses.
const orvane::peer_record_t* report_about(const std::vector<orvane::peer_record_t>& list, radio_t* radio) {
  std::vector<std::string> own;
  for (const std::string& key : {RD_MAC, RD_ETH0_MAC, RD_ETH1_MAC, RD_WLAN0_MAC, RD_WLAN1_MAC})
    own.push_back(radio->details ? radio->details->get(key) : MAGIC_NULL);
  for (const char* key : {"br0_HWADDR", "br1_HWADDR", "br2_HWADDR", "eth0_HWADDR", "eth1_HWADDR", "wlan0_HWADDR",
                          "wlan1_HWADDR"})
    own.push_back(radio_config_get(radio, key));
  // The order of the list decides when several records match. The result points into the list, so
  // it holds only while that list is unchanged.
  for (const orvane::peer_record_t& r : list) {
    const std::string m = orvane::mac_u64_to_text(r.mac, false);
    for (const std::string& o : own)
      if (orvane::str_iequals(m, o)) return &r;
  }
  return nullptr;
}

void end_from(link_end_t& end, const orvane::peer_record_t* r, int width) {
  // The width is set even without a report; the other fields then keep their defaults.
  end.channel_width = width;
  if (!r) return;
  end.kind = static_cast<int32_t>(r->list_type);
  end.rssi = r->rssi;
  end.connected = r->connected;
  end.state = r->state;
  // The report counts in tenths of a Mbps: 540 becomes 54.0.
  end.rate = static_cast<float>(r->rate / 10.0);
}

}  // namespace

link_draw_t link_draw_t::from_link(peerlink_t* link, int sx, int sy, bool monitoring, const QColor& color) {
  link_draw_t d;
  d.color = color;
  // Without both radios there is nothing to connect, so the record carries the colour and no end
  // points.
  if (!link || !link->radio1 || !link->radio2) return d;
  const anchor_pair_t a = closest_anchor_pair(link->radio1, link->radio2);
  d.x1 = static_cast<int32_t>(a.p.x() - sx);
  d.y1 = static_cast<int32_t>(a.p.y() - sy);
  d.x2 = static_cast<int32_t>(a.q.x() - sx);
  d.y2 = static_cast<int32_t>(a.q.y() - sy);
  d.width = 2;
  d.line = true;
  if (!monitoring) return d;
  const int width = int_of(link->radio1->details ? link->radio1->details->get(RD_RF_CHANNEL_WIDTH) : "");
  // Each end shows what the opposite radio reports about it: end a, at radio1, comes from radio2's
  // peer list. The channel width is taken from radio1 for both.
  end_from(d.a, report_about(link->radio2->peerinfo_kind4, link->radio1), width);
  end_from(d.b, report_about(link->radio1->peerinfo_kind4, link->radio2), width);
  const QPoint p(static_cast<int>(a.p.x()), static_cast<int>(a.p.y())), q(static_cast<int>(a.q.x()), static_cast<int>(a.q.y()));
  // The same place as the middle of label_geometry with v = 24, half of the label height of 49.
  d.middle_x = std::min(p.x(), q.x()) + std::abs(q.x() - p.x()) / 2 - sx - 58;
  d.middle_y = std::min(p.y(), q.y()) + std::abs(q.y() - p.y()) / 2 - sy - 24;
  d.label_width = 115;
  d.label_height = 49;
  d.label_border = 2;
  d.queue_label = d.end_a = d.end_b = true;
  // Has to follow both end_from calls, since it reads the states they fill in.
  d.apply_port_states(color);
  return d;
}

void link_draw_t::apply_port_states(const QColor& c) {
  color = c;
  dash.clear();
  // Both ends share one dash: a single end that is not forwarding (state 3) is enough to dash the
  // whole line. A state outside 0 to 4 changes neither the fill nor the dash. As the dash is
  // cleared first, the function can be called again after a state changes.
  auto apply = [this](link_end_t& end) {
    switch (end.state) {
      case 0:
        end.fill = QColor(255, 100, 100);
        dash = "4";
        break;
      case 1:
      case 2:
      case 4:
        end.fill = QColor(255, 200, 0);
        dash = "4";
        break;
      case 3:
        end.fill = QColor(200, 255, 200);
        break;
      default: break;
    }
  };
  apply(a);
  apply(b);
  if (forced_dash) dash = "4";
}

std::vector<std::string> link_label_lines(int kind, int rssi, int connected, int state, float rate, int channel_width) {
  std::vector<std::string> lines;
  lines.push_back(orvane::str_format("RSSI: %i dBm", rssi));
  // Narrow channels scale the reported rate down: 48 Mbps is shown as 24.0 at width 10 and as 6.0
  // at width 5. Other widths, including 0 for unknown, show it as reported.
  double shown = rate;
  if (channel_width == 5) shown = rate * 0.125;
  else if (channel_width == 10) shown = rate * 0.5;
  lines.push_back(orvane::str_format("RATE: %.1f Mbps", shown));
  // Kinds 4 and 6 have four lines and kind 1 has three; other kinds stop after the rate.
  if (kind == 4 || kind == 6) {
    lines.push_back(connected == 1 ? "CONNECTED: Y" : "CONNECTED: N");
    static const char* const states[] = {"DISABLED", "LISTENING", "LEARNING", "FORWARDING", "BLOCKING"};
    lines.push_back(state >= 0 && state <= 4 ? states[state] : "NA");
  } else if (kind == 1) {
    lines.push_back(connected == 1 ? "ASSOCIATED: Y" : "ASSOCIATED: N");
  }
  return lines;
}

void paint_link_label(QPainter& p, int x, int y, int kind, int rssi, int connected, int state, float rate,
                      int channel_width) {
  const QFont f = Upp::mono_font(12);
  const double h = QFontMetricsF(f).height();
  // The first line sits half a font height below the inset of 2, and later ones follow at a fixed
  // 11 pixels, whatever the font's own line height.
  const double x0 = x + 2.0, y0 = (y + 2.0) + h * 0.5;
  const std::vector<std::string> lines = link_label_lines(kind, rssi, connected, state, rate, channel_width);
  for (std::size_t i = 0; i < lines.size(); ++i) Upp::paint_text(p, x0, y0 + 11.0 * i, lines[i], f, QColor(0, 0, 0), 2);
}

void paint_cell_text(QPainter& p, const std::string& text, int x, int y, int cx, int cy, bool centre) {
  const QFont f = Upp::sans_font(13);
  const QFontMetrics fm(f);
  const QString t = QString::fromStdString(text);
  // Text that is not centred starts one letter F in from the left. Centred text 100 wide in a cell
  // of 340 starts at 120; text wider than the cell starts at its left edge instead of before it.
  int inset = fm.horizontalAdvance(QLatin1Char('F'));
  if (centre) {
    int sum = 0;
    for (QChar c : t) sum += fm.horizontalAdvance(c);
    inset = std::max(0, (cx - sum) / 2);
  }
  Upp::paint_text(p, x + inset, y + cy * 0.5 - 1.5, t, f, QColor(0, 0, 0), 2);
}

std::vector<std::pair<std::string, std::string>> radio_summary_rows(radio_t* radio) {
  // Stands in for missing details and must outlive the reference below, so it is a named local.
  const orvane::eradiodetails empty;
  const orvane::eradiodetails& d = radio && radio->details ? *radio->details : empty;
  std::string radio_id = d.get(RD_RADIO_ID), ssid = d.get(RD_RF_SSID), width = d.get(RD_RF_CHANNEL_WIDTH);
  std::string frequency = "N/A";
  if (d.get(RD_RF_FREQUENCY) != MAGIC_NULL) {
    frequency = orvane::eradiodetails::rf_frequency_text(d.get(RD_MODEL), d.get(RD_RF_FREQUENCY));
    // A frequency with no readable form for this model is shown as the raw value.
    if (frequency == MAGIC_NULL) frequency = d.get(RD_RF_FREQUENCY);
  }
  std::string mode = "N/A", wired = "N/A", wireless = "N/A";
  const std::string base = d.get(RD_MODEL_BASE);
  // For these three models the active configuration replaces what the details say, so edits not
  // yet sent to the radio show up in the summary. Other models keep the values from the details,
  // with N/A for mode and addresses.
  if (radio && radio->config.exists(CFG_DB_ACTIVE) && (base == MODEL_ID_K63A || base == MODEL_ID_K52 || base == MODEL_ID_K41E)) {
    mode = radio_config_get(radio, CFG_KEY_AVS_MODE);
    if (mode == MAGIC_NULL) mode = "N/A";
    radio_id = radio_config_get(radio, "ADMIN_NICKNAME");
    ssid = config_text_decode(radio_config_get(radio, "wlan0_SSID"));
    width = radio_config_get(radio, "wlan0_RFWIDTH");
    // A station keeps the frequency from its details; the wlan0_AP_CHANNEL setting is used for the
    // other modes.
    if (!orvane::str_starts_with(mode, "STA_"))
      frequency = orvane::eradiodetails::rf_frequency_text(d.get(RD_MODEL), radio_config_get(radio, "wlan0_AP_CHANNEL"));
    wired = radio_wired_ip_text(radio, mode);
    wireless = radio_wireless_ip_text(radio, mode);
    // Only now is the mode replaced by its display name: the two address lookups above compare the
    // raw text.
    mode = mode_display_name(mode);
  }
  std::vector<std::pair<std::string, std::string>> rows = {{"Serial Number:", d.get(RD_SERIAL)},
                                                           {"Software Version:", d.get(RD_VERSION)}};
  const std::string boot = d.get(RD_VERSION_BOOTLOADER);
  const std::size_t bracket = boot.find('(');
  // A boot loader text with a bracket takes two rows, the second without a name: "1.2 (abc)" gives
  // "1.2 " and "(abc)". The summary thus has 12 or 13 rows.
  if (bracket != std::string::npos) {
    rows.push_back({"Boot Loader:", boot.substr(0, bracket)});
    rows.push_back({"", boot.substr(bracket)});
  } else {
    rows.push_back({"Boot Loader:", boot});
  }
  rows.insert(rows.end(), {{"Model:", d.get(RD_MODEL_DISPLAY)},
                           {"Mode:", mode},
                           {"Radio ID:", radio_id},
                           {"SSID:", ssid},
                           {"Bandwidth:", width},
                           {"Frequency:", frequency},
                           {"Wired IP Address:", wired},
                           {"Wireless IP Address:", wireless},
                           {"WLAN MAC:", d.get(RD_WLAN0_MAC)}});
  return rows;
}

std::string snapshot_file_name(int year, int month, int day, int hour, int minute, int second) {
  // Zero padding makes the names sort by time. Two snapshots within the same second get the same
  // name.
  return orvane::str_format("networkconfig_%04d_%02d_%02d_%02d_%02d_%02d.png", year, month, day, hour, minute, second);
}

void radio_t::paint_summary_frame(QPainter& p, int x, int y) {
  // The frames stand to the right of the icon, hence the box width. The second rectangle is
  // painted after the first and so lies over it where they meet.
  const int bx = x + static_cast<int>(box.width());
  for (const auto& [rect, width] : {std::pair{summary_inner[0], summary_frames[2]}, std::pair{summary_inner[2], summary_frames[1]}})
    Upp::paint_rect(p, static_cast<int>(bx + rect.x()), static_cast<int>(y + rect.y()), static_cast<int>(rect.width()),
                    static_cast<int>(rect.height()), width, QColor(0, 0, 0), paper, false, "");
}

void radio_t::paint_summary(QPainter& p, int x, int y) {
  const QFont f = Upp::sans_font(12);
  const int m = summary_frames[3];
  const auto rows = radio_summary_rows(this);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Rows are 15 apart, so row 2 is at y + m + 44. Unlike in paint_summary_frame, x is used as
    // given and not moved by the box width.
    const double ry = y + m + 14 + 15.0 * static_cast<double>(k);
    if (!rows[k].first.empty()) Upp::paint_text(p, x + m + 94, ry, rows[k].first, f, QColor(0, 0, 0), 1);
    Upp::paint_text(p, x + m + 219, ry, rows[k].second, f, QColor(0, 0, 0), 1);
  }
}

void paint_push_button(QPainter& p, QRect button, int state, bool focus, const std::string& caption, const QFont& font,
                       const QImage& image) {
  QStyleOptionButton opt;
  opt.rect = button;
  opt.text = QString::fromStdString(caption);
  opt.state = QStyle::State_Enabled | (state == 2 ? QStyle::State_Sunken : QStyle::State_Raised);
  if (state == 1) opt.state |= QStyle::State_MouseOver;
  if (focus) opt.state |= QStyle::State_HasFocus;
  if (!image.isNull()) opt.icon = QIcon(QPixmap::fromImage(image));
  // The style measures the caption with these metrics, so they have to belong to the font set on
  // the painter below.
  opt.fontMetrics = QFontMetrics(font);
  p.save();
  p.setFont(font);
  QApplication::style()->drawControl(QStyle::CE_PushButton, &opt, &p);
  p.restore();
}

// ---------------------------------------------------------------- status boxes

namespace {

bool on_button(const canvas_box_t& b, QPoint m) {
  // Tests whether the mouse's whole pixel overlaps the button. A button at 155 with width 90 takes
  // x from 155 to 244, and one without width or height is never hit.
  return b.button_width > 0 && b.button_height > 0 && b.button_x < m.x() + 1 && m.x() < b.button_x + b.button_width &&
         b.button_y < m.y() + 1 && m.y() < b.button_y + b.button_height;
}

}  // namespace

void canvas_box_t::paint_button_label(QPainter& p, QRect button, int state, bool has_focus, const std::string& text,
                                      const QFont& font, const QImage& image) {
  paint_push_button(p, button, state, has_focus, text, font, image);
}

void canvas_box_t::paint(QPainter& p, QPoint mouse) {
  // Hover is worked out at each paint, but a pressed look (2) stays until cancel_hit resets it.
  if (button_look < 2) button_look = on_button(*this, mouse) ? 1 : 0;
  Upp::paint_3d_frame(p, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height),
                      QColor(128, 128, 128), QColor(0, 0, 255), true);
  const int tx = static_cast<int>(x + text_x), ty = static_cast<int>(y + text_y);
  Upp::paint_3d_frame(p, tx, ty, static_cast<int>(text_width), static_cast<int>(text_height), QColor(255, 255, 255),
                      QColor(255, 255, 255), false);
  // The bar covers the field from the left: a fraction of 0.5 fills 170 of 340. It is not limited
  // to the field, so fraction should stay at most 1. The text is painted afterwards to remain
  // readable over the bar.
  if (fraction > 0)
    Upp::paint_3d_frame(p, tx, ty, static_cast<int>(fraction * text_width), static_cast<int>(text_height),
                        QColor(255, 200, 0), QColor(255, 200, 0), false);
  paint_cell_text(p, text, tx, ty, static_cast<int>(text_width), static_cast<int>(text_height), true);
  const QRect button(QPoint(static_cast<int>(button_x), static_cast<int>(button_y)),
                     QPoint(static_cast<int>(button_x + button_width), static_cast<int>(button_y + button_height)));
  paint_button_label(p, button, button_look, focus, caption, QApplication::font(), button_image);
}

void progress_box_t::paint(QPainter& p, QPoint mouse) {
  // The base paints the box, first bar and button. With the default sizes the second bar takes y
  // 34 to 54 inside the box and the button starts at 62, so the two do not overlap.
  canvas_box_t::paint(p, mouse);
  const int tx = static_cast<int>(x + text2_x), ty = static_cast<int>(y + text2_y);
  Upp::paint_3d_frame(p, tx, ty, static_cast<int>(text2_width), static_cast<int>(text2_height), QColor(255, 255, 255),
                      QColor(255, 255, 255), true);
  if (fraction2 > 0)
    Upp::paint_3d_frame(p, tx, ty, static_cast<int>(fraction2 * text2_width), static_cast<int>(text2_height),
                        QColor(255, 200, 0), QColor(255, 200, 0), true);
  paint_cell_text(p, text2, tx, ty, static_cast<int>(text2_width), static_cast<int>(text2_height), true);
}

bool canvas_box_t::cancel_hit(QPoint mouse) {
  // Both fields are reset even when the release misses the button, so a press dragged off it does
  // not leave the pressed look behind.
  armed = false;
  button_look = 0;
  if (button_width <= 0 || button_height <= 0) return false;
  return on_button(*this, mouse);
}
