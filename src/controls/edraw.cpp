/*
 * Paints lines, frames and text, computes widths and positions of controls, sets up the
 * application fonts and turns QTF into HTML for Qt. The paint functions build paths and stroke
 * them with pens from make_pen. The control width functions measure text, add what the style puts
 * around it, then apply a minimum and an extra. A placement is stored on the control itself and
 * applied again by an event filter on its parent. The fonts are process-wide state that
 * init_app_fonts sets up once, replacing the application font, so the QApplication must exist by
 * then.
 */
#include "controls/edraw.h"

#include "controls/eoption.h"
#include "controls/estatictext.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Upp {

// An invalid QColor reads as opaque black; made transparent here, it paints nothing.
QColor to_rgba(const QColor& c) { return c.isValid() ? c : QColor(0, 0, 0, 0); }

namespace {

// Dash lengths in pixels; an odd count repeats once so that on and off alternate.
std::vector<double> parse_dash(const char* dash) {
  // Blanks, tabs and commas all separate lengths. "5 3" stays as it is, while "4,2,1" becomes 4 2
  // 1 4 2 1.
  std::vector<double> out;
  if (!dash) return out;
  const char* s = dash;
  while (*s) {
    while (*s == ' ' || *s == ',' || *s == '\t') ++s;
    if (!*s) break;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Text that is no number ends the list but keeps the lengths read so far; without this stop
    // the loop would not advance.
    if (end == s) break;
    out.push_back(std::isfinite(v) && v > 0 ? v : 0.0);
    s = end;
  }
  if (out.size() % 2) {
    const auto n = out.size();
    for (std::size_t i = 0; i < n; ++i) out.push_back(out[i]);
  }
  double sum = 0;
  for (double v : out) sum += v;
  // A pattern without any length comes back empty, which make_pen takes as a solid line.
  if (sum <= 0) out.clear();
  return out;
}

// Flat caps and miter joins match the original painter; Qt counts dashes in pen widths.
QPen make_pen(double width, const QColor& color, const char* dash) {
  QPen pen(to_rgba(color));
  pen.setWidthF(width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  const auto pattern = parse_dash(dash);
  if (!pattern.empty()) {
    QList<qreal> q;
    // The division needs a width above zero, which paint_line and paint_rect check before the
    // call. A dash of 6 pixels under a pen of width 2 becomes 3 units.
    for (double v : pattern) q.push_back(v / width);
    pen.setDashPattern(q);
    pen.setDashOffset(0);
  }
  return pen;
}

// A stroke is centred on its path, so an odd crisp width needs half a pixel to fill whole pixels:
// 1 gives 0.5, 2 gives 0. Without crisp the shift is half the width, which puts the stroke's edge
// on the given coordinate.
double crisp_offset(double width, bool crisp) {
  if (!crisp) return width / 2;
  // fmod keeps widths beyond any integer type defined.
  return std::fmod(std::trunc(width), 2.0) != 0.0 ? 0.5 : 0.0;
}

}  // namespace

void paint_line(QPainter& p, int x1, int y1, int x2, int y2, double width, const QColor& color,
                const char* dash, bool crisp) {
  // The negated comparison refuses NaN along with zero and negative widths.
  if (!(width > 0)) return;
  const double off = crisp_offset(width, crisp);
  // Only the axis across the line is shifted: a crisp horizontal line of width 1 at y 10 runs
  // along 10.5 and fills row 10, while its ends stay as given. Slanted lines get no shift.
  const double ox = (x1 == x2) ? off : 0.0;
  const double oy = (y1 == y2) ? off : 0.0;
  QPainterPath path;
  path.moveTo(x1 + ox, y1 + oy);
  path.lineTo(x2 + ox, y2 + oy);
  p.strokePath(path, make_pen(width, color, dash));
}

void paint_rect(QPainter& p, int x, int y, int cx, int cy, double width, const QColor& stroke,
                const QColor& fill, bool crisp, const char* dash) {
  const double off = crisp_offset(width, crisp);
  const QRectF r(x + off, y + off, cx, cy);
  const QColor f = to_rgba(fill);
  // The fill goes first so that the border lies over its edge; width 0 paints the fill alone.
  if (f.alpha() > 0) p.fillRect(r, f);
  if (!(width > 0)) return;
  QPainterPath path;
  path.addRect(r);
  p.strokePath(path, make_pen(width, stroke, dash));
}

void paint_3d_frame(QPainter& p, int x, int y, int cx, int cy, const QColor& base, const QColor& fill,
                    bool raised) {
  const QColor light = color_lighter(base);
  const QColor dark = color_darker(base);
  // With x and y 0, cx 10 and cy 5, the fill covers columns 1 to 10 and rows 1 to 5, and the right
  // and bottom lines then paint over column 10 and row 5. So the lines must follow the fill, and
  // the frame takes cx + 1 by cy + 1 pixels.
  paint_rect(p, x + 1, y + 1, cx, cy, 0, fill, fill, false, nullptr);
  const QColor& tl = raised ? light : dark;
  const QColor& br = raised ? dark : light;
  paint_line(p, x, y, x, y + cy + 1, 1, tl, nullptr, true);
  paint_line(p, x + 1, y, x + cx, y, 1, tl, nullptr, true);
  paint_line(p, x + cx, y, x + cx, y + cy, 1, br, nullptr, true);
  paint_line(p, x + 1, y + cy, x + cx + 1, y + cy, 1, br, nullptr, true);
}

void paint_clip_rect(QPainter& p, int x, int y, int cx, int cy, double width) {
  // Grown by half the stroke width on each side so that a border is not cut: x 10, cx 20 and width
  // 4 clip from 8 to 32. An existing clip is narrowed, not replaced.
  const QRectF r(x - width / 2, y - width / 2, cx + width, cy + width);
  p.setClipRect(r, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void paint_text(QPainter& p, double x, double y, const QString& text, const QFont& font,
                const QColor& color, int vanchor) {
  const QFontMetricsF fm(font);
  const double h = fm.height();
  // Anchor 0 puts the top of the text at y, 1 its bottom, any other value its middle: a height of
  // 20 shifts by 0, -20 or -10.
  const double dy = vanchor == 0 ? 0.0 : vanchor == 1 ? -h : -h / 2;
  // Qt places text by its baseline; the top of the text is the ascent above it.
  QPainterPath path;
  path.addText(QPointF(x, y + dy + fm.ascent()), font, text);
  p.fillPath(path, to_rgba(color));
}

void paint_text(QPainter& p, double x, double y, const char* text, const QFont& font,
                const QColor& color, int vanchor) {
  paint_text(p, x, y, QString::fromUtf8(text ? text : ""), font, color, vanchor);
}

void paint_text(QPainter& p, double x, double y, const std::string& text, const QFont& font,
                const QColor& color, int vanchor) {
  paint_text(p, x, y, QString::fromStdString(text), font, color, vanchor);
}

QColor color_lighter(const QColor& c) {
  const QColor v = to_rgba(c);
  int r = v.red(), g = v.green(), b = v.blue();
  // Division cannot lift a channel from 0, so pure black becomes 3. Otherwise 100 becomes 142 and
  // 200 stops at 255.
  if (r == 0 && g == 0 && b == 0) {
    r = g = b = 3;
  } else {
    r = std::min(255, static_cast<int>(r / 0.7));
    g = std::min(255, static_cast<int>(g / 0.7));
    b = std::min(255, static_cast<int>(b / 0.7));
  }
  return QColor(r, g, b, v.alpha());
}

QColor color_darker(const QColor& c) {
  const QColor v = to_rgba(c);
  // Fractions are cut, so this is no exact inverse of color_lighter: 255 becomes 178, and
  // lightening that gives 254.
  return QColor(std::max(0, static_cast<int>(v.red() * 0.7)), std::max(0, static_cast<int>(v.green() * 0.7)),
                std::max(0, static_cast<int>(v.blue() * 0.7)), v.alpha());
}

namespace {

// Character widths summed one by one, as the original measures labels.
int measure(const QFont& font, const QString& text) {
  const QFontMetrics fm(font);
  int w = 0;
  for (QChar ch : text) w += fm.horizontalAdvance(ch);
  return w;
}

// Expects w already passed through DPI, but min and extra not yet; a negative min means no
// minimum. The extra comes after the minimum, so it also widens a control raised to it.
int apply_min_extra(int w, int min, int extra) {
  if (min >= 0 && w < DPI(min)) w = DPI(min);
  return w + DPI(extra);
}

QFont font_of(const QWidget& w) { return w.font(); }

// What the style puts around a push button's label: its margins, frame and default indicator.
// Asked without a caption, so a style's least width for captioned buttons does not count.
int push_button_margins(const QPushButton& b) {
  QStyleOptionButton opt;
  opt.initFrom(&b);
  opt.features = QStyleOptionButton::None;
  if (b.isFlat()) opt.features |= QStyleOptionButton::Flat;
  if (b.autoDefault() || b.isDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
  // The content is 0 wide, so the width that comes back is the style's own share.
  const QSize s = b.style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(0, b.fontMetrics().height()), &b);
  return std::max(0, s.width());
}

// An edit's frame, its text margins and room for the cursor: what it needs besides the text.
int edit_frame_width(const QWidget& w) {
  QStyleOptionFrame opt;
  opt.initFrom(&w);
  opt.lineWidth = w.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &w);
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  int inner = 2 * 2 + 1;  // the line edit's own side margins and the cursor
  if (auto* e = qobject_cast<const QLineEdit*>(&w)) {
    const QMargins tm = e->textMargins(), cm = e->contentsMargins();
    inner += tm.left() + tm.right() + cm.left() + cm.right();
  }
  const QSize s = w.style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, w.fontMetrics().height()), &w);
  return std::max(0, s.width());
}

}  // namespace

// len counts UTF-8 bytes, not characters. Unlike apply_min_extra, this applies the minimum before
// DPI, which runs once over the sum: text 40, min 50 and extra 6 give DPI(56).
int text_width_n(const QFont& font, const char* text, int len, int min, int extra) {
  int w = (text && len > 0) ? measure(font, QString::fromUtf8(text, len)) : 0;
  if (min >= 0 && w < min) w = min;
  return DPI(extra + w);
}

int text_width(const QFont& font, const char* text, int min, int extra) {
  return text_width_n(font, text, text ? static_cast<int>(std::strlen(text)) : 0, min, extra);
}

int text_width(const QFont& font, const std::string& text, int min, int extra) {
  return text_width_n(font, text.data(), static_cast<int>(text.size()), min, extra);
}

int text_width(const QFont& font, const QString& text, int min, int extra) {
  return text_width(font, text.toStdString(), min, extra);
}

int static_text_width(const eStaticText& label, int min, int extra) {
  // An unset font resolves to the application font.
  return text_width(label.GetFont(), label.GetText(), min, extra);
}

// The result has not been through DPI; the callers here do that. Buttons and edits give only the
// space around their content, since callers add the text width themselves. Other widgets give
// their minimum hint, whose -1 for no hint is raised to 0.
int min_size_width(const QWidget& ctrl) {
  if (auto* o = qobject_cast<const eOption*>(&ctrl)) return o->GetMinSize().width();
  if (auto* t = qobject_cast<const eStaticText*>(&ctrl)) return t->GetMinSize().width();
  if (auto* b = qobject_cast<const QPushButton*>(&ctrl)) return push_button_margins(*b);
  if (qobject_cast<const QAbstractSpinBox*>(&ctrl) || qobject_cast<const QLineEdit*>(&ctrl) ||
      qobject_cast<const QComboBox*>(&ctrl))
    return edit_frame_width(ctrl);
  return std::max(0, ctrl.minimumSizeHint().width());
}

int label_ctrl_width(const QWidget& ctrl, int min, int extra) {
  QString label;
  if (auto* o = qobject_cast<const eOption*>(&ctrl))
    label = o->GetLabel();
  else if (auto* b = qobject_cast<const QAbstractButton*>(&ctrl))
    label = b->text();
  label.remove(QLatin1Char('&'));
  // Rounded per character the sum can fall a pixel short of the caption as drawn.
  const int text = std::max(measure(font_of(ctrl), label), QFontMetrics(font_of(ctrl)).horizontalAdvance(label));
  const int w = DPI(text) + DPI(min_size_width(ctrl));
  return apply_min_extra(w, min, extra);
}

int droplist_width(const QWidget& droplist, int min, int extra) {
  int w = 0;
  if (auto* c = qobject_cast<const QComboBox*>(&droplist)) {
    // Items are measured in the application font, not in the list's own.
    const QFont std_font = QApplication::font();
    for (int i = 0; i < c->count(); ++i) w = std::max(w, DPI(measure(std_font, c->itemText(i))));
  }
  w += DPI(min_size_width(droplist)) + DPI(24);
  return apply_min_extra(w, min, extra);
}

int edit_ctrl_width(const QWidget& edit, const char* sample, int min, int extra) {
  int w = DPI(measure(font_of(edit), QString::fromUtf8(sample ? sample : "")));
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(&edit)) {
    if (s->buttonSymbols() != QAbstractSpinBox::NoButtons) w += DPI(14);
  } else if (edit.property("spin_buttons").toBool()) {
    w += DPI(14);  // line edits that draw their own spin buttons
  }
  w += DPI(min_size_width(edit));
  return apply_min_extra(w, min, extra);
}

int ctrl_width(const QWidget& ctrl, int min, int extra) {
  // For push buttons and edits the minimum hint is used whole, because min_size_width would give
  // only the space around their content.
  int w = 0;
  if (qobject_cast<const eOption*>(&ctrl) || qobject_cast<const eStaticText*>(&ctrl))
    w = min_size_width(ctrl);
  else
    w = std::max(0, ctrl.minimumSizeHint().width());
  return apply_min_extra(DPI(w), min, extra);
}

int button_width(const QWidget& ctrl, int min, int extra) { return ctrl_width(ctrl, min, extra); }

namespace {

// Kept as a dynamic property of the control, the placement goes away with it and needs no table
// elsewhere.
constexpr const char* kPlaceProperty = "_orvane_place";

struct placement {
  int anchor, x, y, cx, cy;
};

// In a parent 200 wide, x 10 and cx 50 put the left edge at 10, 140, 85, 60 and 110 for anchors 1
// to 5: from the left, from the right, centred, ending at the centre plus x, and starting there.
// Anchor 0 acts as 1. From 6 on, y counts from the bottom: height 100, y 10 and cy 20 give top 70.
QRect placed_rect(const placement& pl, const QRect& current, QSize parent) {
  const int pw = parent.width(), ph = parent.height();
  const int a = pl.anchor;
  int left = current.x(), top = current.y(), w = current.width(), h = current.height();
  const int across = a <= 5 ? a : a - 5;  // 6..10 repeat 1..5 measured from the bottom
  switch (across) {
    case 0:
    case 1:
      left = pl.x;
      break;
    case 2:
      left = pw - pl.x - pl.cx;
      break;
    case 3:
      left = (pw - pl.cx) / 2 + pl.x;
      break;
    case 4:
      left = (pw - pl.cx) / 2 + pl.x + (-pl.cx) / 2;
      break;
    case 5:
      left = (pw - pl.cx) / 2 + pl.x + pl.cx / 2;
      break;
  }
  w = pl.cx;
  if (a <= 5)
    top = pl.y;
  else
    top = ph - pl.y - pl.cy;
  h = pl.cy;
  return QRect(left, top, w, h);
}

void apply_placement(QWidget* ctrl) {
  const QVariant v = ctrl->property(kPlaceProperty);
  // The filter calls this for each child widget of the parent, so one that was never placed must
  // keep its geometry.
  if (!v.isValid()) return;
  const QList<QVariant> l = v.toList();
  if (l.size() != 5) return;
  const placement pl{l[0].toInt(), l[1].toInt(), l[2].toInt(), l[3].toInt(), l[4].toInt()};
  const QSize ps = ctrl->parentWidget() ? ctrl->parentWidget()->size() : QSize(0, 0);
  ctrl->setGeometry(placed_rect(pl, ctrl->geometry(), ps));
}

// One filter per parent re-applies its children's placements when the parent resizes.
class place_filter : public QObject {
 public:
  explicit place_filter(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("_orvane_place_filter")); }
  bool eventFilter(QObject* obj, QEvent* ev) override {
    // The parent already has its new size when this event arrives, and apply_placement reads it.
    // Returning false below lets the parent handle the resize as well.
    if (ev->type() == QEvent::Resize && obj == parent()) {
      for (QObject* c : obj->children())
        if (c->isWidgetType()) apply_placement(static_cast<QWidget*>(c));
    }
    return false;
  }
};

}  // namespace

QRect place_ctrl(QWidget* ctrl, int anchor, int x, int y, int cx, int cy) {
  if (!ctrl) return QRect();
  // An anchor out of range changes neither the geometry nor a placement stored earlier.
  if (anchor < 0 || anchor > 10) return ctrl->geometry();
  ctrl->setProperty(kPlaceProperty, QList<QVariant>{anchor, x, y, cx, cy});
  // The filter goes on the parent the control has now, so set the parent before this call. Later
  // children find the filter by its object name, which keeps it to one per parent; the parent owns
  // it.
  if (QWidget* parent = ctrl->parentWidget()) {
    if (!parent->findChild<place_filter*>(QStringLiteral("_orvane_place_filter"), Qt::FindDirectChildrenOnly))
      parent->installEventFilter(new place_filter(parent));
  }
  apply_placement(ctrl);
  return ctrl->geometry();
}

QSize children_extent(const QWidget* parent, int cx, int cy, int dx, int dy) {
  int w = cx, h = cy;
  if (parent) {
    for (const QObject* c : parent->children()) {
      if (!c->isWidgetType()) continue;
      auto* cw = static_cast<const QWidget*>(c);
      // A child that is a window has its geometry in screen coordinates, which say nothing about
      // the parent's area.
      if (cw->isWindow()) continue;
      const QRect r = cw->geometry();
      // cx and cy act as least sizes, and dx and dy are added last: a child at x 10 and 50 wide,
      // with cx 40 and dx 8, gives 68. Hidden children count too.
      w = std::max(w, r.x() + r.width());
      h = std::max(h, r.y() + r.height());
    }
  }
  return QSize(w + dx, h + dy);
}

namespace {

// The application fonts, made once per process.
QFont g_sans_font;
QFont g_mono_font;
bool g_fonts_initialised = false;

QFont at_height(QFont f, int height) {
  if (height > 0) f.setPixelSize(height);
  return f;
}

}  // namespace

void init_app_fonts() {
  if (g_fonts_initialised) return;
  // Read before setFont replaces it; the flag keeps a later call from taking the font set here as
  // the standard.
  const QFont std_font = QApplication::font();
  const QFontInfo info(std_font);
  // QFontInfo gives pixels even for a font set in points, for which QFont itself reports -1.
  const int std_height = info.pixelSize() > 0 ? info.pixelSize() : 12;
  const QString sans_face =
      QFontDatabase::hasFamily(QStringLiteral("Orvane Sans")) ? QStringLiteral("Orvane Sans") : info.family();
  QFont sans(sans_face);
  sans.setPixelSize(std_height);
  QApplication::setFont(sans);
  g_sans_font = sans;
  QString mono_face;
  if (QFontDatabase::hasFamily(QStringLiteral("Orvane Mono")))
    mono_face = QStringLiteral("Orvane Mono");
  else
    mono_face = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
  QFont mono(mono_face);
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(std_height);
  g_mono_font = mono;
  g_fonts_initialised = true;
}

QFont sans_font(int height) {
  init_app_fonts();
  return at_height(g_sans_font, height);
}

QFont mono_font(int height) {
  init_app_fonts();
  return at_height(g_mono_font, height);
}

// ---- QTF to Qt rich text ----

namespace {

struct qtf_style {
  bool bold = false, italic = false, underline = false, strike = false, mono = false;
  int align = 0;  // 0 none given, else ALIGN_*
  int height = -1;  // font height step 0..9, -1 none given
  QString ink, paper, link;
};

// The font height steps (50, 67, 84, 100, 134, 167, 200, 234, 300, 400 dots against the standard
// 100) as Qt's logical font sizes, whose steps are factors of 1.2 around the standard size 3.
int qtf_logical_size(int step) {
  // The step is used as an index, so it must be 0 to 9; open_tags skips the -1 that means no
  // height.
  static const int sizes[] = {1, 1, 2, 3, 5, 6, 7, 7, 7, 7};
  return sizes[step];
}

// Moves i past the colour it reads. A digit picks from the table; parentheses hold red, green and
// blue separated by points, so (255.128.0) gives #ff8000. Anything else returns an empty text and
// leaves i in place for qtf_codes to read on.
QString qtf_color(std::string_view s, std::size_t& i) {
  static const char* const table[] = {"#000000", "#c0c0c0", "#ffffff", "#ff0000", "#00ff00",
                                      "#0000ff", "#ff8080", "#e0e0e0", "#80ffff", "#ffff00"};
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') return QString::fromLatin1(table[s[i++] - '0']);
  if (i < s.size() && s[i] == '(') {
    int rgb[3] = {0, 0, 0};
    int k = 0;
    ++i;
    while (i < s.size() && s[i] != ')') {
      if (s[i] >= '0' && s[i] <= '9') {
        // Limiting at each digit keeps long numbers from overflowing: 300 goes 3, 30, 255.
        if (k < 3) rgb[k] = std::min(255, rgb[k] * 10 + (s[i] - '0'));
      } else if (s[i] == '.') {
        ++k;
      }
      ++i;
    }
    if (i < s.size()) ++i;
    return QColor(rgb[0], rgb[1], rgb[2]).name();
  }
  return QString();
}

// st comes in as a copy of the enclosing style, and the first four codes toggle it, so a star
// inside a bold bracket turns bold off.
void qtf_codes(std::string_view s, std::size_t& i, qtf_style& st) {
  while (i < s.size()) {
    const char c = s[i];
    // The space that ends the codes is consumed and not shown, while a bracket is left for the
    // main loop to handle.
    if (c == ' ') {
      ++i;
      return;
    }
    if (c == ']' || c == '[') return;
    ++i;
    switch (c) {
      case '*': st.bold = !st.bold; break;
      case '/': st.italic = !st.italic; break;
      case '_': st.underline = !st.underline; break;
      case '-': st.strike = !st.strike; break;
      case '=': st.align = ALIGN_CENTER; break;
      case '<': st.align = ALIGN_LEFT; break;
      case '>': st.align = ALIGN_RIGHT; break;
      case '#': st.align = ALIGN_LEFT; break;
      case 'C': st.mono = true; break;
      case 'A': case 'R': case 'G': st.mono = false; break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        st.height = c - '0';
        break;
      case '@': st.ink = qtf_color(s, i); break;
      case '$': st.paper = qtf_color(s, i); break;
      case '^': {
        const std::size_t end = s.find('^', i);
        // A link without a closing mark takes the rest of the text.
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        st.link = QString::fromUtf8(s.data() + i, static_cast<int>(stop - i));
        i = end == std::string_view::npos ? s.size() : end + 1;
        break;
      }
      case '+':
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        break;
      default:
        // Spacing, margins and other codes have no counterpart here; their numbers are no heights.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        break;
    }
  }
}

// close_tags must test the same conditions in reverse order, or the tags would not nest; a new
// style needs a line in both.
QString open_tags(const qtf_style& st) {
  QString o;
  if (!st.link.isEmpty()) o += QStringLiteral("<a href=\"") + st.link.toHtmlEscaped() + QStringLiteral("\">");
  QString css;
  if (!st.ink.isEmpty()) css += QStringLiteral("color:") + st.ink + QLatin1Char(';');
  if (!st.paper.isEmpty()) css += QStringLiteral("background-color:") + st.paper + QLatin1Char(';');
  if (st.mono) css += QStringLiteral("font-family:monospace;");
  if (!css.isEmpty()) o += QStringLiteral("<span style=\"") + css + QStringLiteral("\">");
  if (st.height >= 0) o += QStringLiteral("<font size=\"%1\">").arg(qtf_logical_size(st.height));
  if (st.bold) o += QStringLiteral("<b>");
  if (st.italic) o += QStringLiteral("<i>");
  if (st.underline) o += QStringLiteral("<u>");
  if (st.strike) o += QStringLiteral("<s>");
  return o;
}

QString close_tags(const qtf_style& st) {
  QString o;
  if (st.strike) o += QStringLiteral("</s>");
  if (st.underline) o += QStringLiteral("</u>");
  if (st.italic) o += QStringLiteral("</i>");
  if (st.bold) o += QStringLiteral("</b>");
  if (st.height >= 0) o += QStringLiteral("</font>");
  if (!st.ink.isEmpty() || !st.paper.isEmpty() || st.mono) o += QStringLiteral("</span>");
  if (!st.link.isEmpty()) o += QStringLiteral("</a>");
  return o;
}

}  // namespace

QString qtf_to_html(std::string_view qtf) {
  if (!qtf.empty() && qtf.front() == '\x01') qtf.remove_prefix(1);
  // The bottom entry is the plain style and is never popped, so stack.back() stays valid when
  // closing brackets outnumber opening ones.
  std::vector<qtf_style> stack{qtf_style{}};
  QString out, para, run;
  int para_align = 0;
  auto flush_run = [&] {
    if (run.isEmpty()) return;
    // A paragraph inside an aligned bracket keeps that alignment when it ends after the bracket.
    if (!para_align && stack.back().align) para_align = stack.back().align;
    para += open_tags(stack.back()) + run.toHtmlEscaped() + close_tags(stack.back());
    run.clear();
  };
  auto flush_para = [&] {
    flush_run();
    // For "[= Hi]&x" the bracket is already popped at the &, but para_align still holds the
    // centring for "Hi"; it is then cleared, so "x" goes left.
    const int a = para_align ? para_align : stack.back().align;
    const char* align = a == ALIGN_CENTER ? "center" : a == ALIGN_RIGHT ? "right" : "left";
    out += QStringLiteral("<p align=\"%1\" style=\"margin:0\">").arg(QLatin1String(align)) + para +
           QStringLiteral("</p>");
    para.clear();
    para_align = 0;
  };
  std::string bytes;  // raw bytes of the current run, decoded as UTF-8 at the end of the run
  auto take_bytes = [&] {
    if (!bytes.empty()) run += QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    bytes.clear();
  };
  for (std::size_t i = 0; i < qtf.size();) {
    const char c = qtf[i];
    if (c == '`' && i + 1 < qtf.size()) {
      // The character after a backquote is taken as text, which is how brackets and & can be
      // shown. A backquote at the very end shows as itself.
      bytes += qtf[i + 1];
      i += 2;
    } else if (c == '[') {
      // Pending text is written before the stack changes, because flush_run takes its style from
      // the top.
      take_bytes();
      flush_run();
      ++i;
      qtf_style st = stack.back();
      const int before = st.align;
      // Cleared to tell an alignment given by this bracket from an inherited one; only a given one
      // sets the paragraph's.
      st.align = 0;
      qtf_codes(qtf, i, st);
      if (st.align) para_align = st.align; else st.align = before;
      // At 64 entries the new style is dropped but a copy of the top is still pushed, so each
      // closing bracket takes off its own level.
      if (stack.size() < 64) stack.push_back(st); else stack.push_back(stack.back());
    } else if (c == ']') {
      take_bytes();
      flush_run();
      if (stack.size() > 1) stack.pop_back();
      ++i;
    } else if (c == '&') {
      // Two in a row give an empty paragraph, since flush_para writes one even without text.
      take_bytes();
      flush_para();
      ++i;
    } else if (c == '\n') {
      take_bytes();
      flush_run();
      para += QStringLiteral("<br/>");
      ++i;
    } else {
      bytes += c;
      ++i;
    }
  }
  take_bytes();
  flush_run();
  // Text after the last & gets its paragraph here; a text that ends in & gets no extra one.
  if (!para.isEmpty()) flush_para();
  return out;
}

}  // namespace Upp
