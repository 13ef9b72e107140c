/*
 * Draws a label in two layers: paper and line decorations go into an off-screen image, which is
 * copied to the widget, then image and text are painted over it. text_size measures plain and rich
 * text, and both GetMinSize and paintEvent rely on it, so the reported size and the painted block
 * agree. Setters that change the size also call updateGeometry so that layouts ask again. Font,
 * ink, alignment and spacing are optional, with defaults chosen at the time of use.
 */
#include "controls/estatictext.h"

#include "controls/edraw.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

#include <cmath>

namespace Upp {

namespace {

bool is_rich(const QString& t) { return t.startsWith(QChar(0x01)); }

// Rich label text goes through the same converter as the prompts.
void setup_document(QTextDocument& doc, const QString& text, const QFont& font) {
  doc.setDefaultFont(font);
  doc.setDocumentMargin(0);
  doc.setHtml(qtf_to_html(text.toStdString()));
  // Paragraph alignment needs a layout width: the widest paragraph's.
  doc.setTextWidth(doc.idealWidth());
}

}  // namespace

eStaticText::eStaticText(QWidget* parent)
    : QAbstractButton(parent), paper(QApplication::palette().color(QPalette::Window)) {
  setFocusPolicy(Qt::NoFocus);
  // Mouse events pass through until IgnoreMouse(false), so a click cannot reach the handler below
  // before that.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (WhenAction) WhenAction();
  });
}

eStaticText& eStaticText::SetText(const QString& text) {
  text_ = text;
  updateGeometry();
  update();
  return *this;
}

eStaticText& eStaticText::SetText(const char* text) { return SetText(QString::fromUtf8(text ? text : "")); }
eStaticText& eStaticText::SetText(const std::string& text) { return SetText(QString::fromStdString(text)); }

eStaticText& eStaticText::SetFont(const QFont& font) {
  font_ = font;
  updateGeometry();
  update();
  return *this;
}

eStaticText& eStaticText::SetInk(const QColor& ink) {
  ink_ = ink;
  update();
  return *this;
}

eStaticText& eStaticText::SetAlign(int align) {
  align_ = align;
  update();
  return *this;
}

eStaticText& eStaticText::AlignLeft() { return SetAlign(ALIGN_LEFT); }
eStaticText& eStaticText::AlignCenter() { return SetAlign(ALIGN_CENTER); }
eStaticText& eStaticText::AlignRight() { return SetAlign(ALIGN_RIGHT); }

eStaticText& eStaticText::SetImage(const QImage& image, int spacing) {
  image_ = image;
  // A spacing of 0 means keep the earlier one, so an image can be replaced without repeating the
  // gap.
  if (spacing != 0) spacing_ = spacing;
  updateGeometry();
  update();
  return *this;
}

eStaticText& eStaticText::SetPaper(const QColor& p) {
  paper = p;
  update();
  return *this;
}

eStaticText& eStaticText::ShowBorder(bool on) {
  border_on = on;
  return *this;
}
eStaticText& eStaticText::ShowCross(bool on) {
  cross_on = on;
  return *this;
}
eStaticText& eStaticText::ShowMidline(bool on) {
  midline_on = on;
  return *this;
}

eStaticText& eStaticText::Transparent(bool on) {
  transparent_ = on;
  update();
  return *this;
}

eStaticText& eStaticText::IgnoreMouse(bool on) {
  setAttribute(Qt::WA_TransparentForMouseEvents, on);
  return *this;
}

eStaticText& eStaticText::WantFocus(bool on) {
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  return *this;
}

QFont eStaticText::effective_font() const { return font_ ? *font_ : QApplication::font(); }

QSize eStaticText::text_size() const {
  // An empty text has no width but keeps one line's height, so a label does not collapse while it
  // is blank.
  if (text_.isEmpty()) return QSize(0, QFontMetrics(effective_font()).height());
  if (is_rich(text_)) {
    QTextDocument doc;
    setup_document(doc, text_, effective_font());
    return QSize(static_cast<int>(std::ceil(doc.idealWidth())), static_cast<int>(std::ceil(doc.size().height())));
  }
  const QFontMetrics fm(effective_font());
  int w = 0;
  const QStringList lines = text_.split(QLatin1Char('\n'));
  for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
  return QSize(w, fm.height() * static_cast<int>(lines.size()));
}

QSize eStaticText::GetMinSize() const {
  QSize t = text_size();
  if (image_ && !image_->isNull()) {
    const QSize is = image_->deviceIndependentSize().toSize();
    // The gap counts only between an image and a text. Image 16 x 16, spacing 4 and text 60 x 14
    // give 80 x 16.
    const int gap = text_.isEmpty() ? 0 : spacing_.value_or(0);
    t = QSize(is.width() + gap + t.width(), std::max(is.height(), t.height()));
  }
  return t;
}

void eStaticText::paintEvent(QPaintEvent*) {
  const int cx = width(), cy = height();
  if (cx <= 0 || cy <= 0) return;
  const qreal dpr = devicePixelRatioF();
  // The buffer holds device pixels, while its ratio lets the code below keep using widget
  // coordinates: 100 x 20 at ratio 2 is a 200 x 40 image.
  QImage buffer(QSize(cx, cy) * dpr, QImage::Format_ARGB32_Premultiplied);
  buffer.setDevicePixelRatio(dpr);
  buffer.fill(transparent_ ? QColor(0, 0, 0, 0) : to_rgba(paper));
  {
    // The inner block ends this painter before the buffer is drawn.
    QPainter bp(&buffer);
    bp.setRenderHint(QPainter::Antialiasing);
    if (cross_on) {
      paint_line(bp, 0, 0, cx, cy, cross_width, cross_color, cross_dash.c_str(), true);
      paint_line(bp, 0, cy, cx, 0, cross_width, cross_color, cross_dash.c_str(), true);
    }
    if (midline_on) paint_line(bp, 0, cy / 2, cx, cy / 2, midline_width, midline_color, midline_dash.c_str(), true);
    if (border_on) {
      const int w = border_width;
      // Inset by half the width: a border of 4 in a label 100 wide starts at 2 and is 96 wide.
      paint_rect(bp, w / 2, w / 2, cx - w, cy - w, w, border_color, QColor(), true, border_dash.c_str());
    }
  }
  QPainter p(this);
  p.drawImage(0, 0, buffer);

  // The label: image then text, centred vertically, placed across by the alignment.
  const QFont font = effective_font();
  const QSize ts = text_size();
  QSize is(0, 0);
  if (image_ && !image_->isNull()) is = image_->deviceIndependentSize().toSize();
  const int gap = (is.width() > 0 && !text_.isEmpty()) ? spacing_.value_or(0) : 0;
  const int total = is.width() + gap + ts.width();
  const int align = align_.value_or(ALIGN_LEFT);
  int x = 0;
  // At 200 wide with image 16, gap 4 and text 60 the total is 80: centred, the image starts at 60
  // and the text at 80. A centred or right-aligned block wider than the label gets a negative
  // start and is cut at the left.
  if (align == ALIGN_CENTER)
    x = (cx - total) / 2;
  else if (align == ALIGN_RIGHT)
    x = cx - total;
  const bool enabled = isEnabled();
  if (is.width() > 0) {
    if (!enabled) p.setOpacity(0.5);
    p.drawImage(QRect(QPoint(x, (cy - is.height()) / 2), is), *image_);
    p.setOpacity(1.0);
    x += is.width() + gap;
  }
  if (text_.isEmpty()) return;
  const QColor ink = !enabled ? palette().color(QPalette::Disabled, QPalette::WindowText)
                              : (ink_ && ink_->isValid() ? *ink_ : palette().color(QPalette::WindowText));
  const int ty = (cy - ts.height()) / 2;
  if (is_rich(text_)) {
    QTextDocument doc;
    setup_document(doc, text_, font);
    p.translate(x, ty);
    // Rich text takes its default colour from the palette's Text role, not from the painter's pen.
    QPalette pal = palette();
    pal.setColor(QPalette::Text, ink);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = pal;
    doc.documentLayout()->draw(&p, ctx);
    return;
  }
  p.setFont(font);
  p.setPen(ink);
  // The rectangle is as wide as the widest line, so the horizontal flag only moves the shorter
  // lines within it.
  const int flags = (align == ALIGN_CENTER ? Qt::AlignHCenter : align == ALIGN_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                    Qt::AlignTop;
  p.drawText(QRect(x, ty, ts.width(), ts.height()), flags, text_);
}

}  // namespace Upp
