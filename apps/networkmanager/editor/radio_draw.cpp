// How one radio is drawn: its cached picture with frame, icon, ports, texts and failure cross.
#include "common/estring.h"
#include "controls/edraw.h"
#include "editor/diagram.h"
#include "model/radio.h"
#include "radio/rd_vocab.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

// Any of these bits makes border_color show the transfer state instead of the link or edit state.
constexpr uint32_t kTransferFlags = 0x1fdc;
// At 4 bytes a pixel this allows 67,108,864 pixels, for example 8192 x 8192.
constexpr double kMaxPictureBytes = 256.0 * 1024 * 1024;

// Tints a colour as if printed on the paper: each channel is multiplied by the paper's share of
// 255 and cut to a whole number. A channel of 250 on a paper channel of 128 becomes 125. White
// paper changes nothing and returns early.
QColor on_paper(QColor c, const QColor& paper) {
  if (paper == QColor(255, 255, 255)) return c;
  return QColor(static_cast<int>(c.red() * (paper.red() / 255.0)), static_cast<int>(c.green() * (paper.green() / 255.0)),
                static_cast<int>(c.blue() * (paper.blue() / 255.0)));
}

// Rounds up, but ignores a remainder below one hundredth so that floating-point noise does not add
// a pixel. 90 at scale 1.25 is 112.5 and gives 113; 90 at 1.0001 is 90.009 and stays 90.
int dim(double v, double scale) {
  const double s = v * scale;
  const int whole = static_cast<int>(s);
  return whole + (static_cast<int>((s - whole) * 100) != 0 ? 1 : 0);
}

}  // namespace

// The box size loses its fraction before scaling, so a width of 90.7 is measured as 90.
QSize radio_t::picture_size(QSizeF b, double s) {
  return QSize(dim(static_cast<int>(b.width()), s), dim(static_cast<int>(b.height()), s));
}

QColor radio_t::fill_color() const {
  const QColor base = (flags & (RS_DISCOVERED | RS_DUMMY)) ? QColor(255, 255, 255) : QColor(255, 250, 205);
  return on_paper(base, paper);
}

// Later tests override earlier ones: link state, then unsaved change, then transfer, and last of
// all a missing active configuration, which wins over everything. The paper tint is applied once
// at the end.
QColor radio_t::border_color() {
  QColor c = (flags & RS_BROKEN_LINK) ? QColor(255, 0, 0) : QColor(0, 0, 255);
  if (flags & RS_CHANGED) c = (flags & RS_BROKEN_LINK) ? QColor(0xC0, 0xC0, 0xC0) : QColor(255, 255, 0);
  if (flags & kTransferFlags) {
    // The first match wins, so a radio that carries both a success bit and RS_REBOOTING, as
    // _network_swupdates_step leaves it, is black until the reboot bit goes and only then green.
    if (flags & RS_REBOOTING) c = QColor(0, 0, 0);
    else if (flags & (RS_SOFTWARE_UPDATE_SUCCESS | RS_CONFIG_SENDING_SUCCESS | RS_CONFIG_RECEIVING_SUCCESS))
      c = QColor(0, 255, 0);
    else if (flags & (RS_CONFIG_RECEIVING | RS_CONFIG_RECEIVING_FAILED)) c = QColor(0, 255, 255);
    else if (flags & (RS_CONFIG_SENDING | RS_CONFIG_SENDING_FAILED)) c = QColor(255, 200, 0);
    else c = QColor(255, 0, 255);
  }
  if (!config.exists(CFG_DB_ACTIVE)) c = QColor(255, 0, 255);
  return on_paper(c, paper);
}

// Once the radio has a configuration, only that decides; a missing active database then means no,
// without falling back to the discovered details. The details' mode counts only for radios without
// a configuration.
bool radio_t::is_access_point() {
  if (flags & RS_HAVE_CONFIG) {
    if (!config.exists(CFG_DB_ACTIVE)) return false;
    return orvane::str_starts_with(config.get(CFG_DB_ACTIVE, CFG_KEY_AVS_MODE), "AP_");
  }
  const std::string mode = details ? details->get(RD_MODE) : MAGIC_NULL;
  return mode != MAGIC_NULL && orvane::str_starts_with(mode, "AP_");
}

// Tests a square of side port_size around the point against both ports. The comparisons are
// strict, so squares that merely touch do not hit, and a port without an area is skipped. The half
// is an integer division: a side of 5 starts 2 before the point.
bool radio_t::port_hit(double x, double y) {
  const int s = port_size;
  if (!is_access_point() || s <= 0) return false;
  const QRectF square(x - s / 2, y - s / 2, s, s);
  for (const QRectF& port : {port_left, port_right}) {
    if (port.width() <= 0 || port.height() <= 0) continue;
    if (square.x() < port.x() + port.width() && port.x() < square.x() + s && square.y() < port.y() + port.height() &&
        port.y() < square.y() + s)
      return true;
  }
  return false;
}

void radio_t::paint_frame(QPainter& p, int ox, int oy) {
  const QColor fill = fill_color();
  const bool active = config.exists(CFG_DB_ACTIVE);
  auto rect = [&](const QRectF& r, int width, const QColor& stroke, const char* dash) {
    Upp::paint_rect(p, ox + static_cast<int>(r.x()), oy + static_cast<int>(r.y()), static_cast<int>(r.width()),
                    static_cast<int>(r.height()), width, stroke, fill, true, dash);
  };
  // Selection is painted from the outside in, a black rectangle and then one in the fill colour,
  // which leaves a black ring around the box.
  if (flags & RS_SELECTED) {
    rect(box_inner[0], box_frames[2], QColor(0, 0, 0), "");
    rect(box_inner[1], box_frames[1], fill, "");
  }
  // The same rectangle is first stroked in the fill colour, so the gaps of a dashed border show
  // the fill and not what lies beneath.
  rect(box_inner[2], box_frames[1], fill, "");
  const bool dashed = (flags & (RS_REBOOTING | RS_DUMMY)) || !active;
  rect(box_inner[2], box_frames[1], border_color(), dashed ? "4" : "");
}

// The half coordinates centre the one unit wide pen on pixel rows and columns at scale 1. Pen and
// brush are changed here, hence the save and restore around the drawing.
void paint_radio_icon(QPainter& p, int ax, int ay) {
  p.save();
  p.setPen(QPen(QColor(0, 0, 0), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QLineF(ax + x1, ay + y1, ax + x2, ay + y2)); };
  line(10.5, 20.5, 10.5, 36.5);
  line(27.5, 20.5, 27.5, 36.5);
  line(8, 34.5, 13, 34.5);
  line(25, 34.5, 30, 34.5);
  line(7, 35.5, 31, 35.5);
  for (double x : {4.5, 33.5}) {
    line(x, 42, x, 46);
    line(x, 56, x, 60);
  }
  for (double x : {5.5, 32.5}) {
    line(x, 41, x, 47);
    line(x, 55, x, 61);
  }
  p.setBrush(QColor(0, 0, 0));
  p.drawRect(QRectF(ax + 9.5, ay + 29.5, 2, 5));
  p.drawRect(QRectF(ax + 26.5, ay + 29.5, 2, 5));
  p.drawRect(QRectF(ax + 6.5, ay + 36.5, 25, 27));
  p.restore();
}

// Also called for a radio that is no access point when peerinfo_kind1 is not empty; the ports are
// red then.
void radio_t::paint_ports(QPainter& p, int ox, int oy) {
  const QColor stroke = (!peerinfo_kind1.empty() || (flags & RS_LINKING_BLOCKED)) ? QColor(255, 0, 0) : QColor(0, 0, 0);
  for (const QRectF& port : {port_left, port_right})
    Upp::paint_rect(p, ox + static_cast<int>(port.x()), oy + static_cast<int>(port.y()), static_cast<int>(port.width()),
                    static_cast<int>(port.height()), port_width, stroke, QColor(), true, "");
}

void radio_t::paint_labels(QPainter& p, int ox, int oy) {
  const QFont f = Upp::mono_font(12);
  const QFontMetrics fm(f);
  // The wider of the two broad letters serves as the width of every character when texts are
  // centred.
  const int c = std::max(fm.horizontalAdvance('M'), fm.horizontalAdvance('W'));
  const QColor ink(0, 0, 0);
  auto line = [&](const std::string& text, double y) {
    const int n = static_cast<int>(text.size());
    // Centres the text on x = 45 by its length: with c = 7 and ten characters it starts 35 to the
    // left, at 10.
    Upp::paint_text(p, ox + 45 - c * n / 2, y, text, f, ink, 1);
  };
  const bool configured = config.exists(CFG_DB_ACTIVE) && (flags & RS_HAVE_CONFIG);
  std::string name, mode;
  if (configured) {
    name = config.get(CFG_DB_ACTIVE, "ADMIN_NICKNAME");
    // MAGIC_NULL is left untouched so that the comparison below still recognises a missing name.
    if (name != MAGIC_NULL) orvane::str_trim(name);
    mode = config.get(CFG_DB_ACTIVE, CFG_KEY_AVS_MODE);
  } else {
    mode = details ? details->get(RD_MODE) : MAGIC_NULL;
  }
  if (!name.empty() && name != MAGIC_NULL) {
    if (name.size() <= 10) {
      line(name, oy + 19);
    } else {
      // A long name is spread over two lines of at most ten characters and the rest is dropped:
      // "NorthTowerRelayStation" shows as "NorthTower" and "RelayStati".
      line(orvane::str_trim_copy(name.substr(0, 10)), oy + 19);
      std::string rest = orvane::str_trim_copy(name.substr(10));
      if (rest.size() > 10) rest = orvane::str_trim_copy(rest.substr(0, 10));
      line(rest, oy + 29);
    }
  } else if (details && details->get(RD_WLAN0_MAC) != MAGIC_NULL) {
    // Cuts the first nine characters, which in colon-separated form are the first three pairs, so
    // the half that differs between radios of one maker remains.
    const std::string mac = details->get(RD_WLAN0_MAC);
    line(mac.size() > 9 ? mac.substr(9) : mac, oy + 19);
  }
  const std::string short_name = details ? details->get(RD_MODEL_DISPLAY_SHORT) : MAGIC_NULL;
  const int margin = box_frames[3];
  // Left edge that centres the short model name in the box, never computed for a box narrower than
  // its margins. Width 90, margin 3, c = 7 and six characters give (90 - 6 - 42) * 0.5 + 3 = 24.
  layout[6] = margin;
  if (margin < box.width() - 2 * margin)
    layout[6] = (box.width() - 2 * margin - c * static_cast<double>(short_name.size())) * 0.5 + margin;
  const std::vector<std::string> lines = mode_label_lines(mode);
  for (std::size_t i = 0; i < lines.size(); ++i) line(lines[i], oy + 85 + 10 * static_cast<int>(i));
  if (flags & RS_ROOT) Upp::paint_text(p, ox + 44 - c / 2, oy + 64.5, "R", f, QColor(255, 255, 255), 1);
  if (short_name != MAGIC_NULL) line(short_name, oy + 107);
  if (details && details->get(RD_SERIAL) != MAGIC_NULL) line(details->get(RD_SERIAL), oy + 120);
}

void radio_t::paint_cross(QPainter& p, int ox, int oy) {
  // The cross is left out only if RS_HAVE_CONFIG is the single one of the masked bits that is set.
  if ((flags & 0x10910) == RS_HAVE_CONFIG) return;
  p.save();
  // The clip lies between save and restore, so it does not limit what is painted afterwards.
  Upp::paint_clip_rect(p, ox + 5, oy + 5, 80, 120, 2);
  const int w = static_cast<int>(box.width()), h = static_cast<int>(box.height());
  Upp::paint_line(p, ox + 4, oy + 4, ox + w - 4, oy + h - 4, 2, QColor(255, 0, 0), "", true);
  Upp::paint_line(p, ox + w - 4, oy + 4, ox + 4, oy + h - 4, 2, QColor(255, 0, 0), "", true);
  p.restore();
}

// The picture is rendered only when repaint is set and is otherwise copied as it is. Code that
// changes anything shown here, the scale included, has to set repaint or the old picture stays.
void radio_t::draw(QPainter& w, int sx, int sy) {
  if (repaint) {
    const QSize size = picture_size(box.size(), scale);
    // A picture larger than the bound (an extreme zoom) or one that cannot be had draws nothing.
    const bool too_big = size.width() <= 0 || size.height() <= 0 ||
                         static_cast<double>(size.width()) * size.height() * 4 > kMaxPictureBytes;
    QImage img = too_big ? QImage() : QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) {
      picture = QImage();
      // Cleared on failure too, so the attempt is not repeated at each draw but waits for the next
      // change.
      repaint = false;
      return;
    }
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // The frame fills the box and so comes first; the cross comes last to lie over everything.
    paint_frame(p, 0, 0);
    paint_radio_icon(p, static_cast<int>(layout[0]), static_cast<int>(layout[1]));
    if (is_access_point() || !peerinfo_kind1.empty()) paint_ports(p, 0, 0);
    paint_labels(p, 0, 0);
    paint_cross(p, 0, 0);
    // The painter has to let go of the image before it is moved into the cache.
    p.end();
    picture = std::move(img);
    repaint = false;
  }
  if (picture.isNull()) return;
  // The box position loses its fraction, the view's origin is taken off, and only then is it
  // scaled: x = 120.7, sx = 20 and scale 1.5 give 150. The picture already has the scaled size and
  // is drawn one to one.
  w.drawImage(QPoint(static_cast<int>((static_cast<int>(box.x()) - sx) * scale),
                     static_cast<int>((static_cast<int>(box.y()) - sy) * scale)),
              picture);
}
