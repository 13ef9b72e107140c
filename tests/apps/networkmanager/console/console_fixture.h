/*
 * Builds radio records by hand, enters them in a frm_network and drives that editor's own console
 * through its widgets. add_radio turns a radio_spec into a radio_t with details, schema, settings
 * and flags; the network constructor calls it three times, so a radio's place in r is also the
 * number that a db line takes. The console works on the same objects that r points to, so a test
 * can change a radio and see the effect in the next line's output. run returns a line's whole
 * output, echo included, for comparison with the usage and result texts or with store_dump, which
 * reads the database without the console.
 */
#pragma once
// A network editor holding three radios and two peer links for the console, and helpers that
// run console lines as the user does and collect what they print.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <cstring>
#include <map>
#include <string>

#include "cfgdb/eio.h"
#include "console/frm_console.h"
#include "editor/frm_network.h"
#include "nm_net_fixture.h"

namespace console_test {

struct radio_spec {
  int serial;
  std::string mode;
  std::string version;
  const char* hops;  // null: the record has no "hops"
  uint8_t mac[6];
  uint32_t flags;
  // Keys and values written to the "inradio" database only; "active" keeps what loading the schema
  // gave it.
  std::map<std::string, std::string> inradio;
};

// The returned pointer is the one the editor holds in both of its lists, so it must not be deleted
// by the caller.
inline radio_t* add_radio(frm_network& e, const radio_spec& s) {
  orvane::conninfo_t c;
  std::memcpy(c.peer_mac, s.mac, 6);
  orvane::eradiodetails* d = nm_test::radio_details(s.serial, s.mode);
  d->set_conninfo(&c);
  d->set(RD_VERSION, s.version);
  // The helper that made the record may have given it hops, so a null here removes the entry
  // instead of just not setting it.
  if (s.hops) d->set(RD_HOPS, s.hops);
  else d->remove(RD_HOPS);
  auto* r = new radio_t(QImage());
  r->details.reset(d);
  // The schema comes before the values, and each set is checked, so a misspelt key in a spec fails
  // here and not as a puzzling difference in some console output.
  EXPECT_TRUE(r->config_load_schema(s.mode)) << s.mode;
  for (const auto& [key, value] : s.inradio) EXPECT_TRUE(r->config.set(CFG_DB_INRADIO, key, value)) << key;
  r->flags = s.flags;
  // The index grows at its end while the radios list grows at its front, so the two hold the
  // radios in opposite orders.
  e.radio_index.push_back({d->get(RD_KEY_ID), r});
  e.radios.insert(e.radios.begin(), r);
  return r;
}

// Radio 0 an access point that masquerades (old firmware), radio 1 a virtual direct link on new
// firmware without "hops", radio 2 a station bridge; a link from 0 to 1 and one from 2 to a radio
// that is not in the network.
struct network {
  frm_network e{nullptr, nullptr};
  // Refers to a part of e, so e has to be declared before it.
  frm_console& console = e.console;
  radio_t* r[3] = {};

  network() {
    r[0] = add_radio(e, {100, "AP_MASQ", "202301010000", "1", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
                         RS_DISCOVERED | RS_HAVE_CONFIG | RS_ROOT,
                         {{"br0_IPADDR", "10.0.0.10"}, {"br1_IPADDR", "192.168.10.1"}, {"ADMIN_NICKNAME", "north-ap"}}});
    r[1] = add_radio(e, {101, "AP_VDLINK", "202401010000", nullptr, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f},
                         RS_CONFIG_SENDING_FAILED | RS_SELECTED,
                         {{"br0_IPADDR", "10.0.0.11"}, {"ADMIN_NICKNAME", "vd-link"}}});
    // 0x20, RS_CONFIG_MISSING and RS_LINKING_BLOCKED are flags that the states command has no
    // names for, so this radio's line there shows none.
    r[2] = add_radio(e, {102, "STA_BRIDGE", "202301010000", "2", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x60},
                         0x20 | RS_CONFIG_MISSING | RS_LINKING_BLOCKED,
                         {{"br0_IPADDR", "10.0.0.12"}, {"wlan0_IPADDR", "10.0.1.12"}, {"ADMIN_NICKNAME", "sta"}}});
    auto* a = new peerlink_t;
    a->radio1 = r[0];
    a->mac1 = 0x001A2B3C4D70ull;
    a->radio2 = r[1];
    a->mac2 = 0x001A2B3C4D71ull;
    // radio2 is left unset, which list peers reports as "false" under Has Peer 2; the second
    // address is still printed.
    auto* b = new peerlink_t;
    b->radio1 = r[2];
    b->mac1 = 0x001A2B3C4D72ull;
    b->mac2 = 0x0000AABBCCDDull;
    e.peerlinks = {a, b};
  }

  // Types the line and presses Enter's action; returns what the line printed.
  std::string run(const std::string& line) {
    // Clearing first limits the returned text to this one line's output, beginning with its "CMD:
    // " echo.
    console.output()->clear();
    console.command_line()->setText(QString::fromStdString(line));
    console.run_command_line();
    return console.output_text();
  }
};

// The store's own dump texts, to compare the console's with.
inline std::string store_dump(cfgdb_t& store, const std::string& db, int kind) {
  orvane::eio_mem mem;
  // kind 0 is the text of dump, 1 that of dumpall and 2 that of dumpschema; dump and dumpall
  // differ only in the last argument.
  if (kind == 2) store.dumpschema(db, "mem:", &mem);
  else store.dump(db, "mem:", &mem, kind == 1);
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

// Ends with an empty line, unlike DB_USAGE, whose blank line before the result comes from PASSED
// or FAILED.
inline const std::string USAGE =
    "Usage:\n  help\n  clear\n  db help\n  db <id> <cmd>\n  history\n  history clear\n  list peers\n"
    "  list radios\n  states\n\n";

// Printed alone by "db help", followed by PASSED for "db 0 help", and followed by FAILED when the
// subcommand or its word count is not known.
inline const std::string DB_USAGE =
    "Usage:\n"
    "  db <id> listdb\n"
    "  db <id> create <db_name>\n"
    "  db <id> init <db_name> <schemafile>\n"
    "  db <id> restore <db_name> <savefile>\n"
    "  db <id> get <db_name> <key>\n"
    "  db <id> get <db_name> <table>_<row>_<col>\n"
    "  db <id> get <db_name> <table>_numrows\n"
    "  db <id> set <db_name> <key> <value>\n"
    "  db <id> set <db_name> <table>_<row>_<col> <value>\n"
    "  db <id> addrow <db_name> <table>_<row>\n"
    "  db <id> rowcount <db_name> <table>\n"
    "  db <id> getrownum <db_name> <table> <col> <val>\n"
    "    Prints the first row number that <val> was found in.\n"
    "    If <val> was not found, it prints nothing with\n"
    "    an exit code of 1. If some other failure occurs\n"
    "    while searching for <val>, it exits with an exit code of 2.\n"
    "  db <id> getrow <db_name> <table> <row> <cols> <sep>\n"
    "    Get a row of values separated by <sep>. The order of the\n"
    "    data is given by a comma separated list of columns given in\n"
    "    <cols>\n"
    "  db <id> setrow <db_name> <table> <row> <cols> <vals> <sep>\n"
    "  db <id> reset <db_name> <key>\n"
    "  db <id> validate <db_name> <key> <value>\n"
    "  db <id> delrow <db_name> <table>_<row>\n"
    "  db <id> delfirstmatch <db_name> <table> <col> <val>\n"
    "    Delete first row that contains <val> in column <col>\n"
    "  db <id> deltable <db_name> <table>\n"
    "  db <id> getlist <db_name> <table> <col> [sep]\n"
    "  db <id> setlist <db_name> <table> <col> <list> [sep]\n"
    "  db <id> vallist <db_name> <table> <col> <list> [sep]\n"
    "  db <id> destroy <db_name>\n"
    "  db <id> dump <db_name> <savefile>\n"
    "  db <id> dumpschema <db_name> <schemafile>\n"
    "  db <id> dumpall <db_name> [savefile]\n"
    "  db <id> exists <db_name>\n"
    "    Report if the given <db_name> exists or not.\n"
    "  db <id> test <db_name>\n"
    "  debug <level_min> <level_max>\n"
    "Where:\n"
    "  db_name = running | working | 0 | 1 | ...\n"
    "  sep = \",\" | \" \" | ...\n";

// The leading newline sets the result apart: "yes\n" followed by this shows one empty line between
// the two, and a command without output shows the empty line right after the echo.
inline const std::string PASSED = "\nCMD RET = passed\n";
inline const std::string FAILED = "\nCMD RET = failed\n";

}  // namespace console_test
