#pragma once
// What the runner does with one line of iperf3's text report: plain C++, tested without a window.
#include <map>
#include <string>
#include <vector>

namespace Upp {

struct eiperf_line_t {
  bool to_output = false;  // reaches the Output log (else the console only)
  bool sample = false;     // a per-stream interval line: one graph sample
  int key = 0;             // the bracketed stream number
  double value = 0;        // the bitrate as printed, in the chosen unit
  bool interval = false;   // a per-stream or [SUM] interval line (key -1 for [SUM])
  double end = 0;          // its interval's end, seconds
};

// One line per stream and interval: iperf3 prints its last interval again when a test fails,
// and the separator before that repeat. One filter per run.
class eiperf_interval_filter_t {
 public:
  // The lines of the child's output to hand on for this one, in order; a separator is held
  // until the line after it shows whether it starts a repeat.
  std::vector<std::string> take(const std::string& line, const eiperf_line_t& parsed);
  // A separator still held when the output ends.
  std::vector<std::string> finish();
  // False for an interval line whose interval does not end after its stream's last one.
  bool fresh(const eiperf_line_t& parsed) const;

 private:
  std::map<int, double> last_end_;
  std::string held_;
};

// Most parallel streams iperf3 runs in one test.
constexpr int EIPERF_MAX_STREAMS = 128;

// Longest piece of text one print hands on (the reporter's 1024-byte buffer).
constexpr std::size_t EIPERF_PRINT_MAX = 1023;

// One standard-output line of the iperf3 child (without its "\n").
eiperf_line_t eiperf_line_parse(const std::string& line);

// The child's arguments after the program: -c host -p port -P streams -t duration -i 1
// -f k|m -4 --forceflush --connect-timeout ms, and -R when reverse.
std::vector<std::string> eiperf_argv(const std::string& host, int port, int streams, int duration, int units,
                                     int reverse, int connect_timeout_ms);

}  // namespace Upp
