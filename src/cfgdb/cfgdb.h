#pragma once
// Configuration database: a schema-checked map of text keys to text values, its
// KEY='value' and schema texts, list tables, and the per-radio registry of databases.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cfgdb/eio.h"

// ---------------------------------------------------------------- reporting

// Formats the text of the last error (printed on standard output while debugging).
void cfgdb_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Hands out the last-error text and resets it to MAGIC_NULL.
std::string cfgdb_last_error();
bool cfgdb_set_debug(bool flag);
bool cfgdb_get_debug();
// Keys whose values are secrets: pre-shared keys ("_psk"), link and WEP keys ("_key",
// "DefaultKey<n>"), passphrases, passwords and RADIUS secrets; any letter case.
bool cfgdb_key_is_secret(std::string_view key);
// A value as texts about the key show it: "(hidden)" for a secret key, else the value.
std::string cfgdb_shown_value(std::string_view key, const std::string& value);

// ---------------------------------------------------------------- type registry

enum : std::int32_t {
    CFGDB_TYPE_UNKNOWN = 0,
    CFGDB_TYPE_DISPLAYSTR = 1,
    CFGDB_TYPE_INT = 2,
    CFGDB_TYPE_OCTETSTR = 3,
    CFGDB_TYPE_IP4ADDR = 4,
    CFGDB_TYPE_SSIDSTR = 5,
};

// 0 for a name the registry does not know.
std::int32_t cfgdb_type_code(const std::string& name);
// "UNKNOWN" for a code outside the registry.
std::string cfgdb_type_name(std::int32_t code);
// The code of a known name; an unknown one (code 0) gets the next free code.
std::int32_t cfgdb_type_register(const std::string& name);

// ---------------------------------------------------------------- checks and texts

// Decimal text to a signed 32-bit number, independent of the locale: leading white
// space and one sign, at least one digit, stops at the first other byte; out of range fails.
bool cfgdb_to_int(const std::string& text, std::int32_t& out);
// The same, but the whole text must be the number: only white space may follow the digits.
// Odd spellings of a number (" 7", "+7", "007", "7 ") pass; "12abc" and "00:11:22" do not.
bool cfgdb_int_value(const std::string& text, std::int32_t& out);
// The same reading for schema limits, but a text without digits is 0 and an
// out-of-range number is clamped to the 32-bit range.
std::int64_t cfgdb_to_limit(const std::string& text);

bool cfgdb_check_name(const std::string& name, const std::string& kind);
bool cfgdb_check_int(const std::string& value, std::int32_t min, std::int32_t max);
bool cfgdb_check_displaystr(const std::string& value, std::int32_t min, std::int32_t max);
std::string cfgdb_escape(const std::string& value);
// Undoes exactly the escapes cfgdb_escape writes and drops the other single quotes.
std::string cfgdb_unescape(const std::string& quoted_inner);
// The same into out (emptied first).
void cfgdb_unescape_to(std::string_view quoted_inner, std::string& out);

// ---------------------------------------------------------------- database

struct cfgdb_record_t {
    std::string key;
    std::string value;
};

struct cfgdb_schema_line_t {
    std::string kind;
    std::string name;
    std::int32_t type = 0;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::string def;
    void reset();
};

struct cfgdb_row_key_t {
    std::string table;
    std::string column;
    std::int32_t row = 0;
    std::int32_t count = 0;
};

// The records one schema load leaves, sorted by key and indexed by hash; never changed
// once built, so every database loaded from the same text under the same stream name
// shares one (see cfgdb_schema_shared).
class cfgdb_schema_t {
public:
    static constexpr std::uint32_t npos = 0xFFFFFFFFu;
    explicit cfgdb_schema_t(const std::map<std::string, std::string, std::less<>>& records);
    cfgdb_schema_t(const cfgdb_schema_t&) = delete; // the name index points into its keys
    cfgdb_schema_t& operator=(const cfgdb_schema_t&) = delete;
    std::uint32_t size() const { return static_cast<std::uint32_t>(keys_.size()); }
    // The index of a key given as head + tail, npos when absent.
    std::uint32_t find(std::string_view head, std::string_view tail = {}) const;
    const std::string& key(std::uint32_t i) const { return keys_[i]; }
    const std::string& value(std::uint32_t i) const { return values_[i]; }

    // The attribute records of one declared name: "<name>:value" and its siblings.
    enum attribute : std::uint8_t { at_value, at_type, at_min, at_max, at_default, at_num_rows, at_col_names, attributes };
    static constexpr std::string_view attribute_words[attributes] = {":value",   ":type",     ":min",      ":max",
                                                                     ":default", ":num_rows", ":col_names"};
    struct name_t {
        std::uint32_t record[attributes];
    };
    // The attribute records of name, null when the schema has none.
    const name_t* name(std::string_view name) const;
    // The attribute a suffix such as ":value" names, attributes for any other.
    static attribute attribute_of(std::string_view suffix);

private:
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
    std::vector<std::string_view> name_keys_;
    std::vector<name_t> names_;
    std::vector<std::uint64_t> name_index_;
    std::vector<std::uint64_t> index_; // open addressing: hash high half, record index + 1; 0 empty
};

// A parsed schema that an earlier load of the same text and stream name left, or null.
std::shared_ptr<const cfgdb_schema_t> cfgdb_schema_shared(std::string_view stream_name, std::string_view text);

// One database: the shared records of its schema and what the database changed over
// them (values, erased records, records the schema does not have). Copies share both
// until one of them writes.
class cfgdb_db_t {
public:
    using map_type = std::map<std::string, std::string>;

    cfgdb_db_t() = default;
    cfgdb_db_t(const cfgdb_db_t& other) = default;
    cfgdb_db_t& operator=(const cfgdb_db_t& other) = default;

    // Model (ascending byte order of keys).
    cfgdb_record_t find(const std::string& key) const;
    bool has(const std::string& key) const;
    bool has(std::string_view head, std::string_view tail) const;
    const std::string* value_of(const std::string& key) const;
    // The value under head + tail, without building the key.
    const std::string* value_of(std::string_view head, std::string_view tail) const;
    bool put(const std::string& key, const std::string& value);
    bool put(std::string_view head, std::string_view tail, const std::string& value);
    std::size_t erase(const std::string& key);
    void clear();
    std::size_t size() const;
    bool empty() const;
    bool copy_from(const cfgdb_db_t& other);
    void swap(cfgdb_db_t& other) noexcept;
    // Every record in key order, built on demand.
    map_type records() const;
    bool same_records(const cfgdb_db_t& other) const;

    // Schema text.
    bool read_schema_line(orvane::eio& stream, cfgdb_schema_line_t& line, bool& ok);
    bool check_schema_line(const cfgdb_schema_line_t& line) const;
    bool store_schema_line(const cfgdb_schema_line_t& line);
    bool append_column(const std::string& table, const std::string& column);
    bool load_schema(orvane::eio& stream, const std::string& stream_name);
    // Takes the schema an earlier load of this text under this name left, if one is kept;
    // the same as load_schema would do then, without a stream.
    bool load_shared_schema(const std::string& stream_name, std::string_view text);

    // Values.
    bool validate(const std::string& key, const std::string& value) const;
    bool set(const std::string& key, const std::string& value);
    bool reset(const std::string& key);
    bool read_limits(const std::string& key, std::int32_t& min, std::int32_t& max) const;
    bool check_octetstr(const std::string& value, std::int32_t min, std::int32_t max) const;
    bool check_ip4addr(const std::string& value) const;
    bool check_ssidstr(const std::string& value) const;
    bool check_enum(const std::string& type_name, const std::string& value) const;
    bool check_type(std::int32_t code, const std::string& value, std::int32_t min, std::int32_t max) const;

    // KEY='value' text.
    std::vector<std::string> read_kv_line(orvane::eio& stream) const;
    // Applies a KEY='value' text over a freshly loaded schema; false at the first bad line.
    bool apply_kv_text(orvane::eio& stream);
    bool dump(orvane::eio& stream, bool all) const;
    bool dump_schema(orvane::eio& stream) const;

    // List tables.
    bool parse_cell_key(const std::string& key, cfgdb_row_key_t& out) const;
    bool parse_row_ref(const std::string& key, cfgdb_row_key_t& out) const;
    bool add_row(const std::string& table);
    bool add_rows(const std::string& row_ref);
    bool set_cell(const std::string& key, const std::string& value);
    bool del_row(const std::string& row_ref);
    bool del_table(const std::string& table);
    bool set_table(const std::string& table, const std::string& column, const std::string& text);
    bool set_list(const std::string& table, const std::string& column, const std::string& text,
                  const std::string& separator);
    bool get_csv(const std::string& table, const std::string& column, std::string& out) const;
    bool get_list(const std::string& table, const std::string& column, const std::string& separator,
                  std::string& out) const;
    bool val_list(const std::string& table, const std::string& column, const std::string& text,
                  const std::string& separator) const;
    bool get_row_num(const std::string& table, const std::string& column, const std::string& value,
                     std::int32_t& out) const;
    bool del_first_match(const std::string& table, const std::string& column, const std::string& value);
    bool get_row(const std::string& table, const std::string& row, const std::string& columns,
                 const std::string& separator, std::string& out) const;
    bool set_row(const std::string& table, const std::string& row, const std::string& columns,
                 const std::string& values, const std::string& separator);

    // Visits every record in ascending key order until f(key, value) returns false.
    template <class F>
    bool each_record(F&& f) const;

private:
    // Records kept in key order, found through a hash index over the same keys.
    class extra_t {
    public:
        using map_type = std::map<std::string, std::string, std::less<>>;
        extra_t() = default;
        extra_t(const extra_t& other) : map_(other.map_) { reindex(); }
        extra_t& operator=(const extra_t& other)
        {
            if (this != &other) {
                map_ = other.map_;
                reindex();
            }
            return *this;
        }
        const std::string* find(std::string_view key) const
        {
            const auto it = index_.find(key);
            return it == index_.end() ? nullptr : &it->second->second;
        }
        void put(std::string_view key, const std::string& value)
        {
            if (const auto it = index_.find(key); it != index_.end()) {
                it->second->second = value;
                return;
            }
            const auto at = map_.emplace(std::string(key), value).first;
            try {
                index_.emplace(std::string_view(at->first), at);
            } catch (...) {
                map_.erase(at);
                throw;
            }
        }
        std::size_t erase(std::string_view key)
        {
            const auto it = index_.find(key);
            if (it == index_.end())
                return 0;
            const auto at = it->second;
            index_.erase(it);
            map_.erase(at);
            return 1;
        }
        std::size_t size() const { return map_.size(); }
        bool empty() const { return map_.empty(); }
        map_type::const_iterator begin() const { return map_.begin(); }
        map_type::const_iterator end() const { return map_.end(); }
        const map_type& map() const { return map_; }

    private:
        void reindex()
        {
            index_.clear();
            index_.reserve(map_.size());
            for (auto it = map_.begin(); it != map_.end(); ++it)
                index_.emplace(std::string_view(it->first), it);
        }
        map_type map_;
        std::unordered_map<std::string_view, map_type::iterator> index_;
    };

    // What one database changed over its schema's records.
    struct changes_t {
        // Per schema record: 0 the schema's value, 1 erased, n + 2 owned[n]; empty while
        // nothing was written.
        std::vector<std::uint32_t> record_slots;
        std::vector<std::string> owned;
        std::vector<std::uint32_t> free_owned;
        std::size_t erased = 0;
        // Records the schema does not have (list cells and direct writes).
        extra_t extra;
    };

    // One name's attribute records, looked up once for several reads and writes.
    struct name_ref {
        std::string_view name;
        const cfgdb_schema_t::name_t* records;
    };
    name_ref name_of(std::string_view name) const;
    const std::string* attribute(const name_ref& n, cfgdb_schema_t::attribute a) const;
    bool put_attribute(const name_ref& n, cfgdb_schema_t::attribute a, const std::string& value);
    const std::string* extra_value(std::string_view head, std::string_view tail) const;
    bool validate_name(const name_ref& n, const std::string& value) const;
    // set with the key's attribute records already looked up (set_cell may add rows, never names).
    bool set_named(const std::string& key, const name_ref& n, const std::string& value);
    bool parse_table_ref(std::string_view table, std::string_view row_text, cfgdb_row_key_t& out) const;
    bool replace_column(const std::string& table, const std::string& column,
                        const std::vector<std::string>& items);
    bool put_schema_record(std::uint32_t i, const std::string& value);
    const std::string* schema_record_value(std::uint32_t i) const;
    changes_t& changes();
    template <class Source>
    bool load_schema_from(Source& source, const std::string& stream_name);
    template <class Source>
    bool read_schema_line_from(Source& source, cfgdb_schema_line_t& line, bool& ok);
    void adopt_schema(cfgdb_db_t& built);

    std::shared_ptr<const cfgdb_schema_t> schema_;
    std::shared_ptr<changes_t> changes_;
};

template <class F>
bool cfgdb_db_t::each_record(F&& f) const
{
    const std::uint32_t n = schema_ ? schema_->size() : 0;
    const changes_t* c = changes_.get();
    auto e = c ? c->extra.begin() : extra_t::map_type::const_iterator{};
    const auto e_end = c ? c->extra.end() : e;
    std::uint32_t i = 0;
    while (i < n || e != e_end) {
        if (i < n && (e == e_end || schema_->key(i) < e->first)) {
            const std::string* v = schema_record_value(i);
            if (v && !f(schema_->key(i), *v))
                return false;
            ++i;
        } else {
            if (!f(e->first, e->second))
                return false;
            ++e;
        }
    }
    return true;
}

// ---------------------------------------------------------------- registry

class cfgdb_t {
public:
    cfgdb_t() = default;
    ~cfgdb_t() = default;
    cfgdb_t(const cfgdb_t&) = delete;
    cfgdb_t& operator=(const cfgdb_t&) = delete;

    bool listdb(std::vector<std::string>& out);
    bool create(const std::string& name);
    bool copy(const std::string& source, const std::string& destination);
    bool init(const std::string& name, const std::string& stream_name, orvane::eio* stream = nullptr);
    bool restore(const std::string& name, const std::string& stream_name, orvane::eio* stream = nullptr);
    bool destroy(const std::string& name);
    bool dump(const std::string& name, const std::string& stream_name, orvane::eio* stream, bool all);
    bool dumpschema(const std::string& name, const std::string& stream_name, orvane::eio* stream = nullptr);
    std::string get(const std::string& name, const std::string& key);
    bool set(const std::string& name, const std::string& key, const std::string& value);
    bool addrow(const std::string& name, const std::string& row_ref);
    bool validate(const std::string& name, const std::string& key, const std::string& value);
    // Whether the variable is declared INT (table cells are not looked at); sets no message.
    bool is_int(const std::string& name, const std::string& key);
    bool reset(const std::string& name, const std::string& key);
    bool delrow(const std::string& name, const std::string& row_ref);
    bool deltable(const std::string& name, const std::string& table);
    bool settable(const std::string& name, const std::string& table, const std::string& column,
                  const std::string& text);
    bool getcsv(const std::string& name, const std::string& table, const std::string& column, std::string& out);
    bool getlist(const std::string& name, const std::string& table, const std::string& column,
                 const std::string& separator, std::string& out);
    bool setlist(const std::string& name, const std::string& table, const std::string& column,
                 const std::string& text, const std::string& separator);
    bool vallist(const std::string& name, const std::string& table, const std::string& column,
                 const std::string& text, const std::string& separator);
    bool rowcount(const std::string& name, const std::string& table, std::string& out);
    int rows(const std::string& name, const std::string& table);
    bool getrownum(const std::string& name, const std::string& table, const std::string& column,
                   const std::string& value, std::int32_t& out);
    bool delfirstmatch(const std::string& name, const std::string& table, const std::string& column,
                       const std::string& value);
    bool getrow(const std::string& name, const std::string& table, const std::string& row,
                const std::string& columns, const std::string& separator, std::string& out);
    bool setrow(const std::string& name, const std::string& table, const std::string& row,
                const std::string& columns, const std::string& values, const std::string& separator);
    bool test(const std::string& name);
    bool exists(const std::string& name);
    bool compare(const std::string& name, const std::string& other);
    bool differs(const std::string& name, const std::string& other);
    void print();

private:
    cfgdb_db_t* find_locked(const std::string& name);
    cfgdb_db_t* find_or_report(const std::string& name, int code);

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<cfgdb_db_t>> dbs_;
};
