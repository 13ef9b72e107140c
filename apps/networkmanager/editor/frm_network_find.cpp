// Find, Find Next, Origin and the network snapshot.
#include "common/estring.h"
#include "controls/edraw.h"
#include "editor/diagram.h"
#include "editor/dialogs.h"
#include "editor/frm_network.h"
#include "radio/rd_vocab.h"
#include "shell/nm_images.h"
#include "shell/prompts.h"

#include <QBuffer>
#include <QDateTime>
#include <QPainter>
#include "shell/save_file.h"

#include <algorithm>
#include <climits>

// Moves the selection and the view from radio to radio, and draws the network into an image file.
// Find and Find Next pick a radio under the editing lock and pass it to radio_select_only, which
// must leave RS_SELECTED and radios_selected naming that one radio and centres the view on it. The
// snapshot is drawn in memory first, reduced if it would grow too large, and the path is asked for
// afterwards.
void frm_network::radio_select_only(radio_t* radio) {
  for (radio_index_t& r : radio_index)
    if (r.radio->flags & RS_SELECTED) {
      r.radio->flags &= ~RS_SELECTED;
      r.radio->repaint = true;
    }
  radios_selected.clear();
  if (!(radio->flags & RS_SELECTED)) {
    radio->flags |= RS_SELECTED;
    radio->repaint = true;
  }
  radios_selected.insert(radios_selected.begin(), radio);
  const QSize page = scroll->page();
  // Puts the middle of the box in the middle of the page: a box at x 500 that is 100 wide, on a
  // page 800 wide, scrolls to 500 + 50 - 400 = 150.
  scroll->scroll_to(static_cast<int>(radio->box.x() + radio->box.width() * 0.5 - (page.width() / 2)),
                    static_cast<int>(radio->box.y() + radio->box.height() * 0.5 - (page.height() / 2)));
}

void frm_network::menu_find_action() {
  const find_result found = frm_diag_find_opener().run({this});
  if (!found.confirmed) return;
  // The number is matched as the end of the serial: 123 finds a serial ending in 4123. Leading
  // zeros are lost on the way through the number. The first match in radio_index order wins, and
  // without one the selection stays.
  const std::string text = orvane::str_format("%i", found.serial);
  _editing_lock("menu_find_action", -1);
  for (radio_index_t& r : radio_index)
    if (r.radio->details && orvane::str_ends_with(r.radio->details->get_serial(), text)) {
      radio_select_only(r.radio);
      break;
    }
  _editing_unlock("menu_find_action", -1);
}

void frm_network::menu_find_next_action() {
  _editing_lock("menu_find_next_action", -1);
  // With no radios there is no entry 0 to fall back on, so the step is left out.
  if (!radio_index.empty()) {
    // Entry 0 serves both when nothing is selected and when the selected radio is the last one.
    // With three radios and the third selected, i + 1 is 3, so the search goes round to 0.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < radio_index.size(); ++i) {
      radio_t* r = radio_index[i].radio;
      if (!(r->flags & RS_SELECTED)) continue;
      r->flags &= ~RS_SELECTED;
      r->repaint = true;
      chosen = i + 1 < radio_index.size() ? i + 1 : 0;
      // Of several selected radios the first in index order sets the position; radio_select_only
      // drops the others.
      break;
    }
    radio_select_only(radio_index[chosen].radio);
  }
  _editing_unlock("menu_find_next_action", -1);
  start_refresh();
}

void frm_network::menu_origin_action() {
  const QSize total = scroll->total(), page = scroll->page();
  scroll->scroll_to(total.width() / 2 - page.width() / 2, total.height() / 2 - page.height() / 2);
}

namespace {

// A snapshot image above this many bytes (about 8,000 x 8,000 pixels) is made at 1/n of full
// scale instead: radios spread over the whole canvas would ask for gigabytes.
constexpr qint64 kSnapshotMaxBytes = qint64{1} << 28;

// Rounds up, for a that is not negative and b above zero: 10 by 4 gives (10 + 3) / 4 = 3. A plain
// division would cut off the last partial row or column of the reduced image.
qint64 ceil_div(qint64 a, qint64 b) { return (a + b - 1) / b; }

}  // namespace

// Returns a null image when there is no area or the memory cannot be had, so the caller has to
// test it. The number stored through shrink is the n of the 1/n scale, 1 meaning full size.
QImage frm_network::snapshot_image(int* shrink) {
  // An empty network has no extent: its snapshot holds the description and the logo only.
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!radio_index.empty()) {
    // The limits start at the far ends so that the first box replaces all four.
    left = top = INT_MAX;
    right = bottom = INT_MIN;
    for (const radio_index_t& r : radio_index) {
      const QRectF& b = r.radio->box;
      left = std::min(left, static_cast<int>(b.x()));
      top = std::min(top, static_cast<int>(b.y()));
      right = std::max(right, static_cast<int>(b.x() + b.width()));
      bottom = std::max(bottom, static_cast<int>(b.y() + b.height()));
    }
  }
  const QImage& logo = frm_network_images().logo();
  if (!logo.isNull() && logo.width() >= 100) {
    // Half a logo plus 10 on both sides keeps even an empty network wide enough: a logo 200 wide
    // gives 110 + 110 = 220, which holds it with a margin of 10.
    left -= logo.width() / 2 + 10;
    right += logo.width() / 2 + 10;
  } else {
    left -= 100;
    right += 100;
  }
  // Widened before the subtraction, so a far spread cannot overflow an int. Of the 130 extra rows,
  // 110 lie above the network for the text lines; the other 20 leave 10 above the logo and 10
  // below it.
  const qint64 w = static_cast<qint64>(right) - left, h = static_cast<qint64>(bottom) - top + logo.height() + 130;
  if (shrink) *shrink = 1;
  if (w <= 0 || h <= 0) return QImage();
  // Counts 4 bytes per pixel. An area of 20,000 x 10,000 needs 800,000,000 bytes at n = 1 and
  // 200,000,000 at n = 2, which is under the limit, so n ends at 2.
  int n = 1;
  while (ceil_div(w, n) * ceil_div(h, n) * 4 > kSnapshotMaxBytes) ++n;
  if (shrink) *shrink = n;
  QImage img(static_cast<int>(ceil_div(w, n)), static_cast<int>(ceil_div(h, n)), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return img;
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Set around draw_network alone and put back at once, so later readers find 1.0 again.
  snapshot_scale = 1.0 / n;
  draw_network(p, left, top - 110, false, true, QColor(255, 255, 255));
  snapshot_scale = 1.0;
  // The painter is scaled only after draw_network has run. From here on the text and the logo are
  // placed in full-size coordinates: at n = 2 the line at y 40 lands on row 20.
  p.scale(1.0 / n, 1.0 / n);
  const QFont f = Upp::mono_font(12);
  const QColor ink(0, 0, 0);
  Upp::paint_text(p, 10, 20, orvane::str_format("Network Type: %s", global_details.band_text().c_str()), f, ink, 1);
  Upp::paint_text(p, 10, 40, orvane::str_format("SSID:         %s", global_details.ssid_text().c_str()), f, ink, 1);
  Upp::paint_text(p, 10, 60, orvane::str_format("Frequency:    %s", global_details.frequency_text().c_str()), f, ink, 1);
  Upp::paint_text(p, 10, 80, orvane::str_format("Bandwidth:    %s", global_details.channel_width_text().c_str()), f, ink,
                  1);
  Upp::paint_text(p, 10, 100, orvane::str_format("Radio Count:  %i", static_cast<int>(radio_index.size())), f, ink, 1);
  p.drawImage(static_cast<int>(w - logo.width() - 10), static_cast<int>(h - logo.height() - 10), logo);
  p.end();
  return img;
}

void frm_network::menu_snapshot_action() {
  const QDateTime now = QDateTime::currentDateTime();
  int shrink = 1;
  // Made before the dialog opens, so the picture and the time in its name belong to the moment of
  // the request.
  const QImage img = snapshot_image(&shrink);
  if (img.isNull()) {
    status_set("ERROR: Snapshot allocate(1)");
    return;
  }
  std::string key = global_details.network_key();
  orvane::str_replace_all(key, ":", "_");
  const std::string name = snapshot_file_name(now.date().year(), now.date().month(), now.date().day(),
                                              now.time().hour(), now.time().minute(), now.time().second());
  const QString path = orvane::shell::select_file_save(this, QString::fromStdString("Save Snapshot for " + key),
                                                       QStringLiteral("PNG (*.png);;All Files (*)"),
                                                       QString::fromStdString(name));
  if (path.isEmpty()) return;
  snapshot_file = path.toStdString();
  // Written whole beside the target, then put in its place: a failed save keeps the old file.
  orvane::shell::save_file file(path);
  // Each step runs only if the one before it succeeded, so commit is not reached after a failed
  // encoding. The note about a reduced size appears only after a successful save.
  const bool ok = file.open() && img.save(&file.device(), "PNG") && file.commit();
  if (!ok) status_set(orvane::str_format("Failed to write to file: %s", snapshot_file.c_str()).c_str());
  else if (shrink > 1)
    status_set(orvane::str_format("Snapshot saved at 1/%d of full size: the network is too large for one image", shrink)
                   .c_str());
}
