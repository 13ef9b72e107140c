// Process-wide state of the configuration database (the last-error text, the debug flag,
// the type registry) and the number and text helpers the whole module shares.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "cfgdb/cfgdb.h"
#include "radio/magic_null.h"

namespace {

// The text and its lock live together. Outside an error the text holds MAGIC_NULL, so a reader
// gets that marker when nothing is waiting.
struct last_error_t {
    std::mutex mutex;
    std::string text = MAGIC_NULL;
};

// Built on the first call, which the language makes thread-safe, so an error raised while other
// static objects are being constructed still finds it ready.
last_error_t& last_error()
{
    static last_error_t e;
    return e;
}

std::atomic<bool>& debug_flag()
{
    // Starts on: messages go to standard output until cfgdb_set_debug(false) is called.
    static std::atomic<bool> flag{true};
    return flag;
}

// One lock and one counter, so two first sightings of names never share a code.
struct type_registry_t {
    std::mutex mutex;
    std::map<std::int32_t, std::string> by_code;
    std::map<std::string, std::int32_t> by_name;
    // The first code after the built-in ones, 0 to 5. It must stay above them, or a registered
    // name would overwrite a built-in entry in by_code.
    std::int32_t next = 6;
    type_registry_t()
    {
        // The position in this array is the code, so the order must match the CFGDB_TYPE_
        // constants in the header.
        const char* builtin[] = {"UNKNOWN", "DISPLAYSTR", "INT", "OCTETSTR", "IP4ADDR", "SSIDSTR"};
        for (std::int32_t i = 0; i < 6; ++i) {
            by_code[i] = builtin[i];
            by_name[builtin[i]] = i;
        }
    }
};

type_registry_t& types()
{
    static type_registry_t r;
    return r;
}

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads [space][sign]digits; digits counted, magnitude saturated past 2^32.
struct parsed_number {
    bool negative = false;
    std::size_t digits = 0;
    std::uint64_t magnitude = 0;
    // Where the reading stopped: the first byte after the digits.
    std::size_t end = 0;
};

// Never fails by itself: a text without a number comes back with digits 0, and each caller decides
// what that means.
parsed_number parse_decimal(const std::string& text)
{
    parsed_number p;
    std::size_t i = 0;
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        p.negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++p.digits;
        // Stops growing at 2^33, so the 64-bit value can't overflow, while digits and end still
        // advance. "99999999999" stalls at 9999999999 after ten digits, which is still beyond both
        // 32-bit limits, so callers see it as out of range.
        if (p.magnitude < (std::uint64_t{1} << 33))
            p.magnitude = p.magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    }
    p.end = i;
    return p;
}

} // namespace

void cfgdb_error(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    // The measuring pass uses up the list it is given, so it works on a copy and leaves args
    // intact for the pass that writes.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    bool ok = n >= 0;
    if (ok) {
        try {
            // One extra byte for the terminator vsnprintf writes; the second resize cuts it off
            // again.
            text.resize(static_cast<std::size_t>(n) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    va_end(args);
    auto& e = last_error();
    // Taken only after formatting, and held while printing, so messages are printed in the order
    // they replace each other.
    std::lock_guard lock(e.mutex);
    if (!ok) {
        // When formatting or memory fails, the previous message is dropped too, so it can't pass
        // for this error.
        e.text = MAGIC_NULL;
        return;
    }
    if (debug_flag().load())
        std::printf("%s\n", text.c_str());
    e.text = std::move(text);
}

std::string cfgdb_last_error()
{
    auto& e = last_error();
    std::lock_guard lock(e.mutex);
    std::string out = std::move(e.text);
    // A moved-from string has unspecified contents, so the marker must be assigned again.
    e.text = MAGIC_NULL;
    return out;
}

bool cfgdb_set_debug(bool flag)
{
    debug_flag().store(flag);
    return flag;
}

bool cfgdb_get_debug() { return debug_flag().load(); }

bool cfgdb_key_is_secret(std::string_view key)
{
    std::string k(key);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const auto ends_with = [&k](std::string_view end) {
        return k.size() >= end.size() && std::string_view(k).substr(k.size() - end.size()) == end;
    };
    // These count only at the end of the key: "wlan_psk" matches, "wlan_psk_mode" does not. The
    // words below match anywhere.
    if (ends_with("_psk") || ends_with("_key"))
        return true;
    for (const char* part : {"passphrase", "password", "secret"})
        if (k.find(part) != std::string::npos)
            return true;
    // WEP keys: "..._dot11WEPDefaultKey0_64"; the key index "...KeyID_64" is no secret.
    const std::size_t at = k.find("defaultkey");
    // 10 is the length of "defaultkey", so this looks at the byte right after it: '0' in
    // "defaultkey0_64" matches, 'i' in "defaultkeyid_64" does not.
    return at != std::string::npos && at + 10 < k.size() && k[at + 10] >= '0' && k[at + 10] <= '9';
}

std::string cfgdb_shown_value(std::string_view key, const std::string& value)
{
    return cfgdb_key_is_secret(key) ? std::string("(hidden)") : value;
}

std::int32_t cfgdb_type_code(const std::string& name)
{
    auto& r = types();
    std::lock_guard lock(r.mutex);
    const auto it = r.by_name.find(name);
    return it == r.by_name.end() ? 0 : it->second;
}

std::string cfgdb_type_name(std::int32_t code)
{
    auto& r = types();
    std::lock_guard lock(r.mutex);
    const auto it = r.by_code.find(code);
    return it == r.by_code.end() ? std::string("UNKNOWN") : it->second;
}

std::int32_t cfgdb_type_register(const std::string& name)
{
    auto& r = types();
    std::lock_guard lock(r.mutex);
    const auto it = r.by_name.find(name);
    // "UNKNOWN" is stored with code 0, so finding a name is not enough; code 0 counts as
    // unregistered.
    if (it != r.by_name.end() && it->second != 0)
        return it->second;
    // Keeps next++ from overflowing; 0 tells the caller that no code was given.
    if (r.next == std::numeric_limits<std::int32_t>::max())
        return 0;
    const std::int32_t code = r.next++;
    r.by_code[code] = name;
    r.by_name[name] = code;
    return code;
}

bool cfgdb_to_int(const std::string& text, std::int32_t& out)
{
    const parsed_number p = parse_decimal(text);
    if (p.digits == 0)
        return false;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" fails.
    const std::uint64_t limit = p.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (p.magnitude > limit)
        return false;
    // Negated in 64 bits, because a magnitude of 2^31 doesn't fit a positive 32-bit number.
    out = p.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(p.magnitude))
                     : static_cast<std::int32_t>(p.magnitude);
    return true;
}

bool cfgdb_int_value(const std::string& text, std::int32_t& out)
{
    // Read into a local so that out stays untouched when the tail is rejected: "12abc" yields 12
    // first, then fails at 'a'.
    std::int32_t n = 0;
    if (!cfgdb_to_int(text, n))
        return false;
    for (std::size_t i = parse_decimal(text).end; i < text.size(); ++i)
        if (!is_space(static_cast<unsigned char>(text[i])))
            return false;
    out = n;
    return true;
}

std::int64_t cfgdb_to_limit(const std::string& text)
{
    if (text == "DC")
        return 0;
    const parsed_number p = parse_decimal(text);
    if (p.digits == 0)
        return 0;
    // Clamped to 32 bits explicitly: the C conversion this follows works on a 32-bit long.
    if (p.negative)
        return p.magnitude >= (std::uint64_t{1} << 31) ? std::numeric_limits<std::int32_t>::min()
                                                        : -static_cast<std::int64_t>(p.magnitude);
    // "5000000000" becomes 2147483647 here, where cfgdb_to_int would refuse it.
    return p.magnitude >= (std::uint64_t{1} << 31) - 1 ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int64_t>(p.magnitude);
}

bool cfgdb_check_name(const std::string& name, const std::string& kind)
{
    if (name.empty() || name.size() > 55)
        return false;
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!is_alpha(name[0]))
        return false;
    // Dots are only counted in the loop, since whether one is allowed depends on kind.
    std::size_t dots = 0;
    for (const char c : name) {
        if (c == '.')
            ++dots;
        else if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    // An ENUMDEF name needs exactly one dot: "mode.auto" passes there and fails for every other
    // kind.
    return kind == "ENUMDEF" ? dots == 1 : dots == 0;
}

// Backslashes are escaped as well as quotes, so the reader can tell an escaping backslash from a
// literal one.
std::string cfgdb_escape(const std::string& value)
{
    std::string out;
    out.reserve(value.size() + 8);
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else
            out += c;
    }
    return out;
}

// inner must not view out's own bytes, because out is cleared before inner is read.
void cfgdb_unescape_to(std::string_view inner, std::string& out)
{
    out.clear();
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // Both bytes of a pair are consumed together, so an escaped backslash can't also escape
        // what follows it. A backslash before any other byte, or at the very end, is kept as it
        // is.
        if (c == '\\' && i + 1 < inner.size() && (inner[i + 1] == '\\' || inner[i + 1] == '\'')) {
            out += inner[++i];
        } else if (c != '\'') {
            out += c;
        }
    }
}

std::string cfgdb_unescape(const std::string& inner)
{
    std::string out;
    cfgdb_unescape_to(inner, out);
    return out;
}
