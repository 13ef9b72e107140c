#pragma once
// Text helpers shared by every program: formatting, comparison, search, splitting,
// trimming, hex/base64, a hex dump and scanners for radio console output.
// Texts are byte strings; case folding touches A-Z/a-z only, whatever the locale.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "radio/magic_null.h"

namespace orvane {

// Formatting
std::string str_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Comparison: (text, part)
bool str_equals(std::string_view text, std::string_view part);
bool str_iequals(std::string_view text, std::string_view part);
bool str_starts_with(std::string_view text, std::string_view part);
bool str_istarts_with(std::string_view text, std::string_view part);
bool str_ends_with(std::string_view text, std::string_view part);
bool str_iends_with(std::string_view text, std::string_view part);
bool str_contains(std::string_view text, std::string_view part);
bool str_icontains(std::string_view text, std::string_view part);

// The same for C strings; a null pointer counts as the empty text.
bool cstr_equals(const char* text, const char* part);
bool cstr_iequals(const char* text, const char* part);
bool cstr_starts_with(const char* text, const char* part);
bool cstr_istarts_with(const char* text, const char* part);
bool cstr_ends_with(const char* text, const char* part);
bool cstr_iends_with(const char* text, const char* part);
bool cstr_contains(const char* text, const char* part);
bool cstr_icontains(const char* text, const char* part);

// Search and extraction
std::string str_after(std::string_view text, std::string_view needle);
std::string str_iafter(std::string_view text, std::string_view needle);
const char* cstr_after(const char* text, const char* needle);
const char* cstr_iafter(const char* text, const char* needle);
int str_count_char(std::string_view text, std::string_view chars);
int cstr_count_char(const char* text, char byte);
std::string str_line_from(std::string_view text, std::size_t start, std::size_t end);

// Splitting, joining, replacing, trimming
std::vector<std::string> str_split(std::string_view text, std::string_view separator, uint32_t limit);
std::string str_join(const std::vector<std::string>& parts, std::string_view separator);
std::string& str_replace(std::string& text, std::string_view old_text, std::string_view new_text, int limit);
std::string& str_replace_all(std::string& text, std::string_view old_text, std::string_view new_text);
std::string& str_regex_replace(std::string& text, const std::string& pattern, const std::string& replacement,
                               bool first_only);
std::string& str_ltrim(std::string& text);
std::string& str_rtrim(std::string& text);
std::string& str_trim(std::string& text);
std::string str_ltrim_copy(std::string text);
std::string str_rtrim_copy(std::string text);
std::string str_trim_copy(std::string text);
std::string str_tolower(std::string_view text);
std::string str_toupper(std::string_view text);

// Pattern match (PCRE2, UTF mode, unanchored); false also when the pattern does not compile
bool str_pcre_match(const std::string& subject, const std::string& pattern);
bool cstr_pcre_match(const char* subject, const char* pattern);

// Hex and base64 text
struct hex_bytes_t {
  uint32_t length;  // number of bytes
  uint8_t* data;    // points just behind this header, inside the same block
};

std::string bytes_to_hex(const void* data, std::size_t length, std::string_view separator, bool upper);
std::string bytes_to_hex_upper(const void* data, std::size_t length);
std::string str_to_hex(std::string_view text);
std::string byte_to_hex(uint8_t byte);
char hex_digit_char(unsigned value);
int hex_digit_value(char c);
// One malloc'ed block; the caller frees it with free(). Null for empty or odd-length text.
hex_bytes_t* hex_to_bytes(std::string_view text);
hex_bytes_t* hex_text_to_bytes(std::string_view text, std::string_view separator);
std::string str_base64_encode(std::string_view text);
std::string str_base64_decode(std::string_view text);

// Files and diagnostics
bool file_exists(const std::string& path);
// The size of an open file, its position left as it was; 0 when it cannot be read or is 4 GiB or
// more.
uint32_t file_size(FILE* file);
void hexdump(const void* data, std::size_t base_offset, std::size_t length, std::size_t per_line,
             std::size_t group, unsigned flags);
bool is_big_endian();

// Console-output scanners over a buffer of NUL-separated strings
int mem_find(const void* data, std::size_t length, const void* pattern, std::size_t pattern_length);
std::string console_scan(const void* data, std::size_t length);
std::string console_scan_fw_version(const void* data, std::size_t length);
std::string console_scan_seconds_left(const void* data, std::size_t length);
std::string console_scan_uptime_seconds(const void* data, std::size_t length);
std::string console_scan_failed_to_conn(const void* data, std::size_t length);
std::string console_scan_config_saved(const void* data, std::size_t length);
std::string console_scan_config_saved_prefix(const void* data, std::size_t length);
std::string console_scan_power_amp(const void* data, std::size_t length);

// Container predicates for keys compared without regard to case
struct str_iless {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
struct str_iequal_to {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return str_iequals(a, b); }
};
struct str_ihash {
  using is_transparent = void;
  uint32_t operator()(std::string_view text) const;
};

}  // namespace orvane
