/*
 * Runs the network editor window: a scrolling canvas turns Qt input into the editor's own mouse
 * and key events, and the window holds the radios, links, transfers and status boxes behind the
 * picture. Changes to the model go through an editing lock that worker threads may wait for, while
 * GUI work arriving at a bad moment is parked and run later in order. Repaints, status texts and
 * other results from workers are posted to the GUI thread. Teardown stops the transfers first and
 * then deletes history, links and radios, because transfers keep pointers to radios.
 */
#include "editor/frm_network.h"

#include "common/build_info.h"
#include "common/estring.h"
#include "common/etime.h"
#include "controls/edraw.h"
#include "controls/estatusbar.h"
#include "link/eadapter.h"
#include "radio/rd_vocab.h"
#include "shell/gui_post.h"
#include "shell/frm_main.h"
#include "shell/nm_images.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QApplication>

#include <algorithm>
#include <cstdio>

// Built on the first call and then shared by all editor windows.
const nm_image_list& frm_network_images() {
  static const nm_image_list list("frm_network_images");
  return list;
}

// ---------------------------------------------------------------- canvas

frm_network_canvas::frm_network_canvas(frm_network& owner) : owner_(owner) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
}

void frm_network_canvas::page_set(QSize page) {
  page_ = page;
  ranges_update();
}

void frm_network_canvas::total_set(QSize total) {
  total_ = total;
  ranges_update();
}

// The largest scroll value is the total less one page, so the last page ends at the canvas edge: a
// total of 32767 and a page of 800 give 0 to 31967. A page larger than the total gives the range 0
// to 0 instead of a negative one.
void frm_network_canvas::ranges_update() {
  horizontalScrollBar()->setPageStep(page_.width());
  verticalScrollBar()->setPageStep(page_.height());
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setSingleStep(16);
  horizontalScrollBar()->setRange(0, std::max(0, total_.width() - page_.width()));
  verticalScrollBar()->setRange(0, std::max(0, total_.height() - page_.height()));
}

// These two hide QWidget's x() and y(): on a canvas they give the scroll position, not the place
// of the widget in its parent.
int frm_network_canvas::x() const { return horizontalScrollBar()->value(); }
int frm_network_canvas::y() const { return verticalScrollBar()->value(); }

void frm_network_canvas::scroll_to(int x, int y) {
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
}

void frm_network_canvas::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  owner_.Paint(p);
}

// The base class handles the event first; Layout() then reads the viewport size and passes a
// changed one back through page_set().
void frm_network_canvas::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  owner_.Layout();
}

// Called by Qt whenever a scroll bar value changes, also through scroll_to(). No pixels are
// shifted; the whole viewport is painted again through the bundled refresh, and the canvas takes
// the keyboard focus.
void frm_network_canvas::scrollContentsBy(int, int) {
  setFocus(Qt::OtherFocusReason);
  owner_.start_refresh();
}

namespace {

uint32_t modifier_flags(Qt::KeyboardModifiers m) {
  uint32_t f = 0;
  if (m & Qt::ControlModifier) f |= K_CTRL;
  if (m & Qt::ShiftModifier) f |= K_SHIFT;
  if (m & Qt::AltModifier) f |= K_ALT;
  return f;
}

uint32_t button_flags(Qt::MouseButtons b) {
  uint32_t f = 0;
  if (b & Qt::LeftButton) f |= K_MOUSELEFT;
  if (b & Qt::RightButton) f |= K_MOUSERIGHT;
  if (b & Qt::MiddleButton) f |= K_MOUSEMIDDLE;
  return f;
}

}  // namespace

// Qt's events as the original toolkit's: DOWN, UP, DOUBLE, TRIPLE (a press soon after a double
// click), one DRAG once a held button moved the start-drag distance, then moves with that button.
void frm_network_canvas::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  press_at_ = p;
  drag_sent_ = false;
  uint32_t flags = button_flags(e->buttons() | e->button()) | modifier_flags(e->modifiers());
  int event = EV_DOWN;
  if (double_timer_.isValid() && double_timer_.elapsed() < QApplication::doubleClickInterval()) {
    event = EV_TRIPLE;
    flags |= K_MOUSETRIPLE;
    double_timer_.invalidate();
  }
  owner_.MouseEvent(event, p, 0, flags);
}

void frm_network_canvas::mouseDoubleClickEvent(QMouseEvent* e) {
  double_timer_.start();
  owner_.MouseEvent(EV_DOUBLE, e->position().toPoint(), 0,
                    button_flags(e->buttons() | e->button()) | modifier_flags(e->modifiers()) | K_MOUSEDOUBLE);
}

// At a release buttons() no longer holds the button let go, so the flags are taken from button():
// they name the released button and not those still down.
void frm_network_canvas::mouseReleaseEvent(QMouseEvent* e) {
  owner_.MouseEvent(EV_UP, e->position().toPoint(), 0, button_flags(e->button()) | modifier_flags(e->modifiers()));
}

void frm_network_canvas::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const uint32_t flags = button_flags(e->buttons()) | modifier_flags(e->modifiers());
  // The drag is reported at the point of the press, not at the current one, so the editor picks up
  // what lay under the mouse when the button went down. The distance is the sum of both axes: with
  // a start distance of 10, a move of 6 right and 4 down is enough. The ordinary move event
  // follows in the same call and carries the current position.
  if (e->buttons() != Qt::NoButton && !drag_sent_ &&
      (p - press_at_).manhattanLength() >= QApplication::startDragDistance()) {
    drag_sent_ = true;
    owner_.MouseEvent(EV_DRAG, press_at_, 0, flags);
  }
  owner_.MouseEvent(EV_MOUSEMOVE, p, 0, flags);
}

void frm_network_canvas::wheelEvent(QWheelEvent* e) {
  owner_.MouseEvent(EV_MOUSEWHEEL, e->position().toPoint(), e->angleDelta().y(),
                    button_flags(e->buttons()) | modifier_flags(e->modifiers()));
}

void frm_network_canvas::enterEvent(QEnterEvent* e) { owner_.MouseEvent(EV_MOUSEENTER, e->position().toPoint(), 0, 0); }

// Leaving has no position, so the point (0, 0) sent here is only a filler.
void frm_network_canvas::leaveEvent(QEvent*) { owner_.MouseEvent(EV_MOUSELEAVE, QPoint(), 0, 0); }

// Only the navigation keys reach the editor; others go to the base class. The second argument is 1
// for a first press and 2 for an auto-repeat.
void frm_network_canvas::keyPressEvent(QKeyEvent* e) {
  uint32_t key = 0;
  switch (e->key()) {
    case Qt::Key_PageUp: key = K_PAGEUP; break;
    case Qt::Key_PageDown: key = K_PAGEDOWN; break;
    case Qt::Key_End: key = K_END; break;
    case Qt::Key_Home: key = K_HOME; break;
    case Qt::Key_Left: key = K_LEFT; break;
    case Qt::Key_Up: key = K_UP; break;
    case Qt::Key_Right: key = K_RIGHT; break;
    case Qt::Key_Down: key = K_DOWN; break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  owner_.Key(key | modifier_flags(e->modifiers()), e->isAutoRepeat() ? 2 : 1);
}

// ---------------------------------------------------------------- construction

frm_network::frm_network(frm_main* main_window_, network_data* network_row_)
    : palette{QColor(0, 0, 0),       QColor(255, 0, 0),     QColor(0, 255, 0),
              QColor(0, 0, 255),     QColor(255, 0, 255),   QColor(0, 255, 255),
              QColor(128, 128, 128), QColor(0xC0, 0xC0, 0xC0), QColor(255, 175, 175)},
      main_window(main_window_),
      network_row(network_row_) {
  setGeometry(0, 0, 800, 591);
  move(0, 0);
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  console.set_network(this);
  on_radio_delete = [this](event_t* e) { radios_delete_selected(e); };
  on_peerlink_delete = [this](event_t* e) { peerlinks_delete_selected(e); };
  nm_menu_bar_look(frm_network_images().LK());
  canvas_size = QSize(32767, 32767);

  menu = menuBar();
  menu_main(*menu);
  status_bar = new Upp::eStatusBar(this);
  setStatusBar(status_bar);
  scroll = new frm_network_canvas(*this);
  setCentralWidget(scroll);

  const QSize page = scroll->viewport()->size();
  scroll->page_set(page);
  scroll->total_set(canvas_size);
  // Scroll bars clamp to their range, so page and total have to be set before this. With a page
  // 800 wide the start is 16383 - 400 = 15983, which puts the middle of the canvas in the middle
  // of the view.
  scroll->scroll_to(canvas_size.width() / 2 - page.width() / 2, canvas_size.height() / 2 - page.height() / 2);

  nm_status_bar_colors(*status_bar);
  status_bar->SetText(orvane::str_format("Version: %s", orvane::build_stamp()).c_str());
  setWindowIcon(QIcon(QPixmap::fromImage(frm_network_images().sys_icon())));
}

frm_network::~frm_network() {
  // Set before anything else: it keeps _editing_unlock() from posting a drain of parked work and
  // network_clear() from starting a discover run, both of which would call back into a window that
  // is going away.
  destroying_ = true;
  for (auto& [id, timer] : timers_) timer->stop();
  // The canvas calls back into the window; it goes before the model does.
  delete scroll;
  scroll = nullptr;
  // Waits until a worker that is still editing lets go, so the model is not deleted under it.
  _editing_lock("~frm_network", -1);
  network_clear();
  _editing_unlock("~frm_network", -1);
  // Events still queued are handled before the queue goes; their records are the posters'.
  while (!events.empty()) {
    event_t* e = events.front();
    if (e->handler) e->handler(e);
    e->done = true;
    events.erase(events.begin());
  }
}

void frm_network::closeEvent(QCloseEvent* e) {
  // The event is refused in both cases, so Qt does not close the window itself: either when_close
  // decides what happens, or the window is only hidden and keeps its network.
  e->ignore();
  if (when_close) {
    when_close();
    return;
  }
  hide();
}

void frm_network::Layout() {
  if (!scroll) return;
  const QSize page = scroll->viewport()->size();
  if (page != scroll->page()) scroll->page_set(page);
}

// ---------------------------------------------------------------- mouse stand-ins


// ---------------------------------------------------------------- editing lock

bool frm_network::on_gui_thread() const { return QThread::currentThread() == thread(); }

// Reads an atomic, so it may be called without the mutex. Only the calling thread ever stores its
// own id there, so the answer cannot change through another thread between the test and its use.
bool frm_network::editing_held_here() const { return lock_owner_.load() == std::this_thread::get_id(); }

// Call only with the mutex held. The action pointer is stored and not copied, and waiting threads
// print it, so it has to be a string that lives on, such as a literal.
void frm_network::lock_taken(const char* action, int site) {
  lock_owner_.store(std::this_thread::get_id());
  lock_holder.store(action);
  lock_holder_site.store(site);
}

// Polls every 10 microseconds until the lock is free; after each lock_trace_tries failed tries it
// prints the holder and the waiter to stderr. A negative site leaves the number out of the text.
// The lock does not nest: a thread that already holds it would wait here without end, which is why
// editing_run() parks such work.
void frm_network::_editing_lock(const char* action, int site) {
  int failed = 0;
  for (;;) {
    // A try by the holding thread itself fails rather than touching the mutex again.
    if (!editing_held_here() && editing_lock.try_lock()) break;
    orvane::sleep_us(10);
    if (++failed < lock_trace_tries) continue;
    failed = 0;
    const char* holder = lock_holder.load();
    const int holder_site = lock_holder_site.load();
    if (holder_site < 0)
      std::fprintf(stderr, "prev: %s_%s\n", holder ? holder : "", "lock");
    else
      std::fprintf(stderr, "prev: %s_%s(%i)\n", holder ? holder : "", "lock", holder_site);
    if (site < 0)
      std::fprintf(stderr, "curr: %s_%s\n", action, "lock");
    else
      std::fprintf(stderr, "curr: %s_%s(%i)\n", action, "lock", site);
    lock_traced.store(true);
  }
  lock_taken(action, site);
}

// Returns false at once both when another thread holds the lock and when the caller itself does.
// After true, the caller owes an _editing_unlock().
bool frm_network::_editing_try_lock(const char* action, int site) {
  if (editing_held_here() || !editing_lock.try_lock()) return false;
  lock_taken(action, site);
  return true;
}

void frm_network::_editing_unlock(const char* action, int site) {
  // The exchange clears the mark, so a lock that was waited for long enough to be traced gets one
  // matching unlock line.
  if (lock_traced.exchange(false)) {
    if (site < 0)
      std::fprintf(stderr, "%s_%s\n", action, "unlock");
    else
      std::fprintf(stderr, "%s_%s(%i)\n", action, "unlock", site);
  }
  // The owner is cleared before the mutex is released. The other way round, a thread that took the
  // lock in between would have its id wiped out and would no longer be known as the holder.
  lock_owner_.store(std::thread::id());
  editing_lock.unlock();
  // parked_ and drain_posted_ belong to the GUI thread: a worker letting go must not read them.
  if (on_gui_thread() && !destroying_ && !drain_posted_ && !parked_.empty()) {
    // The flag keeps a single drain in the event queue however often the lock is released before
    // it runs. The drain is posted and not called here, so parked work does not run inside the
    // code that has just released the lock.
    drain_posted_ = true;
    post_callback([this] {
      drain_posted_ = false;
      parked_drain();
    });
  }
}

// Runs fn under the editing lock, or parks it. On the GUI thread fn may therefore run only after
// this call has returned, so it must not capture references to the caller's locals. A worker
// thread does not park; it waits for the lock. An empty fn is dropped.
void frm_network::editing_run(const char* action, int site, std::function<void()> fn) {
  if (!fn) return;
  if (on_gui_thread() && (editing_held_here() || !parked_.empty())) {
    // Later work queues behind parked work, so the order of arrival holds.
    parked_.push_back({action, site, std::move(fn)});
    return;
  }
  _editing_lock(action, site);
  fn();
  _editing_unlock(action, site);
}

void frm_network::parked_drain() {
  while (!parked_.empty()) {
    if (editing_held_here()) return;  // drained again when the GUI thread releases the lock
    // The entry is moved out and popped before it runs, since its function may call editing_run()
    // and add to the queue. Such an addition finds the lock held, lands at the end and is taken by
    // this same loop.
    parked_work_t w = std::move(parked_.front());
    parked_.pop_front();
    _editing_lock(w.action, w.site);
    w.fn();
    _editing_unlock(w.action, w.site);
  }
}

// The three locks are taken one after another and never together, so no lock order can arise here.
// The answer is three separate looks, not one moment shared by all lists.
frm_network::batch_lists_t frm_network::batch_lists() {
  batch_lists_t b;
  {
    std::lock_guard<std::mutex> g(get_lock);
    b.get = !get_transfers.empty();
  }
  {
    std::lock_guard<std::mutex> g(put_lock);
    b.put = !put_transfers.empty();
  }
  std::lock_guard<std::mutex> g(swupdate_lock);
  b.swupdate = !swupdate_transfers.empty();
  return b;
}

// Despite its name this does not ask for the editing mutex: it tells whether a transfer batch, a
// reboot, a discovery, a load or monitoring is under way.
bool frm_network::_editing_is_locked(int site, bool print) {
  const batch_lists_t lists = batch_lists();
  const bool get = lists.get, put = lists.put, sw = lists.swupdate;
  const bool reboot = !reboot_radios.empty(), load = load_count.load() != 0, mon = monitoring;
  const bool locked = get || put || sw || reboot || !discover_radios.empty() || load || mon;
  if (locked && print) {
    std::string line = orvane::str_format("%s %i: ", "_editing_is_locked", site);
    if (get) line += "GET CONFIGS, ";
    if (put) line += "PUT CONFIGS, ";
    if (sw) line += "SWUPDATES, ";
    if (reboot) line += "REBOOT RADIOS, ";
    if (load) line += "LOAD COUNT, ";
    if (mon) line += "MONITORING, ";
    line += "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }
  return locked;
}

// ---------------------------------------------------------------- refresh

void frm_network::start_refresh() { _Refresh(); }

// Runs on the caller's thread and never waits: only the first request after a paint posts one.
void frm_network::_Refresh() {
  // fetch_add returns the count before the addition, so only the step from 0 to 1 goes on to post;
  // later requests just raise the count.
  if (refresh_pending.fetch_add(1) > 0) return;
  ++refresh_posts;
  post_callback([this] {
    if (scroll) scroll->viewport()->update();
  });
}

// ---------------------------------------------------------------- status line

namespace {

// The status line is a widget: work from other threads (the network-file reader) is posted.
void status_show(frm_network* e, std::string text) {
  if (QThread::currentThread() == e->thread()) {
    e->status_bar->SetText(text.c_str());
    return;
  }
  // The text is captured by value because the caller's string may be gone when the GUI thread runs
  // this.
  e->post_callback([e, text] { e->status_bar->SetText(text.c_str()); });
}

}  // namespace

void frm_network::status_set(const char* text) { status_show(this, orvane::str_format("Status: %s", text ? text : "")); }

void frm_network::status_format(const char* format, const char* argument) {
  std::string text = format ? format : "";
  // The argument is put in by text replacement and not by a printf call, so percent signs inside
  // it are not read as conversions.
  orvane::str_replace(text, "%s", argument ? argument : "", 1);
  status_show(this, text);
}

// The kind indexes the table, and one outside 0 to 5 gives the unknown text. Kind 4 at step 3
// shows "Status: ERROR: Timeout (3)".
void frm_network::transfer_error_show(int kind, int step) {
  static const char* const texts[] = {"ERROR: None (%i)",           "ERROR: Alloc (%i)",    "ERROR: Corrupt Packet (%i)",
                                      "ERROR: Protocol (%i)",       "ERROR: Timeout (%i)", "ERROR: Thread (%i)"};
  const char* format = (kind >= 0 && kind <= 5) ? texts[kind] : "ERROR: Unknown (%i)";
  std::string text = format;
  orvane::str_replace(text, "%i", std::to_string(step), 1);
  status_set(text.c_str());
}

void frm_network::transfer_refused_show(const std::string& what) {
  if (main_window) main_window->send_refused(what);
  status_set(orvane::send_failure_text(what).c_str());
}

// ---------------------------------------------------------------- event queue

bool frm_network::event_post(event_t* event) {
  if (!event) return false;
  events.push_back(event);
  while (!events.empty()) {
    event_t* e = events.front();
    if (e->handler) e->handler(e);
    e->done = true;
    events.erase(events.begin());
  }
  return event->result;
}

// ---------------------------------------------------------------- open state

void frm_network::mark_open(bool fetch) {
  if (!fetched && fetch) _network_get_configs_add(radios_by_hops(), false);
  fetched = true;
  open = true;
}

void frm_network::configs_fetch_all(bool force) { _network_get_configs_add(radios_by_hops(), force); }

// Farthest radios come first, and radios of equal distance keep their order in radio_index: hop
// counts 1, 3, 2, 3 give the second, fourth, third and first radio. A radio without details counts
// as 0 hops and so comes among the last.
std::vector<radio_t*> frm_network::radios_by_hops() {
  std::vector<radio_t*> out;
  if (radio_index.empty()) return out;
  auto hops_of = [](const radio_index_t& r) { return r.radio && r.radio->details ? r.radio->details->hops() : 0u; };
  uint32_t lo = UINT32_MAX, hi = 0;
  for (const radio_index_t& r : radio_index) {
    lo = std::min(lo, hops_of(r));
    hi = std::max(hi, hops_of(r));
  }
  // A stable sort by hop count, largest first, gives the same order as the walk down from hi to
  // lo without touching every count in between.
  std::vector<const radio_index_t*> order;
  for (const radio_index_t& r : radio_index) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(),
                   [&](const radio_index_t* a, const radio_index_t* b) { return hops_of(*a) > hops_of(*b); });
  for (const radio_index_t* r : order) out.push_back(r->radio);
  return out;
}

// ---------------------------------------------------------------- network level

namespace {

// Takes the radio's transfers out of a batch: an unfinished one is stopped, none keeps the radio.
template <class T>
void transfers_drop_radio(frm_network& e, std::mutex& lock, std::vector<T*>& list, const radio_t* radio,
                          bool cancel_only) {
  std::lock_guard<std::mutex> hold(lock);
  for (auto it = list.begin(); it != list.end();) {
    T* t = *it;
    if (t->user != radio) {
      ++it;
      continue;
    }
    if (!t->done) {
      // The requires tests let one template serve list types that have only cancel() or only
      // abort(); a missing method is simply not compiled in.
      if constexpr (requires { t->cancel(); }) {
        if (cancel_only) t->cancel();
      }
      if constexpr (requires { t->abort(true, true); }) {
        if (!cancel_only) t->abort(true, true);
      }
    }
    // The link to the radio is cut and the entry erased before the release, so neither the list
    // nor the transfer refers to the radio afterwards.
    t->user = nullptr;
    it = list.erase(it);
    e.transfer_release(t);
  }
}

}  // namespace

// Compares pointers only and does not read the radio, so it can be asked before a stored pointer
// is used.
bool frm_network::radio_member(const radio_t* radio) const {
  return radio && std::find(radios.begin(), radios.end(), radio) != radios.end();
}

// To be called before a radio is deleted. It leaves radios and radio_index alone; those entries
// are the caller's to remove. Gets are cancelled, while sends and updates are aborted.
void frm_network::radio_leave_lists(radio_t* radio) {
  if (!radio) return;
  std::erase(discover_radios, radio);
  std::erase(reboot_radios, radio);
  std::erase(radios_selected, radio);
  transfers_drop_radio(*this, get_lock, get_transfers, radio, true);
  transfers_drop_radio(*this, put_lock, put_transfers, radio, false);
  transfers_drop_radio(*this, swupdate_lock, swupdate_transfers, radio, false);
}

void frm_network::history_reset() {
  for (historyentry_t* e : history_pending) delete e;
  history_pending.clear();
  history.clear();
  // Every removed radio leaves the lists and transfers before the first one is deleted.
  for (auto& [key, radio] : removed_radios) radio_leave_lists(radio);
  for (auto& [key, radio] : removed_radios) delete radio;
  removed_radios.clear();
  for (auto& [key, link] : removed_peerlinks) delete link;
  removed_peerlinks.clear();
}

void frm_network::network_clear() {
  ++batch_generation;
  // Stopping a get gives its radio back its flags: before any radio, also a removed one that only
  // the history keeps, is deleted.
  get_transfers_stop();
  put_transfers_stop();
  swupdate_transfers_stop();
  history_reset();
  if (monitoring) {
    if (destroying_) {
      monitoring = false;
    } else {
      _discover_run([this] {
        monitoring = false;
        time_callback_kill(&monitor_interval_ms);
        start_refresh();
      });
    }
  }
  reboot_radios.clear();
  discover_radios.clear();
  radios.clear();
  radios_selected.clear();
  peerlinks_selected.clear();
  for (historyentry_t* e : history_pending) delete e;
  history_pending.clear();
  // Links go before the radios. The radios are deleted through radio_index, the list that owns
  // them; the other radio lists hold plain pointers and were only cleared.
  for (peerlink_t* l : peerlinks) delete l;
  peerlinks.clear();
  for (radio_index_t& r : radio_index) delete r.radio;
  radio_index.clear();
}

// Unfinished transfers are cancelled (gets) or aborted, telling the radio (sends, updates), and
// released, each list under its own lock.
void frm_network::get_transfers_stop() {
  std::lock_guard<std::mutex> g(get_lock);
  for (orvane::discover_get_config* t : get_transfers) {
    // A stopped fetch leaves the radio as it was before the batch queued it.
    if (!t->done && t->user)
      radio_flags_give_back(static_cast<radio_t*>(t->user), RS_HAVE_CONFIG | RS_RECEIVE_FLAGS);
    if (!t->done) t->cancel();
    transfer_release(t);
  }
  get_transfers.clear();
}

void frm_network::put_transfers_stop() {
  put_batch_running = false;
  std::lock_guard<std::mutex> g(put_lock);
  for (orvane::discover_put_config* t : put_transfers) {
    if (!t->done) t->abort(true, true);
    transfer_release(t);
  }
  put_transfers.clear();
}

void frm_network::swupdate_transfers_stop() {
  std::lock_guard<std::mutex> g(swupdate_lock);
  for (orvane::discover_put_swupdate* t : swupdate_transfers) {
    if (!t->done) t->abort(true, true);
    transfer_release(t);
  }
  swupdate_transfers.clear();
}

// Takes model, SSID, frequency and channel width from one radio as the network-wide values, then
// sets the model choices by the compatible name. model_kinds matches the keys filled in: 1 for key
// 1, 2 for key 2 and 3 for both. An unknown name leaves the kinds and choices as they are.
void frm_network::network_global_set(const orvane::eradiodetails* details) {
  if (!details) return;
  global_details.set_model(details->get(RD_MODEL));
  global_details.set(RD_RF_SSID, details->get(RD_RF_SSID));
  global_details.set(RD_RF_FREQUENCY, details->get(RD_RF_FREQUENCY));
  global_details.set(RD_RF_CHANNEL_WIDTH, details->get(RD_RF_CHANNEL_WIDTH));
  const std::string compatible = global_details.get(RD_MODEL_COMPATIBLE);
  if (compatible == "k63aa") {
    model_kinds = 2;
    model_choices[2] = "K63Aa-lp";
  } else if (compatible == "k63ad") {
    model_kinds = 1;
    model_choices[1] = "K63Ad";
  } else if (compatible == "k63an") {
    model_kinds = 3;
    model_choices[1] = "K63An";
    model_choices[2] = "K63An-mm";
  } else if (compatible == "k63ap") {
    model_kinds = 1;
    model_choices[1] = "K63Ap";
  }
}

// ---------------------------------------------------------------- menu actions

void frm_network::menu_new_network_action() {
  if (when_new_network) when_new_network(true);
}

void frm_network::menu_open_network_action() {
  if (when_open_network) when_open_network();
}

void frm_network::menu_exit_network_action() { hide(); }

void frm_network::menu_exit_application_action() {
  if (when_exit) when_exit();
}

// ---------------------------------------------------------------- status boxes

void frm_network::box_place(canvas_box_t& box) {
  const QSize page = scroll ? scroll->page() : size();
  box.x = static_cast<double>(page.width() / 2) - box.width / 2;
  box.y = static_cast<double>(page.height() / 2) - box.height / 2;
  box.place_button();
}

void frm_network::paint_monitoring_badge(QPainter& p) {
  if (!monitoring) return;
  QFont f = Upp::mono_font(13);
  p.setFont(f);
  p.setPen(QColor(255, 0, 0));
  // Its lower border at (20, 20).
  p.drawText(QPointF(20, 20 - QFontMetricsF(f).descent()), QStringLiteral("MONITORING"));
}

void frm_network::paint_progress_get(QPainter& p) {
  box_place(progress_get);
  progress_get.paint(p, mouse_position());
}

void frm_network::paint_progress_put(QPainter& p) {
  box_place(progress_put);
  progress_put.paint(p, mouse_position());
}

void frm_network::paint_progress_swupdate(QPainter& p) {
  box_place(progress_swupdate);
  progress_swupdate.paint(p, mouse_position());
}

void frm_network::paint_loading_box(QPainter& p) {
  const int count = load_count.load();
  const int radios_now = static_cast<int>(radio_index.size());
  box_loading.text = orvane::str_format("Loading Network (%i of %i)", radios_now, count);
  // Guards the division; 30 radios of 120 give a bar of 0.25.
  box_loading.fraction = count != 0 ? static_cast<double>(radios_now) / count : 0.0;
  box_place(box_loading);
  box_loading.paint(p, mouse_position());
}

void frm_network::paint_discovering_box(QPainter& p) {
  int found = 0;
  for (radio_t* r : discover_radios)
    if (r->flags & RS_DISCOVERED) ++found;
  const int total = static_cast<int>(discover_radios.size());
  box_discovering.text = orvane::str_format("Discovering Radio(s) (%i of %i)", found, total);
  box_discovering.fraction = total ? static_cast<double>(found) / total : 0.0;
  box_place(box_discovering);
  box_discovering.paint(p, mouse_position());
  // Painting is also what notices the end of a discovery. The list is cleared, and discover_done
  // is put on a 1 ms timer so that it runs after this paint event and not inside it, where it
  // could change what is being drawn.
  if (found == total) {
    discover_radios.clear();
    busy_settle();
    time_callback_set(&discover_done, 1, [this] {
      if (discover_done) discover_done();
    });
  }
}

void frm_network::paint_rebooting_box(QPainter& p) {
  box_place(box_rebooting);
  box_rebooting.paint(p, mouse_position());
}

// ---------------------------------------------------------------- coordinates

QPointF frm_network::view_to_canvas(QPoint p) const {
  const double sx = scroll ? scroll->x() : 0, sy = scroll ? scroll->y() : 0;
  return QPointF(sx + p.x() / zoom, sy + p.y() / zoom);
}

QPoint frm_network::mouse_position() const { return mouse_at; }

// A square of hit_size canvas units around the mouse: size 8 at (100, 50) covers 96 to 104 and 46
// to 54.
QRectF frm_network::mouse_pick_rect() const {
  const QPointF c = view_to_canvas(mouse_position());
  return QRectF(c.x() - hit_size / 2.0, c.y() - hit_size / 2.0, hit_size, hit_size);
}

// The comparisons are strict, so rectangles that only touch at an edge do not count as a hit. A
// radio whose box has no size yet cannot be hit.
bool frm_network::mouse_hits(const radio_t* radio) const {
  if (!radio || hit_size <= 0 || radio->box.width() <= 0 || radio->box.height() <= 0) return false;
  const QRectF pick = mouse_pick_rect();
  const QRectF& b = radio->box;
  return pick.left() < b.right() && b.left() < pick.right() && pick.top() < b.bottom() && b.top() < pick.bottom();
}

// Finds another radio than the given one under the mouse; without a given one there is no answer.
// Where boxes overlap, the first in radio_index wins. Radios in AP_VDLINK mode are passed over
// unless vdl_allow_linking is set.
radio_t* frm_network::radio_at_mouse(const radio_t* except) const {
  if (!except) return nullptr;
  for (const radio_index_t& r : radio_index) {
    if (r.radio == except || !mouse_hits(r.radio)) continue;
    if (vdl_allow_linking || radio_config_get(r.radio, CFG_KEY_AVS_MODE) != "AP_VDLINK") return r.radio;
  }
  return nullptr;
}

// A null keep deselects every radio. Only radios that change are marked for repainting. The
// radios_selected list is not touched, so the caller has to bring it in line.
void frm_network::radios_deselect_except(radio_t* keep) {
  for (radio_index_t& r : radio_index) {
    if (r.radio == keep || !(r.radio->flags & RS_SELECTED)) continue;
    r.radio->flags &= ~RS_SELECTED;
    r.radio->repaint = true;
  }
}

void frm_network::peerlinks_deselect_except(peerlink_t* keep) {
  for (peerlink_t* l : peerlinks)
    if (l != keep) l->flags &= ~PEERLINK_SELECTED;
}

// The address of summary_pending serves as the timer's id, while its value tells whether a summary
// is due. The return value says whether one was called off.
bool frm_network::summary_cancel() {
  const bool was = summary_pending;
  if (was) {
    time_callback_kill(&summary_pending);
    summary_pending = false;
  }
  return was;
}


// ---------------------------------------------------------------- time callbacks and posts

void frm_network::time_callback_set(const void* id, int ms, std::function<void()> fn) {
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(this);
    timer->setSingleShot(true);
  }
  // Without this the functions of earlier calls would stay connected and fire along with the new
  // one.
  timer->disconnect();
  QObject::connect(timer, &QTimer::timeout, this, [fn = std::move(fn)] {
    if (fn) fn();
  });
  timer->start(std::max(0, ms));
}

// The timer is stopped but stays in the map for the next time_callback_set(). An unknown id is
// ignored.
void frm_network::time_callback_kill(const void* id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second->stop();
}

// The timers are single shot, so this turns false once the callback has fired, as it does after a
// kill.
bool frm_network::time_callback_armed(const void* id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second->isActive();
}

void frm_network::post_callback(std::function<void()> fn) { orvane::shell::post_to_gui(this, std::move(fn)); }

orvane::callback_sink frm_network::transfer_sink() { return orvane::shell::gui_sink(this); }
