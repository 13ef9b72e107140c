// The console in the running program: "db <id> exit" ends a forked copy of the program's main
// body the way "Exit Application" does; and over veth pairs against the radio simulator, the
// console opened from the editor's Help menu lists the discovered radios and dumps one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "cfgdb/schema_resources.h"
#include "common/eaddr.h"
#include "common/estring.h"
#include "console/frm_console.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "nm_gui.h"
#include "nm_net_fixture.h"
#include "nm_test_util.h"
#include "shell/frame_dispatch.h"
#include "shell/frm_main.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "sim/netns_harness.h"

namespace {

using namespace std::chrono_literals;

// Drives the whole program rather than the console alone, once in a forked child and once against
// a simulated network. In the exit test the parent redirects the environment before forking, the
// child queues its console work ahead of the main body, and the parent judges the result by exit
// status and saved settings. In the network test discovery must have filled the editor before the
// console opens, because the expected output is built from the editor's own radio list. The lookup
// here matches menu texts exactly and gives null when no such entry exists, so callers check the
// result before triggering it.
QAction* console_item(frm_network& e) {
  for (QAction* m : e.menu->actions()) {
    if (m->text() != "Help" || !m->menu()) continue;
    for (QAction* a : m->menu()->actions())
      if (a->text() == "Console") return a;
  }
  return nullptr;
}

// ---------------------------------------------------------------- exit

struct env_override {
  // Holds the value each variable had before its first change; emplace ignores a name already
  // present, so setting a variable twice still restores the original.
  std::map<std::string, QByteArray> saved;
  void set(const char* name, const QString& value) {
    saved.emplace(name, qgetenv(name));
    qputenv(name, value.toUtf8());
  }
  // qgetenv gives an empty value both for an unset variable and for an empty one, so either is put
  // back as unset.
  ~env_override() {
    for (const auto& [name, value] : saved) {
      if (value.isEmpty()) qunsetenv(name.c_str());
      else qputenv(name.c_str(), value);
    }
  }
};

// The program's main body in a child; once its window is up, a network with one radio is made
// and its console runs "db 0 exit".
[[noreturn]] void program_that_types_exit() {
  // As root the child gets a network namespace of its own, so capture stays off the host's adapters.
  if (geteuid() == 0) (void)unshare(CLONE_NEWNET);
  int argc = 1;
  char name[] = "kvoTalvrenNetworkManager";
  char* argv[] = {name, nullptr};
  // Stays 99 unless the main body returns a status. Together with 90 (no main window) and 91
  // (unexpected console output), it lets the parent's failure message tell where the child
  // stopped.
  int rc = 99;
  {
    // The inner block destroys the application before std::exit, which does not unwind local
    // objects.
    orvane::shell::app app(argc, argv, NM_PROGRAM);
    // Queued before the main body starts, so the callback runs only once events are being
    // processed, when the main window can exist.
    QTimer::singleShot(0, [] {
      frm_main* w = main_window_ref_get();
      if (!w) std::_Exit(90);
      const orvane::eradiodetails d = nm_test::details_of("K63An", "exit-net");
      network_data* row = frm_main::network_add(w, &d, false);
      frm_network* e = row->editor.get();
      e->radio_add(nm_test::radio_details(100, "AP_BRIDGE"), nm_test::config_text(100, "AP_BRIDGE", {}), 10, 10,
                   false);
      row->editor_show(false);
      e->console.show();
      e->console.command_line()->setText("db 0 exit");
      e->console.run_command_line();
      // A result line would mean the subcommand was not taken as "exit".
      if (e->console.output_text() != "CMD: db 0 exit\n") std::_Exit(91);
    });
    rc = GuiMainFn_(app);
  }
  std::fflush(nullptr);
  std::exit(rc);
}

TEST(ConsoleExitProcess, DbExitEndsTheProgramWithStatusZeroAndItsSettingsAreSaved) {
  QTemporaryDir config, runtime;
  ASSERT_TRUE(config.isValid() && runtime.isValid());
  chmod(runtime.path().toUtf8().constData(), 0700);
  // Declared after the temporary directories and so destroyed first: the environment stops
  // pointing at them before they are removed.
  env_override env;
  env.set("XDG_CONFIG_HOME", config.path());
  env.set("XDG_RUNTIME_DIR", runtime.path());
  env.set("TMPDIR", runtime.path());  // the guard's lock is there
  env.set("QT_QPA_PLATFORM", "offscreen");
  const std::string settings = orvane::shell::config_file(NM_PROGRAM);
  // With no settings file beforehand, the one read at the end must come from the child.
  ASSERT_NE(access(settings.c_str(), F_OK), 0);

  // Empties the stdio buffers before the fork; otherwise the child would inherit pending text and
  // could print it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) program_that_types_exit();
  int status = 0;
  pid_t done = 0;
  const auto end = std::chrono::steady_clock::now() + 60s;
  // With WNOHANG, waitpid gives 0 while the child still runs, so a zero left after the loop means
  // the 60 seconds ran out.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(20ms);
  if (done == 0) {
    kill(pid, SIGKILL);
    // Reaps the killed child, so no zombie outlives the failed test.
    waitpid(pid, &status, 0);
    FAIL() << "the program did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string xml;
  ASSERT_TRUE(orvane::shell::read_settings_text(settings, xml)) << settings;
  EXPECT_NE(xml.find("<kvoTalvrenNetworkManager"), std::string::npos) << xml;
}

// ---------------------------------------------------------------- over veth

const char* RADIOS = R"({
  "interfaces": ["vb0"],
  "radios": [
    {"serial": 15000, "serial_text": "TVN-15000", "interface": "vb0", "model": "K63An", "rf_ssid": "console",
     "mode": "AP_BRIDGE", "mac": "02:5E:A7:00:10:AB", "hops": 0},
    {"serial": 15001, "serial_text": "TVN-15001", "interface": "vb0", "model": "K63An", "rf_ssid": "console",
     "mode": "STA_BRIDGE", "mac": "02:5E:A7:00:10:CD", "hops": 1}
  ]
})";

struct gui {
  int argc = 1;
  char name[16] = "nm_console";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  gui() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    register_schema_resources();
  }
};

TEST(ConsoleNetns, HelpMenuConsoleListsTheDiscoveredRadiosAndDumpsTheFirst) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated([] {
    orvane::sim::peer_ns peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(orvane::sim::add_veth(peer, orvane::sim::unique_name("va"), "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"));
    orvane::sim::simulator sim;
    std::string error;
    ASSERT_TRUE(sim.start(&peer, RADIOS, &error)) << error;
    nm_test::gui g;
    nm_test::config_home home;
    orvane::adapter_manager_t manager;
    {
      nm_test::main_window w(&manager, orvane::adapter_filter);
      w->discover_action();
      // Looks up the row and editor afresh on each poll, since they appear only as discovery
      // proceeds. Two listed radios are not enough: each must also have its active configuration,
      // which the dump below reads.
      auto radios_ready = [&] {
        if (w->rows().size() != 1) return false;
        frm_network& e = *w->rows()[0]->editor;
        if (e.radio_index.size() != 2) return false;
        for (const radio_index_t& r : e.radio_index)
          if (!r.radio->config.exists(CFG_DB_ACTIVE)) return false;
        return true;
      };
      // qWaitFor keeps processing events between polls, which a plain sleep would not do.
      ASSERT_TRUE(QTest::qWaitFor(radios_ready, 10000));
      network_data* row = w->rows()[0];
      row->editor_show(false);
      frm_network& e = *row->editor;
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
      QAction* item = console_item(e);
      ASSERT_TRUE(item);
      item->trigger();
      frm_console& c = e.console;
      ASSERT_TRUE(QTest::qWaitFor([&] { return c.isVisible(); }, 5000));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));

      QTest::keyClicks(c.command_line(), "list radios");
      QTest::keyClick(c.command_line(), Qt::Key_Return);
      // The expected line of each radio, in the editor's order.
      const std::map<std::string, std::pair<std::string, std::string>> by_serial = {
          {"TVN-15000", {"02:5e:a7:00:10:ab", "0"}}, {"TVN-15001", {"02:5e:a7:00:10:cd", "1"}}};
      std::string expected = "CMD: list radios\n"
                             "ID  : MAC               : MODEL  : WIRED IP        : WIRELESS IP     : RADIO ID   : HOPS\n";
      int id = 0;
      // Ids follow the editor's order, so either radio may be 0; the serial then selects the fixed
      // values. TVN-15000, for instance, must show 02:5e:a7:00:10:ab in lower case although the
      // simulator was given capitals, and 0 hops.
      for (const radio_index_t& r : e.radio_index) {
        const std::string serial = r.radio->details->get(RD_SERIAL);
        ASSERT_TRUE(by_serial.count(serial)) << serial;
        const auto& [mac, hops] = by_serial.at(serial);
        // The AP_BRIDGE radio shows its br0 address in both the wired and wireless columns, while
        // the STA_BRIDGE one shows N/A in both.
        const bool bridge = radio_config_get(r.radio, CFG_KEY_AVS_MODE) == "AP_BRIDGE";
        const std::string br0 = r.radio->config.get(CFG_DB_INRADIO, "br0_IPADDR");
        expected += orvane::str_format("%-3i : %-17s : %-6s : %-15s : %-15s : %-10s : %s\n", id++, mac.c_str(), "K63An",
                                       bridge ? br0.c_str() : "N/A", bridge ? br0.c_str() : "N/A",
                                       r.radio->config.get(CFG_DB_INRADIO, "ADMIN_NICKNAME").c_str(), hops.c_str());
      }
      expected += "\n";
      EXPECT_EQ(c.output_text(), expected);
      QImage shot = c.grab().toImage();
      EXPECT_TRUE(shot.save("/tmp/nm_console_netns_list_radios.png"));

      // Leaves only the next command's text in the output, so the final comparison can be exact.
      c.output()->clear();
      QTest::keyClicks(c.command_line(), "db 0 dump active -");
      QTest::mouseClick(c.cmd_button(), Qt::LeftButton);
      orvane::eio_mem mem;
      // Index 0 is the radio that "db 0" addresses, so this direct dump must match the console's
      // text byte for byte.
      ASSERT_TRUE(e.radio_index[0].radio->config.dump(CFG_DB_ACTIVE, "mem:", &mem, false));
      const std::string dump(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
      // Without this check, two empty dumps would also compare equal.
      EXPECT_NE(dump.find("AVS_MODE="), std::string::npos);
      EXPECT_EQ(c.output_text(), "CMD: db 0 dump active -\n" + dump + "\nCMD RET = passed\n");
    }
    sim.stop();
  });
}

}  // namespace
