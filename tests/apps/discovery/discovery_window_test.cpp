// The discovery window without a network: dispatch, the list, settings, export and launcher.
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "common/build_info.h"
#include "controls/eedit.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "discovery_support.h"
#include "frm_main.h"
#include "radio/eradiodetails.h"
#include "shell/prompts.h"
#include "sim/netns_harness.h"

using namespace disc_test;
using orvane::conninfo_t;
namespace fs = std::filesystem;

namespace {

// Records what packet_dispatch reached.
struct recorder : dispatch_target {
  std::vector<std::string> seen;
  // The answer operations_received gives to the dispatcher, true meaning that the packet was
  // taken.
  bool claim = true;
  // Only the serial is kept; the details object is owned here and freed on return.
  void radio_received(std::unique_ptr<orvane::eradiodetails> rd) override { seen.push_back("radio " + rd->get_serial()); }
  void rebooting_received(const conninfo_t&) override { seen.push_back("rebooting"); }
  void denied_received(const conninfo_t&) override { seen.push_back("denied"); }
  void crashdump_received(const conninfo_t&, const uint8_t*, uint32_t n) override {
    seen.push_back("crashdump " + std::to_string(n));
  }
  bool operations_received(const conninfo_t&, const uint8_t*, uint32_t) override {
    seen.push_back("operations");
    return claim;
  }
};

// Passes the length along with the pointer, so payloads may hold zero bytes and may end anywhere,
// as the cut-short rows need.
void dispatch(dispatch_target& t, const conninfo_t& c, const std::string& bytes) {
  packet_dispatch_to(t, c, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

}  // namespace

// Each row feeds one payload through the dispatcher and names the single handler it must reach, or
// none.
TEST(DiscoveryDispatch, PayloadsReachTheirHandler) {
  const conninfo_t raw = raw_conn(0x025ea7000900);
  conninfo_t dump = raw;
  // The flag on the connection decides the route, not the payload: the frame sent with it is
  // twenty zero bytes without any token.
  dump.is_crashdump = 1;
  struct row {
    const char* what;
    conninfo_t conn;
    std::string bytes;
    std::string reached;  // empty: dropped
  };
  const std::string bc = bc_answer({});
  // Lengths are given by hand: "orvaneconfigreply" is 17 characters, plus \xff makes 18, plus \x06
  // and the six letters of "Denied" makes 25. The literal is split before "Denied" because D and e
  // are hex digits and would be read into the \x06 escape. The last row sends the same bytes as
  // the first, yet over UDP the serial is N/A, so the serial depends on the connection too.
  const row rows[] = {
      {"bc answer", raw, bc, "radio 14000"},
      {"bc request of our own", raw, std::string("orvanebc\xff", 9), "operations"},
      {"bc answer cut short", raw, bc.substr(0, 20), ""},
      {"config reply 255", raw, std::string("orvaneconfigreply\xff", 18), "rebooting"},
      {"config reply 254", raw, std::string("orvaneconfigreply\xfe", 18), "rebooting"},
      {"ethonly reply", raw, std::string("orvaneethonlyreply\xff", 19), "rebooting"},
      {"ethonly reply 254", raw, std::string("orvaneethonlyreply\xfe", 19), "rebooting"},
      {"config denied", raw, std::string("orvaneconfigreply\xff\x06" "Denied", 25), "denied"},
      {"ethonly denied", raw, std::string("orvaneethonlyreply\xfe\x06" "Denied", 26), "denied"},
      {"config request", raw, std::string("orvaneconfig\xff", 13), "operations"},
      {"status answer", raw, std::string("orvanestatusreply\xff", 18), "operations"},
      {"crash dump frame", dump, std::string(20, '\0'), "crashdump 20"},
      {"no token", raw, std::string("orvaxebcreply\xfe", 14), ""},
      {"shorter than the token", raw, "orva", ""},
      {"empty", raw, "", ""},
      {"udp bc answer", udp_conn("10.0.0.9"), bc, "radio N/A"},
  };
  for (const row& r : rows) {
    recorder t;
    dispatch(t, r.conn, r.bytes);
    // One call at most is allowed, so a payload that reached two handlers fails here even if the
    // first was the right one.
    EXPECT_EQ(t.seen.size(), r.reached.empty() ? 0u : 1u) << r.what;
    if (!t.seen.empty()) {
      EXPECT_EQ(t.seen[0], r.reached) << r.what;
    }
  }
}

TEST(DiscoveryDispatch, InterfaceFilterDropsUnselectedAdapters) {
  // The structs are all zero and differ only by address, so the filter has to tell adapters apart
  // by pointer.
  pcap_if_t dev_a{}, dev_b{}, dev_other{};
  interface_list.clear();
  for (pcap_if_t* d : {&dev_a, &dev_b}) {
    auto e = std::make_unique<interface_entry_t>();
    e->device = d;
    interface_list.push_back(std::move(e));
  }
  // Only dev_a is ticked; dev_b is listed but unticked, and dev_other is not in the list at all.
  interface_list[0]->selected = true;
  all_interfaces = false;
  const std::string bc = bc_answer({});
  struct row {
    pcap_if_t* device;
    bool udp;
    bool reached;
  };
  // Only an adapter that is listed and unticked is filtered out. An unlisted one passes, and so
  // does a UDP packet, which has no device.
  const row rows[] = {{&dev_a, false, true}, {&dev_b, false, false}, {&dev_other, false, true}, {nullptr, true, true}};
  for (const row& r : rows) {
    conninfo_t c = r.udp ? udp_conn("10.0.0.9") : raw_conn(0x025ea7000900);
    c.device = r.device;
    recorder t;
    dispatch(t, c, bc);
    EXPECT_EQ(!t.seen.empty(), r.reached);
  }
  // A crash-dump frame of an unselected adapter is dropped too.
  conninfo_t c = raw_conn(0x025ea7000900);
  c.device = &dev_b;
  c.is_crashdump = 1;
  recorder t;
  dispatch(t, c, std::string(20, '\0'));
  EXPECT_TRUE(t.seen.empty());
  // Both are globals that the other tests in this process see as well, and the list holds pointers
  // to this test's local structs.
  all_interfaces = true;
  interface_list.clear();
}

// Each test gets a settings folder of its own. Tests that need stored settings write them with
// home.write before open, because the window takes them up when it is built.
class DiscoveryWindow : public ::testing::Test {
 protected:
  // Declared before win so that it is destroyed after it: the window stores its settings when it
  // closes and still needs the folder then.
  config_home home;
  std::unique_ptr<frm_main> win;

  // Events are processed once so that showing and layout are done before a test reads sizes or
  // positions.
  void open() {
    win = std::make_unique<frm_main>();
    win->show();
    QApplication::processEvents();
  }
  // Destroying the window is what writes the settings file, so tests read that file only after
  // this call.
  void close() { win.reset(); }
  // Feeds one answer and waits until the radio's key is in the window's map. For a radio already
  // known the wait ends at once, so a test of an update has to wait for the changed cell itself.
  void hear(const conninfo_t& c, const bc_fields& f) {
    dispatch(*win, c, bc_answer(f));
    ASSERT_TRUE(wait_until([&] { return win->radios.count(orvane::conninfo_key_id(&c)) != 0; }));
  }
  std::string cell(int row, int col) const { return win->list_model->row(row).cells[static_cast<size_t>(col)]; }
  // Reads the label the user sees, which counts the rows left by the model filter, while
  // list_model->size() counts the hidden ones too.
  int visible_count() const { return win->count_value->GetText().toInt(); }
};

TEST_F(DiscoveryWindow, StartsWithTitleStatusAndDefaults) {
  open();
  const std::string stamp = orvane::build_stamp();
  EXPECT_EQ(win->windowTitle().toStdString(), "Orvane Discovery - Build (" + stamp + ")");
  EXPECT_EQ(win->status_text(), "Version: " + stamp);
  EXPECT_EQ(win->width(), 1300);
  EXPECT_EQ(win->height(), 335);
  EXPECT_EQ(win->minimumSize(), QSize(800, 195));
  EXPECT_EQ(win->ip_field->text(), "255.255.255.255");
  EXPECT_EQ(win->port_field->text(), "14402");
  EXPECT_FALSE(win->ip_field->isEnabled());
  EXPECT_FALSE(win->apply_button->isEnabled());
  EXPECT_FALSE(win->clear_button->isEnabled());
  EXPECT_EQ(win->count_value->GetText(), "0");
  for (int i = 0; i < kDataColumns; ++i)
    EXPECT_EQ(win->column_units[static_cast<size_t>(i)], radio_list_model::default_widths[static_cast<size_t>(i)]);
  // The bottom row: 25 high, 5 above the bottom, left to right 5 apart.
  const QWidget* host = win->centralWidget();
  EXPECT_EQ(win->discover_button->geometry().x(), 5);
  // QRect::bottom() is the last pixel inside, hence the extra 1. With a host 300 high the button
  // covers 270 to 294 and the list ends at 264, which leaves 5 free pixels between them.
  EXPECT_EQ(win->discover_button->geometry().bottom(), host->height() - 5 - 1);
  EXPECT_EQ(win->discover_button->height(), 25);
  // right() is also the last pixel inside, so one more is the edge and 5 more is the gap.
  EXPECT_EQ(win->apply_button->geometry().x(), win->discover_button->geometry().right() + 1 + 5);
  EXPECT_EQ(win->list->geometry().bottom(), host->height() - 35 - 1);
  const auto bar = win->menuBar()->actions();
  ASSERT_EQ(bar.size(), 4);
  EXPECT_EQ(bar[0]->text(), "Tools");
  EXPECT_EQ(bar[1]->text(), "Interface");
  EXPECT_EQ(bar[2]->text(), "Model Filter");
  EXPECT_EQ(bar[3]->text(), "Help");
}

// One bad value throws away the whole file: in most of these main_width is a valid 900, and the
// window must still open at 1300. The bad values are text for a width, "yes" for a flag, a key
// that is no number, a fraction and a number with a letter after it.
TEST_F(DiscoveryWindow, BrokenOrMistypedSettingsGiveTheDefaults) {
  const char* files[] = {
      "not xml",
      "<kvoDiscovery><main_width>abc</main_width></kvoDiscovery>",
      "<kvoDiscovery><main_width>900</main_width><interfaces><item key=\"eth0\" value=\"yes\"/></interfaces></kvoDiscovery>",
      "<kvoDiscovery><main_width>900</main_width><col_positions><item key=\"x\" value=\"1\"/></col_positions></kvoDiscovery>",
      "<kvoDiscovery><main_width>900</main_width><col_positions><item key=\"1\" value=\"1.5\"/></col_positions></kvoDiscovery>",
      "<kvoDiscovery><main_width>900</main_width><col_ssid>7x</col_ssid></kvoDiscovery>",
  };
  for (const char* text : files) {
    home.write(text);
    open();
    EXPECT_EQ(win->width(), 1300) << text;
    EXPECT_EQ(win->height(), 335) << text;
    EXPECT_EQ(win->column_units[6], 50) << text;
    close();
  }
}

// Goes through load, change, store and load again with the same file.
TEST_F(DiscoveryWindow, SettingsRoundTripAndZeroWidthIsTheDefault) {
  home.write(
      "<kvoDiscovery><main_width>1000</main_width><main_height>400</main_height><col_serialnum>0</col_serialnum>"
      "<col_ssid>120</col_ssid><sort_mode>2</sort_mode><sort_column>7</sort_column>"
      "<col_positions><item key=\"0\" value=\"3\"/></col_positions></kvoDiscovery>");
  open();
  EXPECT_EQ(win->width(), 1000);
  EXPECT_EQ(win->height(), 400);
  EXPECT_EQ(win->column_units[0], 30);  // 0 stored: the default
  EXPECT_EQ(win->column_units[6], 120);
  EXPECT_EQ(win->list_model->sort_column(), 7);
  // Sort mode 2 in the file is descending; the ascending sort set further down is stored as 1.
  EXPECT_EQ(win->list_model->sort_mode(), sort_descending);
  // In col_positions the key is the column's logical number and the value its place on screen, so
  // column 0 is shown fourth.
  EXPECT_EQ(win->list->horizontalHeader()->visualIndex(0), 3);
  // Changed by the user, then stored at close.
  win->resize(900, 300);
  // moveSection takes places on screen, not column numbers, so column 10 is first turned into the
  // place where it stands now.
  win->list->horizontalHeader()->moveSection(win->list->horizontalHeader()->visualIndex(10), 0);
  win->list->sortByColumn(2, Qt::AscendingOrder);
  QApplication::processEvents();
  close();
  // Read only now, since the window writes the file while it is being destroyed.
  std::ifstream in(home.file());
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string xml = ss.str();
  EXPECT_NE(xml.find("<sort_mode>1</sort_mode>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<sort_column>2</sort_column>"), std::string::npos) << xml;
  // The stored 0 was replaced by the default on loading, and the width in use is what gets written
  // back.
  EXPECT_NE(xml.find("<col_serialnum>30</col_serialnum>"), std::string::npos) << xml;
  open();
  EXPECT_EQ(win->width(), 900);
  EXPECT_EQ(win->height(), 300);
  EXPECT_EQ(win->column_units[6], 120);
  EXPECT_EQ(win->list->horizontalHeader()->visualIndex(10), 0);
  EXPECT_EQ(win->list_model->sort_column(), 2);
  EXPECT_EQ(win->list_model->sort_mode(), sort_ascending);
}

// What the user set is what the next start shows, to the pixel.
TEST_F(DiscoveryWindow, ColumnWidthsComeBackAsSaved) {
  open();
  // Without settings the default widths fill the list.
  EXPECT_FALSE(win->columns_fixed);
  int sum = 0;
  for (int i = 0; i < kDataColumns; ++i) sum += win->list->columnWidth(i);
  // The sum must match to the pixel, so any remainder from sharing out the width has to go to some
  // column.
  EXPECT_EQ(sum, win->list->viewport()->width());
  QHeaderView* h = win->list->horizontalHeader();
  h->resizeSection(1, 140);
  h->resizeSection(6, 97);
  QApplication::processEvents();
  std::vector<int> shown;
  // Every column is recorded, not just the two that were resized, since the later starts must
  // leave the others alone as well.
  for (int i = 0; i < kDataColumns; ++i) shown.push_back(win->list->columnWidth(i));
  EXPECT_EQ(shown[1], 140);
  EXPECT_EQ(shown[6], 97);
  close();
  std::ifstream in(home.file());
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("<col_wlan_mac>140</col_wlan_mac>"), std::string::npos) << ss.str();
  open();
  for (int i = 0; i < kDataColumns; ++i) EXPECT_EQ(win->list->columnWidth(i), shown[static_cast<size_t>(i)]) << i;
  // A second round of closing and opening shows a drift that one round could hide, such as a pixel
  // lost in each conversion between stored and shown width.
  close();
  open();
  for (int i = 0; i < kDataColumns; ++i) EXPECT_EQ(win->list->columnWidth(i), shown[static_cast<size_t>(i)]) << i;
}

// Follows one list through new radios, an update, a UDP radio, the model filter and Clear List, so
// each count builds on the steps before it.
TEST_F(DiscoveryWindow, RepliesAddUpdateAndFilterRows) {
  open();
  const conninfo_t a = raw_conn(0x025ea7000900);
  const conninfo_t b = raw_conn(0x025ea7000904);
  hear(a, {.ip = "10.0.0.5", .model = "K63An"});
  hear(b, {.ip = "10.0.0.6", .model = "K52C"});
  ASSERT_EQ(win->list_model->size(), 2);
  EXPECT_EQ(visible_count(), 2);
  EXPECT_TRUE(win->clear_button->isEnabled());
  // Rows are looked up through the radio, as the sort order and not the order of arrival decides
  // where a row stands.
  const int ra = win->list_model->find(win->radios.at(orvane::conninfo_key_id(&a)));
  EXPECT_EQ(cell(ra, 0), "Z-14000");
  // The wireless MAC is the Ethernet MAC with 2 added to the last byte: 00 gives 02.
  EXPECT_EQ(cell(ra, 1), "02:5E:A7:00:09:02");
  EXPECT_EQ(cell(ra, 2), "02:5E:A7:00:09:00");
  EXPECT_EQ(cell(ra, 3), "10.0.0.5");
  // A second reply updates the row in place.
  dispatch(*win, a, bc_answer({.ip = "10.0.0.77", .model = "K63An"}));
  // The row is searched again on each try, because an update may change its place. The key has not
  // changed, so the size below must stay 2.
  EXPECT_TRUE(wait_until([&] { return cell(win->list_model->find(win->radios.at(orvane::conninfo_key_id(&a))), 3) == "10.0.0.77"; }));
  ASSERT_EQ(win->list_model->size(), 2);
  // A UDP radio has no MAC.
  const conninfo_t u = udp_conn("10.0.0.9");
  hear(u, {.model = "K63An"});
  const int ru = win->list_model->find(win->radios.at(orvane::conninfo_key_id(&u)));
  EXPECT_EQ(cell(ru, 2), "00:00:00:00:00:00");
  // The same step of 2, starting from the zero MAC.
  EXPECT_EQ(cell(ru, 1), "00:00:00:00:00:02");
  // Tick one model: a radio of another model is added hidden and not counted.
  const std::string k63 = win->list_model->row(ra).cells[10];
  QMenu menu;
  win->menu_model_filter(&menu);
  for (QAction* act : menu.actions())
    if (act->text().toStdString() == k63) act->trigger();
  EXPECT_FALSE(all_models);
  EXPECT_EQ(visible_count(), 2);
  hear(raw_conn(0x025ea7000908), {.model = "K41Ed"});
  EXPECT_EQ(win->list_model->size(), 4);
  EXPECT_EQ(visible_count(), 2);
  // The same menu is filled again, and four entries, "<All>" and three models, show that the old
  // ones were removed first.
  win->menu_model_filter(&menu);
  QStringList entries;
  // The star marks a ticked entry, so the plain "<All>" expected below also proves that it is not
  // ticked.
  for (QAction* act : menu.actions()) entries << act->text() + (act->isChecked() ? "*" : "");
  EXPECT_EQ(entries.size(), 4) << entries.join(",").toStdString();
  EXPECT_EQ(entries[0], "<All>");
  // "<All>" shows every row again; Clear List keeps the models.
  menu.actions()[0]->trigger();
  EXPECT_TRUE(all_models);
  EXPECT_EQ(visible_count(), 4);
  QTest::mouseClick(win->clear_button, Qt::LeftButton);
  EXPECT_EQ(win->list_model->size(), 0);
  EXPECT_EQ(visible_count(), 0);
  EXPECT_FALSE(win->clear_button->isEnabled());
  EXPECT_EQ(win->models.size(), 3u);
}

TEST_F(DiscoveryWindow, DeniedShowsTheBoxAndRebootingRemovesTheRow) {
  std::vector<orvane::shell::prompt_request> prompts;
  // Takes the place of the message box and returns 0 as the answer, so no dialog waits for a user.
  orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& rq) {
    prompts.push_back(rq);
    return 0;
  });
  open();
  const conninfo_t a = raw_conn(0x025ea7000900);
  hear(a, {});
  // The same reply token with "Denied" after it must leave the row in place; without it, as sent
  // further down, it means a reboot and the row goes.
  dispatch(*win, a, std::string("orvaneconfigreply\xff\x06" "Denied", 25));
  ASSERT_TRUE(wait_until([&] { return !prompts.empty(); }));
  EXPECT_NE(prompts[0].html.toStdString().find("Info: Radio denied requested operation."), std::string::npos);
  EXPECT_NE(prompts[0].html.toStdString().find("02:5e:a7:00:09:00,0.0.0.0"), std::string::npos);
  EXPECT_EQ(win->list_model->size(), 1);
  dispatch(*win, a, std::string("orvaneconfigreply\xff", 18));
  ASSERT_TRUE(wait_until([&] { return win->list_model->size() == 0; }));
  EXPECT_EQ(win->status_text(), "radio_key: 02:5e:a7:00:09:00,0.0.0.0 is re-booting");
  // The handler refers to the local prompts, so it is taken out before that vector is gone.
  orvane::shell::set_prompt_handler({});
}

TEST_F(DiscoveryWindow, EditedAddressMarksThePendingRowAndBadAddressesAreNotSent) {
  open();
  const conninfo_t a = raw_conn(0x025ea7000900);
  hear(a, {});
  win->list->setCurrentIndex(win->list_model->index(0, 3));
  win->list_model->setData(win->list_model->index(0, 3), QString("10.0.0.300"), Qt::EditRole);
  EXPECT_TRUE(win->apply_button->isEnabled());
  EXPECT_TRUE(win->list_model->row(0).pending);
  // The edit was in column 3 but column 1 is checked, since the yellow covers more than the edited
  // cell.
  EXPECT_EQ(win->list_model->data(win->list_model->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
  EXPECT_EQ(win->pending.size(), 1u);
  QTest::mouseClick(win->apply_button, Qt::LeftButton);
  EXPECT_EQ(win->status_text(), "Invalid address, not sent to radio: 02:5e:a7:00:09:00,0.0.0.0");
  // A refused row stays pending, so the user can correct the address and apply again.
  EXPECT_EQ(win->pending.size(), 1u);
  // An emptied cell is not taken.
  radio_cell_delegate d;
  // The delegate is called directly with an empty editor, and the cell must keep its former value.
  Upp::EditStringNotNull editor;
  editor.setText("");
  d.setModelData(&editor, win->list_model, win->list_model->index(0, 4));
  EXPECT_EQ(win->list_model->row(0).cells[4], "255.255.255.0");
}

TEST_F(DiscoveryWindow, UdpFieldsRefuseBadAddressAndPort) {
  open();
  QTest::mouseClick(win->use_udp_option, Qt::LeftButton);
  ASSERT_TRUE(win->use_udp());
  EXPECT_TRUE(win->ip_field->isEnabled());
  // udp_send is given no window, so the global has to point to the one whose fields and status
  // line are checked here.
  main_window = win.get();
  orvane::epacket_ptr p(orvane::epacket_bc(nullptr));
  struct row {
    const char* ip;
    const char* port;
    std::string status;
  };
  // The rows cover text that is no address, an octet above 255, a port above 65535, a negative
  // one, one with letters after the digits and an empty one.
  const row rows[] = {
      {"abc", "14402", "Invalid IP Address: abc"},
      {"10.0.0.300", "14402", "Invalid IP Address: 10.0.0.300"},
      {"10.0.0.1", "70000", "Invalid Port: 70000"},
      {"10.0.0.1", "-1", "Invalid Port: -1"},
      {"10.0.0.1", "12ab", "Invalid Port: 12ab"},
      {"10.0.0.1", "", "Invalid Port: "},
  };
  for (const row& r : rows) {
    win->ip_field->setText(r.ip);
    win->port_field->setText(r.port);
    EXPECT_EQ(udp_send(nullptr, p.get()), -1) << r.ip << " " << r.port;
    EXPECT_EQ(win->status_text(), r.status);
    // The refused text stays in the field as typed and is not reset to a default.
    EXPECT_EQ(win->port_field->text().toStdString(), r.port);
    // The socket is still -1, so the fields are checked before one is opened.
    EXPECT_EQ(udp_state.sock, -1);
  }
  // Discover with a refused field sends nothing and keeps the reason on the status line.
  pcap_if_t dev{};
  // Whether adapters are listed depends on the machine. An entry is added only to an empty list,
  // so that Discover has one to work with, and is removed again only in that case.
  const bool added = interface_list.empty();
  if (added) {
    auto e = std::make_unique<interface_entry_t>();
    e->device = &dev;
    interface_list.push_back(std::move(e));
  }
  const row discover_rows[] = {{"abc", "14402", "Invalid IP Address: abc"}, {"10.0.0.1", "70000", "Invalid Port: 70000"}};
  for (const row& r : discover_rows) {
    win->ip_field->setText(r.ip);
    win->port_field->setText(r.port);
    // Puts another text on the line first, so that a reason left from an earlier refusal cannot
    // pass the check.
    win->status("Ready");
    QTest::mouseClick(win->discover_button, Qt::LeftButton);
    EXPECT_EQ(win->status_text(), r.status);
    EXPECT_EQ(udp_state.sock, -1);
  }
  win->grab().save(QStringLiteral("/tmp/discovery_udp_refused.png"));
  // The entry points to the local dev and must not outlive it.
  if (added) interface_list.clear();
}

// Exports five times in turn: an empty list, a filled one, a cancelled dialog and a missing
// folder, with the status line checked where it matters.
TEST_F(DiscoveryWindow, ExportWritesTheListAsShownWithQuotedCells) {
  QString chosen;
  QString proposed;
  // Stands for the file dialog: it notes the name the window proposes and returns whatever chosen
  // holds at that moment, where an empty string means cancel.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& rq) {
    proposed = rq.start;
    return chosen;
  });
  open();
  chosen = QString::fromStdString((home.dir / "empty.csv").string());
  win->export_list_action();
  std::ifstream e(home.dir / "empty.csv", std::ios::binary);
  std::string empty((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  // Every line ends with a comma after its last cell, the header too, and an empty list still
  // gives the header.
  EXPECT_EQ(empty, "Serial#,Wlan MAC(Peer),Ether MAC,IP Address,Netmask,Gateway,SSID,Mode,ID,Version,Model,\n");
  EXPECT_EQ(proposed, "export.csv");
  EXPECT_EQ(win->status_text(), "Exported file: " + chosen.toStdString());

  // A comma, quotes and a line break are the characters that force quoting; the second radio's
  // plain cells must come out without quotes.
  hear(raw_conn(0x025ea7000900), {.ssid = "a,b \"q\"", .id = "line\nbreak", .model = "K63An"});
  hear(raw_conn(0x025ea7000904), {.ip = "10.0.0.6", .ssid = "plain", .model = "K52C"});
  // Hidden by the model filter, still exported; the edited cell as shown.
  QMenu menu;
  win->menu_model_filter(&menu);
  // Entry 0 is "<All>", so this ticks the first model and hides the radio of the other one.
  menu.actions()[1]->trigger();
  win->list_model->setData(win->list_model->index(0, 5), QString("10.0.0.254"), Qt::EditRole);
  chosen = QString::fromStdString((home.dir / "list.csv").string());
  win->export_list_action();
  // The dialog now starts from the file exported last, no longer from export.csv.
  EXPECT_EQ(proposed.toStdString(), (home.dir / "empty.csv").string());
  std::ifstream in(home.dir / "list.csv", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = "Serial#,Wlan MAC(Peer),Ether MAC,IP Address,Netmask,Gateway,SSID,Mode,ID,Version,Model,\n";
  const std::string m0 = win->list_model->row(0).cells[10], m1 = win->list_model->row(1).cells[10];
  EXPECT_EQ(got, header + "Z-14000,02:5E:A7:00:09:02,02:5E:A7:00:09:00,10.0.0.5,255.255.255.0,10.0.0.254,\"a,b \"\"q\"\"\","
                          "Master Bridge,\"line\nbreak\",3.1.0," + m0 + ",\n" +
                          win->list_model->row(1).cells[0] + ",02:5E:A7:00:09:06,02:5E:A7:00:09:04,10.0.0.6,255.255.255.0,"
                          "10.0.0.1,plain,Master Bridge,radio,3.1.0," + m1 + ",\n");
  // Cancel: nothing written, nothing said.
  chosen.clear();
  // status() puts "Status: " before its text. If that line is unchanged after the export, a cancel
  // reported nothing.
  win->status("before");
  win->export_list_action();
  EXPECT_EQ(win->status_text(), "Status: before");
  // A folder that does not exist.
  chosen = QString::fromStdString((home.dir / "no" / "such" / "x.csv").string());
  win->export_list_action();
  EXPECT_EQ(win->status_text(), "Failed to create file: " + chosen.toStdString());
  // The handler refers to the locals chosen and proposed, so it is removed before they go.
  orvane::shell::set_file_handler({});
}

TEST_F(DiscoveryWindow, ScreenshotWithADozenRadiosOnePending) {
  home.write("<kvoDiscovery><main_width>1300</main_width><main_height>420</main_height></kvoDiscovery>");
  open();
  const char* models[] = {"K63An", "K52C", "K63Ad", "K41Ed"};
  for (int i = 0; i < 12; ++i) {
    const std::string ip = "10.0.0." + std::to_string(20 + i);
    // MACs go up by 4 because each radio also has a wireless MAC 2 above its own; the two kinds
    // therefore never meet within the dozen.
    hear(raw_conn(0x025ea7000900 + 4 * static_cast<uint64_t>(i)),
         {.ip = ip.c_str(), .ssid = "net-" + std::to_string(i % 3), .id = "mast-" + std::to_string(i),
          .version = "3.1." + std::to_string(i), .model = models[i % 4]});
  }
  win->list->setCurrentIndex(win->list_model->index(4, 3));
  // Makes one row pending so that the picture shows the marking beside a selected row.
  win->list_model->setData(win->list_model->index(4, 3), QString("10.0.0.99"), Qt::EditRole);
  win->list->selectRow(7);
  win->status("Sending Discovery request.");
  QApplication::processEvents();
  EXPECT_EQ(win->count_value->GetText(), "12");
  EXPECT_TRUE(win->grab().save("/tmp/discovery_main.png"));
}

// Declared ahead so that the test can stand above the long body it runs.
void second_start_hands_over();

// The real program: a second start hands over to the first and opens no window.
TEST(DiscoveryProgram, SecondStartHandsOverToTheFirst) {
  // In namespaces of its own: the program captures on every adapter it sees.
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] { second_start_hands_over(); });
}

// Starts the built program twice with one environment, and checks that the second run ends by
// itself while the first goes on.
void second_start_hands_over() {
  config_home home;
  const fs::path runtime = home.dir / "run";
  fs::create_directories(runtime);
  // A runtime folder is expected to be open to its owner alone.
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string exe = (fs::path(ORVANE_BINARY_DIR) / "bin" / "kvoDiscovery").string();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Both processes get the same folders, which lets the second find the first, and they are
  // private to this test, so a copy already running for the user is not found instead.
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.dir.string()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  env.insert("TMPDIR", QString::fromStdString(runtime.string()));  // the guard's lock is there
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(QString::fromStdString(exe), {});
  ASSERT_TRUE(first.waitForStarted(10000));
  std::string out;
  // Output can arrive in pieces, so it is collected until the marker appears. The second start
  // must wait for this, or it might come before the first is ready to be found.
  ASSERT_TRUE(wait_until([&] {
    first.waitForReadyRead(10);
    out += first.readAllStandardOutput().toStdString();
    return out.find("ConfigFile: ") != std::string::npos;
  }, 20000)) << out;
  EXPECT_NE(out.find("version = " + std::string(orvane::build_stamp()) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("gitversion = "), std::string::npos) << out;
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(QString::fromStdString(exe), {"again"});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  // The first run prints its version while starting; the lack of that line shows that the second
  // left before getting so far.
  EXPECT_EQ(second.readAllStandardOutput().toStdString().find("version = "), std::string::npos);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  // Asks the program to end first and kills it only if it has not done so within ten seconds.
  if (!first.waitForFinished(10000)) first.kill();
}

// A full disk: the old file stays and the status line says the write failed.
TEST(DiscoveryExport, FullDiskKeepsTheOldFile) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    config_home home;
    const fs::path disk = home.dir / "disk";
    fs::create_directories(disk);
    // A file system of 16 KiB can be filled at once, and mounting it is why the test needs
    // namespaces of its own.
    ASSERT_EQ(orvane::sim::run_command({"mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", disk.string()}), 0);
    const fs::path target = disk / "export.csv";
    { std::ofstream(target) << "old"; }
    {
      // Asks for 8 blocks of 4096 bytes, 32 KiB in all, which is twice what the disk holds, so it
      // is full whatever "old" takes up. The inner block closes the file, which flushes it before
      // the export begins.
      std::ofstream filler(disk / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 8 && filler; ++i) filler << block;
    }
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(target.string()); });
    frm_main w;
    dispatch(w, raw_conn(0x025ea7000900), bc_answer({}));
    ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 1; }));
    w.export_list_action();
    // The wording differs from the "Failed to create file" of a missing folder, so the two
    // failures can be told apart.
    EXPECT_EQ(w.status_text(), "Failed to write to file: " + target.string());
    std::ifstream in(target);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "old");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(disk)) left.push_back(e.path().filename().string());
    // The two are export.csv and filler.
    EXPECT_EQ(left.size(), 2u);  // no temporary file left behind
    orvane::shell::set_file_handler({});
    orvane::sim::run_command({"umount", disk.string()});
  });
}

// Goes through the real editor with key presses, where the other tests set the model's data
// directly.
TEST_F(DiscoveryWindow, TypingIntoAnAddressCellMarksTheRowPending) {
  open();
  hear(raw_conn(0x025ea7000900), {});
  const QModelIndex cell = win->list_model->index(0, 4);
  win->list->setCurrentIndex(cell);
  win->list->edit(cell);
  QApplication::processEvents();
  // The view creates the editor itself and gives it the focus, so it is fetched from there.
  auto* editor = dynamic_cast<Upp::EditStringNotNull*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  // With the old text selected, the typed mask replaces it instead of being added to it.
  editor->selectAll();
  QTest::keyClicks(editor, "255.255.0.0");
  // Return commits the text to the model; the row is checked only after that.
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(win->list_model->row(0).cells[4], "255.255.0.0");
  EXPECT_TRUE(win->list_model->row(0).pending);
  EXPECT_TRUE(win->apply_button->isEnabled());
  // Read-only cells open no editor.
  win->list->edit(win->list_model->index(0, 6));
  QApplication::processEvents();
  // The check is for the common base class, so an editor of a different derived type would be
  // noticed too.
  EXPECT_EQ(qobject_cast<Upp::EditField*>(QApplication::focusWidget()), nullptr);
}
