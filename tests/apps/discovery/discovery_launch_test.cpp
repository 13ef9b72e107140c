// The launch actions: which program each starts with which argv, checked with the launcher tests'
// argv-recording stub. The checks run in a copy of this test program placed in a folder of its
// own, so "beside us" holds only what the test puts there and never a real sibling program.
#include <QTableView>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "common/elaunch.h"
#include "discovery_support.h"
#include "frm_main.h"
#include "radio/eradiodetails.h"

using namespace disc_test;
namespace fs = std::filesystem;

namespace {

// Every fake program is a symlink to this one binary, so the name it was started under is what
// tells the programs apart.
const fs::path stub_path() { return fs::path(ORVANE_BINARY_DIR) / "bin" / "launch_stub"; }

// argv of the next started program, empty when none started within the limit.
std::vector<std::string> next_started(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  // run_copy sets this variable on the copy's command line, so the helper works only inside the
  // copy.
  const fs::path out = getenv("ORVANE_LAUNCH_STUB_OUT");
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(out)) {
    if (std::chrono::steady_clock::now() > end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<std::string> argv;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 is a prefix test; lines of the record that don't begin with "arg=" are
    // skipped.
    if (line.rfind("arg=", 0) != 0) continue;
    std::string s;
    // The argument is written as two hex digits per byte after the four characters "arg=", so
    // spaces and line breaks survive: "arg=6970" gives "ip". A bare "arg=" gives an empty
    // argument, which still counts as one.
    for (size_t i = 4; i + 1 < line.size(); i += 2) s += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    argv.push_back(s);
  }
  // Without this the next call would find the old record at once and report the previous program
  // again.
  fs::remove(out);
  // The folder is dropped, so a program found on PATH and one found beside the copy compare by
  // name alone.
  if (!argv.empty()) argv[0] = fs::path(argv[0]).filename().string();
  return argv;
}

// Something we know is started: what comes first is the action's program or this marker.
void start_marker() { orvane::launch_program("marker", 0); }

std::unique_ptr<orvane::eradiodetails> radio(uint64_t mac, std::map<std::string, std::string> fields) {
  const orvane::conninfo_t c = raw_conn(mac);
  auto rd = std::make_unique<orvane::eradiodetails>(&c);
  for (const auto& [k, v] : fields) rd->set(k, v);
  return rd;
}

// Runs this program's copy beside `dir` with a filter; the copy's own failures fail it.
void run_copy(const fs::path& dir, const std::string& filter, const std::string& path_dir) {
  const fs::path copy = dir / "test_discovery";
  std::error_code ec;
  // A hard link rather than a symlink: /proc/self/exe resolves symlinks, so through one the copy
  // would still see itself in the original folder.
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), copy, ec);
  // Hard links cannot cross file systems, so a real copy is the fallback. It overwrites ec, and
  // the check below therefore judges whichever step ran last.
  if (ec) fs::copy_file(fs::read_symlink("/proc/self/exe"), copy, ec);
  ASSERT_FALSE(ec) << ec.message();
  // PATH is replaced, not extended, so the copy finds just the programs linked into path_dir and
  // no installed putty or xdg-open. The single quotes keep spaces in the folders intact, but a
  // folder name holding a single quote would break the command.
  const std::string cmd = "ORVANE_DISC_LAUNCH_CHILD=1 PATH='" + path_dir + "' ORVANE_LAUNCH_STUB_OUT='" +
                          (dir / "started.txt").string() + "' '" + copy.string() +
                          "' --gtest_also_run_disabled_tests --gtest_filter='" + filter + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // The output is read to its end before pclose; otherwise a copy that prints a lot could block on
  // a full pipe or be killed writing to a closed one.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << out;
  // A filter that matches no test also exits with 0, so a misspelt test name would pass without
  // this check.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

struct launch_lab {
  fs::path dir;
  fs::path path_dir;
  launch_lab() {
    std::string tmpl = (fs::path(ORVANE_BINARY_DIR) / "launch-disc-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) dir = tmpl;
    path_dir = dir / "path";
    fs::create_directories(path_dir);
  }
  ~launch_lab() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void on_path(const std::string& name) { fs::create_symlink(stub_path(), path_dir / name); }
  void beside(const std::string& name) { fs::create_symlink(stub_path(), dir / name); }
};

}  // namespace

TEST(DiscoveryLauncher, ProgramsAndArguments) {
  // A symlink to a missing target is created without error, so a stub that was not built would
  // otherwise show up later as a row of 20 second timeouts.
  ASSERT_TRUE(fs::exists(stub_path()));
  launch_lab lab;
  for (const char* n : {"kvoK41nb", "kvoVexa900", "kvoSerialandMacLookup", "kvoThroughput", "kvoTalvrenPeerMonitor",
                        "kvoModbusMonitor", "kvoSpectrumAnalyzer", "xdg-open", "marker", "putty"})
    lab.on_path(n);
  run_copy(lab.dir, "DiscoveryLauncherChild.DISABLED_ProgramsAndArguments", lab.path_dir.string());
}

// Both terminals are available here, so the child test can tell preference from mere availability.
TEST(DiscoveryLauncher, TerminalBesideUsWinsOverPutty) {
  launch_lab lab;
  lab.on_path("putty");
  lab.on_path("marker");
  lab.beside("kvoputty");
  run_copy(lab.dir, "DiscoveryLauncherChild.DISABLED_TerminalBesideUs", lab.path_dir.string());
}

TEST(DiscoveryLauncher, NoTerminalStartsNothingAndSaysSo) {
  launch_lab lab;
  lab.on_path("marker");
  run_copy(lab.dir, "DiscoveryLauncherChild.DISABLED_NoTerminal", lab.path_dir.string());
}

// The tests behind run_copy. The DISABLED_ prefix keeps them out of a normal run, and the copy
// enables them with a flag. A failed assertion in SetUp skips the test body, so a direct run fails
// before it can launch real programs.
class DiscoveryLauncherChild : public ::testing::Test {
 protected:
  // Declared before win, so it is built first and destroyed after the window.
  config_home home;
  std::unique_ptr<frm_main> win;
  void SetUp() override {
    ASSERT_NE(getenv("ORVANE_DISC_LAUNCH_CHILD"), nullptr) << "run by DiscoveryLauncher only";
    win = std::make_unique<frm_main>();
  }
  // Lists one radio and makes it the cursor row.
  void select(std::map<std::string, std::string> fields) {
    // Clearing first makes the new radio row 0, whatever an earlier select left behind.
    win->clear_list();
    win->radio_add(radio(0x025ea7000900, std::move(fields)));
    win->list->setCurrentIndex(win->list_model->index(0, 0));
  }
  void expect(void (frm_main::*action)(), std::vector<std::string> argv, const char* what) {
    (win.get()->*action)();
    // Waiting for nothing would cost the full time limit, so an empty expectation becomes a
    // positive one: the marker must be what turns up.
    if (argv.empty()) {
      start_marker();
      argv = {"marker"};
    }
    EXPECT_EQ(next_started(), argv) << what;
  }
};

TEST_F(DiscoveryLauncherChild, DISABLED_ProgramsAndArguments) {
  // No radio: every program without arguments; Configure starts nothing.
  expect(&frm_main::menu_k41nb_action, {"kvoK41nb"}, "k41 tool, no radio");
  expect(&frm_main::menu_vexa900_action, {"kvoVexa900"}, "vexa, no radio");
  expect(&frm_main::menu_serial_mac_action, {"kvoSerialandMacLookup"}, "lookup, no radio");
  expect(&frm_main::menu_throughput_action, {"kvoThroughput"}, "throughput, no radio");
  expect(&frm_main::menu_console_action, {"putty", "-telnet"}, "console, no radio");
  expect(&frm_main::menu_console_ssh_action, {"putty"}, "ssh, no radio");
  expect(&frm_main::menu_peer_monitor_action, {"kvoTalvrenPeerMonitor"}, "peers, no radio");
  expect(&frm_main::menu_modbus_monitor_action, {"kvoModbusMonitor"}, "modbus, no radio");
  expect(&frm_main::menu_spectrum_analyzer_action, {"kvoSpectrumAnalyzer"}, "spectrum, no radio");
  expect(&frm_main::menu_configure_action, {}, "configure, no radio");

  select({{"ip", "10.0.0.25"}, {"serial", "14000"}, {"model", "K41NB"}, {"model_base", "k41nb"},
          {"model_compatible", "k41nb"}, {"version", "1.0"}});
  expect(&frm_main::menu_modbus_monitor_action,
         {"kvoModbusMonitor", "--ip", "10.0.0.25", "--clientid", "25", "--model", "k41nb"}, "modbus k41");
  expect(&frm_main::menu_throughput_action, {"kvoThroughput", "10.0.0.25"}, "throughput without model_raw");
  expect(&frm_main::menu_configure_action, {"kvoK41nb", "10.0.0.25"}, "configure k41");
  expect(&frm_main::menu_vexa900_action, {"kvoVexa900", "10.0.0.25", "14000"}, "vexa tool");
  expect(&frm_main::menu_serial_mac_action, {"kvoSerialandMacLookup", "14000"}, "lookup");
  // The model passed here is the "model" field, K41NB, not the lower-case model_base.
  expect(&frm_main::menu_spectrum_analyzer_action, {"kvoSpectrumAnalyzer", "10.0.0.25", "K41NB"}, "spectrum");
  expect(&frm_main::menu_peer_monitor_action, {"kvoTalvrenPeerMonitor", "10.0.0.25"}, "peers");
  expect(&frm_main::menu_console_action, {"putty", "-telnet", "10.0.0.25"}, "console");
  expect(&frm_main::menu_console_ssh_action, {"putty", "10.0.0.25"}, "ssh");

  select({{"ip", "10.0.0.25"}, {"model_base", "k63a"}, {"model_compatible", "k63a"}, {"version", "1"},
          {"model_raw", "K63An-4 x"}});
  expect(&frm_main::menu_configure_action, {"xdg-open", "http://10.0.0.25"}, "configure k63a");
  expect(&frm_main::menu_configure_secure_action, {"xdg-open", "https://10.0.0.25"}, "configure https");
  // The k63a is handed to the Modbus monitor as "talvren", while k41nb and vexa900 go under their
  // own names.
  expect(&frm_main::menu_modbus_monitor_action, {"kvoModbusMonitor", "--ip", "10.0.0.25", "--model", "talvren"},
         "modbus k63a");
  // The space in model_raw must stay inside one argument.
  expect(&frm_main::menu_throughput_action, {"kvoThroughput", "10.0.0.25", "K63An-4 x"}, "throughput");

  select({{"ip", "10.0.0.7"}, {"serial", "14001"}, {"model_base", "vexa900"}, {"model_compatible", "vexa900"},
          {"version", "1"}});
  expect(&frm_main::menu_configure_action, {"kvoVexa900", "10.0.0.7", "14001"}, "configure vexa900");
  expect(&frm_main::menu_modbus_monitor_action, {"kvoModbusMonitor", "--ip", "10.0.0.7", "--model", "vexa900"},
         "modbus vexa900");

  select({{"ip", "10.0.0.8"}, {"model_base", "k52c"}, {"model_compatible", "k52c"}, {"version", "1"}});
  // The action itself declines this model, independently of whether a menu offers it.
  expect(&frm_main::menu_modbus_monitor_action, {}, "modbus k52: nothing");
  // No model base: Configure does nothing.
  select({{"ip", "10.0.0.8"}});
  expect(&frm_main::menu_configure_action, {}, "configure without model base");
}

TEST_F(DiscoveryLauncherChild, DISABLED_TerminalBesideUs) {
  select({{"ip", "10.0.0.25"}});
  expect(&frm_main::menu_console_action, {"kvoputty", "-telnet", "10.0.0.25"}, "console");
  expect(&frm_main::menu_console_ssh_action, {"kvoputty", "10.0.0.25"}, "ssh");
}

TEST_F(DiscoveryLauncherChild, DISABLED_NoTerminal) {
  select({{"ip", "10.0.0.25"}});
  expect(&frm_main::menu_console_action, {}, "console");
  EXPECT_EQ(win->status_text(), frm_main::kNoTerminalText);
  // Overwrites the message, so the next check proves that the SSH action sets it again.
  win->status("x");
  expect(&frm_main::menu_console_ssh_action, {}, "ssh");
  EXPECT_EQ(win->status_text(), frm_main::kNoTerminalText);
}
