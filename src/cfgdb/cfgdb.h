#pragma once
// Configuration database: a schema-checked map of text keys to text values, its
// KEY='value' and schema texts, list tables, and the per-radio registry of databases.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cfgdb/eio.h"

// ---------------------------------------------------------------- reporting

// Formats the text of the last error (printed on standard output while debugging).
void cfgdb_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Hands out the last-error text and resets it to MAGIC_NULL.
std::string cfgdb_last_error();
bool cfgdb_set_debug(bool flag);
bool cfgdb_get_debug();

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
// The same reading for schema limits, but a text without digits is 0 and an
// out-of-range number is clamped to the 32-bit range.
std::int64_t cfgdb_to_limit(const std::string& text);

bool cfgdb_check_name(const std::string& name, const std::string& kind);
bool cfgdb_check_int(const std::string& value, std::int32_t min, std::int32_t max);
bool cfgdb_check_displaystr(const std::string& value, std::int32_t min, std::int32_t max);
std::string cfgdb_escape(const std::string& value);
// Undoes exactly the escapes cfgdb_escape writes and drops the other single quotes.
std::string cfgdb_unescape(const std::string& quoted_inner);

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

class cfgdb_db_t {
public:
    using map_type = std::map<std::string, std::string>;

    // Model (ascending byte order of keys).
    cfgdb_record_t find(const std::string& key) const;
    bool has(const std::string& key) const;
    const std::string* value_of(const std::string& key) const;
    bool put(const std::string& key, const std::string& value);
    std::size_t erase(const std::string& key);
    void clear();
    std::size_t size() const;
    bool empty() const;
    bool copy_from(const cfgdb_db_t& other);
    void swap(cfgdb_db_t& other) noexcept;
    const map_type& records() const { return records_; }

    // Schema text.
    bool read_schema_line(orvane::eio& stream, cfgdb_schema_line_t& line, bool& ok);
    bool check_schema_line(const cfgdb_schema_line_t& line) const;
    bool store_schema_line(const cfgdb_schema_line_t& line);
    bool append_column(const std::string& table, const std::string& column);
    bool load_schema(orvane::eio& stream, const std::string& stream_name);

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

private:
    bool parse_table_ref(const std::string& table, const std::string& row_text, cfgdb_row_key_t& out) const;
    bool replace_column(const std::string& table, const std::string& column,
                        const std::vector<std::string>& items);

    map_type records_;
};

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
