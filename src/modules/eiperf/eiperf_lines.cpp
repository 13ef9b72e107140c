/*
 * Turns iperf3's text output into graph samples, filters out repeated intervals and builds the
 * client's arguments. eiperf_line_parse classifies a single line without any memory;
 * eiperf_interval_filter_t keeps the state between lines, so it needs them in the order printed
 * and a finish call between children.
 */
#include "modules/eiperf/eiperf_lines.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "common/estring.h"

namespace Upp {

namespace {

bool starts(const std::string& s, const char* p) { return orvane::str_starts_with(s, p); }

// Whitespace-separated words.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

// The whole string has to be a number, so "1.0x" fails. from_chars ignores the locale, so the
// decimal sign is a point everywhere.
bool number(const std::string& s, double* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  const auto r = std::from_chars(b, e, *v);
  return r.ec == std::errc() && r.ptr == e;
}

}  // namespace

eiperf_line_t eiperf_line_parse(const std::string& line) {
  eiperf_line_t out;
  // iperf3's own messages stay on the console.
  if (line.empty() || starts(line, "Connecting to host ") || starts(line, "Reverse mode, remote host ") ||
      line == "iperf Done.")
    return out;
  if (line[0] == '[' && orvane::str_contains(line, " local ") && orvane::str_contains(line, " connected to "))
    return out;
  out.to_output = true;
  // "[  5]   0.00-1.00   sec  1.35 GBytes  11592 Mbits/sec ..."
  if (line[0] != '[') return out;
  const std::size_t close = line.find(']');
  if (close == std::string::npos) return out;
  const std::string id = orvane::str_trim_copy(line.substr(1, close - 1));
  const bool sum = id == "SUM";
  // At most nine digits, so the atoi below cannot overflow an int.
  if (!sum && (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 9)) return out;
  const std::vector<std::string> w = words(line.substr(close + 1));
  if (w.size() < 6 || w[1] != "sec") return out;
  // The closing sender and receiver lines cover the whole run and would otherwise enter the graph
  // as one more sample.
  if (!w.empty() && (w.back() == "sender" || w.back() == "receiver")) return out;
  const std::size_t dash = w[0].find('-');
  double from = 0, to = 0;
  if (dash == std::string::npos || !number(w[0].substr(0, dash), &from) || !number(w[0].substr(dash + 1), &to))
    return out;
  if (!orvane::str_ends_with(w[5], "bits/sec")) return out;
  double rate = 0;
  if (!number(w[4], &rate)) return out;
  // The example line above gives key 5, end 1.00 and value 11592. A SUM line is an interval under
  // key -1 but no sample, because the graph adds up the streams itself.
  out.interval = true;
  out.end = to;
  out.key = sum ? -1 : std::atoi(id.c_str());
  if (sum) return out;
  out.sample = true;
  out.value = rate;
  return out;
}

// An interval is new if it ends later than the last one recorded for its key: once 1.00 is stored
// for stream 5, a second line ending at 1.00 is a repeat.
bool eiperf_interval_filter_t::fresh(const eiperf_line_t& parsed) const {
  if (!parsed.interval) return true;
  const auto it = last_end_.find(parsed.key);
  return it == last_end_.end() || parsed.end > it->second;
}

// A separator is held until the next line decides: a new line releases it first, while a repeat
// drops both.
std::vector<std::string> eiperf_interval_filter_t::take(const std::string& line, const eiperf_line_t& parsed) {
  std::vector<std::string> out;
  const bool repeat = !fresh(parsed);
  if (!held_.empty()) {
    if (!repeat) out.push_back(held_);
    held_.clear();
  }
  if (repeat) return out;
  if (parsed.interval) last_end_[parsed.key] = parsed.end;
  if (starts(line, "- - - - ")) held_ = line;
  else out.push_back(line);
  return out;
}

std::vector<std::string> eiperf_interval_filter_t::finish() {
  std::vector<std::string> out;
  if (!held_.empty()) out.push_back(held_);
  held_.clear();
  last_end_.clear();
  return out;
}

std::vector<std::string> eiperf_argv(const std::string& host, int port, int streams, int duration, int units,
                                     int reverse, int connect_timeout_ms) {
  // The fixed -f unit lets the parser use the rate without converting it, -i 1 yields one sample
  // per second, and --forceflush keeps lines from waiting in the child's buffer, as its output is
  // a pipe.
  std::vector<std::string> a = {"-c", host, "-p", std::to_string(port), "-P", std::to_string(streams), "-t",
                                std::to_string(duration), "-i", "1", "-f", units == 1 ? "m" : "k", "-4",
                                "--forceflush"};
  if (connect_timeout_ms > 0) {
    a.push_back("--connect-timeout");
    a.push_back(std::to_string(connect_timeout_ms));
  }
  if (reverse) a.push_back("-R");
  return a;
}

}  // namespace Upp
