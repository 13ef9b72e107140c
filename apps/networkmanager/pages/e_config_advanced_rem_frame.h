#pragma once
// What the remote-service pages share beyond page_common: the look of their "On" boxes, the width
// sample of their field column and rows placed from the rectangle of the row before.

#include <QRect>

#include <string>

class QWidget;

namespace Upp {
class eOption;
class eStaticText;
}  // namespace Upp

// Only a width sample: sixteen of the widest hex digit.
inline constexpr const char* SERVICE_FIELD_SAMPLE = "FFFFFFFFFFFFFFFF";

// Label drawn first, 5 between label and box, label centred.
void service_box_look(Upp::eOption& box);
// A centred label with its text.
void service_label(Upp::eStaticText& label, const char* text);
// The field column's width measured on one field of the page.
int service_field_width(const QWidget& field);
// The y of the row below the rectangle place_ctrl returned.
inline int service_next_y(const QRect& placed) { return placed.y() + placed.height() + 5; }
// Label at (10, y) L wide and field at 10 + L + 5, F wide, both 25 high; the label's rectangle.
QRect service_row(QWidget* label, int label_width, QWidget* field, int field_width, int y);

// The decimal number at the start of a stored text (blanks and a sign allowed, anything after the
// digits ignored); false when the text starts with none that fits 32 bits.
bool page_decimal(const std::string& text, int& out);
