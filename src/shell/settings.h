#pragma once
// Program settings in $XDG_CONFIG_HOME/<program>/<program>.xml: the root element is named after
// the program, one child element per setting with its value as text, lists as repeated <item>
// children, maps as <item key=".." value=".."/>. Text that XML would not keep byte for byte
// (control characters, CR, bytes that are not UTF-8) is written base64 with encoding="base64".
// Unknown elements are ignored. A file is used only when it parses and every value has its
// type; otherwise the record keeps its defaults.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::shell {

// Empty when the program name is not a plain file name or no home folder is known.
std::string config_folder(std::string_view program);
std::string config_file(std::string_view program);
// Creates the config folder (and missing parents) with mode 0700.
bool make_config_folder(std::string_view program);

// Binds a record's members to element names for one read or write.
class settings_fields {
 public:
  settings_fields& item(std::string name, int& v);
  settings_fields& item(std::string name, std::int64_t& v);
  settings_fields& item(std::string name, bool& v);
  settings_fields& item(std::string name, double& v);
  settings_fields& item(std::string name, std::string& v);
  settings_fields& item(std::string name, std::vector<std::string>& v);
  settings_fields& item(std::string name, std::vector<int>& v);
  settings_fields& item(std::string name, std::map<std::string, std::string>& v);

  std::string to_xml(std::string_view root) const;
  // Writes the bound members only when the whole text is valid; false leaves them untouched.
  bool from_xml(std::string_view xml, std::string_view root);

 private:
  using target = std::variant<int*, std::int64_t*, bool*, double*, std::string*, std::vector<std::string>*,
                              std::vector<int>*, std::map<std::string, std::string>*>;
  struct field {
    std::string name;
    target ptr;
  };
  std::vector<field> fields_;
};

// Largest settings file read.
inline constexpr std::size_t kMaxSettingsSize = 1 << 20;

// Whole file, at most kMaxSettingsSize bytes; false when missing, unreadable or too large.
bool read_settings_text(const std::string& path, std::string& out);
// Creates the folder (mode 0700) and replaces the file atomically (mode 0600). Refuses, with a
// message on stderr, a text larger than a settings file may be when read.
bool write_settings_text(std::string_view program, const std::string& xml);

// describe(settings_fields&, Rec&) binds the record's members.
template <class Rec, class Describe>
bool load_settings(std::string_view program, Rec& rec, Describe describe) {
  std::string text;
  if (!read_settings_text(config_file(program), text)) return false;
  Rec tmp = rec;
  settings_fields f;
  describe(f, tmp);
  if (!f.from_xml(text, program)) return false;
  rec = std::move(tmp);
  return true;
}

template <class Rec, class Describe>
bool save_settings(std::string_view program, const Rec& rec, Describe describe) {
  Rec copy = rec;
  settings_fields f;
  describe(f, copy);
  return write_settings_text(program, f.to_xml(program));
}

}  // namespace orvane::shell
