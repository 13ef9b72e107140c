// The session against the simulated radio over veth, in namespaces of the test's own: the four
// requests, every fault row of the wire, and Cancel at each wait.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/netns_harness.h"
#include "vexa_test_support.h"

using namespace vexa_test;
using orvane::sim::peer_ns;
using orvane::sim::run_isolated;
using orvane::sim::simulator;

namespace {

// Makes a fresh directory and returns its path. An unset and an empty TMPDIR both lead to /tmp,
// and if mkdtemp fails the plain /tmp is returned instead of an error, so callers always get a
// path to append to.
std::string temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexa-session-XXXXXX";
  // mkdtemp replaces the XXXXXX inside templ's own buffer, so after success templ already holds
  // the real name.
  return ::mkdtemp(templ.data()) ? templ : std::string("/tmp");
}

// One run of run_session: the script for the simulated radio, given as key=value lines, and what
// the session itself is started with. The defaults make a bare script a read with the password
// "brusk", so a test names only what differs from that.
struct session_case {
  session_case(std::string config, int req = TCP_REQUEST_READ, std::string pw = "brusk",
               std::vector<uint8_t> write = {}, std::vector<uint8_t> firmware = {})
      : sim_config(std::move(config)), request(req), password(std::move(pw)), write_message(std::move(write)),
        firmware_image(std::move(firmware)) {}
  std::string sim_config;
  int request;
  std::string password;
  // Bytes handed to the session as they are. The tests put them through enciphered() first, while
  // the file the radio writes out is compared with the plain text.
  std::vector<uint8_t> write_message;
  std::vector<uint8_t> firmware_image;
};

// The value-initialised snapshot gets both halves filled, record and field table, because encoding
// needs the two together. The serial goes into the record's defaults.
tcp_config_snapshot_t defaults_snapshot(uint32_t serial = 0) {
  tcp_config_snapshot_t s{};
  vexa_config_defaults(s.record, serial);
  vexa_field_table_init(s.table);
  return s;
}

// Takes the message by value, enciphers that copy in place under the key derived from the
// password, and returns it, so the caller's plain text stays available for comparison. The callers
// pass 2096 and 2016 bytes, both multiples of 16.
std::vector<uint8_t> enciphered(std::vector<uint8_t> m, const std::string& password = "brusk") {
  uint8_t key[32];
  tcp_key_derive(password, key);
  orvane::ecrypt_t c;
  c.set_key(key);
  c.encrypt(m.data(), m.data(), m.size());
  return m;
}

// Runs one session to its end against a fresh simulator; the log of the radio comes back.
std::string run_session(const peer_ns& peer, recorder& rec, const session_case& c) {
  // A new simulator for each call keeps the returned log to this one session, which the exact
  // counts and line comparisons in the tests depend on.
  simulator sim;
  std::string err;
  EXPECT_TRUE(start_radio(sim, peer, c.sim_config, &err)) << err;
  // The sink must be in place before the start, or the first statuses could be missed.
  tcp_session_set_sink(rec.sink());
  tcp_session_params_t p;
  p.address = kRadioAddress;
  p.request = c.request;
  p.password = c.password;
  // The base is the plain defaults with serial 0, so any other value in a configuration that comes
  // back must have arrived from the radio.
  p.base = defaults_snapshot();
  p.write_message = c.write_message;
  p.firmware_image = c.firmware_image;
  tcp_session_start(std::move(p));
  // EXPECT and not ASSERT: the function returns a value, which ASSERT does not allow, and the
  // session still has to be stopped and the sink cleared after a failure.
  EXPECT_TRUE(rec.wait_end()) << rec.joined();
  // The connect thread may still be showing its last word; Cancel would silence it.
  for (int i = 0; i < 500 && tcp_session_busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tcp_session_stop();
  EXPECT_FALSE(tcp_session_busy());
  // Cleared only after the stop, and before returning, because rec belongs to the caller and may
  // be gone soon after.
  tcp_session_set_sink({});
  // The radio has read everything once it saw the connection close.
  for (int i = 0; i < 500 && sim.read_log().find("disconnect") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above is limited to 500 steps of 10 ms, about five seconds, and does not fail by
  // itself; a log cut short shows up in the caller's checks.
  return sim.stop();
}

// Runs body isolated, with the radio's namespace joined to ours.
void in_radio_network(const std::function<void(const peer_ns&)>& body, std::chrono::seconds limit) {
  // A failed ASSERT here leaves only this lambda, so body never runs without a joined network.
  run_isolated([&body] {
    peer_ns peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(join_radio_network(peer));
    body(peer);
  }, limit);
}

// A read session to address, its end left to the caller.
void start_read(const std::string& address) {
  // The caller sets its sink before calling this and stops the session afterwards. Nothing here
  // waits, so the session may still be connecting on return.
  tcp_session_params_t p;
  p.address = address;
  p.request = TCP_REQUEST_READ;
  p.password = "brusk";
  tcp_session_start(std::move(p));
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa". Callers end patterns such as "rx type=3 " with a space so that a longer
  // number starting with 3 does not match.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The log's lines that start with prefix, except the record dump.
std::string lines_with(const std::string& log, const std::string& prefix) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    // A last line without a newline ends at the end of the log; at then moves past the size and
    // the loop stops.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The two excluded prefixes matter for "write_", which would otherwise pull the whole dump
    // into the comparison.
    if (line.rfind(prefix, 0) == 0 && line.rfind("write_field", 0) != 0 && line.rfind("write_done", 0) != 0)
      out += line + "\n";
    at = end + 1;
  }
  return out;
}

TEST(VexaSessionSim, ReadWriteUpdateAndReboot) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns& peer) {
    const std::string dir = temp_dir();

    // Read: a record unlike the defaults, in chunks of the sizes the radio picks.
    tcp_config_snapshot_t radio = defaults_snapshot(12345);
    radio.record.rf_channel = 3;
    std::strcpy(radio.record.radioid, "TOWER-7");
    // Fills the fifth entry and leaves the four before it at their defaults, so an entry landing
    // in the wrong slot is noticed. The address 0x0A000105 is 10.0.1.5.
    radio.record.static_arps[4] = {0x0A000105, {1, 2, 3, 4, 5, 6}};
    write_file(dir + "/read.msg", vexa_config_encode(radio.record, radio.table));
    // The sizes run from 16 to 1431 and include 500 and 1431, which are not multiples of 16, so
    // chunk data does not always fill its cipher blocks.
    for (int chunk : {500, 16, 1431, 1024}) {
      recorder rec;
      run_session(peer, rec,
                  {"read_message=" + dir + "/read.msg\nread_chunk=" + std::to_string(chunk) + "\nserial=12345\n"});
      EXPECT_TRUE(rec.saw("Connected")) << rec.joined();
      EXPECT_TRUE(rec.saw("Read Configuration Started"));
      EXPECT_TRUE(rec.saw("Finished getting configuration")) << chunk << ": " << rec.joined();
      ASSERT_TRUE(rec.config.has_value());
      // Comparing the encoded messages covers what travels on the wire, without depending on how
      // the structs are laid out in memory.
      EXPECT_EQ(vexa_config_encode(rec.config->record, rec.config->table),
                vexa_config_encode(radio.record, radio.table));
      EXPECT_STREQ(rec.config->table.tag, "vexa900");
      // Comparing whole vectors also proves that the title and the version were each reported
      // exactly once.
      EXPECT_EQ(rec.titles, std::vector<uint32_t>{12345});
      EXPECT_EQ(rec.versions, std::vector<uint64_t>{202403260933ull});
      EXPECT_EQ(tcp_radio_serial(), 12345u);
    }

    // Write: the largest message goes as 1024, 1024 and 48, and arrives whole.
    {
      tcp_config_snapshot_t w = defaults_snapshot();
      // Fills the two texts with 11 and 64 characters, which brings the encoded message to the
      // 2096 bytes required below.
      std::memset(w.record.radioid, 'R', 11);
      std::memset(w.record.passphrase, 'p', 64);
      const auto plain = vexa_config_encode(w.record, w.table);
      // The burst sizes below follow from this length: 1024 + 1024 + 48 = 2096. Another size would
      // make every later check misleading, so the test stops here.
      ASSERT_EQ(plain.size(), 2096u);
      recorder rec;
      const std::string log =
          run_session(peer, rec, {"write_out=" + dir + "/written.msg\n", TCP_REQUEST_WRITE, "brusk", enciphered(plain)});
      EXPECT_TRUE(rec.saw("Write configuration done.  !!do not power radio off!!")) << rec.joined();
      // The payload starts with the total, 0x00000830 = 2096, followed by the chunk size, 0x0400 =
      // 1024, both with the high byte first.
      EXPECT_NE(log.find("write_request total=2096 chunk=1024 payload=0000083004000000"), std::string::npos) << log;
      // The full text is compared, so an extra, missing or reordered burst fails. Each burst
      // carries one chunk, which is why the index is 0 every time.
      EXPECT_EQ(lines_with(log, "write_"), "write_request total=2096 chunk=1024 payload=0000083004000000\n"
                                          "write_burst chunks=1\nwrite_chunk index=0 len=1024\n"
                                          "write_burst chunks=1\nwrite_chunk index=0 len=1024\n"
                                          "write_burst chunks=1\nwrite_chunk index=0 len=48\n");
      EXPECT_NE(log.find("write_done size=2096 area=2037 crc_ok=1 tag=vexa900"), std::string::npos) << log;
      // 0x52 is 'R', so all 11 characters of the radio id arrived.
      EXPECT_NE(log.find("write_field id=3 type=8 len=11 value=5252525252525252525252"), std::string::npos);
      EXPECT_NE(log.find("write_field id=0 type=4 len=4 value=ac100864"), std::string::npos);
      EXPECT_EQ(read_file(dir + "/written.msg"), plain);
      // A write reports to the configuration callback once but delivers no record with it.
      EXPECT_EQ(rec.config_calls, 1);
      EXPECT_FALSE(rec.config.has_value());
    }

    // Firmware: the request's payload is eight zero bytes; 1,000 bytes go as 512 and 488.
    {
      std::vector<uint8_t> image(1000);
      // The product wraps at 256. The first eight bytes, 00 07 0e 15 1c 23 2a 31, are the ones
      // fw_done shows below.
      for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7);
      recorder rec;
      const std::string log =
          run_session(peer, rec, {"fw_out=" + dir + "/fw.img\n", TCP_REQUEST_FIRMWARE, "brusk", {}, image});
      EXPECT_NE(log.find("fw_request payload=0000000000000000"), std::string::npos) << log;
      EXPECT_EQ(lines_with(log, "fw_"), "fw_request payload=0000000000000000\n"
                                       "fw_burst chunks=1\nfw_chunk index=0 len=512\n"
                                       "fw_burst chunks=1\nfw_chunk index=0 len=488\n"
                                       "fw_done size=1000 data=00070e151c232a31\n");
      EXPECT_EQ(read_file(dir + "/fw.img"), image);
      // Progress is counted in bytes sent: after the first chunk 512 of 1000 is 51.20%, after the
      // second 100.00%.
      for (const char* s : {"Firmware Update Started", "Write Update Started", "Firmware update 51.20% done",
                            "Firmware update 100.00% done", "Firmware update done. !!do not power radio off!!"})
        EXPECT_TRUE(rec.saw(s)) << s << ": " << rec.joined();
    }

    // Reboot.
    {
      recorder rec;
      const std::string log = run_session(peer, rec, {"", TCP_REQUEST_REBOOT});
      EXPECT_TRUE(rec.saw("Reset Radio Requested"));
      EXPECT_TRUE(rec.saw("Radio is Rebooting")) << rec.joined();
      EXPECT_NE(log.find("reboot"), std::string::npos);
    }
  }, std::chrono::seconds(120));
}

TEST(VexaSessionSim, EveryResultCodeEndsTheSessionWithItsName) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns& peer) {
    std::vector<int> codes;
    // Codes 1 to 24 have names; 25, just past the end, and 200, far beyond it, must both be shown
    // as UNKNOWN.
    for (int c = 1; c <= 25; ++c) codes.push_back(c);
    codes.push_back(200);
    for (int code : codes) {
      recorder rec;
      run_session(peer, rec, {"read_message=/dev/null\nstatus_1=" + std::to_string(code) + "\n"});
      const std::string want = std::string("ERROR: ") + (code <= 24 ? tcp_result_name(code) : "UNKNOWN");
      EXPECT_TRUE(rec.saw(want)) << code << ": " << rec.joined();
      EXPECT_FALSE(rec.config.has_value());
    }
    // The loop takes its expected text from tcp_result_name itself and would follow a change
    // there. This literal pins the name of code 24.
    recorder rec;
    run_session(peer, rec, {"read_message=/dev/null\nstatus_1=24\n"});
    EXPECT_TRUE(rec.saw("ERROR: TCP_ERR_RESET"));
  }, std::chrono::seconds(120));
}

TEST(VexaSessionSim, FaultRowsEndInTheirTexts) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns& peer) {
    const std::string dir = temp_dir();
    const auto defaults = defaults_snapshot();
    write_file(dir + "/read.msg", vexa_config_encode(defaults.record, defaults.table));
    const std::string msg = "read_message=" + dir + "/read.msg\n";
    struct row {
      const char* name;
      std::string config;
      std::string password;
      std::vector<std::string> want;  // statuses that must all appear
      // A status that must not appear; an empty string means there is nothing to rule out.
      const char* never;
    };
    // Many rows sit on either side of a limit. A padded length of 1456 (91 * 16) is accepted,
    // while 1472 (92 * 16), 24 (no multiple of 16) and 8 are refused; 65537 is one above 65536,
    // and 18446744073709551616 is 2^64, one more than 64 bits hold. Rows that fail in the hello
    // mostly need no read message.
    const std::vector<row> rows = {
        {"wrong password", "", "wrong", {"ERROR: Packet is invalid (2)", "ERROR: Connect (6)"}, "Connected"},
        {"padded 1472", "hello_padded=1472\n", "brusk", {"ERROR: Packet is invalid (3)"}, "Connected"},
        {"padded 24", "hello_padded=24\n", "brusk", {"ERROR: Packet is invalid (3)"}, "Connected"},
        {"padded 8", "hello_padded=8\n", "brusk", {"ERROR: Packet is invalid (3)"}, "Connected"},
        {"padded 1456", msg + "hello_padded=1456\n", "brusk", {"Connected", "Finished getting configuration"}, ""},
        {"bad crc", "hello_bad_crc=1\n", "brusk", {"ERROR: Packet is invalid (6)"}, "Connected"},
        {"chunk index = count", msg + "chunk_bad_index=1\n", "brusk", {"ERROR: Protocol (5)"}, "Finished getting configuration"},
        {"repeated chunk", msg + "chunk_repeat=1\nread_chunk=1000\n", "brusk", {"Finished getting configuration"}, ""},
        {"chunk size 0", msg + "read_chunk=0\n", "brusk", {"ERROR: Protocol (8)"}, ""},
        {"chunk size 1436", msg + "read_chunk=1436\n", "brusk", {"ERROR: Protocol (8)"}, ""},
        {"total 0", msg + "read_total=0\n", "brusk", {"ERROR: Protocol (9)"}, ""},
        {"total above the maximum", msg + "read_total=65537\n", "brusk", {"ERROR: Protocol (9)"}, ""},
        {"chunk longer than its packet", msg + "read_chunk=1000\nchunk_len_extra_last=1\n", "brusk", {"ERROR: Protocol (10)"}, "Finished getting configuration"},
        {"total below the data", msg + "read_total=1990\nread_chunk=1000\n", "brusk", {"ERROR: Protocol (11)"}, "Finished getting configuration"},
        {"model in capitals", "model=VEXA900\n", "brusk", {"ERROR: Protocol (4)", "ERROR: Connect (6)"}, "Connected"},
        {"model inside other text", msg + "model=xx-vexa900-yy\n", "brusk", {"Connected", "Finished getting configuration"}, ""},
        {"model length 0", "model_len=0\n", "brusk", {"ERROR: Protocol (2)"}, "Connected"},
        {"model length past the packet", "model_len=200\n", "brusk", {"ERROR: Protocol (3)"}, "Connected"},
        {"version past the packet", "version=1234\nversion_len=60\n", "brusk", {"ERROR: Protocol (12)"}, "Connected"},
        {"version above 64 bits", "version=18446744073709551616\n", "brusk", {"ERROR: Protocol (12)"}, "Connected"},
        {"version length 0", "version_len=0\n", "brusk", {"ERROR: Protocol (6)"}, "Connected"},
        {"hello in three segments", msg + "hello_segments=3\n", "brusk", {"Connected", "Finished getting configuration"}, ""},
        {"close mid-transfer", msg + "close_after_chunks=1\n", "brusk", {"ERROR: Remote sent that it is disconnected (1)"}, "Finished getting configuration"},
        {"radio sends type 3", "send_type=3\n", "brusk", {"ERROR: Bad Packet (1)"}, "Finished getting configuration"},
        {"radio sends type 5", "send_type=5\n", "brusk", {"ERROR: Bad Packet (2)"}, "Finished getting configuration"},
        {"radio sends type 11", "send_type=11\n", "brusk", {"ERROR: Bad Packet (3)"}, "Finished getting configuration"},
        {"radio sends an unknown type", "send_type=77\n", "brusk", {"Connected"}, "Finished getting configuration"},
    };
    for (const auto& r : rows) {
      recorder rec;
      session_case c{r.config, TCP_REQUEST_READ, r.password};
      const std::string log = run_session(peer, rec, c);
      for (const auto& w : r.want) EXPECT_TRUE(rec.saw(w)) << r.name << ": " << rec.joined();
      if (*r.never) {
        EXPECT_FALSE(rec.saw(r.never)) << r.name << ": " << rec.joined();
      }
      if (std::string(r.name) == "repeated chunk") {
        // The read finishes in spite of the repeat, and the radio must have received exactly four
        // type 3 packets for this message at 1000 bytes a chunk.
        EXPECT_EQ(count_of(log, "rx type=3 "), 4u) << log;
      }
    }
    // A hello of argument 0 carries no version: 0.
    recorder rec;
    run_session(peer, rec, {"hello_arg=0\n" + msg});
    // This is a reported version of 0, not an error, unlike a hello that announces a version of
    // length 0.
    EXPECT_EQ(rec.versions, std::vector<uint64_t>{0});
  }, std::chrono::seconds(240));
}

// The radio's version texts: a suffix after the digits is allowed; no digits, none at all or more
// than 64 bits end the session.
TEST(VexaSessionSim, HelloVersionTexts) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns& peer) {
    struct row {
      const char* config;
      const char* want;  // the status after the hello
      uint64_t version;  // shown when connected
    };
    // Reading stops at the first character that is no digit, so "12a4" gives 12 and "rc1" gives
    // nothing to use. The last row has 25 digits, while 64 bits hold at most 20.
    const row rows[] = {
        {"version=202501150800\n", "Radio is Rebooting", 202501150800ull},
        {"version=202501150800rc1\n", "Radio is Rebooting", 202501150800ull},
        {"version=rc1\n", "ERROR: Protocol (12)", 0},
        {"version=12a4\n", "Radio is Rebooting", 12},
        {"hello_arg=1\nversion=\n", "ERROR: Protocol (6)", 0},
        {"version=1234567890123456789012345\n", "ERROR: Protocol (12)", 0},
    };
    for (const row& r : rows) {
      recorder rec;
      // A reboot needs no message or image, so the script holds only the version.
      run_session(peer, rec, {r.config, TCP_REQUEST_REBOOT});
      EXPECT_TRUE(rec.saw(r.want)) << r.config << rec.joined();
      // Version 0 marks the rows that must fail, where no version may be reported at all.
      if (r.version != 0) {
        EXPECT_EQ(rec.versions, std::vector<uint64_t>{r.version}) << r.config;
      } else {
        EXPECT_FALSE(rec.saw("Connected")) << r.config << rec.joined();
        EXPECT_TRUE(rec.saw("ERROR: Connect (6)")) << r.config << rec.joined();
        EXPECT_TRUE(rec.versions.empty());
      }
    }
  }, std::chrono::seconds(120));
}

// Radio scripts whose answers repeat, stray into another step or come out of order: each answer
// acts only in the step that awaits it, so the radio assembles exactly what was sent and the
// session ends in the request's own final status.
TEST(VexaSessionSim, AnswersOutOfStepAreIgnored) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns& peer) {
    const std::string dir = temp_dir();
    // The sizes fix the packet counts checked below: 1500 bytes go as 512, 512 and 476, and 2016
    // bytes as 1024 and 992.
    std::vector<uint8_t> image(1500), plain(2016);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 5);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 1);
    const tcp_config_snapshot_t radio = defaults_snapshot(777);
    write_file(dir + "/read.msg", vexa_config_encode(radio.record, radio.table));
    const std::string fw = "fw_out=" + dir + "/fw.img\n";
    const std::string wr = "write_out=" + dir + "/written.msg\n";
    const std::string rd = "read_message=" + dir + "/read.msg\nread_chunk=500\n";
    const char* fw_done = "Firmware update done. !!do not power radio off!!";
    const char* wr_done = "Write configuration done.  !!do not power radio off!!";
    const char* rd_done = "Finished getting configuration";
    struct row {
      const char* name;
      int request;
      std::string config;
      const char* done;
    };
    // In the scripts twice_N=1 repeats the radio's answer of type N, and early_N=M sends an answer
    // of type M ahead of the one of type N. For example, early_10=12 puts the firmware burst end
    // before its start.
    const std::vector<row> rows = {
        {"firmware burst end twice", TCP_REQUEST_FIRMWARE, fw + "twice_12=1\n", fw_done},
        {"firmware burst start twice", TCP_REQUEST_FIRMWARE, fw + "twice_10=1\n", fw_done},
        {"firmware request answered twice", TCP_REQUEST_FIRMWARE, fw + "twice_9=1\n", fw_done},
        {"firmware end before the request's answer", TCP_REQUEST_FIRMWARE, fw + "early_9=13\n", fw_done},
        {"firmware burst end before its start", TCP_REQUEST_FIRMWARE, fw + "early_10=12\n", fw_done},
        {"firmware burst start before its end", TCP_REQUEST_FIRMWARE, fw + "early_12=10\n", fw_done},
        {"write burst end twice", TCP_REQUEST_WRITE, wr + "twice_6=1\n", wr_done},
        {"write burst start twice", TCP_REQUEST_WRITE, wr + "twice_7=1\n", wr_done},
        {"write end before the request's answer", TCP_REQUEST_WRITE, wr + "early_4=8\n", wr_done},
        {"write burst end before its start", TCP_REQUEST_WRITE, wr + "early_7=6\n", wr_done},
        {"firmware answer during a write", TCP_REQUEST_WRITE, wr + "early_6=12\n", wr_done},
        {"write end during a read", TCP_REQUEST_READ, rd + "early_1=8\n", rd_done},
        {"read size twice", TCP_REQUEST_READ, rd + "twice_1=1\n", rd_done},
        {"read size again before the chunks", TCP_REQUEST_READ, rd + "early_2=1\n", rd_done},
        {"hello again during a read", TCP_REQUEST_READ, rd + "early_1=0\n", rd_done},
        {"firmware end before the reboot's answer", TCP_REQUEST_REBOOT, "early_254=13\n", "Radio is Rebooting"},
    };
    for (const auto& r : rows) {
      // Every row sends the same bytes, so a file left by the row before would pass the comparison
      // even if this session wrote nothing.
      std::remove((dir + "/fw.img").c_str());
      std::remove((dir + "/written.msg").c_str());
      recorder rec;
      session_case c{r.config, r.request};
      if (r.request == TCP_REQUEST_FIRMWARE) c.firmware_image = image;
      if (r.request == TCP_REQUEST_WRITE) c.write_message = enciphered(plain);
      const std::string log = run_session(peer, rec, c);
      // back() on an empty vector is undefined, so the test has to stop here if no status came.
      ASSERT_FALSE(rec.statuses.empty()) << r.name;
      EXPECT_EQ(rec.statuses.back(), r.done) << r.name << ": " << rec.joined();
      // Being last is not enough: a repeated end answer must not announce the result a second
      // time.
      EXPECT_EQ(std::count(rec.statuses.begin(), rec.statuses.end(), std::string(r.done)), 1) << r.name;
      if (r.request == TCP_REQUEST_FIRMWARE) {
        const std::vector<uint8_t> got = read_file(dir + "/fw.img");
        // Comparing inside EXPECT_TRUE keeps a failure readable: it prints the size and the
        // radio's log, not two long byte lists.
        EXPECT_TRUE(got == image) << r.name << ": " << got.size() << " bytes assembled\n" << log;
        // The count shows that a stray or repeated answer did not set off an additional chunk.
        EXPECT_EQ(count_of(log, "rx type=11 "), 3u) << r.name;
      }
      if (r.request == TCP_REQUEST_WRITE) {
        const std::vector<uint8_t> got = read_file(dir + "/written.msg");
        EXPECT_TRUE(got == plain) << r.name << ": " << got.size() << " bytes assembled\n" << log;
        EXPECT_EQ(count_of(log, "rx type=5 "), 2u) << r.name;
      }
      if (r.request == TCP_REQUEST_READ) {
        ASSERT_TRUE(rec.config.has_value()) << r.name;
        EXPECT_EQ(vexa_config_encode(rec.config->record, rec.config->table),
                  vexa_config_encode(radio.record, radio.table))
            << r.name;
        // However often the size is announced, the session may send its type 2 packet only once.
        EXPECT_EQ(count_of(log, "rx type=2 "), 1u) << r.name;
      }
    }
  }, std::chrono::seconds(240));
}

// A connect that fails gives the session buttons back by itself; the status said what it was doing
// and keeps its error.
TEST(VexaSessionSim, RefusedConnectGivesTheButtonsBack) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns&) {
    recorder rec;
    tcp_session_set_sink(rec.sink());
    start_read(kRadioAddress);  // nothing listens there: the connect is refused
    ASSERT_TRUE(rec.wait_end()) << rec.joined();
    // The whole transcript is compared, so nothing may follow the error, such as a second message
    // from the clean-up.
    EXPECT_EQ(rec.joined(), std::string("Connecting to ") + kRadioAddress + " | ERROR: Connect (3) | ");
    // Checked before tcp_session_stop below, because the session has to become free without that
    // call.
    EXPECT_FALSE(tcp_session_busy());
    EXPECT_EQ(session_socket.load(), -1);
    tcp_session_stop();  // reaps the ended connect thread
    tcp_session_set_sink({});
  }, std::chrono::seconds(60));
}

TEST(VexaSessionSim, CancelEndsTheSessionAtEveryWait) {
  ORVANE_REQUIRE_NETNS();
  in_radio_network([](const peer_ns& peer) {
    struct row {
      const char* name;
      std::string config;
      const char* address;
      const char* wait_for;  // a status to see before Cancel, or none
    };
    const std::vector<row> rows = {
        {"silence after the hello", "silent=1\n", kRadioAddress, "Read Configuration Started"},
        {"no hello", "no_hello=1\n", kRadioAddress, nullptr},
        {"connect that never answers", "", "10.90.0.77", nullptr},
    };
    for (const auto& r : rows) {
      simulator sim;
      std::string err;
      ASSERT_TRUE(start_radio(sim, peer, r.config, &err)) << err;
      recorder rec;
      tcp_session_set_sink(rec.sink());
      start_read(r.address);
      // Without a status to wait for, the stop follows the start at once.
      if (r.wait_for) {
        ASSERT_TRUE(rec.wait_status(r.wait_for)) << r.name << ": " << rec.joined();
        // An open session sends every packet at once: Nagle's algorithm is off on its socket.
        int nodelay = 0;
        socklen_t len = sizeof nodelay;
        ASSERT_EQ(::getsockopt(session_socket, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
        EXPECT_EQ(nodelay, 1);
      }
      // The stop comes from a thread other than the one that started the session. Joining it first
      // means the checks below see the state after the stop has returned.
      std::thread stopper(tcp_session_stop);
      stopper.join();
      // At least once, since the exact number of times the buttons are given back is not fixed
      // here.
      EXPECT_GE(rec.buttons_restored, 1) << r.name;
      EXPECT_FALSE(tcp_session_busy()) << r.name;
      EXPECT_EQ(session_socket.load(), -1) << r.name;
      EXPECT_FALSE(rec.saw("Finished getting configuration"));
      tcp_session_set_sink({});
    }
    // A radio that never says hello: the hello wait gives up at its limit.
    tcp_session_limits.hello_timeout_ms = 300;
    recorder rec;
    run_session(peer, rec, {"no_hello=1\n"});
    EXPECT_TRUE(rec.saw("ERROR: Connect (6)")) << rec.joined();
    // A connect time-out, when one is set.
    tcp_session_limits.connect_timeout_ms = 300;
    recorder rec2;
    tcp_session_set_sink(rec2.sink());
    start_read("10.90.0.77");
    // A connect that times out ends in the same text as one that is refused.
    ASSERT_TRUE(rec2.wait_status("ERROR: Connect (3)")) << rec2.joined();
    tcp_session_stop();
    tcp_session_set_sink({});
  }, std::chrono::seconds(120));
}

}  // namespace
