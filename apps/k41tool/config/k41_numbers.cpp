/*
 * Converts between numbers and text independently of the locale, so the decimal point is a dot
 * everywhere. The readers skip leading blanks and one sign, then stop at the first character that
 * does not belong, so "19200 x" reads as 19200. When a reader returns false, it has not touched
 * out.
 */
#include "k41_numbers.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

namespace {

bool c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Skips blanks and one sign; returns the position of the first digit candidate.
std::size_t skip_blanks_and_sign(std::string_view t, bool& negative) {
  std::size_t i = 0;
  while (i < t.size() && c_space(t[i])) ++i;
  negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

bool k41_read_int64(std::string_view text, int64_t& out) {
  bool neg = false;
  std::size_t i = skip_blanks_and_sign(text, neg);
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  // Accumulate as a negative number so INT64_MIN fits; saturate beyond the limits.
  int64_t v = 0;
  bool over = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int d = text[i] - '0';
    // Asks whether v * 10 - d would pass INT64_MIN, without computing it. The loop runs on after
    // an overflow just to use up the digits.
    if (v < (std::numeric_limits<int64_t>::min() + d) / 10) over = true;
    if (!over) v = v * 10 - d;
  }
  // Too large a number still returns true, with the nearest limit as its value.
  if (over) out = neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  else if (neg) out = v;
  else out = v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
  return true;
}

bool k41_read_int32(std::string_view text, int32_t& out) {
  int64_t v = 0;
  if (!k41_read_int64(text, v)) return false;
  // Refuses instead of clamping: "2147483648" returns false.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool k41_read_double(std::string_view text, double& out) {
  bool neg = false;
  const std::size_t i = skip_blanks_and_sign(text, neg);
  if (i >= text.size()) return false;
  double v = 0;
  const char* b = text.data() + i;
  const auto r = std::from_chars(b, text.data() + text.size(), v, std::chars_format::general);
  if (r.ptr == b) return false;
  // Out-of-range values keep what strtod would give: infinity or zero with the sign.
  if (r.ec == std::errc::result_out_of_range) v = (v == 0 ? 0.0 : std::numeric_limits<double>::infinity());
  out = neg ? -v : v;
  return true;
}

std::string k41_format_int(int64_t v) {
  // The longest value, INT64_MIN, takes 20 characters, so this cannot run out of room.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string k41_format_double(double v, int decimals) {
  // The largest double has 309 digits before the point; a result that does not fit comes back as
  // an empty string.
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  return std::string(buf, r.ptr);
}
