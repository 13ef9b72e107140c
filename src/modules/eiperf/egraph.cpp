/*
 * Collects bandwidth samples per stream and draws them as a line graph that finds its own value
 * scale. AddSample files a value under its key, updates the running totals and the y range and
 * asks for a repaint; paintEvent then goes through Paint and image to plot, which draws into an
 * off-screen picture. plot settles the vertical scale first, because the value labels it yields
 * set the left margin and with it the horizontal steps. The vectors series, sums, counts, averages
 * and last_values share one index per stream, handed out by key_index, so they must grow and be
 * cleared together.
 */
#include "modules/eiperf/egraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/estring.h"
#include "controls/edraw.h"

namespace Upp {

namespace {
// Stands for "no maximum yet": a sample above it replaces it through the plain v > y_max test,
// with no separate flag for the first one.
constexpr double kLowest = -std::numeric_limits<double>::max();

bool whole(double v) { return std::floor(v) == v; }

// The value-step search of the axis; false when none is found (too few pixels, a range below 1,
// or no step within the bound of the search).
bool value_scale(double range, double height, double min_tick_pixels, int* ticks, double* top_out) {
  // One tick is given up so the labels keep room: a height of 320 with 16 pixels per tick allows
  // 320 / 16 - 1 = 19 ticks.
  const double max_ticks_d = std::floor(height / min_tick_pixels - 1);
  if (!std::isfinite(range) || !(max_ticks_d >= 1) || std::floor(range) < 1) return false;
  const int max_ticks = max_ticks_d > 1e6 ? 1000000 : static_cast<int>(max_ticks_d);
  double p = 1;
  // Steps are tried from small to large, so the first that fits gives the densest grid. The loop
  // also ends once p overflows to infinity, which isnormal rejects.
  for (int decade = 0; decade < 400 && std::isnormal(p); ++decade, p *= 10) {
    for (double m : {0.25, 0.5, 0.75, 1.0}) {
      const double step = m * p;
      const double r = std::fmod(range, step);
      // The range is rounded up to a multiple of the step. With range 100 and at most 19 ticks,
      // step 5 gives 20 ticks and fails; step 7.5 leaves a remainder of 2.5, so top becomes 105
      // and 14 ticks fit.
      const double top = r == 0 ? range : range + (step - r);
      const double t = std::floor(top / step);
      const double step100 = std::floor(step * 100);
      // The last test compares in hundredths, the precision of the value labels, so that the top
      // lies on a whole number of steps: for 105 and 7.5, 10500 is divisible by 750.
      if (t <= max_ticks && t >= 1 && step100 > 0 && std::fmod(std::floor(top * 100), step100) == 0) {
        *ticks = static_cast<int>(t);
        *top_out = top;
        return true;
      }
    }
  }
  return false;
}
}  // namespace

eGraph::eGraph(QWidget* parent) : QWidget(parent), y_max(kLowest) {
  palette = {QColor(0xD2, 0x32, 0x32), QColor(0xF1, 0xC4, 0x0F), QColor(0x34, 0x98, 0xDB), QColor(0xFF, 0x00, 0xFF),
             QColor(0xF0, 0xF0, 0xF0), QColor(0xF5, 0xB0, 0x41), QColor(0xAE, 0xB6, 0xBF), QColor(0xFF, 0xAF, 0xAF),
             QColor(0x00, 0xFF, 0xFF), QColor(0x2E, 0xCC, 0x71)};
  title_font = sans_font(24);
  value_title_font = sans_font(14);
  value_label_font = sans_font(10);
  time_title_font = sans_font(14);
  time_label_font = sans_font(10);
  Clear();
}

eGraph::~eGraph() = default;

// Forgets the streams, so the next key seen gets index 0 and the first colour again. y_max
// survives when hold_max is set; y_min is left as it is.
void eGraph::Clear() {
  last_key = -1;
  key_index.clear();
  series.clear();
  counts.clear();
  sums.clear();
  averages.clear();
  last_values.clear();
  if (!hold_max) y_max = kLowest;
  update();
}

// Widens the range for one stored value; AddSample calls it for every value still kept after a
// limit was reset.
void eGraph::bound(double v) {
  if (!hold_min && auto_min && v < y_min) y_min = v - y_margin;
  if (!hold_max && auto_max && v > y_max) y_max = v + y_margin;
}

void eGraph::AddSample(int key, double value) {
  // A sample that is not a number would poison the scale and the title.
  if (!std::isfinite(value)) return;
  // A new key gets the next free index, and each per-stream vector gains one entry in the same
  // step, which keeps that index valid in all of them.
  auto found = key_index.find(key);
  if (found == key_index.end()) {
    found = key_index.emplace(key, static_cast<int>(series.size())).first;
    series.emplace_back();
    sums.push_back(0);
    counts.push_back(0);
    averages.push_back(0);
    last_values.push_back(0);
  }
  const std::size_t i = static_cast<std::size_t>(found->second);
  last_key = key;
  current_index = found->second;
  series[i].push_back(value);
  sums[i] += value;
  counts[i] += 1;
  // The average covers the samples since the last Clear, not just those in the window: sums and
  // counts are untouched when old values are dropped below.
  averages[i] = sums[i] / counts[i];
  last_values[i] = value;
  if (static_cast<double>(series[i].size()) > window) series[i].erase(series[i].begin());
  if (!hold_min) {
    if (reset_min)
      y_min = std::numeric_limits<double>::max();
    else if (auto_min && value < y_min)
      y_min = value - y_margin;
  }
  if (!hold_max) {
    if (reset_max)
      y_max = kLowest;
    else if (auto_max && value > y_max)
      y_max = value + y_margin;
  }
  // After a reset the limit holds its starting value, so the range is rebuilt from what the window
  // still contains. This lets the scale shrink again once a peak has left it.
  if (reset_max || reset_min)
    for (const auto& s : series)
      for (double v : s) bound(v);
  update();
}

QColor eGraph::series_colour(int index) const {
  if (palette.empty()) return QColor(255, 255, 255);
  const int n = static_cast<int>(palette.size());
  const int k = fixed_colour >= 0 ? fixed_colour : index + colour_offset;
  // The double remainder keeps the index in range for negative values too: with 10 colours, -1 %
  // 10 is -1, and (-1 + 10) % 10 gives 9.
  return palette[static_cast<std::size_t>(((k % n) + n) % n)];
}

void eGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

void eGraph::Paint(QPainter& draw) {
  const QImage img = image(width(), height());
  draw.drawImage(0, 0, img);
}

QImage eGraph::image(int cx, int cy) {
  // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
  QImage img(std::max(cx, 1), std::max(cy, 1), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  plot(p, cx, cy);
  p.end();
  return img;
}

void eGraph::plot(QPainter& d, int cx, int cy) {
  d.fillRect(0, 0, cx, cy, background);
  const double top = margin_top;
  const double H = cy - margin_top - margin_bottom;

  // 3. Value scale (it depends on the height only).
  const double range = std::fabs(y_max - y_min);
  double scale_top = 0;
  ticks = 0;
  value_step = tick_pixels = 0;
  if (H > 0 && value_scale(range, H, min_tick_pixels, &ticks, &scale_top)) {
    // Half a tick stays free above the top label. With H 320 and 14 ticks, a tick is (320 - 320 /
    // 28) / 14, about 22 pixels, so the top tick sits about 309 pixels above the base.
    tick_pixels = (H - H / (2.0 * ticks)) / ticks;
    value_step = scale_top / ticks;
  } else {
    ticks = 0;
  }
  drawn_value_labels.clear();
  if (ticks) {
    bool fractional = false;
    // One fractional value switches all labels to two decimals, so the axis doesn't mix "5" with
    // "7.50".
    for (int i = 0; i <= ticks; ++i) fractional = fractional || !whole(y_min + value_step * i);
    for (int i = 0; i <= ticks; ++i) {
      const double v = y_min + value_step * i;
      drawn_value_labels.push_back(fractional ? orvane::str_format("%.02f", v)
                                              : orvane::str_format("%i", static_cast<int>(v)));
    }
  }
  // The left margin grows until the rotated axis title and the widest value label sit side by
  // side, a title offset apart.
  double widest = 0;
  for (const std::string& label : drawn_value_labels)
    widest = std::max(widest, static_cast<double>(text_width(value_label_font, label, 0, 0)));
  const double title_right = value_title_offset + QFontMetricsF(value_title_font).height();
  plot_left = std::max(margin_left, std::ceil(title_right + value_title_offset + widest - value_label_x_offset));
  const double left = plot_left;
  const double W = cx - left - margin_right;
  // A window of n samples has n - 1 gaps, so the first and last sample land on the plot's edges; a
  // count of 1 or less would divide by zero or go negative, hence the fallback to W.
  const double sample_step = window > 1 ? W / (window - 1) : W;
  const double grid_step = grid_count > 1 ? W / (grid_count - 1) : W;
  const double label_step = label_count > 1 ? W / (label_count - 1) : W;
  auto y_of = [&](double v) {
    if (ticks) return top + H - tick_pixels * (v - y_min) / value_step;
    // No scale (no sample yet, or a range below 1): the range's span over the plot height.
    const double span = std::isfinite(range) && range > 0 ? range : 1.0;
    return top + H - (H * 0.9) * (v - y_min) / span;
  };

  // 4. Title.
  double s1 = 0, s2 = 0;
  // Without average_title the title adds up the streams: latest values of 400 and 600 show 1000.
  // With it they show 500.
  for (double v : last_values) s1 += v;
  for (double v : averages) s2 += v;
  if (average_title && !series.empty()) {
    s1 /= static_cast<double>(series.size());
    s2 /= static_cast<double>(series.size());
  }
  const std::string title = fixed_title ? title_format
                                        : orvane::str_format(title_format.c_str(), direction_text.c_str(), s1, s2,
                                                             unit_text.c_str());
  drawn_title = title;
  const double title_w = text_width(title_font, title, 0, 0);
  paint_text(d, left + (W - title_w) / 2, title_offset, title, title_font, title_colour, 0);

  // 5. Value labels and grid.
  if (ticks) {
    for (int i = 0; i <= ticks; ++i) {
      const double v = y_min + value_step * i;
      const std::string& label = drawn_value_labels[static_cast<std::size_t>(i)];
      const double y = y_of(v);
      const double w = text_width(value_label_font, label, 0, 0);
      paint_text(d, left + value_label_x_offset - w, y + value_label_y_offset, label, value_label_font,
                 value_label_colour, 2);
      // Tick 0 gets a label but no grid line, since the frame's lower edge already runs there.
      if (i >= 1)
        paint_line(d, static_cast<int>(left), static_cast<int>(y), static_cast<int>(left + W), static_cast<int>(y),
                   value_grid_width, value_grid_colour, value_grid_dash.c_str(), true);
    }
  }

  // 6. Value-axis title, reading upwards.
  {
    const std::string vt = orvane::str_format(value_title_format.c_str(), unit_text.c_str());
    const double w = text_width(value_title_font, vt, 0, 0);
    d.save();
    // The origin moves half the text width below the plot's middle because the rotated text, at
    // 4.71 radians or nearly 270 degrees, runs upwards from it and so ends up centred.
    d.translate(value_title_offset, top + H / 2 + w / 2);
    d.rotate(4.71 * 180.0 / M_PI);
    paint_text(d, 0, 0, vt, value_title_font, value_title_colour, 0);
    d.restore();
  }

  // 7. Time labels.
  unsigned n = 0;
  for (unsigned c : counts) n = std::max(n, c);
  drawn_time_labels.clear();
  {
    bool all_whole = true;
    // Labels count samples and end at the newest of the longest stream: after 12 samples with
    // window 10 they run from 3 to 12. Before the window has filled they start at zero or below;
    // window is a double, so the unsigned n doesn't wrap.
    for (int i = 0; i < static_cast<int>(label_count); ++i) all_whole = all_whole && whole(n - window + i + 1);
    for (int i = 0; i < static_cast<int>(label_count); ++i) {
      const double v = n - window + i + 1;
      const std::string label = all_whole ? orvane::str_format("%i", static_cast<int>(v)) : orvane::str_format("%.01f", v);
      drawn_time_labels.push_back(label);
      const double w = text_width(time_label_font, label, 0, 0);
      paint_text(d, left + label_step * i - w / 2, top + H - time_label_offset, label, time_label_font,
                 time_label_colour, 0);
    }
  }

  // 8. Time grid.
  for (int i = 1; i <= static_cast<int>(grid_count) - 1; ++i) {
    const int x = static_cast<int>(left + grid_step * i);
    paint_line(d, x, static_cast<int>(top), x, static_cast<int>(top + H), time_grid_width, time_grid_colour,
               time_grid_dash.c_str(), true);
  }

  // 9. Time-axis title.
  {
    const double w = text_width(time_title_font, time_title, 0, 0);
    paint_text(d, (cx - w) / 2, top + H + time_title_offset, time_title, time_title_font, time_title_colour, 0);
  }

  // 10. Series, clipped to the plot area inside its frame.
  d.save();
  d.setClipRect(QRectF(left + frame_width, top + frame_width, W - 2 * frame_width, H - 2 * frame_width));
  drawn_points.clear();
  for (std::size_t s = 0; s < series.size(); ++s) {
    const QColor colour = series_colour(static_cast<int>(s));
    const std::vector<double>& v = series[s];
    // The window is applied again here, since it may have been made smaller after the samples were
    // stored and AddSample drops one value at a time.
    const std::size_t count = std::min<std::size_t>(v.size(), static_cast<std::size_t>(std::max(0.0, window)));
    const std::size_t first = v.size() - count;
    std::vector<QPointF> pts;
    for (std::size_t k = 0; k < count; ++k) {
      // In mode 1 the newest sample sits on the right edge and older ones move left; otherwise the
      // oldest shown starts at the left edge.
      const double x = x_mode == 1 ? left + W - sample_step * static_cast<double>(count - 1 - k)
                                   : left + sample_step * static_cast<double>(k);
      pts.emplace_back(x, y_of(v[first + k]));
    }
    drawn_points.push_back(pts);
    for (std::size_t k = 1; k < pts.size(); ++k)
      paint_line(d, static_cast<int>(pts[k - 1].x()), static_cast<int>(pts[k - 1].y()), static_cast<int>(pts[k].x()),
                 static_cast<int>(pts[k].y()), series_line_width, colour, nullptr, false);
    for (const QPointF& pt : pts) {
      const int half = static_cast<int>(marker_size / 2);
      paint_rect(d, static_cast<int>(pt.x()) - half, static_cast<int>(pt.y()) - half, static_cast<int>(marker_size),
                 static_cast<int>(marker_size), marker_line_width, colour, colour, true, nullptr);
    }
  }
  d.restore();

  // 11. Frame and border.
  paint_rect(d, static_cast<int>(left), static_cast<int>(top), static_cast<int>(W), static_cast<int>(H), frame_width,
             frame_colour, QColor(), true, nullptr);
  paint_rect(d, 1, 1, cx - 2, cy - 2, border_width, border_colour, QColor(), true, nullptr);
}

}  // namespace Upp
