/*
 * Layout helpers for label-and-field rows, plus a parser that reads the leading decimal of a text
 * into an int.
 */
#include "pages/e_config_advanced_rem_frame.h"

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

void service_box_look(Upp::eOption& box) {
  box.label_first = true;
  box.SetGap(5);
  box.AlignCenter();
}

void service_label(Upp::eStaticText& label, const char* text) {
  label.SetText(text);
  label.AlignCenter();
}

int service_field_width(const QWidget& field) { return Upp::edit_ctrl_width(field, SERVICE_FIELD_SAMPLE, -1, 0); }

QRect service_row(QWidget* label, int label_width, QWidget* field, int field_width, int y) {
  const QRect l = Upp::place_ctrl(label, 0, 10, y, label_width, 25);
  // A label 120 wide at x 10 puts the field at 135.
  Upp::place_ctrl(field, 0, l.x() + l.width() + 5, y, field_width, 25);
  return l;
}

bool page_decimal(const std::string& text, int& out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Overflow of long shows only in errno, hence the reset above; the INT bounds matter where long
  // has 64 bits. On failure out keeps its value.
  if (end == text.c_str() || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}
