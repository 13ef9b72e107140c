#include "monitor_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace orvane::modbus {

QIcon monitor_icon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 90));
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    QPen pen(QColor(120, 220, 140), size / 10.0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const QRectF arc(size * 0.2, size * 0.25, size * 0.6, size * 0.6);
    p.drawArc(arc, 0, 180 * 16);
    p.drawLine(QPointF(size * 0.5, size * 0.55), QPointF(size * 0.7, size * 0.35));
    p.end();
    icon.addPixmap(QPixmap::fromImage(img));
  }
  return icon;
}

}  // namespace orvane::modbus
