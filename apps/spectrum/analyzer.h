#pragma once
// The spectrum display: the live trace and a peak-hold trace on a ten by ten grid with the
// frequency and level scales, the 900 MHz channel plan, and three draggable objects (display
// line, marker, delta marker). The same drawing renders a snapshot off screen.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <vector>

namespace spectrum {

// A colour from red, green, blue and alpha.
QColor rgba_set(int r, int g, int b, int a);

class eAnalyzer : public QWidget {
  Q_OBJECT
 public:
  explicit eAnalyzer(QWidget* parent = nullptr);
  ~eAnalyzer() override;

  double GetCenter() const { return center; }
  double GetSpan() const { return span; }
  double GetRbw() const { return rbw; }
  double GetRef() const { return ref_level; }
  int GetSweepBytes() const { return sweep_bytes; }
  double GetMarkerFreq() const { return marker_freq; }

  void SetSweepBytes(int bytes);
  void Reset();
  void ResetPeak();
  void SetTrace(const double* values, int count);
  void SetCenter(double c);
  void SetSpan(double s);
  void SetRbw(double r);
  void SetRef(double r);
  void SetExtAtten(double a);
  void SetDisplayLineLevel(double v);
  void SetMarkerLevel(double v);
  void SetDeltaLevel(double v);
  void SetMarkerFreq(double v);
  void SetDeltaFreq(double v);
  void SetShowChannels(bool on);
  void SetShowFreqs(bool on);
  void SetDisplayLine(bool on);
  void SetShowMarker(bool on);
  void SetShowDelta(bool on);
  void SetPeakHold(bool on);
  void SetPeakMarker(bool on) { peak_marker_on = on; }
  void SetSnapToLine(bool on) { snap_on = on; }

  int FreqToX(double f) const;
  double IndexToFreq(double i) const;
  double StartFreq() const;
  double StopFreq() const;
  int LevelToY(double l) const;
  double YToLevel(double y) const;
  double TopLevel() const;
  double BottomLevel() const;
  static double Distance(double x1, double y1, double x2, double y2);

  // Draws the whole display in the Part's order onto p, sized as the control.
  void Paint(QPainter& p);
  void MouseMove(QPoint p);
  void LeftDown(QPoint p);
  void LeftUp(QPoint p);
  // The display as an image of the control's size.
  QImage render();

  // Plot geometry from the control's size.
  int plot_left() const { return side_margin; }
  int plot_right() const { return width() - side_margin; }
  int plot_top() const { return top_margin; }
  int plot_bottom() const { return height() - top_margin; }

  int channel_count = 13;
  std::vector<double> trace;
  std::vector<double> peak_trace;
  int sweep_bytes = 1460;
  double ref_level = 0.0;
  double rbw = 12.5;
  double center = 915.0;
  double span = 30.0;
  double db_per_div = 10.0;
  QColor background_color, trace_color, grid_color, text_color, highlight_color, channel_boundary_color,
      channel_text_color, marker_color, delta_color, display_line_color;
  double ext_atten = 0.0;
  int side_margin = 160;
  int top_margin = 45;
  double cursor_freq = 915.0;
  double cursor_level = -130.0;
  bool display_line_on = false;
  bool peak_hold_on = false;
  bool peak_reset = false;
  bool marker_on = false;
  bool peak_marker_on = false;
  bool delta_on = false;
  bool snap_on = false;
  double marker_freq = 915.0;
  double delta_freq = 915.0;
  double display_line_level = -40.0;
  double marker_level = -80.0;
  double delta_level = -80.0;
  bool show_channels = true;
  bool show_freqs = false;
  double plan_start = static_cast<float>(904.1);
  double plan_step = static_cast<float>(1.8);
  bool line_highlighted = false, marker_highlighted = false, delta_highlighted = false;
  QFont label_font;
  QFont small_font;
  const int id_line = 1, id_marker = 2, id_delta = 3;
  bool dragging = false;
  int selection = 1;

  // Boundary columns found by the last paint (tests read the channel plan from them).
  struct channel_mark {
    double lower_f = 0, upper_f = 0, label = 0;
    int lower_x = 0, upper_x = 0;
  };
  std::vector<channel_mark> last_channels;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  double trace_y(double v) const;
  double step() const;
  void snap_level(int x, double& y, double& level) const;
  bool captured_ = false;
};

}  // namespace spectrum
