// The link test end to end: the Diagnostics panel runs job 21 against the K41 simulator's link
// (tests/sim/k41_handlers_link.py) over a veth pair.
#include "frm_main.h"
#include "k41_netns_support.h"

#include "controls/earrayctrl.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "panels/k41_diag_dialogs.h"
#include "sim/netns_harness.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvane::sim::peer_ns;
using orvane::sim::run_isolated;
using orvane::sim::simulator;

constexpr const char* kRadio = "10.45.0.2";

// The constructor starts the simulator through the base, shortens the window's pauses and reads
// the configuration. The flag up turns true once that read succeeds, so a test asserts it before
// using the window. faults is pasted into the JSON as it stands and must be a complete object,
// while chspace goes between quotes.
struct diag_session : k41_sim_session {
  bool up = false;
  // With chspace 2, the delay keys 2, 10 and 20 give the 1416 ms RF time-out that the resend tests
  // below count on.
  explicit diag_session(const std::string& chspace, const std::string& faults = "{}")
      : k41_sim_session("10.45.0", "k45",
                        "\"keys\": [[\"model\", \"1\", \"\"], [\"version\", \"202203171222\", \"\"], "
                        "[\"chspace\", \"" + chspace + "\", \",COMBO 1 4\"], [\"long_packet_delay\", \"2\", \",U32\"], "
                        "[\"short_packet_delay\", \"10\", \",U32\"], [\"tx_delay\", \"20\", \",U32\"]], "
                        "\"faults\": " + faults) {
    if (!started) return;
    for (int64_t* p : {&w.timing.pause_100ms_us, &w.timing.pause_400ms_us, &w.timing.pause_500ms_us,
                       &w.timing.pause_1000ms_us})
      *p = 20'000;
    up = read();
  }
  // Fills the Add dialog as a user would and adds one row. A repeater goes before the remote, so
  // add("6", "12") makes the path "12,6".
  void add(const char* remote, const char* repeater = nullptr) {
    frm_diag_add dlg(*w.diag_table, w.edit_style, kRadio, &w);
    dlg.edit_remote->setText(QString::fromLatin1(remote));
    if (repeater) {
      dlg.opt_rep[0]->Set(1);
      dlg.opt_rep[0]->WhenAction();
      dlg.edit_rep[0]->setText(QString::fromLatin1(repeater));
    }
    dlg.add_next();
  }
  // Waits for both signs of the end, the finished job and the button's text, while qWaitFor keeps
  // the event loop running. False means the time ran out.
  bool idle(int ms) {
    return QTest::qWaitFor(
        [this] { return w.job_finished() && w.btn_diag_start->text() == QStringLiteral("Start Tests"); }, ms);
  }
};

TEST(K41Diagnostics, TwoRowsEndByThemselvesAndSaveTheirCsv) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    diag_session s("2");
    ASSERT_TRUE(s.up);
    s.add("5");
    s.add("6", "12");
    ASSERT_EQ(s.w.diag_table->GetCount(), 2);
    s.w.diag_infinite = false;
    s.w.diag_iterations = 1;
    s.w.btn_diag_start->click();
    EXPECT_EQ(s.w.btn_diag_start->text(), QStringLiteral("Stop Tests"));
    ASSERT_TRUE(s.idle(30000));
    // The end must come from the iteration count, not from a cancel. The test for an empty list
    // comes first because back() on one is undefined.
    EXPECT_NE(s.statuses.empty() ? "" : s.statuses.back(), "Action Canceled.");
    EXPECT_TRUE(s.w.diag_table->isEnabled());
    // Table columns lie one above the indexes of k41_diag_row_texts: its text 7, the local RSSI,
    // is column 8.
    EXPECT_EQ(s.w.diag_table->Get(0, 1).toString(), QStringLiteral("Connected"));
    EXPECT_EQ(s.w.diag_table->Get(1, 4).toString(), QStringLiteral("1"));
    EXPECT_EQ(s.w.diag_table->Get(1, 8).toString(), QStringLiteral("-61"));
    // Save Results, byte for byte.
    std::string dir = "/tmp/k41-diag-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir.data()));
    // Stands in for the file dialog. The handler holds dir by reference, so it is taken out again
    // right after the save, before dir goes.
    orvane::shell::set_file_handler([&dir](const orvane::shell::file_request&) {
      return QString::fromStdString(dir + "/results.csv");
    });
    s.w.diag_save();
    orvane::shell::set_file_handler({});
    std::ifstream in(dir + "/results.csv", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(),
              "connect_path,connect_count,iterations,acks,retries,percent_retries,tx_bytes,rssi_local,rssi_remote\n"
              "\"5\",1,1,1,0,0.00,128,-61,-70\n\"12,6\",1,1,1,0,0.00,128,-61,-70\n\n");
    const std::vector<std::string> cmds = k41_log_commands(s.sim.stop());
    // Initialisation for both rows, then the test of each.
    ASSERT_GE(cmds.size(), 6u);
    // The first two entries were sent before the run, by the session's read. From index 2 on, the
    // initialisation takes a setcon and a disconnect per row.
    EXPECT_EQ(cmds[2], "active setcon 5");
    EXPECT_EQ(cmds[3], "disconnect");
    EXPECT_EQ(cmds[4], "active setcon 12,6");
  });
}

TEST(K41Diagnostics, StopMidRunAndChannelSpacingWithoutRate) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    // The raw string leaves \r\n as JSON escapes, which become CR LF when the simulator parses
    // them. With "tx" as the link state no ack arrives, so the iteration stays open until the
    // Stop.
    diag_session s("2", R"({"link_script": ["\r\ntx"]})");
    ASSERT_TRUE(s.up);
    s.add("5");
    s.w.btn_diag_start->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.w.diag_table->Get(0, 3).toString() == QStringLiteral("1"); }, 20000));
    QTest::qWait(200);
    EXPECT_FALSE(s.w.job_finished());
    s.w.btn_diag_start->click();  // "Stop Tests"
    ASSERT_TRUE(s.idle(10000));
    EXPECT_EQ(s.statuses.back(), "Action Canceled.");
  });
  run_isolated([] {
    // Rates exist for spacings 1 to 4. With 5 there is no RF time-out to compute, so Start must
    // refuse and leave the button as it was.
    diag_session s("5");
    ASSERT_TRUE(s.up);
    s.add("5");
    const std::size_t before = k41_log_commands(s.sim.read_log()).size();
    s.w.btn_diag_start->click();
    EXPECT_EQ(s.w.btn_diag_start->text(), QStringLiteral("Start Tests"));
    EXPECT_TRUE(s.w.job_finished());
    QTest::qWait(200);
    EXPECT_EQ(k41_log_commands(s.sim.stop()).size(), before);
  });
}

TEST(K41Diagnostics, ResendsFollowTheRfTimeoutInMillisecondsAndUnreachableRowsAreSkipped) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    diag_session s("2", R"({"silent": ["active setcon 5"]})");
    ASSERT_TRUE(s.up);
    s.add("5");
    s.w.btn_diag_start->click();
    // Sends fall near 0, 1416 and 2832 ms; a fourth would need 4248 ms, so at most three fit
    // before the Stop.
    QTest::qWait(3200);
    s.w.btn_diag_start->click();
    ASSERT_TRUE(s.idle(10000));
    std::vector<double> times;
    std::istringstream in(s.sim.stop());
    std::string line;
    // A log line begins with its time in seconds; stod reads that number and stops at the text
    // after it.
    while (std::getline(in, line))
      if (line.find(" active setcon 5") != std::string::npos) times.push_back(std::stod(line));
    // 1416 ms between sends at these delays: three sends in 3.2 s, not thousands.
    ASSERT_GE(times.size(), 2u);
    ASSERT_LE(times.size(), 3u);
    EXPECT_GT(times[1] - times[0], 1.3);
    EXPECT_LT(times[1] - times[0], 4.0);
  });
  run_isolated([] {
    // The connect count goes up for the attempt although the link never comes up, and no test
    // packet follows, so the iterations stay 0.
    diag_session s("2", R"({"never_connects": true})");
    ASSERT_TRUE(s.up);
    s.add("5");
    s.w.diag_infinite = false;
    s.w.diag_iterations = 1;
    s.w.btn_diag_start->click();
    ASSERT_TRUE(s.idle(20000));
    EXPECT_EQ(s.w.diag_table->Get(0, 2).toString(), QStringLiteral("1"));  // one connect, then skipped
    EXPECT_EQ(s.w.diag_table->Get(0, 3).toString(), QStringLiteral("0"));
    EXPECT_EQ(s.w.diag_table->Get(0, 1).toString(), QStringLiteral("Not Connected"));
  });
}

// Late and repeated answers act only in the step that asked: each row is tested with its own
// requests, counts one connect, and never passes on another row's answer.
TEST(K41Diagnostics, LateAndRepeatedAnswersActOnlyInTheStepThatAsked) {
  ORVANE_REQUIRE_NETNS();
  struct row_t {
    const char* name;
    const char* faults;
    int64_t next_row_pause_us;
  };
  // The late "getstate" comes after the 1416 ms RF time-out, once the resend was answered, during
  // the real 500 ms pause before the next row.
  const row_t rows[] = {
      {"late getstate", R"({"late": {"getstate": {"nth": [1], "ms": 1700}}})", 500'000},
      {"repeated getstate", R"({"repeat": {"getstate": [1, 2]}})", 20'000},
      {"repeated connect", R"({"repeat": {"connect": [1, 2, 3]}})", 20'000},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    run_isolated([&row] {
      diag_session s("2", row.faults);
      ASSERT_TRUE(s.up);
      // Must follow the constructor, which set 20 ms. The late answer comes 1700 ms after its
      // request, some 284 ms after the resend, which a pause of 500 ms covers and one of 20 ms
      // would not.
      s.w.timing.pause_500ms_us = row.next_row_pause_us;
      const char* paths[] = {"5", "6", "7"};
      for (const char* p : paths) s.add(p);
      s.w.diag_infinite = false;
      s.w.diag_iterations = 1;
      const std::size_t before = k41_log_commands(s.sim.read_log()).size();
      s.w.btn_diag_start->click();
      ASSERT_TRUE(s.idle(40000));
      const std::vector<std::string> all = k41_log_commands(s.sim.stop());
      const std::vector<std::string> cmds(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      // The test phase follows the initialisation of the three rows (setcon, disconnect each).
      ASSERT_GE(cmds.size(), 6u);
      // Three rows with two commands make six; the assertion above keeps begin() + 6 within the
      // vector.
      std::vector<std::string> test(cmds.begin() + 6, cmds.end());
      for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(paths[r]);
        EXPECT_EQ(s.w.diag_table->Get(r, 1).toString(), QStringLiteral("Connected"));
        EXPECT_EQ(s.w.diag_table->Get(r, 2).toString(), QStringLiteral("1"));  // Connect Count
        EXPECT_EQ(s.w.diag_table->Get(r, 3).toString(), QStringLiteral("1"));  // Iterations
        EXPECT_EQ(s.w.diag_table->Get(r, 4).toString(), QStringLiteral("1"));  // Acks
        EXPECT_EQ(s.w.diag_table->Get(r, 7).toString(), QStringLiteral("128"));
        // The row's own requests: its path, a connect, a test packet and a state poll, in order,
        // before the next row's path.
        const auto at = std::find(test.begin(), test.end(), std::string("active setcon ") + paths[r]);
        ASSERT_NE(at, test.end());
        // The search starts at this row's path, so finding the next one also proves the order. The
        // last row's part runs to the end of the log.
        const auto next = r < 2 ? std::find(at, test.end(), std::string("active setcon ") + paths[r + 1]) : test.end();
        ASSERT_TRUE(r == 2 || next != test.end());
        const std::vector<std::string> own(at, next);
        for (const char* c : {"connect", "senddiag 128", "getstate"})
          EXPECT_NE(std::find(own.begin(), own.end(), c), own.end()) << c;
        // A time-out may resend connect or getstate, so those are checked for presence alone. A
        // second test packet would break the 128 bytes expected for the row.
        EXPECT_EQ(std::count(own.begin(), own.end(), std::string("senddiag 128")), 1);
      }
    });
  }
}

}  // namespace
