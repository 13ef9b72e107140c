// Simulated radios over veth pairs inside the test's namespaces, the program's main window on our
// side with the real adapter manager: every answer reaches the editor through the window's frame
// dispatch. Monitoring: the poll's peer-list request reaches the radios, and the lists of every
// kind come back into the radios of the open editor only. Firmware: two radios updated one after
// the other through the reboot wait, then monitored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "fw_lab.h"
#include "../nm_gui.h"
#include "../nm_net_fixture.h"
#include "../nm_test_util.h"
#include "controls/estatusbar.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "shell/prompts.h"
#include "sim/netns_harness.h"

namespace {

using namespace std::chrono_literals;
using nm_test::wait_until;
using orvane::sim::peer_ns;
using orvane::sim::simulator;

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
    ASSERT_TRUE(orvane::sim::add_veth(peer, orvane::sim::unique_name("va"), "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"));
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


// ---------------------------------------------------------------- firmware through the dispatch

constexpr uint32_t kUpdate = RS_SOFTWARE_UPDATE | RS_SOFTWARE_UPDATE_SUCCESS | RS_SOFTWARE_UPDATE_FAILED;

// Two linked radios of one model: their settings fetched on open, the firmware item with one
// image for both (one selector), each radio's update answered through the window's dispatch, the
// reboot wait, then monitoring: both radios' peer lists arrive through the dispatch too. Second
// round: the first radio refuses the update's init, and the batch goes on with the second.
TEST(OpsNetns, FirmwareOfTwoRadiosThroughTheDispatchThenTheirPeerListsAreMonitored) {
  ORVANE_REQUIRE_NETNS();
  // Each round in namespaces of its own: a veth pair of the round before may still be on its way out.
  for (bool first_fails : {false, true}) {
    SCOPED_TRACE(first_fails);
    orvane::sim::run_isolated(
        [first_fails] {
          nm_test::gui g;
          nm_batch::lab l;
          // A radio that took its image restarts: it answers no discovery for a while.
          const std::string restart = R"("reboot_silence_ms": 800)";
          // The refusal comes a moment late, so the first radio's progress text is up long enough to be seen.
          const std::string first =
              first_fails ? restart + R"(, "result": {"0x08": 3}, "delay_ms": {"0x08": 300})" : restart;
          ASSERT_EQ(nm_ops::fw_up(l, {{14300, {14301}, first, nm_ops::peer_lists_of(14301, 61)},
                                      {14301, {14300}, restart, nm_ops::peer_lists_of(14300, 57)}}),
                    "");
          frm_network* e = l.editor();
          radio_t* a = l.radio(14300);
          radio_t* b = l.radio(14301);
          ASSERT_TRUE(a && b);
          nm_ops::open_and_fetch(l, {a, b});
          ASSERT_EQ(e->peerlinks.size(), 1u);

          const std::string image = nm_ops::image_of(5000), path = l.dir + "/k63a-fw.img";
          nm_batch::file_put(path, image);
          int asked = 0;
          orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
            ++asked;
            EXPECT_EQ(r.title, "Open Update Image");
            return QString::fromStdString(path);
          });
          l.select({a, b});
          e->menu_firmware_update_selected_radios_action();
          std::vector<std::string> texts;
          ASSERT_TRUE(nm_batch::texts_until([&] { return e->progress_swupdate.text; },
                                            [&] { return e->busy_kind == 7; }, texts, 60s));
          orvane::shell::set_file_handler({});
          EXPECT_EQ(asked, 1);
          ASSERT_FALSE(texts.empty());
          EXPECT_EQ(texts.front(), "Updating Radio(s) (1 of 2)");
          EXPECT_NE(std::find(texts.begin(), texts.end(), "Updating Radio(s) (2 of 2)"), texts.end());
          EXPECT_EQ(e->reboot_radios, (std::vector<radio_t*>{a, b}));
          EXPECT_EQ(a->flags & (kUpdate | RS_REBOOTING),
                    (first_fails ? RS_SOFTWARE_UPDATE_FAILED : RS_SOFTWARE_UPDATE_SUCCESS) | RS_REBOOTING);
          EXPECT_EQ(b->flags & (kUpdate | RS_REBOOTING), RS_SOFTWARE_UPDATE_SUCCESS | RS_REBOOTING);
          // The reboot wait ends when both answered a discovery again; an answer after a restart
          // takes the success mark away, a failure stays.
          std::vector<std::string> waits;
          ASSERT_TRUE(nm_batch::texts_until([&] { return e->box_rebooting.text; },
                                            [&] { return e->busy_kind == 0 && e->reboot_radios.empty(); }, waits, 30s));
          ASSERT_FALSE(waits.empty());
          EXPECT_EQ(waits.front(), "Rebooting Radio(s) (0 of 2)");
          const std::string log = nm_batch::file_text(l.dir + "/requests.log");
          EXPECT_NE(log.find("rebooting 14301"), std::string::npos);
          EXPECT_EQ(log.find("rebooting 14300") != std::string::npos, !first_fails);
          EXPECT_EQ(a->flags & (RS_SOFTWARE_UPDATE_FAILED | RS_REBOOTING),
                    first_fails ? RS_SOFTWARE_UPDATE_FAILED : 0u);
          EXPECT_EQ(b->flags & (RS_SOFTWARE_UPDATE_FAILED | RS_REBOOTING), 0u);
          EXPECT_EQ(nm_batch::file_text(l.radio_dir(14300) + "/update.bin"), first_fails ? "" : image);
          EXPECT_EQ(nm_batch::file_text(l.radio_dir(14301) + "/update.bin"), image);
          EXPECT_EQ(nm_batch::file_text(l.radio_dir(14301) + "/model.txt"), b->details->get(RD_MODEL_RAW));
          if (first_fails) {
            EXPECT_EQ(l.status(), "Status: ERROR: Protocol (2)");
          }
          // Nothing of the batch is left to keep the editor from being edited.
          EXPECT_TRUE(e->swupdate_transfers.empty());
          EXPECT_FALSE(e->_editing_is_locked(0, false));

          e->monitor_interval_ms = 60000;
          e->menu_toggler_monitor_action();
          ASSERT_TRUE(wait_until([&] {
            for (radio_t* r : {a, b})
              if (r->peerinfo_kind1.size() != 1 || r->peerinfo_kind2.size() != 2 || r->peerinfo_kind4.size() != 1 ||
                  r->peerinfo_kind6.size() != 1)
                return false;
            return true;
          }));
          EXPECT_TRUE(e->monitoring);
          EXPECT_EQ(a->peerinfo_kind4[0].rssi, 61);
          EXPECT_EQ(b->peerinfo_kind4[0].rssi, 57);
          if (!first_fails) {
            e->resize(700, 420);
            e->show();
            QTest::qWait(50);
            EXPECT_TRUE(e->grab().save("/tmp/nm_ops_netns_monitored.png"));
            e->hide();
          }
          e->menu_toggler_monitor_action();
          ASSERT_TRUE(wait_until([&] { return !e->monitoring; }));
          EXPECT_TRUE(a->peerinfo_kind1.empty() && b->peerinfo_kind1.empty());
          l.w.reset();
          l.sim.stop();
        },
        std::chrono::seconds(85));
  }
}

// Cancel of the batch's box while the first radio's update waits for its init answer: the radio
// goes to the reboot wait marked failed, and nothing of the image reached it.
TEST(OpsNetns, FirmwareCancelHandsTheRadiosToTheRebootWait) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        nm_test::gui g;
        nm_batch::lab l;
        ASSERT_EQ(nm_ops::fw_up(l, {{14310, {}, R"("delay_ms": {"0x08": 3000})"}}), "");
        frm_network* e = l.editor();
        radio_t* a = l.radio(14310);
        nm_ops::open_and_fetch(l, {a});
        const std::string path = l.dir + "/k63a-fw.img";
        nm_batch::file_put(path, nm_ops::image_of(2000));
        e->_network_swupdates_add({a}, false, path);
        ASSERT_TRUE(wait_until([&] { return (a->flags & RS_SOFTWARE_UPDATE) != 0; }));
        e->editing_run("test", -1, [e] { e->cancel_swupdates(); });
        EXPECT_TRUE(e->swupdate_transfers.empty());
        EXPECT_EQ(e->reboot_radios, std::vector<radio_t*>{a});
        EXPECT_TRUE(a->flags & RS_REBOOTING);
        EXPECT_TRUE(wait_until([&] { return (a->flags & RS_SOFTWARE_UPDATE_FAILED) != 0; }));
        ASSERT_TRUE(wait_until([&] { return e->busy_kind == 0; }, 30s));
        // The radio was told to drop the update; its late init answer finds no transfer.
        EXPECT_TRUE(wait_until(
            [&] { return nm_batch::file_text(l.radio_dir(14310) + "/digest_0c.txt") == std::string(32, 'f'); }, 10s));
        EXPECT_EQ(nm_batch::file_text(l.radio_dir(14310) + "/update.bin"), "");
        EXPECT_TRUE(a->flags & RS_SOFTWARE_UPDATE_FAILED);
        l.w.reset();
        l.sim.stop();
      },
      std::chrono::seconds(170));
}

}  // namespace
