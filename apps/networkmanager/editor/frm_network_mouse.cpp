// Mouse and keyboard editing of the diagram: the event dispatcher, picks, selection, moving
// radios, drawing links, panning, zooming, scrolling, the hover timer of the summary box and the
// Cancel buttons of the status boxes.
#include "common/estring.h"
#include "common/etime.h"
#include "editor/diagram.h"
#include "editor/frm_network.h"
#include "model/history_entries.h"
#include "model/list_util.h"

#include <QMenu>
#include <QMenuBar>
#include <QCursor>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

// Moves item to position index of the list (also when it was not there); nothing when index is
// past the end, except index 0.
template <class T>
void list_move_to(std::vector<T>& list, T item, unsigned index) {
  // The range test uses the size before removal. In a list of 3 that holds the item, index 2
  // passes, removal leaves 2 entries, and inserting at 2 makes the item the last one. Index 0 is
  // let through so that an empty list can take its first item.
  if (index != 0 && index >= list.size()) return;
  erase_first(list, item);
  list.insert(list.begin() + std::min<std::size_t>(index, list.size()), item);
}

void radio_list_move_to(std::vector<radio_t*>& list, radio_t* item, unsigned index) { list_move_to(list, item, index); }
void peerlink_list_move_to(std::vector<peerlink_t*>& list, peerlink_t* item, unsigned index) {
  list_move_to(list, item, index);
}

// p1 and p2 are the top left corners of two radio boxes, and the result runs from a port centre on
// the first to a port centre on the second. With left centre (0,10), right centre (40,10), p1
// (0,0) and p2 (100,0), the four lengths are 100, 60, 140 and 100, so the line goes from (40,10)
// to (100,10).
std::pair<QPointF, QPointF> radio_t::link_anchor_line(QPointF p1, QPointF p2) const {
  const QPointF left = port_left.topLeft() + QPointF(port_left.width() / 2, port_left.height() / 2);
  const QPointF right = port_right.topLeft() + QPointF(port_right.width() / 2, port_right.height() / 2);
  const QPointF a1 = p1 + left, a2 = p1 + right, b1 = p2 + left, b2 = p2 + right;
  const std::pair<QPointF, QPointF> pairs[] = {{a1, b1}, {a2, b1}, {a1, b2}, {a2, b2}};
  double best = distance(a1, b1);
  for (const auto& [a, b] : pairs) best = std::min(best, distance(a, b));
  // Exact comparison of doubles works here because the same call on the same points gave best. On
  // a tie the earlier pair in the array wins. The zero points below are reached just when no
  // distance equals best, as with NaN coordinates.
  for (const auto& [a, b] : pairs)
    if (distance(a, b) == best) return {a, b};
  return {QPointF(0, 0), QPointF(0, 0)};
}

// ---------------------------------------------------------------- dispatcher

QImage frm_network::MouseEvent(int event, QPoint p, int zdelta, uint32_t keyflags) {
  const int code = event & ~3;
  // Leaving the view keeps the last position, since picks made later still read it.
  if (code != EV_MOUSELEAVE) mouse_at = p;
  if (code == EV_MOUSEENTER) {
    MouseEnter(p, keyflags);
    return QImage();
  }
  if (code == EV_MOUSELEAVE) {
    MouseLeave();
    return QImage();
  }
  if (code == EV_MOUSEWHEEL) {
    MouseWheel(p, zdelta, keyflags);
    return QImage();
  }
  if (code == EV_CURSORIMAGE || code == EV_REPEAT) return QImage();

  uint32_t& s = mouse_state;
  bool counted = false;
  if (code == EV_UP || keyflags != 0) {
    // A finished release must not leak its button into the next gesture, so the state starts from
    // zero again.
    if (s & 0x10) {
      s = 0;
    } else {
      // While one button is recorded, an event that reports a different one is dropped whole. A
      // second button pressed in the middle of a drag thus can't replace the first.
      const uint32_t rec = s & 7;
      const bool other = (rec == 1 && (keyflags & (K_MOUSERIGHT | K_MOUSEMIDDLE))) ||
                         (rec == 2 && (keyflags & (K_MOUSELEFT | K_MOUSEMIDDLE))) ||
                         (rec == 4 && (keyflags & (K_MOUSELEFT | K_MOUSERIGHT)));
      if (other) return QImage();
    }
    if (keyflags & K_MOUSELEFT) s = (s & ~7u) | 1;
    else if (keyflags & K_MOUSERIGHT) s = (s & ~7u) | 2;
    else if (keyflags & K_MOUSEMIDDLE) s = (s & ~7u) | 4;
    // Multiple clicks set their own bit and skip the event kind below. Otherwise the press bit
    // would be set as well, and the dispatch, which tests it first, would report one click.
    if (keyflags & K_MOUSETRIPLE) {
      s = (s & ~0x1F8u) | 0x40;
      counted = true;
    } else if (keyflags & K_MOUSEDOUBLE) {
      s = (s & ~0x1B8u) | 0x20;
      counted = true;
    }
  } else {
    s = 0;
  }
  if (!counted) {
    // A drag or press leaves the click bits 0x20 and 0x40 alone, while a release clears them. A
    // plain move during a drag adds nothing, so it is still handed to MouseDrag.
    if (code == EV_DRAG) s = (s & ~0x198u) | 0x80;
    else if (code == EV_UP) s = (s & ~0x1F8u) | 0x10;
    else if (code == EV_DOWN) s = (s & ~0x198u) | 0x8;
    else if (!(s & 0x80)) s |= 0x100;
  }
  const unsigned b = s & 7;
  // Order matters because several bits can be set at once: drag wins over everything. A press or
  // click bit left over from earlier is ignored once 0x100 is set, so moving the pointer with a
  // key held doesn't repeat the click.
  if (s & 0x80) MouseDrag(p, keyflags, b);
  else if ((s & 0x8) && !(s & 0x100)) MouseClicked(p, keyflags, b, 1);
  else if ((s & 0x20) && !(s & 0x100)) MouseClicked(p, keyflags, b, 2);
  else if ((s & 0x40) && !(s & 0x100)) MouseClicked(p, keyflags, b, 3);
  else if (s & 0x10) MouseReleased(p, keyflags, b);
  else if (s & 0x100) MouseMove(p, keyflags);
  return QImage();
}

void frm_network::MouseEnter(QPoint, uint32_t) {}
void frm_network::MouseLeave() {}

QPointF frm_network::mouse_canvas_point() const { return view_to_canvas(mouse_position()); }

// Returns the first radio in list order whose box overlaps the pick square. MouseClicked moves a
// pressed radio to index 0, so it also wins the next pick where boxes overlap. Boxes that only
// touch the square along an edge don't count, and boxes without a size are skipped.
radio_t* frm_network::radio_under_mouse() const {
  if (hit_size <= 0) return nullptr;
  const QRectF pick = mouse_pick_rect();
  for (radio_t* r : radios) {
    const QRectF& b = r->box;
    if (b.width() <= 0 || b.height() <= 0) continue;
    if (pick.left() < b.x() + b.width() && pick.left() + hit_size > b.x() && pick.top() < b.y() + b.height() &&
        pick.top() + hit_size > b.y())
      return r;
  }
  return nullptr;
}

// A link is hit when the line between the closest ports of its two radios passes through the pick
// square. Links that lack a radio at either end have no line and can't be picked.
peerlink_t* frm_network::peerlink_under_mouse() const {
  if (hit_size <= 0) return nullptr;
  const QRectF pick = mouse_pick_rect();
  for (peerlink_t* l : peerlinks) {
    if (!l->radio1 || !l->radio2) continue;
    const anchor_pair_t a = closest_anchor_pair(l->radio1, l->radio2);
    double x0 = a.p.x(), y0 = a.p.y(), x1 = a.q.x(), y1 = a.q.y();
    if (clip_line_to_rect(pick, x0, y0, x1, y1)) return l;
  }
  return nullptr;
}

// ---------------------------------------------------------------- press

namespace {

// Maps busy_kind to the status box whose Cancel button takes the mouse. The pointer refers to a
// member of the frame and isn't owned by the caller. Null, which is also the answer for kind 5,
// means that clicks go to the diagram.
canvas_box_t* box_of(frm_network& e) {
  switch (e.busy_kind) {
    case 1: return &e.progress_get;
    case 2: return &e.progress_put;
    case 3: return &e.progress_swupdate;
    case 4: return &e.box_loading;
    case 6: return &e.box_discovering;
    case 7: return &e.box_rebooting;
    default: return nullptr;
  }
}

}  // namespace

// Once the try-lock succeeds, each way out has to unlock. Cancel buttons are compared with the
// view point p directly, whereas radios and links are picked in canvas coordinates.
void frm_network::MouseClicked(QPoint p, unsigned long keyflags, unsigned buttons, int clicks) {
  if (!_editing_try_lock("MouseClicked", -1)) return;
  summary_cancel();
  if (buttons == 1)
    if (canvas_box_t* box = box_of(*this)) {
      // For button_x 100 and width 50, the positions 100 to 149 count as inside. The press just
      // arms the button; the cancelling happens in MouseReleased, so sliding off before letting go
      // leaves the operation running.
      if (box->button_width > 0 && box->button_height > 0 && box->button_x - 1 < p.x() &&
          p.x() < box->button_x + box->button_width && box->button_y - 1 < p.y() &&
          p.y() < box->button_y + box->button_height) {
        box->armed = true;
        box->button_look = 2;
        start_refresh();
      } else {
        box->button_look = 0;
        box->armed = false;
      }
      // With a status box up, a left press ends here even beside the button, so it can't change
      // the selection underneath.
      _editing_unlock("MouseClicked", 1);
      return;
    }
  // The flag on an item and its place in the selected list are two records of the same fact and
  // have to be cleared together.
  auto deselect_all = [this] {
    for (radio_index_t& r : radio_index)
      if (r.radio->flags & RS_SELECTED) {
        r.radio->flags &= ~RS_SELECTED;
        r.radio->repaint = true;
      }
    radios_selected.clear();
    for (peerlink_t* l : peerlinks) l->flags &= ~PEERLINK_SELECTED;
    peerlinks_selected.clear();
  };
  // Stores for each radio how far the pointer is from its corner. MouseDrag subtracts this offset,
  // so a group keeps its layout while it moves; with stale offsets the radios would jump.
  auto grab_all = [this] {
    const QPointF m = mouse_canvas_point();
    for (radio_t* r : radios) r->grab_offset = m - r->box.topLeft();
  };
  // The menu runs from a posted callback because exec blocks until the menu closes, and here the
  // editing lock would be held all that time. popup_open keeps the hover code from bringing up a
  // summary meanwhile.
  auto post_radio_popup = [this] {
    const bool single = radios_selected.size() < 2;
    post_callback([this, single] {
      QMenu bar(this);
      popup_open = true;
      if (summary_cancel()) start_refresh();
      pmenu_radio(bar, single);
      if (!bar.isEmpty()) bar.exec(QCursor::pos());
      popup_open = false;
    });
  };
  const bool busy = batch_running() || !reboot_radios.empty() || !discover_radios.empty() || load_count.load() != 0 ||
                    monitoring;
  // During background work the diagram can't be edited. Monitoring still allows selecting one
  // radio at a time and opening the menu of a selected one; Ctrl and Shift have no effect on this
  // selection.
  if (busy) {
    if (buttons == 1 && monitoring) {
      radio_t* r = radio_under_mouse();
      deselect_all();
      if (r) {
        r->grab_offset = mouse_canvas_point() - r->box.topLeft();
        r->flags |= RS_SELECTED;
        r->repaint = true;
        front_unless_there(radios_selected, r);
      }
      grab_all();
    } else if (buttons == 2 && monitoring) {
      radio_t* r = radio_under_mouse();
      if (r && std::find(radios_selected.begin(), radios_selected.end(), r) != radios_selected.end()) post_radio_popup();
    }
    _editing_unlock("MouseClicked", 2);
    return;
  }
  if (buttons == 1) {
    radio_t* r = radio_under_mouse();
    peerlink_t* l = peerlink_under_mouse();
    // Clearing comes before the tests on the selected lists. A plain press can therefore switch
    // from links to radios, while with Ctrl or Shift held a press on the other kind is ignored,
    // which keeps the two selections from mixing.
    if (!(keyflags & (K_CTRL | K_SHIFT))) deselect_all();
    const bool ctrl_only = (keyflags & K_CTRL) && !(keyflags & K_SHIFT);
    if (r && peerlinks_selected.empty()) {
      r->grab_offset = mouse_canvas_point() - r->box.topLeft();
      // A press on a port starts a link instead of a move. Radios in AP_VDLINK mode do so just
      // when vdl_allow_linking is set; otherwise the press selects them like a press anywhere else
      // on the box.
      if (r->port_hit(r->grab_offset.x(), r->grab_offset.y()) &&
          (vdl_allow_linking || radio_config_get(r, CFG_KEY_AVS_MODE) != "AP_VDLINK")) {
        r->flags |= RS_CONNECTING;
        r->repaint = true;
        // The second point of the result is this radio's own port centre nearest to the mouse.
        // Both ends start there, so the line has no length until the first drag.
        const auto line = r->link_anchor_line(mouse_canvas_point(), r->box.topLeft());
        r->drag_line_from = r->drag_line_to = line.second;
        // The radio joins the list without gaining RS_SELECTED. MouseDrag needs a non-empty list
        // to reach its link drawing branch, and the missing flag keeps the radio from being moved.
        front_unless_there(radios_selected, r);
      } else {
        radio_list_move_to(radios, r, 0);
        // Ctrl alone toggles a radio, while Shift, with or without Ctrl, only adds.
        if (ctrl_only && (r->flags & RS_SELECTED)) {
          r->flags &= ~RS_SELECTED;
          erase_first(radios_selected, r);
        } else {
          r->flags |= RS_SELECTED;
          front_unless_there(radios_selected, r);
        }
        r->repaint = true;
        if (clicks >= 2) {
          // The radio editor runs its modal dialogs without the editing lock.
          post_callback([this] { pmenu_radio_edit(); });
        }
      }
    } else if (l && radios_selected.empty()) {
      peerlink_list_move_to(peerlinks, l, 0);
      if (ctrl_only && (l->flags & PEERLINK_SELECTED)) {
        l->flags &= ~PEERLINK_SELECTED;
        erase_first(peerlinks_selected, l);
      } else {
        l->flags |= PEERLINK_SELECTED;
        front_unless_there(peerlinks_selected, l);
      }
      if (clicks >= 2) post_callback([this] { pmenu_peerlink_edit(); });
    }
    // Runs last so that the offsets match the pointer position at which a drag would begin.
    grab_all();
  } else if (buttons == 2) {
    if (radio_t* r = radio_under_mouse()) {
      // A right press doesn't alter the selection, so the menu opens only over something already
      // selected.
      if (std::find(radios_selected.begin(), radios_selected.end(), r) != radios_selected.end()) post_radio_popup();
    } else if (peerlink_t* l = peerlink_under_mouse();
               l && l->radio1 && l->radio2 && !(l->radio1->flags & RS_REBOOTING) && !(l->radio2->flags & RS_REBOOTING)) {
      if (std::find(peerlinks_selected.begin(), peerlinks_selected.end(), l) != peerlinks_selected.end()) {
        // A single enabled link gives 3 and a single disabled one 7. With several selected the
        // values are 0 and 4, where the 4 comes from the link under the mouse alone.
        const int flags = ((l->flags & PEERLINK_DISABLED) ? 4 : 0) | (peerlinks_selected.size() < 2 ? 3 : 0);
        post_callback([this, flags] {
          QMenu bar(this);
          popup_open = true;
          if (summary_cancel()) start_refresh();
          pmenu_peerlink(bar, flags);
          if (!bar.isEmpty()) bar.exec(QCursor::pos());
          popup_open = false;
        });
      }
    }
  }
  _editing_unlock("MouseClicked", 3);
  start_refresh();
}

// ---------------------------------------------------------------- drag

void frm_network::MouseDrag(QPoint p, unsigned long keyflags, unsigned buttons) {
  if (!_editing_try_lock("MouseDrag", -1)) return;
  // Pointer travel is in view pixels and scrolling in canvas units. At zoom 0.5, moving the
  // pointer from x 100 to 90 scrolls 20 units to the right. pan_from then advances, so the next
  // step counts just the new travel.
  auto pan_step = [this](QPointF at) {
    const int dx = static_cast<int>(pan_from.x() - at.x()), dy = static_cast<int>(pan_from.y() - at.y());
    scroll->scroll_to(static_cast<int>(scroll->x() + dx / zoom), static_cast<int>(scroll->y() + dy / zoom));
    pan_from = at;
  };
  // When this test holds, a drag can at most pan, and that only while monitoring. Radios, links
  // and the selection stay as they are.
  if (_editing_is_locked(4, true)) {
    const bool cancelled = monitoring && summary_cancel();
    if (buttons == 1 && monitoring) {
      if (panning) pan_step(QPointF(p));
      else {
        pan_from = QPointF(p);
        panning = true;
      }
    }
    _editing_unlock("MouseDrag", 1);
    if (cancelled) start_refresh();
    return;
  }
  summary_cancel();
  if (buttons == 1) {
    if (radios_selected.empty()) {
      const QPointF P(p);
      // The first drag event over an empty selection decides the mode: panning, or a selection
      // rectangle with Shift. The mode then lasts until the release, so pressing or letting go of
      // Shift halfway doesn't switch it.
      if (!selecting && !panning && !(keyflags & K_SHIFT)) {
        pan_from = P;
        panning = true;
      } else {
        if (panning) pan_step(P);
        if ((keyflags & K_SHIFT) && !selecting && !panning) {
          select_from = select_to = P;
          selecting = true;
        } else if (selecting) {
          select_to = P;
        }
      }
    } else {
      // One radio drawing a link stops all the others from moving, which matters when Ctrl or
      // Shift kept a group selected as the port was pressed.
      const bool connecting = std::any_of(radios_selected.begin(), radios_selected.end(),
                                          [](radio_t* r) { return (r->flags & RS_CONNECTING) != 0; });
      for (radio_t* X : radios_selected) {
        if ((X->flags & RS_SELECTED) && !connecting) {
          historyentry_radio_move_t* entry = nullptr;
          // A drag sends many events but should give one history entry per radio. The pending
          // entry is looked up and its end position updated; MouseReleased later pushes what is
          // pending.
          for (auto it = history_pending.rbegin(); it != history_pending.rend(); ++it)
            if (auto* m = dynamic_cast<historyentry_radio_move_t*>(*it); m && m->radio == X) {
              entry = m;
              break;
            }
          if (!entry) {
            // Must be created before moveTo below, because it takes the current corner as the
            // starting position.
            entry = new historyentry_radio_move_t(this, X, X->box.topLeft());
            history_pending_add(entry);
          }
          // Snaps to a grid of 10 by cutting toward zero: 127.9 becomes 120, and -7 becomes 0.
          auto axis = [](double v) { return std::trunc(static_cast<int>(v) / 10.0) * 10; };
          const double nx = axis(scroll->x() + p.x() / zoom - X->grab_offset.x());
          const double ny = axis(scroll->y() + p.y() / zoom - X->grab_offset.y());
          X->box.moveTo(nx, ny);
          entry->set_new_position(QPointF(nx, ny));
        } else if (X->flags & RS_CONNECTING) {
          const QPointF P = mouse_canvas_point();
          radio_t* T = radio_at_mouse(X);
          if (!T) {
            X->drag_line_to = P;
          } else {
            // Over another radio the free end jumps to that radio's nearest port, which shows
            // where the link would attach.
            const anchor_pair_t a = closest_anchor_pair(X, T);
            X->drag_line_to = a.q;
          }
        }
      }
    }
  }
  _editing_unlock("MouseDrag", 2);
  start_refresh();
}

// ---------------------------------------------------------------- release

void frm_network::MouseReleased(QPoint p, unsigned long keyflags, unsigned buttons) {
  if (!_editing_try_lock("MouseReleased", -1)) return;
  // Comes before the early returns below, so finished moves enter the history even when a status
  // box or the locked state ends this call.
  if (buttons == 1) history_pending_push();
  if (buttons == 1)
    if (canvas_box_t* box = box_of(*this)) {
      if (box->armed) {
        // Cancelling needs both halves of the click on the button: armed from the press and a hit
        // at the release. A release elsewhere just repaints.
        if (box->cancel_hit(p)) {
          switch (busy_kind) {
            case 1: cancel_get_configs(); break;
            case 2: cancel_put_configs(); break;
            case 3: cancel_swupdates(); break;
            case 4: load_count = 0; break;
            case 6: cancel_discovery(); break;
            case 7: cancel_reboot(); break;
            default: break;
          }
          if (menu) menu->setEnabled(true);
        }
        start_refresh();
      }
      _editing_unlock("MouseReleased", 1);
      return;
    }
  _mouseShowRadioSummaryIcon();
  if (_editing_is_locked(3, true)) {
    if (buttons == 1 && monitoring) panning = false;
    _editing_unlock("MouseReleased", 1);
    return;
  }
  if (buttons == 1) {
    panning = false;
    if (selecting) {
      selecting = false;
      // Without Ctrl or Shift at the moment of release, the rectangle replaces the selection; with
      // either, it adds to it.
      if (!(keyflags & (K_CTRL | K_SHIFT))) {
        for (radio_t* r : radios_selected) {
          r->flags &= ~RS_SELECTED;
          r->repaint = true;
        }
        radios_selected.clear();
      }
      // The rectangle can be drawn in any direction, so its corners are sorted first. Drawn from
      // (300,200) to (100,50) at zoom 0.5 and scroll (40,0), it gets origin (240,100) and size 400
      // by 300 on the canvas.
      const QPoint a(static_cast<int>(std::min(select_from.x(), select_to.x())),
                     static_cast<int>(std::min(select_from.y(), select_to.y())));
      const QPoint b(static_cast<int>(std::max(select_from.x(), select_to.x())),
                     static_cast<int>(std::max(select_from.y(), select_to.y())));
      const QPointF size(std::abs(a.x() - b.x()) / zoom, std::abs(a.y() - b.y()) / zoom);
      const QPointF origin(scroll->x() + a.x() / zoom, scroll->y() + a.y() / zoom);
      if (size.x() > 0 && size.y() > 0)
        for (radio_index_t& rec : radio_index) {
          const QRectF& bx = rec.radio->box;
          if (bx.width() <= 0 || bx.height() <= 0) continue;
          // Partial overlap is enough to select a radio; it needn't lie fully inside.
          if (bx.x() < origin.x() + size.x() && origin.x() < bx.x() + bx.width() && bx.y() < origin.y() + size.y() &&
              origin.y() < bx.y() + bx.height()) {
            rec.radio->flags |= RS_SELECTED;
            rec.radio->repaint = true;
            radios_selected.insert(radios_selected.begin(), rec.radio);
          }
        }
    }
    // Posted because the callback takes the editing lock itself, which this handler still holds.
    auto link_callback = [this](radio_t* source, radio_t* target, int site) {
      post_callback([this, source, target, site] {
        _editing_lock("MouseReleased[=]", site);
        // The entry is made before the link is added, so that _changed can afterwards tell whether
        // anything happened. If so, it is handed to the history; if not, it is deleted here.
        auto* entry = new historyentry_peer_add_remove_t(this, source, target);
        event_t ev;
        ev.handler = [this, source, target](event_t* e) {
          peerlink_add(source, target, ~uint64_t{0}, "wlan0", e);
        };
        // ev lives on this stack frame and the result is checked right after, so the handler has
        // to finish before event_post returns.
        event_post(&ev);
        if (entry->_changed()) {
          entry->_commit();
          history_pending_add(entry);
          history_pending_push();
          _update_links();
        } else {
          delete entry;
        }
        _editing_unlock("MouseReleased[=]", site);
        start_refresh();
      });
    };
    // Ctrl and Alt with exactly two radios selected link them without a drawn line, the first in
    // the list being the source.
    if ((keyflags & K_CTRL) && (keyflags & K_ALT) && radios_selected.size() == 2) {
      link_callback(radios_selected[0], radios_selected[1], 1);
    } else {
      for (radio_t* X : radios_selected) {
        if (!(X->flags & RS_CONNECTING)) continue;
        if (radio_t* T = radio_at_mouse(X)) {
          link_callback(X, T, 2);
          if (!(keyflags & (K_CTRL | K_SHIFT))) {
            X->flags &= ~RS_SELECTED;
            erase_first(radios_selected, X);
          }
        }
        X->flags &= ~RS_CONNECTING;
        X->repaint = true;
        // erase_first may have changed the vector this loop walks, so going on would use invalid
        // iterators. One release handles one drawn link.
        break;
      }
    }
  }
  _radios_keep_in_bounds(radios_selected);
  _editing_unlock("MouseReleased", 2);
  start_refresh();
}

// ---------------------------------------------------------------- cancel actions

void frm_network::cancel_discovery() {
  swupdate_transfers_stop();
  get_transfers_stop();
  put_transfers_stop();
  reboot_radios.clear();
  discover_radios.clear();
  time_callback_kill(&discover_poll_ms);
  discover_deadline = 0;
  busy_kind = 0;
}

void frm_network::cancel_reboot() {
  for (radio_t* r : reboot_radios) {
    r->flags &= ~RS_REBOOTING;
    // The saved copy is updated too, so that restoring it can't bring the rebooting mark back.
    r->flags_saved = r->flags;
    r->repaint = true;
  }
  reboot_radios.clear();
  busy_settle();
}


// ---------------------------------------------------------------- hover, move, wheel, keys

void frm_network::_mouseShowRadioSummaryIcon() {
  if (popup_open) {
    summary_cancel();
    return;
  }
  bool hit = false;
  for (radio_t* r : radios) {
    if (!mouse_hits(r)) {
      r->hovered = false;
      r->summary_shown = false;
      continue;
    }
    hit = true;
    const int64_t now = orvane::steady_ms();
    if (now - hover_since <= hover_delay_ms) continue;
    // The timer for this radio was already started. The callback leaves summary_pending set, so
    // resting on the same radio doesn't start it again once the summary is shown.
    if (summary_pending && r->hovered) return;
    // Still pending but not for this radio: the pointer has moved straight from one radio to
    // another, and the earlier timer must not fire.
    if (summary_pending) summary_cancel();
    hover_since = now;
    summary_pending = true;
    r->hovered = true;
    time_callback_set(&summary_pending, static_cast<int>(hover_delay_ms), [this, r] {
      // The radio may have left the network meanwhile.
      for (radio_t* x : radios)
        if (x == r) r->summary_shown = true;
      start_refresh();
    });
  }
  if (!hit && summary_pending) {
    summary_cancel();
    start_refresh();
  }
}

void frm_network::MouseMove(QPoint, uint32_t) {
  const bool batch = batch_running() || !reboot_radios.empty() || !discover_radios.empty() || load_count.load() != 0;
  if (!monitoring && batch) {
    summary_cancel();
    return;
  }
  if (!_editing_try_lock("MouseMove", -1)) return;
  _mouseShowRadioSummaryIcon();
  _editing_unlock("MouseMove", -1);
}

void frm_network::MouseWheel(QPoint, int zdelta, uint32_t keyflags) {
  if (!_editing_try_lock("MouseWheel", -1)) return;
  if (keyflags & K_CTRL) {
    const double step = (keyflags & K_SHIFT) ? 0.1 : 0.02;
    const double z = zdelta > 0 ? zoom + step : zoom - step;
    // Zoom is a divisor throughout the coordinate code, so a step that would take it under 0.04 is
    // ignored. Rounding to hundredths keeps repeated steps from piling up floating point error.
    if (z >= 0.04) {
      zoom = std::round(z * 100) / 100;
      status_set(orvane::str_format("ZOOM: %.00f%%", zoom * 100).c_str());
    }
    _radios_keep_in_bounds(radio_index);
    _editing_unlock("MouseWheel", -1);
    start_refresh();
    return;
  }
  // Dividing by zoom makes a notch cover 100 view pixels at any scale, which is 200 canvas units
  // at zoom 0.5. With Shift, wheel up scrolls to the right.
  if (keyflags & K_SHIFT)
    scroll->scroll_to(static_cast<int>(scroll->x() + (zdelta > 0 ? 100 : -100) / zoom), scroll->y());
  else
    scroll->scroll_to(scroll->x(), static_cast<int>(scroll->y() + (zdelta > 0 ? -100 : 100) / zoom));
  _editing_unlock("MouseWheel", -1);
}

bool frm_network::Key(uint32_t key, int count) {
  QScrollBar* hx = scroll->horizontalScrollBar();
  QScrollBar* vy = scroll->verticalScrollBar();
  const QSize page = scroll->page();
  auto full_lines = [&] {
    hx->setSingleStep(std::max(1, page.width()));
    vy->setSingleStep(std::max(1, page.height()));
  };
  // Half a page is the line size while a key is handled, and full_lines puts back a full page on
  // the way out. The lambdas below read the step from the bars, so this has to come first.
  hx->setSingleStep(std::max(1, page.width() / 2));
  vy->setSingleStep(std::max(1, page.height() / 2));
  if (key & K_KEYUP) {
    full_lines();
    return true;
  }
  const uint32_t k = key & ~K_KEYUP;
  auto page_step = [](QScrollBar* bar, int dir) {
    // With pageStep 800 and singleStep 400 this moves 400. The floor of 1 keeps the bar moving
    // when both steps are equal, and setValue holds the result within the bar's range.
    bar->setValue(bar->value() + dir * std::max(bar->pageStep() - bar->singleStep(), 1));
  };
  auto line_step = [](QScrollBar* bar, int dir) { bar->setValue(bar->value() + dir * bar->singleStep()); };
  // Wheel(d): the system's wheel lines times a line, times d / 120; 3 lines a notch.
  auto wheel = [](QScrollBar* bar, int d) { bar->setValue(bar->value() - 3 * bar->singleStep() * d / 120); };
  const bool ctrl = k & K_CTRL, shift = k & K_SHIFT;
  const uint32_t base = k & ~(K_CTRL | K_SHIFT | K_ALT);
  // A count of zero or less still acts once. Ctrl is tested before Shift, so holding both behaves
  // like Ctrl.
  for (int i = 0; i < std::max(1, count); ++i) {
    if (ctrl) {
      if (base == K_PAGEUP || base == K_LEFT) page_step(hx, -1);
      else if (base == K_PAGEDOWN || base == K_RIGHT) page_step(hx, 1);
      else if (base == K_UP) page_step(vy, -1);
      else if (base == K_DOWN) page_step(vy, 1);
    } else if (shift) {
      if (base == K_LEFT) line_step(hx, -1);
      else if (base == K_RIGHT) line_step(hx, 1);
      else if (base == K_UP) line_step(vy, -1);
      else if (base == K_DOWN) line_step(vy, 1);
    } else {
      if (base == K_PAGEUP) page_step(vy, -1);
      else if (base == K_PAGEDOWN) page_step(vy, 1);
      else if (base == K_LEFT) wheel(hx, 120);
      else if (base == K_RIGHT) wheel(hx, -120);
      else if (base == K_UP) wheel(vy, 120);
      else if (base == K_DOWN) wheel(vy, -120);
    }
  }
  full_lines();
  return true;
}

// ---------------------------------------------------------------- bounds and select-all

namespace {

template <class Get>
void keep_in_bounds(std::size_t n, Get radio_at, QSize canvas) {
  const int W = canvas.width(), H = canvas.height();
  auto inside = [&](radio_t* r) {
    const int x = static_cast<int>(r->box.x()), y = static_cast<int>(r->box.y());
    const int w = static_cast<int>(r->box.width()), h = static_cast<int>(r->box.height());
    return x >= 0 && y >= 0 && x + w - 1 <= W && y + h - 1 <= H;
  };
  bool all_inside = true;
  for (std::size_t i = 0; i < n; ++i)
    if (!inside(radio_at(i))) {
      all_inside = false;
      break;
    }
  // The pass below rewrites every position as whole numbers, even for radios that were inside.
  // Leaving here keeps them untouched when nothing is out of bounds.
  if (all_inside) return;
  std::fputs("Fix: Got Stuck\n", stdout);
  std::fflush(stdout);
  for (std::size_t i = 0; i < n; ++i) {
    radio_t* r = radio_at(i);
    int x = static_cast<int>(r->box.x()), y = static_cast<int>(r->box.y());
    const int w = static_cast<int>(r->box.width()), h = static_cast<int>(r->box.height());
    if (x < 0) x = 0;
    else if (x + w - 1 > W) x = W - w + 1;
    if (y < 0) y = 0;
    else if (y + h - 1 > H) y = H - h + 1;
    r->box.moveTo(x, y);
  }
}

}  // namespace

void frm_network::_radios_keep_in_bounds(std::vector<radio_index_t>& list) {
  keep_in_bounds(list.size(), [&](std::size_t i) { return list[i].radio; }, canvas_size);
}

void frm_network::_radios_keep_in_bounds(std::vector<radio_t*>& list) {
  keep_in_bounds(list.size(), [&](std::size_t i) { return list[i]; }, canvas_size);
}

// Link selection is dropped first because MouseClicked expects at most one kind to be selected.
// This waits for the editing lock, unlike the mouse handlers, which give up when they can't get
// it.
void frm_network::menu_select_all_radios_action() {
  _editing_lock("menu_select_all_radios_action", -1);
  for (peerlink_t* l : peerlinks) l->flags &= ~PEERLINK_SELECTED;
  peerlinks_selected.clear();
  radios_selected.clear();
  for (radio_index_t& r : radio_index) {
    r.radio->flags |= RS_SELECTED;
    r.radio->repaint = true;
    radios_selected.push_back(r.radio);
  }
  if (!radio_index.empty()) start_refresh();
  _editing_unlock("menu_select_all_radios_action", -1);
}

void frm_network::menu_select_all_peer_links_action() {
  _editing_lock("menu_select_all_peer_links_action", -1);
  for (radio_index_t& r : radio_index) {
    // Has to be tested before the flag is cleared, so that just the radios whose look changes are
    // repainted.
    if (r.radio->flags & RS_SELECTED) r.radio->repaint = true;
    r.radio->flags &= ~RS_SELECTED;
  }
  radios_selected.clear();
  peerlinks_selected.clear();
  for (peerlink_t* l : peerlinks) {
    l->flags |= PEERLINK_SELECTED;
    peerlinks_selected.push_back(l);
  }
  if (!peerlinks.empty()) start_refresh();
  _editing_unlock("menu_select_all_peer_links_action", -1);
}
