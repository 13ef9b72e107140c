#pragma once
// Drawing, colour, width, placement and font helpers shared by every window of the suite.
// GUI thread only. Lengths are pixels; DPI(n) is n because Qt does the display scaling.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <string_view>

class QPainter;
class QWidget;

namespace Upp {

class eStaticText;

// Display scaling rule of the original toolkit; Qt scales for us.
constexpr int DPI(int n) { return n; }

// Label alignments.
inline constexpr int ALIGN_LEFT = 1;
inline constexpr int ALIGN_CENTER = 2;
inline constexpr int ALIGN_RIGHT = 3;

// Colour as handed to the painter: a null (invalid) colour is fully transparent black.
QColor to_rgba(const QColor& c);

// Painter helpers. A dash pattern is a text of pixel lengths ("4", "4 2"); null or empty is solid.
// A width of 0 or less strokes nothing.
void paint_line(QPainter& p, int x1, int y1, int x2, int y2, double width, const QColor& color,
                const char* dash, bool crisp);
void paint_rect(QPainter& p, int x, int y, int cx, int cy, double width, const QColor& stroke,
                const QColor& fill, bool crisp, const char* dash);
void paint_3d_frame(QPainter& p, int x, int y, int cx, int cy, const QColor& base, const QColor& fill,
                    bool raised);
void paint_clip_rect(QPainter& p, int x, int y, int cx, int cy, double width);
// vanchor 0: y is the text's top, 1: its bottom, other: its middle.
void paint_text(QPainter& p, double x, double y, const QString& text, const QFont& font,
                const QColor& color, int vanchor);
void paint_text(QPainter& p, double x, double y, const char* text, const QFont& font,
                const QColor& color, int vanchor);
void paint_text(QPainter& p, double x, double y, const std::string& text, const QFont& font,
                const QColor& color, int vanchor);

QColor color_lighter(const QColor& c);
QColor color_darker(const QColor& c);

// Width rules; a negative min means no minimum, extra is added after the minimum.
int text_width_n(const QFont& font, const char* text, int len, int min, int extra);
int text_width(const QFont& font, const char* text, int min, int extra);
int text_width(const QFont& font, const std::string& text, int min, int extra);
int text_width(const QFont& font, const QString& text, int min, int extra);
int static_text_width(const eStaticText& label, int min, int extra);
// Buttons (QAbstractButton) and options: the label text plus the control's own minimum width.
int label_ctrl_width(const QWidget& ctrl, int min, int extra);
// Drop lists (QComboBox).
int droplist_width(const QWidget& droplist, int min, int extra);
// Edit fields (QLineEdit, spin boxes): a sample text sizes the field.
int edit_ctrl_width(const QWidget& edit, const char* sample, int min, int extra);
int ctrl_width(const QWidget& ctrl, int min, int extra);
int button_width(const QWidget& ctrl, int min, int extra);

// Minimum width of a control without its caption text where Qt's hint holds one.
int min_size_width(const QWidget& ctrl);

// Places ctrl in its parent by anchor 0..10 (left/right/centre, top/bottom) and keeps it there
// when the parent resizes; anchors above 10 leave the control where it is. Returns the control's
// rectangle in parent coordinates (QRect::right() is inclusive: the side is left() + width()).
QRect place_ctrl(QWidget* ctrl, int anchor, int x, int y, int cx, int cy);
// Smallest size of at least (cx, cy) reaching every child's right and bottom side, plus (dx, dy).
QSize children_extent(const QWidget* parent, int cx, int cy, int dx, int dy);

// The suite's fonts: "Orvane Sans" (else the standard face) becomes the application font;
// "Orvane Mono" (else the system monospace face). Made once per process, pixel sizes.
void init_app_fonts();
// A negative height gives the standard height; 0 or more that pixel height (0 is standard too).
QFont sans_font(int height = -1);
QFont mono_font(int height = -1);

// Rich text of the original toolkit (QTF) converted to Qt rich text (HTML subset).
QString qtf_to_html(std::string_view qtf);

}  // namespace Upp
