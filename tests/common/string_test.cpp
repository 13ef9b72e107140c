/*
 * Pins down the string, hex, base64, file, hexdump and console-scan helpers, mostly through tables
 * of edge cases run by one loop. Where a helper has a std::string form and a C-string form,
 * several tables feed both, so the two must agree. Expected values are written out by hand, except
 * that base64 is also compared with Python on seeded random bytes. Many rows fix conventions a
 * caller could guess wrongly, such as what an empty search text, a zero limit or an embedded NUL
 * does.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/estring.h"

using namespace orvane;

namespace {

using strings = std::vector<std::string>;

// Runs a python3 snippet that reads the bytes of a file given as argv[1] (args follow); returns its stdout.
bool run_python(const std::string& script, const std::string& input, const std::string& args, std::string* out) {
  // mkstemp fills in the X characters, so this must be a writable array.
  char path[] = "/tmp/estring_py_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  std::fwrite(input.data(), 1, input.size(), f);
  std::fclose(f);
  // The script is wrapped in single quotes for the shell, so it must not contain any itself. args
  // is appended as it stands and must start with a space.
  const std::string command = "python3 -c '" + script + "' " + path + args;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  out->clear();
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  // pclose waits for Python to end, so the input file is removed only after it has been read.
  const int rc = pclose(p);
  std::remove(path);
  // A missing python3 also ends in a non-zero status from the shell, so callers can treat false as
  // a reason to skip.
  return rc == 0;
}

// With a fixed seed the bytes are the same in every run, so a failure can be repeated.
std::string random_bytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

}  // namespace

TEST(StrFormat, FormatsAnyLengthFromOneArgumentList) {
  // The double dash is the separator followed by the sign of -7.
  EXPECT_EQ(str_format("%s-%d-%05llu", "ab", -7, 42ULL), "ab--7-00042");
  EXPECT_EQ(str_format("%s", ""), "");
  // Long enough that a small fixed buffer cannot hold the result.
  const std::string big(100000, 'x');
  // Two passes over the arguments: the second must see the same values as the first.
  EXPECT_EQ(str_format("%s|%s|%d", big.c_str(), "tail", 12), big + "|tail|12");
  EXPECT_EQ(str_format("%5.2f|%x", 3.14159, 255u), " 3.14|ff");
}

TEST(StrFormat, FormattingErrorGivesMagicNull) {
  // A wide string that cannot be converted makes vsnprintf fail (EILSEQ in the C locale).
  const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(str_format("%ls", bad), MAGIC_NULL);
}

TEST(StrFormat, IgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the text old points to, so it is copied first.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  // In this locale the plain C functions would print "1,50".
  const std::string formatted = str_format("%.2f", 1.5);
  const std::string upper = str_toupper("\xE4\xC4x");
  const bool iequal = str_iequals("\xE4", "\xC4");
  // Results are gathered first and checked only after the locale is back, so the rest of the
  // program does not run under the German one.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(formatted, "1.50");
  EXPECT_EQ(upper, "\xE4\xC4X");
  EXPECT_FALSE(iequal);
}

// One text and part with the expected answer of each comparison; the names starting with i are the
// forms that ignore case.
struct compare_row {
  const char* text;
  const char* part;
  bool equals, iequals, starts, istarts, ends, iends, contains, icontains;
};

TEST(StrCompare, BoundaryTableForTextsAndCStrings) {
  // An empty part starts and ends every text in the table but is contained in none, not even in
  // the empty text. The ".netcfg" row shows that a dot is an ordinary character.
  const compare_row rows[] = {
      {"xnetcfg", ".netcfg", false, false, false, false, false, false, false, false},
      {"K63AN-LP", "lp", false, false, false, false, false, true, false, true},
      {"abc", "c", false, false, false, false, true, true, true, true},
      {"abc", "b", false, false, false, false, false, false, true, true},
      {"Abc", "", false, false, true, true, true, true, false, false},
      {"", "", true, true, true, true, true, true, false, false},
      {"ab", "abc", false, false, false, false, false, false, false, false},
      {"Hello", "hello", false, true, false, true, false, true, false, true},
      {"Hello", "Hello", true, true, true, true, true, true, true, true},
      {"aXbXc", "xb", false, false, false, false, false, false, false, true},
      {"aaab", "aab", false, false, false, false, true, true, true, true},
      // Bytes >= 0x80 fold to nothing: only A-Z and a-z change.
      {"\xC4x", "\xE4X", false, false, false, false, false, false, false, false},
      {"\xC4X", "\xC4x", false, true, false, true, false, true, false, true},
  };
  for (const compare_row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " / " + r.part);
    EXPECT_EQ(str_equals(r.text, r.part), r.equals);
    EXPECT_EQ(str_iequals(r.text, r.part), r.iequals);
    EXPECT_EQ(str_starts_with(r.text, r.part), r.starts);
    EXPECT_EQ(str_istarts_with(r.text, r.part), r.istarts);
    EXPECT_EQ(str_ends_with(r.text, r.part), r.ends);
    EXPECT_EQ(str_iends_with(r.text, r.part), r.iends);
    EXPECT_EQ(str_contains(r.text, r.part), r.contains);
    EXPECT_EQ(str_icontains(r.text, r.part), r.icontains);
    EXPECT_EQ(cstr_equals(r.text, r.part), r.equals);
    EXPECT_EQ(cstr_iequals(r.text, r.part), r.iequals);
    EXPECT_EQ(cstr_starts_with(r.text, r.part), r.starts);
    EXPECT_EQ(cstr_istarts_with(r.text, r.part), r.istarts);
    EXPECT_EQ(cstr_ends_with(r.text, r.part), r.ends);
    EXPECT_EQ(cstr_iends_with(r.text, r.part), r.iends);
    EXPECT_EQ(cstr_contains(r.text, r.part), r.contains);
    EXPECT_EQ(cstr_icontains(r.text, r.part), r.icontains);
  }
}

TEST(StrCompare, TextsWithNulBytesCompareEveryByte) {
  // The explicit length keeps the NUL and what follows it; a comparison that stopped at the NUL
  // would see "ab" twice and call them equal.
  const std::string a("ab\0c", 4), b("ab\0d", 4);
  EXPECT_FALSE(str_equals(a, b));
  EXPECT_TRUE(str_contains(a, std::string("\0c", 2)));
  EXPECT_TRUE(str_ends_with(b, std::string("\0d", 2)));
}

TEST(StrAfter, BoundaryTable) {
  struct row {
    const char* text;
    const char* needle;
    bool icase;
    const char* expected;  // null: MAGIC_NULL
  };
  // The first match counts, so "k=v=w" gives "v=w". A needle with nothing after it, as in "key=",
  // is reported like one that was not found, and so is an empty needle.
  const row rows[] = {
      {"abx", "bb", false, nullptr},   {"abbc", "bb", false, "c"},    {"key=", "=", false, nullptr},
      {"Model-A", "-", true, "A"},     {"abc", "", false, nullptr},   {"ab", "abc", false, nullptr},
      {"k=v=w", "=", false, "v=w"},    {"ABxcd", "bX", true, "cd"},   {"ABxcd", "bX", false, nullptr},
      {"", "", false, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " / " + r.needle);
    const std::string expected = r.expected ? r.expected : MAGIC_NULL;
    EXPECT_EQ(r.icase ? str_iafter(r.text, r.needle) : str_after(r.text, r.needle), expected);
    // The C-string form reports a miss as a null pointer, where the std::string form returns
    // MAGIC_NULL.
    const char* c = r.icase ? cstr_iafter(r.text, r.needle) : cstr_after(r.text, r.needle);
    if (r.expected) {
      ASSERT_NE(c, nullptr);
      EXPECT_STREQ(c, r.expected);
    } else {
      EXPECT_EQ(c, nullptr);
    }
  }
  const char text[] = "abbc";
  EXPECT_EQ(cstr_after(text, "bb"), text + 3);  // points into the text itself
}

TEST(StrCount, CountsTheFirstByteOfChars) {
  EXPECT_EQ(str_count_char("a:b:c", ":"), 2);
  // Only ':' is counted and the 'b' is ignored; counting the pair would give 1.
  EXPECT_EQ(str_count_char("a:b:c", ":b"), 2);
  EXPECT_EQ(str_count_char("abc", ""), 0);
  EXPECT_EQ(str_count_char("", ","), 0);
  EXPECT_EQ(cstr_count_char("a,,b,", ','), 3);
  EXPECT_EQ(cstr_count_char("", ','), 0);
}

TEST(StrLineFrom, StopsAtLineFeedOrEnd) {
  const std::string t = "one\ntwo\nthree";
  // The line feed belongs to the returned line. The arguments are a start and an end offset, and
  // the end is exclusive.
  EXPECT_EQ(str_line_from(t, 0, t.size()), "one\n");
  EXPECT_EQ(str_line_from(t, 4, t.size()), "two\n");
  EXPECT_EQ(str_line_from(t, 8, t.size()), "three");
  EXPECT_EQ(str_line_from(t, 0, 2), "on");
  // The end offset cuts the line just before its line feed; one more, as in the next check,
  // includes it.
  EXPECT_EQ(str_line_from(t, 0, 3), "one");
  EXPECT_EQ(str_line_from(t, 0, 4), "one\n");
  EXPECT_EQ(str_line_from(t, 5, 5), "");
  // A start beyond the end gives an empty text, and an end beyond the text is cut back to its
  // size.
  EXPECT_EQ(str_line_from(t, 6, 2), "");
  EXPECT_EQ(str_line_from(t, 8, 1000), "three");
}

TEST(StrSplit, LimitsZeroMinusOneAndTwo) {
  struct row {
    const char* text;
    const char* sep;
    uint32_t limit;
    strings expected;
  };
  // Limit 0 drops all trailing empty pieces, so ",,," gives nothing, but keeps inner ones. -1
  // keeps every piece. A positive limit is the largest number of pieces, the last one holding the
  // unsplit rest: "a,b,c,d" with 3 ends in "c,d".
  const row rows[] = {
      {"a,b,,c,", ",", 0, {"a", "b", "", "c"}},
      {"a,b,,c,", ",", static_cast<uint32_t>(-1), {"a", "b", "", "c", ""}},
      {"a,b,,c,", ",", 2, {"a", "b,,c,"}},
      {"", ",", 0, {}},
      {"", ",", static_cast<uint32_t>(-1), {""}},
      {"", ",", 2, {""}},
      {"a = b = c", " = ", 2, {"a", "b = c"}},
      {",,,", ",", 0, {}},
      {",,,", ",", static_cast<uint32_t>(-1), {"", "", "", ""}},
      {"abc", ",", 0, {"abc"}},
      {"a,b", ",", 2, {"a", "b"}},
      {"a,b,c,d", ",", 3, {"a", "b", "c,d"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " limit " + std::to_string(r.limit));
    EXPECT_EQ(str_split(r.text, r.sep, r.limit), r.expected);
  }
}

TEST(StrJoin, EveryElementIsFollowedBySeparator) {
  // The separator ends each element and does not just stand between them, so two elements give two
  // separators.
  EXPECT_EQ(str_join({"a", "b"}, "\\"), "a\\b\\");
  EXPECT_EQ(str_join({"x"}, "\\"), "x\\");
  EXPECT_EQ(str_join({}, "\\"), "");
  EXPECT_EQ(str_join({"", ""}, ", "), ", , ");
}

TEST(StrReplace, LimitsAndNoRescan) {
  struct row {
    const char* text;
    const char* old_text;
    const char* new_text;
    int limit;
    const char* expected;
  };
  // Zero and negative limits replace every match, 1 only the first. Inserted text is not searched
  // again: "abab" with "a" to "aa" gives "aabaab".
  const row rows[] = {
      {"aaaa", "aa", "b", 1, "baa"},  {"aaaa", "aa", "b", 0, "bb"},   {"aaaa", "aa", "b", -3, "bb"},
      {"abab", "a", "aa", 0, "aabaab"}, {"xyz", "q", "r", 0, "xyz"},  {"", "a", "b", 0, ""},
      {"a.b.c", ".", "", 0, "abc"},   {"mem:a mem:b", "mem:", "", 1, "a mem:b"},
  };
  for (const row& r : rows) {
    std::string t = r.text;
    // The text is changed in place, and the returned reference is that same string.
    EXPECT_EQ(&str_replace(t, r.old_text, r.new_text, r.limit), &t);
    EXPECT_EQ(t, r.expected) << r.text << " " << r.old_text << " " << r.limit;
  }
  std::string t = "a-b-c";
  // The new text contains the old one, so searching it again would not end.
  EXPECT_EQ(str_replace_all(t, "-", "--"), "a--b--c");
  std::string e = "abc";
  EXPECT_EQ(str_replace(e, "", "x", 0), "abc");  // an empty old text replaces nothing
}

TEST(StrRegexReplace, EcmaScriptReplacementRules) {
  std::string t = "a1b22c333";
  EXPECT_EQ(str_regex_replace(t, "[0-9]+", "#", false), "a#b#c#");
  t = "a1b22c333";
  // The last argument limits the replacement to the first match.
  EXPECT_EQ(str_regex_replace(t, "[0-9]+", "#", true), "a#b22c333");
  t = "key=value";
  // $1 and $2 are the groups, $& is the whole match and $$ a plain dollar sign.
  EXPECT_EQ(str_regex_replace(t, "(\\w+)=(\\w+)", "$2=$1 [$&] $$", false), "value=key [key=value] $");
  t = "unchanged";
  EXPECT_EQ(str_regex_replace(t, "([", "x", false), "unchanged");  // does not compile: left as it was
}

TEST(StrTrim, WhiteSpaceOfTheCLocale) {
  struct row {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  };
  const row rows[] = {
      {"  \t ", "", "", ""},
      {"", "", "", ""},
      {" \t\n\v\f\rx y\r\n", "x y\r\n", " \t\n\v\f\rx y", "x y"},
      {"abc", "abc", "abc", "abc"},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // no-break space is no C white space
  };
  for (const row& r : rows) {
    // Three copies, because the first three functions change their argument; the _copy forms below
    // leave it alone.
    std::string a = r.text, b = r.text, c = r.text;
    EXPECT_EQ(str_ltrim(a), r.left);
    EXPECT_EQ(str_rtrim(b), r.right);
    EXPECT_EQ(str_trim(c), r.both);
    EXPECT_EQ(str_ltrim_copy(r.text), r.left);
    EXPECT_EQ(str_rtrim_copy(r.text), r.right);
    EXPECT_EQ(str_trim_copy(r.text), r.both);
  }
}

TEST(StrCase, FoldsOnlyAsciiLetters) {
  std::string all;
  // Covers all 256 byte values, including NUL, which must not end the conversion.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string lower = str_tolower(all), upper = str_toupper(all);
  for (int i = 0; i < 256; ++i) {
    // char may be signed; without the casts, bytes from 0x80 up would compare as negative numbers.
    const auto l = static_cast<unsigned char>(lower[i]), u = static_cast<unsigned char>(upper[i]);
    EXPECT_EQ(l, (i >= 'A' && i <= 'Z') ? i + 32 : i) << i;
    EXPECT_EQ(u, (i >= 'a' && i <= 'z') ? i - 32 : i) << i;
  }
}

TEST(StrPcreMatch, UnanchoredUtf8Match) {
  EXPECT_TRUE(str_pcre_match("K63AN-LP", "^K6[0-9]"));
  // Without an anchor the pattern may match anywhere in the text.
  EXPECT_TRUE(str_pcre_match("xx K63 yy", "K6[0-9]"));
  EXPECT_FALSE(str_pcre_match("K53AN", "^K6"));
  EXPECT_TRUE(str_pcre_match("", ""));
  EXPECT_TRUE(str_pcre_match("gr\xC3\xBC\xC3\x9F", "^gr.{2}$"));  // two code points, four bytes
  EXPECT_FALSE(str_pcre_match("abc", "(("));                     // does not compile
  EXPECT_FALSE(str_pcre_match("\xFF\xFE", "."));                 // not UTF-8: no match
  EXPECT_TRUE(cstr_pcre_match("Talvren 2.4GHz", "[0-9]\\.[0-9]GHz$"));
  // A null pattern matches nothing, unlike a null subject.
  EXPECT_FALSE(cstr_pcre_match("abc", nullptr));
  EXPECT_TRUE(cstr_pcre_match(nullptr, "^$"));  // a null subject is the empty text
  EXPECT_FALSE(cstr_pcre_match(nullptr, "a"));
}

TEST(HexText, EncodeTable) {
  const unsigned char b[] = {0x0A, 0xFF, 0x00, 0x5c};
  EXPECT_EQ(bytes_to_hex(b, 2, ":", false), "0a:ff");
  EXPECT_EQ(bytes_to_hex(b, 2, ":", true), "0A:FF");
  EXPECT_EQ(bytes_to_hex(b, 4, ", ", false), "0a, ff, 00, 5c");
  // The separator goes between bytes only, so a single byte shows none.
  EXPECT_EQ(bytes_to_hex(b, 1, "::", false), "0a");
  // No bytes give MAGIC_NULL and not an empty text.
  EXPECT_EQ(bytes_to_hex(b, 0, ":", false), MAGIC_NULL);
  EXPECT_EQ(bytes_to_hex_upper(b, 4), "0AFF005C");
  EXPECT_EQ(bytes_to_hex_upper(b, 0), MAGIC_NULL);
  // The NUL in the middle is encoded like any other byte.
  EXPECT_EQ(str_to_hex(std::string("a\0z", 3)), "61007A");
  EXPECT_EQ(byte_to_hex(0x0F), "0F");
  // Only the low four bits count: 17 gives '1', the same as 1.
  for (unsigned v = 0; v < 32; ++v) EXPECT_EQ(hex_digit_char(v), "0123456789ABCDEF"[v & 15]);
  // A character that is no hex digit has the value 0, so the result alone cannot tell it from '0'.
  const std::map<char, int> digits = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'f', 15}, {'g', 0}, {'G', 0}, {' ', 0}, {'\xC0', 0}};
  for (const auto& [c, v] : digits) EXPECT_EQ(hex_digit_value(c), v) << c;
}

TEST(HexText, DecodeToOneBlock) {
  EXPECT_EQ(hex_to_bytes(""), nullptr);
  // An odd number of digits is refused, as is the empty text above.
  EXPECT_EQ(hex_to_bytes("abc"), nullptr);
  // A bad digit does not refuse the text: 'g' counts as 0 and the block still holds one byte.
  hex_bytes_t* h = hex_to_bytes("0g");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->length, 1u);
  EXPECT_EQ(h->data[0], 0x00);
  free(h);
  h = hex_to_bytes("0aFF7f");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->length, 3u);
  // The bytes follow the header in the same allocation, so one free releases both.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(h->data), reinterpret_cast<unsigned char*>(h) + sizeof(hex_bytes_t));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h->data), 3), "\x0a\xff\x7f");
  free(h);
  h = hex_text_to_bytes("0a:ff:7F", ":");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h->data), h->length), "\x0a\xff\x7f");
  free(h);
  h = hex_text_to_bytes("0a ff", "");
  EXPECT_EQ(h, nullptr);  // five characters, nothing removed
  // Once the separators are removed no digits are left, which counts as empty input.
  EXPECT_EQ(hex_text_to_bytes("::", ":"), nullptr);
}

TEST(Base64, LineFeedAfterEverySeventySecondCharacter) {
  // 54 bytes make exactly 72 characters, and the line feed follows even though nothing comes after
  // it.
  EXPECT_EQ(str_base64_encode(std::string(54, 'a')).size(), 73u);
  EXPECT_EQ(str_base64_encode(std::string(54, 'a')).back(), '\n');
  const std::string e55 = str_base64_encode(std::string(55, 'a'));
  // 55 bytes make 76 characters plus one line feed after the 72nd, so the last group sits at
  // offsets 73 to 76.
  ASSERT_EQ(e55.size(), 77u);
  EXPECT_EQ(e55[72], '\n');
  EXPECT_EQ(e55.substr(75), "==");
  EXPECT_EQ(str_base64_encode("abc"), "YWJj");
  EXPECT_EQ(str_base64_encode(""), "");
  EXPECT_EQ(str_base64_encode("ab"), "YWI=");
}

TEST(Base64, MatchesPythonWithTheColumnRule) {
  std::mt19937 rng(7);
  // 54 and 108 bytes fill one and two lines exactly; their neighbours fall just short of that or
  // spill over.
  const std::vector<std::size_t> sizes = {0, 1, 2, 3, 53, 54, 55, 107, 108, 109, 1000, 4096};
  std::string input, lengths;
  strings samples;
  for (std::size_t n : sizes) {
    samples.push_back(random_bytes(rng, n));
    // All samples go into one file and their lengths become arguments, so a single Python run can
    // cut them apart again.
    input += samples.back();
    lengths += " " + std::to_string(n);
  }
  // One encoding a line: python's standard encoder with a line feed after every 72nd character.
  const std::string script =
      "import base64,sys; d=open(sys.argv[1],\"rb\").read(); p=0\n"
      "for n in map(int, sys.argv[2:]):\n"
      " e=base64.b64encode(d[p:p+n]).decode(); p+=n\n"
      " print(repr(\"\".join(e[i:i+72]+(\"\\n\" if i+72<=len(e) else \"\") for i in range(0,len(e),72))))";
  std::string py;
  if (!run_python(script, input, lengths, &py)) GTEST_SKIP() << "python3 not available";
  // Limit 0 drops the empty piece after the final line feed, leaving one line per sample.
  const strings lines = str_split(py, "\n", 0);
  ASSERT_EQ(lines.size(), samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const std::string& s = samples[k];
    const std::string mine = str_base64_encode(s);
    // Builds what repr prints: single quotes around the text and each line feed as backslash and
    // n. The empty sample becomes two quotes.
    std::string quoted = "'" + mine + "'";
    str_replace_all(quoted, "\n", "\\n");
    EXPECT_EQ(quoted, lines[k]) << s.size();
    // Decoding stops at the first NUL byte, as a C string would.
    EXPECT_EQ(str_base64_decode(mine), s.substr(0, s.find('\0')));
  }
}

TEST(Base64, DecoderSkipsForeignCharactersAndStopsAtNul) {
  EXPECT_EQ(str_base64_decode("YW\nJj"), "abc");
  EXPECT_EQ(str_base64_decode(" Y W J j !"), "abc");
  EXPECT_EQ(str_base64_decode("YWI="), "ab");
  EXPECT_EQ(str_base64_decode("YQBi"), "a");  // "a\0b"
  EXPECT_EQ(str_base64_decode(""), "");
  // Padding alone carries no data.
  EXPECT_EQ(str_base64_decode("===="), "");
  const std::string text = "any text, of any length: 0123456789";
  EXPECT_EQ(str_base64_decode(str_base64_encode(text)), text);
}

// Sparse files around 4 GiB: a size the 32-bit result cannot hold is the error value 0, never
// the size's low bits (4 GiB + 10 bytes must not read as 10).
TEST(Files, SizesFromFourGibibytesOnAreTheErrorValue) {
  const std::string path =
      std::string(ORVANE_BINARY_DIR) + "/estring_sparse_" + std::to_string(::getpid()) + ".bin";
  // The first size is the largest that fits in 32 bits and is still reported as it is.
  const std::pair<uint64_t, uint32_t> rows[] = {
      {(uint64_t{1} << 32) - 1, 0xFFFFFFFFu},
      {uint64_t{1} << 32, 0},
      {(uint64_t{1} << 32) + 10, 0},
      {uint64_t{1} << 40, 0},
  };
  for (const auto& [size, expect] : rows) {
    SCOPED_TRACE(size);
    { std::ofstream o(path, std::ios::binary | std::ios::trunc); }
    std::error_code ec;
    // Extending the file leaves a hole, so normally no disk space is needed for these sizes.
    std::filesystem::resize_file(path, size, ec);
    // GTEST_SKIP leaves the test at once, so the file has to be removed before it.
    if (ec) std::remove(path.c_str());
    if (ec) GTEST_SKIP() << "no sparse file of " << size << " bytes here: " << ec.message();
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // An offset other than 0 shows whether file_size puts the position back after measuring.
    ASSERT_EQ(::fseeko(f, 3, SEEK_SET), 0);
    EXPECT_EQ(file_size(f), expect);
    EXPECT_EQ(::ftello(f), 3);
    std::fclose(f);
  }
  std::remove(path.c_str());
}

TEST(Files, ExistsAndSizeKeepsPosition) {
  const std::string path = std::string(ORVANE_BINARY_DIR) + "/estring_file_test.bin";
  // A file left by an earlier run would make the next check fail.
  std::remove(path.c_str());
  EXPECT_FALSE(file_exists(path));
  EXPECT_FALSE(file_exists(""));
  {
    // The block closes the stream, so all 1234 bytes are written before the size is read.
    std::ofstream o(path, std::ios::binary);
    o << std::string(1234, 'z');
  }
  EXPECT_TRUE(file_exists(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 17, SEEK_SET);
  EXPECT_EQ(file_size(f), 1234u);
  EXPECT_EQ(std::ftell(f), 17);
  std::fclose(f);
  std::remove(path.c_str());
  // This holds only on a little-endian machine, so the test expects to run on one.
  EXPECT_FALSE(is_big_endian());
}

TEST(Hexdump, LinesGroupsAndOddWidths) {
  // 13 bytes: ten letters and three that cannot be printed and show as dots in the text column.
  const std::string data = "ABCDEFGHIJ\x01\x7f\xff";
  struct row {
    // base is added to the printed offsets only; per_line and group count bytes.
    std::size_t base, per_line, group;
    // Bit 0 ends the dump with a line feed and bit 1 puts one in front of it; with 0 the last line
    // stays open.
    unsigned flags;
    std::string expected;
  };
  // A short last line is padded in both columns: in the first row 5 of 8 bytes remain, so the text
  // column gets three spaces. Offsets print in upper-case hex, bytes in lower case.
  const std::vector<row> rows = {
      {0, 8, 4, 0,
       "0x00000000: 41424344 45464748 ABCDEFGH\n"
       "0x00000008: 494a017f ff       IJ...   "},
      {0x10, 5, 2, 3,
       "\n0x00000010: 4142 4344 45 ABCDE\n"
       "0x00000015: 4647 4849 4a FGHIJ\n"
       "0x0000001A: 017f ff      ...  \n"},
      {0xFFFFFFF0, 7, 3, 1,
       "0xFFFFFFF0: 414243 444546 47 ABCDEFG\n"
       "0xFFFFFFF7: 48494a 017fff    HIJ... \n"},
      {0, 3, 1, 0, "0x00000000: 41 42 43 ABC\n0x00000003: 44 45 46 DEF\n0x00000006: 47 48 49 GHI\n"
                   "0x00000009: 4a 01 7f J..\n0x0000000C: ff       .  "},
  };
  for (const row& r : rows) {
    testing::internal::CaptureStdout();
    hexdump(data.data(), r.base, data.size(), r.per_line, r.group, r.flags);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expected) << r.per_line << "/" << r.group;
  }
  testing::internal::CaptureStdout();
  hexdump(data.data(), 0, 0, 16, 4, 3);
  // With no data only the two line feeds asked for by the flags remain.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n");
}

TEST(MemFind, BytePatternOffsets) {
  // The 'b' at the end begins the pattern but the buffer stops there, so this is no match.
  EXPECT_EQ(mem_find("ab", 2, "bc", 2), -1);
  EXPECT_EQ(mem_find("abc", 3, "bc", 2), 1);
  // An empty pattern is not found, as with the text searches above.
  EXPECT_EQ(mem_find("abc", 3, "", 0), -1);
  EXPECT_EQ(mem_find("a\0bc", 4, "\0b", 2), 1);
  EXPECT_EQ(mem_find("", 0, "a", 1), -1);
  // The match begins inside a failed attempt: after "aa" and a mismatch the search must go on at
  // offset 1, not behind the compared bytes.
  EXPECT_EQ(mem_find("aaab", 4, "aab", 3), 1);
}

TEST(ConsoleScan, FollowingAndPrecedingScanners) {
  // Packs the parts the way the scanners expect them, each followed by a NUL, including the last.
  auto buf = [](std::initializer_list<const char*> parts) {
    std::string b;
    for (const char* p : parts) {
      b += p;
      b += '\0';
    }
    return b;
  };
  const std::string fw = buf({"boot", "fw_version:", "4.2.1", "x"});
  // For this label the value is the whole string after it.
  EXPECT_EQ(console_scan_fw_version(fw.data(), fw.size()), "4.2.1");
  EXPECT_EQ(console_scan(fw.data(), fw.size()), "4.2.1");

  const std::string up = buf({"x", "up 12345", "uptime seconds:", "y"});
  // For this label the value comes before it, and only the digits count: "up 12345" gives "12345".
  EXPECT_EQ(console_scan_uptime_seconds(up.data(), up.size()), "12345");
  EXPECT_EQ(console_scan(up.data(), up.size()), "12345");

  const std::string fail = buf({"retry77", "FAILED TO CONNECT"});
  EXPECT_EQ(console_scan_failed_to_conn(fail.data(), fail.size()), "77");

  const std::string left = buf({"seconds left:", "30"});
  EXPECT_EQ(console_scan_seconds_left(left.data(), left.size()), "30");

  const std::string saved = buf({"id 9", "configuration saved.", "ok"});
  EXPECT_EQ(console_scan_config_saved(saved.data(), saved.size()), "ok");
  // The same label is read both ways: the string after it, or the digits of the one before.
  EXPECT_EQ(console_scan_config_saved_prefix(saved.data(), saved.size()), "9");

  for (const char* ignored : {"doboot", "\r\ntoo much reflected power!!!!, %3.1f"}) {
    const std::string b = buf({"7", "configuration saved.", ignored});
    EXPECT_EQ(console_scan_config_saved(b.data(), b.size()), "");
    EXPECT_EQ(console_scan(b.data(), b.size()), "7");  // falls through to the prefix scanner
  }

  const std::string amp = buf({"disable power amp", "now"});
  EXPECT_EQ(console_scan_power_amp(amp.data(), amp.size()), "now");
  EXPECT_EQ(console_scan(amp.data(), amp.size()), "now");
}

TEST(ConsoleScan, MissingOrIncompleteParts) {
  const std::string none("nothing\0here\0", 13);
  EXPECT_EQ(console_scan(none.data(), none.size()), "");
  EXPECT_EQ(console_scan(nullptr, 0), "");
  // The literal is split because "\04" would be read as one octal escape and lose the '4'.
  const std::string no_end("fw_version:\0" "4.2", 15);  // value has no NUL inside the buffer
  EXPECT_EQ(console_scan_fw_version(no_end.data(), no_end.size()), "");
  // Ends with the last character of the label, without even its NUL; nothing may be read behind
  // it.
  const std::string label_last("fw_version:", 11);
  EXPECT_EQ(console_scan_fw_version(label_last.data(), label_last.size()), "");
  const std::string first("uptime seconds:\0", 16);  // no string before the label
  EXPECT_EQ(console_scan_uptime_seconds(first.data(), first.size()), "");
  // There is a string before the label, but without digits it yields nothing.
  const std::string no_digits("abc\0uptime seconds:\0", 20);
  EXPECT_EQ(console_scan_uptime_seconds(no_digits.data(), no_digits.size()), "");
  const std::string empty_before("\0uptime seconds:\0", 17);
  EXPECT_EQ(console_scan_uptime_seconds(empty_before.data(), empty_before.size()), "");
}

TEST(Predicates, CaseInsensitiveOrderEqualityHash) {
  const str_iless less;
  EXPECT_FALSE(less("abc", "ABC"));
  EXPECT_FALSE(less("ABC", "abc"));
  EXPECT_TRUE(less("ab", "abc"));   // proper prefix first
  EXPECT_FALSE(less("abc", "ab"));
  EXPECT_TRUE(less("b", "a"));      // the larger byte first
  // Case is ignored here too: 'b' is the larger letter and would come first, so "a" does not
  // precede "B".
  EXPECT_FALSE(less("a", "B"));
  // Bytes compare as unsigned, so 0xC4 is larger than 'a' and comes first.
  EXPECT_TRUE(less("\xC4", "a"));
  EXPECT_TRUE(str_iequal_to{}("Key", "kEY"));
  EXPECT_FALSE(str_iequal_to{}("Key", "Keys"));
  const str_ihash hash;
  // Texts that differ only in case must hash alike, or a hash set would keep both although
  // str_iequal_to calls them equal. The exact values are fixed here as well.
  EXPECT_EQ(hash("abc"), 0xD9D9CEAAu);
  EXPECT_EQ(hash("ABC"), 0xD9D9CEAAu);
  EXPECT_EQ(hash(""), 0xBC9F1D34u);

  std::map<std::string, int, str_iless> m;
  m["Alpha"] = 1;
  // Finds the entry made for "Alpha": the value becomes 2 and the key keeps its first spelling.
  m["ALPHA"] = 2;
  m["beta"] = 3;
  EXPECT_EQ(m.size(), 2u);
  // The larger byte sorts first, so iteration runs from "beta" to "Alpha".
  EXPECT_EQ(m.begin()->first, "beta");
  EXPECT_EQ(m.find("alpha")->second, 2);
  std::unordered_set<std::string, str_ihash, str_iequal_to> s{"One", "ONE", "two"};
  EXPECT_EQ(s.size(), 2u);
}
