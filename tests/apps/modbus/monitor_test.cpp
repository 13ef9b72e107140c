// Orvane Modbus Monitor: register maps, word order, command line, model dialog, polling against
// a libmodbus server in the radio's namespace, exports.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "controls/estatusbar.h"
#include "frm_main.h"
#include "mb.h"
#include "modbus_lab.h"
#include "qt_netns.h"
#include "shell/prompts.h"
#include "support/close_support.h"
#include "window_support.h"

using modbus_test::kRadioIp;
using modbus_test::lab;
using modbus_test::wait_for;

namespace {

// Copies the bit pattern instead of converting the number: 10.0f gives 0x41200000. A cast would
// give 10, and reading the float through an integer pointer would break the aliasing rule.
uint32_t float_bits(float f) {
  uint32_t x;
  std::memcpy(&x, &f, sizeof(x));
  return x;
}

// Searches the whole log for a substring, so callers end the text with a newline when the value
// must stop there; without it, "Serial#: 1" would also match "Serial#: 14000".
bool has_line(frm_main& w, const std::string& line) {
  return w.log->toPlainText().toStdString().find(line) != std::string::npos;
}

std::string status(frm_main& w) { return w.status_text().toStdString(); }

// A window polling the radio of the lab every 20 ms.
void start_polling(frm_main& w, const std::string& model, const std::string& client = "1") {
  // Everything is set before poll_start_stop(), which acts as a toggle: on an idle window it
  // starts polling, on a polling one it stops. The server has to be listening by then, or the
  // connect fails and polling ends.
  w.read_timeout_ms = 2000;
  w.delay_edit->SetData(20);
  w.SetModel(model);
  w.title_set(kRadioIp, client);
  w.poll_start_stop();
}

}  // namespace

// Each value is 1.5 above the one before, so no two are alike and a line that took its neighbour's
// value would show. The fractions .3 and .8 also tell rounding from truncation.
const float kK41Values[20] = {0.3f, 1.8f, 3.3f, 4.8f, 6.3f, 7.8f, 9.3f, 10.8f, 12.3f, 13.8f,
                               15.3f, 16.8f, 18.3f, 19.8f, 21.3f, 22.8f, 24.3f, 25.8f, 27.3f, 28.8f};
// Counters are floats too, and are rounded to whole numbers: 12.3 prints as 12 but 13.8 as 14. The
// RSSI and noise lines keep one decimal, the sensors, temperature, voltage and uptime two.
const char* const kK41Text =
    "Sensor Channel 1: 0.30\nSensor Channel 2: 1.80\nSensor Channel 3: 3.30\nSensor Channel 4: 4.80\n"
    "MCU Temp F: 6.30\nAUX Volts: 7.80\nInstantaneous RSSI: 9.3\nUptime: 10.80\nRX Bytes: 12\nTX Bytes: 14\n"
    "RX Short Packets: 15\nRX Long Packets: 17\nTX Packets: 18\nCRC16 Errors: 20\nCRC32 Errors: 21\n"
    "Re-Transmissions: 23\nNoise Floor dBm: 24.3\nLast Valid RX RSSI dBm: 25.8\nEthernet Link Up: 27\nSerial#: 29\n";
// Integers in register order. RSSI and voltage are hundredths, so -7250 prints as -72.50 and 1234
// as 12.34. The final -2 checks that uptime is printed unsigned, as 4294967294.
const int32_t kVexaValues[17] = {14000, 3, -7250, 4, 5, -6899, 7, 1234, 9, 10, 11, 12, 13, 14, 15, 1, -2};
const char* const kVexaText =
    "Serial#: 14000\nConnections: 3\nLatest RSSI dBm: -72.50\nLatest LQI: 4\nLatest CRC: 5\n"
    "Latest Valid RSSI dBm: -68.99\nLatest Valid LQI: 7\nAUX Volts: 12.34\nRx Bytes: 9\nTx Bytes: 10\n"
    "Rx Short Packets: 11\nRx Long Packets: 12\nTx Packets: 13\nCRC Errors: 14\nRetransmits: 15\n"
    "Ethernet Link Up: 1\nUptime: 4294967294\n";
// Positions 4, 5, 8 and 9 (77, 88, 99, 98) have no line in the text below, so their values must
// not turn up there. Last Seen is computed as 100 - 90 = 10, and the rate is in tenths: 540 prints
// as 54.00.
const int32_t kTalvrenValues[13] = {915, 20, 1, 0, 77, 88, -60, -61, 99, 98, 100, 90, 540};
const char* const kTalvrenText =
    "Frequency MHz: 915\nChannel Bandwidth MHz: 20\nAnt1 Enabled: 1\nAnt2 Enabled: 0\nAnt1 RSSI dBm: -60\n"
    "Ant2 RSSI dBm: -61\nCurrent Peer Radio Time: 100\nLast Recieved Packet Time: 90\n"
    "Last Seen Rx (Seconds): 10\nLast Recieved Data Rate Mbps: 54.00\n";

// Registers holding 32-bit values with the first register low, as "--input" texts.
std::string registers_of(uint16_t address, const std::vector<uint32_t>& values) {
  std::string s = std::to_string(address) + "=";
  // Each value gives two decimal registers, low half first: 10.0f, which is 0x41200000, at address
  // 1000 becomes "1000=0,16672".
  for (std::size_t i = 0; i < values.size(); ++i)
    s += (i ? "," : "") + std::to_string(values[i] & 0xFFFF) + "," + std::to_string(values[i] >> 16);
  return s;
}

std::vector<uint32_t> k41_values() {
  std::vector<uint32_t> v;
  for (float f : kK41Values) v.push_back(float_bits(f));
  return v;
}
// Takes the half-open range from..to, so a map read in two register blocks can be cut without
// overlap: 0..2 and 2..13 cover all 13 values. Negative numbers keep their two's complement bits,
// so -2 becomes 0xFFFFFFFE.
template <std::size_t N>
std::vector<uint32_t> int_values(const int32_t (&a)[N], std::size_t from = 0, std::size_t to = N) {
  std::vector<uint32_t> v;
  for (std::size_t i = from; i < to; ++i) v.push_back(static_cast<uint32_t>(a[i]));
  return v;
}

// Compares whole texts, so a missing, extra or reordered line fails as well as a wrong number. The
// later map tests look at single lines and edge values.
TEST(ModbusMonitorMaps, EveryLineOfTheThreeMaps) {
  EXPECT_EQ(model_lines(1, k41_values()), kK41Text);
  EXPECT_EQ(model_lines(2, int_values(kVexaValues)), kVexaText);
  EXPECT_EQ(model_lines(3, int_values(kTalvrenValues)), kTalvrenText);
}

TEST(ModbusMonitorMaps, K41nbFloatsAndTheWordOrder) {
  // Forty registers make twenty values. The first two values are stored in opposite word orders,
  // so under either order exactly one of them reads correctly.
  std::vector<uint16_t> regs(40, 0);
  regs[0] = 0x4120;  // 10.0 with the first register high
  regs[1] = 0x0000;
  const uint32_t low_first = float_bits(-72.5f);
  regs[2] = low_first & 0xFFFF;
  regs[3] = low_first >> 16;
  // Joins the pairs with the first register low. Registers 0x4120, 0 therefore become 0x00004120,
  // a float so tiny that it prints as 0.00, while 0, 0xC291 becomes 0xC2910000, which is -72.5.
  auto v = model_values(regs.data(), 20);
  const std::string little = model_lines(1, v);
  EXPECT_NE(little.find("Sensor Channel 1: 0.00\n"), std::string::npos);
  EXPECT_NE(little.find("Sensor Channel 2: -72.50\n"), std::string::npos);
  // Order 1 swaps the halves of each value in place: 0x00004120 turns into 0x41200000, or 10.0,
  // and 0xC2910000 into 0x0000C291, which prints as 0.00. Applying it twice would undo it.
  word_order_apply(v.data(), 20, 1);
  const std::string big = model_lines(1, v);
  EXPECT_EQ(big.substr(0, 24), "Sensor Channel 1: 10.00\n");
  EXPECT_NE(big.find("Sensor Channel 2: 0.00\n"), std::string::npos);
  EXPECT_NE(big.find("Instantaneous RSSI: 0.0\nUptime: 0.00\nRX Bytes: 0\n"), std::string::npos);
  EXPECT_EQ(big.substr(big.size() - 11), "Serial#: 0\n");
  // Orders other than 0 and 1 change nothing.
  auto w = v;
  word_order_apply(w.data(), 20, 2);
  EXPECT_EQ(w, v);
}

TEST(ModbusMonitorMaps, VexaAndTalvrenLines) {
  std::vector<uint32_t> vexa(17, 0);
  vexa[0] = 14000;
  vexa[2] = static_cast<uint32_t>(-7250);
  vexa[7] = 1234;
  // The largest 32-bit value must print as 4294967295; signed formatting would show -1.
  vexa[16] = 0xFFFFFFFFu;
  const std::string v = model_lines(2, vexa);
  EXPECT_EQ(v.substr(0, 30), "Serial#: 14000\nConnections: 0\n");
  EXPECT_NE(v.find("Latest RSSI dBm: -72.50\n"), std::string::npos);
  EXPECT_NE(v.find("AUX Volts: 12.34\n"), std::string::npos);
  EXPECT_NE(v.find("Uptime: 4294967295\n"), std::string::npos);

  struct row {
    uint32_t now, last;
    const char* seen;
  };
  // The age is an unsigned difference of the two times. With now 90 and last 100 it wraps to 2^32
  // - 10 = 4294967286, and the test pins that output.
  for (const row& r : {row{100, 90, "Last Seen Rx (Seconds): 10\n"}, row{90, 100, "Last Seen Rx (Seconds): 4294967286\n"}}) {
    std::vector<uint32_t> t(13, 0);
    t[0] = 915;
    t[6] = static_cast<uint32_t>(-60);
    t[10] = r.now;
    t[11] = r.last;
    t[12] = 540;
    const std::string s = model_lines(3, t);
    EXPECT_NE(s.find(r.seen), std::string::npos) << s;
    EXPECT_NE(s.find("Frequency MHz: 915\n"), std::string::npos);
    EXPECT_NE(s.find("Ant1 RSSI dBm: -60\n"), std::string::npos);
    EXPECT_NE(s.find("Last Recieved Data Rate Mbps: 54.00\n"), std::string::npos);
    // The long text must begin where "Ant1 Enabled" first occurs. A line between Ant2 Enabled and
    // Ant1 RSSI would make the first search return npos, and the positions would differ.
    EXPECT_EQ(s.find("Ant1 Enabled: 0\nAnt2 Enabled: 0\nAnt1 RSSI"), s.find("Ant1 Enabled"));  // 4, 5 not shown
  }
  // Model 0 stands for no model and gives an empty text, even when values are supplied.
  EXPECT_EQ(model_lines(0, std::vector<uint32_t>(20, 0)), "");
}

TEST(ModbusMonitorCommandLine, Table) {
  struct row {
    std::vector<std::string> args;
    std::string ip, client, model;
    int endian;
  };
  // Words are matched with exact case: "BIG" leaves endian at -1, meaning not given, and "--IP"
  // does not replace the earlier address. An option takes whatever word follows as its value, even
  // "--model", and one at the very end keeps its default. Unknown words such as "x" are passed
  // over.
  const row rows[] = {
      {{"--endian", "big"}, "", "0", "", 1},
      {{"--endian", "1"}, "", "0", "", 1},
      {{"--endian", "BIG"}, "", "0", "", -1},
      {{"--endian", "little"}, "", "0", "", 0},
      {{"--model", "TALVREN", "--clientid", "7"}, "", "7", "TALVREN", -1},
      {{"--clientid", "3", "--ip"}, "", "3", "", -1},
      {{"x", "--ip", "10.0.0.5", "--IP", "1.2.3.4"}, "10.0.0.5", "0", "", -1},
      {{"--ip", "--model"}, "--model", "0", "", -1},
  };
  for (const row& r : rows) {
    const command_line_t c = parse_command_line(r.args);
    EXPECT_EQ(c.ip, r.ip);
    EXPECT_EQ(c.client_id, r.client);
    EXPECT_EQ(c.model, r.model);
    EXPECT_EQ(c.endian, r.endian);
  }
}

TEST(ModbusMonitorWindow, StartUpTitleModelAndWordOrder) {
  frm_main w;
  // "--ip" swallows "--clientid" as its value, so the client stays "0" and the title shows the
  // option name as the address. "BIG" is not recognised and leaves the word order at index 0.
  EXPECT_TRUE(w.start_up({"--ip", "--clientid", "--model", "TALVREN", "--endian", "BIG"}));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvane Modbus Monitor : --clientid : 0"));
  EXPECT_EQ(w.model.load(), 3);
  EXPECT_EQ(w.endian->currentIndex(), 0);
  EXPECT_EQ(status(w), "Status: ERROR: Invalid IP");  // the address was taken and refused
  frm_main w2;
  // Here "--ip" comes last and has no value. The address stays empty, start_up() does not start
  // polling, and the version remains in the status line.
  EXPECT_TRUE(w2.start_up({"--model", "TALVREN", "--endian", "1", "--ip"}));
  EXPECT_EQ(w2.model.load(), 3);
  EXPECT_EQ(w2.endian->currentIndex(), 1);
  EXPECT_EQ(w2.windowTitle(), QStringLiteral("Orvane Modbus Monitor :  : 0"));
  EXPECT_TRUE(w2.thread_idle());  // no address: nothing polls
  EXPECT_EQ(w2.delay_edit->text(), QStringLiteral("2500"));
  EXPECT_EQ(w2.status_text(), QString::fromStdString(std::string("Version: ") + orvane::build_stamp()));
}

TEST(ModelDialog, CloseBoxSelectAndExit) {
  frm_main w;
  frm_main::frm_model& d = w.model_dialog;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Model Select"));
  EXPECT_EQ(d.size(), QSize(230, 90));
  ASSERT_EQ(d.list->count(), 3);
  EXPECT_EQ(d.list->itemText(1), QStringLiteral("Vexa 900"));
  EXPECT_EQ(d.token, "k41nb");
  // Closing the dialog by its box keeps the current choice, unlike the exit button below, which
  // empties the token.
  d.show();
  d.close();
  EXPECT_EQ(d.token, "k41nb");
  // setCurrentIndex() would not emit activated(), which Qt sends only for a user's choice, so the
  // test emits it by hand.
  emit d.list->activated(1);
  d.select->click();
  EXPECT_EQ(d.token, "vexa900");
  emit d.list->activated(2);
  EXPECT_EQ(d.token, "talvren");
  d.exit->click();
  EXPECT_EQ(d.token, "");
  // Layout: the label ends 2 pixels left of the centre line, the buttons sit 10 below it.
  EXPECT_EQ(d.label->geometry().right() + 1, 115 - 2);
  EXPECT_EQ(d.select->geometry().top(), d.label->geometry().bottom() + 1 + 10);
  EXPECT_GE(d.select->width(), 100);
  modbus_test::screenshot(d, "/tmp/modbus_model_dialog.png");
}

TEST(ModelDialog, ExitEndsTheProgramWithoutTheWindow) {
  frm_main w;
  // The timer is armed first because start_up() without "--model" waits in the model dialog. The
  // click arrives while that dialog is running and makes start_up() return false, despite the
  // address given.
  QTimer::singleShot(50, &w, [&w] { w.model_dialog.exit->click(); });
  EXPECT_FALSE(w.start_up({"--ip", kRadioIp}));
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.thread_idle());
  frm_main w2;
  // Closing the box is not an exit: start_up() goes on with the preselected k41nb, which is model
  // 1.
  QTimer::singleShot(50, &w2, [&w2] { w2.model_dialog.close(); });
  EXPECT_TRUE(w2.start_up({}));
  EXPECT_EQ(w2.model.load(), 1);
}

TEST(ModbusMonitorWindow, RefusesBadAddressesAndClients) {
  frm_main w;
  w.SetModel("k41nb");
  struct row {
    const char* ip;
    const char* client;
    const char* status;
  };
  // Refused are a first octet of 0, a last octet of 0 or 255, and a client that is empty, not a
  // number or above 255. The check comes before any thread starts, so no server is needed here.
  for (const row& r : {row{"0.1.2.3", "1", "Status: ERROR: Invalid IP"}, row{"10.0.0.255", "1", "Status: ERROR: Invalid IP"},
                       row{"10.0.0.0", "1", "Status: ERROR: Invalid IP"}, row{"10.0.0.5", "256", "Status: ERROR: Invalid Client"},
                       row{"10.0.0.5", "", "Status: ERROR: Invalid Client"}, row{"10.0.0.5", "x", "Status: ERROR: Invalid Client"}}) {
    w.title_set(r.ip, r.client);
    w.poll_start_stop();
    EXPECT_EQ(status(w), r.status) << r.ip << " " << r.client;
    EXPECT_TRUE(w.thread_idle());
    EXPECT_EQ(w.btn_start->text(), QStringLiteral("Start"));
  }
}

TEST(ModbusMonitorPolling, K41nbWordOrderSwitchedWhilePolling) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  // Channel 1 is stored high word first and channel 2 low word first, so switching the order swaps
  // which of them reads correctly. That makes the switch visible without changing the server's
  // data.
  ASSERT_TRUE(l.server({"--input", "1000=0x4120,0,0,0xC291"}, &err)) << err;
  frm_main w;
  start_polling(w, "k41nb");
  EXPECT_EQ(w.btn_start->text(), QStringLiteral("Stop"));
  // The address is locked while polling, but the word order stays usable because it may change
  // between polls.
  EXPECT_FALSE(w.server_ip_edit->isEnabled());
  EXPECT_TRUE(w.endian->isEnabled());
  ASSERT_TRUE(wait_for([&] { return has_line(w, "Sensor Channel 2: -72.50\n"); })) << status(w);
  EXPECT_TRUE(has_line(w, "Sensor Channel 1: 0.00\n"));
  w.endian->setCurrentIndex(1);
  ASSERT_TRUE(wait_for([&] { return has_line(w, "Sensor Channel 1: 10.00\n"); })) << status(w);
  EXPECT_TRUE(has_line(w, "Sensor Channel 2: 0.00\n"));
  EXPECT_EQ(status(w).substr(0, 19), "Status: Got Status(");
  modbus_test::screenshot(w, "/tmp/modbus_monitor.png");
  // Stopping takes two steps: the call returns with the button disabled while the polling thread
  // winds down, and "Stop Done." later enables it again. The first status is therefore checked at
  // once, the second waited for.
  w.poll_start_stop();
  EXPECT_EQ(status(w), "Status: Waiting to Stop.");
  EXPECT_FALSE(w.btn_start->isEnabled());
  ASSERT_TRUE(wait_for([&] { return status(w) == "Status: Stop Done."; }));
  EXPECT_TRUE(w.btn_start->isEnabled());
  EXPECT_EQ(w.btn_start->text(), QStringLiteral("Start"));
  EXPECT_TRUE(w.server_ip_edit->isEnabled());
  // Every request went to unit 1, function 4, 40 registers at 1000.
  const auto req = l.requests();
  ASSERT_FALSE(req.empty());
  // The compared part starts at the length field, leaving out the transaction number before it.
  // Length 6 counts the bytes that follow; 0x03E8 is 1000 and 0x28 is 40.
  EXPECT_EQ(req[0].substr(16), "00 06 01 04 03 E8 00 28");
}

TEST(ModbusMonitorPolling, EveryLineFromTheRadio) {
  MODBUS_REQUIRE_ISOLATION();
  struct row {
    const char* model;
    std::vector<std::string> args;
    std::string text;
  };
  // The talvren map is read as two blocks, values 0 and 1 from register 0 and the other eleven
  // from 406. In the last row, register 422 is value 2 + (422 - 406) / 2 = 10, so now is 90 and
  // last is 100, and the age wraps.
  const row rows[] = {
      {"k41nb", {"--input", registers_of(1000, k41_values())}, kK41Text},
      {"vexa900", {"--input", registers_of(0, int_values(kVexaValues))}, kVexaText},
      {"talvren",
       {"--input", registers_of(0, int_values(kTalvrenValues, 0, 2)), "--input",
        registers_of(406, int_values(kTalvrenValues, 2, 13))},
       kTalvrenText},
      {"talvren", {"--input", "422=90,0,100,0"}, ""},
  };
  lab l;
  for (const row& r : rows) {
    SCOPED_TRACE(r.model);
    std::string err;
    ASSERT_TRUE(l.server(r.args, &err)) << err;
    frm_main w;
    start_polling(w, r.model);
    // Two polls are awaited so that the exact comparison also proves that a poll replaces the log
    // text; appending would show the lines twice.
    ASSERT_TRUE(wait_for([&] { return w.poll_count >= 2; })) << status(w);
    if (!r.text.empty()) EXPECT_EQ(w.log->toPlainText().toStdString(), r.text);
    else EXPECT_TRUE(has_line(w, "Last Seen Rx (Seconds): 4294967286\n"));
    if (std::string(r.model) == "vexa900") modbus_test::screenshot(w, "/tmp/modbus_monitor_vexa.png");
    // close() has to end the polling thread before it returns, since the window is destroyed at
    // the end of this pass and the next one starts the server anew.
    w.close();
    EXPECT_TRUE(w.thread_idle());
  }
}

TEST(ModbusMonitorPolling, ExceptionShowsZerosAndGoesOn) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  // Register 0 holds 5, so "Serial#: 0" further down shows that the failed read gave zeros and not
  // the register's content.
  ASSERT_TRUE(l.server({"--exception", "2", "--input", "0=5,0"}, &err)) << err;
  frm_main w;
  std::vector<std::string> seen;
  // The hook is set before polling starts, or the first status texts, which are checked by
  // position, would be lost.
  w.WhenStatus = [&seen](const QString& t) { seen.push_back(t.toStdString()); };
  start_polling(w, "vexa900");
  ASSERT_TRUE(wait_for([&] { return w.poll_count >= 2; })) << status(w);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], "Status: Start Polling.");
  EXPECT_EQ(seen[1], "Status: Connecting");
  EXPECT_EQ(seen[2], "Error reading registers - modbus exception 2: illegal data address");
  EXPECT_EQ(seen[3], "Status: Got Status(1)");
  EXPECT_TRUE(has_line(w, "Serial#: 0\n"));
  EXPECT_TRUE(w.running.load());
  w.close();
}

TEST(ModbusMonitorPolling, FatalErrorsEndWithStopDone) {
  MODBUS_REQUIRE_ISOLATION();
  struct row {
    std::vector<std::string> args;
    const char* model;
    const char* first;
  };
  const row rows[] = {
      {{"--close-after", "1"}, "k41nb", "Error reading registers - transport error"},
      {{}, "none", "Status: Connecting"},  // no model: connects, then ends at once
  };
  lab l;
  for (const row& r : rows) {
    SCOPED_TRACE(r.first);
    std::string err;
    ASSERT_TRUE(l.server(r.args, &err)) << err;
    frm_main w;
    std::vector<std::string> seen;
    w.WhenStatus = [&seen](const QString& t) { seen.push_back(t.toStdString()); };
    start_polling(w, r.model);
    ASSERT_TRUE(wait_for([&] { return status(w) == "Status: Stop Done."; })) << status(w);
    // Looks for the text anywhere in the history, because "Stop Done." has already replaced it in
    // the status line.
    EXPECT_NE(std::find(seen.begin(), seen.end(), r.first), seen.end());
    EXPECT_TRUE(w.btn_start->isEnabled());
    EXPECT_EQ(w.btn_start->text(), QStringLiteral("Start"));
    // The done flag is waited for separately from the status text, and running is read only after
    // it is set.
    EXPECT_TRUE(wait_for([&] { return w.done.load(); }));
    EXPECT_FALSE(w.running.load());
  }
  // An empty address passes Start; the connect then fails.
  {
    frm_main e;
    e.SetModel("k41nb");
    e.title_set("", "0");
    std::vector<std::string> seen;
    e.WhenStatus = [&seen](const QString& t) { seen.push_back(t.toStdString()); };
    e.poll_start_stop();
    ASSERT_TRUE(wait_for([&] { return status(e) == "Status: Stop Done."; })) << status(e);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Status: Error connecting to server"), seen.end());
  }
  // Nobody at the address: the connect fails.
  frm_main w;
  // The address lies in the link's /24 but belongs to neither end, which are .1 and .2, so nothing
  // answers.
  w.title_set("10.79.0.9", "0");
  w.read_timeout_ms = 300;
  w.SetModel("k41nb");
  w.poll_start_stop();
  EXPECT_TRUE(wait_for([&] { return status(w) == "Status: Stop Done."; }));
}

// Why polling ended stays readable after "Stop Done.": in the log and on the console.
TEST(ModbusMonitorPolling, TheReasonOfAStopStaysInTheLogAndOnTheConsole) {
  MODBUS_REQUIRE_ISOLATION();
  struct row {
    const char* ip;
    std::vector<std::string> args;
    const char* reason;
  };
  const row rows[] = {
      {kRadioIp, {"--stall"}, "Error reading registers - timeout"},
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
    w.SetModel("k41nb");
    w.title_set(r.ip, "1");
    bool stopped = false;
    // Nothing in this test presses Start; the helper runs the polling and returns the console
    // output, with stopped telling whether "Stop Done." was reached.
    const std::string out = modbus_test::console_until_stop_done(w, &stopped);
    ASSERT_TRUE(stopped) << status(w);
    EXPECT_TRUE(has_line(w, r.reason)) << w.log->toPlainText().toStdString();
    EXPECT_NE(out.find(std::string(r.reason) + "\n"), std::string::npos) << out;
  }
}

TEST(ModbusMonitorPolling, CommandLineAddressStartsPollingWithoutAClick) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  ASSERT_TRUE(l.server({"--input", "406=1,0"}, &err)) << err;
  frm_main w;
  // Set before start_up(), which begins polling by itself when it gets an address.
  w.read_timeout_ms = 2000;
  ASSERT_TRUE(w.start_up({"--model", "TALVREN", "--clientid", "9", "--ip", kRadioIp}));
  ASSERT_TRUE(wait_for([&] { return has_line(w, "Ant1 Enabled: 1\n"); })) << status(w);
  EXPECT_EQ(w.windowTitle().toStdString(), std::string("Orvane Modbus Monitor : ") + kRadioIp + " : 9");
  const auto req = l.requests();
  ASSERT_GE(req.size(), 2u);
  // One talvren poll sends two requests to unit 9: four registers from 0, then 0x16 = 22 registers
  // from 0x0196 = 406. Together they hold the map's 2 + 11 values.
  EXPECT_EQ(req[0].substr(16), "00 06 09 04 00 00 00 04");
  EXPECT_EQ(req[1].substr(16), "00 06 09 04 01 96 00 16");
}

// Stop while a reply is awaited: the woken read is not reported as an error.
TEST(ModbusMonitorPolling, StopDuringAReadShowsOnlyTheStopTexts) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  ASSERT_TRUE(l.server({"--stall"}, &err)) << err;
  frm_main w;
  // With a minute's time-out, the pending read cannot plausibly end by itself during the test, so
  // only the stop can wake it.
  w.read_timeout_ms = 60000;
  w.delay_edit->SetData(20);
  w.SetModel("k41nb");
  w.title_set(kRadioIp, "1");
  w.poll_start_stop();
  // A logged request means that the window has asked and is now waiting for a reply. The events
  // are then processed so that earlier status texts do not get mixed into those of the stop.
  ASSERT_TRUE(wait_for([&] { return !l.requests().empty(); }));
  QApplication::processEvents();
  EXPECT_EQ((std::vector<std::string>{"Status: Waiting to Stop.", "Status: Stop Done."}), modbus_test::statuses_of_stop(w));
  EXPECT_TRUE(w.btn_start->isEnabled());
}

TEST(ModbusMonitorPolling, ClosingDuringAStalledPollEndsAtOnce) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  ASSERT_TRUE(l.server({"--stall"}, &err)) << err;
  frm_main w;
  start_polling(w, "k41nb");
  w.read_timeout_ms = 60000;
  w.poll_start_stop();  // stop, then start again with the long time-out
  ASSERT_TRUE(wait_for([&] { return status(w) == "Status: Stop Done."; }));
  w.poll_start_stop();
  ASSERT_TRUE(wait_for([&] { return !l.requests().empty(); }));
  const auto t0 = std::chrono::steady_clock::now();
  w.close();
  // Three seconds is far below the 60-second time-out, so the check holds only if closing
  // interrupts the read instead of waiting it out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_TRUE(w.thread_idle());
  EXPECT_FALSE(w.running.load());
}

namespace {
// Answers file dialogs in place of a user: each request is recorded and answer is returned as the
// chosen path, where an empty one means cancelled. The handler keeps a pointer to this object, so
// the destructor must remove it.
struct file_capture {
  std::vector<orvane::shell::file_request> seen;
  QString answer;
  file_capture() {
    orvane::shell::set_file_handler([this](const orvane::shell::file_request& r) {
      seen.push_back(r);
      return answer;
    });
  }
  ~file_capture() { orvane::shell::set_file_handler({}); }
};
}  // namespace

TEST(ModbusMonitorExport, NamesTextsAndAFullDisk) {
  frm_main w;
  w.title_set("10.0.0.5", "1");
  w.log->setPlainText(QStringLiteral("Serial#: 1\n"));
  file_capture files;
  w.export_action();  // cancelled
  ASSERT_EQ(files.seen.size(), 1u);
  EXPECT_EQ(files.seen[0].title, QStringLiteral("Export"));
  EXPECT_EQ(files.seen[0].start, QStringLiteral("modbus_monitor_10.0.0.5_client_1.txt"));
  EXPECT_EQ(files.seen[0].filter, QStringLiteral("Text File (*.txt);;All Files (*.*)"));
  EXPECT_TRUE(w.export_path.empty());
  char dir[] = "/tmp/orvane-mbexp-XXXXXX";
  ASSERT_TRUE(::mkdtemp(dir));
  files.answer = QString::fromLatin1(dir) + "/out.txt";
  w.export_action();
  EXPECT_EQ(w.status_text(), QStringLiteral("Exported file: ") + files.answer);
  QFile f(files.answer);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Serial#: 1\n"));
  // The second export shows that a successful one is remembered: its dialog starts at the earlier
  // file, no longer at the name built from address and client.
  w.export_action();
  EXPECT_EQ(files.seen.back().start, files.answer);  // the last export's file next time
  files.answer = QStringLiteral("/nonexistent-dir/x.txt");
  w.export_action();
  EXPECT_EQ(w.status_text(), QStringLiteral("Failed to create file: /nonexistent-dir/x.txt"));

  // The checks above need no isolation and have already run; only the mount does, so the skip
  // comes this late.
  if (!modbus_test::g_isolation_error.empty()) GTEST_SKIP() << "no mount namespace for the full-disk case";
  const std::string full = modbus_test::full_tmpfs("old.txt", "old export\n");
  ASSERT_FALSE(full.empty());
  // 200000 characters cannot fit on a 64 KB disk even if it were empty, so the export must fail
  // part way. The old file under the same name has to survive it byte for byte.
  w.log->setPlainText(QString(200000, QLatin1Char('x')));
  files.answer = QString::fromStdString(full + "/old.txt");
  w.export_action();
  EXPECT_TRUE(w.status_text().startsWith(QStringLiteral("Failed to"))) << w.status_text().toStdString();
  QFile old(files.answer);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old export\n"));
}

TEST(ModbusMonitorProgram, EndsWhenItsWindowClosesWhilePolling) {
  MODBUS_REQUIRE_ISOLATION();
  lab l;
  std::string err;
  // The driver closes its window only after a "Got Status(" text, so a server must be answering
  // before it is launched.
  ASSERT_TRUE(l.server({}, &err)) << err;
  EXPECT_TRUE(orvane::test::ends_when_its_window_closes(QStringLiteral(ORVANE_BINARY_DIR "/bin/monitor_close_driver"),
                                                        {"--ip", kRadioIp, "--model", "k41nb"}));
}

TEST(ModbusMonitorProgram, PrintsItsVersionLines) {
  QByteArray out;
  // The model is given and the address left out, so the program has nothing to poll.
  EXPECT_TRUE(modbus_test::program_prints_version(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoModbusMonitor"),
                                                  {"--model", "vexa900"}, &out))
      << out.toStdString();
  EXPECT_TRUE(out.contains("model = vexa900\n"));
  EXPECT_TRUE(out.contains("GetConfigFolder: "));
}
