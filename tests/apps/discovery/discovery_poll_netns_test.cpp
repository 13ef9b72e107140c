// Status and RSSI polls and the one-shot commands of the real window against the simulator over veth.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "controls/eoption.h"
#include "controls/eprogress.h"
#include "discovery_netns.h"
#include "frm_ip_access_list.h"
#include "shell/prompts.h"

using namespace disc_test;
using orvane::conninfo_t;

namespace {

// Times of the log lines that hold the text, in seconds.
std::vector<double> times_of(const std::string& log, const std::string& text) {
  // strtod reads the number at the start of the line and stops at the first character that cannot
  // belong to it, so each log line has to begin with its time. A line without a leading number
  // would count as 0.
  std::vector<double> t;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) t.push_back(std::strtod(line.c_str(), nullptr));
  return t;
}

// Only the first and last time matter, since the gaps between them add up to their difference:
// 1.0, 2.0 and 3.1 give 2.1 s over two gaps, 1050 ms. One late request is averaged out.
double mean_gap_ms(const std::vector<double>& t) {
  // With fewer than two times there is no gap; the 0 then fails the lower limit that each caller
  // checks.
  if (t.size() < 2) return 0;
  return (t.back() - t.front()) * 1000.0 / static_cast<double>(t.size() - 1);
}

// Each radio serves its own case: 14000 answers status polls, 14001 falls silent after 20 RSSI
// answers, and 14002 has no address and answers from a MAC that is not its own. The tests look for
// these exact values.
const char* kPollConfig = R"({"interfaces": ["vb0"], "radios": [
  {"serial": 14000, "interface": "vb0", "model": "K41Ed", "monitor": {"name": "north-mast", "info": "ch 6 20MHz",
   "signal": -61, "connected": 1}},
  {"serial": 14001, "interface": "vb0", "model": "K52C", "monitor": {"rssi_kind": 10, "rssi_level": -70, "rssi_quality": 63,
   "answers": 20}},
  {"serial": 14002, "interface": "vb0", "model": "K63An", "ip": "0.0.0.0", "ip_netmask": "0.0.0.0", "ip_gateway": "0.0.0.0",
   "monitor": {"from_mac": "02:5e:a7:00:99:00"}}]})";

// Prompts are captured from construction on, so a refusal or question lands in the prompts list
// and is answered with prompt_answer.
struct poll_lab : discovery_lab {
  poll_lab() { capture_prompts(); }
  // Answer 0 confirms a question, 1 declines it.
  void set_confirm(bool ok) { prompt_answer = ok ? 0 : 1; }
};

}  // namespace

TEST(DiscoveryPollNetns, StatusPollEverySecondUntilRemoved) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    poll_lab lab;
    ASSERT_TRUE(lab.up(kPollConfig)) << lab.error;
    ASSERT_TRUE(lab.discover(3));
    frm_main& w = lab.window();
    w.list->selectRow(lab.row_of("14000"));
    w.menu_status_action();
    ASSERT_EQ(w.status_window->row_count(), 1);
    // The cast is unchecked: it relies on the status window holding rows of this type, and on the
    // row count asserted just before.
    auto* row = static_cast<frm_tracker_status::frm_tracker_data*>(w.status_window->row_at(0));
    ASSERT_TRUE(wait_until([&] { return row->name_label->text() == "north-mast"; })) << lab.sim.read_log();
    EXPECT_EQ(row->info_label->text(), "ch 6 20MHz");
    EXPECT_EQ(row->status_label->text(), "Status: Connected");
    EXPECT_EQ(row->signal_bar->getValue(), -61);
    // A second status poll for the radio: refused with (1).
    w.menu_status_action();
    ASSERT_EQ(lab.prompts.size(), 1u);
    EXPECT_TRUE(lab.prompts[0].html.contains("is already running(1)"));
    // The window closed, the poll goes on; the period is one second.
    w.status_window->close();
    ASSERT_TRUE(wait_until([&] { return lab.count(" status ") >= 4; }, 10000));
    // Four or more logged requests give at least three gaps to average.
    const double gap = mean_gap_ms(times_of(lab.sim.read_log(), " status "));
    EXPECT_GT(gap, 800);
    EXPECT_LT(gap, 1400);
    // Remove stops the requests.
    row->remove_button->click();
    ASSERT_TRUE(wait_until([&] { return w.status_window->row_count() == 0; }));
    EXPECT_EQ(w.status_list.size(), 0u);
    const int sent = lab.count(" status ");
    // Longer than the one-second period, so a poll that was still running would log at least one
    // more request.
    QTest::qWait(1500);
    EXPECT_EQ(lab.count(" status "), sent);
    // Answers from another MAC are not the radio's: its row stays as created.
    w.list->selectRow(lab.row_of("14002"));
    w.menu_status_action();
    ASSERT_EQ(w.status_window->row_count(), 1);
    auto* other = static_cast<frm_tracker_status::frm_tracker_data*>(w.status_window->row_at(0));
    // Three more logged requests prove that the poll for 14002 is running, so the unchanged row
    // comes from its answers being ignored and not from a poll that never started.
    ASSERT_TRUE(wait_until([&] { return lab.count(" status ") >= sent + 3; }, 10000));
    EXPECT_EQ(other->status_label->text(), "Status: Start Get Status");
    EXPECT_EQ(other->signal_bar->getValue(), -127);
  });
}

TEST(DiscoveryPollNetns, RssiFastPollAndTheNormalOne) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    poll_lab lab;
    ASSERT_TRUE(lab.up(kPollConfig)) << lab.error;
    ASSERT_TRUE(lab.discover(3));
    frm_main& w = lab.window();
    w.list->selectRow(lab.row_of("14001"));
    w.menu_rssi_fast_poll_action();
    ASSERT_EQ(w.rssi_window->row_count(), 1);
    auto* row = w.rssi_window->row_at(0);
    ASSERT_TRUE(wait_until([&] { return row->status_label->text() == "LQI: 63"; }));
    EXPECT_EQ(row->info_label->text(), "BAD");
    EXPECT_EQ(row->signal_bar->getValue(), -70);
    // 15 lies below the radio's limit of 20 answers, so the fast period is measured around the
    // time it still replies.
    ASSERT_TRUE(wait_until([&] { return lab.count(" rssi ") >= 15; }, 10000));
    const double fast = mean_gap_ms(times_of(lab.sim.read_log(), " rssi "));
    EXPECT_GT(fast, 70);
    EXPECT_LT(fast, 200);
    // The radio stops answering after 20 answers: the row keeps its last values.
    ASSERT_TRUE(wait_until([&] { return lab.count(" rssi ") >= 30; }, 10000));
    // After 30 requests at least ten have gone unanswered, yet polling continued and the row was
    // not reset.
    EXPECT_EQ(row->status_label->text(), "LQI: 63");
    EXPECT_EQ(row->signal_bar->getValue(), -70);
    // "Remove All" stops it; then a normal poll, and Fast Poll on top of it is refused.
    w.rssi_window->remove_all();
    EXPECT_EQ(w.rssi_list.size(), 0u);
    w.menu_rssi_action();
    w.menu_rssi_fast_poll_action();
    ASSERT_EQ(lab.prompts.size(), 1u);
    EXPECT_TRUE(lab.prompts[0].html.contains("Tracker for 02:5e:a7:00:09:04,0.0.0.0 is already running(1)"));
    ASSERT_EQ(w.rssi_list.size(), 1u);
    // The refused Fast Poll must leave the running poll as it was, not turn it into a fast one.
    EXPECT_FALSE(w.rssi_list.at(0)->fast);
    const int before = lab.count(" rssi ");
    ASSERT_TRUE(wait_until([&] { return lab.count(" rssi ") >= before + 3; }, 10000));
    std::vector<double> t = times_of(lab.sim.read_log(), " rssi ");
    // The log still holds the fast requests, which would pull the mean down. With 31 lines before
    // and 34 now, the last three times remain and give two gaps. The wait above ensures there are
    // at least that many entries to erase.
    t.erase(t.begin(), t.begin() + before);
    const double normal = mean_gap_ms(t);
    EXPECT_GT(normal, 800);
    EXPECT_LT(normal, 1400);
  });
}

TEST(DiscoveryPollNetns, WhitelistEthernetOnlyAndReboot) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    poll_lab lab;
    ASSERT_TRUE(lab.up(kPollConfig)) << lab.error;
    ASSERT_TRUE(lab.discover(3));
    frm_main& w = lab.window();
    // Whitelist: refused texts keep the dialog open; a host address goes to every kept radio.
    w.list->selectAll();
    const char* refused[] = {"0.1.2.3", "10.0.0.0", "10.0.0.255", "10.0.0.256", "10.0.0", "abc", ""};
    for (const char* text : refused) {
      lab.prompts.clear();
      // Starts as true so that the check below also fails if the hook is never called.
      bool accepted = true;
      // The hook holds references to this iteration's locals, so it must be replaced before
      // another dialog opens after the loop.
      w.ip_access_list_hook = [&](frm_ip_access_list& d) {
        d.ip_edit->setText(text);
        d.ok_button->click();
        accepted = d.result() == QDialog::Accepted;
      };
      w.menu_ip_access_list_action();
      ASSERT_EQ(lab.prompts.size(), 1u) << text;
      EXPECT_TRUE(lab.prompts[0].html.contains("The IP entered is invalid"));
      EXPECT_FALSE(accepted) << text;
    }
    w.ip_access_list_hook = [](frm_ip_access_list& d) {
      d.ip_edit->setText("10.0.0.1");
      d.ok_button->click();
    };
    w.menu_ip_access_list_action();
    ASSERT_TRUE(wait_until([&] { return lab.count(" set_ip 10.0.0.1 ") == 3; })) << lab.sim.read_log();

    // Ethernet Only: the cursor row, not the selection; 0.0.0.0 goes as 172.16.8.1 and 255.255.0.0.
    lab.prompts.clear();
    w.list->selectRow(lab.row_of("14000"));
    // NoUpdate moves the cursor to 14002 while 14000 stays selected, so the two differ and the
    // test can tell which one the action uses.
    w.list->selectionModel()->setCurrentIndex(w.list_model->index(lab.row_of("14002"), 0), QItemSelectionModel::NoUpdate);
    // Declined first, then confirmed: two prompts but a single logged command show that declining
    // sends nothing.
    lab.set_confirm(false);
    w.menu_ethonly_action();
    lab.set_confirm(true);
    w.menu_ethonly_action();
    ASSERT_EQ(lab.prompts.size(), 2u);
    EXPECT_TRUE(lab.prompts[0].html.contains("Ethernet Only mode"));
    ASSERT_TRUE(wait_until([&] { return lab.count(" addresses ethonly ") == 1; })) << lab.sim.read_log();
    EXPECT_EQ(lab.count(" addresses ethonly 172.16.8.1 255.255.0.0 172.16.8.1 02:5e:a7:00:09:08"), 1);
    // Its answer takes the row out.
    ASSERT_TRUE(wait_until([&] { return lab.row_of("14002") < 0; }));

    // Reboot of A, B without a netmask, C (in list order by Ether MAC): only A is asked.
    ASSERT_TRUE(lab.discover(3));
    // The MACs end in 00, 04 and 08 for serials 14000 to 14002, so sorting puts 14001 in the
    // middle, with one radio on either side of the failing one.
    w.list->sortByColumn(2, Qt::AscendingOrder);
    const int rb = lab.row_of("14001");
    ASSERT_EQ(rb, 1);
    {
      // The radio's record is changed under the list lock; the inner block releases it before the
      // menu actions run on this same thread.
      std::lock_guard<std::mutex> g(radio_list_lock);
      w.list_model->row(rb).radio->details->remove("ip_netmask");
    }
    w.list->selectAll();
    lab.set_confirm(false);
    w.menu_reboot_action();
    lab.set_confirm(true);
    w.menu_reboot_action();
    ASSERT_TRUE(wait_until([&] { return lab.count(" addresses config ") >= 1; }));
    // Leaves time for a wrongly sent second request to reach the log before the exact count.
    QTest::qWait(300);
    EXPECT_EQ(lab.count(" addresses config "), 1) << lab.sim.read_log();
    EXPECT_EQ(lab.count(" addresses config 10.9.0.1 255.255.255.0 10.9.0.254 02:5e:a7:00:09:00"), 1) << lab.sim.read_log();
  }, std::chrono::seconds(90));
}

TEST(DiscoveryPollNetns, UdpPollGoesOnThroughTheNewSocket) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    poll_lab lab;
    ASSERT_TRUE(lab.up(R"({"interfaces": ["vb0"], "udp": {"address": "0.0.0.0", "port": 14402}, "radios": [
        {"serial": 14000, "interface": "vb0", "udp": true, "model": "K41Ed", "monitor": {"name": "udp-mast"}}]})"))
        << lab.error;
    frm_main& w = lab.window();
    QTest::mouseClick(w.use_udp_option, Qt::LeftButton);
    ASSERT_TRUE(lab.discover(1));
    w.list->selectRow(0);
    w.menu_status_action();
    auto* row = static_cast<frm_tracker_status::frm_tracker_data*>(w.status_window->row_at(0));
    ASSERT_TRUE(wait_until([&] { return row->name_label->text() == "udp-mast"; })) << lab.sim.read_log();
    // A new IP reopens the socket; the poll's requests go out through the new one.
    w.ip_field->setText("10.1.0.2");
    QTest::mouseClick(w.discover_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return udp_state.address == 0x0200010au; }));
    const int before = lab.count(" status ");
    // Overwritten so that only an answer arriving after the switch can bring the name back; the
    // request count alone would not prove that replies are still received.
    row->name_label->setText("stale");
    ASSERT_TRUE(wait_until([&] { return lab.count(" status ") >= before + 2 && row->name_label->text() == "udp-mast"; }, 10000))
        << lab.sim.read_log();
  });
}

TEST(DiscoveryPollNetns, RemovingAndClosingDuringAHundredFastPolls) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    poll_lab lab;
    std::ostringstream cfg;
    cfg << R"({"interfaces": ["vb0"], "radios": [)";
    for (int i = 0; i < 100; ++i) cfg << (i ? "," : "") << R"({"serial": )" << 14000 + i << R"(, "interface": "vb0", "model": "K52C"})";
    cfg << "]}";
    ASSERT_TRUE(lab.up(cfg.str())) << lab.error;
    ASSERT_TRUE(lab.discover(100));
    frm_main& w = lab.window();
    w.list->selectAll();
    w.menu_rssi_fast_poll_action();
    ASSERT_EQ(w.rssi_list.size(), 100u);
    // On average three requests per radio, so the polls are well under way when they are removed.
    ASSERT_TRUE(wait_until([&] { return lab.count(" rssi ") >= 300; }, 20000));
    // Removed while answers are on their way.
    w.rssi_window->remove_all();
    EXPECT_EQ(w.rssi_list.size(), 0u);
    EXPECT_EQ(w.rssi_window->row_count(), 0);
    // Runs the event loop with no polls left, so late answers to the removed ones are handled
    // while their rows are gone.
    QTest::qWait(200);
    w.menu_rssi_fast_poll_action();
    // The count includes the first round, so the new polls only have to add the remainder. The
    // window then closes with them still active.
    ASSERT_TRUE(wait_until([&] { return lab.count(" rssi ") >= 600; }, 20000));
    lab.close_window();
  });
}
