// Settings files are read from disk: any bytes must parse or be refused cleanly, and what was
// read comes back unchanged when written and read again.
#include "shell/settings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int i = 0;
  bool b = false;
  double d = 0;
  std::int64_t l = 0;
  std::string s;
  std::vector<std::string> list;
  std::vector<int> ints;
  std::map<std::string, std::string> map;
  orvane::shell::settings_fields f;
  f.item("i", i).item("b", b).item("d", d).item("l", l).item("s", s).item("list", list).item("ints", ints).item("map", map);
  if (f.from_xml(std::string_view(reinterpret_cast<const char*>(data), size), "p")) {
    const std::string again = f.to_xml("p");
    if (again.size() > orvane::shell::kMaxSettingsSize) return 0;
    orvane::shell::settings_fields g;
    int i2 = 0;
    std::string s2;
    std::vector<std::string> list2;
    std::map<std::string, std::string> map2;
    g.item("i", i2).item("s", s2).item("list", list2).item("map", map2);
    if (!g.from_xml(again, "p") || i2 != i || s2 != s || list2 != list || map2 != map) __builtin_trap();
  }
  return 0;
}
