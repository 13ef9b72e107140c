// KEY='value' text (restore and dump) and the schema dump.
#include "cfgdb/cfgdb.h"
#include "radio/magic_null.h"

namespace {

constexpr std::size_t max_line = 2107;
constexpr std::size_t max_key = 55;
constexpr std::size_t max_value = 2047;
constexpr std::size_t max_schema_line = 2159;

bool write_all(orvane::eio& stream, const std::string& text)
{
    return stream.write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
}

} // namespace

std::vector<std::string> cfgdb_db_t::read_kv_line(orvane::eio& stream) const
{
    // The length limit counts an escape pair as the one byte it stands for, so every
    // line a dump writes for an accepted value can be read back.
    std::string line;
    std::size_t logical = 0;
    bool pending_backslash = false;
    bool at_end = false;
    for (;;) {
        if (logical > max_line)
            break;
        const int c = stream.getc();
        if (c < 0) {
            at_end = true;
            break;
        }
        if (c == '\n')
            break;
        line += static_cast<char>(c);
        if (pending_backslash && (c == '\\' || c == '\'')) {
            pending_backslash = false;
        } else {
            ++logical;
            pending_backslash = c == '\\';
        }
    }
    if (line.empty())
        return at_end ? std::vector<std::string>{} : std::vector<std::string>{std::string()};
    if (logical > max_line) {
        cfgdb_error("line exceeds maximum length");
        return {MAGIC_NULL};
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
        cfgdb_error("key '%s' does not contain '='", line.c_str());
        return {MAGIC_NULL};
    }
    std::string key = line.substr(0, eq);
    std::string raw = line.substr(eq + 1);
    if (key.size() > max_key) {
        cfgdb_error("key exceeds maximum length");
        return {MAGIC_NULL};
    }
    std::string value;
    if (raw.size() >= 2) {
        if (raw.front() != '\'' || raw.back() != '\'') {
            cfgdb_error("value is not quoted with single quotes");
            return {MAGIC_NULL};
        }
        value = cfgdb_unescape(raw.substr(1, raw.size() - 2));
    } else {
        value = raw == "'" ? std::string() : raw;
    }
    if (value.size() > max_value) {
        cfgdb_error("value exceeds maximum length");
        return {MAGIC_NULL};
    }
    return {std::move(key), std::move(value)};
}

bool cfgdb_db_t::apply_kv_text(orvane::eio& stream)
{
    for (;;) {
        const std::vector<std::string> kv = read_kv_line(stream);
        if (kv.empty())
            return true;
        if (kv.size() == 1) {
            if (kv[0] == MAGIC_NULL)
                return false;
            continue;
        }
        const std::string& key = kv[0];
        const std::string& value = kv[1];
        cfgdb_row_key_t ref;
        if (has(key + ":value")) {
            if (!set(key, value))
                cfgdb_error("warning1: skipping restore of %s='%s'", key.c_str(), value.c_str());
        } else if (parse_cell_key(key, ref)) {
            if (!set(key, value))
                cfgdb_error("warning2: skipping restore of %s='%s'", key.c_str(), value.c_str());
        }
    }
}

bool cfgdb_db_t::dump(orvane::eio& stream, bool all) const
{
    static const std::string value_suffix = ":value";
    static const std::string rows_suffix = ":num_rows";
    std::string line;
    for (const auto& [key, value] : records_) {
        if (key == MAGIC_NULL && value == MAGIC_NULL)
            continue;
        if (all) {
            line = key;
        } else if (key.ends_with(value_suffix)) {
            line.assign(key, 0, key.size() - value_suffix.size());
            if (line == "schema")
                continue;
        } else if (key.ends_with(rows_suffix)) {
            line.assign(key, 0, key.size() - rows_suffix.size());
            line += "_numrows";
        } else {
            continue;
        }
        line += "='";
        line += cfgdb_escape(value);
        line += "'\n";
        if (!write_all(stream, line))
            return false;
    }
    return true;
}

bool cfgdb_db_t::dump_schema(orvane::eio& stream) const
{
    static const std::string type_suffix = ":type";
    for (const auto& [key, value] : records_) {
        if (!key.ends_with(type_suffix))
            continue;
        const std::string name = key.substr(0, key.find(':'));
        std::string line;
        if (value == "ENUM") {
            line = "ENUMDEF;" + name + ";DC;DC;DC;DC;\n";
        } else {
            const auto cut = name.rfind('_');
            const bool listdef = cut != std::string::npos && has(name.substr(0, cut) + ":num_rows");
            const std::string* min = value_of(name + ":min");
            const std::string* max = value_of(name + ":max");
            const std::string* def = value_of(name + ":default");
            if (!min || !max || !def) {
                cfgdb_error("could not retrieve required records for a schema dump");
                return false;
            }
            line = std::string(listdef ? "LISTDEF;" : "VARDEF;") + name + ";" + value + ";" + *min + ";" + *max +
                   ";" + *def + ";\n";
        }
        if (line.size() > max_schema_line || !write_all(stream, line))
            return false;
    }
    return true;
}
