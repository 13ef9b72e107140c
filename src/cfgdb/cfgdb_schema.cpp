// The database model and the schema text: reading, checking and storing declarations.
#include <cinttypes>
#include <iterator>
#include <string_view>

#include "cfgdb/cfgdb.h"
#include "radio/magic_null.h"

namespace {

constexpr std::size_t max_field = 2047;
constexpr std::size_t max_text_key = 55;

const char* const field_names[6] = {"definition", "name", "type", "minimum value", "maximum value", "default value"};

} // namespace

void cfgdb_schema_line_t::reset()
{
    kind = MAGIC_NULL;
    name = MAGIC_NULL;
    type = 0;
    min = 0;
    max = 0;
    def = MAGIC_NULL;
}

// ---------------------------------------------------------------- model

cfgdb_record_t cfgdb_db_t::find(const std::string& key) const
{
    const auto it = records_.find(key);
    if (it == records_.end())
        return {MAGIC_NULL, MAGIC_NULL};
    return {it->first, it->second};
}

bool cfgdb_db_t::has(const std::string& key) const { return records_.find(key) != records_.end(); }

const std::string* cfgdb_db_t::value_of(const std::string& key) const
{
    const auto it = records_.find(key);
    return it == records_.end() ? nullptr : &it->second;
}

bool cfgdb_db_t::put(const std::string& key, const std::string& value)
{
    try {
        records_.insert_or_assign(key, value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::size_t cfgdb_db_t::erase(const std::string& key) { return records_.erase(key); }
void cfgdb_db_t::clear() { records_.clear(); }
std::size_t cfgdb_db_t::size() const { return records_.size(); }
bool cfgdb_db_t::empty() const { return records_.empty(); }
void cfgdb_db_t::swap(cfgdb_db_t& other) noexcept { records_.swap(other.records_); }

bool cfgdb_db_t::copy_from(const cfgdb_db_t& other)
{
    if (&other == this)
        return true;
    try {
        records_ = other.records_;
    } catch (const std::bad_alloc&) {
        records_.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- schema text

bool cfgdb_db_t::read_schema_line(orvane::eio& stream, cfgdb_schema_line_t& line, bool& ok)
{
    line.reset();
    ok = true;
    std::string field;
    int k = 0;
    std::size_t other_bytes = 0;
    for (;;) {
        const int c = stream.getc();
        if (c < 0)
            return false;
        if (c == '\n') {
            if (other_bytes == 0)
                return true;
            cfgdb_error("incomplete line in schema: %s", field.c_str());
            ok = false;
            return false;
        }
        if (c == ';') {
            switch (k) {
            case 0: line.kind = field; break;
            case 1: line.name = field; break;
            case 2: {
                std::int32_t code = cfgdb_type_code(field);
                if (code == 0)
                    code = cfgdb_type_register(field);
                line.type = code;
                break;
            }
            case 3: line.min = cfgdb_to_limit(field); break;
            case 4: line.max = cfgdb_to_limit(field); break;
            default: line.def = field; break;
            }
            if (++k < 6) {
                field.clear();
                continue;
            }
            for (;;) {
                const int rest = stream.getc();
                if (rest < 0 || rest == '\n' || rest == 0)
                    break;
            }
            return true;
        }
        field += static_cast<char>(c);
        ++other_bytes;
        if (field.size() > max_field) {
            cfgdb_error("%s too long in schema", field_names[k]);
            ok = false;
            return false;
        }
    }
}

bool cfgdb_db_t::check_schema_line(const cfgdb_schema_line_t& line) const
{
    if (!cfgdb_check_name(line.name, line.kind))
        return false;
    if (line.kind == "ENUMDEF")
        return true;
    // A table's row count is dumped as <table>_numrows, which must fit a KEY='value' key.
    if (line.kind == "LISTDEF") {
        const auto cut = line.name.rfind('_');
        if (cut != std::string::npos && cut + 8 > max_text_key)
            return false;
    }
    if (line.type >= CFGDB_TYPE_DISPLAYSTR && line.type <= CFGDB_TYPE_SSIDSTR) {
        if (line.max < line.min) {
            cfgdb_error("ERR4: max: %" PRId64 " is less than min: %" PRId64, line.max, line.min);
            return false;
        }
        return check_type(line.type, line.def, static_cast<std::int32_t>(line.min),
                          static_cast<std::int32_t>(line.max));
    }
    const std::string type_name = cfgdb_type_name(line.type);
    const std::string* v = value_of(type_name + "." + line.def + ":type");
    if (v && *v == "ENUM")
        return true;
    cfgdb_error("ERR1: %s has an invalid type: %s", line.name.c_str(), type_name.c_str());
    return false;
}

bool cfgdb_db_t::append_column(const std::string& table, const std::string& column)
{
    const std::string key = table + ":col_names";
    const std::string* old = value_of(key);
    return put(key, old ? *old + "," + column : column);
}

bool cfgdb_db_t::store_schema_line(const cfgdb_schema_line_t& line)
{
    const auto write = [this](const std::string& key, const std::string& value) {
        if (put(key, value))
            return true;
        cfgdb_error("failed to write %s", key.c_str());
        return false;
    };
    if (line.kind == "ENUMDEF")
        return write(line.name + ":type", "ENUM");
    const bool listdef = line.kind == "LISTDEF";
    if (!listdef && line.kind != "VARDEF")
        return true;
    if (listdef) {
        const auto cut = line.name.rfind('_');
        if (cut == std::string::npos) {
            cfgdb_error("invalid LISTDEF: %s", line.name.c_str());
            return false;
        }
        const std::string table = line.name.substr(0, cut);
        const std::string column = line.name.substr(cut + 1);
        if (!write(table + ":num_rows", "0"))
            return false;
        if (!append_column(table, column)) {
            cfgdb_error("failed to add '%s' to column names", column.c_str());
            return false;
        }
    }
    // The attribute keys of one name sort next to each other (default, max, min, type,
    // value), so each is put beside the previous one instead of searched from the root.
    const std::pair<const char*, std::string> attributes[] = {
        {":default", line.def},
        {":max", std::to_string(line.max)},
        {":min", std::to_string(line.min)},
        {":type", cfgdb_type_name(line.type)},
        {":value", line.def},
    };
    auto hint = records_.lower_bound(line.name + ":default");
    for (const auto& [suffix, value] : attributes) {
        if (!listdef || std::string_view(suffix) != ":value") {
            const std::string key = line.name + suffix;
            try {
                hint = std::next(records_.insert_or_assign(hint, key, value));
            } catch (const std::bad_alloc&) {
                cfgdb_error("failed to write %s", key.c_str());
                return false;
            }
        }
    }
    return true;
}

bool cfgdb_db_t::load_schema(orvane::eio& stream, const std::string& stream_name)
{
    clear();
    cfgdb_schema_line_t line;
    line.reset();
    line.kind = "VARDEF";
    line.name = "schema";
    line.type = CFGDB_TYPE_DISPLAYSTR;
    line.min = 1;
    line.max = 1024;
    line.def = stream_name;
    if (!check_schema_line(line) || !store_schema_line(line))
        return false;
    for (;;) {
        bool ok = true;
        if (!read_schema_line(stream, line, ok))
            return ok;
        if (line.kind == MAGIC_NULL)
            continue;
        if (!check_schema_line(line) || !store_schema_line(line))
            return false;
    }
}
