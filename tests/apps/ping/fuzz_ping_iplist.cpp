// The IP list reader over any bytes: every taken line has a valid target and settings in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ping_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : iplist_lines(text)) {
    iplist_entry_t e;
    if (!iplist_line_parse(line, &e)) continue;
    if (!ping_engine::ipv4_text_valid(e.target, false) || e.settings.size < 4 || e.settings.size > 1450 ||
        e.settings.count < 1 || e.settings.ttl > 255)
      std::abort();
  }
  return 0;
}
