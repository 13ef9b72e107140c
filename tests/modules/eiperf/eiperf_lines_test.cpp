// Which lines of iperf3's report reach the Output log, and which samples they give.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/estring.h"
#include "modules/eiperf/eiperf.h"
#include "modules/eiperf/eiperf_lines.h"

namespace {

// Checks in three layers how iperf3's report turns into log text and graph samples.
// eiperf_line_parse judges one line by itself, eiperf_interval_filter_t drops repeated intervals
// across lines, and eiperf_reporter_callback is driven from the raw line through to on_output and
// the series. The parser tests read recorded reports through fixture_lines, which strips each
// newline; a file that cannot be opened gives an empty list, so the sample checks fail instead of
// passing unnoticed.
std::vector<std::string> fixture_lines(const std::string& name) {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/modules/eiperf/fixtures/" + name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Both lists keep the order of the report; a sample is the stream's number from the brackets and
// its rate.
struct parsed {
  std::vector<std::string> output;
  std::vector<std::pair<int, double>> samples;
};

// Calls the line parser alone, without the interval filter, so an interval printed twice in a
// fixture would show up twice here.
parsed parse(const std::string& name) {
  parsed p;
  for (const std::string& line : fixture_lines(name)) {
    const Upp::eiperf_line_t l = Upp::eiperf_line_parse(line);
    if (l.to_output) p.output.push_back(line);
    if (l.sample) p.samples.emplace_back(l.key, l.value);
  }
  return p;
}

using samples_t = std::vector<std::pair<int, double>>;

TEST(EiperfLines, OneStreamMegabits) {
  const parsed p = parse("one_m.out");
  EXPECT_EQ((samples_t{{5, 11592}, {5, 9060}, {5, 6711}}), p.samples);
  // The header, three intervals and the separator take indexes 0 to 4, and the summary ends at
  // index 7 with the receiver line. Its lines add no samples, so three remain.
  ASSERT_EQ(8u, p.output.size());
  EXPECT_EQ("[ ID] Interval           Transfer     Bitrate         Retr  Cwnd", p.output[0]);
  EXPECT_EQ("- - - - - - - - - - - - - - - - - - - - - - - - -", p.output[4]);
  EXPECT_TRUE(orvane::str_ends_with(p.output[7], "receiver"));
  for (const std::string& l : p.output) {
    EXPECT_FALSE(orvane::str_starts_with(l, "Connecting")) << l;
    EXPECT_FALSE(orvane::str_contains(l, " connected to ")) << l;
    EXPECT_NE("iperf Done.", l);
    EXPECT_NE("", l);
  }
}

TEST(EiperfLines, ThreeStreamsKilobitsWithSums) {
  const parsed p = parse("three_k.out");
  EXPECT_EQ((samples_t{{5, 3029492}, {7, 3029468}, {9, 2904536}, {5, 4414692}, {7, 4393582}, {9, 4308991}}),
            p.samples);
  int sums = 0, separators = 0;
  for (const std::string& l : p.output) {
    sums += orvane::str_starts_with(l, "[SUM]");
    separators += orvane::str_starts_with(l, "- - -");
  }
  EXPECT_EQ(4, sums);
  EXPECT_EQ(2, separators);
  // Twenty lines: a header, two intervals of three streams, a sum and a separator each, a second
  // header, then sender and receiver lines for three streams and the sum. That also explains the
  // four sums: 1 + 1 + 2.
  EXPECT_EQ(1 + 5 + 5 + 1 + 8, static_cast<int>(p.output.size()));
}

TEST(EiperfLines, ReverseAndStoppedRuns) {
  const parsed r = parse("reverse_m.out");
  EXPECT_EQ((samples_t{{5, 7013}, {5, 11165}}), r.samples);
  for (const std::string& l : r.output) EXPECT_FALSE(orvane::str_starts_with(l, "Reverse mode")) << l;
  // Stopped: the partial interval still gives its sample; the summary gives none.
  const parsed s = parse("stopped_m.out");
  EXPECT_EQ((samples_t{{5, 12626}, {5, 10280}}), s.samples);
  EXPECT_TRUE(orvane::str_ends_with(s.output.back(), "receiver"));
}

TEST(EiperfLines, UnitsAndEdgeCases) {
  // The value is the printed number with no unit conversion: 100 Mbits/sec gives 100 and 100000
  // Kbits/sec gives 100000. Sums, summaries and malformed lines that open with a bracket still go
  // to the log, but must give no sample.
  const struct {
    const char* line;
    bool output, sample;
    int key;
    double value;
  } rows[] = {
      {"[  5]   0.00-1.00   sec  11.9 MBytes   100 Mbits/sec    0    153 KBytes       ", true, true, 5, 100},
      {"[  5]   0.00-1.00   sec  11.9 MBytes  100000 Kbits/sec    0    153 KBytes       ", true, true, 5, 100000},
      {"[ 12]   1.00-2.00   sec  1.19 MBytes  9.98 Mbits/sec                  ", true, true, 12, 9.98},
      {"[SUM]   0.00-1.01   sec  1.05 GBytes  8963549 Kbits/sec   17             ", true, false, 0, 0},
      {"[  5]   0.00-3.01   sec  3.19 GBytes  9119 Mbits/sec   44             sender", true, false, 0, 0},
      {"[  5] local 127.0.0.1 port 40352 connected to 127.0.0.1 port 5201", false, false, 0, 0},
      {"Connecting to host 10.1.2.3, port 5201", false, false, 0, 0},
      {"Reverse mode, remote host 10.1.2.3 is sending", false, false, 0, 0},
      {"iperf Done.", false, false, 0, 0},
      {"", false, false, 0, 0},
      {"[  5", true, false, 0, 0},
      {"[abc]   0.00-1.00   sec  1 MBytes  1 Mbits/sec", true, false, 0, 0},
      {"[  5]   x-1.00   sec  1 MBytes  1 Mbits/sec", true, false, 0, 0},
  };
  for (const auto& r : rows) {
    const Upp::eiperf_line_t l = Upp::eiperf_line_parse(r.line);
    EXPECT_EQ(r.output, l.to_output) << r.line;
    EXPECT_EQ(r.sample, l.sample) << r.line;
    // The zeros in rows without a sample are fillers, so key and value are compared only when a
    // sample is expected.
    if (r.sample) {
      EXPECT_EQ(r.key, l.key) << r.line;
      EXPECT_DOUBLE_EQ(r.value, l.value) << r.line;
    }
  }
}

// The two calls differ in their last three arguments: 1, 1, 20000 gives "-f m", "-R" and a connect
// time-out, while 0, 0, -1 gives "-f k" and leaves out both options.
TEST(EiperfLines, ArgvOfARun) {
  EXPECT_EQ((std::vector<std::string>{"-c", "10.1.2.3", "-p", "5201", "-P", "3", "-t", "10", "-i", "1", "-f", "m", "-4",
                                      "--forceflush", "--connect-timeout", "20000", "-R"}),
            Upp::eiperf_argv("10.1.2.3", 5201, 3, 10, 1, 1, 20000));
  EXPECT_EQ((std::vector<std::string>{"-c", "h", "-p", "1", "-P", "1", "-t", "1", "-i", "1", "-f", "k", "-4",
                                      "--forceflush"}),
            Upp::eiperf_argv("h", 1, 1, 1, 0, 0, -1));
}

// iperf3 2 streams, server killed after 2.6 s: it printed 1.00-2.00 (its separator, both
// streams and the sum) a second time. The repeat reaches neither the Output log nor the graph.
TEST(EiperfReporter, ARepeatedIntervalIsShownAndCountedOnce) {
  Upp::eIperf r;
  std::vector<std::string> out;
  r.on_output = [&](const std::string& t) { out.push_back(t); };
  for (const std::string& line : fixture_lines("killed_m.out")) r.eiperf_reporter_callback(line);
  // The event loop must run before out and the series are read, so that anything handed over
  // through queued events has arrived.
  QTest::qWait(20);
  QApplication::processEvents();
  // Each line gains a newline on its way to on_output. One separator is expected, between the two
  // intervals, because the one printed with the repeat goes away with it.
  const std::vector<std::string> want = {
      "[ ID] Interval           Transfer     Bitrate         Retr  Cwnd\n",
      "[  5]   0.00-1.00   sec  1.02 GBytes  8790 Mbits/sec    0   3.37 MBytes       \n",
      "[  7]   0.00-1.00   sec  1.00 GBytes  8623 Mbits/sec    0   3.37 MBytes       \n",
      "[SUM]   0.00-1.00   sec  2.03 GBytes  17413 Mbits/sec    0             \n",
      "- - - - - - - - - - - - - - - - - - - - - - - - -\n",
      "[  5]   1.00-2.00   sec   970 MBytes  8140 Mbits/sec    0   2.00 MBytes       \n",
      "[  7]   1.00-2.00   sec   965 MBytes  8098 Mbits/sec    0   2.00 MBytes       \n",
      "[SUM]   1.00-2.00   sec  1.89 GBytes  16239 Mbits/sec    0             \n",
  };
  EXPECT_EQ(want, out);
  ASSERT_EQ(2u, r.series.size());
  EXPECT_EQ((std::vector<double>{8790, 8140}), r.series[r.key_index.at(5)]);
  EXPECT_EQ((std::vector<double>{8623, 8098}), r.series[r.key_index.at(7)]);
  // Two per stream; counting the repeated interval would give 3.
  EXPECT_EQ((std::vector<unsigned>{2, 2}), r.counts);
}

// The filter by itself: a line counts when its interval ends after its stream's last one.
TEST(EiperfFilter, OneLinePerStreamAndInterval) {
  // passed is what take() returns for this line alone: nothing, the line, or a held separator
  // followed by the line.
  struct row {
    const char* line;
    std::vector<std::string> passed;
  };
  const char* sep = "- - - - - - - - - - - - - - - - - - - - - - - - -";
  const char* a1 = "[  5]   0.00-1.00   sec  1.00 MBytes  8.00 Mbits/sec";
  const char* b1 = "[  7]   0.00-1.00   sec  1.00 MBytes  8.00 Mbits/sec";
  const char* a2 = "[  5]   1.00-2.00   sec  1.00 MBytes  8.00 Mbits/sec";
  const char* a_short = "[  5]   1.00-1.50   sec  1.00 MBytes  8.00 Mbits/sec";
  const char* a3 = "[  5]   2.00-2.40   sec  1.00 MBytes  8.00 Mbits/sec";
  const row rows[] = {
      {a1, {a1}},
      {b1, {b1}},  // another stream, same interval
      {sep, {}},   // held
      {a2, {sep, a2}},
      {sep, {}},
      {a2, {}},       // the repeat drops its separator too
      {a_short, {}},  // ends before the last one
      {a3, {a3}},     // a short last interval that ends later counts
      {"[  5]   0.00-2.40   sec  3.00 MBytes  10.0 Mbits/sec    0             sender", {"[  5]   0.00-2.40   sec  3.00 MBytes  10.0 Mbits/sec    0             sender"}},
  };
  // One filter serves the rows in order, so each result depends on those before it. Stream 5 moves
  // from an end of 1.00 to 2.00, which rejects 1.50, and then to 2.40. The sender line also ends
  // at 2.40 yet passes, since a summary is not held to the interval rule.
  Upp::eiperf_interval_filter_t f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(r.passed, f.take(r.line, Upp::eiperf_line_parse(r.line)));
  }
  EXPECT_TRUE(f.take(sep, Upp::eiperf_line_parse(sep)).empty());
  // finish() hands out a separator that no later line released, and it forgets the stream ends: a1
  // ends at 1.00 and passes below, although stream 5 had reached 2.40.
  EXPECT_EQ(std::vector<std::string>{sep}, f.finish());
  // A new run starts afresh.
  EXPECT_EQ(std::vector<std::string>{a1}, f.take(a1, Upp::eiperf_line_parse(a1)));
}

TEST(EiperfReporter, LongLineIsCutAndSamplesReachTheGraph) {
  Upp::eIperf r;
  std::vector<std::string> out;
  r.on_output = [&](const std::string& t) { out.push_back(t); };
  r.eiperf_reporter_callback(std::string(1500, 'x'));
  r.eiperf_reporter_callback("Connecting to host 10.1.2.3, port 5201");
  r.eiperf_reporter_callback("[  5]   0.00-1.00   sec  11.9 MBytes   100 Mbits/sec    0    153 KBytes       ");
  QTest::qWait(20);
  QApplication::processEvents();
  // Three lines went in, but the "Connecting" line is not for the log.
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(Upp::EIPERF_PRINT_MAX, out[0].size());
  // The cut leaves no newline at the end, unlike the shorter line that follows.
  EXPECT_EQ(std::string(1023, 'x'), out[0]);
  EXPECT_TRUE(orvane::str_ends_with(out[1], "KBytes       \n"));
  ASSERT_EQ(1u, r.series.size());
  EXPECT_EQ(0, r.key_index.at(5));
  EXPECT_EQ(100.0, r.series[0][0]);
}

}  // namespace
