// The real discovery window against the radio simulator over veth pairs, all inside namespaces of
// the test: raw and UDP discovery, an address change, interface selection, the UDP socket's reopening.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <sstream>

#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "discovery_netns.h"
#include "link/epacket.h"
#include "shell/prompts.h"

using namespace disc_test;
using orvane::conninfo_t;

namespace {

// Radios on vb0 and vb1 in the peer namespace; one of them also answers over UDP.
std::string lab_config(int per_adapter, const std::string& extra_radios = "") {
  std::ostringstream o;
  o << R"({"interfaces": ["vb0", "vb1"], "udp": {"address": "0.0.0.0", "port": 14402}, "radios": [)";
  for (int i = 0; i < 2 * per_adapter; ++i) {
    const int serial = 14000 + i;
    o << (i ? "," : "") << R"({"serial": )" << serial << R"(, "interface": ")" << (i < per_adapter ? "vb0" : "vb1")
      << R"(", "ip": "10.)" << (i < per_adapter ? 1 : 2) << "." << (i / 200) << "." << (i % 200 + 10)
      << R"(", "model": ")" << (i % 3 == 0 ? "K63An" : i % 3 == 1 ? "K52C" : "") << R"(", "mode": ")"
      << (i % 3 == 2 ? "Master AP Bridge" : "Station") << R"(", "rf_ssid": "s)"
      << i << R"(", "radio_id": "id)" << i << R"(", "version": "v)" << i << "\""
      << (i == 0 ? R"(, "udp": true, "config_silence": 30)" : "") << (i == 1 ? R"(, "config_denied": true)" : "")
      << "}";
  }
  o << extra_radios << "]}";
  return o.str();
}

int row_of_serial(frm_main& w, const std::string& serial_suffix) {
  for (int r = 0; r < w.list_model->size(); ++r) {
    const std::string& s = w.list_model->row(r).cells[0];
    if (s.size() >= serial_suffix.size() && s.compare(s.size() - serial_suffix.size(), serial_suffix.size(), serial_suffix) == 0)
      return r;
  }
  return -1;
}

}  // namespace

TEST(DiscoveryNetns, DiscoverRawApplyAnAddressAndDenied) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    std::vector<std::string> prompts;
    orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& rq) {
      prompts.push_back(rq.html.toStdString());
      return 0;
    });
    discovery_lab lab;
    ASSERT_TRUE(lab.up(lab_config(150))) << lab.error;
    frm_main& w = lab.window();
    ASSERT_EQ(interface_list.size(), 2u);
    QTest::mouseClick(w.discover_button, Qt::LeftButton);  // goes out once the captures are open
    EXPECT_TRUE(wait_until([&] { return w.status_text() == "Status: Sending Discovery request."; })) << w.status_text();
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 300; }, 30000)) << w.list_model->size();
    EXPECT_EQ(w.count_value->GetText(), "300");
    // Both adapters asked once; no reply twice.
    const std::string log = lab.sim.read_log();
    EXPECT_NE(log.find(" raw vb0 02:00:00:00:00:01 bc "), std::string::npos) << log;
    EXPECT_NE(log.find(" raw vb1 02:00:00:00:00:02 bc "), std::string::npos) << log;
    const int r0 = row_of_serial(w, "14000");
    ASSERT_GE(r0, 0);
    EXPECT_EQ(w.list_model->row(r0).cells[2], "02:5E:A7:00:09:00");
    EXPECT_EQ(w.list_model->row(r0).cells[6], "s0");
    EXPECT_EQ(w.list_model->row(r0).cells[7], "Station");
    // An empty model and the older mode name.
    const int r2 = row_of_serial(w, "14002");
    ASSERT_GE(r2, 0);
    EXPECT_EQ(w.list_model->row(r2).cells[0], "U-14002");
    EXPECT_EQ(w.list_model->row(r2).cells[7], "Master Bridge");

    // A new address for radio 14000: one "config" with the three cells; its answer takes the row out.
    w.list->setCurrentIndex(w.list_model->index(r0, 3));
    w.list_model->setData(w.list_model->index(r0, 3), QString("10.1.0.99"), Qt::EditRole);
    w.list_model->setData(w.list_model->index(r0, 5), QString("10.1.0.254"), Qt::EditRole);
    ASSERT_TRUE(w.apply_button->isEnabled());
    QTest::mouseClick(w.apply_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return row_of_serial(w, "14000") < 0; })) << lab.sim.read_log();
    EXPECT_EQ(w.status_text(), "radio_key: 02:5e:a7:00:09:00,0.0.0.0 is re-booting");
    EXPECT_FALSE(w.apply_button->isEnabled());
    EXPECT_EQ(lab.count(" addresses config "), 1) << lab.sim.read_log();
    EXPECT_EQ(lab.count(" addresses config 10.1.0.99 255.255.255.0 10.1.0.254 02:5e:a7:00:09:00"), 1);
    EXPECT_EQ(w.count_value->GetText(), "299");

    // Radio 14001 refuses: the box, and its row stays.
    const int r1 = row_of_serial(w, "14001");
    ASSERT_GE(r1, 0);
    w.list->setCurrentIndex(w.list_model->index(r1, 4));
    w.list_model->setData(w.list_model->index(r1, 4), QString("255.255.0.0"), Qt::EditRole);
    QTest::mouseClick(w.apply_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !prompts.empty(); }));
    EXPECT_NE(prompts[0].find("02:5e:a7:00:09:04,0.0.0.0"), std::string::npos);
    EXPECT_GE(row_of_serial(w, "14001"), 0);
    orvane::shell::set_prompt_handler({});
  }, std::chrono::seconds(90));
}

TEST(DiscoveryNetns, DiscoverOverUdpAndTheOwnBroadcastIsDropped) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    ASSERT_TRUE(lab.up(lab_config(2))) << lab.error;
    frm_main& w = lab.window();
    QTest::mouseClick(w.use_udp_option, Qt::LeftButton);
    ASSERT_TRUE(w.use_udp());
    QTest::mouseClick(w.discover_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 1; })) << lab.sim.read_log();
    const auto& cells = w.list_model->row(0).cells;
    EXPECT_EQ(cells[2], "00:00:00:00:00:00");
    EXPECT_EQ(cells[1], "00:00:00:00:00:02");
    EXPECT_EQ(cells[3], "10.1.0.10");
    EXPECT_EQ(w.list_model->row(0).radio->details->get_key_id(), "00:00:00:00:00:00,10.1.0.2");
    EXPECT_EQ(lab.count(" udp "), 1);  // one broadcast only, also with two adapters

    // Raw answers are ignored while the socket is active.
    lab.raw_discover("va0");
    ASSERT_TRUE(wait_until([&] { return lab.count(" raw vb0 ") >= 1; }));
    QTest::qWait(300);
    EXPECT_EQ(w.list_model->size(), 1);

    // A record heard on the old socket sends through the new one after the IP field changed.
    const conninfo_t heard = w.list_model->row(0).radio->details->conninfo();
    w.ip_field->setText("10.1.0.2");
    QTest::mouseClick(w.discover_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return lab.count(" udp ") >= 2; }));
    EXPECT_EQ(udp_state.address, 0x0200010au);
    orvane::epacket_ptr p(orvane::epacket_status(nullptr));
    ASSERT_EQ(udp_send_to_radio(heard, p->data, p->length), 0);
    ASSERT_TRUE(wait_until([&] { return lab.count(" status ") == 1; })) << lab.sim.read_log();

    // Switching UDP off closes the socket and empties the list.
    QTest::mouseClick(w.use_udp_option, Qt::LeftButton);
    EXPECT_EQ(udp_state.sock, -1);
    EXPECT_EQ(w.list_model->size(), 0);
    EXPECT_EQ(udp_send_to_radio(heard, p->data, p->length), -1);
  });
}

TEST(DiscoveryNetns, OneSelectedInterfaceDropsTheOthersReplies) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    ASSERT_TRUE(lab.up(lab_config(3))) << lab.error;
    frm_main& w = lab.window();
    QMenu menu;
    w.menu_interface(&menu);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    for (QAction* a : menu.actions())
      if (a->text() == "va0") a->trigger();
    EXPECT_FALSE(all_interfaces);
    QTest::mouseClick(w.discover_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 3; }));
    EXPECT_EQ(lab.count(" raw vb1 "), 0);
    // Answers that come in on va1 are dropped.
    lab.raw_discover("va1");
    ASSERT_TRUE(wait_until([&] { return lab.count(" raw vb1 ") >= 1; }));
    QTest::qWait(300);
    EXPECT_EQ(w.list_model->size(), 3);
    // The selection is stored by the adapter's name.
    lab.close_window();
    EXPECT_EQ(frm_main::settings.interfaces.size(), 1u);
    EXPECT_EQ(frm_main::settings.interfaces.count("va0"), 1u);
    // The next start selects it again.
    lab.win = std::make_unique<frm_main>();
    ASSERT_EQ(interface_list.size(), 2u);
    EXPECT_FALSE(all_interfaces);
    int selected = 0;
    for (const auto& e : interface_list) selected += e->selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
  });
}

TEST(DiscoveryNetns, ClosingDuringAFloodOfAnswersNeitherHangsNorCrashes) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    std::string cfg = lab_config(100);
    cfg.insert(1, R"("repeat": 30, )");
    ASSERT_TRUE(lab.up(cfg)) << lab.error;
    frm_main& w = lab.window();
    QTest::mouseClick(w.discover_button, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() >= 20; }, 30000));
    lab.close_window();
    EXPECT_EQ(main_window.load(), nullptr);
  }, std::chrono::seconds(90));
}
