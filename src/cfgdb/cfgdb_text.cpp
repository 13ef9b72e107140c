// KEY='value' text (restore and dump) and the schema dump.
#include <cstring>
#include <type_traits>

#include "cfgdb/cfgdb.h"
#include "cfgdb/cfgdb_source.h"
#include "radio/magic_null.h"

namespace {

// A key at its limit, the equals sign, two quotes and a value at its limit come to 55 + 1 + 2 +
// 2047 = 2105, so such a line still fits.
constexpr std::size_t max_line = 2107;
constexpr std::size_t max_key = 55;
constexpr std::size_t max_value = 2047;
constexpr std::size_t max_schema_line = 2159;

// A short count is a failure here, because a partly written dump line could not be restored. Empty
// text succeeds when the stream answers 0.
bool write_all(orvane::eio& stream, const std::string& text)
{
    return stream.write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
}

} // namespace

namespace {

// Key and value are meaningful only after pair. By the time a caller sees bad, the reason has been
// reported through cfgdb_error, so callers add no message of their own.
enum class kv_line { end, blank, bad, pair };

kv_line finish_kv_line(const std::string& line, bool at_end, std::size_t logical, std::string& key,
                       std::string& value);

// One KEY='value' line into key and value; line is scratch space kept by the caller.
template <class Source>
kv_line read_kv_fields(Source& stream, std::string& line, std::string& key, std::string& value)
{
    // The length limit counts an escape pair as the one byte it stands for, so every
    // line a dump writes for an accepted value can be read back.
    line.clear();
    std::size_t logical = 0;
    bool pending_backslash = false;
    bool at_end = false;
    // Counts one input byte. In a\'b the a makes 1, the backslash 2, the quote is not counted and
    // b makes 3. Clearing the flag on the second byte of a pair keeps it from also opening the
    // next pair; a backslash before any other byte counts in full.
    const auto take = [&](int c) {
        if (pending_backslash && (c == '\\' || c == '\'')) {
            pending_backslash = false;
        } else {
            ++logical;
            pending_backslash = c == '\\';
        }
    };
    if constexpr (std::is_same_v<Source, cfgdb_detail::bytes_source>) {
        // A line no longer than the limit in bytes cannot pass it in escaped length either,
        // so the walk below is needed only for long lines.
        if (stream.position < stream.length) {
            const auto* from = reinterpret_cast<const char*>(stream.bytes) + stream.position;
            const std::size_t left = stream.length - stream.position;
            const void* nl = std::memchr(from, '\n', left);
            const std::size_t n = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - from) : left;
            // Passing 0 as the logical length tells finish_kv_line that the limit was not passed.
            // A last line without a newline also sets at_end, but that matters only when the line
            // is empty.
            if (n <= max_line) {
                line.assign(from, n);
                stream.position += nl ? n + 1 : n;
                at_end = nl == nullptr;
                return finish_kv_line(line, at_end, 0, key, value);
            }
        }
        // The same walk over the buffer, the line taken in one piece.
        const std::size_t start = stream.position;
        std::size_t at = start;
        for (;;) {
            // Stops as soon as the count reaches 2108, so the rest of an overlong line stays
            // unread and a further read would start in the middle of it. apply_kv_text gives up on
            // bad, so it never does that.
            if (logical > max_line)
                break;
            if (at >= stream.length) {
                at_end = true;
                break;
            }
            const int c = stream.bytes[at];
            if (c == '\n') {
                ++at;
                break;
            }
            ++at;
            take(c);
        }
        if (at > start) {
            // When a newline ended the walk, at already stands behind it and one byte is taken
            // off. At the end of the buffer or past the limit no newline was consumed, so nothing
            // is.
            const std::size_t end = at_end || logical > max_line ? at : at - 1;
            line.assign(reinterpret_cast<const char*>(stream.bytes) + start, end - start);
        }
        // The position only moves forward. If it already lay beyond the buffer's end, at equals
        // start and the line comes out empty with at_end set.
        if (stream.position < at)
            stream.position = at;
    } else {
        for (;;) {
            if (logical > max_line)
                break;
            const int c = stream.get();
            if (c < 0) {
                at_end = true;
                break;
            }
            if (c == '\n')
                break;
            line += static_cast<char>(c);
            take(c);
        }
    }
    return finish_kv_line(line, at_end, logical, key, value);
}

// The fields of one line read whole; logical is its escaped length when that passed the limit.
kv_line finish_kv_line(const std::string& line, bool at_end, std::size_t logical, std::string& key,
                       std::string& value)
{
    // Nothing read at the end of input means end, while an empty line inside the text is blank. A
    // last line that lacks its newline is still parsed, and end follows on the next call.
    if (line.empty())
        return at_end ? kv_line::end : kv_line::blank;
    if (logical > max_line) {
        cfgdb_error("line exceeds maximum length");
        return kv_line::bad;
    }
    // The first equals sign splits the line, so a value may hold more of them: a='b=c' gives key a
    // and value b=c.
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
        cfgdb_error("key '%s' does not contain '='", line.c_str());
        return kv_line::bad;
    }
    if (eq > max_key) {
        cfgdb_error("key exceeds maximum length");
        return kv_line::bad;
    }
    key.assign(line, 0, eq);
    const std::string_view raw = std::string_view(line).substr(eq + 1);
    // Two or more characters must be quoted at both ends, so '' is an empty value and 12 without
    // quotes is refused.
    if (raw.size() >= 2) {
        if (raw.front() != '\'' || raw.back() != '\'') {
            cfgdb_error("value is not quoted with single quotes");
            return kv_line::bad;
        }
        cfgdb_unescape_to(raw.substr(1, raw.size() - 2), value);
    } else {
        // Zero or one character gets through unquoted: k=5 gives 5, while k= and a lone quote both
        // give an empty value.
        value.assign(raw == "'" ? std::string_view() : raw);
    }
    // Measured on the unescaped text, so a value of 2047 quotes passes although it takes 4094
    // bytes between its outer quotes.
    if (value.size() > max_value) {
        cfgdb_error("value exceeds maximum length");
        return kv_line::bad;
    }
    return kv_line::pair;
}

// Lines of a memory stream are read straight from its buffer, one lock per line.
kv_line read_kv(orvane::eio& stream, orvane::eio_mem* mem, std::string& line, std::string& key, std::string& value)
{
    // mem must be null or the same object as stream. Callers get it by dynamic_cast, and
    // apply_kv_text does so once before its loop instead of for each line.
    if (mem)
        return mem->with_bytes([&](const unsigned char* bytes, std::size_t length, std::size_t& position) {
            cfgdb_detail::bytes_source source{bytes, length, position};
            return read_kv_fields(source, line, key, value);
        });
    cfgdb_detail::stream_source source{stream};
    return read_kv_fields(source, line, key, value);
}

// Dump lines gathered into blocks, so a dump writes a few blocks, not a line at a time.
class block_writer {
public:
    explicit block_writer(orvane::eio& stream) : stream_(stream) { text_.reserve(block); }
    std::string& text() { return text_; }
    // Call this after a complete line, so that blocks end at line ends. It is false only when a
    // full block could not be written. The destructor does not write the remainder, so the user
    // must finish with flush().
    bool line_done() { return text_.size() < block || flush(); }
    bool flush()
    {
        const bool ok = write_all(stream_, text_);
        // Cleared even after a failed write, so a later flush does not send the same text again.
        text_.clear();
        return ok;
    }

private:
    static constexpr std::size_t block = 16384;
    orvane::eio& stream_;
    std::string text_;
};

// Appends in runs between the bytes that need a backslash.
void append_escaped(std::string& out, const std::string& value)
{
    // run marks the first byte not yet copied. For it's, the loop copies "it", adds a backslash
    // and sets run to 2; the final append then copies the quote together with the s, giving it\'s.
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' || value[i] == '\'') {
            out.append(value, run, i - run);
            out += '\\';
            run = i;
        }
    }
    out.append(value, run, std::string::npos);
}

} // namespace

// The shape of the result carries the outcome: no element at the end of input, one empty string
// for a blank line, one MAGIC_NULL for a bad line, and key and value for a pair.
std::vector<std::string> cfgdb_db_t::read_kv_line(orvane::eio& stream) const
{
    std::string line, key, value;
    switch (read_kv(stream, dynamic_cast<orvane::eio_mem*>(&stream), line, key, value)) {
    case kv_line::end: return {};
    case kv_line::blank: return {std::string()};
    case kv_line::bad: return {MAGIC_NULL};
    case kv_line::pair: break;
    }
    return {std::move(key), std::move(value)};
}

// A malformed line ends the restore with false, and the settings made before it stay. A
// well-formed line whose value is refused only gives a warning, and a key that is neither a
// declared variable nor a cell is passed over silently.
bool cfgdb_db_t::apply_kv_text(orvane::eio& stream)
{
    orvane::eio_mem* mem = dynamic_cast<orvane::eio_mem*>(&stream);
    std::string line, key, value;
    for (;;) {
        switch (read_kv(stream, mem, line, key, value)) {
        case kv_line::end: return true;
        case kv_line::blank: continue;
        case kv_line::bad: return false;
        case kv_line::pair: break;
        }
        cfgdb_row_key_t ref;
        const name_ref n = name_of(key);
        if (attribute(n, cfgdb_schema_t::at_value)) {
            if (!set_named(key, n, value))
                cfgdb_error("warning1: skipping restore of %s='%s'", key.c_str(),
                            cfgdb_shown_value(key, value).c_str());
        } else if (parse_cell_key(key, ref)) {
            // ref serves only to recognise a cell key here; set works from the key text again.
            if (!set(key, value))
                cfgdb_error("warning2: skipping restore of %s='%s'", key.c_str(),
                            cfgdb_shown_value(key, value).c_str());
        }
    }
}

// With all set, full record keys are written, such as chan:value='6'. Otherwise the line is
// chan='6', a row count ports:num_rows appears as ports_numrows, and other records are left out.
bool cfgdb_db_t::dump(orvane::eio& stream, bool all) const
{
    static constexpr std::string_view value_suffix = ":value";
    static constexpr std::string_view rows_suffix = ":num_rows";
    block_writer out(stream);
    std::string& text = out.text();
    const bool ok = each_record([&](const std::string& key, const std::string& value) {
        if (key == MAGIC_NULL && value == MAGIC_NULL)
            return true;
        if (all) {
            text += key;
        } else if (key.ends_with(value_suffix)) {
            const std::string_view name = std::string_view(key).substr(0, key.size() - value_suffix.size());
            // set_named refuses the schema key, so the short form does not offer it for restore.
            if (name == "schema")
                return true;
            text += name;
        } else if (key.ends_with(rows_suffix)) {
            text += std::string_view(key).substr(0, key.size() - rows_suffix.size());
            text += "_numrows";
        } else {
            return true;
        }
        text += "='";
        append_escaped(text, value);
        text += "'\n";
        return out.line_done();
    });
    // Writes the last, partly filled block, and is skipped once a record has failed.
    return ok && out.flush();
}

// Works from the type records, one output line for each. A missing limit or default, an overlong
// line or a failed write makes the result false, with the earlier lines already written.
bool cfgdb_db_t::dump_schema(orvane::eio& stream) const
{
    static const std::string type_suffix = ":type";
    return each_record([&](const std::string& key, const std::string& value) {
        if (!key.ends_with(type_suffix))
            return true;
        const std::string name = key.substr(0, key.find(':'));
        std::string line;
        if (value == "ENUM") {
            line = "ENUMDEF;" + name + ";DC;DC;DC;DC;\n";
        } else {
            // A name counts as a table column if the part before its last underscore has a row
            // count: port_speed becomes a LISTDEF when port:num_rows exists.
            const auto cut = name.rfind('_');
            const bool listdef = cut != std::string::npos && has(name.substr(0, cut) + ":num_rows");
            const std::string* min = value_of(name + ":min");
            const std::string* max = value_of(name + ":max");
            const std::string* def = value_of(name + ":default");
            if (!min || !max || !def) {
                cfgdb_error("could not retrieve required records for a schema dump");
                return false;
            }
            // An INT named chan with limits 1 and 11 and default 6 gives VARDEF;chan;INT;1;11;6;
            // and a newline.
            line = std::string(listdef ? "LISTDEF;" : "VARDEF;") + name + ";" + value + ";" + *min + ";" + *max +
                   ";" + *def + ";\n";
        }
        return line.size() <= max_schema_line && write_all(stream, line);
    });
}
