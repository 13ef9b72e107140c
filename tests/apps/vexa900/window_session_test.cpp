// The window against the simulated radio over veth: read at start-up, write back, the firmware
// gating of the pages, the Tools menu and Cancel during a session, and a close during a session.
#include <QAction>
#include <QProcess>
#include <QProcessEnvironment>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/build_info.h"
#include "common/estring.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "frm_main.h"
#include "shell/prompts.h"
#include "support/close_support.h"
#include "vexa_test_support.h"
#include "window_support.h"

using namespace vexa_test;

namespace {

// One radio network for the whole process (the process is already in its own namespace).
const orvane::sim::peer_ns* radio_net() {
  // Both statics live as long as the process: the peer is built on the first call and the result
  // of the join is kept. A failed join is not tried again, because peer is no longer null, so
  // later calls return nullptr at once.
  static std::unique_ptr<orvane::sim::peer_ns> peer;
  static bool joined = false;
  if (!peer) {
    peer = std::make_unique<orvane::sim::peer_ns>();
    joined = peer->ok() && join_radio_network(*peer);
  }
  // The peer object exists even after a failed join, so the pointer is handed out only when joined
  // is true. Callers have to check for nullptr.
  return joined ? peer.get() : nullptr;
}

// A simulated radio with a folder of its own for the files named in its configuration. The folder
// exists before start(), so a test can write the reply file first and then pass its path in the
// config text.
struct radio {
  orvane::sim::simulator sim;
  QTemporaryDir dir;
  std::string error;
  // On failure error holds the reason, either from here or filled in by start_radio, and the tests
  // print it with their ASSERT.
  bool start(const std::string& config) {
    const auto* peer = radio_net();
    if (!peer) {
      error = "no radio network";
      return false;
    }
    return start_radio(sim, *peer, config, &error);
  }
  std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

std::string status_of(frm_main& w) { return w.status_bar->label.GetText().toStdString(); }

// qWaitFor runs the event loop while it polls, so the window goes on handling the session. The
// whole line is compared, prefix included: text "Radio is Rebooting" matches only "Status: Radio
// is Rebooting". Returns false after ms milliseconds.
bool wait_status(frm_main& w, const std::string& text, int ms = 20000) {
  return QTest::qWaitFor([&] { return status_of(w) == "Status: " + text; }, ms);
}

// The final status text can appear before the session has ended, so the tests wait here before
// they start another action or check the buttons. Both signs are needed: the Read button is back
// and no TCP session is running.
bool wait_idle(frm_main& w, int ms = 20000) {
  return QTest::qWaitFor([&] { return w.btn_read->isEnabled() && !tcp_session_busy(); }, ms);
}

// Has to be constructed before frm_main, which takes its remembered settings from this folder. It
// changes the environment of the test process itself, and child processes inherit it.
struct settings_home {
  QTemporaryDir dir;
  settings_home() { setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1); }
};

// Starts from the defaults for the serial and changes three fields, so a test can tell a record
// that came from the radio from the defaults the window starts with.
vexa_config_t radio_record(uint32_t serial) {
  vexa_config_t r;
  vexa_config_defaults(r, serial);
  std::strcpy(r.radioid, "TOWER-7");
  r.rf_mode = 2;
  r.rf_retries = 11;
  return r;
}

TEST(VexaWindowSim, ReadAtStartThenWriteBack) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  radio r;
  vexa_field_table_t table;
  vexa_field_table_init(table);
  // The reply has to be on disk before the simulator starts, because the config text below only
  // names its path.
  write_file(r.path("radio.msg"), vexa_config_encode(radio_record(12345), table));
  ASSERT_TRUE(r.start("serial=12345\nread_chunk=700\nread_message=" + r.path("radio.msg") + "\nwrite_out=" +
                      r.path("written.msg") + "\n"))
      << r.error;
  frm_main w;
  // As a start with an address: the read runs before the window shows.
  w.radio_ip->setText(kRadioAddress);
  // No events are processed between this call and the two checks below, so the buttons have to
  // change inside the action itself.
  w.read_config_action();
  EXPECT_FALSE(w.btn_read->isEnabled());
  EXPECT_TRUE(w.btn_cancel->isEnabled());
  w.show();
  ASSERT_TRUE(wait_status(w, "Finished getting configuration")) << status_of(w);
  ASSERT_TRUE(wait_idle(w));
  EXPECT_EQ(w.radioid->text().toStdString(), "TOWER-7");
  EXPECT_EQ(w.net_ip->text().toStdString(), "172.16.8.145");
  EXPECT_EQ(w.adv[frm_main::ADV_RETRIES]->text().toStdString(), "11");
  EXPECT_TRUE(w.btn_analyzer->isEnabled());  // the record's mode is Analyzer
  EXPECT_EQ(w.windowTitle().toStdString(), "Orvane Vexa 900 Configuration Utility : S/N: 12345");
  // The config text sets no version, so this is the simulator's own value. It is also the lowest
  // version that FirmwareVersionGatesThePages expects to open the Static ARPs page.
  EXPECT_EQ(w.firmware_version, 202403260933ull);
  w.grab().save("/tmp/vexa900_after_read.png");

  // Edit and write: the radio holds what the pages show.
  w.radioid->setText("EDITED");
  w.adv[frm_main::ADV_RETRIES]->setText("5");
  w.write_config_action();
  ASSERT_TRUE(wait_status(w, "Write configuration done.  !!do not power radio off!!")) << status_of(w);
  ASSERT_TRUE(wait_idle(w));
  vexa_config_t shown;
  // Reads the pages again into a fresh record. Encoding that record with the window's own field
  // table has to give the very bytes the radio stored.
  ASSERT_EQ(w.gui_to_config(shown), 0);
  EXPECT_EQ(read_file(r.path("written.msg")), vexa_config_encode(shown, w.field_table));
  EXPECT_STREQ(shown.radioid, "EDITED");
  // stop() ends the simulator and returns its log, so it comes after the last exchange with the
  // radio.
  const std::string log = r.sim.stop();
  // The value is the text in hex without a terminator: 45 44 49 54 45 44 is "EDITED", hence len=6.
  EXPECT_NE(log.find("write_field id=3 type=8 len=6 value=454449544544"), std::string::npos) << log;

  // Restore after a hello of serial 12345.
  w.restore_defaults_action();
  EXPECT_EQ(w.net_ip->text().toStdString(), "172.16.8.145");
}

// A radio whose Radio ID and passphrase hold Latin-1 and bytes that are not UTF-8: Read, then
// Write without an edit, and the radio gets the same bytes back.
TEST(VexaWindowSim, ReadThenWriteKeepsTextBytes) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  // The hex columns are the same bytes as the log prints them: "Caf\xe9-7" is 43 61 66 e9 2d 37.
  // The second Radio ID is 11 bytes long and so fills the field to its limit.
  const struct {
    const char* name;
    std::string radioid, passphrase, radioid_hex, passphrase_hex;
  } rows[] = {
      {"latin1", "Caf\xe9-7", "Gr\xfcn42", "436166e92d37", "4772fc6e3432"},
      {"invalid utf8", "\xc4rhus-Nord1", std::string("\x80pw\xbf\xff"), "c4726875732d4e6f726431", "807077bfff"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    radio r;
    vexa_field_table_t table;
    vexa_field_table_init(table);
    vexa_config_t rec = radio_record(12345);
    // The texts are copied without a terminator, so the fields are zeroed first. That also removes
    // the default passphrase, whose tail could otherwise follow a shorter text.
    std::memset(rec.radioid, 0, sizeof rec.radioid);
    std::memset(rec.passphrase, 0, sizeof rec.passphrase);
    std::memcpy(rec.radioid, row.radioid.data(), row.radioid.size());
    std::memcpy(rec.passphrase, row.passphrase.data(), row.passphrase.size());
    write_file(r.path("radio.msg"), vexa_config_encode(rec, table));
    ASSERT_TRUE(r.start("serial=12345\nread_message=" + r.path("radio.msg") + "\nwrite_out=" + r.path("written.msg") +
                        "\n"))
        << r.error;
    frm_main w;
    w.radio_ip->setText(kRadioAddress);
    w.read_config_action();
    ASSERT_TRUE(wait_status(w, "Finished getting configuration")) << status_of(w);
    ASSERT_TRUE(wait_idle(w));
    w.write_config_action();
    ASSERT_TRUE(wait_status(w, "Write configuration done.  !!do not power radio off!!")) << status_of(w);
    ASSERT_TRUE(wait_idle(w));
    const std::string log = r.sim.stop();
    EXPECT_NE(log.find(orvane::str_format("write_field id=3 type=8 len=%zu value=%s", row.radioid.size(),
                                          row.radioid_hex.c_str())),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(orvane::str_format("write_field id=13 type=8 len=%zu value=%s", row.passphrase.size(),
                                          row.passphrase_hex.c_str())),
              std::string::npos)
        << log;
  }
}

// Two versions one apart, 202403260932 and 202403260933, sit on either side of the limit. The same
// window meets both, so the pages have to close and open again.
TEST(VexaWindowSim, FirmwareVersionGatesThePages) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  frm_main w;
  w.show();
  w.radio_ip->setText(kRadioAddress);
  const int arp_tab = 3;
  // The page that is about to be hidden is made the current one, so the test also covers where the
  // selection goes.
  w.tabs->Set(arp_tab);
  {
    // Each radio has a block of its own, so the first simulator is destroyed before the second
    // starts at the same address.
    radio r;
    // The read itself is refused with status 22, yet the pages change. The version alone is enough
    // for the gating; no record has to arrive.
    ASSERT_TRUE(r.start("version=202403260932\nread_message=/dev/null\nstatus_1=22\n")) << r.error;
    w.read_config_action();
    ASSERT_TRUE(wait_status(w, "ERROR: TCP_ERR_LOCKED_DOWN")) << status_of(w);
    ASSERT_TRUE(wait_idle(w));
    EXPECT_FALSE(w.tabs->GetItem(arp_tab).IsVisible());
    // With page 3 hidden the selection moves to page 2, the IP Access List.
    EXPECT_EQ(w.tabs->Get(), 2);
    EXPECT_FALSE(w.adv[frm_main::ADV_RESET_INTERVAL]->isEnabled());
    w.adv[frm_main::ADV_BUF_COUNT]->setText("33");
    vexa_config_t rec;
    // With the older version 33 buffers are refused with code 11. The second block does not set
    // this box again and expects 0 with the newer version.
    EXPECT_EQ(w.gui_to_config(rec), 11);
    w.grab().save("/tmp/vexa900_old_firmware.png");
  }
  {
    radio r;
    ASSERT_TRUE(r.start("version=202403260933\nread_message=/dev/null\nstatus_1=22\n")) << r.error;
    w.read_config_action();
    ASSERT_TRUE(wait_status(w, "ERROR: TCP_ERR_LOCKED_DOWN")) << status_of(w);
    ASSERT_TRUE(wait_idle(w));
    EXPECT_TRUE(w.tabs->GetItem(arp_tab).IsVisible());
    EXPECT_TRUE(w.adv[frm_main::ADV_RESET_INTERVAL]->isEnabled());
    vexa_config_t rec;
    EXPECT_EQ(w.gui_to_config(rec), 0);
  }
}

TEST(VexaWindowSim, ToolsMenuAndCancelDuringASession) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  radio r;
  // With silent=1 the session stays at "Read Configuration Started", which gives the test time to
  // look at the menu and cancel.
  ASSERT_TRUE(r.start("silent=1\n")) << r.error;
  frm_main w;
  w.show();
  w.radio_ip->setText(kRadioAddress);
  w.read_config_action();
  ASSERT_TRUE(wait_status(w, "Read Configuration Started")) << status_of(w);
  // The menu's actions are brought up to date when it is about to show. Emitting the signal does
  // that without opening a menu, and it has to be repeated after the cancel to see the new state.
  emit w.tools_menu->aboutToShow();
  EXPECT_TRUE(w.act_cancel->isEnabled());
  EXPECT_TRUE(w.act_save->isEnabled());
  EXPECT_TRUE(w.act_load->isEnabled());
  EXPECT_FALSE(w.act_update->isEnabled());
  EXPECT_FALSE(w.act_reboot->isEnabled());
  w.cancel_action();
  // Cancel only asks the session to end. The buttons are checked once it has gone.
  ASSERT_TRUE(wait_idle(w)) << status_of(w);
  EXPECT_FALSE(w.btn_cancel->isEnabled());
  EXPECT_TRUE(w.btn_update->isEnabled());
  emit w.tools_menu->aboutToShow();
  EXPECT_FALSE(w.act_cancel->isEnabled());
  EXPECT_TRUE(w.act_reboot->isEnabled());
}

// A refused connect ends the session: the buttons come back without Cancel, the error stays.
TEST(VexaWindowSim, RefusedConnectGivesTheButtonsBack) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  ASSERT_NE(radio_net(), nullptr);  // the radio's address answers, but nothing listens on its port
  frm_main w;
  w.show();
  w.radio_ip->setText(kRadioAddress);
  w.read_config_action();
  EXPECT_FALSE(w.btn_read->isEnabled());
  ASSERT_TRUE(wait_status(w, "ERROR: Connect (3)")) << status_of(w);
  ASSERT_TRUE(wait_idle(w)) << status_of(w);
  for (QPushButton* b : {w.btn_read, w.btn_write, w.btn_update, w.btn_reboot}) EXPECT_TRUE(b->isEnabled());
  EXPECT_FALSE(w.btn_cancel->isEnabled());
  // Looked at again after the session has ended, so that the end of the session cannot have
  // replaced the error.
  EXPECT_EQ(status_of(w), "Status: ERROR: Connect (3)");
  w.grab().save("/tmp/vexa900_refused_connect.png");
}

// While the connect waits for an address that never answers, the status line says so; the
// connect's error then replaces it and stays.
TEST(VexaWindowSim, StatusSaysConnectingUntilTheConnectFails) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  ASSERT_NE(radio_net(), nullptr);
  frm_main w;
  // No host has this address: the kernel gives the connect up once its neighbour probes fail.
  w.radio_ip->setText("10.90.0.77");
  w.read_config_action();
  EXPECT_TRUE(wait_status(w, "Connecting to 10.90.0.77")) << status_of(w);
  // The kernel's probes decide how long this takes, so the limit is 60 seconds instead of the
  // usual 20.
  ASSERT_TRUE(wait_status(w, "ERROR: Connect (3)", 60000)) << status_of(w);
  ASSERT_TRUE(wait_idle(w)) << status_of(w);
  EXPECT_EQ(status_of(w), "Status: ERROR: Connect (3)");
}

TEST(VexaWindowSim, ClosingDuringASessionEndsIt) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  radio r;
  ASSERT_TRUE(r.start("silent=1\n")) << r.error;
  // Held by pointer so that the test can destroy the window and then look at the session's
  // globals, which outlive it.
  auto w = std::make_unique<frm_main>();
  w->show();
  w->radio_ip->setText(kRadioAddress);
  w->read_config_action();
  ASSERT_TRUE(wait_status(*w, "Read Configuration Started")) << status_of(*w);
  w->close_action();
  // No event loop runs between the close and the checks, so the session thread and its socket have
  // to be gone when the destructor returns. A socket value of -1 means none is open.
  w.reset();
  EXPECT_FALSE(tcp_session_busy());
  EXPECT_EQ(session_socket.load(), -1);
}

// Needs no isolation, since the program is started without an address. The environment is set for
// the child alone, not for the test process.
TEST(VexaWindowSim, ProgramStartsWithItsVersionLines) {
  QTemporaryDir dir;
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", dir.path());
  proc.setProcessEnvironment(env);
  proc.start(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoVexa900"), {});
  ASSERT_TRUE(proc.waitForStarted(10000));
  std::string out;
  const bool seen = QTest::qWaitFor(
      [&] {
        // Output can arrive in pieces, so it is collected and the whole text is searched each
        // time.
        out += proc.readAllStandardOutput().toStdString();
        return out.find("gitversion = ") != std::string::npos;
      },
      20000);
  // The program keeps its window open and would not end by itself here.
  proc.kill();
  proc.waitForFinished(5000);
  EXPECT_TRUE(seen) << out;
  EXPECT_NE(out.find("version = " + std::string(orvane::build_stamp())), std::string::npos) << out;
  EXPECT_NE(out.find("ConfigFile: "), std::string::npos);
}

TEST(VexaWindowSim, UpdateAndRebootFromTheTools) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  radio r;
  ASSERT_TRUE(r.start("fw_out=" + r.path("fw.img") + "\n")) << r.error;
  std::vector<uint8_t> image(1000);
  // The bytes count up and wrap at 256, so image[256] is 0 and image[999] is 231. A lost or
  // misplaced piece changes the content and not just the length.
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i);
  write_file(r.path("radio_vexa900_.img"), image);
  std::vector<QString> titles;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& f) {
    titles.push_back(f.title);
    return QString::fromStdString(r.path("radio_vexa900_.img"));
  });
  frm_main w;
  w.radio_ip->setText(kRadioAddress);
  w.firmware_update_action();
  EXPECT_FALSE(w.btn_update->isEnabled());
  ASSERT_TRUE(wait_status(w, "Firmware update done. !!do not power radio off!!")) << status_of(w);
  ASSERT_TRUE(wait_idle(w));
  EXPECT_EQ(read_file(r.path("fw.img")), image);
  EXPECT_EQ(titles.at(0).toStdString(), "Open Update Image File");
  // The window keeps the path of the image that was picked.
  EXPECT_EQ(w.firmware_file, r.path("radio_vexa900_.img"));
  w.reboot_action();
  ASSERT_TRUE(wait_status(w, "Radio is Rebooting")) << status_of(w);
  ASSERT_TRUE(wait_idle(w));
  orvane::shell::set_file_handler({});
}

TEST(VexaWindowSim, SavedFilesDecodeInTheSimulatorsOwnDecoder) {
  VEXA_REQUIRE_ISOLATION();
  settings_home home;
  radio r;
  // Until start() below, only the folder of r is used: the window saves into it with no simulator
  // running.
  const std::string file = r.path("saved.vexa900cfg");
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(file); });
  {
    frm_main w;
    w.cfg_security->Set(0);
    w.radioid->setText("SAVED-1");
    w.config_save_action();
    EXPECT_EQ(status_of(w), "Status: configuration file saved");
  }
  // The handler refers to the local file name, so it is removed before that goes out of scope.
  orvane::shell::set_file_handler({});
  ASSERT_TRUE(r.start("decode_file=" + file + "\n")) << r.error;
  const std::string log = r.sim.stop();
  // The file is 2032 bytes, 127 blocks of 16. The text checked next is hex again: 53 41 56 45 44
  // 2d 31 is "SAVED-1".
  EXPECT_NE(log.find("write_done size=2032 area=1974 crc_ok=1 tag=vexa900"), std::string::npos) << log;
  EXPECT_NE(log.find("write_field id=3 type=8 len=7 value=53415645442d31"), std::string::npos) << log;
  EXPECT_NE(log.find("write_field id=44 "), std::string::npos);
}

// The program started with the radio's address reads it; closing the window then ends the
// process, after a read, after a refused read and during a read.
TEST(VexaWindowSim, ProgramEndsWhenItsWindowCloses) {
  VEXA_REQUIRE_ISOLATION();
  QTemporaryDir files;
  const std::string message = files.filePath("read.msg").toStdString();
  vexa_field_table_t table;
  vexa_field_table_init(table);
  write_file(message, vexa_config_encode(radio_record(4242), table));
  struct row {
    const char* name;
    std::string config;
    const char* close_on;
  };
  // close_on is the status at which the window gets closed, so the rows cover a finished, a failed
  // and a still running session.
  const row rows[] = {
      {"after a read", "read_message=" + message + "\n", "Finished getting configuration"},
      {"after a refused read", "read_message=/dev/null\nstatus_1=22\n", "ERROR: TCP_ERR_LOCKED_DOWN"},
      {"during a read", "silent=1\n", "Read Configuration Started"},
  };
  for (const row& rw : rows) {
    SCOPED_TRACE(rw.name);
    radio r;
    ASSERT_TRUE(r.start(rw.config)) << r.error;
    EXPECT_TRUE(orvane::test::ends_when_its_window_closes(QStringLiteral(VEXA_CLOSE_DRIVER),
                                                          {QString::fromUtf8(kRadioAddress)},
                                                          QStringLiteral("Status: ") + rw.close_on, 0));
    // Proves that the program did reach the radio. Without it a row could pass with a program that
    // merely started and ended.
    EXPECT_NE(r.sim.stop().find("rx type=1 "), std::string::npos);
  }
}

TEST(VexaWindowSim, ProgramGivenAnAddressReadsThatRadio) {
  VEXA_REQUIRE_ISOLATION();
  radio r;
  ASSERT_TRUE(r.start("read_message=/dev/null\nstatus_1=22\n")) << r.error;
  QTemporaryDir dir;
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", dir.path());
  proc.setProcessEnvironment(env);
  // The second argument checks that anything after the address does not keep the read from
  // starting.
  proc.start(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoVexa900"), {QString::fromUtf8(kRadioAddress), "ignored"});
  ASSERT_TRUE(proc.waitForStarted(10000));
  std::string out;
  const bool seen = QTest::qWaitFor(
      [&] {
        out += proc.readAllStandardOutput().toStdString();
        return out.find("ERROR: TCP_ERR_LOCKED_DOWN") != std::string::npos;
      },
      20000);
  proc.kill();
  proc.waitForFinished(5000);
  EXPECT_TRUE(seen) << out;
  EXPECT_NE(r.sim.stop().find("rx type=1 "), std::string::npos);
}

}  // namespace
