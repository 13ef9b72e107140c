// Values: the type checks and the writes of single variables.
#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "radio/magic_null.h"

using orvane::str_split;
using orvane::str_count_char;

namespace {

// Must not exceed the limit used when reading text, or set could store a value that a later
// restore rejects.
constexpr std::size_t max_value = 2047;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// The null marker and the empty string count as "not set" and pass whatever the limits are.
bool cfgdb_check_int(const std::string& value, std::int32_t min, std::int32_t max)
{
    if (value == MAGIC_NULL || value.empty())
        return true;
    // A text with bytes after its number is no number, so no integer key takes it; odd but
    // whole spellings stored earlier keep loading.
    std::int32_t n = 0;
    if (!cfgdb_int_value(value, n))
        return false;
    // Limits of 0 and 0 mean that no range was declared, yet negative numbers are still refused:
    // 70000 passes and -1 does not.
    if (min != 0 || max != 0)
        return n >= min && n <= max;
    return n >= 0;
}

// Accepts printable ASCII, space to tilde. The limits count characters, and 0 with 0 means any
// length. Unlike the integer check, an empty string gets no exemption: with limits 1 and 32 it is
// refused.
bool cfgdb_check_displaystr(const std::string& value, std::int32_t min, std::int32_t max)
{
    if (value == MAGIC_NULL)
        return true;
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    if (min != 0 || max != 0) {
        const auto n = static_cast<std::int64_t>(value.size());
        return n >= min && n <= max;
    }
    return true;
}

// The limits count octets, not characters: 0a:1b:2c is three octets with two colons. Each piece
// must be exactly two hex digits.
bool cfgdb_db_t::check_octetstr(const std::string& value, std::int32_t min, std::int32_t max) const
{
    std::int64_t n = 0;
    std::int64_t colons = 0;
    if (value != MAGIC_NULL && !value.empty()) {
        const std::vector<std::string> pieces = str_split(value, ":", -1);
        n = static_cast<std::int64_t>(pieces.size());
        colons = str_count_char(value, ":");
        for (const auto& p : pieces)
            if (p.size() != 2 || !is_hex(p[0]) || !is_hex(p[1]))
                return false;
    }
    if (min != 0 || max != 0) {
        if (n < min || n > max)
            return false;
        // Zero octets pass here if min allows them. Without limits, the test below needs one colon
        // fewer than octets, so an empty value fails there, as 0 is not -1.
        return n == 0 || colons == n - 1;
    }
    return colons == n - 1;
}

bool cfgdb_db_t::check_ip4addr(const std::string& value) const
{
    if (value == MAGIC_NULL || value.empty())
        return true;
    std::size_t start = 0;
    int parts = 0;
    for (;;) {
        const auto dot = value.find('.', start);
        const std::string part = value.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Counted before parsing, so 1.2.3.4.5 is refused at its fifth part.
        if (++parts > 4)
            return false;
        std::int32_t n = 0;
        // An empty part catches doubled, leading and trailing dots, as in 10..0.1.
        if (part.empty() || part.size() > 3 || !cfgdb_to_int(part, n) || n < 0 || n > 255)
            return false;
        // The part without a following dot is the last one, and it must be the fourth: 10.0.1
        // stops at three and fails.
        if (dot == std::string::npos)
            return parts == 4;
        start = dot + 1;
    }
}

// The prefix chooses the form: H:: takes 1 to 32 colon-separated hex octets, as in H::6f:6b, and
// T:: takes 1 to 32 bytes as they are. A value with neither prefix is refused, and so is a bare
// prefix.
bool cfgdb_db_t::check_ssidstr(const std::string& value) const
{
    if (value.starts_with("H::"))
        return check_octetstr(value.substr(3), 1, 32);
    if (value.starts_with("T::")) {
        const std::size_t n = value.size() - 3;
        return n >= 1 && n <= 32;
    }
    return false;
}

// Each allowed value of an enum is a record of its own: red belongs to color if color.red:type
// exists and holds ENUM.
bool cfgdb_db_t::check_enum(const std::string& type_name, const std::string& value) const
{
    const std::string* v = value_of(type_name + "." + value + ":type");
    return v && *v == "ENUM";
}

// Enums have no case here and end in false, since check_enum needs the type's name, not a code.
// The limits play no part for IP4ADDR and SSIDSTR.
bool cfgdb_db_t::check_type(std::int32_t code, const std::string& value, std::int32_t min, std::int32_t max) const
{
    switch (code) {
    case CFGDB_TYPE_DISPLAYSTR: return cfgdb_check_displaystr(value, min, max);
    case CFGDB_TYPE_INT: return cfgdb_check_int(value, min, max);
    case CFGDB_TYPE_OCTETSTR: return check_octetstr(value, min, max);
    case CFGDB_TYPE_IP4ADDR: return check_ip4addr(value);
    case CFGDB_TYPE_SSIDSTR: return check_ssidstr(value);
    default: return false;
    }
}

// Use min and max only when this returns true; both records must exist and parse.
bool cfgdb_db_t::read_limits(const std::string& key, std::int32_t& min, std::int32_t& max) const
{
    const name_ref n = name_of(key);
    const std::string* lo = attribute(n, cfgdb_schema_t::at_min);
    const std::string* hi = attribute(n, cfgdb_schema_t::at_max);
    return lo && hi && cfgdb_to_int(*lo, min) && cfgdb_to_int(*hi, max);
}

bool cfgdb_db_t::validate(const std::string& key, const std::string& value) const
{
    return validate_name(name_of(key), value);
}

bool cfgdb_db_t::validate_name(const name_ref& n, const std::string& value) const
{
    // A newline cannot be carried by a KEY='value' line, whatever the type allows.
    if (value.find('\n') != std::string::npos)
        return false;
    const std::string* type_text = attribute(n, cfgdb_schema_t::at_type);
    if (!type_text)
        return false;
    const std::string_view type = *type_text;
    if (type == "IP4ADDR")
        return check_ip4addr(value);
    if (type == "SSIDSTR")
        return check_ssidstr(value);
    // These three types need both limit records. A missing or unreadable one refuses every value
    // instead of lifting the limit.
    if (type == "DISPLAYSTR" || type == "OCTETSTR" || type == "INT") {
        std::int32_t min = 0;
        std::int32_t max = 0;
        const std::string* lo = attribute(n, cfgdb_schema_t::at_min);
        const std::string* hi = attribute(n, cfgdb_schema_t::at_max);
        if (!lo || !hi || !cfgdb_to_int(*lo, min) || !cfgdb_to_int(*hi, max))
            return false;
        if (type == "DISPLAYSTR")
            return cfgdb_check_displaystr(value, min, max);
        if (type == "INT")
            return cfgdb_check_int(value, min, max);
        return check_octetstr(value, min, max);
    }
    // Any other type text is taken as the name of an enum, so an unknown type fails by having no
    // matching member record.
    return check_enum(*type_text, value);
}

bool cfgdb_db_t::set(const std::string& key, const std::string& value) { return set_named(key, name_of(key), value); }

bool cfgdb_db_t::set_named(const std::string& key, const name_ref& n, const std::string& value)
{
    if (std::string_view(key) == "schema") {
        cfgdb_error("%s key is read only", key.c_str());
        return false;
    }
    // Tested before set_cell, so table cells obey the same length limit as plain variables.
    if (value.size() > max_value) {
        cfgdb_error("value exceeds maximum length");
        return false;
    }
    // A false from set_cell is not final: the key may be a plain variable, which is tried next.
    // The error is reported only when both ways fail.
    if (set_cell(key, value))
        return true;
    // Only declared variables take a plain write: a column key (which has a type but no
    // value record) would otherwise leave a stray record that dumps reach.
    if (attribute(n, cfgdb_schema_t::at_value) && validate_name(n, value))
        return put_attribute(n, cfgdb_schema_t::at_value, value);
    cfgdb_error("%s --> %s: failed validation", key.c_str(), cfgdb_shown_value(key, value).c_str());
    return false;
}

bool cfgdb_db_t::reset(const std::string& key)
{
    cfgdb_row_key_t ref;
    // All rows of a column share one default: a cell in table port, column speed, uses
    // port_speed:default, while a plain key chan uses chan:default.
    const std::string default_key =
        parse_cell_key(key, ref) ? ref.table + "_" + ref.column + ":default" : key + ":default";
    const std::string* def = value_of(default_key);
    // Only an existing variable or cell is reset; anything else would add a stray record.
    if (!def || !has(key, ":value")) {
        cfgdb_error("failed to find record with default value for %s", key.c_str());
        return false;
    }
    return put(key, ":value", *def);
}
