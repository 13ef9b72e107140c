// The console's command language on a fixture network: every command and its exact output, the
// db subcommands at their word counts, dumps, the history, the editing lock and "exit".
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "console_fixture.h"
#include "nm_test_util.h"

namespace {

using namespace console_test;
using namespace std::chrono_literals;

// The widths of the columns are part of the expected text, so a change in the padding fails every
// list radios case.
const std::string RADIOS_HEADER =
    "ID  : MAC               : MODEL  : WIRED IP        : WIRELESS IP     : RADIO ID   : HOPS\n";
// In AP_MASQ mode the wired address is that of br1 and the wireless one that of br0.
const std::string RADIO_0 = "0   : 00:1a:2b:3c:4d:5e : K63An  : 192.168.10.1    : 10.0.0.10       : north-ap   : 1\n";
// A virtual direct link on new firmware shows br0 in both columns; its record has no hops, hence
// the last N/A.
const std::string RADIO_1 = "1   : 00:1a:2b:3c:4d:5f : K63An  : 10.0.0.11       : 10.0.0.11       : vd-link    : N/A\n";
// The station bridge has values for br0 and wlan0, yet its mode is none of those that list an
// address, so both columns are N/A.
const std::string RADIO_2 = "2   : 00:1a:2b:3c:4d:60 : K63An  : N/A             : N/A             : sta        : 2\n";

// One console line with the text it must print after its echo.
struct line_case {
  const char* name;
  // Changes the network before the line runs, and the change stays for all later cases.
  std::function<void(network&)> setup;  // may be empty
  std::string line;
  // Gets the network so that a case can compute its text from the database, as the dump cases do;
  // called before the line runs.
  std::function<std::string(network&)> expect;
};

// The string is captured by value, so the returned function stays valid after the argument is
// gone.
std::function<std::string(network&)> text(std::string t) {
  return [t](network&) { return t; };
}

// The echo repeats the line as typed: "db 0 listdb  " keeps its two trailing blanks here although
// the command drops them.
std::string echo(const std::string& line) { return "CMD: " + line + "\n"; }

// All cases share one network and run in order. The last ones depend on this: radio 1 stays on its
// old firmware version once that is set, and radio 2 stays without "active", so the listings after
// them show both changes. A new case that needs the untouched network belongs before the first one
// with a setup.
TEST(ConsoleCommands, EveryCommandPrintsItsExactText) {
  network n;
  const std::vector<line_case> cases = {
      {"empty line prints the usage", {}, "", text(USAGE)},
      {"help", {}, "help", text(USAGE)},
      {"help takes any words", {}, "help me now", text(USAGE)},
      {"unknown command", {}, "show radios", text(USAGE)},
      {"top-level words are case-sensitive", {}, "DB 0 listdb", text(USAGE)},
      {"subcommand words are not", {}, "db 0 LISTDB", text("active\ncommited\ninradio\n" + PASSED)},
      {"a number past the last radio prints nothing", {}, "db 3 listdb", text("")},
      {"a negative number selects no radio", {}, "db -1 listdb", text("")},
      {"a number without digits selects radio 0", {}, "db x listdb", text("active\ncommited\ninradio\n" + PASSED)},
      {"atoi reads the leading digits", {}, "db 2abc exists active", text("yes\n" + PASSED)},
      {"db alone does nothing", {}, "db", text("")},
      {"db help", {}, "db help", text(DB_USAGE)},
      {"db help with more words is radio 0", {}, "db help me", text(DB_USAGE + FAILED)},
      {"db with a number only", {}, "db 0", text(DB_USAGE + FAILED)},
      {"an inner empty word is kept", {}, "db 0  listdb", text(DB_USAGE + FAILED)},
      {"trailing blanks are dropped", {}, "db 0 listdb  ", text("active\ncommited\ninradio\n" + PASSED)},
      {"get of a missing key", {}, "db 0 get active NO_SUCH_KEY", text(FAILED)},
      {"get reads the db named", {}, "db 0 get inradio ADMIN_NICKNAME",
       text("ADMIN_NICKNAME='north-ap'\n" + PASSED)},
      {"keys are case-sensitive", {}, "db 1 GET active br0_ipaddr", text(FAILED)},
      {"get of a row count", {}, "db 0 get active routes_numrows", text("routes_numrows='0'\n" + PASSED)},
      {"dumpall without a target is invalid", {}, "db 0 dumpall active", text(DB_USAGE + FAILED)},
      {"dumpall to the console", {}, "db 0 dumpall active -",
       [](network& x) { return store_dump(x.r[0]->config, CFG_DB_ACTIVE, 1) + PASSED; }},
      {"dump to the console with --", {}, "db 2 dump active --",
       [](network& x) { return store_dump(x.r[2]->config, CFG_DB_ACTIVE, 0) + PASSED; }},
      {"dumpschema to the console", {}, "db 1 dumpschema inradio -",
       [](network& x) { return store_dump(x.r[1]->config, CFG_DB_INRADIO, 2) + PASSED; }},
      {"dump of a missing database", {}, "db 0 dump nothing -", text(FAILED)},
      {"exists of a missing database", {}, "db 0 exists nothing", text("no\n" + FAILED)},
      {"exit with a word more does not exit", {}, "db 0 exit now", text(DB_USAGE + FAILED)},
      {"debug is no operation", {}, "db 0 debug 1 2", text(DB_USAGE + FAILED)},
      {"list radios", {}, "list radios", text(RADIOS_HEADER + RADIO_0 + RADIO_1 + RADIO_2 + "\n")},
      {"list peers", {}, "list peers",
       text("Peers Count: 2\n"
            "MAC 1             : MAC 2             : Has Peer 2\n"
            "00:1a:2b:3c:4d:70 : 00:1a:2b:3c:4d:71 : true\n"
            "00:1a:2b:3c:4d:72 : 00:00:aa:bb:cc:dd : false\n"
            "\n")},
      {"list without a second word", {}, "list", text("")},
      {"list words are case-sensitive", {}, "list RADIOS", text("")},
      {"list with a word more", {}, "list radios now", text("")},
      {"states", {}, "states",
       text("  TVN-100: RS_DISCOVERED RS_HAVE_CONFIG RS_ROOT \n"
            "  TVN-101: RS_CONFIG_SENDING_FAILED RS_SELECTED \n"
            "  TVN-102: \n"
            "\n")},
      {"states takes any words", {}, "states of all", text("  TVN-100: RS_DISCOVERED RS_HAVE_CONFIG RS_ROOT \n"
                                                           "  TVN-101: RS_CONFIG_SENDING_FAILED RS_SELECTED \n"
                                                           "  TVN-102: \n"
                                                           "\n")},
      {"history with a word other than clear", {}, "history all", text("")},
      {"clear empties the output, the echo too", {}, "clear", [](network&) { return std::string(); }},
      {"a virtual direct link on old firmware has no addresses",
       [](network& x) { x.r[1]->details->set(RD_VERSION, "202310161253"); }, "list radios",
       text(RADIOS_HEADER + RADIO_0 +
            "1   : 00:1a:2b:3c:4d:5f : K63An  : N/A             : N/A             : vd-link    : N/A\n" + RADIO_2 +
            "\n")},
      {"a radio without active", [](network& x) { x.r[2]->config.destroy(CFG_DB_ACTIVE); }, "list radios",
       text(RADIOS_HEADER + RADIO_0 +
            "1   : 00:1a:2b:3c:4d:5f : K63An  : N/A             : N/A             : vd-link    : N/A\n"
            "2   : 00:1a:2b:3c:4d:60 : K63An  : N/A             : N/A             : __MAGIC_NULL__ : 2\n\n")},
      {"listdb without active", {}, "db 2 listdb", text("commited\ninradio\n" + PASSED)},
  };
  for (const line_case& c : cases) {
    if (c.setup) c.setup(n);
    // "clear" also wipes its own echo, so it is the one line whose expected text has no echo in
    // front.
    const std::string expected = c.line == "clear" ? std::string() : echo(c.line) + c.expect(n);
    EXPECT_EQ(n.run(c.line), expected) << c.name << ": " << c.line;
  }
}

// Without radios, list radios leaves out even its header, while list peers still prints its count
// but no column titles. The number 0 selects nothing here, so a db line prints no result either.
TEST(ConsoleCommands, AnEmptyNetworkListsNothing) {
  frm_network e(nullptr, nullptr);
  auto run = [&](const std::string& line) {
    e.console.output()->clear();
    e.console.command_line()->setText(QString::fromStdString(line));
    e.console.run_command_line();
    return e.console.output_text();
  };
  EXPECT_EQ(run("list radios"), "CMD: list radios\n\n");
  EXPECT_EQ(run("list peers"), "CMD: list peers\nPeers Count: 0\n\n");
  EXPECT_EQ(run("states"), "CMD: states\n\n");
  EXPECT_EQ(run("db 0 listdb"), "CMD: db 0 listdb\n");
}

// Each subcommand at its word count, then one word less and one more; a count that names no form
// prints the db usage and fails, one that names the other form of a list subcommand runs it (with
// the other separator "36,40" is one item, which no INT column takes). Run in order on a database
// of radio 0's own.
struct form_case {
  // At least one word is needed, since the shorter form is made by dropping the last.
  std::vector<std::string> words;  // subcommand and its arguments
  std::function<std::string(network&)> exact;
  // The text for the line without its last word; for a one-word subcommand that line is just "db
  // 0".
  std::function<std::string(network&)> less;  // empty: invalid
  // The text for the line with the word "extra" added, which a list subcommand takes as its
  // separator.
  std::function<std::string(network&)> more;  // empty: invalid
};

TEST(ConsoleCommands, EverySubcommandAtItsWordCountAndOneLessAndOneMore) {
  network n;
  cfgdb_t& store = n.r[0]->config;
  const std::string schema = "mem:res/schemas/k63a/AP_BRIDGE.schema";
  const std::string defaults = "mem:res/schemas/k63a/AP_BRIDGE.defaults";
  // A table with an INT column "chan", used by the list and row subcommands below.
  const std::string T = "wlan0_ChannelList";
  auto invalid = text(DB_USAGE + FAILED);
  // The order matters, since each row works on what the earlier ones left in "scratch". In the
  // channel table, settable stores 1,6,11, which getlist with "extra" as separator joins to
  // 1extra6extra11. The later setlist with ":" leaves 36, 40 and 44 in rows 0 to 2, so getrownum
  // finds 40 in row 1. After delfirstmatch removes it, 44 moves up to row 1, and getrow prints
  // "44," because it puts the separator after every value. "destroy" comes last, as nothing can
  // follow it.
  const std::vector<form_case> forms = {
      {{"create", "scratch"}, text(PASSED), {}, {}},
      {{"init", "scratch", schema}, text(PASSED), {}, {}},
      {{"restore", "scratch", defaults}, text(PASSED), {}, {}},
      {{"get", "scratch", "AVS_MODE"}, text("AVS_MODE='AP_BRIDGE'\n" + PASSED), {}, {}},
      {{"set", "scratch", "ADMIN_NICKNAME", "relay"}, text(PASSED), {}, {}},
      {{"dump", "scratch", "-"}, [&](network&) { return store_dump(store, "scratch", 0) + PASSED; }, {}, {}},
      {{"addrow", "scratch", "routes_1"}, text(PASSED), {}, {}},
      {{"dumpall", "scratch", "-"}, [&](network&) { return store_dump(store, "scratch", 1) + PASSED; }, {}, {}},
      {{"validate", "scratch", "AVS_MODE", "STA_BRIDGE"}, text(PASSED), {}, {}},
      {{"reset", "scratch", "ADMIN_NICKNAME"}, text(PASSED), {}, {}},
      {{"delrow", "scratch", "routes_1"}, text(PASSED), {}, {}},
      {{"dumpschema", "scratch", "-"}, [&](network&) { return store_dump(store, "scratch", 2) + PASSED; }, {}, {}},
      {{"rowcount", "scratch", "routes"}, text("1\n" + PASSED), {}, {}},
      {{"deltable", "scratch", "routes"}, text(PASSED), {}, {}},
      {{"settable", "scratch", T, "chan", "1,6,11"}, text(PASSED), {}, {}},
      {{"getcsv", "scratch", T, "chan"}, text("1,6,11\n" + PASSED), {}, {}},
      {{"getlist", "scratch", T, "chan"}, text("1,6,11\n" + PASSED), {}, text("1extra6extra11\n" + PASSED)},
      {{"getlist", "scratch", T, "chan", ":"}, text("1:6:11\n" + PASSED), text("1,6,11\n" + PASSED), {}},
      {{"setlist", "scratch", T, "chan", "36,40"}, text(PASSED), {}, text(FAILED)},
      {{"setlist", "scratch", T, "chan", "36:40:44", ":"}, text(PASSED), text(FAILED), {}},
      {{"vallist", "scratch", T, "chan", "1,2,x"}, text(FAILED), {}, text(FAILED)},
      {{"vallist", "scratch", T, "chan", "1~2~", "~"}, text(PASSED), text(FAILED), {}},
      {{"getrownum", "scratch", T, "chan", "40"}, text("1\n" + PASSED), {}, {}},
      {{"delfirstmatch", "scratch", T, "chan", "40"}, text(PASSED), {}, {}},
      {{"getrow", "scratch", T, "1", "chan", ","}, text("44,\n" + PASSED), {}, {}},
      {{"setrow", "scratch", "routes", "0", "device,gateway,", "br1,10.0.0.1,", ","}, text(PASSED), {}, {}},
      {{"exists", "scratch"}, text("yes\n" + PASSED), {}, {}},
      {{"test", "scratch"}, text(PASSED), {}, {}},
      {{"help"}, text(DB_USAGE + PASSED), {}, {}},
      {{"listdb"}, text("active\ncommited\ninradio\nscratch\n" + PASSED), {}, {}},
      {{"destroy", "scratch"}, text(PASSED), {}, {}},
  };
  // Joins with single blanks, so no word may be empty or contain a blank itself.
  auto line_of = [](const std::vector<std::string>& words) {
    std::string line = "db 0";
    for (const std::string& w : words) line += " " + w;
    return line;
  };
  // Three lines per row: for "getlist scratch T chan :" the shorter one falls back to the comma
  // and prints 1,6,11, the longer one has a word too many and is refused, and the exact one prints
  // 1:6:11.
  for (const form_case& f : forms) {
    std::vector<std::string> less(f.words.begin(), f.words.end() - 1);
    std::vector<std::string> more = f.words;
    more.push_back("extra");
    // The shorter and longer forms first: a refused form changes nothing.
    const std::string l = line_of(less), m = line_of(more), x = line_of(f.words);
    // An empty function in the row stands for the refusal text, so only the list subcommands have
    // to fill in less or more.
    EXPECT_EQ(n.run(l), echo(l) + (f.less ? f.less : invalid)(n)) << l;
    EXPECT_EQ(n.run(m), echo(m) + (f.more ? f.more : invalid)(n)) << m;
    const std::string expected = echo(x) + f.exact(n);
    EXPECT_EQ(n.run(x), expected) << x;
  }
  // What the rows did, seen from the store.
  EXPECT_FALSE(store.exists("scratch"));
}

// Checks the parser alone, without a radio number or a database. The number depends on the first
// word, in any case, and on the count of words: getlist with four words is the plain form and with
// five the one with a separator. The remaining words are not checked, so made-up names such as "a"
// and "t" will do.
TEST(ConsoleCommands, SubcommandNumbers) {
  struct row {
    std::vector<std::string> words;
    int op;
  };
  const std::vector<row> rows = {
      {{}, DB_CMD_INVALID},
      {{"create", "a"}, DB_CMD_CREATE},
      {{"CREATE", "a"}, DB_CMD_CREATE},
      {{"create"}, DB_CMD_INVALID},
      {{"getlist", "a", "t", "c"}, DB_CMD_GETLIST},
      {{"getlist", "a", "t", "c", ","}, DB_CMD_GETLIST_SEP},
      {{"SetList", "a", "t", "c", "l"}, DB_CMD_SETLIST},
      {{"setlist", "a", "t", "c", "l", ","}, DB_CMD_SETLIST_SEP},
      {{"vallist", "a", "t", "c", "l"}, DB_CMD_VALLIST},
      {{"vallist", "a", "t", "c", "l", ","}, DB_CMD_VALLIST_SEP},
      {{"setrow", "a", "t", "r", "c", "v", ","}, DB_CMD_SETROW},
      {{"help"}, DB_CMD_HELP},
      {{"listdb"}, DB_CMD_LISTDB},
      {{"exit"}, DB_CMD_EXIT},
      {{"Exit"}, DB_CMD_EXIT},
      {{"debug", "1", "2"}, DB_CMD_INVALID},
      {{"nosuch"}, DB_CMD_INVALID},
  };
  // The empty row has no first word, so the message must test for that before it reads words[0].
  for (const row& r : rows) EXPECT_EQ(parse_db_subcommand(r.words), r.op) << (r.words.empty() ? "" : r.words[0]);
  // Fixes the numbers themselves, so a value inserted earlier in the enumeration is noticed here.
  EXPECT_EQ(DB_CMD_EXIT, 31);
  EXPECT_EQ(DB_CMD_INVALID, 32);
}

// The mode is passed as an argument and does not have to match the radio's own AP_MASQ, so one
// radio serves for every row. Three different addresses on br0, br1 and wlan0 show which interface
// each mode reads.
TEST(ConsoleCommands, AddressesByMode) {
  network n;
  radio_t* r = n.r[0];  // br0 10.0.0.10, br1 192.168.10.1
  // Differs from the address of br0 so that STA_MASQ and STA_ROUTE, which read wlan0, cannot be
  // confused with AP_MASQ and AP_ROUTE, which read br0 for the wireless side.
  ASSERT_TRUE(r->config.set(CFG_DB_INRADIO, "wlan0_IPADDR", "10.0.2.10"));
  struct row {
    const char* mode;
    const char* wired;
    const char* wireless;
  };
  const row rows[] = {
      {"AP_BRIDGE", "10.0.0.10", "10.0.0.10"},     {"AP_MASQ", "192.168.10.1", "10.0.0.10"},
      {"AP_ROUTE", "192.168.10.1", "10.0.0.10"},   {"STA_MASQ", "192.168.10.1", "10.0.2.10"},
      {"STA_ROUTE", "192.168.10.1", "10.0.2.10"},  {"ONDRALUX", "10.0.0.10", "10.0.0.10"},
      {"ETHONLY", "10.0.0.10", "10.0.0.10"},       {"STA_BRIDGE", "N/A", "N/A"},
      {"AP_VDLINK", "N/A", "N/A"},                 {"STA_WIREPONT", "N/A", "N/A"},
      {"ap_bridge", "N/A", "N/A"},                 {"__MAGIC_NULL__", "N/A", "N/A"},
  };
  // Modes outside the known set give N/A, and the comparison is case-sensitive: "ap_bridge" is not
  // AP_BRIDGE. AP_VDLINK gives N/A here because radio 0 has old firmware and is not yet a dummy.
  for (const row& x : rows) {
    EXPECT_EQ(frm_console::wired_ip(r, x.mode), x.wired) << x.mode;
    EXPECT_EQ(frm_console::wireless_ip(r, x.mode), x.wireless) << x.mode;
  }
  // A virtual direct link: the addresses only on new firmware, and a dummy counts as new.
  r->flags |= RS_DUMMY;
  // The version is still 202301010000, so only the dummy flag can have changed the N/A of the
  // table above into the address of br0.
  EXPECT_EQ(frm_console::wired_ip(r, "AP_VDLINK"), "10.0.0.10");
  EXPECT_EQ(frm_console::wireless_ip(r, "AP_VDLINK"), "10.0.0.10");
  // Values come from "inradio", but only while "active" exists.
  ASSERT_TRUE(r->config.set(CFG_DB_ACTIVE, "ADMIN_NICKNAME", "edited"));
  // "active" now says "edited" while "inradio" still says "north-ap", so the result tells which of
  // the two was read.
  EXPECT_EQ(frm_console::radio_value(r, "ADMIN_NICKNAME"), "north-ap");
  r->config.destroy(CFG_DB_ACTIVE);
  // A missing value comes back as the MAGIC_NULL marker. The address functions turn it into N/A,
  // but the radio ID column prints it as it is, which is why a listing can show __MAGIC_NULL__.
  EXPECT_EQ(frm_console::radio_value(r, "ADMIN_NICKNAME"), MAGIC_NULL);
  EXPECT_EQ(frm_console::wired_ip(r, "AP_BRIDGE"), "N/A");
}

// Bits without a name are skipped silently, so a value made only of such bits gives an empty
// string. Every name is followed by a blank, the last one too, and the states command prints that
// trailing blank.
TEST(ConsoleCommands, StateNamesInFlagOrder) {
  EXPECT_EQ(frm_console::state_names(0), "");
  EXPECT_EQ(frm_console::state_names(0x20 | 0x20000 | 0x100000 | 0x80000000u), "");
  // With all bits set the result is the complete list of names, so a flag that is added, renamed
  // or moved shows up here.
  EXPECT_EQ(frm_console::state_names(0xFFFFFFFFu),
            "RS_DISCOVERED RS_CHANGED RS_SOFTWARE_UPDATE RS_SOFTWARE_UPDATE_SUCCESS RS_SOFTWARE_UPDATE_FAILED "
            "RS_CONFIG_SENDING RS_CONFIG_SENDING_SUCCESS RS_CONFIG_SENDING_FAILED RS_CONFIG_RECEIVING "
            "RS_CONFIG_RECEIVING_SUCCESS RS_CONFIG_RECEIVING_FAILED RS_REBOOTING RS_CONNECTING RS_SELECTED RS_DUMMY "
            "RS_HAVE_CONFIG RS_ROOT RS_BROKEN_LINK ");
  // RS_BROKEN_LINK is written first to show that the order follows the bits and not the caller.
  EXPECT_EQ(frm_console::state_names(RS_BROKEN_LINK | RS_DISCOVERED), "RS_DISCOVERED RS_BROKEN_LINK ");
}

// ---------------------------------------------------------------- dumps and resources

std::string file_text(const QString& path) {
  // Read in binary so that line ends are compared unchanged. A file that cannot be opened gives an
  // empty string, which then differs from the expected dump.
  std::ifstream f(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Takes the settings of radio 1 out to a file and into a new database of radio 2, so the copy
// cannot be mistaken for something radio 2 already had. The steps build on each other: create,
// init with a schema, then restore.
TEST(ConsoleDumps, ToFilesAndFromBuiltInResources) {
  network n;
  QTemporaryDir dir;
  // The files lie in the temporary directory, which is removed together with dir at the end of the
  // test.
  const QString dump = dir.filePath("active.cfg"), all = dir.filePath("all.cfg"), schema = dir.filePath("s.schema");
  EXPECT_EQ(n.run("db 1 dump active " + dump.toStdString()), echo("db 1 dump active " + dump.toStdString()) + PASSED);
  EXPECT_EQ(file_text(dump), store_dump(n.r[1]->config, CFG_DB_ACTIVE, 0));
  EXPECT_EQ(n.run("db 1 dumpall active " + all.toStdString()), echo("db 1 dumpall active " + all.toStdString()) + PASSED);
  EXPECT_EQ(file_text(all), store_dump(n.r[1]->config, CFG_DB_ACTIVE, 1));
  EXPECT_EQ(n.run("db 1 dumpschema active " + schema.toStdString()),
            echo("db 1 dumpschema active " + schema.toStdString()) + PASSED);
  EXPECT_EQ(file_text(schema), store_dump(n.r[1]->config, CFG_DB_ACTIVE, 2));
  // The comparisons above would also hold for two equally wrong texts, so one known setting is
  // looked for in the file.
  EXPECT_NE(file_text(dump).find("AVS_MODE='AP_VDLINK'"), std::string::npos);
  // A file that cannot be made fails; nothing else is printed.
  const std::string missing = dir.filePath("no/such/dir/x.cfg").toStdString();
  // The directories on the way to the file are not created, so the dump has nowhere to go.
  EXPECT_EQ(n.run("db 1 dump active " + missing), echo("db 1 dump active " + missing) + FAILED);

  // A dump read back into a new database of another radio, then its schema from a resource.
  EXPECT_EQ(n.run("db 2 create copy"), echo("db 2 create copy") + PASSED);
  EXPECT_EQ(n.run("db 2 init copy mem:res/schemas/k63a/AP_VDLINK.schema"),
            echo("db 2 init copy mem:res/schemas/k63a/AP_VDLINK.schema") + PASSED);
  // The text can only be restored after init, because the schema tells the new database which keys
  // it has.
  EXPECT_EQ(n.run("db 2 restore copy " + dump.toStdString()), echo("db 2 restore copy " + dump.toStdString()) + PASSED);
  // A full round trip: dumping the copy gives the same bytes as the file it was read from.
  EXPECT_EQ(store_dump(n.r[2]->config, "copy", 0), file_text(dump));
  // A resource that does not exist fails, and "copy" remains usable: the restore that follows
  // still passes.
  EXPECT_EQ(n.run("db 2 init copy mem:res/schemas/none.schema"),
            echo("db 2 init copy mem:res/schemas/none.schema") + FAILED);
  // The defaults of a masquerading access point bridge br1 first.
  EXPECT_EQ(n.run("db 2 restore copy mem:res/schemas/k63a/AP_MASQ.defaults"),
            echo("db 2 restore copy mem:res/schemas/k63a/AP_MASQ.defaults") + PASSED);
  EXPECT_EQ(n.r[2]->config.get("copy", "BRIDGE_DEVICES_0_device"), "br1");
  EXPECT_EQ(n.r[2]->config.get("copy", "BRIDGE_DEVICES_1_device"), "br0");
  // Names are listed in alphabetical order, so "copy" stands between "commited" and "inradio"
  // although it was made last.
  EXPECT_EQ(n.run("db 2 listdb"), echo("db 2 listdb") + "active\ncommited\ncopy\ninradio\n" + PASSED);
  EXPECT_EQ(n.run("db 2 exists copy"), echo("db 2 exists copy") + "yes\n" + PASSED);
  EXPECT_EQ(n.run("db 2 exists commited"), echo("db 2 exists commited") + "yes\n" + PASSED);
}

// ---------------------------------------------------------------- history

TEST(ConsoleHistory, AnEntryEqualToTheLastIgnoringCaseIsNotAdded) {
  // Only the entry just before counts. "STATES" is dropped as a repeat although the console would
  // not accept it as a command, since top-level words are case-sensitive but this comparison is
  // not.
  network n;
  n.run("states");
  n.run("states");
  n.run("STATES");
  EXPECT_EQ(n.console.history(), std::vector<std::string>{"states"});
  // The position is one past the newest entry, so the next step back shows that entry.
  EXPECT_EQ(n.console.history_position(), 1);
  // An empty line is an entry like any other: the first is stored and the second is a repeat,
  // which with "states" and "help" makes three.
  n.run("");
  n.run("");
  n.run("help");
  EXPECT_EQ(n.console.history(), (std::vector<std::string>{"states", "", "help"}));
  EXPECT_EQ(n.console.history_position(), 3);
}

TEST(ConsoleHistory, UpAndDownWalkTheEntries) {
  network n;
  Upp::EditStringCmd& line = *n.console.command_line();
  auto shown = [&] { return line.text().toStdString(); };
  // With no entries both directions leave the line and the position alone.
  n.console.history_back();
  n.console.history_forward();
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(n.console.history_position(), 0);
  // Two entries put the position at 2. Going back shows entry 1, then entry 0, and stays there;
  // going forward shows entry 1, then reaches 2, where the line is empty, and stays there too.
  n.run("list peers");
  n.run("states");
  n.console.history_back();
  EXPECT_EQ(shown(), "states");
  n.console.history_back();
  EXPECT_EQ(shown(), "list peers");
  n.console.history_back();
  EXPECT_EQ(shown(), "list peers");
  n.console.history_forward();
  EXPECT_EQ(shown(), "states");
  n.console.history_forward();
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(n.console.history_position(), 2);
  n.console.history_forward();
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(n.console.history_position(), 2);
}

TEST(ConsoleHistory, ListedFromOneAndCleared) {
  network n;
  n.run("help");
  n.run("states");
  // The line enters the history before it is carried out, so the listing includes itself as number
  // 3.
  EXPECT_EQ(n.run("history"), "CMD: history\n1:  help\n2:  states\n3:  history\n\n");
  // For the same reason the clearing also removes its own entry, which leaves the history empty
  // and not with one "history clear" in it.
  EXPECT_EQ(n.run("history clear"), "CMD: history clear\n");
  EXPECT_TRUE(n.console.history().empty());
  EXPECT_EQ(n.console.history_position(), 0);
  n.console.history_back();
  // The line was emptied when it ran, and stepping back in a cleared history must not bring an old
  // entry into it.
  EXPECT_EQ(n.console.command_line()->text(), "");
  EXPECT_EQ(n.run("history"), "CMD: history\n1:  history\n\n");
}

// ---------------------------------------------------------------- editing lock

TEST(ConsoleLock, ADbCommandWaitsForTheHolderAndReleasesTheLock) {
  // A second thread holds the editing lock while the main thread runs a db line, which can
  // therefore finish only after the release. The wait shows in the trace on stderr and the result
  // in the console's output.
  network n;
  n.e.lock_trace_tries = 200;
  // The console line must not start before the holder has the lock, or it would take the lock at
  // once and nothing would be traced.
  std::atomic<bool> held{false};
  std::string printed;
  {
    // File descriptor 2 is stderr, where the lock prints its trace.
    nm_test::capture_fd err(2);
    std::thread holder([&] {
      // The name and the number come back in the trace as holder_lock(3). The console passes -1 as
      // its number, and the trace then leaves the brackets out: cmd_lock.
      n.e._editing_lock("holder", 3);
      held = true;
      // Let go once the console has waited long enough to say so.
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (!n.e.lock_traced.load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      // Reached after 20 seconds even if no trace was printed, so a failure ends in the checks
      // below and not in a test that hangs.
      n.e._editing_unlock("holder", 3);
    });
    while (!held) std::this_thread::yield();
    printed = n.run("db 0 listdb");
    // Joined before the trace is read, since the holder prints its release line from its own
    // thread.
    holder.join();
    const std::string traces = err.text();
    // At least one pair of wait lines, all alike, then the holder's traced release.
    const std::string pair = "prev: holder_lock(3)\ncurr: cmd_lock\n";
    // Stops here if nothing was traced, with whatever was captured in the message.
    ASSERT_GE(traces.size(), pair.size()) << traces;
    std::string rest = traces;
    size_t pairs = 0;
    // How many times the waiting console reports depends on timing, so the equal pairs are removed
    // and counted. Only the holder's release line may remain, because the console's own lock and
    // unlock are not traced.
    while (rest.compare(0, pair.size(), pair) == 0) {
      rest.erase(0, pair.size());
      ++pairs;
    }
    EXPECT_GE(pairs, 1u) << traces;
    EXPECT_EQ(rest, "holder_unlock(3)\n") << traces;
  }
  EXPECT_EQ(printed, "CMD: db 0 listdb\nactive\ncommited\ninradio\n" + PASSED);
  // The mark is reset once the wait is over, so later uses of the lock do not go on printing.
  EXPECT_FALSE(n.e.lock_traced.load());
  ASSERT_TRUE(n.e.editing_lock.try_lock());  // the console let go
  n.e.editing_lock.unlock();
  // The last holder's name and number stay readable after the release, so they name the console
  // here and do not mean that the lock is taken.
  EXPECT_STREQ(n.e.lock_holder.load(), "cmd");
  EXPECT_EQ(n.e.lock_holder_site.load(), -1);
}

// ---------------------------------------------------------------- exit

TEST(ConsoleExit, ExitsAsExitApplicationAfterTheLockIsFree) {
  // The hook counts the exits and tests the lock at the moment it is called. An exit run from
  // within the db command would find the lock taken, since that command holds it while it works.
  network n;
  int exits = 0;
  bool lock_free = false;
  n.e.when_exit = [&] {
    ++exits;
    // Only a successful try may be followed by an unlock; the result is kept for the check after
    // the wait.
    lock_free = n.e.editing_lock.try_lock();
    if (lock_free) n.e.editing_lock.unlock();
  };
  EXPECT_EQ(n.run("db 0 exit"), "CMD: db 0 exit\n");  // no result line
  EXPECT_EQ(exits, 0);                                 // not from inside the db walk
  // The exit is queued, so it needs a turn of the event loop, which this wait provides for at most
  // 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return exits > 0; }, 5000));
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(lock_free);
  // Only the radio's own number reaches it.
  EXPECT_EQ(n.run("db 7 EXIT"), "CMD: db 7 EXIT\n");
  // Gives an exit that was queued by mistake the chance to run, as the count below would otherwise
  // prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(exits, 1);
  // Any existing radio will do, and the subcommand may be written in capitals; the radio's number
  // has no influence on what exits.
  EXPECT_EQ(n.run("db 1 EXIT"), "CMD: db 1 EXIT\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return exits > 1; }, 5000));
}

}  // namespace
