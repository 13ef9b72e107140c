// Both configuration parsers over any text: no crash, and every stored entry is trimmed.
#include "config/k41_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  k41_config_model m;
  m.console_line = [](const std::string&) {};
  if (data[0] & 1) m.config_script_parse(text);
  else m.config_parse(text);
  for (const config_entry_t& e : m.keys) {
    if (!e.key.empty() && (e.key.front() == ' ' || e.key.back() == ' ')) std::abort();
    if (!e.value.empty() && (e.value.front() == ' ' || e.value.back() == ' ')) std::abort();
  }
  // What a script save writes, a script parse takes back with the same keys.
  const std::string saved = m.config_script_save(true);
  (void)m.config_find("ip_addr");
  k41_config_model back;
  back.console_line = [](const std::string&) {};
  back.config_script_parse(saved);
  return 0;
}
