#pragma once
// Pieces of the network diagram shared by the painter and the mouse code: mode names and label
// lines, configuration text values, address rows, the link anchors and label geometry, the link
// drawing record, the segment clip, and the text painters of the status boxes.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class peerlink_t;
class radio_t;

std::string mode_display_name(const std::string& mode);
std::vector<std::string> mode_label_lines(const std::string& mode);
std::string config_text_decode(const std::string& value);
std::string radio_wired_ip_text(radio_t* radio, const std::string& mode);
std::string radio_wireless_ip_text(radio_t* radio, const std::string& mode);

// Cohen-Sutherland: clips the segment to rect in place; true when part of it lies inside.
bool clip_line_to_rect(const QRectF& rect, double& x0, double& y0, double& x1, double& y1);

// The anchors of a link: the centres of the port squares, the pair of the smallest distance (ties
// in the order (L1, L2), (R1, L2), (L1, R2), (R1, R2)). The first radio's port geometry serves both.
struct anchor_pair_t {
  QPointF p;  // on the first radio
  QPointF q;  // on the second
};
anchor_pair_t closest_anchor_pair(const radio_t* first, const radio_t* second);

// Label positions of a line from p to q (anchor coordinates truncated), for a label of width 115.
struct label_geometry_t {
  QPoint middle;
  QPoint end_a;
  QPoint end_b;
};
label_geometry_t label_geometry(QPoint p, QPoint q, int sx, int sy, int v);

struct link_end_t {
  int32_t label_x = 0, label_y = 0, kind = 0, rssi = 127, connected = 0, state = 0;
  float rate = 0;
  int32_t channel_width = 0;
  QColor fill;
};

struct link_draw_t {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t width = 2;
  QColor color;
  std::string dash;
  int32_t middle_x = 0, middle_y = 0;
  int32_t label_width = 115, label_height = 49;
  int32_t label_border = 2;
  link_end_t a, b;
  bool line = false;
  bool queue_label = false;
  bool end_a = false, end_b = false;
  bool forced_dash = false;

  static link_draw_t from_link(peerlink_t* link, int sx, int sy, bool monitoring, const QColor& color);
  void apply_port_states(const QColor& color);
  // The segment from p to q less the scroll position, two pixels wide.
  void segment_set(QPoint p, QPoint q, int sx, int sy) {
    x1 = p.x() - sx;
    y1 = p.y() - sy;
    x2 = q.x() - sx;
    y2 = q.y() - sy;
    width = 2;
  }
  void labels_place(const label_geometry_t& g) {
    middle_x = g.middle.x();
    middle_y = g.middle.y();
    a.label_x = g.end_a.x();
    a.label_y = g.end_a.y();
    b.label_x = g.end_b.x();
    b.label_y = g.end_b.y();
  }
};

// The label lines of one link end: RSSI, the rate scaled by the channel width, and by the kind the
// connection and port state (4, 6) or the association (1).
std::vector<std::string> link_label_lines(int kind, int rssi, int connected, int state, float rate, int channel_width);
void paint_link_label(QPainter& p, int x, int y, int kind, int rssi, int connected, int state, float rate,
                      int channel_width);
// The rows of a radio's summary box: label and value.
std::vector<std::pair<std::string, std::string>> radio_summary_rows(radio_t* radio);
// "networkconfig_%04d_%02d_%02d_%02d_%02d_%02d.png" of a local time.
std::string snapshot_file_name(int year, int month, int day, int hour, int minute, int second);
void paint_cell_text(QPainter& p, const std::string& text, int x, int y, int cx, int cy, bool centre);
// The status boxes' push button: state 0 normal, 1 hot, 2 pressed.
void paint_push_button(QPainter& p, QRect button, int state, bool focus, const std::string& caption, const QFont& font,
                       const QImage& image);
