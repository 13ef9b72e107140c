// The network manager against simulated radios over veth pairs, all inside namespaces of the
// test; and the program itself started twice. Each body makes its QApplication after the fork.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "cfgdb/schema_resources.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "nm_gui.h"
#include "nm_test_util.h"
#include "shell/settings.h"
#include "sim/netns_harness.h"

namespace {

using namespace std::chrono_literals;
using orvane::sim::peer_ns;
using orvane::sim::simulator;

// Drives the main window's discovery over two veth pairs and looks at it from both ends: the rows
// and editors the window builds, and the simulator's log of the frames that reached it. in_lab
// makes one lab per test inside the isolated namespaces, brings it up and hands it to the body,
// which opens its own main_window on the lab's adapter manager. Waits for a first result are
// followed by a short fixed pause, so that late or unwanted answers still reach the final counts.
// The last test needs no lab and starts the built program as child processes.
const char* LOCAL0 = "02:00:00:00:00:01";
// Fixed MACs for the test's own veth ends, so that a log line can be tied to the adapter that sent
// the request: LOCAL0 faces vb0 and LOCAL1 faces vb1.
const char* LOCAL1 = "02:00:00:00:00:02";

using nm_test::gui;

using nm_test::wait_until;

// Moves on by one character after a hit, not by the length of part, so overlapping matches count
// too: "aa" is in "aaa" twice. The parts searched for here begin and end with a space, which keeps
// " 0x01 " from matching inside a longer word.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = 0; (p = text.find(part, p)) != std::string::npos; ++p) ++n;
  return n;
}

// Four radios, but the tests expect two rows with three radios: 14000 and 14001 share "north"
// behind vb0, 14002 is alone on "south" behind vb1, and the K52C must appear in no row.
const char* RADIOS = R"({
  "interfaces": ["vb0", "vb1"],
  "radios": [
    {"serial": 14000, "serial_text": "TVN-14000", "interface": "vb0", "model": "K63An", "rf_ssid": "north",
     "mode": "AP_BRIDGE"},
    {"serial": 14001, "serial_text": "TVN-14001", "interface": "vb0", "model": "K63An", "rf_ssid": "north",
     "mode": "STA_BRIDGE"},
    {"serial": 14002, "serial_text": "TVN-14002", "interface": "vb1", "model": "K63An", "rf_ssid": "south",
     "mode": "AP_ROUTE"},
    {"serial": 14003, "interface": "vb1", "model": "K52C", "rf_ssid": "k52-net"}
  ]
})";

// The radios' namespace with the simulator, and our side: the GUI, a settings folder and the
// adapter manager over the two veth ends.
struct lab {
  // Members are destroyed from the last to the first, so the manager goes before the GUI, and the
  // simulator before the peer namespace it was started with.
  peer_ns peer;
  simulator sim;
  std::string error;
  gui g;
  nm_test::config_home home;
  orvane::adapter_manager_t manager;
  // Named in order, so the adapter list keeps dev0 before dev1.
  const std::string dev0 = orvane::sim::unique_name("va"), dev1 = orvane::sim::unique_name("va");
  // The order matters: the pairs need the peer namespace, and the simulator needs vb0 and vb1,
  // which RADIOS names as its interfaces. The first step that fails ends the setup, and error then
  // says which one it was.
  bool up() {
    // The comma sets error first and then gives false as the value returned.
    if (!peer.ok()) return (error = "peer namespace", false);
    if (!orvane::sim::add_veth(peer, dev0, LOCAL0, "vb0", "02:00:00:00:01:01") ||
        !orvane::sim::add_veth(peer, dev1, LOCAL1, "vb1", "02:00:00:00:01:02"))
      return (error = "veth pairs", false);
    return sim.start(&peer, RADIOS, &error);
  }
};

std::vector<std::string> row_keys(frm_main& w) {
  std::vector<std::string> keys;
  for (network_data* r : w.rows()) keys.push_back(r->key);
  return keys;
}

// The expected key comes from network_key on details made for the test, so no copy of the key's
// text format is kept here. The model is fixed to K63An, which fits the three radios that are to
// be listed.
std::string key_of(const std::string& ssid) { return nm_test::details_of("K63An", ssid).network_key(); }

// Runs body in the test's namespaces once the radios are up and both adapters are listed.
void in_lab(const std::function<void(lab&)>& body) {
  // The lab is made inside this body because its GUI and adapters must belong to the forked
  // process and its namespaces.
  orvane::sim::run_isolated([&] {
    lab l;
    // A failed ASSERT returns from this lambda only, which is enough to keep body from running on
    // a half-built lab.
    ASSERT_TRUE(l.up()) << l.error;
    {
      // A manager of its own does this check, so l.manager reaches the body without having been
      // refreshed here. Exactly two adapters must pass the filter, since the tests use the choices
      // by index 0 and 1.
      orvane::adapter_manager_t probe;
      probe.refresh(orvane::adapter_filter);
      ASSERT_EQ(probe.get_devs().size(), 2u);
    }
    body(l);
  });
}

TEST(NetworkManagerNetns, DiscoverNetworksListsOneRowPerNetworkKey) {
  ORVANE_REQUIRE_NETNS();
  in_lab([](lab& l) {
    {
      nm_test::main_window w(&l.manager, orvane::adapter_filter);
      EXPECT_TRUE(iface_all.load());
      w->discover_action();  // goes out once the captures are open
      EXPECT_TRUE(wait_until([&] { return w->status_bar->label.GetText() == "Status: Sending Discovery request."; }))
          << w->status_bar->label.GetText().toStdString();
      ASSERT_TRUE(wait_until([&] { return w->rows().size() >= 2; })) << w->rows().size();
      QTest::qWait(200);  // the second "north" radio and the K52 answered too
      std::vector<std::string> keys = row_keys(*w.win);
      // Either network may answer first, so the keys are sorted before they are compared.
      std::sort(keys.begin(), keys.end());
      EXPECT_EQ(keys, (std::vector<std::string>{key_of("north"), key_of("south")}));
      const std::string log = l.sim.read_log();
      EXPECT_EQ(count_of(log, " raw vb0 02:00:00:00:00:01 0x01 "), 1u) << log;
      EXPECT_EQ(count_of(log, " raw vb1 02:00:00:00:00:02 0x01 "), 1u) << log;
    }
    // The window is gone by now, so this log covers its closing too: still two requests, one for
    // each adapter.
    const std::string log = l.sim.stop();
    EXPECT_EQ(count_of(log, " 0x01 "), 2u) << log;
  });
}

TEST(NetworkManagerNetns, DiscoveredRadiosJoinTheirRowsAndAreUpdatedInPlace) {
  ORVANE_REQUIRE_NETNS();
  in_lab([](lab& l) {
    nm_test::main_window w(&l.manager, orvane::adapter_filter);
    // Adds up the radios of all rows, 2 for north and 1 for south. Waiting for two rows would not
    // do, as both can exist before the second north radio has joined.
    auto radios_listed = [&] {
      size_t n = 0;
      for (network_data* r : w->rows()) n += r->editor->radio_index.size();
      return n;
    };
    w->discover_action();
    ASSERT_TRUE(wait_until([&] { return radios_listed() >= 3; })) << radios_listed();
    QTest::qWait(100);
    std::map<std::string, network_data*> by_key;
    for (network_data* r : w->rows()) by_key[r->key] = r;
    ASSERT_EQ(by_key.size(), 2u);
    network_data* north = by_key[key_of("north")];
    network_data* south = by_key[key_of("south")];
    // operator[] puts in a null pointer for a key that is not there, so this catches a row filed
    // under another key. The size is checked before the lookups because they could make the map
    // grow.
    ASSERT_TRUE(north && south);
    EXPECT_EQ(north->summary->GetText().toStdString(), key_of("north") + " (2)");
    EXPECT_EQ(south->summary->GetText().toStdString(), key_of("south") + " (1)");
    for (const radio_index_t& r : north->editor->radio_index) {
      EXPECT_TRUE(r.radio->config.exists(CFG_DB_ACTIVE)) << r.key_id;
      EXPECT_TRUE(r.radio->flags & RS_DISCOVERED);
    }
    radio_t* first = north->editor->radio_index[0].radio;
    // With the flag cleared, only an answer handled on this same radio object can set it again,
    // which is what the wait below looks for.
    first->flags &= ~RS_DISCOVERED;
    // A second discovery updates the radios in place.
    w->discover_action();
    ASSERT_TRUE(wait_until([&] { return (first->flags & RS_DISCOVERED) != 0; }));
    QTest::qWait(100);
    EXPECT_EQ(radios_listed(), 3u);
    EXPECT_EQ(w->rows().size(), 2u);
    EXPECT_EQ(north->editor->radio_index[0].radio, first);
    EXPECT_EQ(radio_config_get(south->editor->radio_index[0].radio, CFG_KEY_AVS_MODE), "AP_ROUTE");

    // The network's editor in its window: a click selects a radio, a drag moves it, the wheel zooms.
    frm_network* e = north->editor.get();
    north->editor_show(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    QWidget* vp = e->scroll->viewport();
    // The box lies in drawing coordinates and the mouse in viewport coordinates, so the scroll
    // offset is taken off. Adding (45, 20) moves the point from the box's corner to its inside. No
    // zoom enters the sum, so the clicks come before the wheel step.
    const QPoint at = (first->box.topLeft() + QPointF(45, 20) - QPointF(e->scroll->x(), e->scroll->y())).toPoint();
    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    EXPECT_EQ(e->radios_selected, std::vector<radio_t*>{first});
    const QPointF before = first->box.topLeft();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    // Built by hand so that the event says the left button is held while no button changes, as in
    // a real drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(at + QPoint(60, 40)), vp->mapToGlobal(QPointF(at + QPoint(60, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &drag);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at + QPoint(60, 40));
    EXPECT_NE(first->box.topLeft(), before);
    // The whole drag is one undo step, and the click that selected the radio added none.
    EXPECT_EQ(e->history.undo_stack_copy().size(), 1u);
    // An angle of 120 is one notch of a common wheel, and it takes the zoom to 1.1.
    QWheelEvent wheel(QPointF(at), vp->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier | Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    EXPECT_DOUBLE_EQ(e->zoom, 1.1);
    QTest::qWait(30);
    EXPECT_TRUE(e->grab().save("/tmp/nm_netns_editor.png"));
    e->hide();
    l.sim.stop();
  });
}

TEST(NetworkManagerNetns, OnlyTheChosenAdapterIsUsedAndTheChoiceIsKept) {
  ORVANE_REQUIRE_NETNS();
  in_lab([](lab& l) {
    orvane::adapter_manager_t& manager = l.manager;
    {
      nm_test::main_window w(&manager, orvane::adapter_filter);
      ASSERT_EQ(manager.get_name(iface_choices[1]->device), l.dev1);
      iface_choices[1]->chosen = true;
      iface_all = false;
      w->discover_action();
      ASSERT_TRUE(wait_until([&] { return w->rows().size() >= 1; }));
      // Answers captured on the first adapter are dropped: ask its radios directly.
      orvane::epacket_ptr p(orvane::epacket_discover(nullptr));
      orvane::conninfo_t c;
      c.device = iface_choices[0]->device;
      // Broadcast, so that both radios behind vb0 take the request.
      std::memset(c.peer_mac, 0xff, 6);
      orvane::epacket view{};
      orvane::epacket_wrap_ethernet(&c, p.get(), &view);
      const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
      manager.send(c.device, bcast, view.data, view.length);
      // The log must show that the request arrived, and the pause gives the answers time to come
      // back. Otherwise the absence of "north" below would prove nothing.
      ASSERT_TRUE(wait_until([&] { return count_of(l.sim.read_log(), " raw vb0 ") >= 1; }));
      QTest::qWait(200);
      EXPECT_EQ(row_keys(*w.win), std::vector<std::string>{key_of("south")});
      const std::string log = l.sim.read_log();
      EXPECT_EQ(count_of(log, " raw vb1 02:00:00:00:00:02 0x01 "), 1u) << log;
      EXPECT_EQ(count_of(log, " raw vb0 "), 1u) << log;  // only the test's own request
    }
    // The choice was saved, and the next start restores exactly it.
    std::string xml;
    ASSERT_TRUE(orvane::shell::read_settings_text(orvane::shell::config_file("kvoTalvrenNetworkManager"), xml));
    EXPECT_NE(xml.find("key=\"" + l.dev1 + "\""), std::string::npos) << xml;
    // The adapter that was not chosen must not be in the settings at all.
    EXPECT_EQ(xml.find("key=\"" + l.dev0 + "\""), std::string::npos) << xml;
    nm_test::main_window again(&manager, orvane::adapter_filter);
    ASSERT_EQ(iface_choices.size(), 2u);
    EXPECT_FALSE(iface_all.load());
    EXPECT_FALSE(iface_choices[0]->chosen.load());
    EXPECT_TRUE(iface_choices[1]->chosen.load());
    l.sim.stop();
  });
}

TEST(NetworkManagerNetns, SecondStartRaisesTheFirstAndOpensNoWindow) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both are on
    // the heap. No GUI is needed here, only QProcess.
    QCoreApplication core(*new int(1), new char*[2]{const_cast<char*>("nm"), nullptr});
    QTemporaryDir config, runtime;
    chmod(runtime.path().toUtf8().constData(), 0700);
    // Both processes get the same folders, so they meet at the same lock, and a copy running in
    // the user's own session stays out of it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("TMPDIR", runtime.path());  // the guard's lock is there
    const QString program = QString(ORVANE_BINARY_DIR) + "/bin/kvoTalvrenNetworkManager";
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + 20s;
    // Output can arrive in pieces, so it is collected until the marker is in it or 20 seconds are
    // over. The second process starts only after this, which settles which of the two is the
    // first.
    while (!out.contains("ConfigFile: ") && std::chrono::steady_clock::now() < end) {
      first.waitForReadyRead(200);
      out += first.readAll();
    }
    ASSERT_TRUE(out.contains("version = ")) << out.toStdString();
    ASSERT_TRUE(out.contains("GetConfigFolder: " + config.path().toUtf8())) << out.toStdString();
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program, {"ignored-argument"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Both channels are merged and the text is compared whole, so one extra warning on stderr also
    // fails the test.
    EXPECT_EQ(second.exitCode(), 0);
    // No version lines: it ended before them, saying why no window opened.
    EXPECT_EQ(second.readAll().toStdString(),
              "kvoTalvrenNetworkManager: already running: the command line was handed over to the running copy\n");
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(10000);
  });
}

}  // namespace
