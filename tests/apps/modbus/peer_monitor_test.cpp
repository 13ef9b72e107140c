// Talvren Peer Monitor: peer records and cell texts, rows kept by MAC, the CSV export, polling
// against a libmodbus server in the radio's namespace.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <map>

#include "controls/earrayctrl.h"
#include "frm_main.h"
#include "modbus_lab.h"
#include "qt_netns.h"
#include "shell/prompts.h"
#include "support/close_support.h"
#include "window_support.h"

using modbus_test::kRadioIp;
using modbus_test::lab;
using modbus_test::wait_for;

namespace {

std::string status(frm_main& w) { return w.status_text().toStdString(); }

// Column 4 of the table holds the control with a row's texts. A row without one gives "?", so a
// comparison fails with a readable value instead of reading through null; col itself is not
// checked and must be 0 to 3.
std::string cell(frm_main& w, int row, int col) {
  auto* r = dynamic_cast<frm_main::linkctrl*>(w.table->GetCtrl(row, 4));
  return r ? r->cells[static_cast<std::size_t>(col)]->text().toStdString() : std::string("?");
}

// Registers of one peer block: MAC words, state, RSSI and rate.
std::string block(uint16_t base, std::array<uint16_t, 4> mac, int32_t state, int32_t rssi, uint32_t rate) {
  // The result is the server's "address=v0,v1,..." argument with 28 values, the unset ones zero.
  // 32-bit values go low word first: an RSSI of -60 is 0xFFFFFFC4, so r[14] becomes 0xFFC4 and
  // r[15] 0xFFFF.
  std::vector<uint16_t> r(28, 0);
  std::copy(mac.begin(), mac.end(), r.begin());
  r[4] = static_cast<uint16_t>(state & 0xFFFF);
  r[5] = static_cast<uint16_t>(static_cast<uint32_t>(state) >> 16);
  r[14] = static_cast<uint16_t>(rssi & 0xFFFF);
  r[15] = static_cast<uint16_t>(static_cast<uint32_t>(rssi) >> 16);
  r[26] = static_cast<uint16_t>(rate & 0xFFFF);
  r[27] = static_cast<uint16_t>(rate >> 16);
  std::string s = std::to_string(base) + "=";
  for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "," : "") + std::to_string(r[i]);
  return s;
}

// The address has to be set before the press, since poll_start_stop refuses a bad one. The same
// call stops a monitor that is already polling, so use this only on an idle window.
void start_polling(frm_main& w) {
  w.read_timeout_ms = 2000;
  w.delay_edit->SetData(20);
  w.title_set(kRadioIp);
  w.poll_start_stop();
}

}  // namespace

TEST(PeerMonitorCells, FromRegisters) {
  struct row {
    int32_t state;
    int32_t rssi;
    uint32_t rate;
    std::array<std::string, 4> cells;
  };
  // The RSSI is padded to three characters, the rate counts tenths of a Mbps (3 gives 0.30), and
  // of these states 1 alone reads as "Forwarding"; -1 checks that a negative state counts as
  // blocking.
  const row rows[] = {
      {1, -70, 540, {"00:1A:2B:3C:4D:5E", "-70 dBm", "54.00 Mbps", "Forwarding"}},
      {0, 5, 0, {"00:1A:2B:3C:4D:5E", "  5 dBm", "0.00 Mbps", "Blocking"}},
      {-1, -100, 3, {"00:1A:2B:3C:4D:5E", "-100 dBm", "0.30 Mbps", "Blocking"}},
  };
  for (const row& r : rows) {
    uint16_t regs[28] = {0x0000, 0x001A, 0x2B3C, 0x4D5E};
    regs[4] = static_cast<uint16_t>(r.state & 0xFFFF);
    regs[5] = static_cast<uint16_t>(static_cast<uint32_t>(r.state) >> 16);
    regs[14] = static_cast<uint16_t>(r.rssi & 0xFFFF);
    regs[15] = static_cast<uint16_t>(static_cast<uint32_t>(r.rssi) >> 16);
    // The high word, register 27, stays zero because each rate in the table fits in 16 bits.
    regs[26] = static_cast<uint16_t>(r.rate);
    const peer_t p = peer_from_registers(regs);
    EXPECT_EQ(p.mac, 0x001A2B3C4D5EULL);
    EXPECT_EQ(peer_cells(p), r.cells);
  }
  uint16_t top[28] = {0xABCD, 0x0102, 0x0304, 0x0506};
  EXPECT_EQ(peer_from_registers(top).mac, 0xABCD010203040506ULL);  // the top word keys the row too
  EXPECT_EQ(csv_field("plain"), "plain");
  // A comma, a quote or a line break puts the field in quotes, and quotes inside it are doubled;
  // other text stays as it is.
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
}

// Needs no namespaces: each address is refused before a polling thread starts, which thread_idle
// confirms.
TEST(PeerMonitorWindow, LayoutAndRefusedAddresses) {
  frm_main w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Talvren Peer Monitor"));
  EXPECT_EQ(w.table->GetColumnCount(), 5);
  EXPECT_EQ(w.delay_edit->text(), QStringLiteral("2000"));
  // Empty text, a first octet of 0, a last octet of 255 or 0, and an octet above 255.
  for (const char* ip : {"", "0.0.0.1", "10.0.0.255", "10.0.0.0", "300.1.1.1"}) {
    w.title_set(ip);
    w.poll_start_stop();
    EXPECT_EQ(status(w), "Status: ERROR: Invalid IP") << ip;
    EXPECT_TRUE(w.thread_idle());
  }
}

TEST(PeerMonitorPolling, RowsKeptByMacAfterTheRadioReorders) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  // Two peers; after the first poll (3 requests) the radio swaps them and changes their values.
  const std::array<uint16_t, 4> a = {0, 0x001A, 0x2B3C, 0x4D5E}, b = {0, 0x0002, 0x0003, 0x0004};
  ASSERT_TRUE(l.server({"--input", "438=2,0", "--input", block(440, a, 1, -60, 540), "--input",
                        block(480, b, 0, -80, 60), "--after", "3", block(440, b, 1, -81, 65), "--after", "3",
                        block(480, a, 0, -61, 541)},
                       &err))
      << err;
  frm_main w;
  // The table as each poll left it, taken when that poll's "Got Status" is shown.
  std::map<std::string, std::vector<std::string>> polls;
  // Polling goes on while the test waits, so the table is copied inside the callback. Keying the
  // copies by status text keeps the one from poll 1 intact when later polls overwrite the cells.
  w.WhenStatus = [&](const QString& t) {
    if (!t.startsWith(QStringLiteral("Status: Got Status("))) return;
    std::vector<std::string> cells;
    for (int r = 0; r < w.table->GetCount(); ++r)
      for (int c = 0; c < 4; ++c) cells.push_back(cell(w, r, c));
    polls[t.toStdString()] = cells;
  };
  start_polling(w);
  // Each poll asks three requests, the count and two blocks, so poll 3 covers requests 7 to 9,
  // well past the swap after request 3.
  ASSERT_TRUE(wait_for([&] { return polls.count("Status: Got Status(3)") != 0; })) << status(w);
  const auto& first = polls["Status: Got Status(1)"];
  // Two rows of four cells. The assertion also guards the indexing below, as an entry missing from
  // the map would come back empty.
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first[0], "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(first[1], "-60 dBm");
  EXPECT_EQ(first[2], "54.00 Mbps");
  EXPECT_EQ(first[3], "Forwarding");
  EXPECT_EQ(first[4], "00:02:00:03:00:04");
  EXPECT_EQ(first[7], "Blocking");
  // After the radio swapped its blocks, each row still belongs to its MAC.
  const auto& third = polls["Status: Got Status(3)"];
  // Still eight cells: the swapped blocks updated the two known rows and added none. Peer a is now
  // read from 480, yet stays in row 0 with its new -61 dBm.
  ASSERT_EQ(third.size(), 8u);
  EXPECT_EQ(third[0], "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(third[1], "-61 dBm");
  EXPECT_EQ(third[3], "Blocking");
  EXPECT_EQ(third[4], "00:02:00:03:00:04");
  EXPECT_EQ(third[6], "6.50 Mbps");
  EXPECT_EQ(third[7], "Forwarding");
  modbus_test::screenshot(w, "/tmp/peer_monitor.png");

  // The CSV, read back with Python's csv module.
  char dir[] = "/tmp/orvane-peercsv-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so dir has to be a writable array and not a
  // pointer to a literal.
  ASSERT_TRUE(::mkdtemp(dir));
  const QString path = QString::fromLatin1(dir) + "/peers.csv";
  std::vector<QString> starts;
  // Answers the save prompt without a dialog and records the file name the window proposes.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    starts.push_back(r.start);
    EXPECT_EQ(r.filter, QStringLiteral("Comma Seperated Values File (*.csv);;All Files (*.*)"));
    return path;
  });
  w.export_action();
  // The handler refers to locals of this test, so it must be removed before they go out of scope.
  orvane::shell::set_file_handler({});
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].toStdString(), std::string("wds_monitor_") + kRadioIp + ".csv");
  EXPECT_EQ(status(w), "Exported file: " + path.toStdString());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("WLAN Peer MAC,RSSI,RF Data Rate,Link State,\n")) << text.toStdString();
  // The header and one line per peer.
  EXPECT_EQ(text.count('\n'), 3);
  QProcess py;
  py.start(QStringLiteral("python3"),
           {"-c", "import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline=''))); "
                  "print(len(rows)); print('|'.join(rows[1]))",
            path});
  ASSERT_TRUE(py.waitForFinished(10000));
  // Three rows in all, the first peer printed. Its last "|" comes from the comma that ends each
  // CSV line, which the reader takes as an empty fifth field.
  EXPECT_EQ(py.readAllStandardOutput().toStdString(), "3\n00:1A:2B:3C:4D:5E|-61 dBm|54.10 Mbps|Blocking|\n");
  w.close();
  // No events run between close and this check, so close itself has to see the polling thread
  // finished.
  EXPECT_TRUE(w.thread_idle());
}

TEST(PeerMonitorPolling, CountsExceptionsAndTheCap) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  const std::array<uint16_t, 4> a = {0, 1, 2, 3};
  struct row {
    std::vector<std::string> args;
    int rows;
    std::size_t requests;  // in the first poll
  };
  // Blocks of 28 registers start at 440, 40 apart. With 65536 registers the last one that fits
  // starts at 440 + 1626 * 40 = 65480, hence 1627 blocks. Nothing sets their MACs, so they all
  // share one row.
  const row rows[] = {
      {{"--input", "438=0,0"}, 0, 1},
      // The second block lies beyond the radio's registers: exception 2, no row for it.
      {{"--input-size", "470", "--input", "438=2,0", "--input", block(440, a, 1, -50, 10)}, 1, 3},
      // Far more peers than the register space holds: 1627 blocks are read.
      {{"--input-size", "65536", "--input", "438=0xFFFF,0xFFFF"}, 1, 1 + 1627},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.requests);
    const std::size_t before = l.requests().size();  // the log goes on across server starts
    ASSERT_TRUE(l.server(r.args, &err)) << err;
    frm_main w;
    w.delay_edit->SetData(60000);  // one poll
    w.read_timeout_ms = 2000;
    w.title_set(kRadioIp);
    w.poll_start_stop();
    ASSERT_TRUE(wait_for([&] { return status(w) == "Status: Got Status(1)"; }, 30000)) << status(w);
    EXPECT_EQ(w.table->GetCount(), r.rows);
    // An exact count works only because the 60 s delay keeps a second poll from starting.
    EXPECT_EQ(l.requests().size() - before, r.requests);
    w.poll_start_stop();
    // The wait allows 10 s, so Stop has to cut the 60 s delay short.
    ASSERT_TRUE(wait_for([&] { return status(w) == "Status: Stop Done."; }));
  }
}

TEST(PeerMonitorPolling, StopLeavesALongPeerLoop) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  ASSERT_TRUE(l.server({"--input-size", "65536", "--input", "438=0xFFFF,0xFFFF", "--delay-ms", "20"}, &err)) << err;
  frm_main w;
  start_polling(w);
  // Three requests mean the count was answered and the peer loop is under way.
  ASSERT_TRUE(wait_for([&] { return l.requests().size() >= 3; }));
  const auto t0 = std::chrono::steady_clock::now();
  w.poll_start_stop();
  ASSERT_TRUE(wait_for([&] { return status(w) == "Status: Stop Done."; }));
  // At 20 ms an answer, the full loop of 1628 requests would take over 32 s; ending within 3 s and
  // below 200 requests shows that Stop broke it off.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_LT(l.requests().size(), 200u);
}

// Stop while the count or a peer block is awaited: neither an error nor a count for the poll.
TEST(PeerMonitorPolling, StopDuringAReadShowsOnlyTheStopTexts) {
  MODBUS_REQUIRE_ISOLATION();
  const struct {
    std::vector<std::string> args;
    std::size_t requests;  // asked before Stop
  } rows[] = {
      {{"--stall"}, 1},  // the count read never answered
      {{"--input-size", "65536", "--input", "438=0xFFFF,0xFFFF", "--delay-ms", "200"}, 2},  // inside the peer loop
  };
  lab l;
  for (const auto& row : rows) {
    const std::vector<std::string>& args = row.args;
    SCOPED_TRACE(args.front());
    std::string err;
    const std::size_t asked = l.requests().size();
    ASSERT_TRUE(l.server(args, &err)) << err;
    frm_main w;
    // Far longer than the 10 s allowed for stopping, so the pending read must be interrupted and
    // cannot end by its own timeout.
    w.read_timeout_ms = 60000;
    w.delay_edit->SetData(20);
    w.title_set(kRadioIp);
    w.poll_start_stop();
    ASSERT_TRUE(wait_for([&] { return l.requests().size() >= asked + row.requests; }));
    // Shows status texts still queued from before Stop, so that they don't land in the list
    // compared below.
    QApplication::processEvents();
    EXPECT_EQ((std::vector<std::string>{"Status: Waiting to Stop.", "Status: Stop Done."}),
              modbus_test::statuses_of_stop(w));
  }
}

// Why polling ended stays on the console after "Stop Done."; the status texts are as before.
TEST(PeerMonitorPolling, TheReasonOfAStopStaysOnTheConsole) {
  MODBUS_REQUIRE_ISOLATION();
  struct row {
    const char* ip;
    std::vector<std::string> args;
    const char* reason;
  };
  // The first server accepts the connection but never answers, so the read times out; at the
  // second address the connection itself fails.
  const row rows[] = {
      {kRadioIp, {"--stall"}, "Error reading 2 input registers at address 438 - timeout"},
      {"10.79.0.9", {}, "Status: Error connecting to server"},
  };
  lab l;
  for (const row& r : rows) {
    SCOPED_TRACE(r.reason);
    std::string err;
    ASSERT_TRUE(l.server(r.args, &err)) << err;
    frm_main w;
    w.read_timeout_ms = 300;
    w.delay_edit->SetData(20);
    w.title_set(r.ip);
    std::vector<std::string> seen;
    // Set before polling starts, because console_until_stop_done presses Start itself and the
    // reason may come soon after.
    w.WhenStatus = [&seen](const QString& t) { seen.push_back(t.toStdString()); };
    bool stopped = false;
    const std::string out = modbus_test::console_until_stop_done(w, &stopped);
    ASSERT_TRUE(stopped) << status(w);
    EXPECT_NE(out.find(std::string(r.reason) + "\n"), std::string::npos) << out;
    ASSERT_GE(seen.size(), 2u);
    // The reason is the text just before "Stop Done."; rfind from position 0 tests for a prefix,
    // so the status may carry more after it.
    EXPECT_EQ(seen[seen.size() - 2].rfind(r.reason, 0), 0u) << seen[seen.size() - 2];
  }
}

TEST(PeerMonitorProgram, EndsWhenItsWindowClosesWhilePolling) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  ASSERT_TRUE(l.server({}, &err)) << err;
  // The driver runs as a child process and so inherits the namespaces, which is how it reaches the
  // radio's address.
  EXPECT_TRUE(orvane::test::ends_when_its_window_closes(
      QStringLiteral(ORVANE_BINARY_DIR "/bin/peer_monitor_close_driver"), {kRadioIp}));
}

TEST(PeerMonitorProgram, PrintsItsVersionLines) {
  QByteArray out;
  EXPECT_TRUE(modbus_test::program_prints_version(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoTalvrenPeerMonitor"), {}, &out))
      << out.toStdString();
  // Reading ends once the version lines are seen, so the folder line must have been printed by
  // then.
  EXPECT_TRUE(out.contains("GetConfigFolder: "));
}
