// K37 compatibility end to end: Set and the deviation training against the K37 simulator's link
// (tests/sim/k41_handlers_link.py) over a veth pair.
#include "frm_main.h"
#include "k41_netns_support.h"

#include "controls/estatusbar.h"
#include "sim/netns_harness.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvane::sim::peer_ns;
using orvane::sim::run_isolated;
using orvane::sim::simulator;




// Runs the window's K37 jobs against a simulated radio inside an isolated network and checks the
// messages, the fields and the commands that arrived. The session hands its keys and the test's
// faults to the base class as JSON text, shortens the waits and notes whether the start succeeded.
// A test must see up as true and finish a read before it sets the K37 controls and starts a job.
// Jobs run in the background, so results are looked at after wait_job, and the command log comes
// last because stopping the simulator yields it.
struct k37_session : k41_sim_session {
  bool up = false;
  explicit k37_session(const std::string& faults)
      : k41_sim_session("10.44.0", "k43",
                        "\"keys\": [[\"model\", \"1\", \"\"], [\"version\", \"202203171222\", \"\"], "
                        "[\"k37compat\", \"on\", \",B\"], [\"deviation\", \"800.000000\", \",F\"], "
                        "[\"chspace\", \"2\", \",COMBO 1 4\"], [\"long_packet_delay\", \"2\", \",U32\"], "
                        "[\"short_packet_delay\", \"10\", \",U32\"], [\"tx_delay\", \"100\", \",U32\"]], "
                        "\"faults\": " + faults) {
    // Set before any job starts: a pause of 20 ms and a caller timeout of one second keep the many
    // connection attempts of a training short.
    w.timing.pause_400ms_us = 20'000;
    w.timing.caller_timeout_us = 1'000'000;
    up = started;
  }
};

TEST(K41K37, TrainingFindsTheWindow) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    k37_session s(R"({"deviation_window": [850, 4440], "isconn_script": ["2"],
                      "before": {"isconn": [{"text": "\r\nprocessed 10 commands."}]}})");
    ASSERT_TRUE(s.up);
    ASSERT_TRUE(s.read());
    // Runs the option's handler directly, as a click would, so the window need not be shown.
    s.w.opt_k37_on->WhenAction();
    s.w.edit_k37_remote->setText(QStringLiteral("5"));
    s.w.k37_train_action();
    ASSERT_TRUE(s.wait_job());
    EXPECT_EQ(s.last(), "Training Done. Click Write Config to make permanent");
    EXPECT_EQ(s.w.edit_k37_low->text(), QStringLiteral("850"));
    EXPECT_EQ(s.w.edit_k37_high->text(), QStringLiteral("4440"));
    // The final deviation is the middle of the window found: (850 + 4440) / 2 = 2645. The key
    // receives the same number with six decimals, ready for Write Config.
    EXPECT_EQ(s.w.edit_k37_final->text(), QStringLiteral("2645"));
    EXPECT_EQ(s.w.config_find("deviation").value, "2645.000000");
    EXPECT_EQ(s.w.k37_log->toPlainText(),
              QStringLiteral(" Low (850)  High (4440)  Final (2645) \nTraining Done. Click Write Config to make permanent"));
    const std::vector<std::string> cmds = k41_log_commands(s.sim.stop());
    ASSERT_GE(cmds.size(), 4u);
    // The training script, then "isconn" answered "2": not disconnected, so "disconnect" again.
    EXPECT_NE(cmds[2].find("active setcon 5\\nactive conn_retry 0\\nactive retry 0\\ndisconnect\\n"), std::string::npos);
    EXPECT_EQ(cmds[3], "isconn");
    EXPECT_EQ(cmds[4], "disconnect");
  });
}

TEST(K41K37, TrainingThatNeverConnectsFailsInTheLowPhase) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    k37_session s(R"({"never_connects": true})");
    ASSERT_TRUE(s.up);
    ASSERT_TRUE(s.read());
    s.w.opt_k37_on->WhenAction();
    s.w.edit_k37_remote->setText(QStringLiteral("0"));
    s.w.k37_train_action();
    // Allows up to two minutes, as every deviation of the low phase has to fail before the job
    // gives up.
    ASSERT_TRUE(s.wait_job(120000));
    EXPECT_EQ(s.last(), "Training Failed(1).");
    // The field shows the value after the last one tried: 4450 + 50 = 4500, which ends the search.
    EXPECT_EQ(s.w.edit_k37_low->text(), QStringLiteral("4500"));
    // One "." for every failed connection check: 850 to 4450 in steps of 50.
    EXPECT_EQ(s.w.k37_log->toPlainText(), QString(73, QChar('.')));
  });
}

TEST(K41K37, SetOnAndOffSendsTheSixKeys) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    k37_session s("{}");
    ASSERT_TRUE(s.up);
    ASSERT_TRUE(s.read());
    s.w.opt_k37_on->WhenAction();
    s.w.k37_set_action();
    ASSERT_TRUE(s.wait_job());
    EXPECT_EQ(s.last(), "Setting K37 compatibility on. Please train and then Write config");
    // The second Set waits until the first job has ended and uses the same session, so both appear
    // in one log.
    s.w.opt_k37_off->WhenAction();
    s.w.k37_set_action();
    ASSERT_TRUE(s.wait_job());
    EXPECT_EQ(s.last(), "Setting K37 compatibility off. Please click Write config");
    const std::vector<std::string> cmds = k41_log_commands(s.sim.stop());
    // The read accounts for the first two entries and each Set for one: its six lines travel as a
    // single command, not six.
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[2], "active k37compat on\\nactive chspace 2\\nactive deviation 800.000000\\n"
                       "active long_packet_delay 2\\nactive short_packet_delay 10\\nactive tx_delay 100\\n");
    // Off differs from on in three lines: k37compat, deviation (2000 instead of 800) and tx_delay
    // (20 instead of 100). The other three are sent unchanged.
    EXPECT_EQ(cmds[3], "active k37compat off\\nactive chspace 2\\nactive deviation 2000.000000\\n"
                       "active long_packet_delay 2\\nactive short_packet_delay 10\\nactive tx_delay 20\\n");
  });
}

}  // namespace
