#pragma once
// The status boxes with a Cancel button that the network window draws over its canvas while a
// batch runs. Positions are window pixels.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <string>

class QPainter;

class canvas_box_t {
 public:
  canvas_box_t() { place_button(); }
  virtual ~canvas_box_t() = default;

  // mouse in view pixels.
  virtual void paint(QPainter& p, QPoint mouse);
  // Disarms the box and tells whether the release at mouse lies on the Cancel button.
  bool cancel_hit(QPoint mouse);
  void paint_button_label(QPainter& p, QRect button, int state, bool has_focus, const std::string& text,
                          const QFont& font, const QImage& image);

  // The Cancel button sits centred, its lower border 5 above the box's.
  void place_button() {
    button_x = x + (width - button_width) * 0.5;
    button_y = y + height - button_height - 5;
  }

  double x = 0;
  double y = 0;
  double width = 400;
  double height = 65;
  bool armed = false;
  int button_look = 0;  // 0 normal, 1 hot, 2 pressed
  QImage button_image;
  std::string caption = "Cancel";
  double button_x = 0;
  double button_y = 0;
  double button_width = 90;
  double button_height = 25;
  bool focus = false;
  double text_x = 30;
  double text_y = 10;
  double text_width = 340;
  double text_height = 20;
  std::string text;
  double fraction = 0;
};

class progress_box_t : public canvas_box_t {
 public:
  progress_box_t() {
    height += 27;
    text2_x = text_x;
    text2_y = text_y + text_height + 4;
    text2_width = text_width;
    text2_height = text_height;
    place_button();
  }
  ~progress_box_t() override = default;
  void paint(QPainter& p, QPoint mouse) override;

  double text2_x = 0;
  double text2_y = 0;
  double text2_width = 0;
  double text2_height = 0;
  std::string text2;
  double fraction2 = 0;
};
