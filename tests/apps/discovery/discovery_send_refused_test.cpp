// A request the system refuses to send, and an adapter chosen that cannot capture, say why on the
// status line (and the refusal on the console) instead of leaving the old text.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "controls/eedit.h"
#include "controls/eoption.h"
#include "discovery_netns.h"

using namespace disc_test;

namespace {

const char* const kUnreachable = "Network is unreachable";

}  // namespace

// One adapter up, without an address or a route: none to a broadcast or a unicast address.
TEST(DiscoverySendRefused, UdpDiscoverWithoutARouteSaysWhy) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    config_home home;
    orvane::sim::peer_ns peer;
    ASSERT_TRUE(orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"));
    orvane::adapter_manager_t manager;
    adapter_manager = &manager;
    ASSERT_TRUE(udp_thread_start());
    {
      frm_main w;
      w.show();
      QTest::mouseClick(w.use_udp_option, Qt::LeftButton);
      ASSERT_TRUE(w.use_udp());
      for (const char* address : {"255.255.255.255", "10.9.9.9"}) {
        SCOPED_TRACE(address);
        w.status("before");
        w.ip_field->setText(address);
        testing::internal::CaptureStderr();
        QTest::mouseClick(w.discover_button, Qt::LeftButton);
        const std::string console = testing::internal::GetCapturedStderr();
        const std::string expected = std::string("ERROR: cannot send to ") + address + ":14402: " + kUnreachable;
        EXPECT_EQ(w.status_text(), "Status: " + expected);
        EXPECT_NE(console.find(expected + "\n"), std::string::npos) << console;
        EXPECT_EQ(w.list_model->size(), 0);
      }
    }
    udp_thread_stop();
    adapter_manager = nullptr;
  });
}

namespace {

// One radio over UDP listed in the window, then the route to it taken away.
void radio_listed_then_unreachable(discovery_lab& lab) {
  ASSERT_TRUE(lab.network_up(R"({"interfaces": [], "udp": {"address": "10.1.0.2", "port": 14402},
      "radios": [{"serial": 14200, "udp": true, "ip": "10.1.0.2", "model": "K63An", "mode": "Station"}]})"))
      << lab.error;
  lab.manager = std::make_unique<orvane::adapter_manager_t>();
  adapter_manager = lab.manager.get();
  ASSERT_TRUE(udp_thread_start());
  lab.win = std::make_unique<frm_main>();
  lab.win->show();
  lab.capture_prompts();
  lab.prompt_answer = 0;
  frm_main& w = lab.window();
  QTest::mouseClick(w.use_udp_option, Qt::LeftButton);
  w.ip_field->setText("10.1.0.2");
  QTest::mouseClick(w.discover_button, Qt::LeftButton);
  ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 1; })) << lab.sim.read_log();
  ASSERT_EQ(orvane::sim::run_command({"ip", "link", "set", "va0", "down"}), 0);
}

const std::string kUnreachableRadio = std::string("ERROR: cannot send to 10.1.0.2:14402: ") + kUnreachable;

}  // namespace

// Requests for one radio (Reboot, Apply Changes) after the route to it went away.
TEST(DiscoverySendRefused, RequestsForOneRadioWithoutARouteSayWhy) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    ASSERT_NO_FATAL_FAILURE(radio_listed_then_unreachable(lab));
    frm_main& w = lab.window();
    const std::string expected = "Status: " + kUnreachableRadio;
    w.list->selectRow(0);
    w.status("before");
    w.menu_reboot_action();
    EXPECT_EQ(w.status_text(), expected);
    w.status("before");
    w.list->setCurrentIndex(w.list_model->index(0, 3));
    w.list_model->setData(w.list_model->index(0, 3), QString("10.1.0.77"), Qt::EditRole);
    ASSERT_TRUE(w.apply_button->isEnabled());
    QTest::mouseClick(w.apply_button, Qt::LeftButton);
    EXPECT_EQ(w.status_text(), expected);
  }, std::chrono::seconds(60));
}

// A transfer and a poll for a radio without a route: the refusal on the status line and the
// console, while the transfer goes on resending.
TEST(DiscoverySendRefused, TransferAndPollWithoutARouteSayWhy) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    ASSERT_NO_FATAL_FAILURE(radio_listed_then_unreachable(lab));
    frm_main& w = lab.window();
    const std::string path = (lab.home.dir / "radio.cfg").string();
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(path); });
    w.list->selectRow(0);
    w.status("before");
    testing::internal::CaptureStderr();
    w.menu_config_get_action();
    ASSERT_EQ(w.config_get_list.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return w.status_text() == "Status: " + kUnreachableRadio; })) << w.status_text();
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find(kUnreachableRadio + "\n"), std::string::npos) << console;
    EXPECT_TRUE(w.config_get_list.at(0)->row->running);
    w.config_get_list.at(0)->row->press_cancel();

    w.status("before");
    w.menu_status_action();
    EXPECT_EQ(w.status_text(), "Status: " + kUnreachableRadio);
  }, std::chrono::seconds(60));
}

// An adapter that is down, chosen by name: the status line says so at once, with the fix.
TEST(DiscoverySendRefused, ChoosingADownAdapterSaysSo) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    ASSERT_TRUE(lab.network_up(R"({"interfaces": ["vb0"], "radios": []})")) << lab.error;
    ASSERT_EQ(orvane::sim::run_command({"ip", "link", "set", "va1", "down"}), 0);
    lab.manager = std::make_unique<orvane::adapter_manager_t>();
    adapter_manager = lab.manager.get();
    ASSERT_TRUE(udp_thread_start());
    lab.win = std::make_unique<frm_main>();
    lab.win->show();
    frm_main& w = lab.window();
    QMenu menu;
    w.menu_interface(&menu);
    auto entry = [&menu](const char* name) {
      for (QAction* a : menu.actions())
        if (a->text() == name) return a;
      return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(entry("va0"), nullptr);
    ASSERT_NE(entry("va1"), nullptr);
    const std::string expected =
        std::string("Status: ERROR: cannot capture on va1: That device is not up (") + orvane::NOT_UP_FIX + ")";
    // Chosen at once, while the captures may still be opening: told when they are done.
    w.status("before");
    entry("va1")->trigger();
    ASSERT_TRUE(wait_until([&] { return w.status_text() != "Status: before"; }));
    EXPECT_EQ(w.status_text(), expected);
    // Chosen again later: told at once.
    lab.manager->capture_wait();
    entry("va1")->trigger();
    w.status("before");
    entry("va1")->trigger();
    EXPECT_EQ(w.status_text(), expected);
    // An adapter that captures is no news.
    w.status("before");
    entry("va0")->trigger();
    EXPECT_EQ(w.status_text(), "Status: before");
  }, std::chrono::seconds(60));
}
