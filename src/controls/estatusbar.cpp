/*
 * Lays out a status line by hand: a fixed-height bar holds a label and a size grip, which
 * layout_children places at construction and at every resize. Ink and text go to the label, while
 * the bar itself paints its background and then the top line over it.
 */
#include "controls/estatusbar.h"

#include "controls/edraw.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace Upp {

eStatusBar::eStatusBar(QWidget* parent) : QStatusBar(parent), label(this), grip(this) {
  // The built-in grip of QStatusBar is off because the grip member takes its place.
  setSizeGripEnabled(false);
  height_ = DPI(5) + std::max(16, QFontMetrics(QApplication::font()).height());
  setFixedHeight(height_);
  layout_children();
}

eStatusBar& eStatusBar::SetText(const char* text) { return SetText(QString::fromUtf8(text ? text : "")); }

eStatusBar& eStatusBar::SetText(const QString& text) {
  label.SetText(text);
  return *this;
}

eStatusBar& eStatusBar::SetInk(const QColor& ink) {
  label.SetInk(ink);
  update();
  return *this;
}

eStatusBar& eStatusBar::SetColor(const QColor& color) {
  background = color;
  // The grip is opaque by default and would otherwise show as a patch in another colour.
  grip.SetColor(color);
  update();
  return *this;
}

eStatusBar& eStatusBar::SetLineColor(const QColor& color) {
  top_line.color = color;
  update();
  return *this;
}

QSize eStatusBar::sizeHint() const { return QSize(QStatusBar::sizeHint().width(), height_); }

void eStatusBar::layout_children() {
  // The top line is the bar's own frame: everything else lies below it.
  const int inner_top = kTopLine;
  const int inner_h = std::max(0, height() - inner_top);
  const int gw = DPI(14);
  grip.setGeometry(width() - gw, inner_top, gw, inner_h);
  const int lh = label.sizeHint().height();
  // At 400 wide with a 14-pixel grip the label gets 400 - 14 - 5 = 381. The floor of 0 covers a
  // bar narrower than grip and margin.
  const int lw = std::max(0, width() - gw - 5);
  label.setGeometry(5, height() - 4 - lh, lw, lh);
}

void eStatusBar::resizeEvent(QResizeEvent*) { layout_children(); }

void eStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background.isValid()) p.fillRect(rect(), background);
  if (top_line.color.isValid()) p.fillRect(QRect(0, 0, width(), kTopLine), top_line.color);
}

}  // namespace Upp
