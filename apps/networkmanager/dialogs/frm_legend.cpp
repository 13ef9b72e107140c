/*
 * Builds a fixed-size window from one table: each table row becomes a small sample drawn by an
 * eStaticText, with its text beside it. The constructor walks the table with a running y and opens
 * a heading whenever the section changes, while decorate turns a row's kind and colour into
 * border, cross, midline or paper settings. The window is then sized around the placed labels,
 * with the OK button below them.
 */
#include "dialogs/frm_legend.h"

#include "controls/edraw.h"
#include "dialogs/dialog_util.h"

namespace {

enum class look { fill, frame, frame_cross, frame_dashed, line, line_dashed };

struct entry_t {
  int section;
  look kind;
  QRgb color;
  const char* text;
};

const char* const section_titles[3] = {"Radio Icon background color meanings.", "Radio Icon border color meanings.",
                                       "Link Line color meanings."};

// Rows of one section stay together: a heading is placed on a change of section, so a stray row
// would move a heading that already has its place. The row index is shared with samples and texts,
// so the count of 22 has to match those arrays.
const entry_t entries[22] = {
    {0, look::fill, 0xFFFACD, "Radio has not been discovered."},
    {1, look::frame, 0x0000FF, "Local settings are unmodified."},
    {1, look::frame_cross, 0x0000FF, "No settings for radio (run Get Settings on radio)."},
    {1, look::frame, 0xFFFF00, "Local settings have been modified."},
    {1, look::frame, 0xFF00FF, "Firmware update is being sent to radio."},
    {1, look::frame_cross, 0xFF00FF, "Firmware update failed to be sent to radio."},
    {1, look::frame, 0xFFC800, "Config is being sent to radio."},
    {1, look::frame_cross, 0xFFC800, "Config failed to be sent to radio."},
    {1, look::frame, 0x00FFFF, "Config is being received from radio"},
    {1, look::frame_cross, 0x00FFFF, "Config failed to be received from radio"},
    {1, look::frame_dashed, 0xFF00FF, "Config database could not be created. Maybe unknown radio mode."},
    {1, look::frame, 0x00FF00, "Firmware update or config being sent or received successfuly."},
    {1, look::frame_dashed, 0x000000, "Radio is rebooting."},
    {1, look::frame, 0xFF0000, "Radio has missing link."},
    {1, look::frame, 0xC0C0C0, "Radio has missing link and has been modified."},
    {1, look::frame_dashed, 0xFFFFFF, "NOTE: Dummy radios will always have dashed indicator lines of the colors above."},
    {2, look::line, 0x000000, "Normal Link"},
    {2, look::line, 0xFF00FF, "Disabled Link"},
    {2, look::line, 0x00FFFF, "Selected Link"},
    {2, look::line_dashed, 0x000000, "Backup Link"},
    {2, look::line_dashed, 0xFF00FF, "Disabled Backup Link"},
    {2, look::line_dashed, 0x00FFFF, "Selected Backup Link"},
};

void decorate(Upp::eStaticText& s, const entry_t& e) {
  // fromRgb ignores the alpha byte, so the plain 0xRRGGBB values of the table come out opaque.
  const QColor color = QColor::fromRgb(e.color);
  switch (e.kind) {
    case look::fill:
      // Filled, with a frame switched on but no colour: no outline shows.
      s.NoTransparent();
      s.SetPaper(color);
      s.border_on = true;
      s.border_width = 2;
      break;
    case look::frame:
    case look::frame_cross:
    case look::frame_dashed:
      s.border_on = true;
      s.border_color = color;
      s.border_width = 2;
      if (e.kind == look::frame_dashed) s.border_dash = "4";
      if (e.kind == look::frame_cross) {
        s.cross_on = true;
        s.cross_color = QColor(255, 0, 0);
        s.cross_width = 2;
      }
      break;
    case look::line:
    case look::line_dashed:
      s.midline_on = true;
      s.midline_color = color;
      s.midline_width = 2;
      if (e.kind == look::line_dashed) s.midline_dash = "4";
      break;
  }
}

}  // namespace

frm_legend::frm_legend() {
  setWindowTitle(QStringLiteral("Radio Legend"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  int y = 0;
  int section = -1;
  for (size_t i = 0; i < std::size(entries); ++i) {
    const entry_t& e = entries[i];
    // section starts at -1, so the first row opens a heading too: the heading lands at y 10 and
    // the first sample at 32. A further row of the same section would follow at 54.
    if (e.section != section) {
      section = e.section;
      Upp::eStaticText& h = headings[static_cast<size_t>(section)];
      h.setParent(this);
      h.SetText(section_titles[section]);
      y += 10;
      h.setGeometry(20, y, Upp::static_text_width(h, 0, 6), 20);
      y += 20;
    }
    y += 2;
    Upp::eStaticText& s = samples[i];
    s.setParent(this);
    decorate(s, e);
    s.setGeometry(20, y, 20, 20);
    Upp::eStaticText& t = texts[i];
    t.setParent(this);
    t.SetText(e.text);
    t.setGeometry(45, y, Upp::static_text_width(t, 0, 6), 20);
    y += 20;
  }
  // Measured before the button is set up, so it covers the labels. The button's top, h - 35, then
  // equals the measured height, with 10 left below the button.
  const QSize around = Upp::children_extent(this, 100, 100, 20, 0);
  nm_dialogs::button_init(btn_ok, this, "OK");
  const int bw = Upp::button_width(btn_ok, 80, 0);
  const int w = around.width(), h = around.height() + 25 + 10;
  btn_ok.setGeometry(w - 20 - bw, h - 10 - 25, bw, 25);
  setFixedSize(w, h);
  connect(&btn_ok, &QPushButton::clicked, this, [this] { close(); });
}

// The labels and the button are both members and children. Members are destroyed before the
// QWidget base and take themselves off the parent's child list, so Qt does not delete them a
// second time.
frm_legend::~frm_legend() = default;
