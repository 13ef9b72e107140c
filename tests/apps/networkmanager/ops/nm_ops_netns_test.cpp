// Monitoring against simulated radios over veth pairs inside the test's namespaces: the poll's
// peer-list request reaches the radios, and the lists of every kind come back into the radios of
// the open editor only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>

#include "../nm_gui.h"
#include "../nm_test_util.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "sim/netns_harness.h"
#include "sim/transfer_lab.h"
#include "../nm_net_fixture.h"
#include "controls/estatusbar.h"

#include <fstream>

namespace {

using namespace std::chrono_literals;
using orvane::sim::peer_ns;
using orvane::sim::simulator;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 8000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(5);
  }
  return true;
}

const char* RADIOS = R"({
  "interfaces": ["vb0"],
  "radios": [
    {"serial": 14000, "serial_text": "TVN-14000", "interface": "vb0", "model": "K63An", "rf_ssid": "north",
     "mode": "AP_BRIDGE",
     "peer_lists": [
       {"type": 1, "records": [{"mac": "02:5e:a7:00:00:01", "rssi": 200, "rate": 650}]},
       {"type": 2, "records": [{"mac": "02:5e:a7:00:00:02", "rssi": 201, "rate": 540},
                               {"mac": "02:5e:a7:00:00:03", "rssi": 202, "rate": 540}]},
       {"type": 4, "records": [{"mac": "02:5e:a7:00:00:04", "flags": 1}]},
       {"type": 6, "records": [{"mac": "02:5e:a7:00:00:06"}]}]},
    {"serial": 14001, "serial_text": "TVN-14001", "interface": "vb0", "model": "K63An", "rf_ssid": "south",
     "mode": "AP_BRIDGE",
     "peer_lists": [{"type": 1, "records": [{"mac": "02:5e:a7:00:00:09"}]}]}
  ]
})";

TEST(OpsNetns, MonitoringStoresEveryKindInTheOpenEditorOnly) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    peer_ns peer;
    simulator sim;
    std::string error;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"));
    ASSERT_TRUE(sim.start(&peer, RADIOS, &error)) << error;
    nm_test::gui g;
    nm_test::config_home home;
    orvane::adapter_manager_t manager;
    nm_test::main_window w(&manager, orvane::adapter_filter);
    auto listed = [&] {
      size_t n = 0;
      for (network_data* r : w->rows()) n += r->editor->radio_index.size();
      return n;
    };
    w->discover_action();
    ASSERT_TRUE(wait_until([&] { return listed() >= 2; })) << listed();
    QTest::qWait(100);
    ASSERT_EQ(w->rows().size(), 2u);
    frm_network* north = nullptr;
    frm_network* south = nullptr;
    for (network_data* r : w->rows()) {
      radio_t* radio = r->editor->radio_index.at(0).radio;
      (radio->details->get_serial() == "TVN-14000" ? north : south) = r->editor.get();
    }
    ASSERT_TRUE(north && south);
    radio_t* n0 = north->radio_index[0].radio;
    radio_t* s0 = south->radio_index[0].radio;
    north->mark_open(false);
    // The tick that the Monitoring menu arms: one broadcast peer-list request.
    int polls = 0;
    north->monitor_interval_ms = 60000;
    auto send = north->when_send;
    north->when_send = [&, send](orvane::conninfo_t* c, orvane::epacket* p) {
      if (p && p->data[orvane::EPACKET_CMD_OFFSET] == orvane::OP_PEERS) ++polls;
      send(c, p);
    };
    north->monitoring_toggle();
    ASSERT_TRUE(north->monitoring);
    ASSERT_TRUE(wait_until([&] {
      return n0->peerinfo_kind1.size() == 1 && n0->peerinfo_kind2.size() == 2 && n0->peerinfo_kind4.size() == 1 &&
             n0->peerinfo_kind6.size() == 1;
    }));
    EXPECT_EQ(n0->peerinfo_kind2[0].rate, 540);
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(s0->peerinfo_kind1.empty());  // its editor is not open
    north->monitoring_toggle();
    EXPECT_FALSE(north->monitoring);
    EXPECT_TRUE(n0->peerinfo_kind1.empty() && n0->peerinfo_kind2.empty() && n0->peerinfo_kind4.empty() &&
                n0->peerinfo_kind6.empty());
    sim.stop();
  });
}

// Two radios of one model updated one after the other against the transfer simulator. The answers
// are handed to the batch's transfers here as the editor's answer handler does.
TEST(OpsNetns, FirmwareOfTwoRadiosReachesTheSimulatorThenTheRebootWait) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        // Second round: the first radio's model text does not fit the init request, so its transfer
        // fails at the start and the batch goes on with the second radio.
        for (bool first_fails : {false, true}) {
          SCOPED_TRACE(first_fails);
          orvane::sim::lab l;
          const std::string dir = l.sim.dir;
          ASSERT_EQ(l.up(false, R"({"store_dir": ")" + dir + R"(", "config_file": ")" + dir +
                                    R"(/config.bin", "gzip": false, "served_file": ")" + dir + R"(/served.bin"})"),
                    "");
          nm_test::gui g;
          nm_test::net n;
          radio_t* a = n.add(15001);
          radio_t* b = n.add(15002);
          for (radio_t* r : {a, b}) {
            r->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
            r->details->set_conninfo(&l.conn);
          }
          if (first_fails) a->details->set(RD_MODEL_RAW, std::string(300, 'x'));
          std::string image(3000, '\0');
          for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
          const std::string path = dir + "/talvren-fw.img";
          std::ofstream(path, std::ios::binary) << image;
          l.offer([&](const orvane::conninfo_t& c, const uint8_t* p, uint32_t len) {
            std::lock_guard<std::mutex> hold(n.e.swupdate_lock);
            for (orvane::discover_put_swupdate* t : n.e.swupdate_transfers)
              if (t->active && t->matches(c)) return t->reply(c, p, len);
            return false;
          });
          n.e._network_swupdates_add({a, b}, false, path);
          EXPECT_TRUE(wait_until([&] { return n.e.busy_kind == 3; }));
          ASSERT_TRUE(wait_until([&] { return n.e.reboot_radios.size() == 2; }, 60000ms)) << n.e.reboot_radios.size();
          l.offer(nullptr);
          EXPECT_EQ(a->flags & (RS_SOFTWARE_UPDATE_SUCCESS | RS_SOFTWARE_UPDATE_FAILED | RS_REBOOTING),
                    (first_fails ? RS_SOFTWARE_UPDATE_FAILED : RS_SOFTWARE_UPDATE_SUCCESS) | RS_REBOOTING);
          EXPECT_EQ(b->flags & (RS_SOFTWARE_UPDATE_SUCCESS | RS_SOFTWARE_UPDATE_FAILED | RS_REBOOTING),
                    RS_SOFTWARE_UPDATE_SUCCESS | RS_REBOOTING);
          EXPECT_EQ(n.e.reboot_radios, (std::vector<radio_t*>{a, b}));
          EXPECT_EQ(n.e.progress_swupdate.text, "Updating Radio(s) (2 of 2)");
          EXPECT_EQ(l.sim.file("update.bin"), image);
          EXPECT_EQ(l.sim.file("model.txt"), b->details->get(RD_MODEL_RAW));
          if (first_fails) {
            EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(), "Status: ERROR: Alloc (1)");
          }
        }
      },
      std::chrono::seconds(170));
}

// Cancel of the batch's box while the first radio's update waits for its init answer.
TEST(OpsNetns, FirmwareCancelHandsTheRadiosToTheRebootWait) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        orvane::sim::lab l;
        const std::string dir = l.sim.dir;
        ASSERT_EQ(l.up(false, R"({"store_dir": ")" + dir + R"(", "delay_ms": {"0x08": 3000}})"), "");
        nm_test::gui g;
        nm_test::net n;
        radio_t* a = n.add(15001);
        a->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
        a->details->set_conninfo(&l.conn);
        const std::string path = dir + "/k63a-fw.img";
        std::ofstream(path, std::ios::binary) << std::string(2000, 'i');
        l.offer([&](const orvane::conninfo_t& c, const uint8_t* p, uint32_t len) {
          std::lock_guard<std::mutex> hold(n.e.swupdate_lock);
          for (orvane::discover_put_swupdate* t : n.e.swupdate_transfers)
            if (t->active && t->matches(c)) return t->reply(c, p, len);
          return false;
        });
        n.e._network_swupdates_add({a}, false, path);
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_SOFTWARE_UPDATE) != 0; }));
        n.e.cancel_swupdates();
        l.offer(nullptr);
        EXPECT_TRUE(n.e.swupdate_transfers.empty());
        EXPECT_EQ(n.e.reboot_radios, std::vector<radio_t*>{a});
        EXPECT_TRUE(a->flags & RS_REBOOTING);
        // The cancelled callback marks the radio failed.
        EXPECT_TRUE(wait_until([&] { return (a->flags & RS_SOFTWARE_UPDATE_FAILED) != 0; }));
        EXPECT_EQ(l.sim.file("update.bin"), "");
      },
      std::chrono::seconds(170));
}

}  // namespace
