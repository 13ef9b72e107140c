// The K41 tool's plain parts without a window: request bytes, answer tests, the key table and
// its defaults, both parsers and the route and append table image.
#include "config/k41_config.h"
#include "config/k41_file.h"
#include "config/k41_numbers.h"
#include "link/k41_packet.h"
#include "panels/k41_image.h"

#include "common/eaddr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Pins the tool's wire format, text parsing and numeric limits to exact expected results, with
// everything built in memory except one temporary file for the size checks. Many tests walk a
// table of rows and print the row's name or input on failure, so a new case is usually one more
// row. The configuration tests share a fixture model: each parse replaces its key list, while the
// model number and firmware version carry over until a line changes them. The table image tests go
// both ways, from bytes to rows and back.
std::string bytes_text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

k41_udp_send_t direct_ctx(const char* ip) {
  k41_udp_send_t c;
  c.address = orvane::ip_text_to_u32(ip);
  c.route[3] = static_cast<int32_t>((c.address >> 24) & 0xFF);
  return c;
}

// ---- requests ----

TEST(K41Request, RouteFormCarriesTheRouteBytesThenTheText) {
  const auto p = k41_build_request(direct_ctx("172.16.1.8"), "reset", true, true, nullptr, 0);
  ASSERT_TRUE(p);
  // The explicit length 15 (5 prefix, 4 route, 5 text, 1 NUL) keeps the embedded zeros, which
  // would otherwise end the string early. The hex escape stops at the r; a command starting with a
  // to f would be swallowed into it.
  EXPECT_EQ(bytes_text(*p), std::string("bcmd,\x00\x00\x00\x08reset\x00", 15));
}

// The form depends on two flags and the context. The remote prefix needs both the remote flag and
// a remote context, and the route form takes precedence over it. A direct context with the remote
// flag sends just the text and its NUL.
TEST(K41Request, RemoteAndBareForms) {
  k41_udp_send_t remote;
  remote.remote = true;
  remote.route[0] = 1, remote.route[1] = 2, remote.route[2] = 3, remote.route[3] = 4;
  struct row {
    const char* name;
    k41_udp_send_t ctx;
    bool remote_form, route_form;
    std::string want;
  };
  const row rows[] = {
      {"remote on", remote, true, false, std::string("cmd,0,1,2,3,4,helpd all\0", 24)},
      {"remote off", direct_ctx("172.16.1.8"), true, false, std::string("helpd all\0", 10)},
      {"remote context, bare request", remote, false, false, std::string("isconn\0", 7)},
      {"route form wins over remote", remote, true, true, std::string("bcmd,\x01\x02\x03\x04save\0", 14)},
  };
  for (const row& r : rows) {
    // The command is picked by searching the wanted bytes, so a row using any other command falls
    // through to "save" and needs a branch here.
    const char* cmd = r.want.find("helpd") != std::string::npos ? "helpd all"
                      : r.want.find("isconn") != std::string::npos ? "isconn"
                                                                   : "save";
    const auto p = k41_build_request(r.ctx, cmd, r.remote_form, r.route_form, nullptr, 0);
    ASSERT_TRUE(p) << r.name;
    EXPECT_EQ(bytes_text(*p), r.want) << r.name;
  }
}

TEST(K41Request, PayloadFollowsTheNulAndOversizeIsRefused) {
  std::vector<uint8_t> payload(512);
  // Multiplying by 7 and cutting to a byte runs through all 256 values before repeating, so a
  // shifted or reordered payload shows up in the comparison.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  const auto ctx = direct_ctx("10.0.0.7");
  const auto p = k41_build_request(ctx, "ext_rt_app_w0064", true, false, payload.data(), payload.size());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->size(), 16u + 1 + 512);
  EXPECT_EQ((*p)[16], 0);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), p->begin() + 17));
  // The largest request that fits is 1500 bytes; one more is refused before anything is built.
  const std::string fits(1500 - 9 - 1, 'a');
  // The route form adds 9 bytes in front and a NUL behind, so 1490 letters make exactly 1500
  // bytes.
  EXPECT_TRUE(k41_build_request(ctx, fits, true, true, nullptr, 0));
  EXPECT_FALSE(k41_build_request(ctx, fits + "a", true, true, nullptr, 0));
  // The payload counts towards the limit too: 988 letters, the NUL and 512 payload bytes make
  // 1501. This context is direct, so no prefix is added.
  EXPECT_FALSE(k41_build_request(ctx, std::string(1500 - 1 - 512 + 1, 'x'), true, false, payload.data(), 512));
}

// ---- answers ----

TEST(K41Answer, Tests) {
  // The marker is 17 bytes long. A table answer must hold 530 bytes: the marker, one more byte,
  // then the 512-byte image that starts at offset 18.
  const std::string ok = "ext_rt_app_r64_ok";
  struct row {
    const char* name;
    std::string data;
    bool route, written, script;
  };
  const row rows[] = {
      {"16 of the 17 bytes", ok.substr(0, 16), false, false, false},
      {"table answer of 529 bytes", ok + std::string(529 - 17, '\1'), false, false, false},
      {"table answer of 530 bytes", ok + std::string(530 - 17, '\1'), true, false, false},
      {"written", "ext_rt_app_w64_ok", false, true, false},
      {"written, 16 bytes", "ext_rt_app_w64_o", false, false, false},
      {"script done", "\r\nprocessed 12 commands.", false, false, true},
      {"script done, other case", "\r\nPROCESSED 3 COMMANDS.", false, false, true},
      {"script done, text after", "\r\nprocessed 3 commands.x", false, false, false},
      {"no leading CR LF", "processed 3 commands.", false, false, false},
  };
  // Each row goes through all three tests, so it also proves that an answer of one kind is not
  // taken for another.
  for (const row& r : rows) {
    const auto* d = reinterpret_cast<const uint8_t*>(r.data.data());
    EXPECT_EQ(k41_is_route_tables(d, r.data.size()), r.route) << r.name;
    EXPECT_EQ(k41_is_tables_written(d, r.data.size()), r.written) << r.name;
    EXPECT_EQ(k41_is_script_done(d, r.data.size()), r.script) << r.name;
  }
}

// A datagram filled to its 1500 bytes has no room for a NUL, so the size has to bound the text.
// With a NUL at index 10, only the ten bytes before it remain.
TEST(K41Answer, TextStopsAtNulOrTheEndOfAFullDatagram) {
  std::vector<uint8_t> full(1500, 'k');
  EXPECT_EQ(k41_answer_text(full.data(), full.size()).size(), 1500u);
  full[10] = 0;
  EXPECT_EQ(k41_answer_text(full.data(), full.size()), std::string(10, 'k'));
}

// A configuration answer counts as whole only when its last line ends in CR LF.
TEST(K41Answer, ConfigurationTextWholeOnlyWithItsLastTerminator) {
  struct row {
    const char* name;
    std::string text;
    bool whole;
  };
  const row rows[] = {
      {"every line ended", "model = 1\r\ncsthresh = -80.000000,F\r\n", true},
      {"cut mid-value", "model = 1\r\ncsthresh = -8", false},
      {"cut inside the terminator", "model = 1\r\ncsthresh = -80.000000,F\r", false},
      {"one line without terminator", "model = 1", false},
      {"empty", "", false},
      {"a lone terminator", "\r\n", true},
      {"LF only", "model = 1\n", false},
  };
  for (const row& r : rows) EXPECT_EQ(k41_config_text_whole(r.text), r.whole) << r.name;
}

// File sizes in 64 bits: 4 GiB and more are refused, whatever the size modulo 4 GiB.
TEST(K41File, SizesOf4GiBOrMoreAreRefused) {
  // mkstemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char path[] = "/tmp/k41-size-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  struct row {
    uint64_t size;
    bool fits;
  };
  // The largest size that fits is 4294967295. The last row would shrink to 1040 if cut to 32 bits,
  // and so pass for a small file.
  const row rows[] = {{0, true}, {1040, true}, {(uint64_t{1} << 32) - 1, true}, {uint64_t{1} << 32, false},
                      {(uint64_t{1} << 32) + 1040, false}};
  for (const row& r : rows) {
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(r.size)), 0);  // sparse: no disk space used
    FILE* fp = std::fopen(path, "rb");
    ASSERT_TRUE(fp);
    EXPECT_EQ(k41_file_size(fp), std::optional<uint64_t>(r.size));
    // Both size calls use the same open file, so the first must leave it in a state the second can
    // measure.
    const std::optional<uint32_t> small = k41_file_size_32(fp);
    EXPECT_EQ(small.has_value(), r.fits) << r.size;
    if (small) {
      EXPECT_EQ(*small, r.size);
    }
    std::fclose(fp);
  }
  ::close(fd);
  ::unlink(path);
}

// Job numbers 0 to 28 are tested at their edges, and 29 falls back to a fixed name. A job without
// a failure message, such as 21, gives an empty text. The retry wait is passed in millionths of a
// second: 15000000 prints as 15.
TEST(K41Job, NamesFailuresAndRetryPrefix) {
  EXPECT_STREQ(udp_job_name(0), "UDP_JOB_NONE");
  EXPECT_STREQ(udp_job_name(1), "UDP_JOB_READ_CONFIG_STAGE_1");
  EXPECT_STREQ(udp_job_name(28), "UDP_JOB_DIAGNOSTIC_GETSTATE");
  EXPECT_STREQ(udp_job_name(29), "UNKNOWN");
  EXPECT_EQ(udp_job_failure_message(1, ""), "ERROR: Failed to Read Config(1).");
  EXPECT_EQ(udp_job_failure_message(6, ""), "ERROR: Failed to Factory Reset Radio.");
  EXPECT_EQ(udp_job_failure_message(8, "on"), "ERROR: Failed to set K37 compatibility on.");
  EXPECT_EQ(udp_job_failure_message(21, ""), "");
  EXPECT_EQ(udp_retry_prefix(1, 5, 15000000), "Retry(1 of 5 wait 15): ");
}

// ---- numbers ----

TEST(K41Numbers, CDecimalConversions) {
  // Leading blanks and a sign are accepted and reading stops at the first character that is not a
  // digit, but at least one digit is required. The two widths differ on overflow: the 64-bit
  // reader clamps to its maximum and succeeds, while the 32-bit reader refuses 3000000000.
  int64_t v = 0;
  EXPECT_TRUE(k41_read_int64("  -7x", v));
  EXPECT_EQ(v, -7);
  EXPECT_TRUE(k41_read_int64("+12", v));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(k41_read_int64("x1", v));
  EXPECT_FALSE(k41_read_int64("-", v));
  EXPECT_TRUE(k41_read_int64("99999999999999999999", v));
  EXPECT_EQ(v, INT64_MAX);
  int32_t i = 5;
  EXPECT_FALSE(k41_read_int32("3000000000", i));
  double d = 0;
  EXPECT_TRUE(k41_read_double(" 461.25MHz", d));
  EXPECT_DOUBLE_EQ(d, 461.25);
  EXPECT_FALSE(k41_read_double("MHz", d));
  // Formatting ignores the process locale.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // A German locale uses a decimal comma, so locale-bound C functions would print 2000,000000 here
  // and read "1.5" below as 1.
  EXPECT_EQ(k41_format_double(2000, 6), "2000.000000");
  EXPECT_EQ(k41_format_double(461.25, 5), "461.25000");
  EXPECT_TRUE(k41_read_double("1.5", d));
  EXPECT_DOUBLE_EQ(d, 1.5);
  // The locale belongs to the whole process and would leak into later tests. A null result means
  // the locale was not installed and nothing changed.
  if (old) std::setlocale(LC_NUMERIC, "C");
}

// ---- key table ----

struct model_fixture : ::testing::Test {
  // GoogleTest creates a new fixture for each test, so the model and the collected console lines
  // start fresh every time.
  k41_config_model m;
  std::vector<std::string> console;
  void SetUp() override {
    m.console_line = [this](const std::string& l) { console.push_back(l); };
  }
};

using K41Config = model_fixture;

// Lookup is case-sensitive and returns the first of several equal keys. A miss gives a reference
// to one shared empty entry, so callers need no null check, but an empty value alone does not tell
// a miss from a key stored without a value.
TEST_F(K41Config, FindGivesTheFirstEntryOrASharedEmptyOne) {
  m.config_parse("baud = 9600,I32\r\nbaud = 4800,I32\r\n");
  ASSERT_EQ(m.keys.size(), 2u);
  EXPECT_EQ(m.config_find("baud").value, "9600");
  const config_entry_t& none = m.config_find("Baud");
  EXPECT_EQ(none.value, "");
  EXPECT_EQ(none.min, 0);
  EXPECT_EQ(none.type, 0);
  EXPECT_EQ(&none, &m.config_find("nothing"));
}

TEST_F(K41Config, ReplyLines) {
  struct row {
    const char* line;
    const char* key;
    const char* value;
    int type;
    int64_t min, max;
  };
  // The type comes from the text after the comma, while the bounds of a known key apply even
  // without it: plain "baud = 9600" still gets 0 to 1000000. Two COMBO numbers replace the bounds,
  // unreadable ones count as 0, and fewer than two leave -1, which stands for no bound.
  const row rows[] = {
      {"baud = 9600,I32", "baud", "9600", VT_I32, 0, 1000000},
      {"baud = 9600", "baud", "9600", VT_NONE, 0, 1000000},
      {"ident = ABS,STR", "ident", "ABS", VT_STR, 0, 12},
      {"s/n = 12345, ROSTR", "s/n", "12345", VT_NONE, -1, -1},
      {"rfpower = 8,COMBO 1 8,:label1,label2,", "rfpower", "8", VT_COMBO, 1, 8},
      {"other = 3,COMBO 1 9,:a,b,", "other", "3", VT_COMBO, 1, 9},
      {"other = 3,COMBO 2 7", "other", "3", VT_COMBO, 2, 7},
      {"other = 3,COMBO x y", "other", "3", VT_COMBO, 0, 0},
      {"other = 3,COMBO ", "other", "3", VT_COMBO, -1, -1},
      {"other = 3 ,COMBO 1", "other", "3", VT_COMBO, -1, -1},
      {"other = 2.5,DOUBLE", "other", "2.5", VT_DOUBLE, -1, -1},
      {"  padded  =  value  ", "padded", "value", VT_NONE, -1, -1},
      {"version date_bl_fw_gen = 202203171222,1.2,bl,gen", "version", "202203171222", VT_NONE, -1, -1},
  };
  for (const row& r : rows) {
    m.config_parse(std::string(r.line) + "\r\n");
    // Exactly one entry on each pass also shows that a parse drops the entries of the one before.
    ASSERT_EQ(m.keys.size(), 1u) << r.line;
    const config_entry_t& e = m.keys[0];
    EXPECT_EQ(e.key, r.key) << r.line;
    EXPECT_EQ(e.value, r.value) << r.line;
    EXPECT_EQ(e.type, r.type) << r.line;
    EXPECT_EQ(e.min, r.min) << r.line;
    EXPECT_EQ(e.max, r.max) << r.line;
  }
}

TEST_F(K41Config, ChoiceLineWithoutCommaKeepsItsText) {
  // The choice marker sits in the key part here: the value part has no comma and stays whole.
  m.config_parse("x,COMBO 1 = 7 8\r\n");
  ASSERT_EQ(m.keys.size(), 1u);
  EXPECT_EQ(m.keys[0].value, "7 8");
  EXPECT_EQ(m.keys[0].type, VT_COMBO);
  EXPECT_EQ(m.keys[0].min, -1);
  EXPECT_EQ(m.keys[0].max, -1);
}

// Without an equals sign the line is ignored and the firmware version stays 5. With the sign but
// nothing after it, an entry with an empty value is stored and the version drops to 0.
TEST_F(K41Config, VersionLineWithoutValueGivesNoEntry) {
  m.fw_version = 5;
  m.config_parse("version date_bl_fw_gen\r\nbaud = 1\r\n");
  ASSERT_EQ(m.keys.size(), 1u);
  EXPECT_EQ(m.keys[0].key, "baud");
  EXPECT_EQ(m.fw_version, 5);
  m.config_parse("version date_bl_fw_gen = \r\n");
  ASSERT_EQ(m.keys.size(), 1u);
  EXPECT_EQ(m.keys[0].value, "");
  EXPECT_EQ(m.fw_version, 0);
}

// Only CR LF separates reply lines. The inner LF and the second equals sign therefore stay in the
// first value, and just the final LF is trimmed.
TEST_F(K41Config, LfOnlyReplyIsOneLine) {
  m.config_parse("baud = 9600\nparity = 1\n");
  ASSERT_EQ(m.keys.size(), 1u);
  EXPECT_EQ(m.keys[0].key, "baud");
  EXPECT_EQ(m.keys[0].value, "9600\nparity = 1");
}

TEST_F(K41Config, EmptyReplyStillRunsTheModelDefaults) {
  int cleared = 0;
  m.on_keys_cleared = [&] { ++cleared; };
  m.config_parse("");
  EXPECT_TRUE(m.keys.empty());
  // The cleared callback fires once even when the reply brings no entries, so a listener can empty
  // its view.
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(k41_config_model::config_text_has_entry(""));
  EXPECT_FALSE(k41_config_model::config_text_has_entry("garbage\r\nno equals here\r\n"));
  EXPECT_TRUE(k41_config_model::config_text_has_entry("x\r\nbaud = 1\r\n"));
}

// Lines take effect in the order they arrive, so a frequency default uses the model known at that
// moment.
TEST_F(K41Config, ModelLineOrderDecidesTheFrequencyDefault) {
  m.config_parse("model = 3\r\nfrequency = 218.5,D\r\n");
  EXPECT_EQ(m.config_find("frequency").default_text, "218.00000");
  EXPECT_EQ(m.model_id, 3);
  k41_config_model m2;
  m2.console_line = [](const std::string&) {};
  // This preset survives the start of the parse. The frequency line comes first and sees model 1,
  // giving 460.00000, and only then does the next line switch the model to 3.
  m2.model_id = 1;
  m2.config_parse("frequency = 218.5,D\r\nmodel = 3\r\n");
  EXPECT_EQ(m2.config_find("frequency").default_text, "460.00000");
  EXPECT_EQ(m2.model_id, 3);
  m2.config_parse("model = abc\r\n");
  // A model text that is no number resets the model to 0 instead of keeping the earlier 3.
  EXPECT_EQ(m2.model_id, 0);
}

TEST_F(K41Config, ScriptFrequencySetsTheModel) {
  struct row {
    const char* value;
    int model;
  };
  const row rows[] = {{"461.25", 1}, {"219.5", 3}, {"407.5", 0}, {"none", 2}, {"161", 2}};
  for (const row& r : rows) {
    // No row expects 9, so a parse that left the model alone would fail.
    m.model_id = 9;
    m.config_script_parse(std::string("frequency ") + r.value + "\n");
    EXPECT_EQ(m.model_id, r.model) << r.value;
    EXPECT_EQ(m.keys[0].type, VT_DOUBLE) << r.value;
  }
  // A reply's frequency line does not touch the model.
  m.model_id = 4;
  m.config_parse("frequency = 461.25\r\n");
  EXPECT_EQ(m.model_id, 4);
}

TEST_F(K41Config, SerialNumberGivesTheAddressDefault) {
  struct row {
    const char* text;
    const char* want;
  };
  // The wanted last octet matches 100 plus the serial number's remainder by 100. For 12345 that is
  // 100 + 45 = 145; for -7 the remainder keeps its sign, giving 93. An unreadable or absent number
  // leaves 100.
  const row rows[] = {{"s/n = -7\r\nip_addr = 1.2.3.4\r\n", "172.16.8.93"},
                      {"s/n = 12345\r\nip_addr = 1.2.3.4\r\n", "172.16.8.145"},
                      {"s/n = abc\r\nip_addr = 1.2.3.4\r\n", "172.16.8.100"},
                      {"ip_addr = 1.2.3.4\r\n", "172.16.8.100"}};
  for (const row& r : rows) {
    m.config_parse(r.text);
    EXPECT_EQ(m.config_find("ip_addr").default_text, r.want) << r.text;
  }
}

// The two versions differ by one and sit on either side of the switch: up to 202201071035 the
// limit is 2000, from 202201071036 it is 1500. Bound and default move together.
TEST_F(K41Config, PacketLengthBoundFollowsTheFirmware) {
  m.config_parse("version = 202201071035\r\npacklength = 1500\r\n");
  EXPECT_EQ(m.config_find("packlength").max, 2000);
  EXPECT_EQ(m.config_find("packlength").default_text, "2000");
  m.config_parse("version = 202201071036\r\npacklength = 1500\r\n");
  EXPECT_EQ(m.config_find("packlength").max, 1500);
  EXPECT_EQ(m.config_find("packlength").default_text, "1500");
}

TEST_F(K41Config, DeviationDefaultByChannelSpacingOnTheFirstEntryOnly) {
  m.config_parse("chspace = 1\r\ndeviation = 5\r\ndeviation = 6\r\n");
  // Entries are addressed by index because a lookup by key would return only the first deviation
  // and hide the second.
  EXPECT_EQ(m.keys[1].default_text, "1500.000000");
  EXPECT_EQ(m.keys[2].default_text, k41_no_default);
  m.config_parse("chspace = 4\r\ndeviation = 5\r\n");
  EXPECT_EQ(m.config_find("deviation").default_text, "3000.000000");
  m.config_parse("chspace = 9\r\ndeviation = 5\r\n");
  EXPECT_EQ(m.config_find("deviation").default_text, k41_no_default);
}

// A script line splits at its first blank. Extra blanks before the value are dropped, while the
// one inside "some value" stays. Unknown keys are kept, with no type, bounds or default.
TEST_F(K41Config, DescriptorsOfKnownAndUnknownKeys) {
  m.config_script_parse("unknown_key  some value\nbaud 9600\npassp secret\n");
  ASSERT_EQ(m.keys.size(), 3u);
  EXPECT_EQ(m.keys[0].value, "some value");
  EXPECT_EQ(m.keys[0].type, VT_NONE);
  EXPECT_EQ(m.keys[0].min, -1);
  EXPECT_EQ(m.keys[0].max, -1);
  EXPECT_EQ(m.keys[0].default_text, k41_no_default);
  EXPECT_EQ(m.keys[0].flags, VIEW_ALL | VIEW_OTHER);
  EXPECT_EQ(m.keys[1].type, VT_I32);
  EXPECT_EQ(m.keys[1].flags, VIEW_ALL | VIEW_CHANGED | VIEW_SERIAL);
  EXPECT_EQ(m.keys[2].default_text, "59604172");
  // The passphrase never reaches the console.
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(console[2], "passp = \n");
  EXPECT_EQ(console[1], "baud = 9600\n");
}

// The table reset, save and reset commands are not stored as keys, leaving five entries from eight
// lines. Repeated route keys all survive in order, and an empty value is written with its trailing
// blank. The save flag decides whether the model line is included.
TEST_F(K41Config, ScriptLinesAndSaveRoundTrip) {
  m.config_script_parse("zerotables\nmodel 1\nbaud 9600\nident \nroute 1 2 3 4\nroute 2 5 6 7\nsave\nreset\n");
  ASSERT_EQ(m.keys.size(), 5u);
  EXPECT_EQ(m.keys[2].key, "ident");
  EXPECT_EQ(m.keys[2].value, "");
  EXPECT_EQ(m.keys[3].value, "1 2 3 4");
  EXPECT_EQ(m.config_script_save(true), "model 1\nbaud 9600\nident \nroute 1 2 3 4\nroute 2 5 6 7\n");
  EXPECT_EQ(m.config_script_save(false), "baud 9600\nident \nroute 1 2 3 4\nroute 2 5 6 7\n");
}

// ---- table image ----

TEST(K41Image, ReadRulesOfTheAppendEntries) {
  // The image holds 64 routes of 3 bytes, then 64 append entries of 4 bytes from 0xC0, then 64
  // group destinations from 0x1C0, 512 bytes in all.
  k41_table_image img{};
  img[0] = 1, img[1] = 2, img[2] = 3;
  // Index 191 is the last route byte, directly before the append entries, so a wrong row size or
  // count would show here.
  img[3 * 63 + 2] = 99;
  // Append 0: fourth byte 0; append 1: fourth byte 7; append 2: ids 0 and 0.
  uint8_t* a = img.data() + 0xC0;
  a[0] = 5, a[1] = 10, a[2] = 20, a[3] = 0;
  a[4] = 6, a[5] = 1, a[6] = 2, a[7] = 7;
  a[8] = 7, a[9] = 0, a[10] = 0, a[11] = 1;
  img[0x1C0] = 11, img[0x1C1] = 12, img[0x1C2] = 13;
  const k41_table_rows rows = k41_rows_from_image(img.data());
  ASSERT_EQ(rows.routes.size(), 64u);
  ASSERT_EQ(rows.appends.size(), 64u);
  EXPECT_EQ(*rows.routes[0].repeater3, 3);
  EXPECT_EQ(*rows.routes[63].repeater3, 99);
  EXPECT_FALSE(rows.appends[0].use_group);
  EXPECT_EQ(*rows.appends[0].third_octet, 0);
  EXPECT_TRUE(rows.appends[1].use_group);
  EXPECT_EQ(*rows.appends[1].third_octet, 7);
  EXPECT_EQ(*rows.appends[0].group_destination, 11);
  // The stored byte is 13, but it is ignored because both ids of this append are 0.
  EXPECT_EQ(*rows.appends[2].group_destination, 0);
}

TEST(K41Image, WriteBothInterfaceModesAndEmptyLists) {
  k41_table_rows rows;
  // Missing rows are written as zeros, so empty lists are valid and give an all-zero image.
  EXPECT_EQ(k41_image_from_rows(rows, false).image, k41_table_image{});
  rows.routes.push_back({1, 2, 3});
  k41_append_values a;
  a.route_number = 4, a.start_id = 5, a.end_id = 6, a.third_octet = 200, a.use_group = true, a.group_destination = 9;
  rows.appends.push_back(a);
  const k41_image_result group = k41_image_from_rows(rows, false);
  ASSERT_TRUE(group.error.empty());
  // The flag selects what the fourth byte of an append means. Without it the byte is just the
  // group switch, here 1; with it the byte carries the third octet, 200.
  EXPECT_EQ(group.image[0xC3], 1);
  EXPECT_EQ(group.image[0x1C0], 9);
  const k41_image_result octet = k41_image_from_rows(rows, true);
  EXPECT_EQ(octet.image[0xC3], 200);
  // Both ways: the image read back gives the same image.
  const k41_table_rows back = k41_rows_from_image(octet.image.data());
  // The same mode must be used again: reading 200 also sets the group switch, so writing in the
  // other mode would store 1.
  EXPECT_EQ(k41_image_from_rows(back, true).image, octet.image);
}

// A cell must be present and lie within 0 to 255. The error names the table and counts rows from
// 1.
TEST(K41Image, CellsOutsideAByteAreRefusedWithTheirRow) {
  struct row {
    const char* name;
    k41_route_values route;
    k41_cell start_id;
    const char* want;
  };
  const row rows[] = {
      {"empty repeater", {1, std::nullopt, 3}, 1, "Route Table row 1"},
      {"300 in a repeater", {1, 300, 3}, 1, "Route Table row 1"},
      {"negative start id", {1, 2, 3}, -1, "Append Table row 1"},
      {"300 in a start id", {1, 2, 3}, 300, "Append Table row 1"},
  };
  for (const row& r : rows) {
    k41_table_rows t;
    t.routes.push_back(r.route);
    k41_append_values a;
    // The other append cells are valid zeros, so only the cell named in the row can cause the
    // refusal.
    a.route_number = 0, a.start_id = r.start_id, a.end_id = 0, a.third_octet = 0, a.group_destination = 0;
    t.appends.push_back(a);
    const k41_image_result res = k41_image_from_rows(t, false);
    EXPECT_NE(res.error.find(r.want), std::string::npos) << r.name << ": " << res.error;
  }
}

}  // namespace
