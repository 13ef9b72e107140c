/*
 * Draws the style's size grip in the bottom right corner and resizes the enclosing window when it
 * is dragged. IsActive gates the drawing, the cursor and the press. A press first offers the
 * resize to the window system; if that is refused, the press position and window size are recorded
 * for the move handler, until a release ends the drag.
 */
#include "controls/esizegrip.h"

#include "controls/edraw.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QWindow>

namespace Upp {

eSizeGrip::eSizeGrip(QWidget* parent) : QWidget(parent), color(QApplication::palette().color(QPalette::Window)) {
  setFocusPolicy(Qt::NoFocus);
}

eSizeGrip& eSizeGrip::SetColor(const QColor& c) {
  color = c;
  update();
  return *this;
}

eSizeGrip& eSizeGrip::Transparent(bool on) {
  transparent_ = on;
  update();
  return *this;
}

QSize eSizeGrip::sizeHint() const { return QSize(DPI(14), DPI(12)); }

bool eSizeGrip::IsActive() const {
  // A grip that is its own window has nothing to resize. Equal minimum and maximum sizes mean a
  // fixed-size window.
  const QWidget* w = window();
  if (!w || w == this) return false;
  if (w->isMaximized() || w->isFullScreen()) return false;
  if (w->windowFlags() & Qt::MSWindowsFixedSizeDialogHint) return false;
  const QSize mn = w->minimumSize(), mx = w->maximumSize();
  return !(mn == mx);
}

void eSizeGrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!transparent_) p.fillRect(rect(), to_rgba(color));
  if (!IsActive()) return;
  const int g = DPI(12);
  QStyleOptionSizeGrip opt;
  opt.initFrom(this);
  opt.rect = QRect(width() - g, height() - g, g, g);
  opt.corner = Qt::BottomRightCorner;
  style()->drawControl(QStyle::CE_SizeGrip, &opt, &p, this);
}

void eSizeGrip::enterEvent(QEnterEvent*) {
  if (IsActive())
    setCursor(Qt::SizeFDiagCursor);
  else
    unsetCursor();
}

void eSizeGrip::mousePressEvent(QMouseEvent* ev) {
  if (ev->button() != Qt::LeftButton || !IsActive()) return;
  QWidget* w = window();
  // The window system does the resize where it can; otherwise follow the mouse ourselves.
  if (w->windowHandle() && w->windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge)) return;
  dragging_ = true;
  press_pos_ = ev->globalPosition().toPoint();
  press_size_ = w->size();
}

void eSizeGrip::mouseMoveEvent(QMouseEvent* ev) {
  if (!dragging_) return;
  // Global coordinates are needed because the grip moves with the window's corner. Each move
  // starts from the size at the press: 800 x 600 dragged by (10, 5) gives 810 x 605.
  const QPoint d = ev->globalPosition().toPoint() - press_pos_;
  window()->resize(press_size_ + QSize(d.x(), d.y()));
}

void eSizeGrip::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

}  // namespace Upp
