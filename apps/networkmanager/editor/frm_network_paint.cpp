// The diagram of the network window: radios from their cached pictures, then an overlay with the
// links, the peer-information lines and their labels, drag lines, the rubber band and the status
// box of a running batch.
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/edraw.h"
#include "editor/diagram.h"
#include "editor/frm_network.h"
#include "radio/rd_vocab.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <charconv>

namespace {

// The records a radio's peer-information line is drawn from.
std::vector<orvane::peer_record_t> reports_of(const radio_t* r) {
  // A non-empty peerinfo_kind1 is used alone. Only when it is empty are kind2 and kind6 joined, in
  // that order, so the first match in a later search prefers kind2.
  if (!r->peerinfo_kind1.empty()) return r->peerinfo_kind1;
  std::vector<orvane::peer_record_t> out = r->peerinfo_kind2;
  out.insert(out.end(), r->peerinfo_kind6.begin(), r->peerinfo_kind6.end());
  return out;
}

// Details are compared as stored while configuration values are lowered first, so m has to be
// lower case to match the latter. Details may be null, in which case only the configuration is
// searched.
bool owns_mac(radio_t* r, const std::string& m) {
  if (r->details)
    for (const std::string& key : {RD_MAC, RD_ETH0_MAC, RD_ETH1_MAC, RD_WLAN0_MAC, RD_WLAN1_MAC})
      if (r->details->get(key) == m) return true;
  for (const char* key : {"br0_HWADDR", "br1_HWADDR", "br2_HWADDR", "eth0_HWADDR", "eth1_HWADDR", "wlan0_HWADDR",
                          "wlan1_HWADDR"}) {
    const std::string v = radio_config_get(r, key);
    // MAGIC_NULL is ruled out before the comparison so that it cannot count as an address.
    if (v != MAGIC_NULL && orvane::str_tolower(v) == m) return true;
  }
  return false;
}

// Clearing bit 1 folds 6 onto 4, so kinds 4 and 6 get the 49 pixel label and every other kind gets
// 38.
int label_height_of(uint32_t kind) { return (kind & ~2u) == 4 ? 49 : 38; }

// The cast cuts towards zero and does not round: 10.9 becomes 10 and -0.5 becomes 0.
QPoint truncated(QPointF p) { return QPoint(static_cast<int>(p.x()), static_cast<int>(p.y())); }

}  // namespace

void frm_network::Paint(QPainter& w) {
  // Cleared before drawing starts, so a request counted while the diagram is being drawn is not
  // wiped by this paint.
  if (refresh_pending.load() > 0) refresh_pending = 0;
  // The paint does not wait for the lock. If it is held elsewhere, nothing is drawn this time and
  // start_refresh is called instead.
  if (!paint_lock.try_lock()) {
    start_refresh();
    return;
  }
  const QColor background = (busy_kind == 0 || busy_kind == 5) ? QColor(255, 255, 255) : QColor(140, 140, 140);
  const QSize page = scroll ? scroll->page() : size();
  w.fillRect(QRect(QPoint(0, 0), page), background);
  draw_network(w, scroll ? scroll->x() : 0, scroll ? scroll->y() : 0, paint_zoomed, paint_all, background);
  paint_lock.unlock();
}

// sx and sy are scroll offsets in diagram units, taken off before scaling. With apply_zoom false
// the snapshot scale is used and each radio's cached state is put back afterwards. The background
// is not filled here, only handed to the radios as their paper, so the caller fills it.
void frm_network::draw_network(QPainter& w, int sx, int sy, bool apply_zoom, bool draw_all, const QColor& background) {
  const double z = apply_zoom ? zoom : snapshot_scale;
  const QSize view = w.device() ? QSize(w.device()->width(), w.device()->height()) : size();
  // The view size in diagram units: 800 pixels at a zoom of 2 show 400 units.
  const double vw = view.width() / z, vh = view.height() / z;
  auto visible = [&](const QRectF& b) {
    // The comparisons are strict, so a box that only touches the edge is out: with sx 100, a box
    // at x 60 of width 40 ends at 100 and is skipped.
    return b.width() > 0 && b.height() > 0 && vw > 0 && vh > 0 && b.x() + b.width() > sx && b.x() < sx + vw &&
           b.y() + b.height() > sy && b.y() < sy + vh;
  };

  // 2. Radios, the first of the list on top.
  radio_t* summary_radio = nullptr;
  w.save();
  for (auto it = radios.rbegin(); it != radios.rend(); ++it) {
    radio_t* r = *it;
    // Handled before the visibility test so that a stale flag is also cleared on radios outside
    // the view. If several are flagged while a summary is pending, the one nearest the front of
    // the list wins, being visited last.
    if (r->summary_shown) {
      if (summary_pending) summary_radio = r;
      else r->summary_shown = false;
    }
    if (!draw_all && !visible(r->box)) continue;
    if (!apply_zoom) {
      // A snapshot: a fresh picture at its scale, and the window's cached one left as it was.
      const double scale = r->scale;
      const QColor paper = r->paper;
      const bool repaint = r->repaint;
      // Moving the picture out lets draw() build another one without overwriting the window's
      // copy, which is moved back below with the matching scale, paper and repaint flag.
      QImage picture = std::move(r->picture);
      r->scale = z;
      r->paper = background;
      r->repaint = true;
      r->draw(w, sx, sy);
      r->scale = scale;
      r->paper = paper;
      r->repaint = repaint;
      r->picture = std::move(picture);
      continue;
    }
    // The cached picture is only valid for one scale and one paper colour. A change in either
    // requests a repaint; otherwise a flag already set is left alone.
    if (r->scale != z) {
      r->scale = z;
      r->repaint = true;
    }
    if (r->paper != background) {
      r->paper = background;
      r->repaint = true;
    }
    r->draw(w, sx, sy);
  }
  w.restore();

  // 3. The overlay.
  const bool too_big = view.width() <= 0 || view.height() <= 0 ||
                       static_cast<double>(view.width()) * view.height() * 4 > 1024.0 * 1024 * 1024;
  // At four bytes a pixel the limit is 1 GiB: 16384 by 16384 just passes. Above it, or if
  // allocation fails, the image is null and only the radios appear.
  QImage overlay = too_big ? QImage() : QImage(view, QImage::Format_ARGB32_Premultiplied);
  if (overlay.isNull()) return;
  // A new QImage holds uninitialised pixels, so it must be cleared before anything is painted on
  // it.
  overlay.fill(Qt::transparent);
  QPainter o(&overlay);
  o.setRenderHint(QPainter::Antialiasing);
  o.scale(z, z);

  std::vector<link_draw_t> queued;
  std::size_t colour = 0;
  const std::size_t colours = palette.empty() ? 1 : palette.size();
  // An empty palette gives black, and colours is then 1 so that the modulo steps below never
  // divide by zero.
  auto palette_at = [&](std::size_t i) { return palette.empty() ? QColor(0, 0, 0) : palette[i % colours]; };

  // 4. Configured links.
  for (auto it = peerlinks.rbegin(); it != peerlinks.rend(); ++it) {
    peerlink_t* l = *it;
    if (!l->radio2 || l->iface != "wlan0") continue;
    // A link is kept when either of its radios is in view.
    if (!draw_all && (vw <= 0 || vh <= 0 || (!visible(l->radio1->box) && !visible(l->radio2->box)))) continue;
    link_draw_t d = link_draw_t::from_link(l, sx, sy, monitoring, palette_at(colour));
    if (!d.line) continue;
    if (!monitoring) {
      // Selection takes precedence over disabled, so a link with both flags is drawn in cyan.
      // These lines queue no label and do not advance the palette.
      const QColor c = (l->flags & PEERLINK_SELECTED) ? QColor(0, 255, 255)
                       : (l->flags & PEERLINK_DISABLED) ? QColor(255, 0, 255)
                                                        : QColor(0, 0, 0);
      Upp::paint_line(o, d.x1, d.y1, d.x2, d.y2, 2, c, (l->flags & PEERLINK_NOT_SINGLE_HOP) ? "4" : "", true);
      continue;
    }
    const anchor_pair_t a = closest_anchor_pair(l->radio1, l->radio2);
    const QPoint p = truncated(a.p), q = truncated(a.q);
    // Line and labels are placed from the same truncated anchors, replacing the segment from
    // from_link. The 24 passed below is half the label height of 49.
    d.segment_set(p, q, sx, sy);
    d.forced_dash = false;
    d.line = d.queue_label = true;
    d.label_height = 49;
    d.labels_place(label_geometry(p, q, sx, sy, 24));
    d.apply_port_states(palette_at(colour));
    Upp::paint_line(o, d.x1, d.y1, d.x2, d.y2, d.width, d.color, d.dash.c_str(), true);
    colour = (colour + 1) % colours;
    queued.push_back(d);
  }

  // 5. Peer-information lines; a pair reported by both ends is drawn once.
  std::vector<std::pair<uint64_t, uint64_t>> drawn;
  for (auto it = radios.rbegin(); it != radios.rend(); ++it) {
    radio_t* A = *it;
    const std::vector<orvane::peer_record_t> mine = reports_of(A);
    for (const orvane::peer_record_t& r : mine) {
      const std::string m = orvane::mac_u64_to_text(r.mac, false);
      radio_t* B = nullptr;
      for (radio_t* cand : radios)
        if (owns_mac(cand, m)) {
          B = cand;
          break;
        }
      // A record whose address belongs to no radio in the diagram is skipped.
      if (!B) continue;
      const std::vector<orvane::peer_record_t> theirs = reports_of(B);
      const orvane::peer_record_t* r2 = nullptr;
      // The line needs a report in both directions: B must also list an address of A, and the
      // first such record is used. r2 points into theirs, which has to outlive it.
      for (const orvane::peer_record_t& x : theirs)
        if (owns_mac(A, orvane::mac_u64_to_text(x.mac, false))) {
          r2 = &x;
          break;
        }
      if (!r2 || r2->mac == ~uint64_t{0}) continue;
      const bool seen = std::any_of(drawn.begin(), drawn.end(), [&](const auto& pr) {
        // When A reports B the pair is stored as (B, A). When the loop reaches B the same link
        // arrives as (A, B), so both orders are tested.
        return (pr.first == r.mac && pr.second == r2->mac) || (pr.first == r2->mac && pr.second == r.mac);
      });
      if (seen) continue;
      const anchor_pair_t a = closest_anchor_pair(A, B);
      const int height = label_height_of(r.mac == ~uint64_t{0} ? r2->list_type : r.list_type);
      int width = 0;
      if (A->details) {
        // Leading digits are enough, so "40MHz" gives 40, while empty or non-numeric text gives 0.
        // Both ends show this width, taken from A alone.
        const std::string cw = A->details->get(RD_RF_CHANNEL_WIDTH);
        if (std::from_chars(cw.data(), cw.data() + cw.size(), width, 10).ec != std::errc()) width = 0;
      }
      link_draw_t d;
      const QPoint p = truncated(a.p), q = truncated(a.q);
      d.segment_set(p, q, sx, sy);
      d.line = d.queue_label = d.end_a = d.end_b = true;
      auto fill = [width](link_end_t& e, const orvane::peer_record_t& rec) {
        e.kind = static_cast<int32_t>(rec.list_type);
        e.rssi = rec.rssi;
        e.connected = rec.connected;
        e.state = rec.state;
        // Dividing by 10.0 keeps the decimal: 8667 becomes 866.7.
        e.rate = static_cast<float>(rec.rate / 10.0);
        e.channel_width = width;
      };
      // End a shows what A reports about B, and end b what B reports about A.
      fill(d.a, r);
      fill(d.b, *r2);
      d.label_width = 115;
      d.label_height = height;
      d.labels_place(label_geometry(p, q, sx, sy, height / 2));
      d.apply_port_states(palette_at(colour));
      queued.push_back(d);
      Upp::paint_line(o, d.x1, d.y1, d.x2, d.y2, d.width, d.color, d.dash.c_str(), true);
      colour = (colour + 1) % colours;
      drawn.emplace_back(r.mac, r2->mac);
    }
  }

  // 6. Labels over all lines.
  auto label = [&](const link_draw_t& d, const link_end_t& e, int x, int y) {
    Upp::paint_rect(o, x, y, d.label_width, d.label_height, d.width, d.color, e.fill, false, "");
    paint_link_label(o, x, y, e.kind, e.rssi, e.connected, e.state, e.rate, e.channel_width);
  };
  for (const link_draw_t& d : queued) {
    // With both ends present each label has its own position; a single one goes to the middle of
    // the line.
    if (d.end_a && d.end_b) {
      label(d, d.a, d.a.label_x, d.a.label_y);
      label(d, d.b, d.b.label_x, d.b.label_y);
    } else if (d.end_a) {
      label(d, d.a, d.middle_x, d.middle_y);
    } else if (d.end_b) {
      label(d, d.b, d.middle_x, d.middle_y);
    }
  }

  // 7. Lines of links being dragged out of selected radios.
  for (auto it = radios_selected.rbegin(); it != radios_selected.rend(); ++it) {
    radio_t* r = *it;
    if (!(r->flags & RS_CONNECTING)) continue;
    Upp::paint_line(o, static_cast<int>(r->drag_line_from.x() - sx), static_cast<int>(r->drag_line_from.y() - sy),
                    static_cast<int>(r->drag_line_to.x() - sx), static_cast<int>(r->drag_line_to.y() - sy), 2,
                    QColor(0, 0, 0), "", true);
  }

  // 8. The rubber band, in view pixels under the overlay's zoom.
  if (selecting) {
    // The drag may run in any direction, so the corners are sorted to keep width and height from
    // going negative.
    const int x0 = static_cast<int>(std::min(select_from.x(), select_to.x()));
    const int y0 = static_cast<int>(std::min(select_from.y(), select_to.y()));
    const int x1 = static_cast<int>(std::max(select_from.x(), select_to.x()));
    const int y1 = static_cast<int>(std::max(select_from.y(), select_to.y()));
    // Dividing by z cancels the painter's scale: at a zoom of 2, pixel 100 becomes 50 and lands on
    // 100 again.
    Upp::paint_rect(o, static_cast<int>(x0 / z), static_cast<int>(y0 / z), static_cast<int>((x1 - x0) / z),
                    static_cast<int>((y1 - y0) / z), 2, QColor(0, 0, 0), QColor(), true, "");
  }

  // 9. The hover summary of the radio under the mouse.
  if (summary_radio && summary_radio->summary_shown) {
    const int x = static_cast<int>(summary_radio->box.x()) - sx - 1, y = static_cast<int>(summary_radio->box.y()) - sy - 1;
    summary_radio->paint_summary_frame(o, x, y);
    summary_radio->paint_summary(o, x, y);
  }

  // 10. The status box of a running batch, in view pixels.
  o.resetTransform();
  switch (busy_kind) {
    case 0: paint_monitoring_badge(o); break;
    case 1: paint_progress_get(o); break;
    case 2: paint_progress_put(o); break;
    case 3: paint_progress_swupdate(o); break;
    case 4: paint_loading_box(o); break;
    case 6: paint_discovering_box(o); break;
    case 7: paint_rebooting_box(o); break;
    default: break;
  }
  // Painting has to be finished before the overlay image is drawn onto w.
  o.end();
  w.drawImage(QPoint(0, 0), overlay);
}
