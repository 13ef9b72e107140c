/*
 * Turns bound record members into XML and back, and locates, reads and writes the file that holds
 * them. settings_fields keeps a typed pointer per element name; std::visit on that type picks the
 * text form in both directions, so to_xml and from_xml have to agree type by type. Reading is
 * staged: the size is checked, values are parsed into a list, and members are assigned only after
 * the whole text has passed. Bytes that XML would alter travel as base64, marked by an attribute
 * the readers look for.
 */
#include "shell/settings.h"
#include "shell/save_file.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::shell {

namespace {

// The name becomes both a folder and a file name, so a slash or a dot name would lead out of the
// config folder. The 200 byte limit leaves room for the .xml ending within the usual 255 byte file
// name limit.
bool plain_name(std::string_view n) {
  if (n.empty() || n == "." || n == ".." || n.size() > 200) return false;
  for (char c : n)
    if (c == '/' || c == '\0') return false;
  return true;
}

// HOME wins over the password database. A relative path from either is passed over, as it would
// depend on the current folder; empty means no home is known.
std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::string config_home() {
  // Relative values are invalid by the XDG rules and are ignored.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') return x;
  const std::string h = home_folder();
  return h.empty() ? std::string() : h + "/.config";
}

// Creates missing parents first by calling itself on the path up to the last slash. For
// /home/a/.config/tool without .config, the inner call makes .config with 0700, then tool gets
// mode. Folders that exist keep the mode they have.
bool make_dirs(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const auto slash = path.find_last_of('/');
  // A slash at position 0 means the parent is the root folder, where the recursion ends.
  if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash), 0700)) return false;
  // EEXIST covers another process creating the folder between the stat and the mkdir.
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// The whole text has to be one number: "12x" and " 12" fail, and so does a value outside T.
// from_chars takes no leading plus, so it is stepped over here. On failure out keeps its value.
template <class T>
bool parse_number(std::string_view s, T& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') ++b;
  T v{};
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  out = v;
  return true;
}

// Uses from_chars, which ignores the locale, so the decimal sign is a point everywhere. A leading
// plus is refused here, unlike in parse_number.
bool parse_double(std::string_view s, double& out) {
  if (s.empty()) return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

// Without a precision to_chars gives the shortest text that reads back as the same double, 0.1 as
// "0.1", and 64 characters are enough for it.
std::string number_text(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Bound on the entries of one list or map when reading; one more makes the whole file fail.
constexpr std::size_t kMaxItems = 100000;

// Text XML keeps as it stands: valid UTF-8 of characters XML may hold, without CR (read back as
// LF) and, in attributes, without tab or LF (read back as spaces). Anything else goes base64.
bool xml_keeps(std::string_view s, bool attribute) {
  // Bytes that are not UTF-8 decode to replacement characters and encode back differently, so
  // comparing the round trip finds them.
  const QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  const QByteArray back = q.toUtf8();
  if (std::string_view(back.constData(), static_cast<std::size_t>(back.size())) != s) return false;
  // Whole code points are tested, so a character beyond 0xFFFF is judged once and not as two
  // surrogates. "a", LF, "b" passes as element text but not as an attribute.
  for (const char32_t c : q.toUcs4()) {
    const bool ok = c == 0x9 || c == 0xA ? !attribute
                                         : (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                                               (c >= 0x10000 && c <= 0x10FFFF);
    if (!ok) return false;
  }
  return true;
}

const QString kEncoding = QStringLiteral("encoding");
const QString kBase64 = QStringLiteral("base64");

QString xml_text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString base64_text(std::string_view s) {
  return QString::fromLatin1(QByteArray(s.data(), static_cast<qsizetype>(s.size())).toBase64());
}

// A text element, base64 with encoding="base64" when XML would not keep its bytes.
void write_text(QXmlStreamWriter& w, const QString& name, std::string_view v) {
  if (xml_keeps(v, false)) {
    w.writeTextElement(name, xml_text(v));
    return;
  }
  w.writeStartElement(name);
  w.writeAttribute(kEncoding, kBase64);
  w.writeCharacters(base64_text(v));
  w.writeEndElement();
}

// The bytes of a text read back: plain, or base64 as written above; false on anything else.
bool decoded(const QString& text, const QStringView encoding, std::string& out) {
  // A null view stands for a missing attribute, and then the text is taken as it is.
  if (encoding.isNull()) {
    out = text.toStdString();
    return true;
  }
  if (encoding != kBase64) return false;
  // Without the abort option Qt skips characters outside the alphabet, and a damaged value would
  // decode to wrong bytes unnoticed.
  const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return false;
  out.assign(r.decoded.constData(), static_cast<std::size_t>(r.decoded.size()));
  return true;
}

// Reads the text of the current element; false when it holds child elements.
bool element_text(QXmlStreamReader& r, std::string& out) {
  // The attributes are taken before the text is read, because reading moves the reader on to the
  // end tag and they are gone by then.
  const QString encoding = r.attributes().value(kEncoding).toString();
  const bool marked = r.attributes().hasAttribute(kEncoding);
  const QString t = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
  if (r.hasError()) return false;
  return decoded(t, marked ? QStringView(encoding) : QStringView(), out);
}

// Steps to the next child element of a list; false at its end or on text outside the items.
bool next_child(QXmlStreamReader& r, bool& bad) {
  bad = false;
  // Expects the reader on the list's start tag or on the end tag of the previous child, so the
  // next end tag met is the list's own. Whitespace and comments between items are passed over.
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) return true;
    if (r.isEndElement()) return false;
    if (r.isCharacters() && !r.isWhitespace()) {
      bad = true;
      return false;
    }
  }
  // The input ended before the list was closed; bad lets callers tell this from a normal end.
  bad = true;
  return false;
}

// Collects into a local list and hands it over only at the list's end tag, so a failure halfway
// leaves out as it was.
bool read_items(QXmlStreamReader& r, std::vector<std::string>& out) {
  std::vector<std::string> items;
  bool bad = false;
  while (next_child(r, bad)) {
    if (r.name() != QLatin1String("item") || items.size() >= kMaxItems) return false;
    std::string t;
    if (!element_text(r, t)) return false;
    items.push_back(std::move(t));
  }
  if (bad || r.hasError()) return false;
  out = std::move(items);
  return true;
}

bool read_map(QXmlStreamReader& r, std::map<std::string, std::string>& out) {
  std::map<std::string, std::string> m;
  bool bad = false;
  while (next_child(r, bad)) {
    if (r.name() != QLatin1String("item") || m.size() >= kMaxItems) return false;
    const auto a = r.attributes();
    if (!a.hasAttribute(QLatin1String("key")) || !a.hasAttribute(QLatin1String("value"))) return false;
    // One attribute covers both key and value, matching how to_xml writes the pair.
    const QStringView encoding = a.hasAttribute(kEncoding) ? a.value(kEncoding) : QStringView();
    std::string key, value;
    if (!decoded(a.value(QLatin1String("key")).toString(), encoding, key) ||
        !decoded(a.value(QLatin1String("value")).toString(), encoding, value))
      return false;
    // When a key is repeated the later value replaces the earlier one.
    m[std::move(key)] = std::move(value);
    // Moves to the item's end tag, where next_child expects to start.
    r.skipCurrentElement();
    if (r.hasError()) return false;
  }
  if (bad || r.hasError()) return false;
  out = std::move(m);
  return true;
}

}  // namespace

// With XDG_CONFIG_HOME unset and HOME at /home/a, program tool gives /home/a/.config/tool. Empty
// means failure and is passed on: config_file returns empty too, and make_config_folder returns
// false.
std::string config_folder(std::string_view program) {
  if (!plain_name(program)) return {};
  const std::string base = config_home();
  return base.empty() ? std::string() : base + "/" + std::string(program);
}

std::string config_file(std::string_view program) {
  const std::string dir = config_folder(program);
  return dir.empty() ? std::string() : dir + "/" + std::string(program) + ".xml";
}

bool make_config_folder(std::string_view program) {
  const std::string dir = config_folder(program);
  return !dir.empty() && make_dirs(dir, 0700);
}

// Each overload stores the address of v, so the member has to outlive this object. Returning *this
// lets calls be chained, and their order is the order of elements in the file.
settings_fields& settings_fields::item(std::string name, int& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, std::int64_t& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, bool& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, double& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, std::string& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, std::vector<std::string>& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, std::vector<int>& v) { fields_.push_back({std::move(name), &v}); return *this; }
settings_fields& settings_fields::item(std::string name, std::map<std::string, std::string>& v) { fields_.push_back({std::move(name), &v}); return *this; }

std::string settings_fields::to_xml(std::string_view root) const {
  QByteArray out;
  QXmlStreamWriter w(&out);
  // The line breaks and indents this adds fall between elements, where the readers ignore
  // whitespace.
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QString::fromUtf8(root.data(), static_cast<int>(root.size())));
  for (const field& f : fields_) {
    const QString name = QString::fromStdString(f.name);
    std::visit(
        [&](auto* p) {
          using T = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int64_t>) {
            w.writeTextElement(name, QString::number(*p));
          } else if constexpr (std::is_same_v<T, bool>) {
            w.writeTextElement(name, *p ? QStringLiteral("true") : QStringLiteral("false"));
          } else if constexpr (std::is_same_v<T, double>) {
            w.writeTextElement(name, QString::fromStdString(number_text(*p)));
          } else if constexpr (std::is_same_v<T, std::string>) {
            write_text(w, name, *p);
          } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            w.writeStartElement(name);
            for (const auto& s : *p) write_text(w, QStringLiteral("item"), s);
            w.writeEndElement();
          } else if constexpr (std::is_same_v<T, std::vector<int>>) {
            w.writeStartElement(name);
            for (int s : *p) w.writeTextElement(QStringLiteral("item"), QString::number(s));
            w.writeEndElement();
          } else {
            w.writeStartElement(name);
            for (const auto& [k, v] : *p) {
              w.writeEmptyElement(QStringLiteral("item"));
              // If either text needs base64, both get it, since the item has a single encoding
              // attribute. Key "a" with value "x", tab, "y" is written as "YQ==" and "eAl5".
              const bool plain = xml_keeps(k, true) && xml_keeps(v, true);
              w.writeAttribute(QStringLiteral("key"), plain ? xml_text(k) : base64_text(k));
              w.writeAttribute(QStringLiteral("value"), plain ? xml_text(v) : base64_text(v));
              if (!plain) w.writeAttribute(kEncoding, kBase64);
            }
            w.writeEndElement();
          }
        },
        f.ptr);
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out.toStdString();
}

bool settings_fields::from_xml(std::string_view xml, std::string_view root) {
  // Checked before any parsing; a text of exactly kMaxSettingsSize bytes is still accepted.
  if (xml.size() > kMaxSettingsSize) return false;
  QXmlStreamReader r(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
  if (!r.readNextStartElement()) return false;
  if (r.name() != QString::fromUtf8(root.data(), static_cast<int>(root.size()))) return false;
  // Values go to a staging copy; the members change only when the whole file is good.
  struct value_set {
    std::size_t index;
    std::variant<int, std::int64_t, bool, double, std::string, std::vector<std::string>, std::vector<int>,
                 std::map<std::string, std::string>>
        value;
  };
  // Kept in file order, so when an element is repeated each copy has to be valid and the last one
  // wins.
  std::vector<value_set> values;
  while (r.readNextStartElement()) {
    const std::string name = r.name().toString().toStdString();
    // An index equal to the number of fields means no match. If a name was bound twice, the later
    // binding gets the value.
    std::size_t idx = fields_.size();
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].name == name) idx = i;
    if (idx == fields_.size()) {
      // Steps over the unknown element with its children; broken XML inside it still fails the
      // file.
      r.skipCurrentElement();
      if (r.hasError()) return false;
      continue;
    }
    bool ok = std::visit(
        [&](auto* p) -> bool {
          using T = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            std::vector<std::string> v;
            if (!read_items(r, v)) return false;
            values.push_back({idx, std::move(v)});
            return true;
          } else if constexpr (std::is_same_v<T, std::vector<int>>) {
            std::vector<std::string> v;
            if (!read_items(r, v)) return false;
            std::vector<int> n(v.size());
            // A single entry that is not an int rejects the whole file, not just that list.
            for (std::size_t i = 0; i < v.size(); ++i)
              if (!parse_number(v[i], n[i])) return false;
            values.push_back({idx, std::move(n)});
            return true;
          } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
            std::map<std::string, std::string> m;
            if (!read_map(r, m)) return false;
            values.push_back({idx, std::move(m)});
            return true;
          } else {
            std::string t;
            if (!element_text(r, t)) return false;
            if constexpr (std::is_same_v<T, std::string>) {
              values.push_back({idx, std::move(t)});
              return true;
            } else if constexpr (std::is_same_v<T, bool>) {
              if (t == "true" || t == "1") values.push_back({idx, true});
              else if (t == "false" || t == "0") values.push_back({idx, false});
              else return false;
              return true;
            } else if constexpr (std::is_same_v<T, double>) {
              double d = 0;
              if (!parse_double(t, d)) return false;
              values.push_back({idx, d});
              return true;
            } else {
              // T is int or std::int64_t here, and the range follows it: 3000000000 is refused for
              // an int and accepted for a std::int64_t.
              T n{};
              if (!parse_number(t, n)) return false;
              values.push_back({idx, n});
              return true;
            }
          }
        },
        fields_[idx].ptr);
    if (!ok) return false;
  }
  // The loop above ends both at the root's end tag and on an error, so a file cut off inside the
  // root is caught here.
  if (r.hasError()) return false;
  // Nothing but whitespace or comments may follow the root element.
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() || (r.isCharacters() && !r.isWhitespace())) return false;
  }
  // The root is complete at this point, so input that merely runs out afterwards is accepted.
  if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError) return false;
  for (auto& vs : values) {
    std::visit(
        [&](auto* p) {
          using T = std::remove_pointer_t<decltype(p)>;
          // The staged value was made from this same field's type, so get_if finds it. No step
          // here can reject a value, so the members change together.
          if (auto* v = std::get_if<T>(&vs.value)) *p = std::move(*v);
        },
        fields_[vs.index].ptr);
  }
  return true;
}

bool read_settings_text(const std::string& path, std::string& out) {
  if (path.empty()) return false;
  // The "e" flag closes the descriptor on exec, so child programs do not inherit it.
  FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return false;
  std::string text;
  char buf[8192];
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    // Tested after each block, so a file that is huge or still growing costs at most one block
    // beyond the limit.
    if (text.size() > kMaxSettingsSize) {
      ok = false;
      break;
    }
    // A short read means the end or an error, and ferror tells which. A file of exactly 8192 bytes
    // takes a second read that returns 0.
    if (n < sizeof buf) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (ok) out = std::move(text);
  return ok;
}

bool write_settings_text(std::string_view program, const std::string& xml) {
  // A file too large to be read again would lose every value at the next start.
  if (xml.size() > kMaxSettingsSize) {
    std::fprintf(stderr, "%.*s: settings not saved: %zu bytes, more than a settings file may hold (%zu)\n",
                 static_cast<int>(program.size()), program.data(), xml.size(), kMaxSettingsSize);
    std::fflush(stderr);
    return false;
  }
  // The folder has to exist before a file can be opened in it. An empty config path also stops
  // here.
  if (!make_config_folder(program)) return false;
  return save_file_whole(QString::fromStdString(config_file(program)), xml, true) == save_result::ok;
}

}  // namespace orvane::shell
