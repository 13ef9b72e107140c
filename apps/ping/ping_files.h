#pragma once
// The ping tool's files as text: IP list lines (read and written) and CSV report lines.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/csv.h"
#include "ping_engine.h"

extern const char* const IPLIST_HEADER;
extern const char* const REPORT_HEADER;
extern const char* const REPORT_SEPARATOR;
extern const char* const REPORT_DETAIL_HEADER;

// One target's IP list line, "\n" included.
std::string iplist_line(const session_t& s);

struct iplist_entry_t {
  std::string target;
  ping_settings_t settings;
};
// The lines of a file: split at "\n", a last line without one included, one trailing "\r" removed.
std::vector<std::string> iplist_lines(const std::string& data);
// False for a line to skip: fewer than 12 fields, an invalid target (the header too), or a
// number outside the settings' ranges.
bool iplist_line_parse(const std::string& line, iplist_entry_t* out);

using orvane::csv_field;
// A report says how many duplicate replies came only when one came: a column "Duplicates"
// after the percentage, in the header and in every summary line.
bool report_has_duplicates(const std::vector<std::unique_ptr<session_t>>& sessions);
std::string report_header(bool duplicates);
// Summary line of a session (the short form when it neither received nor lost anything).
std::string report_summary_line(const session_t& s, bool duplicates = false);
// One line per retired request in the session's history.
std::string report_detail_lines(const session_t& s);

// "%04d.%02d.%02d_%02d.%02d.%02d" + extension, local time now.
std::string ping_default_file_name(const char* extension);

// Reads a whole file: 0 read, 1 did not open, 2 empty, 3 read error.
int ping_read_file(const std::string& path, std::string* data);
