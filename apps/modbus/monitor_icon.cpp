/*
 * Draws the monitors' icon from proportions of one size, 48 units, so that changing the constant
 * scales all the shapes together.
 */
#include "monitor_icon.h"

#include <QPainter>

#include "shell/shell.h"

namespace orvane::modbus {

QIcon monitor_icon() {
  return orvane::shell::drawn_icon([](QPainter& p) {
    constexpr int size = 48;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 90));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    QPen pen(QColor(120, 220, 140), size / 10.0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const QRectF arc(size * 0.2, size * 0.25, size * 0.6, size * 0.6);
    // Qt counts arc angles in sixteenths of a degree: this is the upper half circle, from right to
    // left.
    p.drawArc(arc, 0, 180 * 16);
    p.drawLine(QPointF(size * 0.5, size * 0.55), QPointF(size * 0.7, size * 0.35));
  });
}

}  // namespace orvane::modbus
