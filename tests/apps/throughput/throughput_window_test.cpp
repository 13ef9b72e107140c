// The throughput window driven as a user would; runs and files inside namespaces of the test.
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "common/build_info.h"
#include "common/estring.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "frm_main.h"
#include "iperf3_server.h"
#include "modules/eiperf/eiperf.h"
#include "modules/eiperf/eiperf_lines.h"
#include "shell/prompts.h"
#include "shell/settings.h"
#include "sim/netns_harness.h"
#include "support/close_support.h"
#include "support/shell_fixtures.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison in the calling test. Binary mode keeps the bytes exactly as written.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// 10.7.0.1 here, the radio 10.7.0.2 in the peer namespace.
bool radio_link(orvane::sim::peer_ns& peer) {
  // The near end gets a generated interface name, while the peer's end is named eth0; the tc
  // command in RunAgainstAServerWithClearOutput relies on that fixed name.
  return orvane::sim::add_veth(peer, orvane::sim::unique_name("pt"), "02:00:00:00:07:01", "eth0", "02:00:00:00:07:02", "10.7.0.1/24",
                               "10.7.0.2/24");
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so the text can be read back as soon as this returns. A failed write is not reported.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ThroughputWindow, ArgumentDefaultsAndConsole) {
  ORVANE_REQUIRE_NETNS();
  // In a child of its own: a window shown in the test process would leave Qt threads behind
  // that later forks could inherit mid-lock.
  orvane::sim::run_isolated([] {
    // Declared before the window, so it is destroyed after it: locals go in reverse order, and the
    // window has this configuration folder for its whole life.
    config_home home;
    frm_main w;
    EXPECT_EQ("Orvane Throughput Test", w.windowTitle().toStdString());
    // One call sets two things, the suffix of the window title and the remote address field that a
    // run reads.
    w.title_set("10.1.2.3");
    EXPECT_EQ("Orvane Throughput Test : 10.1.2.3", w.windowTitle().toStdString());
    EXPECT_EQ("10.1.2.3", w.remote_address->text().toStdString());
    EXPECT_EQ(QSize(1125, 750), w.size());
    EXPECT_EQ("1", w.stream_count->text().toStdString());
    EXPECT_EQ("10", w.sample_count->text().toStdString());
    EXPECT_EQ("1", w.repeat_edit->text().toStdString());
    EXPECT_EQ("20", w.max_connect_timeout->text().toStdString());
    EXPECT_EQ("Upload", w.test_type_list->currentText().toStdString());
    EXPECT_EQ(4, w.test_type_list->count());
    EXPECT_EQ("Kbps", w.test_units->currentText().toStdString());
    EXPECT_EQ("0", w.run_number->GetText().toStdString());
    EXPECT_EQ("Options", w.tabs->tabText(0).toStdString());
    EXPECT_EQ("Output", w.tabs->tabText(1).toStdString());
    // Before the first run even Stop is enabled. It is after a run has ended that Stop is expected
    // to be disabled, as RunAgainstAServerWithClearOutput checks.
    for (QPushButton* b : {w.btn_save, w.btn_clear_now, w.btn_start, w.btn_stop}) EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(w.clear_output->Get());
    EXPECT_EQ("Version: " + std::string(orvane::build_stamp()), w.status_text().toStdString());
    w.show();
    // Handles the pending show and paint events before the picture is taken. The picture is for a
    // person to look at; nothing checks it or whether saving worked.
    QApplication::processEvents();
    w.grab().save(QStringLiteral("/tmp/throughput_window_options.png"));
    // The label names what the next use of the action will do, so it flips to Hide Console once
    // the console is shown.
    EXPECT_EQ("Show Console", w.act_console->text().toStdString());
    w.menu_console_action();
    EXPECT_EQ("Hide Console", w.act_console->text().toStdString());
  });
}

// Each row makes one input bad and expects its own status text. Refusal happens within the click
// itself, so the results are checked at once, without waiting.
TEST(ThroughputWindow, StartRefusesABadAddressOrNumber) {
  ORVANE_REQUIRE_NETNS();
  // In a child of its own: a window shown in the test process would leave Qt threads behind
  // that later forks could inherit mid-lock.
  orvane::sim::run_isolated([] {
    config_home home;
    frm_main w;
    // The field is a pointer to a member of the window, so one loop can set any of the number
    // fields. A null field means that the address alone is bad.
    const struct {
      const char* address;
      spin_edit_t* frm_main::*field;
      const char* text;
      const char* status;
    } rows[] = {
        {"10.1.2", nullptr, "", "Status: ERROR: Invalid IP"},
        {"10.1.2.3", &frm_main::sample_count, "", "Status: ERROR: Invalid Sample Count"},
        {"10.1.2.3", &frm_main::sample_count, "0", "Status: ERROR: Invalid Sample Count"},
        {"10.1.2.3", &frm_main::stream_count, "0", "Status: ERROR: Invalid Stream Count"},
        // iperf3 runs at most 128 parallel streams.
        {"10.1.2.3", &frm_main::stream_count, "129", "Status: ERROR: Invalid Stream Count (at most 128)"},
        {"10.1.2.3", &frm_main::stream_count, "5000", "Status: ERROR: Invalid Stream Count (at most 128)"},
        {"10.1.2.3", &frm_main::repeat_edit, "", "Status: ERROR: Invalid Repeat Test(s)"},
        {"10.1.2.3", &frm_main::max_connect_timeout, "0", "Status: ERROR: Invalid Max Connect Timeout"},
        // iperf3 takes at most INT_MAX milliseconds.
        {"10.1.2.3", &frm_main::max_connect_timeout, "2147484",
         "Status: ERROR: Invalid Max Connect Timeout (at most 2147483)"},
        {"10.1.2.3", &frm_main::max_connect_timeout, "4294968",
         "Status: ERROR: Invalid Max Connect Timeout (at most 2147483)"},
        {"10.1.2.3", &frm_main::max_connect_timeout, "99999999999999999999",
         "Status: ERROR: Invalid Max Connect Timeout (at most 2147483)"},
    };
    for (const auto& r : rows) {
      // Puts every number back to a valid 1, so that a value left by the previous row cannot cause
      // the refusal that this row expects.
      for (spin_edit_t* f : {w.stream_count, w.sample_count, w.repeat_edit, w.max_connect_timeout})
        f->setText(QStringLiteral("1"));
      w.remote_address->setText(QString::fromUtf8(r.address));
      if (r.field) (w.*r.field)->setText(QString::fromUtf8(r.text));
      QTest::mouseClick(w.btn_start, Qt::LeftButton);
      EXPECT_EQ(r.status, w.status_text().toStdString()) << r.address << " " << r.text;
      EXPECT_TRUE(w.btn_start->isEnabled()) << "nothing started";
      EXPECT_TRUE(w.graph->get_flag(Upp::eIperf::FLAG_DONE));
      if (r.field) {
        // A refused number is neither corrected nor clamped: 5000 streams stays 5000 in the field,
        // and the user can see what was wrong.
        EXPECT_EQ(r.text, (w.*r.field)->text().toStdString()) << "kept as typed";
      }
    }
  });
}

// Seconds to iperf3's milliseconds without overflow; what iperf3 cannot take is refused.
TEST(ThroughputTimeout, SecondsBecomeMillisecondsWithinWhatIperf3Takes) {
  // An expected 0 means refused. The largest accepted value gives 2147483 * 1000 = 2147483000,
  // just under INT_MAX at 2147483647; one second more gives 2147484000, which is over. 4294968 is
  // there because its product, 4294968000, wraps in 32 bits to 704, which would pass for a valid
  // short timeout. The int64 limits would overflow even in 64 bits.
  const struct {
    std::int64_t seconds;
    int ms;
  } rows[] = {{1, 1000},
              {20, 20000},
              {kMaxConnectTimeoutSeconds, 2147483000},
              {kMaxConnectTimeoutSeconds + 1, 0},
              {4294968, 0},
              {2147484, 0},
              {0, 0},
              {-1, 0},
              {std::numeric_limits<std::int64_t>::max(), 0},
              {std::numeric_limits<std::int64_t>::min(), 0}};
  for (const auto& r : rows) EXPECT_EQ(connect_timeout_ms(r.seconds), r.ms) << r.seconds;
  // The window's error text quotes 2147483 as the limit, so the constant is pinned to that number
  // here.
  EXPECT_EQ(kMaxConnectTimeoutSeconds, 2147483);
  // Follows the largest timeout on into the iperf3 command line, where it must appear in
  // milliseconds with every digit intact.
  const std::vector<std::string> argv =
      Upp::eiperf_argv("10.7.0.2", 5201, 1, 10, 1, 0, connect_timeout_ms(kMaxConnectTimeoutSeconds));
  const auto opt = std::find(argv.begin(), argv.end(), "--connect-timeout");
  ASSERT_NE(opt, argv.end());
  // The option could be the last argument, with no value after it; reading the next element would
  // then be undefined, so the test stops here.
  ASSERT_NE(opt + 1, argv.end());
  EXPECT_EQ(*(opt + 1), "2147483000");
}

TEST(ThroughputWindow, ConnectTimeoutPersists) {
  ORVANE_REQUIRE_NETNS();
  // In a child of its own: a window shown in the test process would leave Qt threads behind
  // that later forks could inherit mid-lock.
  orvane::sim::run_isolated([] {
    config_home home;
    {
      // The inner scope ends the first window before the file is read, so the check sees what is
      // on disk after a window has closed.
      frm_main w;
      w.max_connect_timeout->setText(QStringLiteral("35"));
    }
    EXPECT_TRUE(orvane::str_contains(read_file(orvane::shell::config_file("kvoThroughput")),
                                     "<connect_timeout>35</connect_timeout>"));
    // A second window in the same configuration folder must start with the saved 35, not the
    // default 20.
    frm_main again;
    EXPECT_EQ("35", again.max_connect_timeout->text().toStdString());
  });
}

TEST(ThroughputWindow, SaveProposesTheAddressThenTheLastFile) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    config_home home;
    frm_main w;
    files_chosen files;
    w.title_set("10.1.2.3");
    w.output_append("line one\n");
    w.output_append("line two\n");
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/out.txt";
    // The answer stands in for the user's choice in the file dialog, and each request is recorded
    // in asked with its title, start and filter.
    files.answer = QString::fromStdString(path);
    QTest::mouseClick(w.btn_save, Qt::LeftButton);
    // Stops before asked[0] is read if the click asked for no file, or for more than one.
    ASSERT_EQ(1u, files.asked.size());
    // Nothing has been saved yet, so the proposal is built from the address. After the save below
    // it becomes the full path of the saved file.
    EXPECT_EQ("10.1.2.3.txt", files.asked[0].start.toStdString());
    EXPECT_EQ("Save", files.asked[0].title.toStdString());
    EXPECT_EQ("Text File (*.txt);;All Files (*.*)", files.asked[0].filter.toStdString());
    EXPECT_EQ("Saved file: " + path, w.status_text().toStdString());
    EXPECT_EQ("line one\nline two\n", read_file(path));
    files.answer.clear();
    QTest::mouseClick(w.btn_save, Qt::LeftButton);
    EXPECT_EQ(path, files.asked.back().start.toStdString()) << "the last file";

    // A full disk: the old file stays, with the failure text.
    const std::string mnt = dir.path().toStdString() + "/full";
    QDir().mkpath(QString::fromStdString(mnt));
    // A tiny file system that can really be filled: 16k is four blocks of 4096 bytes, and old.txt
    // already uses part of it.
    ASSERT_EQ(0, ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k"));
    const std::string old = mnt + "/old.txt";
    write_text(old, "old\n");
    {
      std::ofstream fill(mnt + "/fill", std::ios::binary);
      const std::string block(4096, 'x');
      // Flushing after each block makes a full disk show in the stream state straight away, which
      // ends the loop. The bound of 16 blocks, 64k, is four times the size of the file system.
      for (int i = 0; i < 16 && fill; ++i) fill << block << std::flush;
    }
    // 20000 characters are more than the whole 16k, so the save could not succeed even if the
    // space of the old file were reused.
    w.output_append(std::string(20000, 'y'));
    files.answer = QString::fromStdString(old);
    w.save_action();
    EXPECT_EQ("Failed to write to file: " + old, w.status_text().toStdString());
    // The old content must survive the failed save, which would not hold if the target were
    // truncated before the new text was safely written.
    EXPECT_EQ("old\n", read_file(old));
    ::umount2(mnt.c_str(), MNT_DETACH);

    // Clear Now.
    QTest::mouseClick(w.btn_clear_now, Qt::LeftButton);
    EXPECT_TRUE(w.output->toPlainText().isEmpty());
  });
}

TEST(ThroughputWindow, RunAgainstAServerWithClearOutput) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        // Declared before the server that runs in it, so the server is destroyed first and the
        // namespace last.
        orvane::sim::peer_ns peer;
        ASSERT_TRUE(radio_link(peer));
        // The filter shapes what leaves the peer's eth0, so it caps the traffic towards this side,
        // the download direction, at 40 Mbit/s.
        ASSERT_EQ(0, peer.run({"tc", "qdisc", "add", "dev", "eth0", "root", "tbf", "rate", "40mbit", "burst", "64kbit",
                               "latency", "200ms"}));
        iperf3_server server(peer);
        // Starting before the server listens would end in a refused connection, the case that
        // TheReasonOfAFailedRunIsInTheWindow covers.
        ASSERT_TRUE(server.ready());
        config_home home;
        frm_main w;
        w.show();
        w.title_set("10.7.0.2");
        w.output_append("from before\n");
        w.clear_output->Set(1);
        w.test_type_list->setCurrentIndex(3);  // Down & Up
        w.test_units->setCurrentIndex(1);      // Mbps
        w.sample_count->setText(QStringLiteral("3"));
        QTest::mouseClick(w.btn_start, Qt::LeftButton);
        // The controls switch within the click, before any events are processed: Start and Save go
        // off, in the menu action for Start too, and Stop stays on.
        EXPECT_FALSE(w.btn_start->isEnabled());
        EXPECT_FALSE(w.btn_save->isEnabled());
        EXPECT_TRUE(w.btn_stop->isEnabled());
        EXPECT_FALSE(w.act_start->isEnabled());
        EXPECT_FALSE(orvane::str_contains(w.output->toPlainText().toStdString(), "from before"));
        // The order matters: counts[0] is read only once a series exists. Two samples show that
        // the run is delivering data, not merely started.
        ASSERT_TRUE(wait_until([&] { return !w.graph->series.empty() && w.graph->counts[0] >= 2; }));
        EXPECT_EQ("Status: Test: Running", w.status_text().toStdString());
        EXPECT_EQ("1", w.run_number->GetText().toStdString());
        EXPECT_EQ("Download", w.graph->direction_text);
        w.tabs->setCurrentIndex(1);
        QApplication::processEvents();
        w.grab().save(QStringLiteral("/tmp/throughput_window_run.png"));
        // The number reaches 2 without a second click, so the window went on to the next run by
        // itself. Stop is then pressed during that later run.
        ASSERT_TRUE(wait_until([&] { return w.run_number->GetText() == "2"; }));
        QTest::mouseClick(w.btn_stop, Qt::LeftButton);
        // Start being enabled again marks the end of the run, so the status and the other buttons
        // are checked only after it.
        ASSERT_TRUE(wait_until([&] { return w.btn_start->isEnabled(); }));
        EXPECT_EQ("Status: Test: Stopped", w.status_text().toStdString());
        EXPECT_FALSE(w.btn_stop->isEnabled());
        EXPECT_TRUE(w.btn_save->isEnabled());
        EXPECT_TRUE(orvane::str_contains(w.output->toPlainText().toStdString(), "Bitrate"));
      },
      std::chrono::seconds(120));
}

// Why a run failed is shown in the window: iperf3's error line in the Output tab, a missing
// iperf3 named on the status line.
TEST(ThroughputWindow, TheReasonOfAFailedRunIsInTheWindow) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        orvane::sim::peer_ns peer;
        ASSERT_TRUE(radio_link(peer));
        config_home home;
        frm_main w;
        w.show();
        w.title_set("10.7.0.2");  // no server there: refused
        w.sample_count->setText(QStringLiteral("1"));
        QTest::mouseClick(w.btn_start, Qt::LeftButton);
        // Start is disabled within the click, so this wait cannot pass on the state from before
        // the run.
        ASSERT_TRUE(wait_until([&] { return w.btn_start->isEnabled(); }));
        EXPECT_EQ("Status: Test: Failed", w.status_text().toStdString());
        const std::string out = w.output->toPlainText().toStdString();
        EXPECT_TRUE(orvane::str_contains(out, "iperf3: error - unable to connect to server")) << out;
        w.tabs->setCurrentIndex(1);
        QApplication::processEvents();
        w.grab().save(QStringLiteral("/tmp/throughput_window_refused.png"));
        // iperf3 missing from PATH.
        QTemporaryDir empty;
        ASSERT_TRUE(empty.isValid());
        ::setenv("PATH", empty.path().toLocal8Bit().constData(), 1);
        // Clear output is off by default, so the refused run's text would otherwise stay and break
        // the exact comparison below. The changed PATH is confined to this child process.
        w.output->clear();
        QTest::mouseClick(w.btn_start, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return w.btn_start->isEnabled(); }));
        EXPECT_EQ("Status: ERROR: iperf3 not found", w.status_text().toStdString());
        EXPECT_EQ("iperf3: cannot start: No such file or directory\n", w.output->toPlainText().toStdString());
        // The 1 is left from the refused run: a program that cannot be started does not raise the
        // run number.
        EXPECT_EQ("1", w.run_number->GetText().toStdString()) << "no further run announced";
        QApplication::processEvents();
        w.grab().save(QStringLiteral("/tmp/throughput_window_no_iperf3.png"));
      },
      std::chrono::seconds(120));
}

TEST(ThroughputProgram, EndsWhenItsWindowClosesDuringATestRun) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        orvane::sim::peer_ns peer;
        ASSERT_TRUE(radio_link(peer));
        iperf3_server server(peer);
        ASSERT_TRUE(server.ready());
        // The driver closes its window only once its graph has a series, so it needs the live
        // server. It asks for 1000 samples, which keeps the run going when the close comes.
        EXPECT_TRUE(orvane::test::ends_when_its_window_closes(
            QStringLiteral(ORVANE_BINARY_DIR "/bin/throughput_close_driver"), {QStringLiteral("10.7.0.2")}));
      },
      std::chrono::seconds(120));
}

TEST(ThroughputProgram, StartsWithItsAddressAndPrintsItsVersion) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    config_home home;
    QProcess proc;
    // Returns with the output read so far while the program goes on running, so proc has to
    // outlive the call and be ended below.
    const std::string out =
        start_until_version(proc, QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoThroughput"), {QStringLiteral("10.1.2.3")});
    EXPECT_TRUE(orvane::str_contains(out, version_lines())) << out;
    EXPECT_TRUE(orvane::str_contains(out, "GetConfigFolder: "));
    // Printing the version must not end the program; the window is expected to stay up afterwards.
    EXPECT_EQ(proc.state(), QProcess::Running);
    proc.terminate();
    // Asks the program to end and allows it 10 seconds, so one that ignores the request fails the
    // test instead of hanging it.
    EXPECT_TRUE(proc.waitForFinished(10000));
  });
}

}  // namespace
