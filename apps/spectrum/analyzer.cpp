/*
 * Draws a spectrum sweep with its grid, channel plan, display line and two markers, and lets the
 * mouse hover over and drag the last three. SetTrace stores a sweep and folds it into the held
 * peaks; the setters change state and request a repaint, which renders the whole picture into an
 * image first. FreqToX, LevelToY and their inverses tie drawing and mouse handling to the same
 * scale. Painting is not read-only: it rebuilds last_channels and can move the markers onto the
 * trace, and MouseMove then measures distances to those stored positions.
 */
#include "analyzer.h"

#include "common/estring.h"
#include "controls/edraw.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace spectrum {

QColor rgba_set(int r, int g, int b, int a) { return QColor(r, g, b, a); }

namespace {
// Truncation toward zero that stays defined for values beyond int (a zero span, huge levels).
int to_int(double v) {
  // Converting NaN or an out-of-range double to int is undefined in C++, so these cases are
  // settled before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
  // have type int.
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
}  // namespace

eAnalyzer::eAnalyzer(QWidget* parent) : QWidget(parent) {
  background_color = rgba_set(0, 0, 0, 255);
  trace_color = rgba_set(99, 254, 99, 255);
  grid_color = rgba_set(99, 99, 99, 100);
  text_color = rgba_set(255, 255, 0, 255);
  highlight_color = rgba_set(255, 0, 0, 100);
  channel_boundary_color = rgba_set(255, 255, 0, 255);
  channel_text_color = rgba_set(255, 255, 255, 255);
  marker_color = rgba_set(255, 255, 0, 255);
  delta_color = rgba_set(255, 255, 0, 255);
  display_line_color = rgba_set(170, 170, 255, 100);
  label_font = Upp::sans_font(12);
  small_font = Upp::sans_font(11);
  // A trace value of -1 lies on the plot's bottom line and 1 on its top. The -300 in the peaks
  // means nothing held yet: it is far below the plot, so the first real value replaces it.
  trace.assign(static_cast<std::size_t>(sweep_bytes), -1.0);
  peak_trace.assign(static_cast<std::size_t>(sweep_bytes), -300.0);
  // Without tracking, Qt reports moves only while a button is down, and hovering would not
  // highlight anything.
  setMouseTracking(true);
  // Qt then skips erasing the background, which requires paintEvent to cover the whole widget. It
  // does, since Paint starts by filling the full area.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

eAnalyzer::~eAnalyzer() = default;

void eAnalyzer::SetSweepBytes(int bytes) {
  sweep_bytes = bytes;
  Reset();
}

void eAnalyzer::Reset() {
  // A negative size is treated as zero and gives empty traces.
  const auto n = static_cast<std::size_t>(std::max(sweep_bytes, 0));
  trace.assign(n, -1.0);
  peak_trace.assign(n, -300.0);
  update();
}

// Besides clearing the peaks, this leaves a flag that makes the next SetTrace keep its sweep out
// of them, so holding starts with the second sweep after a change. It does not repaint; the
// setters that call it do.
void eAnalyzer::ResetPeak() {
  peak_reset = true;
  std::fill(peak_trace.begin(), peak_trace.end(), -300.0);
}

// Copies count values, so the caller's buffer is free afterwards. The peaks grow to fit but never
// shrink here, which is why readers check both sizes.
void eAnalyzer::SetTrace(const double* values, int count) {
  count = std::max(count, 0);
  trace.assign(values, values + count);
  if (peak_trace.size() < static_cast<std::size_t>(count)) peak_trace.resize(static_cast<std::size_t>(count), -300.0);
  // With hold off the peaks are wiped on each sweep, so switching it on later starts fresh. With
  // hold on, a held -0.2 stays against -0.5 and rises to 0.1 when that arrives.
  if (peak_reset || !peak_hold_on) {
    peak_reset = false;
    std::fill(peak_trace.begin(), peak_trace.begin() + count, -300.0);
  } else {
    for (int i = 0; i < count; ++i)
      peak_trace[static_cast<std::size_t>(i)] = std::max(peak_trace[static_cast<std::size_t>(i)], trace[static_cast<std::size_t>(i)]);
  }
  update();
}

// A marker on the left edge or a delta on the right edge travels with the view; others keep their
// frequency unless that falls outside. With centre 2400 and span 100, moving to 2500 takes an edge
// marker from 2350 to 2450, and one at 2380 is also put at 2450, the new start.
void eAnalyzer::SetCenter(double c) {
  ResetPeak();
  const double dm = marker_freq - center;
  const double dd = delta_freq - center;
  // These edge tests need the old centre, so center must not be assigned before them.
  if (FreqToX(marker_freq) == plot_left()) marker_freq = c + dm;
  if (FreqToX(delta_freq) == plot_right()) delta_freq = c + dd;
  center = c;
  const int mx = FreqToX(marker_freq);
  if (mx < plot_left() || mx > plot_right()) marker_freq = StartFreq();
  const int dx = FreqToX(delta_freq);
  if (dx < plot_left() || dx > plot_right()) delta_freq = StopFreq();
  update();
}

void eAnalyzer::SetSpan(double s) {
  ResetPeak();
  span = s;
  update();
}

void eAnalyzer::SetRbw(double r) {
  ResetPeak();
  rbw = r;
  update();
}

void eAnalyzer::SetRef(double r) {
  ref_level = r;
  ResetPeak();
  update();
}

void eAnalyzer::SetExtAtten(double a) {
  ext_atten = a;
  SetDisplayLineLevel(display_line_level);
  SetMarkerLevel(marker_level);
  SetDeltaLevel(delta_level);
  update();
}

void eAnalyzer::SetDisplayLineLevel(double v) { display_line_level = v, update(); }
void eAnalyzer::SetMarkerLevel(double v) { marker_level = v, update(); }
void eAnalyzer::SetDeltaLevel(double v) { delta_level = v, update(); }
void eAnalyzer::SetMarkerFreq(double v) { marker_freq = v, update(); }
void eAnalyzer::SetDeltaFreq(double v) { delta_freq = v, update(); }
void eAnalyzer::SetShowChannels(bool on) { show_channels = on, update(); }
void eAnalyzer::SetShowFreqs(bool on) { show_freqs = on, update(); }
void eAnalyzer::SetDisplayLine(bool on) { display_line_on = on, update(); }
void eAnalyzer::SetShowMarker(bool on) { marker_on = on, update(); }
void eAnalyzer::SetShowDelta(bool on) { delta_on = on, update(); }
// Changes which trace is drawn and snapped to; the peaks themselves are not touched here.
void eAnalyzer::SetPeakHold(bool on) { peak_hold_on = on, update(); }

// With centre 2400 and span 100 the view starts at 2350, so 2375 lands a quarter of the way
// across. The result can lie outside the plot, and to_int absorbs the infinity or NaN of a zero
// span.
int eAnalyzer::FreqToX(double f) const {
  return to_int((f - (center - span / 2)) / span * (plot_right() - plot_left()) + plot_left());
}

// Index 0 is the start of the span and index size() its end. With 400 values over a span of 100,
// each index is worth 0.25, so index 100 is 25 above the start.
double eAnalyzer::IndexToFreq(double i) const {
  return span / static_cast<double>(trace.size()) * i + (center - span / 2);
}

double eAnalyzer::StartFreq() const { return IndexToFreq(0); }
double eAnalyzer::StopFreq() const { return IndexToFreq(static_cast<double>(trace.size())); }

// The plot covers ten divisions below ref_level. With a reference of 0, 10 dB per division, top 50
// and bottom 450, a level of -25 is 75 percent of the way up, at y 150.
int eAnalyzer::LevelToY(double l) const {
  const double range = 10 * db_per_div;
  return to_int(plot_bottom() - (l - (ref_level - range)) / range * (plot_bottom() - plot_top()));
}

// The inverse of LevelToY: on the same plot y 150 gives 0 - 100 / 400 * 100 = -25.
double eAnalyzer::YToLevel(double y) const {
  return ref_level - (y - plot_top()) / (plot_bottom() - plot_top()) * 10 * db_per_div;
}

// Levels at the widget's own top and bottom edges, not at those of the plot.
double eAnalyzer::TopLevel() const { return YToLevel(0); }
double eAnalyzer::BottomLevel() const { return YToLevel(height()); }

double eAnalyzer::Distance(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// On a plot from 50 to 450, -1 maps to 450, 0 to 250 and 1 to 50.
double eAnalyzer::trace_y(double v) const { return plot_bottom() + (v + 1) * (plot_top() - plot_bottom()) / 2; }

double eAnalyzer::step() const {
  const double n = static_cast<double>(trace.size());
  // n values have n - 1 gaps, so the last one falls on the right edge: 5 values over 400 pixels
  // are 100 apart. Fewer than two values would divide by zero or less.
  return n > 1 ? (plot_right() - plot_left()) / (n - 1) : 0.0;
}

// Finds the value at or just left of x in the trace being shown, then sets y and the level from
// it. With 100 pixels per value, an x 220 past the left edge uses index 2. An x outside the plot
// takes the nearest end, and without values both outputs stay unchanged.
void eAnalyzer::snap_level(int x, double& y, double& level) const {
  const int n = static_cast<int>(trace.size());
  if (n == 0) return;
  const double st = step();
  int idx = st > 0 ? to_int((x - plot_left()) / st) : 0;
  idx = std::clamp(idx, 0, n - 1);
  const std::vector<double>& src = peak_hold_on ? peak_trace : trace;
  const double v = static_cast<std::size_t>(idx) < src.size() ? src[static_cast<std::size_t>(idx)] : -1.0;
  y = trace_y(v);
  level = YToLevel(y);
}

void eAnalyzer::Paint(QPainter& p) {
  using orvane::str_format;
  const int w = width(), h = height();
  const int left = plot_left(), right = plot_right(), top = plot_top(), bottom = plot_bottom();
  p.fillRect(QRect(0, 0, w, h), background_color);

  // Trace.
  const std::vector<double>& src = peak_hold_on ? peak_trace : trace;
  const int n = static_cast<int>(std::min(trace.size(), src.size()));
  const double st = step();
  // The start value lies below even the -300 of an empty peak, so the first value always replaces
  // it.
  double best_first = -9999, best_last = -9999;
  int first_i = 0, last_i = 0;
  double first_y = bottom;
  p.save();
  // The bottom line belongs to the plot: a value of -1 is drawn on it.
  p.setClipRect(QRect(left, top, right - left, bottom - top + 1));
  for (int i = 0; i + 1 < n; ++i) {
    const double v0 = src[static_cast<std::size_t>(i)], v1 = src[static_cast<std::size_t>(i + 1)];
    const int x = to_int(left + i * st);
    const int y0 = to_int(trace_y(v0)), y1 = to_int(trace_y(v1));
    Upp::paint_line(p, x, y0, x + 1, y1, 1, trace_color, nullptr, true);
    // The strict test keeps the first index of the maximum and the >= below keeps the last. For
    // -0.5, 0.2, 0.2, 0.2, -0.7 these are 1 and 3, so peak_pos is 2, the middle of the flat top.
    if (v0 > best_first) {
      best_first = v0;
      first_i = i;
      first_y = y0;
    }
    if (v0 >= best_last) {
      best_last = v0;
      last_i = i;
    }
  }
  p.restore();
  const double peak_pos = first_i + (last_i - first_i) / 2.0;

  // Grid.
  for (int k = 0; k <= 10; ++k) {
    const int y = static_cast<int>(bottom + k * (top - bottom) / 10.0);
    Upp::paint_line(p, left, y, right, y, 1, grid_color, nullptr, true);
    const int x = static_cast<int>(left + k * (right - left) / 10.0);
    Upp::paint_line(p, x, bottom, x, top, 1, grid_color, nullptr, true);
  }

  // Channel plan.
  last_channels.assign(static_cast<std::size_t>(channel_count), channel_mark{});
  if (show_channels || show_freqs) {
    // Centred on the text's real width, between the channel's two lines (2 pixels wide each)
    // with a pixel clear of both; a text wider than that room gets a smaller font, down to
    // 6 pixels, and is left out when even that does not fit.
    auto label = [&](double x0, double x1, int y, const std::string& text, int shift) {
      const int room_left = to_int(x0) + 2, room_right = to_int(x1) - 2;  // [left, right)
      QFont font = small_font;
      int tw = Upp::text_width(font, text, 0, 0);
      for (int px = font.pixelSize() - 1; tw > room_right - room_left && px >= 6; --px) {
        font.setPixelSize(px);
        tw = Upp::text_width(font, text, 0, 0);
      }
      if (tw > room_right - room_left) return;
      // The clamp comes after the shift, so a shifted text still stays within its room. For lines
      // at 100 and 150 the room is 102 to 148, and a text 30 wide starts at 110.
      const int x = std::clamp(to_int(x0 + (x1 - x0) / 2 - tw / 2.0) + shift, room_left, room_right - tw);
      Upp::paint_text(p, x, y, text, font, channel_text_color, 1);
    };
    for (int x = left; x < right; ++x) {
      const double f = static_cast<double>(x - left) / (right - left) * span + (center - span / 2);
      for (int k = 0; k < channel_count; ++k) {
        channel_mark& m = last_channels[static_cast<std::size_t>(k)];
        const double c = plan_start + k * plan_step;
        // rbw is in kHz and frequencies are in MHz, so the division by 500 gives twice the
        // bandwidth: 100 kHz allows 0.2 MHz on either side. A pixel column rarely hits a boundary
        // exactly.
        const double tol = rbw / 500;
        const double lo = c - plan_step / 2, hi = c + plan_step / 2;
        if (m.lower_f == 0 && f >= lo - tol && f <= lo + tol) {
          m.lower_f = f;
          m.lower_x = x;
          Upp::paint_line(p, x, bottom - 2, x, top + 2, 2, channel_boundary_color, nullptr, true);
        }
        if (m.upper_f == 0 && f >= hi - tol && f <= hi + tol) {
          m.upper_f = f;
          m.upper_x = x;
          Upp::paint_line(p, x, bottom - 2, x, top + 2, 2, channel_boundary_color, nullptr, true);
        }
        // Waits for both boundaries, so a channel cut off by the plot's edge gets no text.
        if (m.label == 0 && m.lower_f != 0 && m.upper_f != 0) {
          m.label = f;
          // hh moves down 14 pixels per text. With both options on they sit at top + 12, + 26 and
          // + 40; with frequencies alone the single text takes the first place.
          int hh = 10;
          if (show_channels) {
            label(m.lower_x, m.upper_x, top + 2 + hh, "Chan", 0);
            hh += 14;
            label(m.lower_x, m.upper_x, top + 2 + hh, str_format("%d", k + 1), 0);
            hh += 14;
          }
          if (show_freqs) {
            label(m.lower_x, m.upper_x, top + 2 + hh, str_format("%.1f", c), 1);
            hh += 14;
          }
        }
      }
    }
  }

  // Scale texts.
  auto text = [&](int x, int y, const std::string& t, const QColor& c) { Upp::paint_text(p, x, y, t, label_font, c, 1); };
  text(left - 50, top - 10, str_format("REF  %3.1f", ref_level - ext_atten), text_color);
  text(left + 100, top - 10, "10 dB /", text_color);
  text(left + 200, top - 10, "ATTEN 0 dB", text_color);
  text(left - 50, bottom + 20, str_format("CENTER  %3.4f MHz", center), text_color);
  text(left + 150, bottom + 20, str_format("SPAN  %3.3f MHz", span), text_color);
  text(left + 150, bottom + 40, str_format("RBW  %3.2f KHz", rbw), text_color);
  if (ext_atten != 0) text(left - 50, bottom + 40, str_format("OFFSET  %3.1f dB", ext_atten), text_color);

  // Display line.
  if (display_line_on) {
    const int y = LevelToY(display_line_level);
    Upp::paint_line(p, left, y, right, y, 2, line_highlighted ? highlight_color : display_line_color, nullptr, true);
    text(right + 5, y, str_format("DL %3.1f dB", display_line_level), text_color);
  }

  // Marker.
  if (marker_on) {
    int x = FreqToX(marker_freq);
    double y = LevelToY(marker_level);
    if (peak_marker_on) {
      // The truncated middle of the flat top gives the frequency, and the level is read back from
      // the drawn y, so it is as fine as one pixel.
      marker_freq = IndexToFreq(to_int(peak_pos));
      marker_level = YToLevel(first_y);
    }
    // Snapping rewrites marker_level on each paint, which lets the marker ride up and down with
    // new sweeps.
    if (snap_on) snap_level(x, y, marker_level);
    text(right - 200, top - 30, str_format("MKR %4.4f MHz, %3.1f dB", marker_freq, marker_level - ext_atten), text_color);
    const QColor c = marker_highlighted ? highlight_color : marker_color;
    const int yi = to_int(y);
    Upp::paint_line(p, x - 10, yi - 10, x, yi, 2, c, nullptr, true);
    text(x - 10 - Upp::text_width(label_font, "MRK", -1, 0) - 1, yi - 10 - 1, "MRK", c);
  }

  // Delta marker.
  if (delta_on) {
    const int x = FreqToX(delta_freq);
    double y = LevelToY(delta_level);
    if (snap_on) snap_level(x, y, delta_level);
    // Shows differences from the marker, so the offset cancels out: a marker at 2400 and -40 with
    // a delta at 2410 and -55 reads 10.0000 MHz, -15.0 dB. It must follow the marker block, which
    // may just have changed both marker values.
    text(right - 200, top - 10,
         str_format("DLT %4.4f MHz, %3.1f dB", delta_freq - marker_freq,
                    (delta_level - ext_atten) - (marker_level - ext_atten)),
         text_color);
    const QColor c = delta_highlighted ? highlight_color : delta_color;
    const int yi = to_int(y);
    Upp::paint_line(p, x, yi, x + 10, yi - 10, 2, c, nullptr, true);
    text(x + 10 + 1, yi - 10 - 1, "DLT", c);
  }
}

QImage eAnalyzer::render() {
  // A zero-sized QImage is null and cannot be painted on, hence at least one pixel each way.
  QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  Paint(p);
  p.end();
  return img;
}

void eAnalyzer::paintEvent(QPaintEvent*) {
  const QImage img = render();
  QPainter p(this);
  p.drawImage(0, 0, img);
}

void eAnalyzer::MouseMove(QPoint pt) {
  const int left = plot_left(), right = plot_right(), top = plot_top(), bottom = plot_bottom();
  const double fx = static_cast<double>(pt.x() - left) / (right - left);
  const double fy = static_cast<double>(pt.y() - top) / (bottom - top);
  cursor_level = ref_level - fy * 10 * db_per_div;
  cursor_freq = fx * span + (center - span / 2);
  const int yl = LevelToY(display_line_level);
  // Both coordinates carry the vertical offset, so the distance is that offset times the square
  // root of 2. The limit of 10 below therefore reaches 7 pixels (9.9) but not 8 (11.3).
  const double dl = Distance(pt.y(), pt.y(), yl, yl);
  const double dm = Distance(pt.x(), pt.y(), FreqToX(marker_freq), LevelToY(marker_level));
  const double dd = Distance(pt.x(), pt.y(), FreqToX(delta_freq), LevelToY(delta_level));
  double best = DBL_MAX;
  if (dl < best && dl <= 10) best = dl;
  // A marker that follows the peak cannot be grabbed, so it does not compete for the nearest item.
  if (!peak_marker_on && dm < best && dm <= 20) best = dm;
  if (dd < best && dd <= 20) best = dd;
  // Qt keeps sending moves outside the widget while the button is held, so a dragged item is
  // stopped at the plot's edges.
  auto clamp_level = [&]() {
    const int y = LevelToY(cursor_level);
    if (y < top) return YToLevel(top);
    if (y > bottom) return YToLevel(bottom);
    return cursor_level;
  };
  auto clamp_freq = [&]() {
    const int x = FreqToX(cursor_freq);
    if (x < left) return StartFreq();
    if (x > right) return StopFreq();
    return cursor_freq;
  };
  if (captured_) {
    // The item is chosen on a move, not on the press, and stays chosen once dragging is set, even
    // if the pointer outruns it. If nothing was in reach, the next move tries again. On equal
    // distances the later test wins, so delta goes before marker and marker before line.
    if (!dragging) {
      if (display_line_on && best == dl) selection = id_line;
      if (!peak_marker_on && marker_on && best == dm) selection = id_marker;
      if (delta_on && best == dd) selection = id_delta;
    }
    if (selection == id_line) {
      display_line_level = clamp_level();
      dragging = true;
    } else if (selection == id_marker) {
      marker_freq = clamp_freq();
      // With snapping on, the level is left to snap_level at the next paint, and the drag changes
      // just the frequency.
      if (!snap_on) marker_level = clamp_level();
      dragging = true;
    } else if (selection == id_delta) {
      delta_freq = clamp_freq();
      if (!snap_on) delta_level = clamp_level();
      dragging = true;
    }
    update();
    return;
  }
  int hovered = 0;
  if (display_line_on && best == dl) hovered = id_line;
  if (marker_on && best == dm) hovered = id_marker;
  if (delta_on && best == dd) hovered = id_delta;
  // Old highlights are cleared before a new one is set, so at most one item is lit. Moves with the
  // button down return earlier and leave the highlight as it was.
  if (line_highlighted || marker_highlighted || delta_highlighted) {
    line_highlighted = marker_highlighted = delta_highlighted = false;
    update();
  }
  if (hovered != 0) {
    (hovered == id_line ? line_highlighted : hovered == id_marker ? marker_highlighted : delta_highlighted) = true;
    update();
  }
}

// Starts with no selection, so a press without a move changes no level or frequency.
void eAnalyzer::LeftDown(QPoint) {
  selection = 0;
  captured_ = true;
  update();
}

// Needs no repaint, as Paint reads none of these three fields.
void eAnalyzer::LeftUp(QPoint) {
  captured_ = false;
  selection = 0;
  dragging = false;
}

void eAnalyzer::mouseMoveEvent(QMouseEvent* e) { MouseMove(e->position().toPoint()); }
void eAnalyzer::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) LeftDown(e->position().toPoint());
}
void eAnalyzer::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) LeftUp(e->position().toPoint());
}

}  // namespace spectrum
