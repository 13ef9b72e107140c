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

std::vector<std::string> fixture_lines(const std::string& name) {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/modules/eiperf/fixtures/" + name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct parsed {
  std::vector<std::string> output;
  std::vector<std::pair<int, double>> samples;
};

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
    if (r.sample) {
      EXPECT_EQ(r.key, l.key) << r.line;
      EXPECT_DOUBLE_EQ(r.value, l.value) << r.line;
    }
  }
}

TEST(EiperfLines, ArgvOfARun) {
  EXPECT_EQ((std::vector<std::string>{"-c", "10.1.2.3", "-p", "5201", "-P", "3", "-t", "10", "-i", "1", "-f", "m", "-4",
                                      "--forceflush", "--connect-timeout", "20000", "-R"}),
            Upp::eiperf_argv("10.1.2.3", 5201, 3, 10, 1, 1, 20000));
  EXPECT_EQ((std::vector<std::string>{"-c", "h", "-p", "1", "-P", "1", "-t", "1", "-i", "1", "-f", "k", "-4",
                                      "--forceflush"}),
            Upp::eiperf_argv("h", 1, 1, 1, 0, 0, -1));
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
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(Upp::EIPERF_PRINT_MAX, out[0].size());
  EXPECT_EQ(std::string(1023, 'x'), out[0]);
  EXPECT_TRUE(orvane::str_ends_with(out[1], "KBytes       \n"));
  ASSERT_EQ(1u, r.series.size());
  EXPECT_EQ(0, r.key_index.at(5));
  EXPECT_EQ(100.0, r.series[0][0]);
}

}  // namespace
