/*
 * Paints values into cells and measures them. Display::Paint and Display::GetStdSize both take
 * their text from AsString and use the same margin, so a cell of the measured width has room for
 * the text. The displays hold no data, so one shared const instance of each is enough.
 */
#include "controls/edisplay.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace Upp {

QString AsString(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

// Text inset from the cell's left and right edges.
static constexpr int kTextMargin = 2;

void Display::Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink, const QColor& paper,
                    unsigned) const {
  if (paper.isValid()) p.fillRect(r, paper);
  const QString text = AsString(v);
  if (text.isEmpty()) return;
  p.setPen(ink);
  const QRect tr = r.adjusted(kTextMargin, 0, -kTextMargin, 0);
  // Cut to the inset width, not the cell's: a cell 50 pixels wide leaves 46 for the text.
  p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
}

QSize Display::GetStdSize(const QVariant& v, const QFont& font) const {
  const QFontMetrics fm(font);
  return QSize(fm.horizontalAdvance(AsString(v)) + 2 * kTextMargin, fm.height());
}

const Display& StdDisplay() {
  static const Display d;
  return d;
}

void eArrayCtrlSeparatorDisplay::Paint(QPainter& p, const QRect& r, const QVariant&, const QColor&,
                                       const QColor& paper, unsigned) const {
  if (paper.isValid()) p.fillRect(r, paper);
  const QPalette pal = QApplication::palette();
  // The two lines lie directly under each other: a cell with top 0 and height 20 gets them in rows
  // 10 and 11.
  const int y = r.top() + r.height() / 2;
  p.fillRect(QRect(r.left(), y, r.width(), 1), pal.color(QPalette::Active, QPalette::Mid));
  p.fillRect(QRect(r.left(), y + 1, r.width(), 1), pal.color(QPalette::Active, QPalette::Light));
}

QSize eArrayCtrlSeparatorDisplay::GetStdSize(const QVariant&, const QFont&) const { return QSize(0, 2); }

const eArrayCtrlSeparatorDisplay& eArrayCtrlSeparatorDisplay::Instance() {
  static const eArrayCtrlSeparatorDisplay d;
  return d;
}

}  // namespace Upp
