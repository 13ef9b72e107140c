#pragma once
// Window size grip in a colour of the owner's choice, opaque by default. It draws the grip and
// resizes the window only while its window is resizable and not maximised.

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace Upp {

class eSizeGrip : public QWidget {
  Q_OBJECT
 public:
  explicit eSizeGrip(QWidget* parent = nullptr);

  eSizeGrip& SetColor(const QColor& c);
  QColor GetColor() const { return color; }
  eSizeGrip& Transparent(bool on = true);
  bool IsTransparent() const { return transparent_; }
  // Whether the grip is active: its window can be resized and is not maximised.
  bool IsActive() const;

  QSize sizeHint() const override;

  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;

 private:
  bool transparent_ = false;
  bool dragging_ = false;
  QPoint press_pos_;
  QSize press_size_;
};

}  // namespace Upp
