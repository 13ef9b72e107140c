// In UDP mode a request for one radio reaches that radio alone, at the address it answered from,
// while the IP field names the subnet's broadcast address; Discover goes to the field's address.
// Three radios, each a simulator of its own on an address of its own.
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "controls/eedit.h"
#include "controls/eoption.h"
#include "discovery_netns.h"
#include "frm_ip_access_list.h"

using namespace disc_test;

namespace {

// The index into this array is shared: sims[i] runs at kAddresses[i], and action_case::target
// picks from both.
const std::array<const char*, 3> kAddresses = {"10.1.0.11", "10.1.0.12", "10.1.0.13"};

// Owns the three simulators, which must live as long as their logs are read.
struct radio_sims {
  std::array<std::unique_ptr<orvane::sim::simulator>, 3> sims;

  // Needs a lab that is already up, since each address is added to the peer's vb0 before the
  // simulator there can bind to it. It stops at the first failure.
  bool start(discovery_lab& lab) {
    for (size_t i = 0; i < sims.size(); ++i) {
      const std::string a = kAddresses[i];
      if (lab.peer.run({"ip", "addr", "add", a + "/24", "dev", "vb0"}) != 0) return false;
      sims[i] = std::make_unique<orvane::sim::simulator>();
      const std::string cfg = R"({"interfaces": [], "udp": {"address": ")" + a + R"(", "port": 14402}, "radios": [)" +
                              R"({"serial": )" + std::to_string(14100 + i) + R"(, "udp": true, "ip": ")" + a +
                              R"(", "model": "K63An", "mode": "Station"}]})";
      if (!sims[i]->start(&lab.peer, cfg, &lab.error)) return false;
    }
    return true;
  }
  // Counts over the whole log from its start, so callers take a count before an action and compare
  // it with the count after.
  int count(size_t i, const std::string& text) const {
    const std::string log = sims[i]->read_log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

// A radio heard over UDP has no MAC, so its key is the zero MAC, a comma and the address it
// answered from. Returns -1 when no row has that key.
int row_of_address(frm_main& w, const std::string& address) {
  for (int r = 0; r < w.list_model->size(); ++r)
    if (w.list_model->row(r).radio->details->get_key_id() == "00:00:00:00:00:00," + address) return r;
  return -1;
}

struct action_case {
  const char* name;
  size_t target;
  const char* logged;  // what the chosen radio's simulator logs for the request
  std::function<void(frm_main&, int row)> run;
};

}  // namespace

TEST(DiscoveryUdpNetns, ARequestForOneRadioGoesToThatRadioOnly) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    discovery_lab lab;
    ASSERT_TRUE(lab.up(R"({"interfaces": ["vb0"], "radios": []})")) << lab.error;
    lab.capture_prompts();
    lab.prompt_answer = 0;
    radio_sims radios;
    ASSERT_TRUE(radios.start(lab)) << lab.error;
    frm_main& w = lab.window();
    QTest::mouseClick(w.use_udp_option, Qt::LeftButton);
    ASSERT_TRUE(w.use_udp());

    const action_case cases[] = {
        {"Apply Changes", 1, " addresses config 10.1.0.77 ",
         [](frm_main& win, int row) {
           win.list->setCurrentIndex(win.list_model->index(row, 3));
           win.list_model->setData(win.list_model->index(row, 3), QString("10.1.0.77"), Qt::EditRole);
           ASSERT_TRUE(win.apply_button->isEnabled());
           QTest::mouseClick(win.apply_button, Qt::LeftButton);
         }},
        {"Reboot", 2, " addresses config 10.1.0.13 ",
         [](frm_main& win, int row) {
           win.list->selectRow(row);
           win.menu_reboot_action();
         }},
        {"Ethernet Only", 0, " addresses ethonly 10.1.0.11 ",
         [](frm_main& win, int row) {
           win.list->selectRow(row);
           win.menu_ethonly_action();
         }},
        {"Whitelist", 1, " set_ip 10.0.0.1 ",
         [](frm_main& win, int row) {
           win.list->selectRow(row);
           // The hook fills in the dialog and accepts it, so it has to be set before the menu
           // action opens the dialog.
           win.ip_access_list_hook = [](frm_ip_access_list& d) {
             d.ip_edit->setText("10.0.0.1");
             d.ok_button->click();
           };
           win.menu_ip_access_list_action();
         }},
    };
    for (const action_case& c : cases) {
      SCOPED_TRACE(c.name);
      // Each radio is found through the field naming its own address: Discover goes there only.
      w.clear_list();
      for (size_t i = 0; i < kAddresses.size(); ++i) {
        const int before = radios.count(i, " bc ");
        w.ip_field->setText(kAddresses[i]);
        QTest::mouseClick(w.discover_button, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return row_of_address(w, kAddresses[i]) >= 0; })) << radios.sims[i]->read_log();
        EXPECT_EQ(radios.count(i, " bc "), before + 1);
      }
      ASSERT_EQ(w.list_model->size(), 3);
      // From here the field names no single radio, so a request that used it instead of the row's
      // address would not go to the target alone.
      w.ip_field->setText("10.1.0.255");
      std::array<int, 3> before{};
      // Logs carry over from case to case, so the check is on growth: exactly one more for the
      // target, none for the others.
      for (size_t i = 0; i < 3; ++i) before[i] = radios.count(i, c.logged);
      const int row = row_of_address(w, kAddresses[c.target]);
      ASSERT_GE(row, 0);
      c.run(w, row);
      ASSERT_TRUE(wait_until([&] { return radios.count(c.target, c.logged) == before[c.target] + 1; }))
          << radios.sims[c.target]->read_log();
      // The other two heard nothing of it, and kept their rows.
      for (size_t i = 0; i < 3; ++i) {
        if (i == c.target) continue;
        EXPECT_EQ(radios.count(i, c.logged), before[i]) << radios.sims[i]->read_log();
        EXPECT_GE(row_of_address(w, kAddresses[i]), 0);
      }
      w.ip_access_list_hook = nullptr;
    }
  }, std::chrono::seconds(120));
}
