#pragma once
// Fields of the comma-separated files that programs export.

#include <string>

namespace orvane {

// A CSV field: quoted, with its double quotes doubled, when it holds a comma, a double quote or a
// line break.
inline std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace orvane
