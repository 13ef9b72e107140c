/*
 * Shows polled radios as list rows and runs the timers that poll them. A poll sends its request,
 * re-arms its timer and hands parsed answers to a callback, which the menu code uses to fill the
 * row. Windows and polls do not know each other: the callbacks set from outside join them, so
 * those must be in place before start. Each window keeps its list and a connection index in step.
 */
#include "monitors.h"

#include "monitor_list.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/eprogress.h"
#include "link/transfer_common.h"
#include "radio/eradiodetails.h"

frm_tracker_poll::poll_row::poll_row(const orvane::conninfo_t& conn, const std::string& display_name, bool status_row)
    : key(orvane::conninfo_key_id(&conn)),
      connection(conn),
      // Children of the row, so that the list hands them back to it within the same window.
      name_label(std::make_unique<QLabel>(QString::fromStdString(display_name), this)),
      signal_label(std::make_unique<QLabel>(QStringLiteral("Signal:"), this)),
      signal_bar(std::make_unique<Upp::eProgress>(this)),
      status_label(std::make_unique<QLabel>(status_row ? QStringLiteral("Status: ") : QStringLiteral(" "), this)),
      info_label(std::make_unique<QLabel>(status_row ? QString() : QStringLiteral(" "), this)),
      remove_button(std::make_unique<QPushButton>(QStringLiteral("Remove"), this)) {
  signal_bar->setBackgroundColor(QColor(224, 134, 32));
  // The bar runs from -127 to 0 and starts at the lowest value, so a radio that has not answered
  // yet shows "-127 dBm".
  signal_bar->setMin(-127);
  signal_bar->setMax(0);
  signal_bar->setValue(-127);
  signal_bar->showText(true);
  Upp::eProgress* bar = signal_bar.get();
  signal_bar->setTextFormater([bar] { bar->setText(QString::asprintf("%d dBm", bar->getValue())); });
  remove_button->setAutoDefault(false);
  on_click_later(remove_button.get(), this, &WhenRemove);
}

frm_tracker_poll::poll_row::~poll_row() = default;

void frm_tracker_poll::poll_row::press_remove() {
  if (WhenRemove) WhenRemove();
}

void frm_tracker_status::frm_tracker_data::set_status_text(const std::string& text) {
  status_label->setText(QString::fromStdString("Status: " + text));
}

frm_tracker_poll::frm_tracker_poll(const char* title, const std::array<int, 7>& widths, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromLatin1(title));
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setGeometry(0, 0, 920, 225);
  setMinimumSize(600, 100);
  list = new Upp::eArrayCtrl(this);
  monitor_list_setup(*list, *this, widths);
  remove_all_button = new QPushButton(QStringLiteral("Remove All"), this);
  remove_all_button->setAutoDefault(false);
  Upp::place_ctrl(remove_all_button, 8, 0, 5, Upp::label_ctrl_width(*remove_all_button, -1, 0), 25);
  connect(remove_all_button, &QPushButton::clicked, this, [this] { remove_all(); });
}

void frm_tracker_poll::resizeEvent(QResizeEvent* ev) {
  QDialog::resizeEvent(ev);
  monitor_list_place(*list, *this);
}

// Returns the list index, or -1 for a null row. The list takes ownership and the index by
// connection gets the same pointer; has_row reads the index and row_count the list, so both must
// change together.
int frm_tracker_poll::add_row(poll_row* row) {
  if (row == nullptr) return -1;
  const int r = monitor_list_add(*list, {row->name_label.get(), row->signal_label.get(), row->signal_bar.get(),
                                         row->status_label.get(), row->info_label.get(), row->remove_button.get()},
                                 row);
  rows_.add(row);
  return r;
}

int frm_tracker_poll::row_count() const { return list->GetCount(); }

// Gives null when the cell holds no widget or one that is not a poll_row.
frm_tracker_poll::poll_row* frm_tracker_poll::row_at(int index) const {
  return dynamic_cast<poll_row*>(list->GetCtrl(index, 6));
}

void frm_tracker_poll::remove_row(poll_row* row) {
  const int r = monitor_list_find(*list, row);
  if (r < 0) return;
  // The index finds its entry through the row's connection, so this has to happen before the list
  // drops the row it owns.
  rows_.remove(row);
  list->Remove(r);
}

bool frm_tracker_poll::has_row(const orvane::conninfo_t& conn) const { return !rows_.of(conn).empty(); }

// Walks from the end, so a removal leaves the indexes still to come unchanged. The count is
// checked again because an action may take out more than its own row.
void frm_tracker_poll::remove_all() {
  for (int r = list->GetCount() - 1; r >= 0; --r) {
    if (r >= list->GetCount()) continue;
    if (poll_row* p = row_at(r); p != nullptr && p->on_remove) p->on_remove();
  }
}

namespace {
const std::array<int, 7> kStatusWidths = {9, 4, 11, 12, 26, 6, -1};
const std::array<int, 7> kRssiWidths = {9, 4, 11, 4, 34, 6, -1};
}  // namespace

frm_tracker_status::frm_tracker_status(QWidget* parent) : frm_tracker_poll("Status Monitor", kStatusWidths, parent) {}

frm_tracker_rssi::frm_tracker_rssi(QWidget* parent) : frm_tracker_poll("RSSI Monitor", kRssiWidths, parent) {}

// Hides the base function, which is not virtual, so the check for a second row works only when
// called through this type.
int frm_tracker_rssi::add_row(poll_row* row) {
  if (row == nullptr || has_row(row->connection)) return -1;
  return frm_tracker_poll::add_row(row);
}

namespace orvane {

// Takes over the request packet, which may be null; start reports that. The timer fires once per
// arming, and tick arms it again.
discover_poll_base::discover_poll_base(const conninfo_t& c, epacket* request_packet)
    : connection(c), request(request_packet) {
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
}

discover_poll_base::~discover_poll_base() {
  timer_running = false;
  timer.stop();
}

int discover_poll_base::period_ms() const { return fast ? fast_period_ms : normal_period_ms; }

void discover_poll_base::send_request() {
  if (!request) return;
  const std::string why = sender ? sender(connection, request.get()) : transfer_send_conn(connection, request.get());
  // Only a change of reason is reported: refusals A, A, B, A give three calls, A, B and A. A
  // successful send does not clear the remembered reason.
  if (why.empty() || why == refused_) return;
  refused_ = why;
  if (on_refused) on_refused(why);
}

// Can be called again to restart, as the old timer is stopped first. The first request goes out at
// once, and the next follows after one period. Without a request packet it reports an error and
// never begins polling.
void discover_poll_base::start() {
  timer_running = false;
  timer.stop();
  if (!request) {
    if (on_error) on_error(1, 1, "");
    return;
  }
  polling = true;
  // Forgets the last reason, so a restarted poll reports the same refusal again.
  refused_.clear();
  if (on_started) on_started();
  send_request();
  timer_running = true;
  timer.start(period_ms());
}

void discover_poll_base::tick() {
  // Drops a tick that arrives after stop.
  if (!timer_running) return;
  // Arming before the send means that a stop called from the refusal callback has the last word.
  // The period is read each time, so a change of fast applies from the next tick.
  timer.start(period_ms());
  send_request();
}

void discover_poll_base::stop() {
  timer_running = false;
  timer.stop();
  if (on_stopped) on_stopped();
}

discover_get_status::discover_get_status(const conninfo_t& c) : discover_poll_base(c, epacket_status(&c)) {}

// The result says whether the packet belonged to this poll, not whether there was news: one that
// parses without yielding an answer returns true and calls nothing.
bool discover_get_status::reply(const conninfo_t& from, const uint8_t* bytes, uint32_t length) {
  if (!polling || !matches(from)) return false;
  std::optional<status_answer_t> a;
  if (!parse_status_reply(bytes, length, &a)) return false;
  if (a && on_status) on_status(a->name, a->info, a->state, a->signal);
  return true;
}

discover_get_rssi::discover_get_rssi(const conninfo_t& c) : discover_poll_base(c, epacket_rssi(&c)) {}

// Follows the same rule as the status reply, with false for a packet from another connection or
// one that does not parse as an RSSI reply.
bool discover_get_rssi::reply(const conninfo_t& from, const uint8_t* bytes, uint32_t length) {
  if (!polling || !matches(from)) return false;
  std::optional<rssi_answer_t> a;
  if (!parse_rssi_reply(bytes, length, &a)) return false;
  if (a && on_value) on_value(a->kind, a->rssi, a->lqi, a->ok);
  return true;
}

}  // namespace orvane
