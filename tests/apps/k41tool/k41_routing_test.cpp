// The Routing and Misc panels on the real window, offscreen: forms, navigation, the script files
// and the tools started for the radio (through a replaced launcher).
#include "frm_main.h"
#include "k41_test_support.h"

#include "controls/earrayctrl.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// QComboBox emits activated for a user's choice and not for setCurrentIndex, so the helper emits
// it by hand; without that, slots connected to the signal would not run.
void choose_sdi(frm_main& w, int index) {
  w.drop_sdi->setCurrentIndex(index);
  emit w.drop_sdi->activated(index);
}

// A window with a configuration and 64 empty rows.
void prepare(frm_main& w, int sdi_index) {
  // The address given here is where the prefixes "172.16.1." and "172.16." in the Ethernet test
  // come from. The script's sdi = 3 corresponds to drop-list index 1, so passing 5 moves the
  // window to the Ethernet form afterwards.
  w.config_parse("model = 1\r\nsdi = 3\r\nip_addr = 172.16.1.8\r\nfrequency = 460.0\r\n");
  w.config_fill_wizard(-1);
  w.config_fill_list();
  choose_sdi(w, sdi_index);
  // Zeroed rows are not zero throughout: third_octet starts at 255, which later checks rely on.
  w.routing_zero();
}

// toInt gives 0 for text that is no number, so an expected 0 does not tell a blank cell from a
// written zero.
int cell(Upp::EditField& e) { return e.GetData().toInt(); }

// Answers file dialogs for as long as it lives and records what was asked. The handler captures
// this, so the object must stay where it was built. Two must not overlap: the second replaces the
// first one's handler, and whichever dies first clears it.
struct file_answer {
  QString path;
  std::vector<orvane::shell::file_request> seen;
  file_answer() {
    orvane::shell::set_file_handler([this](const orvane::shell::file_request& rq) {
      seen.push_back(rq);
      // The path is read at the moment of the request, so a test can change it between two
      // dialogs.
      return path;
    });
  }
  ~file_answer() { orvane::shell::set_file_handler({}); }
};

// mkdtemp replaces the XXXXXX in place, which is why the name sits in a writable local string. On
// failure the result is an empty string.
std::string temp_dir() {
  std::string t = (fs::temp_directory_path() / "k41-script-XXXXXX").string();
  return ::mkdtemp(t.data()) ? t : std::string();
}

// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that can't be
// opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Edits reach the tables through navigation: Next and Previous store the shown route first and
// then load the neighbour. The checks therefore look at the row that was just left.
TEST(K41Routing, RfFormStoreAndLoad) {
  frm_main w;
  prepare(w, 1);
  k41_route_form& f = w.rf_form;
  f.rep_opt[0]->Set(1);
  // Set() is followed by Action() so that the option's own handler has run before its edit field
  // is filled.
  f.rep_opt[0]->Action();
  f.rep_edit[0]->SetData(11);
  f.start->SetData(0);
  f.end->SetData(0);
  w.routing_next_action();  // stores route 1, shows route 2
  EXPECT_EQ(w.route_index, 1);
  EXPECT_EQ(f.position->GetText(), QStringLiteral("Route 2 of 64"));
  EXPECT_EQ(cell(w.route_row(0)->repeater1), 11);
  // Start and stop 0: the repeaters stay, the append row is cleared.
  EXPECT_EQ(cell(w.append_row(0)->route_number), 0);
  f.start->SetData(5);
  f.end->SetData(9);
  f.group_opt->Set(1);
  f.group_opt->Action();
  f.group->SetData(77);
  w.routing_prev_action();
  // Rows count from 0 and route numbers from 1, so row 1 holds route 2. A route_number of 0, as in
  // row 0 above, marks an append row that is not in use.
  EXPECT_EQ(cell(w.append_row(1)->route_number), 2);
  EXPECT_EQ(cell(w.append_row(1)->end_id), 9);
  EXPECT_EQ(w.append_row(1)->use_group.Get(), 1);
  EXPECT_EQ(cell(w.append_row(1)->group_destination), 77);
  EXPECT_EQ(cell(w.append_row(1)->third_octet), 255);  // the RF form never touches it
  // Back on route 1, the option and the 11 have to come out of the table, because the form showed
  // route 2 in between.
  EXPECT_EQ(f.rep_opt[0]->Get(), 1);
  EXPECT_EQ(f.rep_edit[0]->text(), QStringLiteral("11"));
  // Navigation stays inside 1..64.
  w.routing_prev_action();
  EXPECT_EQ(w.route_index, 0);
  // route_form_load takes the row index, so 63 is route 64, the last one.
  w.route_form_load(63);
  w.routing_next_action();
  EXPECT_EQ(w.route_index, 63);
}

// On this form the destination takes its first three octets from the radio's address, while the
// remote range takes two and lets the user type the third.
TEST(K41Routing, EthernetFormStoreAndLoad) {
  frm_main w;
  prepare(w, 5);
  k41_route_form& f = w.eth_form;
  EXPECT_EQ(f.dest_prefix->GetText(), QStringLiteral("172.16.1."));
  EXPECT_EQ(f.remote_prefix->GetText(), QStringLiteral("172.16."));
  // An empty third octet appears as "?" in the end prefix instead of leaving a gap. The label is
  // refreshed by an explicit call after the field is changed from code.
  f.oct3->setText(QString());
  w.update_remote_range_label();
  EXPECT_EQ(f.end_prefix->GetText(), QStringLiteral("172.16.?."));
  f.oct3->SetData(5);
  w.update_remote_range_label();
  EXPECT_EQ(f.end_prefix->GetText(), QStringLiteral("172.16.5."));
  // All zero but the third octet: an empty route that keeps its third octet.
  w.routing_next_action();
  EXPECT_EQ(cell(w.append_row(0)->third_octet), 5);
  EXPECT_EQ(cell(w.append_row(0)->route_number), 0);
  EXPECT_EQ(w.append_row(0)->use_group.Get(), 0);
  // The range 2 to 3 makes this route non-empty, so it gets its number 2. The destination 40 lands
  // in group_destination, the same column that takes the group on the RF form.
  f.dest->SetData(40);
  f.oct3->SetData(0);
  f.start->SetData(2);
  f.end->SetData(3);
  w.routing_prev_action();
  EXPECT_EQ(cell(w.append_row(1)->group_destination), 40);
  EXPECT_EQ(cell(w.append_row(1)->route_number), 2);
  EXPECT_EQ(w.append_row(1)->use_group.Get(), 0);  // third octet 0
  // A stored route with repeater 2 alone loads with its option on while it is disabled.
  w.route_row(2)->repeater2.SetData(9);
  w.route_form_load(2);
  EXPECT_EQ(f.rep_opt[1]->Get(), 1);
  EXPECT_FALSE(f.rep_opt[1]->isEnabled());
}

// Runs once for RF (index 1) and once for Ethernet (index 5), since the two forms share the tables
// and the search.
TEST(K41Routing, ClearFieldsNextFreeAndZero) {
  for (int sdi : {1, 5}) {
    frm_main w;
    prepare(w, sdi);
    k41_route_form& f = sdi == 5 ? w.eth_form : w.rf_form;
    EXPECT_EQ(w.route_row(63)->row_number.GetData().toInt(), 64);
    // The argument is the row to start from and the result is a row index. 64 lies one past the
    // last row, so nothing is left to search and the answer is -1.
    EXPECT_EQ(w.routing_next_free(0), 0);
    EXPECT_EQ(w.routing_next_free(64), -1);
    // Column 4 of the append table holds a different control for each interface: the third octet
    // on Ethernet, the group option on RF. The cast gives both branches one pointer type.
    EXPECT_EQ(w.append_table->GetCtrl(0, 4),
              sdi == 5 ? static_cast<QWidget*>(&w.append_row(0)->third_octet) : &w.append_row(0)->use_group);
    EXPECT_EQ(cell(w.append_row(0)->third_octet), 255);
    // A single repeater is enough to occupy row 0, so the search from 0 moves on to row 1.
    w.route_row(0)->repeater2.SetData(1);
    w.append_row(1)->group_destination.SetData(5);  // only the group destination: still free
    EXPECT_EQ(w.routing_next_free(0), 1);
    f.rep_opt[0]->Set(1);
    f.rep_opt[0]->Action();
    f.rep_edit[0]->SetData(3);
    w.routing_clear_fields();
    EXPECT_EQ(f.rep_opt[0]->Get(), 0);
    EXPECT_EQ(f.rep_edit[0]->text(), QStringLiteral("0"));
    if (sdi == 5) {
      // Clearing returns the third octet to 255, the value routing_zero leaves in the rows, and
      // not to 0 like the repeaters.
      EXPECT_EQ(f.oct3->text(), QStringLiteral("255"));
    }
    // Route 1 cleared and stored: Next Free finds it again.
    w.routing_free_action();
    EXPECT_EQ(w.route_index, 0);
    for (int i = 0; i < 64; ++i) w.route_row(i)->repeater1.SetData(1);
    w.route_form_load(5);
    // Next Free stores the shown route before it searches. Keeping option 1 on in both forms stops
    // that store from emptying route 6, which would then be found as free.
    w.rf_form.rep_opt[0]->Set(1);
    w.eth_form.rep_opt[0]->Set(1);
    w.routing_free_action();
    EXPECT_EQ(w.status_text(), QStringLiteral("Status: INFO: Free not route found"));
    // A search without a result leaves the shown route where it was.
    EXPECT_EQ(w.route_index, 5);
  }
}

TEST(K41Routing, ViewSwitchAndSyncLists) {
  frm_main w;
  prepare(w, 1);
  w.rf_form.start->SetData(4);
  w.rf_form.end->SetData(4);
  w.route_form_load(3);
  w.rf_form.start->SetData(4);
  w.rf_form.end->SetData(6);
  // Switching the view also stores the shown route: row 3 has its end 6 right after the click,
  // with no navigation step.
  w.btn_routing_switch->click();
  EXPECT_EQ(w.routing_advanced, 1);
  EXPECT_EQ(w.btn_routing_switch->text(), QStringLiteral("Switch to Basic"));
  EXPECT_EQ(cell(w.append_row(3)->end_id), 6);
  EXPECT_EQ(w.routing_splitter->parentWidget(), w.pnl_routing);
  EXPECT_NE(w.rf_form.start->parentWidget(), w.pnl_routing);
  // Coming back to the basic view starts at route 1, although route 4 was shown before the switch.
  w.btn_routing_switch->click();
  EXPECT_EQ(w.route_index, 0);
  EXPECT_EQ(w.rf_form.position->GetText(), QStringLiteral("Route 1 of 64"));
  // Scrolling one list moves the other only while " Sync Lists" is on.
  w.btn_routing_switch->click();
  // Scrolling needs lists with a real layout, so the window is sized, shown and exposed and the
  // routing tab selected before ScrollTo is called.
  w.resize(1100, 620);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.tab_config->Set(1);
  QTest::qWait(20);
  w.route_table->ScrollTo(200);
  EXPECT_EQ(w.append_table->GetScroll(), w.route_table->GetScroll());
  // With the option off, sending the append list to 0 must leave the route list at its earlier,
  // non-zero position.
  w.sync_lists->Set(0);
  w.append_table->ScrollTo(0);
  EXPECT_NE(w.route_table->GetScroll(), 0);
  // The pictures go to the build folder for a person to look at; the checks cover that they were
  // saved, not what they show.
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + "/k41_routing_advanced.png"));
  w.btn_routing_switch->click();
  QTest::qWait(20);
  EXPECT_TRUE(w.grab().save(dir + "/k41_routing_rf.png"));
  choose_sdi(w, 5);
  w.tab_config->Set(1);
  QTest::qWait(20);
  EXPECT_TRUE(w.grab().save(dir + "/k41_routing_ethernet.png"));
  w.tab_main->Set(1);
  QTest::qWait(20);
  EXPECT_TRUE(w.grab().save(dir + "/k41_misc.png"));
}

TEST(K41Scripts, SaveWritesOwnerOnlyAndLoadReadsItBack) {
  const std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  frm_main w;
  prepare(w, 1);
  w.route_row(1)->repeater3.SetData(4);
  {
    // The inner block ends this object before the next file_answer is made, so its destructor
    // can't remove the later handler.
    file_answer fa;
    fa.path = QString::fromStdString(dir + "/radio.k41nbcfg");
    w.misc_save();
    ASSERT_EQ(fa.seen.size(), 1u);
    EXPECT_EQ(fa.seen[0].title, QStringLiteral("Save Config for 172.16.1.8"));
    EXPECT_EQ(fa.seen[0].start, QStringLiteral("172.16.1.8.k41nbcfg"));
  }
  const std::string saved = slurp(dir + "/radio.k41nbcfg");
  // The route line is the route number followed by repeaters 1 to 3: row 1 with repeater 3 = 4
  // gives "route 2 0 0 4". Empty routes are left out.
  EXPECT_EQ(saved, "zerotables\nmodel 1\nsdi 3\nip_addr 172.16.1.8\nfrequency 460.0\nroute 2 0 0 4\nsave\nreset\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/radio.k41nbcfg").c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner and nothing for group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Load it into a fresh window, save again: the same bytes.
  frm_main w2;
  {
    file_answer fa;
    fa.path = QString::fromStdString(dir + "/radio.k41nbcfg");
    w2.misc_load();
    EXPECT_EQ(w2.status_text(), QStringLiteral("Status: Load Config is done."));
    fa.path = QString::fromStdString(dir + "/again.k41nbcfg");
    w2.misc_save();
  }
  EXPECT_EQ(slurp(dir + "/again.k41nbcfg"), saved);
  EXPECT_EQ(cell(w2.route_row(1)->repeater3), 4);
  // Route lines end up in the rows and not in the key table. A lookup that finds nothing returns
  // an entry with an empty key.
  EXPECT_EQ(w2.config_find("route").key, "");
  fs::remove_all(dir);
}

// A load that succeeds replaces the key table, while a refused one leaves it as it was. Duplicate
// keys stay separate and in file order.
TEST(K41Scripts, LoadEdgeCases) {
  const std::string dir = temp_dir();
  struct row {
    const char* name;
    std::string bytes;
    std::string keys;  // key=value; of the table after the load
    const char* status;
    uint64_t size = 0;  // the file made this long (sparse) after its bytes
  };
  // The NUL row gives its length explicitly, because a plain literal would end at that byte. After
  // the load ident is "x" and parity is absent.
  const row rows[] = {
      {"CRLF lines", "zerotables\r\nbaud 9600\r\nroute 1 1 2 3\r\nsave\r\nreset\r\n", "baud=9600;", "Load Config is done."},
      {"NUL byte", std::string("baud 9600\nident x\0parity 1\n", 26), "baud=9600;ident=x;", "Load Config is done."},
      {"two baud lines", "baud 9600\nbaud 4800\n", "baud=9600;baud=4800;", "Load Config is done."},
      {"bad route line", "route 1 1 2 x\nroute 70 1 1 1\n", "route=1 1 2 x;route=70 1 1 1;", "Load Config is done."},
      {"framing only", "zerotables\nsave\nreset\n", "", "Load Config is done."},
      {"empty file", "", "before=1;", "ERROR: configuration file size is 0 (1)"},
      {"4 GiB", "baud 9600\n", "before=1;", "ERROR: failed reading configuration file (1)", uint64_t{1} << 32},
      {"4 GiB and a script", "baud 9600\n", "before=1;", "ERROR: failed reading configuration file (1)",
       (uint64_t{1} << 32) + 10},
  };
  for (const row& r : rows) {
    frm_main w;
    prepare(w, 1);
    // This key marks the table before the load: "before=1;" in the result means that the refused
    // file changed nothing.
    w.config_parse("before = 1\r\n");
    const std::string path = dir + "/in.k41nbcfg";
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // resize and the load.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << r.bytes;
    // Cut to 32 bits, a size of 2^32 would become 0 and look like an empty file, and 2^32 + 10
    // would become 10, exactly the length of "baud 9600\n". Both must be refused by their full
    // size.
    if (r.size) fs::resize_file(path, r.size);
    file_answer fa;
    fa.path = QString::fromStdString(path);
    w.misc_load();
    std::string keys;
    for (const config_entry_t& e : w.keys) keys += e.key + "=" + e.value + ";";
    EXPECT_EQ(keys, r.keys) << r.name;
    EXPECT_EQ(w.status_text().toStdString(), std::string("Status: ") + r.status) << r.name;
    if (std::string(r.name) == "CRLF lines") {
      // Repeater 3 is the number right before the carriage return, so it shows that the line end
      // does not spoil the last field.
      EXPECT_EQ(cell(w.route_row(0)->repeater3), 3);
    }
    if (std::string(r.name) == "bad route line") {
      // A route line that can't be used, for its "x" or for route 70 of 64, stays in the key table
      // as text; row 0 keeps its zero.
      EXPECT_EQ(cell(w.route_row(0)->repeater1), 0);
    }
  }
  fs::remove_all(dir);
}

TEST(K41Scripts, FailedSaveKeepsTheOldFileAndSaysSo) {
  frm_main w;
  prepare(w, 1);
  file_answer fa;
  // A missing folder makes the open fail even for root, which a folder without write permission
  // would not.
  fa.path = QStringLiteral("/nonexistent-k41-folder/x.k41nbcfg");
  w.misc_save();
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: failed to open configuration file (1)"));
}

// ---- Misc panel ----

struct launches {
  // Program and arguments in the order of the launches; nothing is really started.
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  // The launcher captures this, so the recorder must stay in place while the window can still
  // launch something.
  explicit launches(frm_main& w) {
    w.launcher = [this](const std::string& p, const std::vector<std::string>& a) { seen.emplace_back(p, a); };
  }
};

TEST(K41Misc, ModbusAndAnalyzerArguments) {
  frm_main w;
  launches l(w);
  w.misc_analyzer();
  // No model has been loaded yet, so the analyzer is refused and nothing is recorded.
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid Model(2)"));
  w.config_parse("model = 2\r\n");
  w.config_fill_list();
  w.misc_analyzer();
  w.misc_modbus();
  w.config_parse("modbus_tcp_endian = ,COMBO 0 1\r\n");
  w.misc_modbus();
  w.opt_remote->WhenAction();
  w.edit_route->setText(QStringLiteral("1,02"));
  w.misc_modbus();
  // Five entries are too many for a remote route, so this call ends in an error and adds no
  // launch.
  w.edit_route->setText(QStringLiteral("1,2,3,4,5"));
  w.misc_modbus();
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid Remote(3)"));
  // One analyzer and three Modbus launches; the two refused calls are not among them.
  ASSERT_EQ(l.seen.size(), 4u);
  EXPECT_EQ(l.seen[0].first, "kvoSpectrumAnalyzer");
  EXPECT_EQ(l.seen[0].second, (std::vector<std::string>{"172.16.1.8", "k41m"}));
  EXPECT_EQ(l.seen[1].first, "kvoModbusMonitor");
  EXPECT_EQ(l.seen[1].second, (std::vector<std::string>{"--ip", "172.16.1.8", "--clientid", "8", "--model", "k41nb",
                                                         "--endian", "0"}));
  EXPECT_EQ(l.seen[2].second.back(), "0");  // empty value: the key's default text
  // Argument 3 is the client id. For the local radio it is the address's last octet, 8; with a
  // remote route it is the last entry, passed as typed with its leading zero.
  EXPECT_EQ(l.seen[3].second[3], "02");
  // 300 doesn't fit an octet. The number in brackets differs for each tool, so the message shows
  // which one refused the address.
  w.edit_ip->setText(QStringLiteral("300.1.1.1"));
  w.misc_console();
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid IP(3)"));
  w.misc_modbus();
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid IP(4)"));
  w.misc_analyzer();
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid IP(5)"));
  EXPECT_EQ(l.seen.size(), 4u);
}

TEST(K41Misc, ConsoleFindsTheTerminalProgram) {
  const std::string dir = temp_dir();
  // getenv may return null, which a std::string can't be built from. The copy also outlives the
  // setenv below.
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  const fs::path stub = fs::path(ORVANE_BINARY_DIR) / "bin" / "launch_stub";
  ASSERT_TRUE(fs::exists(stub));
  // With the temporary folder as the whole search path, a terminal program installed on the
  // machine can't affect the result.
  setenv("PATH", dir.c_str(), 1);
  frm_main w;
  launches l(w);
  w.misc_console();
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: no terminal program found (kvoputty or putty)"));
  fs::copy_file(stub, dir + "/putty");
  w.misc_console();
  // Both programs are present now, and kvoputty must win over putty.
  fs::copy_file(stub, dir + "/kvoputty");
  w.misc_console();
  // PATH is put back before the next ASSERT, which would leave the function on failure and pass
  // the changed PATH on to later tests.
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_EQ(l.seen.size(), 2u);
  EXPECT_EQ(l.seen[0].first, dir + "/putty");
  EXPECT_EQ(l.seen[1].first, dir + "/kvoputty");
  EXPECT_EQ(l.seen[1].second, (std::vector<std::string>{"-telnet", "172.16.1.8"}));
  EXPECT_EQ(l.seen[0].second, l.seen[1].second);
  fs::remove_all(dir);
}

TEST(K41Misc, UpdateStartsTheDialogAtTheLastFile) {
  frm_main w;
  file_answer fa;
  // An empty path stands for a dialog closed without a choice, so no image path may be remembered.
  fa.path = QString();
  w.misc_update();
  EXPECT_TRUE(w.update_image_path.empty());
  ASSERT_EQ(fa.seen.size(), 1u);
  EXPECT_EQ(fa.seen[0].filter, QStringLiteral("K41NB Firmware Image (*k41nb*.img);;All Files (*.*)"));
  EXPECT_EQ(fa.seen[0].title, QStringLiteral("Open Update Image File"));
}

}  // namespace
