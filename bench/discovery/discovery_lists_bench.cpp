// How long the discovery window's monitors and the Transfer Manager take to open for many radios,
// and Remove All / Clear All to empty them: the GUI thread's time from the action to the window
// shown and painted. Then the longest stall of the GUI thread (one pass of its event loop) while
// one round of answers, one per row, arrives at the Status and RSSI monitors. No network: the
// radios' answers are handed to the dispatcher, the polls' requests go nowhere.
//
//   discovery_lists_bench [counts, default 100 300 1000]
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QLabel>
#include <QTableView>

#include <arpa/inet.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frm_main.h"
#include "frm_tracker_transfer.h"
#include "monitors.h"
#include "shell/prompts.h"
#include "transport.h"

namespace {

std::string lstr(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// A "bc" answer (v1) from the magic, as a radio at that address sends it.
std::string bc_answer(uint32_t ip, int i) {
  const std::string a(reinterpret_cast<const char*>(&ip), 4);
  std::string mask("\xff\xff\xff\x00", 4), gw = a;
  return std::string("orvanebcreply\xfe", 14) + a + mask + gw + lstr("Station") + lstr("net" + std::to_string(i % 7)) +
         lstr("id" + std::to_string(i)) + lstr("3.1.0") + lstr(i % 2 ? "K52C" : "K63An");
}

// What the running event loop does after an action: posted events, then the deferred deletes.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

double ms_of(const std::function<void()>& action) {
  QElapsedTimer t;
  t.start();
  action();
  settle();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A "status" (RSSI) answer as the radios send it, after the magic.
std::string status_answer(int i) {
  std::string name = "mast-" + std::to_string(i);
  name.resize(17, '\0');
  const std::string info = "ch " + std::to_string(i % 11);
  const int signal = -40 - i % 50;
  std::string body = std::string("\0\0\x01", 3) + name;
  for (int s = 24; s >= 0; s -= 8) body += static_cast<char>((signal >> s) & 0xFF);
  body += static_cast<char>(info.size()) + info + std::string(1, '\0');
  return std::string("orvanestatusreply\xff", 18) + body;
}

std::string rssi_answer(int i) {
  const int level = -50 - i % 40;
  std::string body(1, '\x0a');
  for (int s = 24; s >= 0; s -= 8) body += static_cast<char>((level >> s) & 0xFF);
  body += '\xbf';
  return std::string("orvanerssireply\xff", 16) + body;
}

orvane::conninfo_t radio_conn(int i) {
  orvane::conninfo_t c;
  c.is_udp = 1;
  c.ipv4 = htonl(0x0a010000u + static_cast<uint32_t>(i + 1));
  c.port = htons(14402);
  return c;
}

// Counts the paints of one window's widgets: a round coalesced into one repaint paints each once.
struct paint_counter : QObject {
  QWidget* window = nullptr;
  int paints = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && window) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->window() == window) ++paints;
    }
    return false;
  }
};

// One answer per radio handed to the dispatcher (as the receive thread does), then the event loop
// run until they are all shown: the longest single pass of the loop, in ms.
double round_stall(int n, const std::function<std::string(int)>& answer, const std::function<bool()>& shown) {
  for (int i = 0; i < n; ++i) {
    const std::string bytes = answer(i);
    packet_dispatch(radio_conn(i), reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }
  double longest = 0;
  QElapsedTimer all;
  all.start();
  do {
    QElapsedTimer t;
    t.start();
    QApplication::processEvents();
    longest = std::max(longest, static_cast<double>(t.nsecsElapsed()) / 1e6);
  } while (!shown() && all.elapsed() < 30000);
  // Whatever repaint is still due belongs to the round.
  for (int k = 0; k < 3; ++k) {
    QElapsedTimer t;
    t.start();
    QApplication::processEvents();
    longest = std::max(longest, static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  return longest;
}

void select_first(frm_main& w, int n) {
  w.list->clearSelection();
  QItemSelection s(w.list_model->index(0, 0), w.list_model->index(n - 1, w.list_model->columnCount() - 1));
  w.list->selectionModel()->select(s, QItemSelectionModel::Select);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {100, 300, 1000};
  int most = 0;
  for (int n : counts) most = std::max(most, n);

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", "/tmp/discovery_lists_bench_config", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  orvane::shell::set_prompt_handler([](const orvane::shell::prompt_request&) { return 0; });
  const std::string cfg_path = "/tmp/discovery_lists_bench_" + std::to_string(::getpid()) + ".cfg";
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(cfg_path); });

  frm_main w;
  w.show();
  for (int i = 0; i < most; ++i) {
    const orvane::conninfo_t c = radio_conn(i);
    const std::string bytes = bc_answer(c.ipv4, i);
    packet_dispatch(c, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }
  QElapsedTimer listing;
  listing.start();
  while (w.list_model->size() < most && listing.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (w.list_model->size() < most) {
    std::fprintf(stderr, "discovery_lists_bench: only %d of %d radios listed\n", w.list_model->size(), most);
    return 1;
  }
  std::printf("discovery_lists_bench: GUI thread time in ms to open a window with one row per radio, and to empty it\n");
  std::printf("%7s %12s %12s %12s %12s %12s %12s\n", "radios", "status open", "remove all", "rssi fast", "remove all",
              "transfers", "clear all");
  for (int n : counts) {
    select_first(w, n);
    const double status_open = ms_of([&] { w.menu_status_action(); });
    const double status_clear = ms_of([&] { w.status_window->remove_all_button->click(); });
    const double rssi_open = ms_of([&] { w.menu_rssi_fast_poll_action(); });
    const double rssi_clear = ms_of([&] { w.rssi_window->remove_all_button->click(); });
    const double transfers_open = ms_of([&] { w.menu_config_get_action(); });
    const double transfers_clear = ms_of([&] { w.transfer_window->clear_all_button->click(); });
    std::printf("%7d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", n, status_open, status_clear, rssi_open, rssi_clear,
                transfers_open, transfers_clear);
    std::fflush(stdout);
  }
  std::printf("\nlongest GUI stall in ms while one round of answers (one per row) arrives\n");
  std::printf("%7s %12s %12s %14s %14s\n", "radios", "status", "rssi", "status paints", "rssi paints");
  paint_counter painted;
  app.installEventFilter(&painted);
  for (int n : counts) {
    select_first(w, n);
    w.menu_status_action();
    settle();
    painted.window = w.status_window;
    painted.paints = 0;
    const double status_stall = round_stall(n, status_answer, [&] {
      const auto* last = w.status_window->row_at(w.status_window->row_count() - 1);
      return last && last->info_label->text() == QString::fromStdString("ch " + std::to_string((n - 1) % 11));
    });
    w.status_window->remove_all_button->click();
    settle();
    w.menu_rssi_action();
    settle();
    const int status_paints = painted.paints;
    painted.window = w.rssi_window;
    painted.paints = 0;
    const double rssi_stall = round_stall(n, rssi_answer, [&] {
      const auto* last = w.rssi_window->row_at(w.rssi_window->row_count() - 1);
      return last && last->info_label->text() == QStringLiteral("OK");
    });
    const int rssi_paints = painted.paints;
    painted.window = nullptr;
    w.rssi_window->remove_all_button->click();
    settle();
    std::printf("%7d %12.1f %12.1f %14d %14d\n", n, status_stall, rssi_stall, status_paints, rssi_paints);
    std::fflush(stdout);
  }
  w.status_window->hide();
  w.rssi_window->hide();
  w.transfer_window->hide();
  return 0;
}
