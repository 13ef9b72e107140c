// The ping window driven as a user would, each test inside namespaces of its own: the window's
// engine pings targets that a peer namespace's kernel answers (10.0.0.0/24 through a veth pair).
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/build_info.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "frm_main.h"
#include "ping_files.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "ping_test_engine.h"
#include "sim/netns_harness.h"
#include "support/shell_fixtures.h"

namespace {

using orvane::sim::peer_ns;

// Stands in for the shell's prompt dialogs while it lives: each request is recorded and answered
// with 0, so a test can raise an error or the About box without a modal dialog blocking it. Make
// it before the action that prompts.
struct prompts_seen {
  std::vector<std::string> texts;
  std::vector<QString> titles;
  prompts_seen() {
    // The handler keeps a pointer to this object and is set for the whole process. A second
    // recorder would take over the first one's prompts, and whichever is destroyed first clears
    // the handler, so their lifetimes must not overlap.
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& rq) {
      texts.push_back(plain(rq.html));
      titles.push_back(rq.title);
      return 0;
    });
  }
  ~prompts_seen() { orvane::shell::set_prompt_handler({}); }
  // Removes tags and nothing else: "<b>Error</b> x" becomes "Error x", while an entity such as
  // &lt; stays as written. Expected texts in the tests are compared with this form.
  static std::string plain(const QString& html) {
    QString t = html;
    t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return t.toStdString();
  }
};

// The program's settings file in the test's own folder.
struct ping_home : config_home {
  std::string file() const { return orvane::shell::config_file("kvoPing"); }
  // The folder comes first because an ofstream makes no directories. The stream is a temporary
  // that closes at the end of the statement, so the text is on disk before a window that reads it
  // is built.
  void write(const std::string& xml) const {
    orvane::shell::make_config_folder("kvoPing");
    std::ofstream(file()) << xml;
  }
};

// Engine side dev 10.9.0.1 <-> peer 10.9.0.2, which answers every address of 10.0.0.0/24.
struct lab {
  peer_ns peer;
  // The name also identifies the adapter in the program's printed list, which is why PingProgram
  // looks for it there.
  const std::string dev = orvane::sim::unique_name("pw");
  bool ok = false;
  lab() {
    ok = add_veth(peer, dev, "02:00:00:00:09:01", "eth0", "02:00:00:00:09:02", "10.9.0.1/24", "10.9.0.2/24") &&
         peer.run({"ip", "route", "add", "local", "10.0.0.0/24", "dev", "lo"}) == 0 &&
         orvane::sim::run_command({"ip", "route", "add", "10.0.0.0/24", "via", "10.9.0.2"}) == 0 &&
         orvane::sim::run_command({"ip", "route", "add", "8.9.9.0/24", "via", "10.9.0.2"}) == 0;
  }
};

// Runs body with a shown window inside namespaces of its own, the peer answering 10.0.0.0/24.
void with_window(const std::function<void(frm_main&)>& body) {
  // Declaration order is part of the setup. The lab must be up before the window is built, because
  // without an adapter the window opens no raw socket. The settings folder must outlive the
  // window, which writes its settings when it is destroyed. A failed ASSERT in here or in body
  // leaves just that lambda, and the destructors still run.
  orvane::sim::run_isolated([&] {
    lab l;
    ASSERT_TRUE(l.ok);
    config_home home;
    frm_main w;
    w.show();
    body(w);
  });
}

// Makes a run short: three requests 20 ms apart instead of four at 1000 ms. Size, timeout and TTL
// keep their defaults of 64, 2000 and 255, which later checks rely on. The options are read when
// targets are added, so call this before add_targets.
void quick_options(frm_main& w) {
  w.opt_edits[0]->setText(QStringLiteral("3"));   // count
  w.opt_edits[4]->setText(QStringLiteral("20"));  // interval
  w.opt_edits[5]->setText(QStringLiteral("100"));  // inner delay
}

// Goes through the real button, so a disabled Add ignores it, and a refused entry shows up as a
// prompt or an unchanged count rather than as a result here. Options are checked on this path too.
void add_targets(frm_main& w, const char* text) {
  w.txt_target->setText(QString::fromUtf8(text));
  QTest::mouseClick(w.btn_add, Qt::LeftButton);
}

// Asks the column's formatter and not the painted widget, so the text is current even before a
// repaint. The columns used by the tests are 0 target, 2 status, 3 size, 5 TTL and 6 details.
std::string results_text(frm_main& w, int row, int col) {
  return w.columns[static_cast<std::size_t>(col)]->Format(row).toString().toStdString();
}

std::string row_target(frm_main& w, int row) { return w.targets->at(row).target; }

// The selection is cleared first and then each row is added with Select, so rows that are not
// adjacent, such as {1, 3}, can be chosen together. The Rows flag widens the index to its whole
// row, whichever column it names.
void select_rows(frm_main& w, const std::vector<int>& rows) {
  w.tbl_targets->clearSelection();
  for (int r : rows)
    w.tbl_targets->selectionModel()->select(w.targets->index(r, 1),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Runs fn on the settings dialog once it is open.
void on_dialog(const std::function<void(frm_diag_ping_settings&)>& fn) {
  // Call this before the click that opens the dialog: the click does not return until the dialog
  // closes, and the timer fires inside the dialog's own event loop. fn is copied because it runs
  // after this function has returned. What fn captures by reference must still be alive then, and
  // fn must close the dialog or the click hangs.
  QTimer::singleShot(0, [fn] {
    // The active modal widget is the usual way to find it. When that is not a settings dialog, the
    // top-level widgets are searched for one that is visible.
    auto* d = qobject_cast<frm_diag_ping_settings*>(QApplication::activeModalWidget());
    if (!d) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if ((d = qobject_cast<frm_diag_ping_settings*>(top)) && d->isVisible()) break;
    }
    ASSERT_NE(nullptr, d);
    fn(*d);
  });
}

// A missing or unreadable file gives an empty string and no error, so compare the result with text
// that cannot be empty. Binary mode keeps line ends as they are on disk.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rows of a CSV file as Python's csv module reads them, one line per row, fields joined by "|".
std::string python_csv(const std::string& path) {
  QProcess p;
  p.start(QString::fromStdString(orvane::sim::python_interpreter()),
          {QStringLiteral("-c"),
           QStringLiteral("import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print('|'.join(r))"),
           QString::fromStdString(path)});
  p.waitForFinished(20000);
  return p.readAllStandardOutput().toStdString();
}

// Threads of this process but Qt's pooled ones (named so), which come and go on their own.
int own_threads() {
  // The kernel cuts a thread's name to 15 characters, and "Thread (pooled)" is exactly that long,
  // so the prefix still matches. A thread that ends between the listing and the read gives an
  // empty name and is counted, so a caller that expects a number to go down has to poll.
  int n = 0;
  for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (!orvane::str_starts_with(read_file("/proc/self/task/" + t.toStdString() + "/comm"), "Thread (pooled)")) ++n;
  return n;
}

// Uses no lab, so the namespace has just its loopback and the window takes its no-socket path. The
// controls are checked without showing the window, since their states are set while it is built.
TEST(PingWindow, StartsWithItsDefaultsAndControlStates) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    config_home home;
    auto w = std::make_unique<frm_main>();
    EXPECT_EQ(QString::fromStdString(std::string("Orvane Ping - ") + orvane::build_stamp()), w->windowTitle());
    EXPECT_EQ(QSize(1000, 729), w->size());
    EXPECT_EQ(2, w->tabs->GetCount());
    EXPECT_EQ("Ping", w->tabs->GetItem(0).GetText());
    EXPECT_EQ("Options", w->tabs->GetItem(1).GetText());
    for (QPushButton* b : {w->btn_start, w->btn_stop, w->btn_delete, w->btn_edit, w->btn_select_all})
      EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w->btn_add->isEnabled());
    EXPECT_FALSE(w->chk_track->isChecked());
    // In the order of opt_edits: count, size, timeout, TTL, interval, inner delay. The other tests
    // index the same array, for example 3 for the TTL, so changing the order means changing them
    // too.
    const char* defaults[6] = {"4", "64", "2000", "255", "1000", "500"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(defaults[i], w->opt_edits[i]->text().toStdString());
    // No network here but loopback: no raw socket, and the bar says so.
    EXPECT_EQ("Status: ERROR: no raw ICMP socket could be opened (needs root or CAP_NET_RAW)",
              w->status_text().toStdString());
    EXPECT_EQ("Show Console", w->act_console->text().toStdString());
    w->menu_console_action();
    EXPECT_EQ("Hide Console", w->act_console->text().toStdString());
    prompts_seen seen;
    w->menu_about_action();
    ASSERT_EQ(1u, seen.titles.size());
    EXPECT_EQ("About: Orvane Ping", seen.titles[0].toStdString());
    EXPECT_TRUE(orvane::str_contains(seen.texts[0], "Orvane Ping"));
    // The two ways of setting the bar differ: status_set puts "Status: " in front, status_format
    // shows its text unchanged. This is why some messages expected further down have the prefix
    // and others, such as "Saving ... done.", do not.
    w->status_set("x");
    EXPECT_EQ("Status: x", w->status_text().toStdString());
    w->status_format("%s done.", "a");
    EXPECT_EQ("a done.", w->status_text().toStdString());
  });
}

// What the window shows of its results view (its backing store) and what a full redraw of the
// view gives, for comparing them pixel by pixel.
QImage results_shown(frm_main& w) {
  // Grabbing the window from the screen reads pixels that are already there and paints nothing, so
  // leftovers of an older text would be visible. The viewport's corner is mapped to window
  // coordinates because the grab is relative to the window. Both images are brought to RGB32, as
  // images of different formats do not compare equal.
  QWidget* vp = w.tbl_results->View().viewport();
  const QPoint at = vp->mapTo(&w, QPoint(0, 0));
  return w.screen()
      ->grabWindow(w.winId(), at.x(), at.y(), vp->width(), vp->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}
// Unlike the screen grab, grab() on the widget paints the whole viewport into a new pixmap, so
// nothing from earlier paints can be in it. That makes it the reference for results_shown.
QImage results_redrawn(frm_main& w) {
  return w.tbl_results->View().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The viewport regions asked to be drawn.
struct paint_regions : QObject {
  QRegion painted;
  // Adds up the regions of successive paint events, so a redraw split over several events still
  // counts whole. Returning false lets the event go on to the viewport. Returning true would
  // suppress the painting and leave the screen out of date.
  bool eventFilter(QObject*, QEvent* ev) override {
    if (ev->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(ev)->region();
    return false;
  }
};

// A results refresh lays out again only the cells of rows whose numbers changed, and of those
// only where their texts differ; what it leaves on screen equals a full redraw, also where a
// text became shorter or a status word changed.
TEST(PingWindow, ResultsRefreshRedrawsOnlyWhatChangedAndShowsWhatAFullRedrawShows) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    add_targets(w, "10.0.0.1-10.0.0.4");
    ASSERT_EQ(4u, w.sessions.size());
    // Painting starts only when the window is exposed. Waiting for that and then draining the
    // queue keeps the first full paint out of the regions recorded below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    QWidget* vp = w.tbl_results->View().viewport();
    paint_regions seen;
    vp->installEventFilter(&seen);
    // Plays the part of the engine's workers, since no run is started in this test: it sets the
    // counters, fills the last result under its lock, and then bumps changes. The bump is what
    // makes the refresh look at the row at all. Without it the new numbers would stay off the
    // screen.
    const auto show = [&](session_t& s, uint32_t status, uint64_t received, uint64_t lost, uint64_t rtt_us,
                          uint32_t seconds) {
      s.received = received;
      s.lost = lost;
      {
        std::lock_guard g(s.last.lock);
        s.last.status = status;
        s.last.received = received;
        s.last.lost = lost;
        s.last.rtt_us = rtt_us;
        s.last.time = {seconds, 123456};
      }
      ++s.changes;
    };
    const auto refresh = [&] {
      // Emptied before each refresh, because the full redraw made at the end of the previous step
      // also passes through the event filter and would otherwise count as the refresh's own
      // painting.
      seen.painted = QRegion();
      w.results_changed_rows();
      // Several rounds, because handling one event can post another, and the paint itself may come
      // from such a later one.
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    // The steps build on one another, so each is drawn over what the one before left in the row.
    // From the first to the second, for example, the received count grows from 9 to 10 while the
    // round trip shrinks from 12345 to 1234 microseconds, so one text gets longer as another gets
    // shorter. Keep the order when adding steps.
    const struct {
      int row;
      uint32_t status;
      uint64_t received, lost, rtt_us;
      uint32_t seconds;
    } steps[] = {
        {1, 1, 9, 0, 12345, 1700000000},     // first results of row 1
        {1, 1, 10, 0, 1234, 1700000001},     // a longer count, a shorter round trip
        {1, 4, 10, 1, 600000, 1700000001},   // a loss: status word, round trip and details change
        {1, 1, 11, 1, 999, 1700000002},      // back to Received
        {2, 1, 1, 0, 100, 1700000002},       // another row
        {1, 1, 1, 0, 100, 1700000009},       // much shorter details
    };
    for (const auto& st : steps) {
      session_t& s = *w.sessions[static_cast<std::size_t>(st.row)];
      show(s, st.status, st.received, st.lost, st.rtt_us, st.seconds);
      refresh();
      const QTableView& v = w.tbl_results->View();
      // The full-width strip of the changed row in viewport coordinates. Painting outside it would
      // mean that unchanged rows were drawn too.
      const QRect band(0, v.rowViewportPosition(st.row), vp->width(), v.rowHeight(st.row));
      EXPECT_FALSE(seen.painted.isEmpty()) << st.row;
      EXPECT_TRUE(band.contains(seen.painted.boundingRect())) << "only the changed row is drawn again";
      EXPECT_LT(seen.painted.boundingRect().left(), band.width()) << st.row;
      // Columns 0 and 1 hold the target and source addresses, which a result cannot change, so the
      // leftmost painted pixel must lie at or after the start of column 2.
      EXPECT_GE(seen.painted.boundingRect().left(), v.columnViewportPosition(2)) << "address columns are not drawn";
      // Must stay after the checks on seen.painted, since the redraw here adds the entire viewport
      // to that region.
      EXPECT_EQ(results_redrawn(w), results_shown(w)) << "after step on row " << st.row;
    }
    // Nothing changed: nothing is drawn.
    refresh();
    EXPECT_TRUE(seen.painted.isEmpty());
    vp->removeEventFilter(&seen);
  });
}

TEST(PingWindow, SettingsFileSizesAndFolders) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    // The size is taken as a whole or not at all: "wrong type" and "zero width" both give a usable
    // height of 600, yet the window opens at 1000 by 729 and not at 1000 by 600.
    const struct {
      const char* name;
      const char* xml;  // nullptr: no file
      QSize size;
    } rows[] = {
        {"missing", nullptr, {1000, 729}},
        {"broken", "<kvoPing><width>80", {1000, 729}},
        {"wrong type", "<kvoPing><width>wide</width><height>600</height></kvoPing>", {1000, 729}},
        {"zero width", "<kvoPing><width>0</width><height>600</height></kvoPing>", {1000, 729}},
        {"good",
         "<kvoPing><width>800</width><height>600</height><fsel_iplist_save_load_dir>/a</fsel_iplist_save_load_dir>"
         "<fsel_report_save_dir>/b</fsel_report_save_dir></kvoPing>",
         {800, 600}},
    };
    // Each case gets a settings folder of its own. Otherwise the file written by the previous
    // window would be read in place of the case's file, and "missing" would not be missing.
    for (const auto& r : rows) {
      ping_home home;
      if (r.xml) home.write(r.xml);
      {
        frm_main w;
        EXPECT_EQ(r.size, w.size()) << r.name;
        // Only the good case changes the size and one folder. /b is left alone to show that an
        // untouched value survives being read and written back.
        if (r.size.width() == 800) {
          EXPECT_EQ("/a", w.iplist_dir);
          EXPECT_EQ("/b", w.report_dir);
          w.resize(900, 700);
          w.iplist_dir = "/c";
        }
      }
      // The window writes its settings when it goes.
      frm_main::config c;
      // Loading succeeds even for the missing and broken cases because the window's destructor has
      // written a full file by now, which is also why the window sits in an inner scope.
      ASSERT_TRUE(c.load()) << r.name;
      if (r.size.width() == 800) {
        EXPECT_EQ(900, c.width);
        EXPECT_EQ(700, c.height);
        EXPECT_EQ("/c", c.fsel_iplist_save_load_dir);
        EXPECT_EQ("/b", c.fsel_report_save_dir);
      } else {
        EXPECT_EQ(1000, c.width) << r.name;
      }
    }
  });
}

TEST(PingWindow, RunOfFiveTargetsAndItsControlStates) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    // The bar starts with "Version: " when sockets could be opened and with an error when not, so
    // this tells a setup problem apart from a failing run.
    EXPECT_TRUE(orvane::str_starts_with(w.status_text().toStdString(), "Version: ")) << "sockets open";
    quick_options(w);
    add_targets(w, "10.0.0.1-10.0.0.5");
    ASSERT_EQ(5, w.targets->count());
    EXPECT_EQ("10.0.0.1-10.0.0.5", w.txt_target->text().toStdString()) << "the entry keeps its text";
    EXPECT_EQ(5, w.tbl_results->GetCount());
    EXPECT_EQ("10.9.0.1", w.targets->at(0).source);
    for (QPushButton* b : {w.btn_start, w.btn_delete, w.btn_edit, w.btn_select_all}) EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ("N/A", results_text(w, 0, 2));

    QTest::mouseClick(w.btn_start, Qt::LeftButton);
    // Whatever could change the list or the report's content is locked while the workers use the
    // sessions. The click handler does this before it returns, and run_to_end depends on that.
    for (QWidget* c : std::initializer_list<QWidget*>{w.btn_start, w.btn_add, w.btn_select_all, w.btn_edit,
                                                      w.btn_delete, w.btn_report, w.tbl_targets, w.chk_detailed,
                                                      w.chk_track})
      EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(w.act_load->isEnabled());
    EXPECT_FALSE(w.btn_stop->isEnabled()) << "not before all three workers run";
    // Enter during the run changes nothing.
    w.txt_target->setText(QStringLiteral("10.0.0.9"));
    QTest::keyClick(w.txt_target, Qt::Key_Return);
    EXPECT_EQ(5, w.targets->count());
    bool stop_seen = false;
    // The wait runs the event loop, through which the window learns of the workers' start and end.
    // Start being enabled again marks the end of the run.
    ASSERT_TRUE(wait_until([&] {
      stop_seen = stop_seen || w.btn_stop->isEnabled();
      return w.btn_start->isEnabled();
    }));
    // A very short run may have Stop switched on and off between two polls, so not having seen it
    // enabled is accepted as long as the threads have all finished.
    EXPECT_TRUE(stop_seen || w.threads_all_finished());
    EXPECT_FALSE(w.btn_stop->isEnabled());
    EXPECT_TRUE(w.act_load->isEnabled());
    EXPECT_TRUE(w.btn_report->isEnabled());
    for (int r = 0; r < 5; ++r) {
      EXPECT_EQ("Received", results_text(w, r, 2)) << r;
      // The details end with lost/total, the percentage and the progress against the count: three
      // requests, three replies, so 0/3, 0.00 % and 3 of 3.
      EXPECT_TRUE(orvane::str_ends_with(results_text(w, r, 6), " : lost 0/3 (0.00 %) : 3 of 3")) << results_text(w, r, 6);
      EXPECT_EQ("64", results_text(w, r, 3));
      EXPECT_EQ("255", results_text(w, r, 5));
    }
    w.tabs->Set(0);
    QApplication::processEvents();
    w.grab().save(QStringLiteral("/tmp/ping_window_results.png"));

    // Deleting rows 2 and 4 of five.
    select_rows(w, {1, 3});
    // Deletion has to allow for rows moving up. With indexes 1 and 3 of .1 to .5, removing 1 first
    // moves .4 to index 2, and removing index 3 next would take .5 instead. Having .1, .3 and .5
    // left shows the right two went. The target list, result list and sessions share row numbers,
    // so all three must shrink together.
    QTest::mouseClick(w.btn_delete, Qt::LeftButton);
    ASSERT_EQ(3, w.targets->count());
    EXPECT_EQ(3, w.tbl_results->GetCount());
    EXPECT_EQ(3u, w.sessions.size());
    EXPECT_EQ("10.0.0.1", row_target(w, 0));
    EXPECT_EQ("10.0.0.3", row_target(w, 1));
    EXPECT_EQ("10.0.0.5", row_target(w, 2));
    EXPECT_EQ("10.0.0.5", results_text(w, 2, 0));
    select_rows(w, {0, 1, 2});
    QTest::mouseClick(w.btn_delete, Qt::LeftButton);
    EXPECT_EQ(0, w.targets->count());
    for (QPushButton* b : {w.btn_start, w.btn_delete, w.btn_edit, w.btn_select_all}) EXPECT_FALSE(b->isEnabled());
  });
}

// Waits for the end of a run started with the button.
void run_to_end(frm_main& w) {
  // Start is disabled within the click, so the wait cannot end at once on the old state. When the
  // start fails, though, Start stays enabled and this returns right away without a run. Callers
  // therefore check the results as well.
  QTest::mouseClick(w.btn_start, Qt::LeftButton);
  ASSERT_TRUE(wait_until([&] { return w.btn_start->isEnabled(); }));
}

TEST(PingWindow, StartThatCannotMakeItsThreadsSaysWhyAndKeepsListAndResults) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    quick_options(w);
    add_targets(w, "10.0.0.1-10.0.0.2");
    // A complete run first, so that there are results which the failed start could destroy.
    run_to_end(w);
    const std::string details = results_text(w, 1, 6);
    ASSERT_TRUE(orvane::str_ends_with(details, " : lost 0/3 (0.00 %) : 3 of 3")) << details;
    // This gives up the process's user and its thread limit for good, so nothing after it may need
    // a new thread. The skip is for systems where the limit has no effect.
    if (!forbid_new_threads()) GTEST_SKIP() << "threads can still be made here";
    QTest::mouseClick(w.btn_start, Qt::LeftButton);
    EXPECT_EQ("Status: ERROR: cannot start the run: " + std::generic_category().message(EAGAIN),
              w.status_text().toStdString());
    EXPECT_EQ(2, w.targets->count());
    EXPECT_EQ("10.0.0.2", row_target(w, 1));
    EXPECT_EQ("Received", results_text(w, 1, 2));
    EXPECT_EQ(details, results_text(w, 1, 6));
    // Still the first run's count: the sessions must not be reset until the workers are known to
    // exist.
    EXPECT_EQ(3u, w.sessions[1]->sent);
    EXPECT_TRUE(w.btn_start->isEnabled());
    EXPECT_TRUE(w.btn_add->isEnabled());
    EXPECT_FALSE(w.btn_stop->isEnabled());
  });
}

TEST(PingWindow, StartThatWorksClearsTheErrorOfAFailedStart) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    quick_options(w);
    add_targets(w, "10.0.0.1");
    // Passing false lowers just the soft limit. The hard limit stays, which lets allow_new_threads
    // raise it again without root, as the user has already been changed to nobody.
    if (!forbid_new_threads(false)) GTEST_SKIP() << "threads can still be made here";
    QTest::mouseClick(w.btn_start, Qt::LeftButton);
    const std::string error = "Status: ERROR: cannot start the run: " + std::generic_category().message(EAGAIN);
    ASSERT_EQ(error, w.status_text().toStdString());
    ASSERT_TRUE(allow_new_threads());
    run_to_end(w);
    // The successful start has removed the error, leaving the empty status and not the version
    // text from before.
    EXPECT_EQ("Status: ", w.status_text().toStdString());
    EXPECT_TRUE(orvane::str_ends_with(results_text(w, 0, 6), " : lost 0/3 (0.00 %) : 3 of 3")) << results_text(w, 0, 6);

    // A newer message stays.
    ASSERT_TRUE(forbid_new_threads(false));
    QTest::mouseClick(w.btn_start, Qt::LeftButton);
    ASSERT_EQ(error, w.status_text().toStdString());
    // Replaces the start error before the next successful start. That start may clear its own old
    // error, but it must leave any other text alone, so clearing the bar unconditionally would
    // fail here.
    w.status_set("Saving /tmp/x.iplist done.");
    ASSERT_TRUE(allow_new_threads());
    run_to_end(w);
    EXPECT_EQ("Status: Saving /tmp/x.iplist done.", w.status_text().toStdString());
  });
}

TEST(PingWindow, EditDialogAppliesTheFirstRowsSettingsToEverySelectedRow) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    add_targets(w, "10.0.0.1-10.0.0.4");
    ASSERT_EQ(4, w.targets->count());
    // Makes row 1, the first one selected below, differ from the rest, so it can be seen which row
    // fills the dialog.
    w.targets->at(1).session->settings.size = 100;
    select_rows(w, {1, 2, 3});
    std::string shown_size;
    on_dialog([&](frm_diag_ping_settings& d) {
      shown_size = d.edits[1]->text().toStdString();
      d.grab().save(QStringLiteral("/tmp/ping_settings_dialog.png"));
      EXPECT_EQ("Ping Settings", d.windowTitle().toStdString());
      d.edits[0]->setText(QStringLiteral("7"));
      // Check box 4 is the enabled setting, the last of the five flags.
      d.checks[4]->setChecked(false);
      QTest::mouseClick(d.btn_apply, Qt::LeftButton);
    });
    QTest::mouseClick(w.btn_edit, Qt::LeftButton);
    EXPECT_EQ("100", shown_size) << "opened from the first selected row";
    for (int r = 1; r < 4; ++r) {
      EXPECT_EQ(7u, w.targets->at(r).session->settings.count) << r;
      // Rows 2 and 3 had size 64 and now have 100, although the size was not edited. Apply writes
      // every field of the dialog to each selected row, not just those the user changed.
      EXPECT_EQ(100u, w.targets->at(r).session->settings.size) << r;
      EXPECT_FALSE(w.targets->at(r).session->settings.enabled) << r;
      // Enabled is held both in the model's row and in the session's settings, and Apply has to
      // update the two together.
      EXPECT_FALSE(w.targets->at(r).enabled) << r;
    }
    EXPECT_EQ(4u, w.targets->at(0).session->settings.count) << "not selected";
    EXPECT_TRUE(w.targets->at(0).enabled);

    // An empty editor: its message on Apply, then Cancel leaves the target as it was.
    prompts_seen seen;
    select_rows(w, {0});
    on_dialog([&](frm_diag_ping_settings& d) {
      d.edits[0]->setText(QString());
      QTest::mouseClick(d.btn_apply, Qt::LeftButton);
      EXPECT_TRUE(d.isVisible()) << "stays open";
      // A TTL of 300 is out of range, but Cancel does not validate, so no second prompt appears
      // and the target keeps its 255.
      d.edits[3]->setText(QStringLiteral("300"));
      QTest::mouseClick(d.btn_cancel, Qt::LeftButton);
    });
    QTest::mouseClick(w.btn_edit, Qt::LeftButton);
    ASSERT_EQ(1u, seen.texts.size());
    EXPECT_EQ("Error Invalid Ping Count", seen.texts[0]);
    EXPECT_EQ("kvoPing", seen.titles[0].toStdString());
    EXPECT_EQ(4u, w.targets->at(0).session->settings.count);
    EXPECT_EQ(255u, w.targets->at(0).session->settings.ttl);
    EXPECT_EQ("Status: ", w.status_text().toStdString());

    // A double click runs Edit on the row under it.
    bool opened = false;
    on_dialog([&](frm_diag_ping_settings& d) {
      opened = true;
      QTest::mouseClick(d.btn_cancel, Qt::LeftButton);
    });
    // Column 1 and not column 0, because column 0 has the check box, where a click would switch
    // the target on or off.
    const QRect cell = w.tbl_targets->visualRect(w.targets->index(2, 1));
    // The view accepts a double click only on the cell that was pressed last, so a single click on
    // the same cell goes first.
    QTest::mouseClick(w.tbl_targets->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.tbl_targets->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(opened);

    // The row's check box is the session's enabled setting.
    w.targets->setData(w.targets->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(w.targets->at(0).session->settings.enabled);
  });
}

TEST(PingWindow, BadOptionsValueIsRefusedOnAdd) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    // Field numbers are indexes into opt_edits. The size has a row for each side of its range,
    // 5000 and 3. The others try an empty text, a letter, a negative number, zero or one past the
    // top (TTL 256).
    const struct {
      int field;
      const char* text;
      const char* message;
    } rows[] = {{0, "0", "Error Invalid Ping Count"}, {1, "5000", "Error Invalid Data Size"},
                {1, "3", "Error Invalid Data Size"},  {2, "", "Error Invalid Timeout"},
                {3, "256", "Error Invalid TTL"},      {4, "-1", "Error Invalid Interval Delay"},
                {5, "x", "Error Invalid Inner Delay"}};
    for (const auto& r : rows) {
      prompts_seen seen;
      // Restoring the defaults leaves one bad field per row. Otherwise the value of the row before
      // would still be there and could raise its own message instead.
      QTest::mouseClick(w.btn_defaults, Qt::LeftButton);
      w.opt_edits[r.field]->setText(QString::fromUtf8(r.text));
      add_targets(w, "10.0.0.1");
      ASSERT_EQ(1u, seen.texts.size()) << r.text;
      EXPECT_EQ(r.message, seen.texts[0]);
      EXPECT_EQ(0, w.targets->count());
      EXPECT_EQ(r.text, w.opt_edits[r.field]->text().toStdString()) << "kept as typed";
    }
    QTest::mouseClick(w.btn_defaults, Qt::LeftButton);
    prompts_seen seen;
    // A reversed range passes the options check and is refused by the target parser. The message
    // names the range's end first, then its start.
    add_targets(w, "10.0.0.5-10.0.0.1");
    ASSERT_EQ(1u, seen.texts.size());
    EXPECT_EQ("Invalid range 10.0.0.1 is lower than 10.0.0.5", seen.texts[0]);
    EXPECT_EQ("kvoPing", seen.titles[0].toStdString());
  });
}

TEST(PingWindow, ClosingDuringARunStopsItBeforeTheSettingsAreWritten) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    ASSERT_TRUE(l.ok);
    config_home home;
    // Taken before the window exists, so that the comparison after its destruction covers any
    // thread it made, not just the three workers.
    const int threads_before = own_threads();
    auto w = std::make_unique<frm_main>();
    w->show();
    // A continuous run does not end by itself, so the window is certain to be destroyed in the
    // middle of one.
    w->opt_checks[0]->setChecked(true);  // continuous
    quick_options(*w);
    add_targets(*w, "10.0.0.1-10.0.0.3");
    QTest::mouseClick(w->btn_start, Qt::LeftButton);
    // Waits for replies and not just for the click, so the workers are really sending and
    // receiving when the window goes.
    ASSERT_TRUE(wait_until([&] { return w->sessions[0]->received >= 3; }));
    EXPECT_TRUE(w->run_active());
    EXPECT_GE(own_threads(), threads_before + 3) << "the three workers";
    // The destructor has to stop and join the workers before the sessions they use are freed. This
    // call returning at all is part of the test.
    w.reset();
    // A joined thread can still be listed for a moment after its join.
    wait_until([&] { return own_threads() <= threads_before; });
    EXPECT_EQ(threads_before, own_threads()) << "every worker joined";
    frm_main::config c;
    EXPECT_TRUE(c.load());
    EXPECT_EQ(1000, c.width);
  });
}


void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PingWindowFiles, SaveThenLoadGivesTheSameTargetsAndSettings) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    QTemporaryDir dir;
    files_chosen files;
    // The list is empty and Delete disabled, so this click must have no effect.
    QTest::mouseClick(w.btn_delete, Qt::LeftButton);
    w.menu_iplist_save_action();
    EXPECT_EQ("Status: INFO: Nothing to save", w.status_text().toStdString());
    EXPECT_TRUE(files.asked.empty()) << "no selector for an empty list";

    add_targets(w, "10.0.0.1-10.0.0.3");
    // In the struct's order: count, size, timeout, TTL, interval, inner delay, then the five flags
    // with enabled last. The six numbers all differ, so two fields swapped on saving or loading
    // would show.
    w.targets->at(1).session->settings = {9, 100, 300, 30, 40, 50, true, true, true, true, true};
    w.targets->set_enabled(2, false);
    const std::string path = dir.path().toStdString() + "/list.iplist";
    files.answer = QString::fromStdString(path);
    w.menu_iplist_save_action();
    ASSERT_EQ(1u, files.asked.size());
    EXPECT_EQ("Save Ping IP List", files.asked[0].title.toStdString());
    EXPECT_EQ("Ping IP List (*.iplist);;All Files (*.*)", files.asked[0].filter.toStdString());
    EXPECT_TRUE(files.asked[0].start.endsWith(QStringLiteral(".iplist")));
    EXPECT_EQ("Saving " + path + " done.", w.status_text().toStdString());
    // The file's order is not the struct's: count, timeout, size, interval, inner delay, TTL. The
    // settings {9, 100, 300, 30, 40, 50} are therefore written as 9,300,100,40,50,30. The last
    // field is the enabled flag, false for the third target.
    EXPECT_EQ(std::string(IPLIST_HEADER) +
                  "10.0.0.1,10.9.0.1,4,2000,64,1000,500,255,false,false,false,false,true\n"
                  "10.0.0.2,10.9.0.1,9,300,100,40,50,30,true,true,true,true,true\n"
                  "10.0.0.3,10.9.0.1,4,2000,64,1000,500,255,false,false,false,false,false\n",
              read_file(path));
    EXPECT_EQ(dir.path().toStdString(), w.iplist_dir);

    // A fourth target that is not in the file. After loading there are three, which shows that a
    // load replaces the list and does not append to it.
    add_targets(w, "10.0.0.9");
    ASSERT_EQ(4, w.targets->count());
    w.menu_iplist_load_action();
    EXPECT_EQ("Load Ping IP List", files.asked.back().title.toStdString());
    EXPECT_EQ("Loaded " + path, w.status_text().toStdString());
    ASSERT_EQ(3, w.targets->count());
    EXPECT_EQ(3u, w.sessions.size());
    EXPECT_EQ(3, w.tbl_results->GetCount());
    EXPECT_EQ("10.0.0.2", row_target(w, 1));
    EXPECT_EQ("10.9.0.1", w.targets->at(1).source);
    const ping_settings_t& s = w.targets->at(1).session->settings;
    EXPECT_EQ(9u, s.count);
    EXPECT_EQ(100u, s.size);
    EXPECT_EQ(300u, s.timeout);
    EXPECT_EQ(30u, s.ttl);
    EXPECT_EQ(40u, s.interval);
    EXPECT_EQ(50u, s.inner_delay);
    EXPECT_TRUE(s.continuous && s.rand_data && s.wait_reply && s.adaptive && s.enabled);
    EXPECT_FALSE(w.targets->at(2).enabled);
    EXPECT_FALSE(w.targets->at(2).session->settings.enabled);
    EXPECT_TRUE(w.btn_start->isEnabled());
  });
}

TEST(PingWindowFiles, LoadTable) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    QTemporaryDir dir;
    files_chosen files;
    const std::string h = IPLIST_HEADER;
    const std::string path = dir.path().toStdString() + "/t.iplist";
    // Fields run target, source, count, timeout, size, interval, inner delay, TTL, four flags and
    // an optional enabled flag that counts as true when absent. The source is "x" throughout, so a
    // line loads whatever it says there. A bad line is dropped by itself and the lines after it
    // still load.
    const struct {
      const char* name;
      std::string text;  // "\x01" : no file
      std::vector<std::string> targets;  // empty: the old list stays
      std::vector<bool> enabled;
      std::string status;
    } rows[] = {
        {"12 fields load enabled", h + "10.0.0.1,x,3,100,32,20,0,64,false,false,false,false\n", {"10.0.0.1"}, {true},
         "Loaded " + path},
        {"header and invalid targets skipped",
         h + "10.0.0.0,x,3,100,32,20,0,64,false,false,false,false\nnonsense\n10.0.0.2,x,3,100,32,20,0,64,false,false,false,false,false\n",
         {"10.0.0.2"}, {false}, "Loaded " + path},
        {"CRLF", h + "10.0.0.1,x,3,100,32,20,0,64,false,false,false,false,true\r\n10.0.0.2,x,3,100,32,20,0,64,false,false,false,true\r\n",
         {"10.0.0.1", "10.0.0.2"}, {true, true}, "Loaded " + path},
        {"unterminated last line", h + "10.0.0.1,x,3,100,32,20,0,64,false,false,false,false\n10.0.0.3,x,3,100,32,20,0,64,false,false,false,false",
         {"10.0.0.1", "10.0.0.3"}, {true, true}, "Loaded " + path},
        {"out of range values skip their line",
         h + "10.0.0.1,x,3,100,5000,20,0,64,false,false,false,false\n10.0.0.2,x,abc,100,32,20,0,64,false,false,false,false\n"
             "10.0.0.3,x,3,100,size,20,0,64,false,false,false,false\n10.0.0.4,x,3,100,32,20,0,64,false,false,false,false\n",
         {"10.0.0.4"}, {true}, "Loaded " + path},
        {"addresses that do not convert skip their line",
         h + "10.101.0.08,x,3,100,32,20,0,64,false,false,false,false\n1.2.3,x,3,100,32,20,0,64,false,false,false,false\n"
             "256.1.1.1,x,3,100,32,20,0,64,false,false,false,false\n10.0.0.07,x,3,100,32,20,0,64,false,false,false,false\n"
             "10.0.0.7,x,3,100,32,20,0,64,false,false,false,false\n",
         {"10.0.0.7"}, {true}, "Loaded " + path},
        // A leading 0 would be read in octal (010.9.9.1 is 8.9.9.1, 10.0.0.010 is 10.0.0.8); each
        // address is listed once, however it is written.
        {"leading zeros refused, each address once",
         h + "010.9.9.1,x,3,100,32,20,0,64,false,false,false,false\n010.9.9.1,x,3,100,32,20,0,64,false,false,false,false\n"
             "8.9.9.1,x,3,100,32,20,0,64,false,false,false,false\n10.0.0.010,x,3,100,32,20,0,64,false,false,false,false\n"
             "10.0.0.8,x,3,100,32,20,0,64,false,false,false,false\n8.9.9.1,x,4,100,32,20,0,64,false,false,false,false\n"
             "10.101.0.08,x,3,100,32,20,0,64,false,false,false,false\n",
         {"8.9.9.1", "10.0.0.8"}, {true, true}, "Loaded " + path},
        {"no file", "\x01", {}, {}, "ERROR: failed to open " + path},
        {"empty file", "", {}, {}, "Status: ERROR: selected file has no data"},
    };
    for (const auto& r : rows) {
      // The old list: one target that a failed load keeps.
      w.select_all_action();
      QTest::mouseClick(w.btn_delete, Qt::LeftButton);
      add_targets(w, "10.0.0.200");
      ::unlink(path.c_str());
      // The old file was unlinked just before, so the "no file" case really has none, and no case
      // reads text left by another.
      if (r.text != "\x01") write_text(path, r.text);
      files.answer = QString::fromStdString(path);
      w.menu_iplist_load_action();
      EXPECT_EQ(r.status, w.status_text().toStdString()) << r.name;
      std::vector<std::string> got;
      std::vector<bool> enabled;
      for (int i = 0; i < w.targets->count(); ++i) {
        got.push_back(row_target(w, i));
        enabled.push_back(w.targets->at(i).enabled);
      }
      // No expected targets means the load failed, and then the old list must be untouched: the
      // new file has to be read and found usable before the old targets are removed.
      if (r.targets.empty()) {
        EXPECT_EQ((std::vector<std::string>{"10.0.0.200"}), got) << r.name;
      } else {
        EXPECT_EQ(r.targets, got) << r.name;
        EXPECT_EQ(r.enabled, enabled) << r.name;
      }
    }
    // A file whose reading fails (sysfs refuses to read the speed of loopback) keeps the list too.
    const std::string unreadable = "/sys/class/net/lo/speed";
    std::string probe;
    // A result of 3 means the file opened but could not be read, which is a different path from a
    // missing file. Probing first makes a system where the read works fail with a clear message
    // instead of testing nothing.
    if (ping_read_file(unreadable, &probe) == 3) {
      files.answer = QString::fromStdString(unreadable);
      w.menu_iplist_load_action();
      EXPECT_EQ("ERROR: reading " + unreadable, w.status_text().toStdString());
      EXPECT_EQ(1, w.targets->count());
    } else {
      ADD_FAILURE() << "no file here fails to read";
    }
  });
}

TEST(PingWindowFiles, ReportsReadBackByPython) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    QTemporaryDir dir;
    files_chosen files;
    quick_options(w);
    add_targets(w, "10.0.0.1-10.0.0.3");
    w.targets->set_enabled(2, false);  // silent: neither received nor lost
    run_to_end(w);
    const std::string path = dir.path().toStdString() + "/r.csv";
    files.answer = QString::fromStdString(path);
    w.report_save();
    EXPECT_EQ("Save Report", files.asked.back().title.toStdString());
    EXPECT_EQ("Comma Seperated value report (*.csv);;All Files (*.*)", files.asked.back().filter.toStdString());
    EXPECT_EQ("Saving " + path + " done.", w.status_text().toStdString());
    // The disabled third target has a total of 0, so its percentage is left empty instead of being
    // divided by zero. The other two give 0 of 3, written as 0.00.
    EXPECT_EQ(std::string(REPORT_HEADER) + "10.0.0.1,10.9.0.1,0,3,0.00\n10.0.0.2,10.9.0.1,0,3,0.00\n10.0.0.3,10.9.0.1,0,0,\n",
              read_file(path));
    EXPECT_EQ("Target|Source|Lost|Total|Percent Lost\n10.0.0.1|10.9.0.1|0|3|0.00\n10.0.0.2|10.9.0.1|0|3|0.00\n"
              "10.0.0.3|10.9.0.1|0|0|\n",
              python_csv(path));

    // Detail on, tracking off: the separator and the detail header only.
    w.chk_detailed->setChecked(true);
    // The run before this was made without tracking, so no single requests were kept and the
    // detail part ends after its header. The separator is a row of four empty fields, shown as
    // "|||".
    w.report_save();
    const std::string csv = python_csv(path);
    EXPECT_TRUE(orvane::str_ends_with(csv, "10.0.0.3|10.9.0.1|0|0|\n|||\nTarget|Source|Status|Size|Time (Milliseconds)|"
                                           "Timeout|TTL|Sent Timestamp|Timestamp(Received/Lost)\n"))
        << csv;

    // With tracking: one line per retired request.
    QTest::mouseClick(w.chk_track, Qt::LeftButton);
    ASSERT_TRUE(w.tracking);
    // A new run is needed because requests are recorded only while tracking is on. The summary
    // still says three per target, as a start resets the counts.
    run_to_end(w);
    w.report_save();
    const std::vector<std::string> lines = orvane::str_split(python_csv(path), "\n", 0);
    // Four summary lines (a header and three targets), two for the separator and the detail
    // header, and six requests, three for each of the two enabled targets. The details therefore
    // start at index 6.
    ASSERT_EQ(4u + 2u + 6u, lines.size()) << python_csv(path);
    for (std::size_t i = 6; i < lines.size(); ++i) {
      const std::vector<std::string> f = orvane::str_split(lines[i], "|", 0);
      ASSERT_EQ(9u, f.size()) << lines[i];
      EXPECT_EQ(i < 9 ? "10.0.0.1" : "10.0.0.2", f[0]);
      EXPECT_EQ("Recieved", f[2]);
      EXPECT_EQ("64", f[3]);
      EXPECT_EQ(6u, f[4].size() - f[4].find('.') - 1) << "six decimals: " << f[4];
      EXPECT_EQ(26u, f[7].size()) << f[7];
      EXPECT_EQ(26u, f[8].size()) << f[8];
    }
  });
}

TEST(PingWindowFiles, WriteFailuresOnAFullDiskKeepTheOldFile) {
  ORVANE_REQUIRE_NETNS();
  with_window([](frm_main& w) {
    QTemporaryDir dir;
    const std::string mnt = dir.path().toStdString();
    // A file system of 64 kB makes a full disk cheap to produce. The mount stays inside the test's
    // own namespaces.
    ASSERT_EQ(0, ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k"));
    const std::string list = mnt + "/old.iplist", report = mnt + "/old.csv";
    write_text(list, "old list\n");
    write_text(report, "old report\n");
    {
      // Fill what is left.
      std::ofstream fill(mnt + "/fill", std::ios::binary);
      const std::string block(4096, 'x');
      // Up to 256 kB is offered, four times what fits, and the loop ends at the first write that
      // fails. Without the flush a block could wait in the stream's buffer and the failure would
      // show late. The old files are written earlier, while there is still room.
      for (int i = 0; i < 64 && fill; ++i) fill << block << std::flush;
    }
    files_chosen files;
    // At roughly 70 bytes a line, 200 targets make a list of about 14 kB, too much to fit into
    // space left over in a page already in use.
    add_targets(w, "10.0.0.1-10.0.0.200");
    ASSERT_EQ(200, w.targets->count());
    w.chk_detailed->setChecked(true);
    for (const std::string& path : {list, report}) {
      files.answer = QString::fromStdString(path);
      if (path == list)
        w.menu_iplist_save_action();
      else
        w.report_save();
      const std::string status = w.status_text().toStdString();
      // Buffered output may meet the full disk during a write or only when closing flushes it, so
      // either message will do. What matters is that the close is checked too and that "done" is
      // not reported.
      EXPECT_TRUE(status == "ERROR: failed to close file " + path || orvane::str_contains(status, "ERROR: failed to write("))
          << status;
      EXPECT_FALSE(orvane::str_contains(status, "done")) << status;
    }
    // The old text survives only if a save does not truncate the file before the new content is
    // completely written.
    EXPECT_EQ("old list\n", read_file(list));
    EXPECT_EQ("old report\n", read_file(report));
    ::umount2(mnt.c_str(), MNT_DETACH);
  });
}

TEST(PingProgram, StartsAndPrintsItsVersionLines) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    lab l;
    ASSERT_TRUE(l.ok);
    config_home home;
    QProcess proc;
    // Runs the built program as a process of its own, which covers its startup and console output,
    // neither of which the in-process tests reach.
    const std::string text = start_until_version(proc, QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoPing"), {});
    const std::string want = version_lines();
    // The adapter line has to name this lab's device, which shows that the program found the veth
    // and not just that it printed a table.
    for (const std::string& line : {std::string("GuiMainFn_: frm_main\n"), std::string("guid      = " + l.dev + "\n"),
                                    std::string("Destination     Gateway         Netmask         Index\n"),
                                    std::string("GetConfigFolder: "), want})
      EXPECT_TRUE(orvane::str_contains(text, line)) << line << " in:\n" << text;
    // Guards against a program that prints the right lines and then exits. terminate() sends
    // SIGTERM, and the process has ten seconds to end.
    EXPECT_EQ(proc.state(), QProcess::Running);
    proc.terminate();
    EXPECT_TRUE(proc.waitForFinished(10000));
  });
}

}  // namespace
