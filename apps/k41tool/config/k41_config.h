#pragma once
// The radio's configuration as the tool holds it: an ordered table of keys with their value texts
// and descriptors (type, bounds, views, factory default), rebuilt from a radio reply or a script.
// No Qt: the window inherits this model, and tests and fuzzers drive it alone.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum : int32_t {
  VT_NONE = 0,
  VT_FLOAT = 1,
  VT_DOUBLE = 2,
  VT_U32 = 3,
  VT_I32 = 4,
  VT_U8 = 5,
  VT_I8 = 6,
  VT_STR = 7,
  VT_BOOL = 8,
  VT_IPV4 = 9,
  VT_COMBO = 10,
};

enum : uint32_t {
  VIEW_ALL = 0x1,
  VIEW_CHANGED = 0x4,
  VIEW_RADIO = 0x20,
  VIEW_SERIAL = 0x40,
  VIEW_PLC = 0x80,
  VIEW_NETWORKING = 0x100,
  VIEW_SENSOR = 0x200,
  VIEW_SYSTEM = 0x400,
  VIEW_OTHER = 0x2000,
};

struct config_entry_t {
  int64_t min = 0;
  int64_t max = 0;
  int32_t type = 0;
  uint32_t flags = 0;
  std::string key;
  std::string value;
  std::string default_text;
};

// The factory default of a key that has none.
inline constexpr const char* k41_no_default = "_NO_DEFAULT_";
// Firmware at or below this version is older than the tool expects.
inline constexpr int64_t k41_fw_warn_max = 202201071035;
// From this version on the radio takes packets of at most 1500 bytes.
inline constexpr int64_t k41_fw_packlength_1500 = 202201071036;

class k41_config_model {
 public:
  std::vector<config_entry_t> keys;
  int32_t model_id = 0;
  int64_t fw_version = 0;
  uint32_t view_filter = VIEW_ALL;

  // The first entry of that key; a shared empty entry (never part of the table) when absent.
  const config_entry_t& config_find(std::string_view key) const;
  // Fills the descriptor of an entry just appended to keys; updates model_id and fw_version.
  void config_defaults(config_entry_t& entry, std::string key, std::string value, bool from_script,
                       int32_t reply_type, int64_t min, int64_t max);
  // Defaults that depend on other keys, once after the whole table was built.
  void config_model_defaults();
  // Rebuilds the table from the radio's reply (CR LF lines).
  void config_parse(std::string_view text);
  // Rebuilds the table from a configuration script (LF lines, "key value").
  void config_script_parse(std::string_view text);
  // Key lines "%s %s\n"; without all_keys the identity keys are left out.
  std::string config_script_save(bool all_keys) const;

  // Where the parsers write their "key = value" lines (standard output unless replaced).
  std::function<void(const std::string&)> console_line;
  // Runs when a parse empties the table (the advanced key list clears itself).
  std::function<void()> on_keys_cleared;

  // Whether a reply text holds at least one "key = value" line the parser would take.
  static bool config_text_has_entry(std::string_view text);

 private:
  config_entry_t* find_mutable(std::string_view key);
  void clear_keys();
  void print_entry(const config_entry_t& e) const;
};
