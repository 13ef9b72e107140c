// The menus' decision tables, what the menus show, the monitor rows and the poll answers.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/build_info.h"
#include "controls/eprogress.h"
#include "discovery_support.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "frm_ip_access_list.h"
#include "frm_main.h"
#include "shell/shell.h"
#include "menu_tables.h"
#include "poll_answers.h"
#include "shell/prompts.h"

using namespace disc_test;
using orvane::conninfo_t;

namespace {

// Turns a row into a string with one fixed position per flag and a dash for false, so a failed
// comparison shows which entry differs: "C-AT" is configure, no https, actions and tools. The
// overloads below do the same for the other two row types.
std::string flags(const radio_menu_row_t& r) {
  return std::string(r.configure ? "C" : "-") + (r.configure_https ? "H" : "-") + (r.actions ? "A" : "-") + (r.tools ? "T" : "-");
}
std::string flags(const radio_actions_row_t& r) {
  return std::string(r.update ? "U" : "-") + (r.config ? "C" : "-") + (r.whitelist ? "W" : "-") + (r.crashdump ? "D" : "-") +
         (r.ethonly ? "E" : "-");
}
// Case matters here: "s" is the SSH console and "S" the status monitor.
std::string flags(const radio_tools_row_t& r) {
  return std::string(r.console ? "c" : "-") + (r.console_ssh ? "s" : "-") + (r.peer_monitor ? "p" : "-") +
         (r.modbus_monitor ? "m" : "-") + (r.status_monitor ? "S" : "-") + (r.rssi_monitor ? "r" : "-") +
         (r.throughput ? "t" : "-") + (r.spectrum ? "a" : "-") + (r.serial_mac ? "l" : "-");
}

// The menu's entries as text, separators as "|".
std::vector<std::string> entries(QMenu* m) {
  // The text is Qt's raw text, so a literal ampersand appears as "&&", and suffixes such as " (No
  // Radio Selected)" are part of it.
  std::vector<std::string> out;
  for (QAction* a : m->actions()) out.push_back(a->isSeparator() ? "|" : a->text().toStdString());
  return out;
}

// Returns null when no entry with exactly this title opens a submenu, so a test asserts the result
// or picks a fallback when the submenu may be absent.
QMenu* submenu(QMenu* m, const char* title) {
  for (QAction* a : m->actions())
    if (a->menu() && a->text() == title) return a->menu();
  return nullptr;
}

std::unique_ptr<orvane::eradiodetails> radio(std::map<std::string, std::string> fields, uint64_t mac = 0x025ea7000900) {
  const conninfo_t c = raw_conn(mac);
  auto rd = std::make_unique<orvane::eradiodetails>(&c);
  for (const auto& [k, v] : fields) rd->set(k, v);
  return rd;
}

}  // namespace

TEST(DiscoveryMenuTables, PopupRows) {
  // "K63A" shows that case is ignored, and "x-k52" that a model name further inside the string
  // does not count here. An empty or unmatched name gets no entries.
  const std::pair<const char*, const char*> rows[] = {
      {"k52c", "C-AT"}, {"k41nb", "C-AT"}, {"k41e", "C-AT"},     {"k63a", "CHAT"}, {"talvren", "CHAT"},
      {"kaplo", "CHAT"}, {"vexa", "C-AT"}, {"vexa900", "C-AT"},  {"pellar+", "---T"}, {"x-k52", "----"},
      {"K63A", "CHAT"}, {"", "----"},
  };
  for (const auto& [mc, want] : rows) EXPECT_EQ(flags(radio_menu_row(mc)), want) << mc;
}

TEST(DiscoveryMenuTables, ActionsRows) {
  struct row {
    const char* mc;
    const char* version;
    const char* want;
  };
  // The k52c whitelist entry starts at build 201412101455 inclusive: ...454 gives "UC---", ...455
  // and ...456 give "UCW--". "2014a" is no number and falls below the limit. The vexa900 has the
  // entry even at version "1".
  const row rows[] = {
      {"k52c", "201412101455", "UCW--"}, {"k52c", "201412101456", "UCW--"}, {"k52c", "201412101454", "UC---"},
      {"k52c", "2014a", "UC---"},        {"k41nb", "1", "---D-"},          {"xk41nb", "1", "---D-"},
      {"k41e", "1", "UC--E"},            {"k63a", "1", "UC--E"},           {"talvren", "1", "UC--E"},
      {"kaplo", "1", "UC--E"},           {"vexa", "1", "UC--E"},           {"vexa900", "1", "UCW--"},
      {"pellar+", "1", "-----"},
  };
  for (const row& r : rows) EXPECT_EQ(flags(radio_actions_row(r.mc, r.version)), r.want) << r.mc << " " << r.version;
  // The value is larger than 32 bits can hold. Anything that is not wholly digits, or that
  // overflows 64 bits, becomes 0, which is below the whitelist limit, so a malformed version hides
  // the entry rather than showing it.
  EXPECT_EQ(build_number("201412101455"), 201412101455ull);
  EXPECT_EQ(build_number(""), 0u);
  EXPECT_EQ(build_number("12x"), 0u);
  EXPECT_EQ(build_number("-1"), 0u);
  EXPECT_EQ(build_number("99999999999999999999999"), 0u);
}

TEST(DiscoveryMenuTables, ToolsRowsAndSuffixes) {
  struct row {
    const char* mc;
    const char* mode;
    const char* want;
  };
  // The mode matters for the vexa900: "Analyzer-1" adds the spectrum entry "a" that "station"
  // lacks, so the match ignores case and accepts trailing text. The k41nb has that entry with the
  // unrelated mode "x".
  const row rows[] = {
      {"k52c", "x", "cs---rt-l"},     {"k41nb", "x", "c--m---al"},     {"k41e", "x", "cs--S---l"},
      {"k63a", "x", "cspm--t-l"},     {"talvren", "x", "cspm--t-l"},   {"vexa", "x", "csp---t-l"},
      {"vexa900", "station", "c--m-rt-l"}, {"vexa900", "Analyzer-1", "c--m-rtal"}, {"pellar+", "x", "c--------"},
      {"zzz", "x", "---------"},
  };
  for (const row& r : rows) EXPECT_EQ(flags(radio_tools_row(r.mc, r.mode)), r.want) << r.mc << " " << r.mode;
  // With no radio selected the model argument does not count, and all five suffixes read the same.
  const tools_suffixes_t none = tools_menu_suffixes(false, MAGIC_NULL);
  for (const std::string* s : {&none.general, &none.k41, &none.vexa, &none.throughput, &none.ssh})
    EXPECT_EQ(*s, " (No Radio Selected)");
  const tools_suffixes_t k63 = tools_menu_suffixes(true, "k63a");
  EXPECT_EQ(k63.general, "");
  EXPECT_EQ(k63.k41, " (Invalid Radio Selected)");
  EXPECT_EQ(k63.vexa, " (Invalid Radio Selected)");
  EXPECT_EQ(k63.throughput, "");
  EXPECT_EQ(k63.ssh, "");
  // The suffixes agree with the tools table: the k41nb row "c--m---al" has neither "s" nor "t", so
  // SSH and throughput are marked invalid.
  const tools_suffixes_t k41 = tools_menu_suffixes(true, "k41nb");
  EXPECT_EQ(k41.k41, "");
  EXPECT_EQ(k41.throughput, " (Invalid Radio Selected)");
  EXPECT_EQ(k41.ssh, " (Invalid Radio Selected)");
  // The K41NB setup tool does not accept the k41e, although that radio does have SSH.
  EXPECT_EQ(tools_menu_suffixes(true, "k41e").k41, " (Invalid Radio Selected)");
  EXPECT_EQ(tools_menu_suffixes(true, "k41e").ssh, "");
  EXPECT_EQ(tools_menu_suffixes(true, "vexa900").vexa, "");
}

// Builds a fresh window for each test; select leaves exactly one radio in the list as the cursor
// row, which is what the menu functions work from.
class DiscoveryMenus : public ::testing::Test {
 protected:
  config_home home;
  std::unique_ptr<frm_main> win;
  void SetUp() override { win = std::make_unique<frm_main>(); }
  void select(std::map<std::string, std::string> fields) {
    win->clear_list();
    win->radio_add(radio(std::move(fields)));
    win->list->setCurrentIndex(win->list_model->index(0, 0));
  }
};

TEST_F(DiscoveryMenus, ToolsHelpAndAbout) {
  // One menu object is filled again and again. The exact comparisons after later fills show that
  // each fill replaces the old entries, so action pointers from an earlier fill must not be kept.
  QMenu m;
  win->menu_tools(&m);
  const std::vector<std::string> none = {
      "K41NB Setup Tool (No Radio Selected)", "Vexa 900 Setup Tool (No Radio Selected)", "|",
      "Serial && MAC Lookup (No Radio Selected)", "|", "Throughput Test (No Radio Selected)", "|",
      "Console (No Radio Selected)", "Console SSH (No Radio Selected)", "|", "Transfer Manager", "Status Monitor",
      "RSSI Monitor", "|", "Export List..."};
  EXPECT_EQ(entries(&m), none);
  // Just model_base and the address are set, which is enough to decide the suffixes. Indexes 0, 1,
  // 3 and 5 below step over the separators at 2 and 4.
  select({{"model_base", "k63a"}, {"ip", "10.0.0.25"}});
  win->menu_tools(&m);
  EXPECT_EQ(entries(&m)[0], "K41NB Setup Tool (Invalid Radio Selected)");
  EXPECT_EQ(entries(&m)[1], "Vexa 900 Setup Tool (Invalid Radio Selected)");
  EXPECT_EQ(entries(&m)[3], "Serial && MAC Lookup");
  EXPECT_EQ(entries(&m)[5], "Throughput Test");
  // Show and hide the monitors from the menu.
  for (QAction* a : m.actions())
    if (a->text() == "Status Monitor") a->trigger();
  EXPECT_TRUE(win->status_window->isVisible());

  win->menu_help(&m);
  EXPECT_EQ(entries(&m), (std::vector<std::string>{"About", "|", "Show Console"}));
  // Index 2 is the console entry, after "About" and the separator. Its text is chosen when the
  // menu is filled, hence the refill before "Hide Console" is checked.
  m.actions()[2]->trigger();
  win->menu_help(&m);
  EXPECT_EQ(entries(&m), (std::vector<std::string>{"About", "|", "Hide Console"}));

  std::vector<orvane::shell::prompt_request> prompts;
  // The handler answers in place of a real message box, which would wait for a click. The 0 it
  // returns is the index of the only button, OK.
  orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& rq) {
    prompts.push_back(rq);
    return 0;
  });
  win->menu_help(&m);
  m.actions()[0]->trigger();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].title, "About: Orvane Discovery");
  EXPECT_TRUE(prompts[0].html.contains("Orvane Discovery"));
  EXPECT_TRUE(prompts[0].html.contains(QString("Build: ") + orvane::build_stamp()));
  EXPECT_EQ(prompts[0].buttons, QStringList{"OK"});
  // The handler refers to the local prompts vector, so it is dropped before that vector goes away.
  orvane::shell::set_prompt_handler({});
}

TEST_F(DiscoveryMenus, PopupForTheModels) {
  QMenu m;
  // A k52 radio of the whitelist build.
  select({{"model_compatible", "k52c"}, {"version", "201412101455"}, {"mode", "Station"}});
  win->menu_radio(&m);
  EXPECT_EQ(entries(&m), (std::vector<std::string>{"Configure Radio", "|", "Actions", "|", "Tools", "|", "Edit", "Select all"}));
  QMenu* actions = submenu(&m, "Actions");
  ASSERT_NE(actions, nullptr);
  // The version is exactly the limit, so the whitelist entry is present, with a separator of its
  // own.
  EXPECT_EQ(entries(actions), (std::vector<std::string>{"Update", "Update Adaptive", "|", "Get Config", "Put Config", "|",
                                                          "Temporary Whitelist IP", "|", "Restart / Reboot Radio"}));
  // This is the table row "cs---rt-l" as a menu. The single RSSI flag yields two entries, the
  // normal and the fast poll.
  EXPECT_EQ(entries(submenu(&m, "Tools")),
            (std::vector<std::string>{"Console", "Console SSH", "|", "RSSI Monitor", "RSSI Monitor Fast Poll", "|",
                                      "Throughput Test", "|", "Serial && MAC Lookup"}));
  // An earlier build, or a version that is no number: no whitelist.
  for (const char* v : {"201412101454", "3.1.0"}) {
    select({{"model_compatible", "k52c"}, {"version", v}, {"mode", "Station"}});
    win->menu_radio(&m);
    // "3.1.0" counts as build 0 and behaves like the build just below the limit. The whitelist's
    // separator goes with it, so no two separators meet.
    EXPECT_EQ(entries(submenu(&m, "Actions")),
              (std::vector<std::string>{"Update", "Update Adaptive", "|", "Get Config", "Put Config", "|", "Restart / Reboot Radio"}))
        << v;
  }
  // A Vexa 900 in analyser mode gets the spectrum analyser.
  select({{"model_compatible", "vexa900"}, {"version", "1"}, {"mode", "analyzer"}});
  win->menu_radio(&m);
  EXPECT_EQ(entries(submenu(&m, "Tools")),
            (std::vector<std::string>{"Console", "|", "Modbus Monitor", "|", "RSSI Monitor", "RSSI Monitor Fast Poll", "|",
                                      "Throughput Test", "|", "Spectrum Analyzer", "|", "Serial && MAC Lookup"}));
  // A pellar+ radio: only Tools, with the console.
  select({{"model_compatible", "pellar+x"}, {"version", "1"}, {"mode", "m"}});
  win->menu_radio(&m);
  EXPECT_EQ(entries(&m), (std::vector<std::string>{"Tools", "|", "Edit", "Select all"}));
  EXPECT_EQ(entries(submenu(&m, "Tools")), (std::vector<std::string>{"Console"}));
  // There is no Actions submenu here, so the expression falls back to the popup itself with its
  // four entries.
  EXPECT_EQ(entries(submenu(&m, "Actions") ? submenu(&m, "Actions") : &m).size(), 4u);
  // No radio: only the list's entries, Edit disabled.
  win->clear_list();
  win->menu_radio(&m);
  EXPECT_EQ(entries(&m), (std::vector<std::string>{"Edit", "Select all"}));
  EXPECT_FALSE(m.actions()[0]->isEnabled());
  // With an empty list there is nothing to select, so this entry is disabled as well; tip and
  // shortcut are set all the same.
  EXPECT_FALSE(m.actions()[1]->isEnabled());
  EXPECT_EQ(m.actions()[0]->statusTip(), "Edit active row.");
  EXPECT_EQ(m.actions()[1]->shortcut(), QKeySequence::SelectAll);
}

TEST_F(DiscoveryMenus, ScreenshotOfThePopup) {
  select({{"model_compatible", "k63a"}, {"version", "1"}, {"mode", "Master Bridge"}, {"model_base", "k63a"}});
  QMenu m;
  win->menu_radio(&m);
  // popup returns at once, where exec would block the test until the menu closed. Processing
  // events lets the menu be laid out and painted before the grab.
  m.popup(QPoint(20, 20));
  QApplication::processEvents();
  EXPECT_TRUE(m.grab().save("/tmp/discovery_popup.png"));
  QMenu* actions = submenu(&m, "Actions");
  ASSERT_NE(actions, nullptr);
  actions->popup(QPoint(20, 20));
  QApplication::processEvents();
  EXPECT_TRUE(actions->grab().save("/tmp/discovery_popup_actions.png"));
}

TEST(DiscoveryMonitors, FreshRowsAndTheirWindows) {
  frm_tracker_status sw;
  frm_tracker_rssi rw;
  const conninfo_t a = raw_conn(0x025ea7000900);
  auto* s = new frm_tracker_status::frm_tracker_data(a, "Z-14000");
  EXPECT_EQ(s->signal_label->text(), "Signal:");
  EXPECT_EQ(s->status_label->text(), "Status: ");
  EXPECT_EQ(s->info_label->text(), "");
  // -127 is the bar's value before any answer has come in; its text is checked further down, once
  // the grab has painted the bar.
  EXPECT_EQ(s->signal_bar->getValue(), -127);
  sw.add_row(s);
  sw.show();
  (void)s->signal_bar->grab();
  EXPECT_EQ(s->signal_bar->getText(), "-127 dBm");
  EXPECT_TRUE(sw.has_row(a));
  auto* r1 = new frm_tracker_rssi::frm_tracker_data(a, "Z-14000");
  EXPECT_EQ(r1->status_label->text(), " ");
  EXPECT_EQ(rw.add_row(r1), 0);
  auto* r2 = new frm_tracker_rssi::frm_tracker_data(a, "Z-14000");
  EXPECT_EQ(rw.add_row(r2), -1);  // one RSSI row per radio
  // A row that add_row refuses stays with the caller, so the test deletes it. Accepted rows are
  // not deleted here.
  delete r2;
  EXPECT_EQ(rw.row_count(), 1);
  // Remove All calls every row's hook, last first.
  std::vector<std::string> order;
  auto* s2 = new frm_tracker_status::frm_tracker_data(raw_conn(0x025ea7000904), "Z-14001");
  sw.add_row(s2);
  // The hooks sit in the shared base class poll_row. Each lambda copies its row pointer but refers
  // to sw and order, so it must not outlive this test.
  for (auto* row : {static_cast<frm_tracker_poll::poll_row*>(s), static_cast<frm_tracker_poll::poll_row*>(s2)})
    row->on_remove = [row, &sw, &order] {
      order.push_back(row->key);
      sw.remove_row(row);
    };
  // The rows leave through their hooks, which call remove_row while remove_all is still running.
  // Going from last to first keeps the remaining positions valid during that.
  sw.remove_all();
  EXPECT_EQ(order, (std::vector<std::string>{"02:5e:a7:00:09:04,0.0.0.0", "02:5e:a7:00:09:00,0.0.0.0"}));
  EXPECT_EQ(sw.row_count(), 0);
  // On an empty window this must simply do nothing.
  sw.remove_all();
}

TEST(DiscoveryPolls, AnswersAtEveryTruncatedLengthReadNothingPastTheEnd) {
  const std::string name17 = "ABCDEFGHIJKLMNOPQ";
  // The 48 bytes are: an 18 byte prefix, three bytes of which the last, at offset 20, is the
  // connected flag, a 17 byte name at 21, a big-endian signal at 38, the info length at 42, the
  // info text, and the updating flag at 47. The explicit lengths are needed because a plain
  // literal would end at its first zero byte.
  std::string status = std::string("orvanestatusreply\xff", 18) + std::string("\0\0\x01", 3) + name17 +
                       std::string("\xff\xff\xff\xc9", 4) + "\x04" + "info" + std::string(1, '\0');
  // 22 bytes: a 16 byte prefix, the kind at offset 16, a big-endian signal at 17 and the quality
  // byte at 21.
  std::string rssi = std::string("orvanerssireply\xff", 16) + "\x0a" + std::string("\xff\xff\xff\xc4", 4) + "\xbf";
  for (size_t n = 0; n <= status.size(); ++n) {
    // A buffer of exactly n bytes, so that a read past the end leaves the allocation, where a
    // memory checker can see it. Passing a shorter length over the full string would hide such a
    // read.
    std::vector<uint8_t> exact(status.begin(), status.begin() + static_cast<long>(n));
    std::optional<status_answer_t> v;
    const auto claimed = parse_status_reply(exact.data(), static_cast<uint32_t>(n), &v);
    // Two separate answers are tested: whether the packet is recognised, which the 18 byte prefix
    // settles, and whether it holds a value, which takes the complete packet. A cut-off reply is
    // therefore claimed but yields nothing.
    if (n < 18) {
      EXPECT_FALSE(claimed) << n;
    } else {
      EXPECT_TRUE(claimed.value_or(false)) << n;
      EXPECT_EQ(v.has_value(), n == status.size()) << n;
    }
  }
  std::optional<status_answer_t> v;
  ASSERT_TRUE(parse_status_reply(reinterpret_cast<const uint8_t*>(status.data()), static_cast<uint32_t>(status.size()), &v));
  ASSERT_TRUE(v);
  // The name fills its field to the last byte without a terminator, so the parser has to stop at
  // 17 characters by itself.
  EXPECT_EQ(v->name, name17);
  EXPECT_EQ(v->info, "info");
  // 0xffffffc9 as a signed 32-bit number is -55.
  EXPECT_EQ(v->signal, -55);
  EXPECT_EQ(v->state, "Connected");
  for (size_t n = 0; n <= rssi.size(); ++n) {
    std::vector<uint8_t> exact(rssi.begin(), rssi.begin() + static_cast<long>(n));
    std::optional<rssi_answer_t> r;
    const auto claimed = parse_rssi_reply(exact.data(), static_cast<uint32_t>(n), &r);
    EXPECT_EQ(claimed.has_value(), n >= 16) << n;
    EXPECT_EQ(r.has_value(), n == rssi.size()) << n;
  }
  struct q_row {
    uint8_t kind, quality;
    bool value;
    int lqi;
    bool ok;
  };
  // For kind 10 the low six bits are the LQI and the top bit means ok: 0xBF gives 63 and true,
  // 0x3F gives 63 and false, 0x40 gives 0 and false. Kind 0 still carries a signal but its quality
  // byte is ignored, even at 0xFF. Kind 5 gives no value.
  const q_row qs[] = {{10, 0xBF, true, 63, true}, {10, 0x3F, true, 63, false}, {10, 0x40, true, 0, false},
                      {0, 0xFF, true, 0, false},  {5, 0xBF, false, 0, false}};
  for (const q_row& q : qs) {
    std::string a = rssi;
    a[16] = static_cast<char>(q.kind);
    a[21] = static_cast<char>(q.quality);
    std::optional<rssi_answer_t> r;
    // The reply is claimed even for kind 5, where no value comes out.
    EXPECT_TRUE(parse_rssi_reply(reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint32_t>(a.size()), &r));
    ASSERT_EQ(r.has_value(), q.value);
    if (r) {
      EXPECT_EQ(r->lqi, q.lqi);
      EXPECT_EQ(r->ok, q.ok);
      EXPECT_EQ(r->rssi, -60);
    }
  }
  // Updating wins over connected; an empty name; no link.
  std::string upd = status;
  // The connected flag at offset 20 is still 1 here, so this shows which of the two wins.
  upd[upd.size() - 1] = 1;
  // A zero in the first name byte ends the name there, although 16 letters still follow in the
  // field.
  upd[21] = 0;
  ASSERT_TRUE(parse_status_reply(reinterpret_cast<const uint8_t*>(upd.data()), static_cast<uint32_t>(upd.size()), &v));
  EXPECT_EQ(v->state, "Updating");
  EXPECT_EQ(v->name, "");
  std::string roam = status;
  // With both the connected and the updating flag at zero the state is "Roaming".
  roam[20] = 0;
  ASSERT_TRUE(parse_status_reply(reinterpret_cast<const uint8_t*>(roam.data()), static_cast<uint32_t>(roam.size()), &v));
  EXPECT_EQ(v->state, "Roaming");
  // A request (no "reply") is not an answer.
  const std::string req("orvanestatus\xff", 13);
  EXPECT_FALSE(parse_status_reply(reinterpret_cast<const uint8_t*>(req.data()), static_cast<uint32_t>(req.size()), &v));
}

TEST(DiscoveryMonitors, Screenshots) {
  frm_tracker_status sw;
  frm_tracker_rssi rw;
  const char* states[] = {"Connected", "Roaming", "Updating"};
  for (int i = 0; i < 3; ++i) {
    // The MAC addresses step by 4, ending in 00, 04 and 08, so the three radios have distinct keys
    // and none is refused as a duplicate.
    const conninfo_t c = raw_conn(0x025ea7000900 + 4 * static_cast<uint64_t>(i));
    auto* s = new frm_tracker_status::frm_tracker_data(c, "E-1400" + std::to_string(i));
    s->name_label->setText(QString("mast-%1").arg(i));
    s->info_label->setText("ch 6 20MHz 2437MHz");
    s->set_status_text(states[i]);
    // Gives -50, -65 and -80, three different bar lengths in the picture.
    s->signal_bar->setValue(-50 - 15 * i);
    sw.add_row(s);
    auto* r = new frm_tracker_rssi::frm_tracker_data(c, "C-1400" + std::to_string(i));
    r->signal_bar->setValue(-60 - 10 * i);
    // Gives 63, 43 and 23, starting at the largest value six bits can hold.
    r->status_label->setText(QString("LQI: %1").arg(63 - 20 * i));
    r->info_label->setText(i == 2 ? "BAD" : "OK");
    rw.add_row(r);
  }
  sw.show();
  rw.show();
  QApplication::processEvents();
  EXPECT_TRUE(sw.grab().save("/tmp/discovery_status_monitor.png"));
  EXPECT_TRUE(rw.grab().save("/tmp/discovery_rssi_monitor.png"));
  frm_ip_access_list d;
  d.ip_edit->setText("10.0.0.1");
  d.show();
  QApplication::processEvents();
  EXPECT_TRUE(d.grab().save("/tmp/discovery_ip_access.png"));
  EXPECT_EQ(d.windowTitle(), "IP Access List IP");
  // The positions are read after show and a round of events, when the dialog has been laid out.
  EXPECT_EQ(d.label->geometry().topLeft(), QPoint(10, 10));
  EXPECT_EQ(d.ok_button->geometry().top(), 50);
  // The About box as the shell shows it.
  QMessageBox box(QMessageBox::Information, "About: Orvane Discovery",
                  Upp::qtf_to_html(orvane::shell::about_qtf("Orvane Discovery")), QMessageBox::Ok);
  // show instead of exec, which would wait for someone to press OK.
  box.show();
  QApplication::processEvents();
  EXPECT_TRUE(box.grab().save("/tmp/discovery_about.png"));
}
