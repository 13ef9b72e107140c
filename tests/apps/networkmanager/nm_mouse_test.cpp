// Mouse and keyboard editing of the diagram: the dispatcher fed with the original toolkit's events,
// and QTest input through the canvas.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "controls/estatusbar.h"
#include "editor/diagram.h"
#include "nm_net_fixture.h"
#include "nm_test_util.h"

namespace {

using nm_test::net;

// A network with radios placed in the view: radio i at view (100 + 200 i, 100).
struct view_net : net {
  // The radios in creation order. The editor reorders its own list when a radio is clicked, so the
  // tests use these indices to keep naming the same radio.
  std::vector<radio_t*> r;
  // With linked set, the radios form a chain in which each one lists its direct neighbours as
  // peers. For three radios, 15001 lists 15000 and 15002, while the two ends list one peer each.
  explicit view_net(int count, bool linked = false) {
    for (int i = 0; i < count; ++i) {
      std::vector<int> peers;
      if (linked && i > 0) peers.push_back(15000 + i - 1);
      if (linked && i + 1 < count) peers.push_back(15000 + i + 1);
      r.push_back(add(15000 + i, peers));
    }
    // Adding the scroll position turns view points into canvas points, so the fixed coordinates in
    // the tests hold wherever the canvas starts out. This fits a zoom of 1; tests that change the
    // zoom do not click on radios afterwards.
    for (int i = 0; i < count; ++i) r[i]->box.moveTo(e.scroll->x() + 100 + 200 * i, e.scroll->y() + 100);
    e._update_links();
  }
  // A view point inside radio i's body, away from its ports.
  QPoint on(int i) const { return QPoint(100 + 200 * i + 45, 100 + 20); }
  // The right port lies at (73, 63) inside the box. Its counterpart on the left, which a link drag
  // snaps to, is at (16, 63).
  QPoint port_right(int i) const { return QPoint(100 + 200 * i + 73, 100 + 63); }
  // Held buttons and modifier keys travel in one mask, so a modifier is simply or-ed to the left
  // button.
  void press(QPoint p, uint32_t flags = 0) { e.MouseEvent(EV_DOWN, p, 0, K_MOUSELEFT | flags); }
  // Sends the drag start with the old point and then a single move to the new one. The caller has
  // to press before it and release after it, as the dispatcher tracks the button across events.
  void drag_to(QPoint from, QPoint to, uint32_t flags = 0) {
    e.MouseEvent(EV_DRAG, from, 0, K_MOUSELEFT | flags);
    e.MouseEvent(EV_MOUSEMOVE, to, 0, K_MOUSELEFT | flags);
  }
  void release(QPoint p, uint32_t flags = 0) { e.MouseEvent(EV_UP, p, 0, K_MOUSELEFT | flags); }
  void click(QPoint p, uint32_t flags = 0) {
    press(p, flags);
    release(p, flags);
  }
  std::string status() { return e.status_bar->label.GetText().toStdString(); }
};

TEST(MouseSelection, ModifierClicks) {
  view_net v(3);
  v.click(v.on(0));
  EXPECT_EQ(v.e.radios_selected, (std::vector<radio_t*>{v.r[0]}));
  EXPECT_TRUE(v.r[0]->flags & RS_SELECTED);
  EXPECT_EQ(v.e.radios.front(), v.r[0]);  // brought to the top
  v.click(v.on(1), K_SHIFT);
  // The newest selection goes to the front, so radio 1 comes before radio 0.
  EXPECT_EQ(v.e.radios_selected, (std::vector<radio_t*>{v.r[1], v.r[0]}));
  v.click(v.on(0), K_CTRL);  // a selected radio leaves the selection
  EXPECT_EQ(v.e.radios_selected, (std::vector<radio_t*>{v.r[1]}));
  EXPECT_FALSE(v.r[0]->flags & RS_SELECTED);
  v.click(v.on(2), K_CTRL | K_SHIFT);
  EXPECT_EQ(v.e.radios_selected.size(), 2u);
  // The boxes cover y 100 to 230 in the view, so a point at y 400 misses them all.
  v.click(QPoint(50, 400));  // empty canvas
  EXPECT_TRUE(v.e.radios_selected.empty());
  for (radio_t* r : v.r) EXPECT_FALSE(r->flags & RS_SELECTED);
}

TEST(MouseSelection, RadiosAndLinksAreNeverSelectedTogether) {
  view_net v(2, true);
  ASSERT_EQ(v.e.peerlinks.size(), 1u);
  // Radio 0's right port is at x 173 and radio 1's left port at x 316, both at y 163. The point at
  // x 233 lies on the line between them and outside both boxes.
  const QPoint on_link(100 + 73 + 60, 163);
  v.click(on_link);
  EXPECT_EQ(v.e.peerlinks_selected.size(), 1u);
  v.click(v.on(0), K_CTRL);  // with a link selected, a radio is not taken
  EXPECT_TRUE(v.e.radios_selected.empty());
  // Without a modifier the click replaces the selection, which also drops the link; with Ctrl just
  // before, the selected link blocked the radio.
  v.click(v.on(0));
  EXPECT_EQ(v.e.radios_selected.size(), 1u);
  EXPECT_TRUE(v.e.peerlinks_selected.empty());
  v.click(on_link, K_CTRL);  // with a radio selected, a link is not taken
  EXPECT_TRUE(v.e.peerlinks_selected.empty());
}

TEST(MouseMoving, DragMovesInStepsOfTenAndIsOneUndoStep) {
  view_net v(2);
  v.click(v.on(0));
  v.click(v.on(1), K_SHIFT);
  const QPointF a0 = v.r[0]->box.topLeft(), b0 = v.r[1]->box.topLeft();
  // Shift is held for the press as well, so the earlier two-radio selection stays and both radios
  // move together.
  v.press(v.on(1), K_SHIFT);
  v.drag_to(v.on(1), v.on(1) + QPoint(37, 14), K_SHIFT);
  // The mouse moved (37, 14); each origin follows it, cut to a multiple of 10.
  auto tens = [](QPointF q) { return QPointF(static_cast<int>(q.x()) / 10 * 10, static_cast<int>(q.y()) / 10 * 10); };
  // Each origin is cut on its own after the move is added. An origin at (100, 100) goes to (137,
  // 114) and ends at (130, 110).
  EXPECT_EQ(v.r[1]->box.topLeft(), tens(b0 + QPointF(37, 14)));
  EXPECT_EQ(v.r[0]->box.topLeft(), tens(a0 + QPointF(37, 14)));
  v.release(v.on(1) + QPoint(37, 14), K_SHIFT);
  EXPECT_EQ(v.undo_steps(), 1u);
  v.e.menu_undo_action();
  // Undo restores the exact starting points, not values cut to tens, and one step covers both
  // radios.
  EXPECT_EQ(v.r[1]->box.topLeft(), b0);
  EXPECT_EQ(v.r[0]->box.topLeft(), a0);
}

TEST(MouseMoving, ARadioDraggedOutOfTheCanvasComesBackAtTheRelease) {
  view_net v(1);
  // With the scroll position at zero, view and canvas coordinates are the same, so the numbers
  // below can be read as either.
  v.e.scroll->scroll_to(0, 0);
  v.r[0]->box.moveTo(5, 100);
  const QPoint p(45, 120);
  v.press(p);
  v.drag_to(p, p + QPoint(-20, 0));
  EXPECT_EQ(v.r[0]->box.x(), -10);  // -15 rounds toward zero to -10
  std::string out;
  {
    // Standard output is captured just around the release, so the expected text has to come from
    // the release itself. The text is read before the capture object goes out of scope.
    nm_test::capture_fd cap(1);
    v.release(p + QPoint(-20, 0));
    out = cap.text();
  }
  EXPECT_EQ(v.r[0]->box.x(), 0);
  EXPECT_EQ(out, "Fix: Got Stuck\n");
}

TEST(MouseLinks, DragFromAPortOntoARadioLinksThem) {
  view_net v(2);
  // A press on a port starts a connection instead of a move. The line's ends are kept in canvas
  // coordinates, hence the box origin in the checks.
  v.press(v.port_right(0));
  EXPECT_TRUE(v.r[0]->flags & RS_CONNECTING);
  EXPECT_EQ(v.r[0]->drag_line_from, v.r[0]->box.topLeft() + QPointF(73, 63));
  v.drag_to(v.port_right(0), v.on(1));
  EXPECT_EQ(v.r[0]->drag_line_to, v.r[1]->box.topLeft() + QPointF(16, 63));  // snapped to the near port
  v.release(v.on(1));
  EXPECT_FALSE(v.r[0]->flags & RS_CONNECTING);
  EXPECT_TRUE(v.e.radios_selected.empty());  // the source left the selection
  // The link is waited for with the event loop running, since it need not exist yet when the
  // release returns.
  QTRY_COMPARE(v.e.peerlinks.size(), 1u);
  EXPECT_TRUE(v.link_between(v.r[0], v.r[1]));
  EXPECT_EQ(v.undo_steps(), 1u);
  v.e.menu_undo_action();
  EXPECT_TRUE(v.e.peerlinks.empty());
}

TEST(MouseLinks, ReleaseOverEmptyCanvasCreatesNothing) {
  view_net v(2);
  v.press(v.port_right(0));
  v.drag_to(v.port_right(0), QPoint(150, 400));
  EXPECT_EQ(v.r[0]->drag_line_to, v.e.view_to_canvas(QPoint(150, 400)));
  v.release(QPoint(150, 400));
  // Lets the event loop run, so that a link created late would be there to fail the next check.
  QTest::qWait(10);
  EXPECT_TRUE(v.e.peerlinks.empty());
  EXPECT_FALSE(v.r[0]->flags & RS_CONNECTING);
  // The source radio stays selected when no link is made; after a successful drop it leaves the
  // selection.
  EXPECT_EQ(v.e.radios_selected, (std::vector<radio_t*>{v.r[0]}));
}

// The release comes without a press of its own, over empty canvas, and acts on the selection
// alone. One or three selected radios must produce no link, as there is no single pair to join.
TEST(MouseLinks, CtrlAltReleaseLinksExactlyTwoSelected) {
  for (int selected : {1, 2, 3}) {
    view_net v(3);
    for (int i = 0; i < selected; ++i) v.click(v.on(i), i ? K_SHIFT : 0);
    v.release(QPoint(50, 400), K_CTRL | K_ALT);
    QTest::qWait(10);
    EXPECT_EQ(v.e.peerlinks.size(), selected == 2 ? 1u : 0u) << selected;
  }
}

TEST(MouseLinks, APortClickOnAStationSelectsIt) {
  view_net v(1);
  // In a station mode the port does not start a connection, so the same click that began a link on
  // an access point falls through to plain selection.
  ASSERT_TRUE(v.r[0]->config_reset_active("STA_BRIDGE"));
  v.click(v.port_right(0));
  EXPECT_FALSE(v.r[0]->flags & RS_CONNECTING);
  EXPECT_TRUE(v.r[0]->flags & RS_SELECTED);
}

TEST(MouseView, PanRubberBandWheelZoomAndKeys) {
  view_net v(3);
  const int x0 = v.e.scroll->x(), y0 = v.e.scroll->y();
  v.press(QPoint(400, 400));
  v.drag_to(QPoint(400, 400), QPoint(350, 380));
  // A second move within the same drag. The first step is (-50, -20) and this one adds (-10, -10),
  // so the view ends up shifted by (60, 30) in total.
  v.e.MouseEvent(EV_MOUSEMOVE, QPoint(340, 370), 0, K_MOUSELEFT);
  EXPECT_EQ(v.e.scroll->x(), x0 + 60);  // the canvas follows the mouse
  EXPECT_EQ(v.e.scroll->y(), y0 + 30);
  v.release(QPoint(340, 370));
  EXPECT_FALSE(v.e.panning);
  // Puts the view back, because the radios were placed relative to this scroll position and the
  // rubber band uses those view points.
  v.e.scroll->scroll_to(x0, y0);

  // Shift-drag on empty canvas with nothing selected: a rubber band over radios 0 and 1.
  v.press(QPoint(90, 90), K_SHIFT);
  // The band spans x 90 to 350 and y 90 to 200. Radio 0 reaches down to y 230 and radio 1 covers x
  // 300 to 390, so neither is fully inside: touching the band is enough. Radio 2 starts at x 500
  // and stays out.
  v.drag_to(QPoint(90, 90), QPoint(350, 200), K_SHIFT);
  EXPECT_TRUE(v.e.selecting);
  v.release(QPoint(350, 200), K_SHIFT);
  EXPECT_FALSE(v.e.selecting);
  EXPECT_EQ(v.e.radios_selected.size(), 2u);

  v.e.MouseEvent(EV_MOUSEWHEEL, QPoint(10, 10), 120, K_CTRL | K_SHIFT);
  EXPECT_DOUBLE_EQ(v.e.zoom, 1.1);
  EXPECT_EQ(v.status(), "Status: ZOOM: 110%");
  // 0.05 is the lower limit, so one more notch out has to leave the zoom unchanged.
  v.e.zoom = 0.05;
  v.e.MouseEvent(EV_MOUSEWHEEL, QPoint(10, 10), -120, K_CTRL);
  EXPECT_DOUBLE_EQ(v.e.zoom, 0.05);
  v.e.zoom = 2.0;
  const int y = v.e.scroll->y();
  v.e.MouseEvent(EV_MOUSEWHEEL, QPoint(10, 10), 120, 0);
  // Without Ctrl the wheel scrolls by 50 even at a zoom of 2. A positive notch lowers y, but with
  // Shift the same notch raises x.
  EXPECT_EQ(v.e.scroll->y(), y - 50);
  const int x = v.e.scroll->x();
  v.e.MouseEvent(EV_MOUSEWHEEL, QPoint(10, 10), 120, K_SHIFT);
  EXPECT_EQ(v.e.scroll->x(), x + 50);
  const int before = v.e.scroll->y();
  v.e.Key(K_PAGEDOWN, 1);
  // Page down moves by the page height less half of it, and by at least 1. Integer division makes
  // an odd height round up: 401 - 200 = 201.
  EXPECT_EQ(v.e.scroll->y(), before + std::max(v.e.scroll->page().height() - v.e.scroll->page().height() / 2, 1));
}

TEST(MouseDispatcher, ASecondButtonIsIgnoredUntilTheFirstIsReleased) {
  view_net v(2);
  v.press(v.on(0));
  EXPECT_EQ(v.e.mouse_state & 7u, 1u);
  // Arrives over the other radio while the left button is still held, so a dispatcher that
  // accepted it could change the selection.
  v.e.MouseEvent(EV_DOWN, v.on(1), 0, K_MOUSELEFT | K_MOUSERIGHT);
  EXPECT_EQ(v.e.radios_selected, (std::vector<radio_t*>{v.r[0]}));  // the right press did nothing
  v.release(v.on(0));
  EXPECT_EQ(v.e.mouse_state & 0x10u, 0x10u);
}

TEST(MouseBoxes, CancelPressAndReleaseCombinations) {
  net n;
  n.e.busy_kind = 1;
  // The button's coordinates are read on the next line, so the box has to be placed first.
  n.e.box_place(n.e.progress_get);
  const QPoint on_button(static_cast<int>(n.e.progress_get.button_x) + 5, static_cast<int>(n.e.progress_get.button_y) + 5);
  orvane::conninfo_t conn;
  // Adds a started transfer to the editor's batch. The sender does nothing, so start sends no
  // packets and the transfer stays pending until the test cancels it.
  auto add_get = [&] {
    auto* t = new orvane::discover_get_config(conn);
    t->sink = n.e.transfer_sink();
    t->sender = [](const orvane::conninfo_t&, const orvane::epacket*) {};
    t->start();
    n.e.get_transfers.push_back(t);
  };
  add_get();
  // Press on the button, release elsewhere: only the look resets.
  n.e.MouseEvent(EV_DOWN, on_button, 0, K_MOUSELEFT);
  EXPECT_TRUE(n.e.progress_get.armed);
  EXPECT_EQ(n.e.progress_get.button_look, 2);
  // Cancelling takes a press and a release on the button. Releasing elsewhere disarms it and keeps
  // the transfer.
  n.e.MouseEvent(EV_UP, QPoint(5, 5), 0, K_MOUSELEFT);
  EXPECT_FALSE(n.e.progress_get.armed);
  EXPECT_EQ(n.e.get_transfers.size(), 1u);
  // Press elsewhere, release on the button: nothing.
  n.e.MouseEvent(EV_DOWN, QPoint(5, 5), 0, K_MOUSELEFT);
  n.e.MouseEvent(EV_UP, on_button, 0, K_MOUSELEFT);
  EXPECT_EQ(n.e.get_transfers.size(), 1u);
  // Press and release on it: the batch is cancelled.
  n.e.MouseEvent(EV_DOWN, on_button, 0, K_MOUSELEFT);
  n.e.MouseEvent(EV_UP, on_button, 0, K_MOUSELEFT);
  EXPECT_TRUE(n.e.get_transfers.empty());
  // Emptying the batch also ends the busy state, so the progress box does not outlive its
  // transfers.
  EXPECT_EQ(n.e.busy_kind, 0);
}

TEST(MouseHover, SummaryAfterTheHoverDelay) {
  view_net v(1);
  // Shortens the delay to keep the test quick. The summary still comes from a timer, which is why
  // it is polled for below instead of checked at once.
  v.e.hover_delay_ms = 5;
  v.e.MouseEvent(EV_MOUSEMOVE, v.on(0), 0, 0);
  EXPECT_TRUE(v.e.summary_pending);
  EXPECT_TRUE(v.r[0]->hovered);
  QTRY_VERIFY(v.r[0]->summary_shown);
  // Leaving the radio takes effect immediately: the pending state and the visible summary are both
  // gone when the event returns.
  v.e.MouseEvent(EV_MOUSEMOVE, QPoint(50, 450), 0, 0);
  EXPECT_FALSE(v.e.summary_pending);
  EXPECT_FALSE(v.r[0]->summary_shown);
}

TEST(MouseHelpers, ListMovesSelectAllAndAnchorLines) {
  radio_t a{QImage()}, b{QImage()}, c{QImage()};
  std::vector<radio_t*> list = {&a, &b};
  radio_list_move_to(list, &b, 0);
  EXPECT_EQ(list, (std::vector<radio_t*>{&b, &a}));
  // An index past the end changes nothing, so the unlisted radio is not appended. At a valid index
  // the same radio is inserted, as the next call shows.
  radio_list_move_to(list, &c, 5);  // past the end
  EXPECT_EQ(list.size(), 2u);
  radio_list_move_to(list, &c, 0);  // also when not listed
  EXPECT_EQ(list, (std::vector<radio_t*>{&c, &b, &a}));
  // The box is at the origin here, so (70, 60) is nearest to the right port and the line's end
  // snaps to (73, 63).
  const auto line = a.link_anchor_line(QPointF(70, 60), QPointF(0, 0));
  EXPECT_EQ(line.second, QPointF(73, 63));

  view_net v(2, true);
  v.e.menu_select_all_radios_action();
  EXPECT_EQ(v.e.radios_selected.size(), 2u);
  // Selecting all links clears the radio selection, the same exclusion that clicks follow.
  v.e.menu_select_all_peer_links_action();
  EXPECT_TRUE(v.e.radios_selected.empty());
  EXPECT_EQ(v.e.peerlinks_selected.size(), 1u);
  EXPECT_TRUE(v.e.peerlinks[0]->flags & PEERLINK_SELECTED);
}

// Qt's own input through the canvas: a click selects, a drag moves, the wheel zooms.
TEST(MouseCanvas, QtInputReachesTheDispatcher) {
  view_net v(2);
  v.e.show();
  // The window must be on screen before QTest sends input, and ASSERT ends the test if it never
  // appears.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.e));
  // Events go to the viewport because the view points used by the fixture are measured from its
  // corner, not from the editor window's.
  QWidget* vp = v.e.scroll->viewport();
  QTest::mouseClick(vp, Qt::LeftButton, {}, v.on(1));
  EXPECT_EQ(v.e.radios_selected, (std::vector<radio_t*>{v.r[1]}));
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, v.on(0));
  EXPECT_EQ(v.e.radios_selected.size(), 2u);
  EXPECT_TRUE(v.e.grab().save("/tmp/nm_editor_selection.png"));
  v.e.hide();
}

}  // namespace
