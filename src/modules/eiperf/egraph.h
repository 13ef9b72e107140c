#pragma once
// The live bandwidth graph: one line series per iperf3 stream over the last `window` samples,
// a title with the current and the average bandwidth, a self-scaling value axis and a time axis.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QPainter;

namespace Upp {

class eGraph : public QWidget {
  Q_OBJECT
 public:
  explicit eGraph(QWidget* parent = nullptr);
  ~eGraph() override;

  void Clear();
  void AddSample(int key, double value);
  void Paint(QPainter& draw);
  void plot(QPainter& draw, int cx, int cy);
  // The graph as Paint draws it at the given size.
  QImage image(int cx, int cy);

  // What the last plot drew, for checks: the scale (ticks 0 when no step was found), the title,
  // the labels and each series' points.
  int ticks = 0;
  double value_step = 0;
  double tick_pixels = 0;
  std::string drawn_title;
  std::vector<std::string> drawn_value_labels;
  std::vector<std::string> drawn_time_labels;
  std::vector<std::vector<QPointF>> drawn_points;
  double plot_left = 0;  // the plot area's left side: at least margin_left

  int last_key = -1;
  int current_index = -1;
  std::vector<QColor> palette;
  int colour_offset = 0;
  int fixed_colour = -1;
  std::vector<std::vector<double>> series;
  std::map<int, int> key_index;
  std::vector<double> sums, averages, last_values;
  std::vector<unsigned> counts;
  QColor background = QColor(0, 0, 0);
  int x_mode = 1;
  std::string unit_text = "Kbps";
  std::string direction_text = "Upload";
  std::string title_format = "%s Bandwidth %.02f (%.02f AVG) %s";
  bool fixed_title = false;
  QFont title_font;
  double title_offset = 10.0;
  QColor title_colour = QColor(255, 255, 255);
  std::string value_title_format = "%s (BW)";
  QFont value_title_font;
  double value_title_offset = 5.0;
  QColor value_title_colour = QColor(255, 255, 255);
  QFont value_label_font;
  double value_label_x_offset = -5.0;
  double value_label_y_offset = -2.0;
  QColor value_label_colour = QColor(255, 255, 255);
  double y_min = 0.0;
  double y_max;
  double y_margin = 0.0;
  double min_tick_pixels = 16.0;
  bool auto_max = true, auto_min = true;
  bool reset_max = false, reset_min = false;
  bool hold_max = false, hold_min = false;
  bool average_title = false;
  double value_grid_width = 1.0;
  std::string value_grid_dash = "2";
  QColor value_grid_colour = QColor(128, 128, 128);
  std::string time_title = "Time (Seconds)";
  QFont time_title_font;
  double time_title_offset = 15.0;
  QColor time_title_colour = QColor(255, 255, 255);
  QFont time_label_font;
  double time_label_offset = -3.0;
  QColor time_label_colour = QColor(255, 255, 255);
  double time_grid_width = 1.0;
  std::string time_grid_dash = "2";
  QColor time_grid_colour = QColor(128, 128, 128);
  double label_count = 10.0;
  double grid_count = 19.0;
  double window = 10.0;
  double marker_size = 8.0, marker_line_width = 1.0, series_line_width = 1.0;
  double margin_top = 60.0, margin_bottom = 60.0, margin_left = 60.0, margin_right = 60.0;
  double frame_width = 1.0;
  QColor frame_colour = QColor(255, 255, 255);
  double border_width = 2.0;
  QColor border_colour = QColor(128, 128, 128);

  QColor series_colour(int index) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void bound(double v);
};

}  // namespace Upp
