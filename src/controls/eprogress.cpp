/*
 * Turns a value into a filled and an unfilled rectangle and paints both inside a sunken panel,
 * with an optional centred text. BarRect and TrackRect are derived from FilledLength at each
 * paint, so no geometry is stored and a resize needs no extra work. Just before drawing the text,
 * the paint code runs the formatter, which may replace it. The colour setters and setValue ask for
 * a repaint; the other setters only store.
 */
#include "controls/eprogress.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <algorithm>

namespace Upp {

eProgress::eProgress(QWidget* parent) : QWidget(parent), formatter_(getDefaultTextFormater()) {
  setFocusPolicy(Qt::NoFocus);
}

eProgress& eProgress::setValue(int v) {
  if (v == value_) return *this;
  value_ = v;
  update();
  return *this;
}

eProgress& eProgress::setMin(int v) {
  min_ = v;
  return *this;
}
eProgress& eProgress::setMax(int v) {
  max_ = v;
  return *this;
}
eProgress& eProgress::setText(const char* text) { return setText(QString::fromUtf8(text ? text : "")); }
// Must stay free of update(): the default formatter calls it from paintEvent, and a repaint
// request there would make each paint schedule the next.
eProgress& eProgress::setText(const QString& text) {
  text_ = text;
  return *this;
}
eProgress& eProgress::showText(bool on) {
  show_text_ = on;
  return *this;
}
eProgress& eProgress::splitText(bool on) {
  split_ = on;
  return *this;
}
eProgress& eProgress::setBackgroundColor(const QColor& c) {
  bar_color_ = c;
  update();
  return *this;
}
eProgress& eProgress::setTrackColor(const QColor& c) {
  track_color_ = c;
  update();
  return *this;
}
eProgress& eProgress::setTextColor(const QColor& c) {
  text_on_bar_ = c;
  text_on_track_ = c;
  update();
  return *this;
}
eProgress& eProgress::setTextColorOnBar(const QColor& c) {
  text_on_bar_ = c;
  update();
  return *this;
}
eProgress& eProgress::setTextColorOnTrack(const QColor& c) {
  text_on_track_ = c;
  update();
  return *this;
}
eProgress& eProgress::setTextFormater(std::function<void()> f) {
  formatter_ = std::move(f);
  return *this;
}

std::function<void()> eProgress::getDefaultTextFormater() {
  // The lambda captures this bar's pointer, so it must not outlive the bar.
  return [this] { setText(QString::number(value_) + QStringLiteral(" %")); };
}

QRect eProgress::InnerRect() const { return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

long long eProgress::FilledLength(QSize inner) const {
  // The longer side is the scale, at least 1. A negative minimum shifts value and maximum up so
  // that the range starts at 0: -50 to 50 at value 0 and length 200 gives 50 * 200 / 100 = 100.
  // Results above the length are cut here, negative ones in BarRect.
  const long long L = std::max(1, std::max(inner.width(), inner.height()));
  long long v = value_, M = max_;
  if (min_ < 0) {
    v -= min_;
    M -= min_;
  }
  if (M == 0) return 0;
  return std::min(v * L / M, L);
}

QRect eProgress::BarRect() const {
  const QRect in = InnerRect();
  const long long p = FilledLength(in.size());
  // A wide bar fills from the left, a tall or square one from the bottom up. At 100 x 20 the inner
  // area is 96 x 16, so 25 of 100 fills 24 pixels.
  if (in.width() > in.height()) {
    const int len = static_cast<int>(std::clamp<long long>(p, 0, in.width()));
    return QRect(in.left(), in.top(), len, in.height());
  }
  const int len = static_cast<int>(std::clamp<long long>(p, 0, in.height()));
  return QRect(in.left(), in.top() + in.height() - len, in.width(), len);
}

QRect eProgress::TrackRect() const {
  const QRect in = InnerRect();
  const QRect bar = BarRect();
  if (in.width() > in.height())
    return QRect(in.left() + bar.width(), in.top(), in.width() - bar.width(), in.height());
  return QRect(in.left(), in.top(), in.width(), in.height() - bar.height());
}

void eProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  qDrawWinPanel(&p, rect(), pal, true, nullptr);
  const QRect in = InnerRect();
  if (in.isEmpty()) return;
  p.setClipRect(in);
  const QRect bar = BarRect(), track = TrackRect();
  p.fillRect(bar, bar_color_.isValid() ? bar_color_ : pal.color(QPalette::Highlight));
  p.fillRect(track, track_color_.isValid() ? track_color_ : pal.color(QPalette::Base));
  if (show_text_) {
    if (formatter_) formatter_();
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(text_), th = fm.height();
    const QPoint at((in.width() - tw) / 2 + kMargin, (in.height() - th) / 2 + kMargin + fm.ascent());
    p.setFont(font);
    const QColor on_track = text_on_track_.isValid() ? text_on_track_ : pal.color(QPalette::WindowText);
    // Both passes draw the whole text at the same point and differ in clip and pen, so a letter
    // across the boundary changes colour partway.
    if (split_) {
      const QColor on_bar = text_on_bar_.isValid() ? text_on_bar_ : pal.color(QPalette::Light);
      p.setClipRect(bar.intersected(in));
      p.setPen(on_bar);
      p.drawText(at, text_);
      p.setClipRect(track.intersected(in));
      p.setPen(on_track);
      p.drawText(at, text_);
    } else {
      p.setPen(on_track);
      p.drawText(at, text_);
    }
  }
  p.setClipping(false);
}

}  // namespace Upp
