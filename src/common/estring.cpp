/*
 * Text, hex, base64 and byte-buffer helpers. The comparison and search functions are thin pairs,
 * exact and case-blind, over shared routines that take an icase flag; their C-string forms first
 * turn a null pointer into an empty view. Failure shows in the return value: MAGIC_NULL, a null
 * pointer, false, 0 or an empty string, depending on the function. The console scans find a label
 * in a buffer of NUL-separated strings and read the string next to it, and console_scan tries them
 * in a fixed order. Between calls nothing is kept except a C locale object made on first use.
 */
#include "common/estring.h"

// Must stand before the include: pcre2.h uses it to map the unsuffixed pcre2_ names to the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <locale.h>
#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <regex>

namespace orvane {

namespace {

// C-locale folding only; bytes >= 0x80 stay as they are whatever the process locale says.
constexpr unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
constexpr unsigned char unfold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
// Unlike isspace, the result does not depend on the locale.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Lengths are compared first, so the loop can index both views with one counter. Embedded NUL
// bytes count like other bytes.
bool bytes_equal(std::string_view a, std::string_view b, bool icase) {
  if (a.size() != b.size()) return false;
  if (!icase) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Leftmost position of needle in text, or npos; an empty needle is never found.
std::size_t find_part(std::string_view text, std::string_view needle, bool icase) {
  // Ruling out a longer needle here guarantees that the loop has at least one position to try.
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
    if (bytes_equal(text.substr(i, needle.size()), needle, icase)) return i;
  return std::string_view::npos;
}

// Building a string_view from a null pointer is undefined, hence the test. As a result the cstr_
// functions see null and "" as the same text: cstr_equals(nullptr, "") is true.
std::string_view view(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// An empty part is a prefix of any text, and likewise a suffix in ends, whereas contains answers
// false for it because find_part never finds an empty needle.
bool starts(std::string_view text, std::string_view part, bool icase) {
  return part.size() <= text.size() && bytes_equal(text.substr(0, part.size()), part, icase);
}
bool ends(std::string_view text, std::string_view part, bool icase) {
  // The size test has to come first: with a part longer than the text the subtraction would wrap
  // round and substr would throw.
  return part.size() <= text.size() && bytes_equal(text.substr(text.size() - part.size()), part, icase);
}
bool contains(std::string_view text, std::string_view part, bool icase) {
  return find_part(text, part, icase) != std::string_view::npos;
}

// Position just behind the needle, or npos when the needle is absent or the match ends the text.
std::size_t after_pos(std::string_view text, std::string_view needle, bool icase) {
  // Only the leftmost match counts. In "a=b=" the needle "=" gives 2; in "ab=" the match ends the
  // text, so the result is npos even though the needle is there.
  const std::size_t at = find_part(text, needle, icase);
  if (at == std::string_view::npos || at + needle.size() == text.size()) return std::string_view::npos;
  return at + needle.size();
}

// An absent needle and one with nothing behind it give the same MAGIC_NULL, so a caller cannot
// tell the two apart.
std::string after(std::string_view text, std::string_view needle, bool icase) {
  const std::size_t at = after_pos(text, needle, icase);
  return at == std::string_view::npos ? MAGIC_NULL : std::string(text.substr(at));
}

// The result points into the caller's text and lives only as long as that does. When it is not
// null, at least one character follows it.
const char* cafter(const char* text, const char* needle, bool icase) {
  if (!text) return nullptr;
  const std::size_t at = after_pos(view(text), view(needle), icase);
  return at == std::string_view::npos ? nullptr : text + at;
}

// The folding function works byte by byte, so the copy keeps its length and UTF-8 sequences pass
// through unchanged.
std::string fold_copy(std::string_view text, unsigned char (*f)(unsigned char)) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(f(static_cast<unsigned char>(c)));
  return out;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kBase64. The padding '=' and line breaks yield -1 as well, which the decoder takes as
// "skip this character".
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The string of a NUL-separated buffer that holds position pos: [begin, end), end at its NUL.
// end is npos when the string has no NUL inside the buffer.
struct span_t {
  std::size_t begin;
  std::size_t end;
};

// Walks back from pos to just behind the previous NUL, or to the buffer's start, then forward to
// the next NUL. In "ab\0cd\0" position 4 gives begin 3 and end 5.
span_t string_at(const unsigned char* p, std::size_t length, std::size_t pos) {
  std::size_t b = pos;
  while (b > 0 && p[b - 1] != 0) --b;
  std::size_t e = pos;
  while (e < length && p[e] != 0) ++e;
  return {b, e < length ? e : std::string_view::npos};
}

// Returns the whole string behind the one that contains the label; the label may sit anywhere
// inside its own string. With the label "fw_version:", the bytes "fw_version:\0" "1.2\0" give
// "1.2".
std::string scan_following(const void* data, std::size_t length, std::string_view label) {
  const int at = mem_find(data, length, label.data(), label.size());
  if (at < 0) return {};
  const auto* p = static_cast<const unsigned char*>(data);
  const span_t own = string_at(p, length, static_cast<std::size_t>(at));
  // Without a closing NUL, or with that NUL as the buffer's last byte, no string can follow, and
  // own.end + 1 would lie outside the buffer.
  if (own.end == std::string_view::npos || own.end + 1 >= length) return {};
  const span_t value = string_at(p, length, own.end + 1);
  if (value.end == std::string_view::npos) return {};  // value not complete inside the buffer
  return std::string(reinterpret_cast<const char*>(p) + value.begin, value.end - value.begin);
}

// Returns the run of decimal digits that ends the string before the label's one: "up 42\0uptime
// seconds:" gives "42". If that string does not end in a digit the result is empty. The label's
// own string needs no closing NUL here.
std::string scan_preceding(const void* data, std::size_t length, std::string_view label) {
  const int at = mem_find(data, length, label.data(), label.size());
  if (at < 0) return {};
  const auto* p = static_cast<const unsigned char*>(data);
  const span_t own = string_at(p, length, static_cast<std::size_t>(at));
  if (own.begin == 0) return {};  // nothing before the label's string
  // own.begin is not 0, so the byte before it is the NUL that ends the previous string; the digits
  // are collected backwards from there.
  const std::size_t nul = own.begin - 1;
  std::size_t first = nul;
  while (first > 0 && p[first - 1] >= '0' && p[first - 1] <= '9') --first;
  return std::string(reinterpret_cast<const char*>(p) + first, nul - first);
}

// Formats in the C locale whatever the process or thread locale is, so "%f" keeps its point.
class c_locale_scope {
 public:
  c_locale_scope() {
    // Created once and kept for the life of the process. uselocale switches the calling thread
    // alone, so other threads keep their locale. If newlocale fails, previous_ stays 0, nothing is
    // switched and the destructor has nothing to restore.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c_locale) previous_ = uselocale(c_locale);
  }
  ~c_locale_scope() {
    if (previous_) uselocale(previous_);
  }
  // A copy would restore the previous locale a second time, possibly after something else had
  // changed it.
  c_locale_scope(const c_locale_scope&) = delete;
  c_locale_scope& operator=(const c_locale_scope&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

std::string str_format(const char* format, ...) {
  // Declared first so that both passes below run under the same locale; a different decimal
  // separator could change the length between them.
  const c_locale_scope c_locale;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy. Each return path
  // below has to end that copy with va_end.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return MAGIC_NULL;
  }
  try {
    out.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    va_end(again);
    return MAGIC_NULL;
  }
  // The size passed includes the terminator, which lands on the NUL that std::string already keeps
  // behind its last character.
  const int m = std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  // A different count means the output no longer matches the length measured, so the text is
  // dropped instead of being returned cut or padded.
  if (m != n) return MAGIC_NULL;
  return out;
}

bool str_equals(std::string_view text, std::string_view part) { return bytes_equal(text, part, false); }
bool str_iequals(std::string_view text, std::string_view part) { return bytes_equal(text, part, true); }
bool str_starts_with(std::string_view text, std::string_view part) { return starts(text, part, false); }
bool str_istarts_with(std::string_view text, std::string_view part) { return starts(text, part, true); }
bool str_ends_with(std::string_view text, std::string_view part) { return ends(text, part, false); }
bool str_iends_with(std::string_view text, std::string_view part) { return ends(text, part, true); }
bool str_contains(std::string_view text, std::string_view part) { return contains(text, part, false); }
bool str_icontains(std::string_view text, std::string_view part) { return contains(text, part, true); }

bool cstr_equals(const char* text, const char* part) { return bytes_equal(view(text), view(part), false); }
bool cstr_iequals(const char* text, const char* part) { return bytes_equal(view(text), view(part), true); }
bool cstr_starts_with(const char* text, const char* part) { return starts(view(text), view(part), false); }
bool cstr_istarts_with(const char* text, const char* part) { return starts(view(text), view(part), true); }
bool cstr_ends_with(const char* text, const char* part) { return ends(view(text), view(part), false); }
bool cstr_iends_with(const char* text, const char* part) { return ends(view(text), view(part), true); }
bool cstr_contains(const char* text, const char* part) { return contains(view(text), view(part), false); }
bool cstr_icontains(const char* text, const char* part) { return contains(view(text), view(part), true); }

std::string str_after(std::string_view text, std::string_view needle) { return after(text, needle, false); }
std::string str_iafter(std::string_view text, std::string_view needle) { return after(text, needle, true); }
const char* cstr_after(const char* text, const char* needle) { return cafter(text, needle, false); }
const char* cstr_iafter(const char* text, const char* needle) { return cafter(text, needle, true); }

// Counts only the first character of chars; the rest of that view is ignored.
int str_count_char(std::string_view text, std::string_view chars) {
  if (chars.empty()) return 0;
  return static_cast<int>(std::count(text.begin(), text.end(), chars.front()));
}

int cstr_count_char(const char* text, char byte) {
  const std::string_view t = view(text);
  return static_cast<int>(std::count(t.begin(), t.end(), byte));
}

std::string str_line_from(std::string_view text, std::size_t start, std::size_t end) {
  // Clamping end means npos can be passed for "to the end of the text". A start at or behind the
  // clamped end gives an empty result.
  end = std::min(end, text.size());
  if (start >= end) return {};
  const std::size_t lf = text.find('\n', start);
  // The search for the line feed runs over the whole text, so one found at or behind end must not
  // count. The line feed itself is kept: from "ab\ncd", start 1 and end 5 give "b\n", while end 2
  // gives "b".
  const std::size_t stop = (lf == std::string_view::npos || lf >= end) ? end : lf + 1;
  return std::string(text.substr(start, stop - start));
}

// A limit of 0 splits everywhere and drops trailing empty pieces; a limit n yields at most n
// pieces, the last holding the unsplit rest, and keeps empty ones. "a,b,," gives "a", "b" with
// limit 0, and "a", "b,," with limit 2. An empty separator leaves the text in one piece.
std::vector<std::string> str_split(std::string_view text, std::string_view separator, uint32_t limit) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  if (!separator.empty() && limit != 1) {
    for (;;) {
      const std::size_t at = text.find(separator, pos);
      if (at == std::string_view::npos) break;
      pieces.emplace_back(text.substr(pos, at - pos));
      pos = at + separator.size();
      // Stops one piece short of the limit, because the remainder is added as the final piece
      // after the loop.
      if (limit != 0 && pieces.size() >= static_cast<std::size_t>(limit) - 1) break;
    }
  }
  pieces.emplace_back(text.substr(pos));
  // Empty text therefore gives an empty vector with limit 0, but one empty piece with another
  // limit.
  if (limit == 0)
    while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// The separator follows each part, the last one included: "a" and "b" joined with "," give "a,b,".
std::string str_join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    out += p;
    out += separator;
  }
  return out;
}

std::string& str_replace(std::string& text, std::string_view old_text, std::string_view new_text, int limit) {
  // An empty old_text would match at each position without moving pos forward, and with no limit
  // the loop would never end.
  if (old_text.empty()) return text;
  // The result is built apart, so inserted text is not searched again: replacing "a" with "aa"
  // ends. It also lets old_text and new_text point into text, which stays untouched until the move
  // at the end.
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  int done = 0;
  for (;;) {
    // A limit of 0 or less means no limit.
    if (limit > 0 && done >= limit) break;
    const std::size_t at = text.find(old_text, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += new_text;
    pos = at + old_text.size();
    ++done;
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
  return text;
}

std::string& str_replace_all(std::string& text, std::string_view old_text, std::string_view new_text) {
  return str_replace(text, old_text, new_text, 0);
}

std::string& str_regex_replace(std::string& text, const std::string& pattern, const std::string& replacement,
                               bool first_only) {
  try {
    const std::regex re(pattern, std::regex::ECMAScript);
    // The replacement uses ECMAScript format rules, so $1 or $& in it stand for matched parts and
    // a literal dollar sign is written $$. The assignment happens only after regex_replace has
    // returned, so an exception leaves text whole.
    text = std::regex_replace(text, re, replacement,
                              first_only ? std::regex_constants::format_first_only : std::regex_constants::format_default);
  } catch (const std::regex_error&) {
    // A pattern that does not compile (or is too complex to run) leaves the text as it was.
  }
  return text;
}

std::string& str_ltrim(std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
  text.erase(0, i);
  return text;
}

std::string& str_rtrim(std::string& text) {
  std::size_t n = text.size();
  while (n > 0 && is_space(static_cast<unsigned char>(text[n - 1]))) --n;
  text.resize(n);
  return text;
}

// Trimming the right end first leaves fewer bytes for the left trim's erase to shift.
std::string& str_trim(std::string& text) { return str_ltrim(str_rtrim(text)); }
// str_ltrim returns a reference to the parameter; without the move the result would be copied from
// it.
std::string str_ltrim_copy(std::string text) { return std::move(str_ltrim(text)); }
std::string str_rtrim_copy(std::string text) { return std::move(str_rtrim(text)); }
std::string str_trim_copy(std::string text) { return std::move(str_trim(text)); }

std::string str_tolower(std::string_view text) { return fold_copy(text, fold); }
std::string str_toupper(std::string_view text) { return fold_copy(text, unfold); }

namespace {
// Searches for the pattern anywhere in the subject, compiling it anew on each call. A pattern that
// does not compile and a failed match run, such as one on a subject that is not valid UTF-8, both
// read as "no match".
bool pcre_match(std::string_view subject, std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF, &error,
                                   &offset, nullptr);
  if (!code) return false;
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  bool found = false;
  if (match) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, match, nullptr);
    found = rc >= 0;
    pcre2_match_data_free(match);
  }
  pcre2_code_free(code);
  return found;
}
}  // namespace

bool str_pcre_match(const std::string& subject, const std::string& pattern) { return pcre_match(subject, pattern); }
bool cstr_pcre_match(const char* subject, const char* pattern) {
  // An empty pattern matches any valid subject, so a null one is turned down here instead of being
  // passed on as empty.
  if (!pattern) return false;
  // A null subject is the empty text, as for the other C-string helpers.
  return pcre_match(subject ? view(subject) : std::string_view(""), view(pattern));
}

std::string bytes_to_hex(const void* data, std::size_t length, std::string_view separator, bool upper) {
  // Besides answering for missing input, this keeps the final resize valid: with no bytes written,
  // subtracting the separator's size would wrap round.
  if (length == 0 || !data) return MAGIC_NULL;
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(length * (2 + separator.size()));
  for (std::size_t i = 0; i < length; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
    out += separator;
  }
  // Each byte was followed by a separator, so the last one is cut off: 0A FF with ":" is built as
  // "0a:ff:" and returned as "0a:ff".
  out.resize(out.size() - separator.size());
  return out;
}

std::string bytes_to_hex_upper(const void* data, std::size_t length) { return bytes_to_hex(data, length, "", true); }
std::string str_to_hex(std::string_view text) { return bytes_to_hex(text.data(), text.size(), "", true); }
std::string byte_to_hex(uint8_t byte) { return bytes_to_hex(&byte, 1, "", true); }

char hex_digit_char(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

// A character that is not a hex digit counts as 0, so the result does not tell it from '0'.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Two digits make one byte, high half first: "1F8b" gives length 2 and the bytes 1F 8B. Empty
// text, an odd number of digits or a failed allocation gives null.
hex_bytes_t* hex_to_bytes(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > UINT32_MAX) return nullptr;
  const std::size_t n = text.size() / 2;
  // Header and bytes share one calloc block, with data pointing just behind the header. A single
  // free of the returned pointer releases both, and data must not be freed by itself.
  void* block = std::calloc(1, sizeof(hex_bytes_t) + n);
  if (!block) return nullptr;
  auto* h = static_cast<hex_bytes_t*>(block);
  h->length = static_cast<uint32_t>(n);
  h->data = static_cast<uint8_t*>(block) + sizeof(hex_bytes_t);
  for (std::size_t i = 0; i < n; ++i)
    h->data[i] = static_cast<uint8_t>(hex_digit_value(text[2 * i]) << 4 | hex_digit_value(text[2 * i + 1]));
  return h;
}

hex_bytes_t* hex_text_to_bytes(std::string_view text, std::string_view separator) {
  std::string copy(text);
  // Separators are removed before hex_to_bytes checks for an even length, so "0A:1B" is read as
  // "0A1B" and gives two bytes.
  if (!separator.empty()) str_replace_all(copy, separator, "");
  return hex_to_bytes(copy);
}

std::string str_base64_encode(std::string_view text) {
  std::string out;
  try {
    // Four characters for each started group of three bytes, plus room for the line breaks. For 54
    // bytes that is 72 + 1 + 1 = 74, where 73 are used.
    out.reserve((text.size() + 2) / 3 * 4 + text.size() / 54 + 1);
  } catch (const std::bad_alloc&) {
    return MAGIC_NULL;
  }
  std::size_t column = 0;
  auto put = [&](char c) {
    out += c;
    // The break follows the 72nd character at once, so output whose last line is exactly full ends
    // in a line feed; a shorter last line has none.
    if (++column == 72) {
      out += '\n';
      column = 0;
    }
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    put(kBase64[v >> 18]);
    put(kBase64[(v >> 12) & 63]);
    put(kBase64[(v >> 6) & 63]);
    put(kBase64[v & 63]);
  }
  const std::size_t rest = text.size() - i;
  // One or two bytes are left over, and the missing ones count as zero bits. "AB" gives v =
  // 0x414200, hence the values 16, 20 and 8, and the text "QUI=".
  if (rest > 0) {
    const uint32_t v = uint32_t{p[i]} << 16 | (rest > 1 ? uint32_t{p[i + 1]} << 8 : 0);
    put(kBase64[v >> 18]);
    put(kBase64[(v >> 12) & 63]);
    put(rest > 1 ? kBase64[(v >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

std::string str_base64_decode(std::string_view text) {
  std::string out;
  try {
    out.reserve(text.size() / 4 * 3 + 3);
  } catch (const std::bad_alloc&) {
    return MAGIC_NULL;
  }
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    const int v = base64_value(static_cast<unsigned char>(ch));
    if (v < 0) continue;
    // At most 12 bits are pending at a time, so masking to 24 loses nothing still needed.
    acc = (acc << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      const char byte = static_cast<char>((acc >> bits) & 0xFF);
      if (byte == '\0') break;  // the result is a C string
      out += byte;
    }
  }
  return out;
}

bool file_exists(const std::string& path) {
  // The test is whether the path opens for reading, so a file the process may not read counts as
  // absent.
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

uint32_t file_size(FILE* file) {
  if (!file) return 0;
  // The position is noted before seeking to the end and put back afterwards, so a caller in the
  // middle of reading can go on. A result of 0 stands for an empty file as well as for an error.
  const off_t here = ::ftello(file);
  if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t end = ::ftello(file);
  ::fseeko(file, here, SEEK_SET);
  // A size the result cannot hold gets the error value too, never its low bits.
  if (end < 0 || static_cast<uint64_t>(end) > UINT32_MAX) return 0;
  return static_cast<uint32_t>(end);
}

// Writes lines of address, hex groups and printable characters to stdout. base_offset only shifts
// the printed addresses; reading starts at data. Bit 2 of flags puts a line feed before the dump,
// bit 1 one after it.
void hexdump(const void* data, std::size_t base_offset, std::size_t length, std::size_t per_line, std::size_t group,
             unsigned flags) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (flags & 2) std::fputc('\n', stdout);
  // A group of 0 means one group per line. The fallback to 1 keeps group usable as a divisor even
  // when per_line is 0.
  if (group == 0) group = per_line ? per_line : 1;
  const char* digits = "0123456789abcdef";
  if (p && per_line > 0) {
    for (std::size_t line = 0; line < length; line += per_line) {
      char address[32];
      std::snprintf(address, sizeof address, "0x%08zX:", base_offset + line);
      std::string text = address;
      for (std::size_t i = 0; i < per_line; ++i) {
        if (i % group == 0) text += ' ';
        if (line + i < length) {
          text += digits[p[line + i] >> 4];
          text += digits[p[line + i] & 15];
        } else {
          // Blanks stand in for bytes past the end, so the character column of a short last line
          // stays aligned.
          text += "  ";
        }
      }
      text += ' ';
      for (std::size_t i = 0; i < per_line; ++i) {
        if (line + i >= length)
          text += ' ';
        else
          text += (p[line + i] >= 0x20 && p[line + i] < 0x7F) ? static_cast<char>(p[line + i]) : '.';
      }
      // Line feeds go between lines, not behind the last; that one is left to flag bit 1.
      if (line != 0) std::fputc('\n', stdout);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
  }
  if (flags & 1) std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool is_big_endian() { return std::endian::native == std::endian::big; }

int mem_find(const void* data, std::size_t length, const void* pattern, std::size_t pattern_length) {
  if (!data || !pattern || pattern_length == 0 || pattern_length > length) return -1;
  // Only the first INT32_MAX bytes are searched, so a position found always fits the int result. A
  // match has to lie wholly inside them.
  const std::string_view hay(static_cast<const char*>(data), std::min<std::size_t>(length, INT32_MAX));
  const std::size_t at = hay.find(std::string_view(static_cast<const char*>(pattern), pattern_length));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string console_scan_fw_version(const void* data, std::size_t length) {
  return scan_following(data, length, "fw_version:");
}
std::string console_scan_seconds_left(const void* data, std::size_t length) {
  return scan_following(data, length, "seconds left:");
}
std::string console_scan_uptime_seconds(const void* data, std::size_t length) {
  return scan_preceding(data, length, "uptime seconds:");
}
std::string console_scan_failed_to_conn(const void* data, std::size_t length) {
  return scan_preceding(data, length, "FAILED TO CONN");
}
std::string console_scan_config_saved(const void* data, std::size_t length) {
  std::string v = scan_following(data, length, "configuration saved.");
  // These two strings can follow the label without being a value. Returning empty for them lets
  // console_scan go on to the next scanner, which reads the digits before the same label.
  if (v == "doboot" || v == "\r\ntoo much reflected power!!!!, %3.1f") return {};
  return v;
}
std::string console_scan_config_saved_prefix(const void* data, std::size_t length) {
  return scan_preceding(data, length, "configuration saved.");
}
std::string console_scan_power_amp(const void* data, std::size_t length) {
  return scan_following(data, length, "disable power amp");
}

// The first scanner with a non-empty result wins, so the order of the table decides when a buffer
// holds several labels.
std::string console_scan(const void* data, std::size_t length) {
  using scanner = std::string (*)(const void*, std::size_t);
  static constexpr scanner kScanners[] = {
      console_scan_fw_version,     console_scan_seconds_left,        console_scan_uptime_seconds,
      console_scan_failed_to_conn, console_scan_config_saved,        console_scan_config_saved_prefix,
      console_scan_power_amp,
  };
  for (scanner s : kScanners) {
    std::string v = s(data, length);
    if (!v.empty()) return v;
  }
  return {};
}

// Strings that differ only in ASCII case are equivalent here, in line with str_iequals. Differing
// bytes sort in descending order, so "b" comes before "A", yet a prefix comes before the longer
// string: "ab" before "abc".
bool str_iless::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x > y;  // the larger byte orders first
  }
  return a.size() < b.size();
}

// Hashes the folded bytes, so texts equal under str_iequals get the same value. The multiplication
// wraps modulo 2^32, which is well defined for uint32_t.
uint32_t str_ihash::operator()(std::string_view text) const {
  uint32_t h = 0xBC9F1D34u;
  for (char c : text) {
    h ^= fold(static_cast<unsigned char>(c));
    h *= 0x5BD1E995u;
    h ^= h >> 15;
  }
  return h;
}

}  // namespace orvane
