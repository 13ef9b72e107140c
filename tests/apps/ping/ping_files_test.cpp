// IP list lines and CSV report lines as text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ping_files.h"
#include "ping_session_fixture.h"

namespace {

// Pins the exact text that the ping files are written in and read back from: address list lines,
// their splitting and parsing, CSV quoting, report lines and the default file name. The session
// tests fill the fixture's session by hand and compare whole lines, newline included. The parser
// is driven by a table of accepted and rejected lines. A changed separator, column order or number
// format therefore fails here.
TEST_F(one_session, IplistLineHasEveryField) {
  EXPECT_EQ("10.0.0.9,10.1.1.1,4,2000,64,1000,500,255,false,false,false,false,true\n", iplist_line(*s));
  // The initializer follows the struct's member order, not the line's: 1450 is second here but the
  // third number in the text, and 1 moves from fourth to sixth.
  s->settings = {7, 1450, 0, 1, 0, 0, true, true, true, true, false};
  EXPECT_EQ("10.0.0.9,10.1.1.1,7,0,1450,0,0,1,true,true,true,true,false\n", iplist_line(*s));
}

TEST(IplistLines, LineEndsAndAnUnterminatedLastLine) {
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), iplist_lines("a\nb"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), iplist_lines("a\r\nb\r\n"));
  // Just one carriage return goes with the newline, so the second stays in "b\r". An empty line in
  // the middle is kept, while a final newline adds no empty entry.
  EXPECT_EQ((std::vector<std::string>{"a", "", "b\r"}), iplist_lines("a\n\nb\r\r\n"));
  EXPECT_TRUE(iplist_lines("").empty());
}

TEST(IplistLineParse, Table) {
  const struct {
    const char* line;
    bool taken;
    // Compared for taken rows only; the zeros in rejected rows are fillers. Timeouts of
    // 99999999999 and -1 both end at 4294967295, whereas an out-of-range size rejects the line.
    uint64_t count, timeout, size;
    // These stand in the reverse of the line's order: adaptive is the 12th field, enabled the
    // 13th. A line without the 13th is enabled; with it, just lowercase "true" enables, so "TRUE"
    // gives false.
    bool enabled, adaptive;
  } rows[] = {
      {"10.0.0.1,10.9.0.1,3,100,32,20,0,64,false,false,false,true,true", true, 3, 100, 32, true, true},
      {"10.0.0.1,x,3,100,32,20,0,64,false,false,false,false", true, 3, 100, 32, true, false},
      {"10.0.0.1,x,3,100,32,20,0,64,false,false,false,false,false", true, 3, 100, 32, false, false},
      {"10.0.0.1,x,3,100,32,20,0,64,false,false,false,false,TRUE", true, 3, 100, 32, false, false},
      {"10.0.0.1,x,3,99999999999,32,20,0,64,false,false,false,false", true, 3, 4294967295u, 32, true, false},
      {"10.0.0.1,x,3,-1,32,20,0,64,false,false,false,false", true, 3, 4294967295u, 32, true, false},
      {IPLIST_HEADER, false, 0, 0, 0, false, false},
      {"10.0.0.0,x,3,100,32,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,3,100,32,20,0,64,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,3,100,5000,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,3,100,3,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,0,100,32,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,abc,100,32,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,3,100,size,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.1,x,3,100,32,20,0,256,false,false,false,false", false, 0, 0, 0, false, false},
      // A leading 0 is octal to the conversion: never taken.
      {"010.0.0.1,x,3,100,32,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.0.0.01,x,3,100,32,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"10.101.0.08,x,3,100,32,20,0,64,false,false,false,false", false, 0, 0, 0, false, false},
      {"", false, 0, 0, 0, false, false},
  };
  for (const auto& r : rows) {
    iplist_entry_t e;
    std::string line = r.line;
    // The parser is given lines without their newline, and IPLIST_HEADER is the one row that could
    // carry it.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    ASSERT_EQ(r.taken, iplist_line_parse(line, &e)) << r.line;
    if (!r.taken) continue;
    EXPECT_EQ("10.0.0.1", e.target);
    EXPECT_EQ(r.count, e.settings.count) << r.line;
    EXPECT_EQ(r.timeout, e.settings.timeout) << r.line;
    EXPECT_EQ(r.size, e.settings.size) << r.line;
    EXPECT_EQ(r.enabled, e.settings.enabled) << r.line;
    EXPECT_EQ(r.adaptive, e.settings.adaptive) << r.line;
  }
}

TEST(CsvField, QuotedOnlyWhenItMustBe) {
  EXPECT_EQ("10.0.0.1", csv_field("10.0.0.1"));
  EXPECT_EQ("\"a,b\"", csv_field("a,b"));
  // Inner quotes are doubled and the whole field is then wrapped in quotes.
  EXPECT_EQ("\"say \"\"hi\"\"\"", csv_field("say \"hi\""));
  EXPECT_EQ("\"a\nb\"", csv_field("a\nb"));
  EXPECT_EQ("\"a\rb\"", csv_field("a\rb"));
  EXPECT_EQ("", csv_field(""));
}

TEST_F(one_session, ReportLines) {
  // With nothing counted the percentage stays empty, which avoids dividing by a total of 0.
  EXPECT_EQ("10.0.0.9,10.1.1.1,0,0,\n", report_summary_line(*s));
  s->received = 3;
  s->lost = 1;
  s->last.received = 3;
  s->last.lost = 1;
  // The total is received plus lost, 3 + 1 = 4, so one lost gives 25.00.
  EXPECT_EQ("10.0.0.9,10.1.1.1,1,4,25.00\n", report_summary_line(*s));
  // The duplicates column, when a report has one.
  EXPECT_EQ("10.0.0.9,10.1.1.1,1,4,25.00,0\n", report_summary_line(*s, true));
  s->duplicates = 7;
  EXPECT_EQ("10.0.0.9,10.1.1.1,1,4,25.00,7\n", report_summary_line(*s, true));
  EXPECT_EQ(std::string(REPORT_HEADER), report_header(false));
  EXPECT_EQ("Target,Source,Lost,Total,Percent Lost,Duplicates\n", report_header(true));
  ping_request_t got;
  got.status = 1;
  got.sent_us = 1700000000000001u;
  got.received_us = 1700000000001235u;
  // Microseconds here, milliseconds in the report: 1234 prints as 1.234000.
  got.rtt_us = 1234;
  ping_request_t lost;
  lost.status = 3;
  lost.sent_us = 1700000001000000u;
  // For a lost request this fills the last column, where an answered one shows its receive time.
  lost.lost_us = 1700000003000000u;
  s->history = {got, lost};
  EXPECT_EQ(
      "10.0.0.9,10.1.1.1,Recieved,64,1.234000,2000,255,2023/11/14 22:13:20.000001,2023/11/14 22:13:20.001235\n"
      "10.0.0.9,10.1.1.1,Lost,64,0.000000,2000,255,2023/11/14 22:13:21.000000,2023/11/14 22:13:23.000000\n",
      report_detail_lines(*s));
}

TEST(DefaultFileName, LocalTimeAndExtension) {
  const std::string n = ping_default_file_name(".iplist");
  // Must stop the test on failure, since the indexing and substr below rely on the length: 19
  // characters of date and time plus 7 of extension.
  ASSERT_EQ(26u, n.size()) << n;
  EXPECT_EQ('.', n[4]);
  EXPECT_EQ('_', n[10]);
  EXPECT_EQ(".iplist", n.substr(19));
}

}  // namespace
