// The bandwidth graph: samples, window, scale, labels, palettes and pixels on a QImage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QFontMetricsF>
#include <QImage>

#include "controls/edraw.h"
#include "modules/eiperf/egraph.h"

namespace {

// Feeds samples to an Upp::eGraph, paints it with image() and checks what painting leaves behind:
// labels, points, title, scale and some pixels. AddSample updates series, counts and averages at
// once, but the drawn_ fields and ticks are read only after image(), so a test must paint first.
// With 60-pixel margins, a 600 by 400 image leaves a plot area of 480 by 280. The expected labels
// come from numbers, which includes the upper end when a step lands on it: 0 to 50 by 5 gives 11
// strings.
std::vector<std::string> numbers(int from, int to, int step = 1) {
  std::vector<std::string> out;
  for (int i = from; i <= to; i += step) out.push_back(std::to_string(i));
  return out;
}

TEST(EGraph, TwelveSamplesKeepTheLastTen) {
  Upp::eGraph g;
  for (int i = 1; i <= 12; ++i) g.AddSample(1, i);
  ASSERT_EQ(1u, g.series.size());
  // The series keeps the ten newest samples, but the count and the average cover the whole run: 78
  // / 12 = 6.5, where the ten kept would give 7.5.
  EXPECT_EQ((std::vector<double>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), g.series[0]);
  EXPECT_EQ(12u, g.counts[0]);
  EXPECT_DOUBLE_EQ(6.5, g.averages[0]);
  EXPECT_EQ(1, g.last_key);
  EXPECT_EQ(0, g.current_index);
  g.image(600, 400);
  EXPECT_EQ(numbers(3, 12), g.drawn_time_labels);
  ASSERT_EQ(1u, g.drawn_points.size());
  EXPECT_DOUBLE_EQ(60.0 + 480.0, g.drawn_points[0].back().x()) << "the newest at the right side";
}

TEST(EGraph, ThreeSamplesSitAtTheRightAndLabelsStartNegative) {
  Upp::eGraph g;
  for (double v : {1.0, 2.0, 3.0}) g.AddSample(7, v);
  g.image(600, 400);
  // Ten labels are drawn even for three samples: the newest is number 3, so the first is 3 - 9 =
  // -6.
  EXPECT_EQ(numbers(-6, 3), g.drawn_time_labels);
  // Ten positions leave nine gaps of 53.33 pixels, which puts the samples at x = 433.33, 486.67
  // and 540.
  const double step = 480.0 / 9;
  ASSERT_EQ(3u, g.drawn_points[0].size());
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(540.0 - step * (2 - k), g.drawn_points[0][static_cast<std::size_t>(k)].x(), 1e-9);
}

TEST(EGraph, ValueTicksZeroToFiftyByFive) {
  Upp::eGraph g;
  for (double v : {30.0, 45.5, 50.0}) g.AddSample(1, v);
  g.image(600, 400);  // plot area 280 high
  EXPECT_EQ(10, g.ticks);
  EXPECT_DOUBLE_EQ(5.0, g.value_step);
  EXPECT_EQ(numbers(0, 50, 5), g.drawn_value_labels);
  // The 50 sample sits on the top tick.
  EXPECT_NEAR(60 + 280 - g.tick_pixels * 10, g.drawn_points[0].back().y(), 1e-9);
}

TEST(EGraph, PalettesOfTwoKeysAndTheTitle) {
  for (int offset : {0, 1}) {
    Upp::eGraph g;
    g.colour_offset = offset;
    g.unit_text = "Mbps";
    g.direction_text = offset ? "Download" : "Upload";
    g.AddSample(1, 40);
    g.AddSample(3, 20);
    g.AddSample(1, 60);
    g.AddSample(3, 30);
    // Colours follow the order in which keys first arrive, not their values: key 1 is series 0,
    // key 3 is series 1, both shifted by colour_offset.
    EXPECT_EQ(g.palette[static_cast<std::size_t>(offset)], g.series_colour(0));
    EXPECT_EQ(g.palette[static_cast<std::size_t>(offset + 1)], g.series_colour(1));
    const QImage img = g.image(600, 400);
    if (offset) img.save(QStringLiteral("/tmp/egraph_download.png"));
    // The title sums over the series: newest samples 60 + 30 = 90, averages 50 + 25 = 75.
    EXPECT_EQ(std::string(offset ? "Download" : "Upload") + " Bandwidth 90.00 (75.00 AVG) Mbps", g.drawn_title);
    // Pixel spot check: the centre of each newest marker has its series colour.
    for (std::size_t s = 0; s < 2; ++s) {
      const QPointF pt = g.drawn_points[s].back();
      const QColor c = img.pixelColor(static_cast<int>(pt.x()) - 2, static_cast<int>(pt.y()));
      EXPECT_EQ(g.series_colour(static_cast<int>(s)).rgb(), c.rgb()) << "series " << s << " offset " << offset;
    }
    EXPECT_EQ(QColor(0, 0, 0).rgb(), img.pixelColor(30, 200).rgb()) << "background";
    EXPECT_EQ(QColor(128, 128, 128).rgb(), img.pixelColor(1, 200).rgb()) << "border";
  }
}

// Eight-digit labels (a gigabit link in Kbps) and the rotated axis title stand side by side:
// the left margin grows to hold both; short labels keep the 60-pixel margin.
TEST(EGraph, LeftMarginFitsTheWidestLabelAndTheAxisTitle) {
  const struct {
    double sample;
    bool grows;
  } rows[] = {{50.0, false}, {9400.0, false}, {940000.0, true}, {12345678.0, true}, {98765432.5, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sample);
    Upp::eGraph g;
    g.AddSample(1, row.sample);
    const QImage img = g.image(1125, 460);
    ASSERT_GT(g.ticks, 0);
    EXPECT_EQ(row.grows, g.plot_left > 60.0) << g.plot_left;
    // The title is rotated, so its font height is the horizontal room it takes.
    const double title_right = g.value_title_offset + QFontMetricsF(g.value_title_font).height();
    for (const std::string& label : g.drawn_value_labels) {
      // Labels end at plot_left + value_label_x_offset, so taking off the text width gives their
      // left edge.
      const double label_left = g.plot_left + g.value_label_x_offset - Upp::text_width(g.value_label_font, label, 0, 0);
      EXPECT_GE(label_left, title_right + g.value_title_offset) << label;
    }
    ASSERT_EQ(1u, g.drawn_points.size());
    EXPECT_DOUBLE_EQ(1125.0 - 60.0, g.drawn_points[0].back().x()) << "the right side stays";
    if (row.grows) img.save(QStringLiteral("/tmp/egraph_wide_labels.png"));
  }
}

TEST(EGraph, ClearKeepsYMinAndResetsYMax) {
  Upp::eGraph g;
  g.AddSample(1, 80);
  EXPECT_EQ(80, g.y_max);
  g.Clear();
  EXPECT_EQ(0, g.y_min);
  // Reset to the lowest double, so the next sample sets the maximum whatever its size; a leftover
  // 80 would hide the 10 added below.
  EXPECT_EQ(-std::numeric_limits<double>::max(), g.y_max);
  EXPECT_TRUE(g.series.empty());
  EXPECT_EQ(-1, g.last_key);
  g.AddSample(2, 10);
  EXPECT_EQ(10, g.y_max);
}

TEST(EGraph, SmallOrEmptyGraphsPaintWithoutAScale) {
  Upp::eGraph g;
  g.image(600, 400);  // no sample: no step is searched
  EXPECT_EQ(0, g.ticks);
  EXPECT_TRUE(g.drawn_value_labels.empty());
  g.AddSample(1, 50);
  g.image(400, 150);  // plot area 30 high: no step can be found
  EXPECT_EQ(0, g.ticks);
  g.image(400, 152);  // 32 high: one tick
  EXPECT_EQ(1, g.ticks);
  // Smaller than the two margins together; the call only has to return.
  g.image(1, 1);
  Upp::eGraph low;
  low.AddSample(1, 0.5);  // a range below 1
  low.image(600, 400);
  EXPECT_EQ(0, low.ticks);
}

TEST(EGraph, NonFiniteSamplesAreSkipped) {
  Upp::eGraph g;
  g.AddSample(1, std::nan(""));
  g.AddSample(1, std::numeric_limits<double>::infinity());
  g.AddSample(1, -std::numeric_limits<double>::infinity());
  // A skipped sample must not even create its series, so the 20 added next is the first one
  // counted.
  EXPECT_TRUE(g.series.empty());
  g.AddSample(1, 20);
  g.image(600, 400);
  EXPECT_EQ(1u, g.counts[0]);
  EXPECT_GT(g.ticks, 0);
}

}  // namespace
