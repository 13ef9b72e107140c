/*
 * Implements a check option with the states 0, 1 and NullState, drawn by the current style as a
 * check box or a radio button. Clicks and SetData both change the state through Set, which
 * repaints and, with auto_box on, enables or disables the siblings lying inside the option's
 * rectangle. Only a click goes on to Action and so to WhenAction. Painting takes its places from
 * CheckImageRect and LabelRect, which split the width between image, gap and label.
 */
#include "controls/eoption.h"

#include "controls/edraw.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace Upp {

eOption::eOption(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &eOption::clicked_action);
}

eOption& eOption::SetLabel(const QString& label) {
  setText(label);
  updateGeometry();
  update();
  return *this;
}

eOption& eOption::SetLabel(const char* label) { return SetLabel(QString::fromUtf8(label ? label : "")); }

// An unchanged state returns early, so the siblings are not enabled or disabled again either.
eOption& eOption::Set(int state) {
  if (state == state_) return *this;
  state_ = state;
  update();
  apply_auto_box();
  return *this;
}

// Text counts as 1 only if it is exactly "1"; "true" gives 0. Empty text and null values give
// NullState, or 0 when not_null is set. Other values go through toInt, and 0 stands in for what
// cannot be converted.
void eOption::SetData(const QVariant& v) {
  int s = 0;
  const auto type = v.metaType().id();
  if (type == QMetaType::QString || type == QMetaType::QByteArray) {
    const QString t = v.toString();
    if (t == QLatin1String("1"))
      s = 1;
    else if (t.isEmpty() && !not_null)
      s = NullState;
    else
      s = 0;
  } else if (!v.isValid() || v.isNull()) {
    s = not_null ? 0 : NullState;
  } else {
    bool ok = false;
    s = v.toInt(&ok);
    if (!ok) s = 0;
    if (s == NullState && not_null) s = 0;
  }
  Set(s);
}

QVariant eOption::GetData() const { return state_ == NullState ? QVariant() : QVariant(state_); }

void eOption::Action() {
  if (WhenAction) WhenAction();
}

// Two states alternate between 0 and 1; with three_state the cycle is 0, NullState, 1, 0. The
// state is set before Action, so a handler calling GetData reads the new value.
void eOption::clicked_action() {
  if (state_ == 0)
    Set(three_state ? NullState : 1);
  else if (state_ == 1)
    Set(0);
  else
    Set(1);
  Action();
}

eOption& eOption::SetColor(const QColor& c) {
  color = c;
  update();
  return *this;
}
eOption& eOption::SwitchImage(bool on) {
  switch_image = on;
  update();
  return *this;
}
eOption& eOption::ThreeState(bool on) {
  three_state = on;
  // The third state is the null one, so it cannot be combined with a ban on null.
  if (on) not_null = false;
  update();
  return *this;
}
eOption& eOption::NotNull(bool on) {
  not_null = on;
  update();
  return *this;
}
eOption& eOption::ShowLabel(bool on) {
  show_label = on;
  updateGeometry();
  update();
  return *this;
}
eOption& eOption::Box(bool on) {
  box = on;
  update();
  return *this;
}
eOption& eOption::AutoBox(bool on) {
  auto_box = on;
  // Takes effect at once, so place the siblings first; ones moved in later wait for the next
  // change of state. Turning it off leaves them as they are.
  apply_auto_box();
  return *this;
}
eOption& eOption::SetAlign(int align) {
  align_ = align;
  update();
  return *this;
}
eOption& eOption::AlignLeft() { return SetAlign(ALIGN_LEFT); }
eOption& eOption::AlignCenter() { return SetAlign(ALIGN_CENTER); }
eOption& eOption::AlignRight() { return SetAlign(ALIGN_RIGHT); }
eOption& eOption::CheckRight(bool on) {
  label_first = on;
  update();
  return *this;
}
eOption& eOption::SetGap(int g) {
  gap = g;
  updateGeometry();
  update();
  return *this;
}
eOption& eOption::Transparent(bool on) {
  transparent_ = on;
  update();
  return *this;
}

QSize eOption::CheckImageSize() const {
  const QStyle* st = style();
  if (switch_image)
    return QSize(st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this),
                 st->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this));
  return QSize(st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
               st->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
}

// The label is measured in the application font without its & marks. A 16 by 16 image, a gap of 4,
// a label 50 wide and a font 17 high give 70 by 19.
QSize eOption::GetMinSize() const {
  const QSize isz = CheckImageSize();
  const QFont std_font = QApplication::font();
  const QFontMetrics fm(std_font);
  int w = isz.width();
  if (show_label) {
    QString label = text();
    label.remove(QLatin1Char('&'));
    w += DPI(gap) + fm.horizontalAdvance(label);
  }
  const int h = std::max(isz.height(), fm.height()) + 2;
  return QSize(w, h);
}

QRect eOption::CheckImageRect() const {
  const QSize sz = size(), isz = CheckImageSize();
  const int tx = show_label ? 0 : (sz.width() - isz.width()) / 2;
  const int y = (sz.height() - isz.height()) / 2;
  const int x = label_first ? tx + sz.width() - isz.width() : tx;
  return QRect(QPoint(x, y), isz);
}

// Complements CheckImageRect: at width 100 with a 16 wide image and a gap of 4, the label gets 80
// pixels, from x 20, or from x 0 with label_first while the image moves to 84. A control too
// narrow for both gives width 0.
QRect eOption::LabelRect() const {
  const QSize sz = size(), isz = CheckImageSize();
  const int g = DPI(gap);
  const int tw = sz.width() - isz.width() - g;
  const int tx = show_label ? 0 : (sz.width() - isz.width()) / 2;
  const int x = label_first ? tx : tx + isz.width() + g;
  return QRect(x, 0, std::max(0, tw), sz.height());
}

void eOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool enabled = isEnabled();
  if (!transparent_) p.fillRect(rect(), palette().color(QPalette::Window));
  if (box) {
    QStyleOptionFrame fo;
    fo.initFrom(this);
    const int half = CheckImageSize().height() / 2;
    fo.rect = rect().adjusted(0, half, 0, 0);
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &fo, &p, this);
  }
  if (show_label) {
    // A disabled option ignores its own colour, so that it still looks disabled.
    const QColor ink = !enabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                : (color.isValid() ? color : palette().color(QPalette::WindowText));
    const int a = align_ ? align_ : ALIGN_LEFT;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= a == ALIGN_CENTER ? Qt::AlignHCenter : a == ALIGN_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    const bool show_key = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this);
    flags |= show_key ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    p.setFont(font());
    p.setPen(ink);
    p.drawText(LabelRect(), flags, text());
  }
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.rect = CheckImageRect();
  opt.state &= ~QStyle::State_HasFocus;
  if (isDown()) opt.state |= QStyle::State_Sunken;
  if (switch_image) {
    // The radio image has no third look: every state but 0 is drawn as on.
    opt.state |= state_ != 0 ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &opt, &p, this);
  } else {
    if (state_ == NullState && (!not_null || three_state))
      opt.state |= QStyle::State_NoChange;
    else if (state_ == 1)
      opt.state |= QStyle::State_On;
    else
      opt.state |= QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
  }
}

void eOption::enterEvent(QEnterEvent* ev) {
  QAbstractButton::enterEvent(ev);
  // Only the image reacts to the mouse, so the label need not be repainted.
  update(CheckImageRect());
}

void eOption::leaveEvent(QEvent* ev) {
  QAbstractButton::leaveEvent(ev);
  update(CheckImageRect());
}

// Both rectangles are in the parent's coordinates and can be compared directly. A sibling must lie
// wholly inside: one that sticks out over the edge is left alone. NullState enables the siblings
// just as 1 does.
void eOption::apply_auto_box() {
  if (!auto_box || !parentWidget()) return;
  const QRect r = geometry();
  for (QObject* c : parentWidget()->children()) {
    if (c == this || !c->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(c);
    if (!w->isWindow() && r.contains(w->geometry())) w->setEnabled(state_ != 0);
  }
}

}  // namespace Upp
