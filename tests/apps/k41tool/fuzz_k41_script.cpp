// A loaded script's key, route and append lines over any text: no crash, the rows stay 64 each,
// and what was applied leaves the table.
#include "config/k41_script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  k41_config_model m;
  m.console_line = [](const std::string&) {};
  m.config_script_parse(text);
  k41_table_rows rows = k41_zero_rows();
  k41_script_apply_rows(m.keys, rows, data[0] & 1);
  if (rows.routes.size() != 64 || rows.appends.size() != 64) std::abort();
  (void)k41_script_text(m, rows, data[0] & 2);
  return 0;
}
