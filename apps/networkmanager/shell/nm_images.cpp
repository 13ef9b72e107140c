/*
 * Paints the program's images with QPainter at run time and applies theme colours to the menu and
 * status bars. The draw functions work on a nominal grid that is scaled to the requested size, and
 * the network picture reuses the radio picture. The list's constructor stores the results in a
 * fixed order, on which both the accessors and the name lookup depend.
 */
#include "shell/nm_images.h"

#include "controls/edraw.h"
#include "controls/estatusbar.h"

#include <QApplication>
#include <QBrush>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

QImage blank(int w, int h) {
  // A new QImage has uninitialised pixels, so it must be filled before antialiased shapes are
  // blended onto it.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A radio: a box with two antennas and a status light.
QImage draw_radio(int size) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Coordinates are given on a 32-unit grid. At size 24 the scale is 0.75, so the 26-unit box
  // becomes 19.5 pixels wide.
  const double s = size / 32.0;
  p.setPen(QPen(QColor(60, 60, 60), 1.5 * s));
  p.drawLine(QPointF(9 * s, 14 * s), QPointF(6 * s, 2 * s));
  p.drawLine(QPointF(23 * s, 14 * s), QPointF(26 * s, 2 * s));
  QLinearGradient g(0, 14 * s, 0, 30 * s);
  g.setColorAt(0, QColor(90, 150, 200));
  g.setColorAt(1, QColor(30, 80, 130));
  p.setBrush(g);
  p.setPen(QPen(QColor(20, 50, 90), 1 * s));
  p.drawRoundedRect(QRectF(3 * s, 14 * s, 26 * s, 15 * s), 3 * s, 3 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(80, 230, 90));
  p.drawEllipse(QPointF(9 * s, 21.5 * s), 2 * s, 2 * s);
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(14 * s, 20.5 * s, 12 * s, 2 * s));
  return img;
}

// A network: three radios joined by links.
QImage draw_network(int size) {
  QImage img = blank(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 64.0;
  const QPointF a(32 * s, 14 * s), b(12 * s, 48 * s), c(52 * s, 48 * s);
  p.setPen(QPen(QColor(40, 120, 60), 3 * s));
  p.drawLine(a, b);
  p.drawLine(a, c);
  p.setPen(QPen(QColor(40, 120, 60), 3 * s, Qt::DashLine));
  p.drawLine(b, c);
  // The radios are painted after the links and cover their ends. Each is 24 units wide, so the
  // offset of 12 centres it on its point.
  const QImage radio = draw_radio(static_cast<int>(24 * s));
  for (QPointF pt : {a, b, c}) p.drawImage(QPointF(pt.x() - 12 * s, pt.y() - 12 * s), radio);
  return img;
}

// The menu-bar look: a soft vertical gradient, tiled across the bar.
QImage draw_look() {
  QImage img(8, 24, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 24);
  g.setColorAt(0, QColor(246, 249, 252));
  g.setColorAt(1, QColor(214, 225, 236));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(180, 196, 212));
  p.drawLine(0, 23, 7, 23);
  return img;
}

QImage draw_logo() {
  QImage img = blank(160, 40);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 80, 130));
  p.drawEllipse(QRectF(4, 6, 28, 28));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(11, 13, 14, 14));
  QFont f = Upp::sans_font(22);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(30, 80, 130));
  p.drawText(QRect(38, 0, 122, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ORVANE"));
  return img;
}

}  // namespace

nm_image_list::nm_image_list(const char* name) : name_(name) {
  // The index of each image must match its accessor in the class and its place in the names table
  // of get(); reorder all three together.
  images_[0] = draw_radio(32);
  images_[1] = draw_radio(24);
  images_[2] = draw_network(64);
  images_[3] = draw_look();
  images_[4] = draw_logo();
}

const QImage& nm_image_list::get(std::string_view image) const {
  static const QImage none;
  static constexpr std::string_view names[count] = {"sys_icon", "icon_radio_small", "icon_network", "LK", "logo"};
  for (int i = 0; i < count; ++i)
    if (names[i] == image) return images_[static_cast<std::size_t>(i)];
  return none;
}

const nm_image_list& frm_main_images() {
  // The static is built on the first call, which must come after the application object exists
  // because the logo is drawn with a font.
  static const nm_image_list list("frm_main_images");
  return list;
}

void nm_menu_bar_look(const QImage& look) {
  // Starts from the menu bars' current palette, so the roles not set here keep their colours.
  QPalette pal = QApplication::palette("QMenuBar");
  const QBrush brush(look);
  pal.setBrush(QPalette::Window, brush);
  pal.setBrush(QPalette::Button, brush);
  QApplication::setPalette(pal, "QMenuBar");
}

void nm_status_bar_colors(Upp::eStatusBar& bar) {
  const QPalette pal = QApplication::palette();
  const QColor text = pal.color(QPalette::WindowText);
  // Black text has grey level 0 and is used as it is; white text of a dark theme has 255 and gives
  // way to mid grey.
  const QColor bar_color = qGray(text.rgb()) < 80 ? text : QColor(128, 128, 128);
  bar.SetInk(pal.color(QPalette::Base));
  bar.SetColor(bar_color);
  bar.SetLineColor(bar_color);
}
