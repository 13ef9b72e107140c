// The database model and the schema text: reading, checking and storing declarations.
#include <bit>
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "cfgdb/cfgdb.h"
#include "cfgdb/cfgdb_source.h"
#include "radio/magic_null.h"

namespace {

// Reads semicolon-separated schema text, checks the declarations and stores them as string records
// such as mtu:type. A load collects its records in a scratch database, then freezes them into an
// indexed, constant schema that copies of a database share. Later writes and erases go into a
// separate changes object laid over that schema, which a database copies before writing if another
// still holds it. Lookups ask the schema first, then the extra records whose keys it lacks.
// Schemas parsed from memory streams also enter a mutex-guarded cache, so the same bytes under the
// same name can be reused without parsing.
constexpr std::size_t max_field = 2047;
constexpr std::size_t max_text_key = 55;

// Indexed by the number of semicolons already read, so the order must match the switch in
// read_schema_line_from.
const char* const field_names[6] = {"definition", "name", "type", "minimum value", "maximum value", "default value"};

} // namespace

// The sentinel in kind tells load_schema_from that a line held no declaration. Without the reset a
// blank line would repeat the previous one.
void cfgdb_schema_line_t::reset()
{
    kind = MAGIC_NULL;
    name = MAGIC_NULL;
    type = 0;
    min = 0;
    max = 0;
    def = MAGIC_NULL;
}

// ---------------------------------------------------------------- shared schemas

namespace {

// Keys are short: eight bytes a step, then a full avalanche so the low bits that pick
// the slot depend on every byte.
std::size_t hash_of(std::string_view key)
{
    constexpr std::uint64_t m = 0x9E3779B97F4A7C15ull;
    // Seeding with the length keeps apart keys that the zero padding below would merge, such as
    // "a" and "a" plus a zero byte.
    std::uint64_t h = key.size() * m;
    const char* p = key.data();
    std::size_t n = key.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = std::rotl(h ^ w, 29) * m;
    }
    if (n > 0) {
        // The last 1 to 7 bytes go into a zeroed word, so nothing past the key's end is read.
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = std::rotl(h ^ w, 29) * m;
    }
    // Multiplying carries differences only upwards; the shifts bring them down again. Both halves
    // matter: the low bits choose the slot, the high half becomes the tag in the index.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

// Builds head + tail on the stack for the short keys the database uses.
template <class F>
auto with_key(std::string_view head, std::string_view tail, F&& f)
{
    // The view given to f points into this buffer or the local string below, so f must not keep or
    // return it. 192 bytes still fit here, 193 go to the heap.
    char buffer[192];
    const std::size_t n = head.size() + tail.size();
    if (n <= sizeof buffer) {
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!head.empty())
            std::memcpy(buffer, head.data(), head.size());
        if (!tail.empty())
            std::memcpy(buffer + head.size(), tail.data(), tail.size());
        return f(std::string_view(buffer, n));
    }
    std::string key;
    key.reserve(n);
    key.append(head).append(tail);
    return f(std::string_view(key));
}

// Schemas recently loaded, newest first. Entries are matched by the whole text, so a
// resource registered again under the same name with other bytes is never served stale.
struct schema_cache_t {
    struct entry_t {
        std::string stream_name;
        std::string text;
        std::shared_ptr<const cfgdb_schema_t> schema;
    };
    static constexpr std::size_t capacity = 24;
    std::mutex mutex;
    std::deque<entry_t> entries;
};

schema_cache_t& schema_cache()
{
    static schema_cache_t cache;
    return cache;
}

void schema_cache_add(std::string_view stream_name, std::string_view text,
                      const std::shared_ptr<const cfgdb_schema_t>& schema)
{
    // The strings are copied before the lock is taken, so other threads do not wait for a long
    // text.
    schema_cache_t::entry_t entry{std::string(stream_name), std::string(text), schema};
    auto& cache = schema_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.push_front(std::move(entry));
    // The entry used longest ago goes when a 25th arrives. Databases still using its schema keep
    // it alive through their own shared_ptr.
    if (cache.entries.size() > schema_cache_t::capacity)
        cache.entries.pop_back();
}

} // namespace

std::shared_ptr<const cfgdb_schema_t> cfgdb_schema_shared(std::string_view stream_name, std::string_view text)
{
    auto& cache = schema_cache();
    std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        // Few entries: the sizes tell most apart, one comparison of the bytes the rest.
        if (it->text.size() == text.size() && it->stream_name == stream_name && it->text == text) {
            auto schema = it->schema;
            // Moving a hit to the front leaves the entry used longest ago at the back, where
            // schema_cache_add drops it. The schema pointer is copied before the move empties the
            // entry, and the erase invalidates the iterator, so the loop ends here.
            if (it != cache.entries.begin()) {
                auto entry = std::move(*it);
                cache.entries.erase(it);
                cache.entries.push_front(std::move(entry));
            }
            return schema;
        }
    }
    return nullptr;
}

namespace {

// Open addressing over keys[0..n): each entry holds the hash's high half beside the
// key's index + 1 (0 empty), so a probe past another key rarely touches its bytes.
template <class Keys>
std::vector<std::uint64_t> build_index(const Keys& keys)
{
    // A power of two lets a mask pick the slot, and twice the key count leaves empty slots,
    // without which a probe for an absent key would not end. 8 keys give 16 slots, 9 give 32.
    std::size_t record_slots = 16;
    while (record_slots < 2 * keys.size())
        record_slots *= 2;
    std::vector<std::uint64_t> index(record_slots, 0);
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const std::size_t hash = hash_of(keys[i]);
        std::size_t at = hash & (record_slots - 1);
        while (index[at] != 0)
            at = (at + 1) & (record_slots - 1);
        // Storing i + 1 keeps key 0 from looking like an empty slot when the high half of its hash
        // is zero.
        index[at] = (static_cast<std::uint64_t>(hash >> 32) << 32) | (i + 1);
    }
    return index;
}

template <class Keys>
std::uint32_t probe(const std::vector<std::uint64_t>& index, const Keys& keys, std::string_view key)
{
    if (keys.empty())
        return cfgdb_schema_t::npos;
    const std::size_t hash = hash_of(key);
    const std::uint64_t tag = static_cast<std::uint64_t>(hash >> 32) << 32;
    const std::size_t mask = index.size() - 1;
    // The walk must step as build_index did. An empty slot then proves the key absent, because
    // entries are never removed from a built index.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t entry = index[at];
        if (entry == 0)
            return cfgdb_schema_t::npos;
        if ((entry & 0xFFFFFFFF00000000ull) == tag) {
            const auto i = static_cast<std::uint32_t>(entry) - 1;
            if (keys[i] == key)
                return i;
        }
    }
}

} // namespace

// Records are numbered in the map's key order. These numbers index changes_t::record_slots, so
// they must stay fixed while a database uses the schema.
cfgdb_schema_t::cfgdb_schema_t(const std::map<std::string, std::string, std::less<>>& records)
{
    keys_.reserve(records.size());
    values_.reserve(records.size());
    for (const auto& [key, value] : records) {
        keys_.push_back(key);
        values_.push_back(value);
    }
    index_ = build_index(keys_);
    // Split at the last colon: "<name>" and the attribute word.
    std::unordered_map<std::string_view, std::uint32_t> seen;
    // The views in seen and name_keys_ point into the strings of keys_, so keys_ must be complete
    // before this loop and must not change afterwards.
    for (std::uint32_t i = 0; i < size(); ++i) {
        const std::string_view key = keys_[i];
        // "lan:1:type" splits into the name "lan:1" and the word ":type", colon included. A key
        // with another ending stays reachable through index_ by its whole text.
        const auto colon = key.rfind(':');
        if (colon == std::string_view::npos)
            continue;
        const attribute a = attribute_of(key.substr(colon));
        if (a == attributes)
            continue;
        const std::string_view name = key.substr(0, colon);
        // The next position in names_ is offered and kept only if the name is new; its further
        // attributes find the position stored earlier.
        const auto [it, added] = seen.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
        if (added) {
            name_keys_.push_back(name);
            names_.push_back({});
            // Attributes without a record must read as npos, since 0 is a valid record number.
            std::fill(std::begin(names_.back().record), std::end(names_.back().record), npos);
        }
        names_[it->second].record[a] = i;
    }
    name_index_ = build_index(name_keys_);
}

// Gives the enumerator attributes, which is one past the last usable index, when the suffix is no
// attribute word. Callers must test for it before indexing record.
cfgdb_schema_t::attribute cfgdb_schema_t::attribute_of(std::string_view suffix)
{
    for (std::uint8_t a = 0; a < attributes; ++a)
        if (suffix == attribute_words[a])
            return static_cast<attribute>(a);
    return attributes;
}

const cfgdb_schema_t::name_t* cfgdb_schema_t::name(std::string_view name) const
{
    const std::uint32_t j = probe(name_index_, name_keys_, name);
    return j == npos ? nullptr : &names_[j];
}

std::uint32_t cfgdb_schema_t::find(std::string_view head, std::string_view tail) const
{
    return with_key(head, tail, [this](std::string_view key) { return probe(index_, keys_, key); });
}

// ---------------------------------------------------------------- model

cfgdb_db_t::changes_t& cfgdb_db_t::changes()
{
    // A copy shares its changes until one side writes; the writer takes its own.
    if (!changes_)
        changes_ = std::make_shared<changes_t>();
    else if (changes_.use_count() > 1)
        changes_ = std::make_shared<changes_t>(*changes_);
    return *changes_;
}

// Slot 0 means the schema's own text, 1 means erased, and k from 2 up means owned[k - 2], so slot
// 5 is owned[3]. The slot table stays empty until a schema record is first changed. Needs schema_
// set and i below its size.
const std::string* cfgdb_db_t::schema_record_value(std::uint32_t i) const
{
    if (!changes_ || changes_->record_slots.empty())
        return &schema_->value(i);
    const std::uint32_t slot = changes_->record_slots[i];
    if (slot == 0)
        return &schema_->value(i);
    if (slot == 1)
        return nullptr;
    return &changes_->owned[slot - 2];
}

// The result borrows the name's characters and points into schema_. It survives puts, which leave
// the schema in place, but not clear or a load.
cfgdb_db_t::name_ref cfgdb_db_t::name_of(std::string_view name) const
{
    return {name, schema_ ? schema_->name(name) : nullptr};
}

const std::string* cfgdb_db_t::attribute(const name_ref& n, cfgdb_schema_t::attribute a) const
{
    // A key lives in one place: among the schema's records if the schema has it, otherwise in
    // extra. An erased schema record therefore gives null here and does not fall through to extra.
    if (n.records && n.records->record[a] != cfgdb_schema_t::npos)
        return schema_record_value(n.records->record[a]);
    return extra_value(n.name, cfgdb_schema_t::attribute_words[a]);
}

bool cfgdb_db_t::put_attribute(const name_ref& n, cfgdb_schema_t::attribute a, const std::string& value)
{
    if (n.records && n.records->record[a] != cfgdb_schema_t::npos) {
        try {
            return put_schema_record(n.records->record[a], value);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return put(n.name, cfgdb_schema_t::attribute_words[a], value);
}

const std::string* cfgdb_db_t::value_of(std::string_view head, std::string_view tail) const
{
    if (schema_) {
        // "<name>:<attribute>" through the name index, anything else by its whole key.
        const cfgdb_schema_t::attribute a = cfgdb_schema_t::attribute_of(tail);
        // A known attribute is found by the name alone, without joining head and tail. The name
        // index covers the schema's keys with these words, so a miss goes straight to extra. A
        // whole key passed as head has its colon there and takes the path below.
        if (a != cfgdb_schema_t::attributes && head.find(':') == std::string_view::npos) {
            const cfgdb_schema_t::name_t* n = schema_->name(head);
            if (n && n->record[a] != cfgdb_schema_t::npos)
                return schema_record_value(n->record[a]);
            return extra_value(head, tail);
        }
        const std::uint32_t i = schema_->find(head, tail);
        if (i != cfgdb_schema_t::npos)
            return schema_record_value(i);
    }
    return extra_value(head, tail);
}

const std::string* cfgdb_db_t::extra_value(std::string_view head, std::string_view tail) const
{
    if (!changes_ || changes_->extra.empty())
        return nullptr;
    const auto& extra = changes_->extra;
    return with_key(head, tail, [&extra](std::string_view key) { return extra.find(key); });
}

const std::string* cfgdb_db_t::value_of(const std::string& key) const { return value_of(key, {}); }

cfgdb_record_t cfgdb_db_t::find(const std::string& key) const
{
    const std::string* v = value_of(key);
    if (!v)
        return {MAGIC_NULL, MAGIC_NULL};
    return {key, *v};
}

bool cfgdb_db_t::has(const std::string& key) const { return value_of(key, {}) != nullptr; }
bool cfgdb_db_t::has(std::string_view head, std::string_view tail) const { return value_of(head, tail) != nullptr; }

// Strings in owned keep their positions, because slots refer to them by number; released positions
// go to free_owned and are reused first. bad_alloc passes through, and the callers turn it into
// false.
bool cfgdb_db_t::put_schema_record(std::uint32_t i, const std::string& value)
{
    changes_t& c = changes();
    if (c.record_slots.empty())
        c.record_slots.assign(schema_->size(), 0);
    std::uint32_t& slot = c.record_slots[i];
    if (value == schema_->value(i)) {
        // Back to the schema's own text: nothing of ours to keep.
        if (slot >= 2) {
            std::string().swap(c.owned[slot - 2]);
            c.free_owned.push_back(slot - 2);
        } else if (slot == 1) {
            --c.erased;
        }
        slot = 0;
        return true;
    }
    if (slot >= 2) {
        c.owned[slot - 2] = value;
        return true;
    }
    std::string copy = value; // value may live in owned, which may move below
    std::uint32_t n;
    if (!c.free_owned.empty()) {
        n = c.free_owned.back();
        c.owned[n] = std::move(copy);
        c.free_owned.pop_back();
    } else {
        n = static_cast<std::uint32_t>(c.owned.size());
        c.owned.push_back(std::move(copy));
    }
    // Count and slot change after the last step that can allocate, so a bad_alloc from storing the
    // copy leaves the record as it was. The old slot is tested before it is overwritten.
    if (slot == 1)
        --c.erased;
    // The string at position 0 gets slot 2, since 0 and 1 have their own meanings.
    slot = n + 2;
    return true;
}

// Keeps extra free of keys the schema holds. If both had one key, lookups would hide the extra
// copy and size() would count it twice.
bool cfgdb_db_t::put(std::string_view head, std::string_view tail, const std::string& value)
{
    try {
        if (schema_) {
            std::uint32_t i = cfgdb_schema_t::npos;
            const cfgdb_schema_t::attribute a = cfgdb_schema_t::attribute_of(tail);
            if (a != cfgdb_schema_t::attributes && head.find(':') == std::string_view::npos) {
                if (const cfgdb_schema_t::name_t* n = schema_->name(head))
                    i = n->record[a];
            } else {
                i = schema_->find(head, tail);
            }
            if (i != cfgdb_schema_t::npos)
                return put_schema_record(i, value);
        }
        changes_t& c = changes();
        with_key(head, tail, [&c, &value](std::string_view key) {
            c.extra.put(key, value);
            return 0;
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool cfgdb_db_t::put(const std::string& key, const std::string& value) { return put(key, {}, value); }

std::size_t cfgdb_db_t::erase(const std::string& key)
{
    if (schema_) {
        const std::uint32_t i = schema_->find(key);
        if (i != cfgdb_schema_t::npos) {
            // Tested before changes(), so erasing an absent record does not copy shared changes.
            // It also keeps one record from being counted in erased twice.
            if (!schema_record_value(i))
                return 0;
            changes_t& c = changes();
            if (c.record_slots.empty())
                c.record_slots.assign(schema_->size(), 0);
            std::uint32_t& slot = c.record_slots[i];
            if (slot >= 2) {
                std::string().swap(c.owned[slot - 2]);
                c.free_owned.push_back(slot - 2);
            }
            // The schema is constant and may be shared, so the record is marked as erased instead
            // of being removed.
            slot = 1;
            ++c.erased;
            return 1;
        }
    }
    if (!changes_ || !changes_->extra.find(key))
        return 0;
    return changes().extra.erase(key);
}

void cfgdb_db_t::clear()
{
    schema_.reset();
    changes_.reset();
}

std::size_t cfgdb_db_t::size() const
{
    std::size_t n = schema_ ? schema_->size() : 0;
    // A schema of 10 records with 2 erased and 3 extra gives 11; replaced values do not count.
    // Without a schema erased stays 0, so the subtraction cannot wrap.
    if (changes_)
        n = n - changes_->erased + changes_->extra.size();
    return n;
}

bool cfgdb_db_t::empty() const { return size() == 0; }

void cfgdb_db_t::swap(cfgdb_db_t& other) noexcept
{
    schema_.swap(other.schema_);
    changes_.swap(other.changes_);
}

// Shares both objects instead of copying records; the first write on either side pays for the copy
// in changes(). There is no failure to report, hence the constant true.
bool cfgdb_db_t::copy_from(const cfgdb_db_t& other)
{
    if (&other != this) {
        schema_ = other.schema_;
        changes_ = other.changes_;
    }
    return true;
}

cfgdb_db_t::map_type cfgdb_db_t::records() const
{
    map_type out;
    each_record([&out](const std::string& key, const std::string& value) {
        out.emplace_hint(out.end(), key, value);
        return true;
    });
    return out;
}

bool cfgdb_db_t::same_records(const cfgdb_db_t& other) const
{
    if (schema_ == other.schema_ && changes_ == other.changes_)
        return true;
    if (size() != other.size())
        return false;
    // Records are compared by position, which needs each_record to visit equal databases in the
    // same order and to pass references to stored strings, not temporaries.
    std::vector<std::pair<const std::string*, const std::string*>> mine;
    mine.reserve(size());
    each_record([&mine](const std::string& key, const std::string& value) {
        mine.emplace_back(&key, &value);
        return true;
    });
    std::size_t at = 0;
    return other.each_record([&](const std::string& key, const std::string& value) {
        const bool same = at < mine.size() && *mine[at].first == key && *mine[at].second == value;
        ++at;
        return same;
    }) && at == mine.size();
}

// ---------------------------------------------------------------- schema text

template <class Source>
bool cfgdb_db_t::read_schema_line_from(Source& stream, cfgdb_schema_line_t& line, bool& ok)
{
    // On true the line holds a declaration, or the sentinel kind if it was blank. On false ok
    // tells why: still true at the end of input, false after a reported error.
    line.reset();
    ok = true;
    std::string field;
    int k = 0;
    // Counts over the whole line, while field is emptied at semicolons. "VARDEF;" followed by a
    // newline is thus refused although field is empty by then.
    std::size_t other_bytes = 0;
    for (;;) {
        const int c = stream.get();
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
                // An unknown type name gets registered instead of refused; check_schema_line
                // accepts it later if a matching enum value was declared.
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
            // Whatever follows the sixth semicolon is skipped up to the newline, a zero byte or
            // the end of input, so the next call starts on a new line.
            for (;;) {
                const int rest = stream.get();
                if (rest < 0 || rest == '\n' || rest == 0)
                    break;
            }
            return true;
        }
        field += static_cast<char>(c);
        ++other_bytes;
        // Measured per field, not per line: 2047 bytes pass, the 2048th is refused.
        if (field.size() > max_field) {
            cfgdb_error("%s too long in schema", field_names[k]);
            ok = false;
            return false;
        }
    }
}

bool cfgdb_db_t::read_schema_line(orvane::eio& stream, cfgdb_schema_line_t& line, bool& ok)
{
    cfgdb_detail::stream_source source{stream};
    return read_schema_line_from(source, line, ok);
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
        // The suffix "_numrows" has 8 characters and cut is the length of the table name: 47 + 8 =
        // 55 passes, 48 + 8 = 56 is refused. A name without an underscore is left for
        // store_schema_line to refuse.
        if (cut != std::string::npos && cut + 8 > max_text_key)
            return false;
    }
    if (line.type >= CFGDB_TYPE_DISPLAYSTR && line.type <= CFGDB_TYPE_SSIDSTR) {
        if (line.max < line.min) {
            cfgdb_error("ERR4: max: %" PRId64 " is less than min: %" PRId64, line.max, line.min);
            return false;
        }
        // The default must satisfy its own type and limits, because add_row copies it into new
        // cells unchecked.
        return check_type(line.type, line.def, static_cast<std::int32_t>(line.min),
                          static_cast<std::int32_t>(line.max));
    }
    const std::string type_name = cfgdb_type_name(line.type);
    // An ENUMDEF named mode.auto stores mode.auto:type as ENUM, and a variable of type mode with
    // default auto looks up that very key. Enum values must therefore be declared before the lines
    // that default to them.
    const std::string* v = value_of(type_name + "." + line.def + ":type");
    if (v && *v == "ENUM")
        return true;
    cfgdb_error("ERR1: %s has an invalid type: %s", line.name.c_str(), type_name.c_str());
    return false;
}

// Names are joined in declaration order, "mac" and then "mac,name". add_row and del_row split this
// text to find a row's cells.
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
        // "wl_acl_mac" gives table wl_acl and column mac. The table name may hold underscores, the
        // column cannot, and parse_cell_key splits by the same rule.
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
    const std::pair<const char*, std::string> attributes[] = {
        {":default", line.def},
        {":max", std::to_string(line.max)},
        {":min", std::to_string(line.min)},
        {":type", cfgdb_type_name(line.type)},
        {":value", line.def},
    };
    for (const auto& [suffix, value] : attributes) {
        // A column has no value of its own; values belong to its cells, which add_row fills from
        // :default.
        if (!listdef || std::string_view(suffix) != ":value") {
            if (!put(line.name, suffix, value)) {
                cfgdb_error("failed to write %s%s", line.name.c_str(), suffix);
                return false;
            }
        }
    }
    return true;
}

template <class Source>
bool cfgdb_db_t::load_schema_from(Source& source, const std::string& stream_name)
{
    // The stream's name is stored as a variable through the same checks as a declared line, so a
    // name that fails them ends the load before anything is read.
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
    // Lines are stored as they come, since a later one may need an earlier one, as defaults need
    // their enum values. A refusal leaves the earlier records in place.
    for (;;) {
        bool ok = true;
        if (!read_schema_line_from(source, line, ok))
            return ok;
        if (line.kind == MAGIC_NULL)
            continue;
        // The load's own "schema" stays: a restore reloads the stream it names. A schema dump
        // carries that line too, so the line is passed over rather than refused.
        if (line.kind == "VARDEF" && line.name == "schema")
            continue;
        if (!check_schema_line(line) || !store_schema_line(line))
            return false;
    }
}

// The records a load built aside (all of them outside any schema) become this
// database's schema, with nothing changed over it.
void cfgdb_db_t::adopt_schema(cfgdb_db_t& built)
{
    clear();
    if (built.changes_ && !built.changes_->extra.empty())
        schema_ = std::make_shared<const cfgdb_schema_t>(built.changes_->extra.map());
}

bool cfgdb_db_t::load_shared_schema(const std::string& stream_name, std::string_view text)
{
    auto shared = cfgdb_schema_shared(stream_name, text);
    if (!shared)
        return false;
    // Cleared only on a hit, so a miss leaves the database as it was.
    clear();
    schema_ = std::move(shared);
    return true;
}

bool cfgdb_db_t::load_schema(orvane::eio& stream, const std::string& stream_name)
{
    // The old contents go first, so after a failed load only the declarations read before the
    // failure remain.
    clear();
    if (auto* mem = dynamic_cast<orvane::eio_mem*>(&stream)) {
        // One lock for the whole text; a text loaded before under the same name is
        // taken as it was parsed then.
        return mem->with_bytes([&](const unsigned char* bytes, std::size_t length, std::size_t& position) {
            // The unread part of the buffer is what the cache compares. The view may be used only
            // inside this callback, while the stream's lock is held.
            const std::string_view text =
                position < length ? std::string_view(reinterpret_cast<const char*>(bytes) + position, length - position)
                                  : std::string_view();
            if (auto shared = cfgdb_schema_shared(stream_name, text)) {
                schema_ = std::move(shared);
                // A hit must consume the text as parsing would, so the position moves to the end.
                if (position < length)
                    position = length;
                return true;
            }
            cfgdb_detail::bytes_source source{bytes, length, position};
            cfgdb_db_t built;
            const bool ok = built.load_schema_from(source, stream_name);
            adopt_schema(built);
            // A failed load is not cached, so loading the same text again parses it and reports
            // the error again.
            if (ok && schema_)
                schema_cache_add(stream_name, text, schema_);
            return ok;
        });
    }
    // Other streams deliver their text byte by byte, so there is no whole text to look up in the
    // cache before parsing.
    cfgdb_detail::stream_source source{stream};
    cfgdb_db_t built;
    const bool ok = built.load_schema_from(source, stream_name);
    adopt_schema(built);
    return ok;
}
