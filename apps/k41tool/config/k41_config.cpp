/*
 * Builds the ordered key table from a radio reply or a script, and writes it back as script text.
 * Both parsers empty the table, append an entry for each usable line and let config_defaults
 * complete it from kDescriptors. A reply line names its own type, while a script entry takes the
 * descriptor's. model_id changes as lines are read, so the order of lines affects the defaults
 * that depend on it. Defaults that need other keys wait for config_model_defaults, which runs once
 * the table is complete.
 */
#include "k41_config.h"

#include "k41_numbers.h"

#include "common/estring.h"

#include <array>
#include <cstdio>

namespace {

constexpr uint32_t C = VIEW_CHANGED, R = VIEW_RADIO, SE = VIEW_SERIAL, P = VIEW_PLC, N = VIEW_NETWORKING,
                   SN = VIEW_SENSOR, SY = VIEW_SYSTEM;

// A default that depends on the model (band): index 0 is "any other model".
struct descriptor_t {
  const char* key;
  const char* default_text;  // null: by model, or none
  int32_t type;
  int64_t min;
  int64_t max;
  uint32_t views;
  // An empty {} makes all five pointers null; ip_addr and deviation then get their defaults in
  // config_model_defaults.
  const char* by_model[5];   // models 0..4 when default_text is null
};

// Lookup walks the table and takes the first match, so the order is free but a key must not appear
// twice. Equal bounds, such as -1 and -1, mean no range.
const descriptor_t kDescriptors[] = {
    {"k37compat", "off", VT_BOOL, 0, 1, C | R, {}},
    {"a_bctrl", "1", VT_U8, 1, 6, C | SE | P, {}},
    {"arp_proxy", "off", VT_BOOL, 0, 1, C | N, {}},
    {"autolf", "off", VT_BOOL, 0, 1, C | SE | P, {}},
    {"baud", "19200", VT_I32, 0, 1000000, C | SE, {}},
    {"blversion", nullptr, VT_NONE, -1, -1, SY, {}},
    {"ch1_slope", "1.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch2_slope", "1.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch3_slope", "1.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch4_slope", "1.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch1_offset", "0.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch2_offset", "0.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch3_offset", "0.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"ch4_offset", "0.000000", VT_FLOAT, -360, 360, C | SE | SN, {}},
    {"chspace", nullptr, VT_COMBO, 1, 4, C | R, {nullptr, "2", "2", "3", "3"}},
    {"conn_retry", "10", VT_I32, 0, 99, C | R, {}},
    {"crash_mode", "1", VT_U8, 0, 3, C, {}},
    {"csthresh", "-80.000000", VT_FLOAT, -150, 0, C | R, {}},
    {"databits", "8", VT_I32, 7, 8, C, {}},
    {"delim1", "-1", VT_I32, -1, 255, C | SE | P, {}},
    {"delim2", "-1", VT_I32, -1, 255, C | SE | P, {}},
    {"deviation", nullptr, VT_FLOAT, 800, 4490, C | R, {}},
    {"frequency", nullptr, VT_DOUBLE, 150, 470, C | R, {nullptr, "460.00000", "161.00000", "218.00000", "407.00000"}},
    {"gw_addr", "172.16.8.1", VT_IPV4, 0, 15, C | N, {}},
    {"ident", "", VT_STR, 0, 12, C | SY, {}},
    {"ip_addr", nullptr, VT_IPV4, 0, 15, C | N, {}},
    {"keepalive_proxy", "on", VT_BOOL, 0, 1, C | N, {}},
    {"long_packet_delay", "2", VT_U32, 0, 3000, C | R, {}},
    {"maxbsywait", "150", VT_I32, 1, 250, C | R, {}},
    {"modbus_tcp_endian", "0", VT_COMBO, 0, 1, C | P, {}},
    {"modbus_mode", "0", VT_U8, 0, 1, C | SE | P, {}},
    {"modbus_rtu_timeout", "30", VT_U32, 0, 16777215, C | SE | P, {}},
    {"model", nullptr, VT_NONE, -1, -1, SY, {}},
    {"multid", "off", VT_BOOL, 0, 1, C | SE | P, {}},
    {"murs_chan", "2", VT_U8, 1, 5, C | R, {}},
    {"murs_mode", "off", VT_BOOL, 0, 1, C | R, {}},
    {"netmask", "255.255.0.0", VT_IPV4, 0, 15, C | N, {}},
    {"network", "37", VT_U8, 0, 255, C | R, {}},
    {"packlength", "1500", VT_I32, 1, 1500, C | R | SE, {}},
    {"parity", "0", VT_I32, 0, 2, C | SE, {}},
    // The radio's factory RF passphrase: a radio's own setting, not a login of this tool.
    {"passp", "59604172", VT_STR, 0, 64, C | R, {}},
    {"plcproto", "0", VT_I32, 0, 5, C | SE | P, {}},
    {"reset_interval", "0", VT_U32, 0, 4294967295LL, C | SY, {}},
    {"retry", "6", VT_I32, 0, 99, C | R, {}},
    {"rf_encrypt", "off", VT_BOOL, 0, 1, C | R, {}},
    {"rfpower", nullptr, VT_COMBO, 1, 8, C | R, {nullptr, "8", "8", "2", "8"}},
    {"s/n", nullptr, VT_I32, -1, -1, SY, {}},
    {"sdi", "2", VT_U8, 0, 5, C, {}},
    {"setcon", "0,0,0,255", VT_STR, 0, 15, C | R, {}},
    {"short_packet_delay", "10", VT_U32, 0, 3000, C | R, {}},
    {"stopbits", "1", VT_I32, 1, 2, C | SE, {}},
    {"termt", "10", VT_I32, 0, 5000, C | SE | P, {}},
    {"tx_buffs", "6", VT_U32, 1, 6, C | N, {}},
    {"tx_delay", "10", VT_U32, 0, 10000, C | R, {}},
    {"uptime_div", "1.00000", VT_DOUBLE, 1, 31536000, C | SY, {}},
    {"version", nullptr, VT_NONE, -1, -1, SY, {}},
    {"xhflow", "off", VT_BOOL, 0, 1, C | SE, {}},
};

// Null for a key the table does not know; config_defaults then uses the bounds passed to it.
const descriptor_t* find_descriptor(std::string_view key) {
  for (const descriptor_t& d : kDescriptors)
    if (key == d.key) return &d;
  return nullptr;
}

// Reply type words, tested in this order against the end of the line.
struct suffix_t {
  const char* text;
  int32_t type;
};
// The leading comma keeps similar words apart: a line ending in ",UINT8" does not end in ",INT8".
const suffix_t kSuffixes[] = {
    {", ROSTR", VT_NONE}, {",F", VT_FLOAT}, {",FLOAT", VT_FLOAT}, {",D", VT_DOUBLE}, {",DOUBLE", VT_DOUBLE},
    {",U32", VT_U32},     {",UINT32", VT_U32}, {",I32", VT_I32}, {",INT32", VT_I32}, {",U8", VT_U8},
    {",UINT8", VT_U8},    {",I8", VT_I8},   {",INT8", VT_I8},   {",S", VT_STR},     {",STR", VT_STR},
    {",B", VT_BOOL},      {",BOOL", VT_BOOL}, {",IP", VT_IPV4}, {",IPV4", VT_IPV4},
};

constexpr uint32_t kNoLimitKeepEmpty = 0xFFFFFFFFu;

const config_entry_t& empty_entry() {
  // One static object, so the reference config_find returns for an absent key stays valid and
  // reads as empty text.
  static const config_entry_t e;
  return e;
}

// One reply line as the parser reads it: key, value, type and the reply's COMBO bounds.
struct reply_line_t {
  // Stays false for a line that holds no key and value; the parsers skip such a line.
  bool entry = false;
  std::string key, value;
  int32_t type = 0;
  int64_t min = -1, max = -1;
};

reply_line_t read_reply_line(std::string line) {
  reply_line_t out;
  if (orvane::str_contains(line, "version date_bl_fw_gen")) {
    // Only the first comma item of the value counts; without "= " there is no value at all.
    const std::size_t eq = line.find("= ");
    if (eq == std::string::npos) return out;
    std::string rest = line.substr(eq + 2);
    const std::size_t next = rest.find("= ");
    if (next != std::string::npos) rest.resize(next);
    const std::vector<std::string> items = orvane::str_split(rest, ",", kNoLimitKeepEmpty);
    // Rewritten as an ordinary line so that the code below handles it: "version date_bl_fw_gen =
    // 202201071036,7" becomes "version = 202201071036".
    line = "version = " + (items.empty() ? std::string() : items[0]);
  }
  // Cuts the type word off, so "baud = 19200,I32" leaves "baud = 19200" with type VT_I32. A line
  // without a type word keeps type 0, which is VT_NONE.
  for (const suffix_t& s : kSuffixes) {
    if (orvane::str_ends_with(line, s.text)) {
      line.resize(line.size() - std::char_traits<char>::length(s.text));
      out.type = s.type;
    }
  }
  // The stretch from ",:" to a later comma is collapsed first, so that its text does not get in
  // the way of the split into value and bounds.
  if (orvane::str_contains(line, ",COMBO ")) {
    orvane::str_regex_replace(line, ",:.*,", ",", false);
    out.type = VT_COMBO;
  }
  const std::vector<std::string> kv = orvane::str_split(line, " = ", 2);
  if (kv.size() < 2) return out;
  out.entry = true;
  out.key = kv[0];
  out.value = kv[1];
  if (out.type == VT_COMBO) {
    // "2,COMBO 1 4" splits into value "2" and the words COMBO, 1 and 4, giving bounds 1 and 4.
    // With fewer words both bounds stay -1; a bound that cannot be read becomes 0.
    const std::vector<std::string> parts = orvane::str_split(out.value, ",", kNoLimitKeepEmpty);
    if (parts.size() >= 2) {
      out.value = parts[0];
      const std::vector<std::string> words = orvane::str_split(parts[1], " ", kNoLimitKeepEmpty);
      if (words.size() >= 3) {
        int32_t lo = 0, hi = 0;
        out.min = k41_read_int32(words[1], lo) ? lo : 0;
        out.max = k41_read_int32(words[2], hi) ? hi : 0;
      }
    }
  }
  return out;
}

}  // namespace

// The reference points into keys, so it must not be kept across a parse or an append.
const config_entry_t& k41_config_model::config_find(std::string_view key) const {
  for (const config_entry_t& e : keys)
    if (e.key == key) return e;
  return empty_entry();
}

// Returns null instead of the shared empty entry, so that callers cannot write to that one by
// mistake.
config_entry_t* k41_config_model::find_mutable(std::string_view key) {
  for (config_entry_t& e : keys)
    if (e.key == key) return &e;
  return nullptr;
}

// For a key with a descriptor, the descriptor's bounds replace those from the reply; min and max
// count only for unknown keys. An unknown key in a script ends up as VT_NONE.
void k41_config_model::config_defaults(config_entry_t& entry, std::string key, std::string value, bool from_script,
                                       int32_t reply_type, int64_t min, int64_t max) {
  orvane::str_trim(key);
  orvane::str_trim(value);
  entry.key = key;
  entry.value = value;
  // Stays in place when neither the descriptor nor the model supplies a default.
  entry.default_text = k41_no_default;
  entry.type = from_script ? VT_NONE : reply_type;
  if (const descriptor_t* d = find_descriptor(entry.key)) {
    if (from_script) entry.type = d->type;
    entry.min = d->min;
    entry.max = d->max;
    // For baud this gives 0x1 | 0x4 | 0x40 = 0x45: the full, changed and serial views.
    entry.flags = VIEW_ALL | d->views;
    if (d->default_text) {
      entry.default_text = d->default_text;
    } else if (model_id >= 1 && model_id <= 4 && d->by_model[model_id]) {
      // Uses the model known when this line is read; a model line further down does not alter
      // entries already filled.
      entry.default_text = d->by_model[model_id];
    }
  } else {
    entry.min = min;
    entry.max = max;
    entry.flags = VIEW_ALL | VIEW_OTHER;
  }
  if (entry.key == "model") {
    model_id = 0;
    int64_t v = 0;
    if (k41_read_int64(entry.value, v)) model_id = static_cast<int32_t>(v);
  } else if (entry.key == "version") {
    int64_t v = 0;
    fw_version = k41_read_int64(entry.value, v) ? v : 0;
  } else if (entry.key == "frequency" && from_script) {
    // Scripts saved without the identity keys have no model line, so the model is derived from the
    // band: 460 gives 1, 161 gives 2, 218 gives 3. A frequency outside the three bands gives 0 and
    // unreadable text gives 2.
    double x = 0;
    if (!k41_read_double(entry.value, x)) model_id = 2;
    else if (x >= 410 && x <= 480) model_id = 1;
    else if (x >= 150 && x <= 174) model_id = 2;
    else if (x >= 217 && x <= 220) model_id = 3;
    else model_id = 0;
  }
}

void k41_config_model::config_model_defaults() {
  if (config_entry_t* ip = find_mutable("ip_addr")) {
    int n = 100;
    int64_t sn = 0;
    const config_entry_t* s = find_mutable("s/n");
    // The last two digits of the serial number pick the host part: 12345 gives 45 + 100, so
    // 172.16.8.145. Without a readable serial number the default is 172.16.8.100.
    if (s && k41_read_int64(s->value, sn)) n = static_cast<int>(sn % 100) + 100;
    ip->default_text = orvane::str_format("172.16.8.%i", n);
  }
  if (config_entry_t* dev = find_mutable("deviation")) {
    // The default deviation follows the channel spacing, compared as text: "2" gives 2000.000000.
    // Any other text leaves the default that config_defaults set.
    const std::string& cs = config_find("chspace").value;
    if (cs == "1") dev->default_text = "1500.000000";
    else if (cs == "2") dev->default_text = "2000.000000";
    else if (cs == "3" || cs == "4") dev->default_text = "3000.000000";
  }
  if (config_entry_t* pl = find_mutable("packlength")) {
    // Firmware before this version gets the larger limit; a version of 0, from a reply whose
    // version could not be read, also counts as older.
    if (fw_version < k41_fw_packlength_1500) {
      pl->max = 2000;
      pl->default_text = "2000";
    }
  }
}

void k41_config_model::clear_keys() {
  keys.clear();
  // Runs after the table is empty and before new entries arrive, so the callback sees no old keys.
  if (on_keys_cleared) on_keys_cleared();
}

void k41_config_model::print_entry(const config_entry_t& e) const {
  // The passphrase never reaches the console.
  const std::string line = e.key + " = " + (e.key == "passp" ? std::string() : e.value) + "\n";
  if (console_line) console_line(line);
  else std::fputs(line.c_str(), stdout);
}

void k41_config_model::config_parse(std::string_view text) {
  // The text must not point into keys, because the table is emptied before the text is split.
  clear_keys();
  for (std::string& line : orvane::str_split(text, "\r\n", 0)) {
    reply_line_t r = read_reply_line(std::move(line));
    if (!r.entry) continue;
    // The entry is appended first and then filled in place through keys.back(), so config_defaults
    // must not add to keys itself.
    keys.emplace_back();
    config_defaults(keys.back(), std::move(r.key), std::move(r.value), false, r.type, r.min, r.max);
    print_entry(keys.back());
  }
  config_model_defaults();
}

// Uses the same line reader as config_parse, so the two agree on what counts as an entry, and
// leaves the current table untouched.
bool k41_config_model::config_text_has_entry(std::string_view text) {
  for (std::string& line : orvane::str_split(text, "\r\n", 0))
    if (read_reply_line(std::move(line)).entry) return true;
  return false;
}

void k41_config_model::config_script_parse(std::string_view text) {
  const std::vector<std::string> lines = orvane::str_split(text, "\n", 0);
  clear_keys();
  for (std::string line : lines) {
    const std::string word = line.substr(0, line.find(' '));
    // Turns the script form into the reply form: "baud 19200" becomes "baud = 19200". Only the
    // first occurrence is replaced, so a value that repeats the key is left alone.
    if (!word.empty()) orvane::str_replace(line, word, word + " =", 1);
    std::vector<std::string> kv = orvane::str_split(line, " = ", 2);
    if (kv.size() < 2) continue;
    keys.emplace_back();
    config_defaults(keys.back(), std::move(kv[0]), std::move(kv[1]), true, VT_NONE, -1, -1);
    print_entry(keys.back());
  }
  config_model_defaults();
}

// Writes the "key value" lines that config_script_parse reads back, in table order. Unlike
// print_entry, it includes the passphrase in full.
std::string k41_config_model::config_script_save(bool all_keys) const {
  std::string out;
  for (const config_entry_t& e : keys) {
    if (!all_keys && (e.key == "blversion" || e.key == "version" || e.key == "model" || e.key == "s/n")) continue;
    out += e.key;
    out += ' ';
    out += e.value;
    out += '\n';
  }
  return out;
}
