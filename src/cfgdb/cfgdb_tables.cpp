// List tables: numbered rows of cells <table>_<row>_<column>.
#include <limits>
#include <string_view>

#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "radio/magic_null.h"

using orvane::str_split;
using orvane::str_count_char;

namespace {

// Keeps lists as numbered rows spread over plain records: cells such as acl_3_mac:value, a count
// in acl:num_rows and the columns in acl:col_names. Keys are split from the right to find table,
// row and column. Edits build on add_row, del_row and set_cell, which keep the rows numbered from
// 0 without gaps. A change consists of several separate puts, so methods check what they can
// before the first one. List reads and searches walk from row 0 up to the count, looking up one
// cell key at a time.
constexpr std::int32_t max_rows = 512;
constexpr std::size_t max_text_key = 55;

// Row numbers are plain decimal without leading zeros, so one cell has one key.
bool canonical_row(std::string_view text, std::int32_t& row)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        // Growth stops once the number passes the int32 range, so n cannot overflow, while later
        // characters are still checked. "99999999999" ends as 2147483647, which the callers'
        // bounds refuse.
        if (n <= std::numeric_limits<std::int32_t>::max())
            n = n * 10 + (c - '0');
    }
    row = n > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int32_t>(n);
    return true;
}

// A cell whose key a KEY='value' line cannot carry would make every later restore of
// the database's own dump fail.
bool cell_keys_fit(const std::string& table, const std::string& row_text, const std::vector<std::string>& columns)
{
    // The 2 stands for the underscores: acl_12_mac takes 3 + 2 + 3 + 2 = 10.
    for (const auto& c : columns)
        if (table.size() + row_text.size() + c.size() + 2 > max_text_key)
            return false;
    return true;
}

std::string separator_or_comma(const std::string& separator)
{
    return separator == MAGIC_NULL ? std::string(",") : separator;
}

} // namespace

bool cfgdb_db_t::parse_table_ref(std::string_view table, std::string_view row_text, cfgdb_row_key_t& out) const
{
    std::int32_t row = 0;
    std::int32_t count = 0;
    if (!canonical_row(row_text, row))
        return false;
    // A key that merely looks like a cell is refused unless its table has a row count; an empty
    // count reads as 0. The row is not compared with the count, because set_cell and add_rows
    // accept rows yet to be added.
    const std::string* rows = value_of(table, ":num_rows");
    if (!rows)
        return false;
    if (!rows->empty() && !cfgdb_to_int(*rows, count))
        return false;
    out.table.assign(table);
    out.row = row;
    out.count = count;
    return true;
}

bool cfgdb_db_t::parse_cell_key(const std::string& key, cfgdb_row_key_t& out) const
{
    const auto last = key.rfind('_');
    // With last at 0, last - 1 would wrap and the next search would cover the whole key.
    if (last == std::string::npos || last == 0)
        return false;
    // Splitting from the right allows underscores in table names: wl_acl_3_mac gives table wl_acl,
    // row 3 and column mac.
    const auto before = key.rfind('_', last - 1);
    if (before == std::string::npos)
        return false;
    const std::string_view k = key;
    if (!parse_table_ref(k.substr(0, before), k.substr(before + 1, last - before - 1), out))
        return false;
    out.column = key.substr(last + 1);
    return true;
}

bool cfgdb_db_t::parse_row_ref(const std::string& key, cfgdb_row_key_t& out) const
{
    const auto last = key.rfind('_');
    if (last == std::string::npos)
        return false;
    const std::string_view k = key;
    if (!parse_table_ref(k.substr(0, last), k.substr(last + 1), out))
        return false;
    out.column = MAGIC_NULL;
    return true;
}

bool cfgdb_db_t::add_row(const std::string& table)
{
    const name_ref t = name_of(table);
    const std::string* rows = attribute(t, cfgdb_schema_t::at_num_rows);
    if (!rows) {
        cfgdb_error("failed to find %s:num_rows", table.c_str());
        return false;
    }
    std::int32_t n = 0;
    // The new row gets number n, so a count of 511 still allows row 511 and a count of 512 is
    // full.
    if (!cfgdb_to_int(*rows, n) || n < 0 || n >= max_rows)
        return false;
    const std::string row_text = std::to_string(n);
    const std::string* cols = attribute(t, cfgdb_schema_t::at_col_names);
    if (!cols) {
        cfgdb_error("failed to find %s:col_names", table.c_str());
        return false;
    }
    const std::vector<std::string> columns = str_split(*cols, ",", -1);
    // Checked for all columns before the first put, so a key that is too long leaves the table
    // unchanged.
    if (!cell_keys_fit(table, row_text, columns)) {
        cfgdb_error("key exceeds maximum length");
        return false;
    }
    std::string name;
    for (const auto& c : columns) {
        name.assign(table).append("_").append(c);
        // The default belongs to the column, as in acl_mac:default, while the new cell is
        // acl_2_mac:value.
        const std::string* def = value_of(name, ":default");
        if (!def) {
            cfgdb_error("failed to find %s:default", name.c_str());
            return false;
        }
        name.assign(table).append("_").append(row_text).append("_").append(c);
        if (!put(name, ":value", *def)) {
            cfgdb_error("failed to write to %s:value", name.c_str());
            return false;
        }
    }
    // The count goes last. After a failed put the cells already written lie beyond the count, and
    // the next add_row writes them again.
    if (!put_attribute(t, cfgdb_schema_t::at_num_rows, std::to_string(n + 1))) {
        cfgdb_error("failed to write to %s:num_rows", table.c_str());
        return false;
    }
    return true;
}

bool cfgdb_db_t::add_rows(const std::string& row_ref)
{
    cfgdb_row_key_t ref;
    if (!parse_row_ref(row_ref, ref))
        return false;
    if (ref.row >= max_rows) {
        cfgdb_error("exceeded maximum row count");
        return false;
    }
    // With 2 rows, a reference to acl_4 adds rows 2, 3 and 4. A row that already exists adds
    // nothing and succeeds.
    for (std::int32_t count = ref.count; count <= ref.row; ++count)
        if (!add_row(ref.table))
            return false;
    return true;
}

bool cfgdb_db_t::set_cell(const std::string& key, const std::string& value)
{
    cfgdb_row_key_t ref;
    if (!parse_cell_key(key, ref))
        return false;
    if (ref.row >= max_rows) {
        cfgdb_error("exceeded maximum row count");
        return false;
    }
    const std::string column_key = ref.table + "_" + ref.column;
    // Rules are declared per column, so the key leaves out the row number. Validating before rows
    // are added keeps a refused value from making the table grow.
    if (!validate(column_key, value)) {
        cfgdb_error("%s --> %s: failed validation", column_key.c_str(),
                    cfgdb_shown_value(column_key, value).c_str());
        return false;
    }
    // Rows that are skipped over get their defaults, so the numbering has no gaps.
    for (std::int32_t count = ref.count; count <= ref.row; ++count)
        if (!add_row(ref.table))
            return false;
    return put(key, ":value", value);
}

bool cfgdb_db_t::del_row(const std::string& row_ref)
{
    cfgdb_row_key_t ref;
    if (!parse_row_ref(row_ref, ref))
        return false;
    const std::string* cols_text = value_of(ref.table + ":col_names");
    if (!cols_text)
        return false;
    const std::vector<std::string> cols = str_split(*cols_text, ",", 0);
    if (ref.row < 0 || ref.row >= ref.count)
        return false;
    const std::string prefix = ref.table + "_";
    // Closes the gap by moving later rows down: with 4 rows, deleting row 1 copies 2 to 1 and 3 to
    // 2, and row 3 is erased below. For the last row nothing is copied.
    for (std::int32_t i = ref.row + 1; i < ref.count; ++i) {
        for (const auto& c : cols) {
            const std::string* v = value_of(prefix + std::to_string(i) + "_" + c + ":value");
            if (!v)
                return false;
            // Copied because v points into the database's own storage, which put may change.
            const std::string moved = *v;
            if (!put(prefix + std::to_string(i - 1) + "_" + c + ":value", moved))
                return false;
        }
    }
    for (const auto& c : cols)
        if (erase(prefix + std::to_string(ref.count - 1) + "_" + c + ":value") == 0)
            return false;
    return put(ref.table + ":num_rows", std::to_string(ref.count - 1));
}

bool cfgdb_db_t::del_table(const std::string& table)
{
    const std::string* rows = value_of(table + ":num_rows");
    std::int32_t count = 0;
    if (!rows || !cfgdb_to_int(*rows, count))
        return false;
    // Going from the last row down leaves del_row nothing to shift. The table stays declared, with
    // a count of 0.
    for (std::int32_t r = count - 1; r >= 0; --r)
        if (!del_row(table + "_" + std::to_string(r)))
            return false;
    return true;
}

// Every item is checked before the table is touched, so a refused item leaves it whole.
bool cfgdb_db_t::replace_column(const std::string& table, const std::string& column,
                                const std::vector<std::string>& items)
{
    if (!has(table + ":num_rows")) {
        cfgdb_error("failed to delete table %s", table.c_str());
        return false;
    }
    if (items.size() > static_cast<std::size_t>(max_rows)) {
        cfgdb_error("exceeded maximum row count");
        return false;
    }
    const std::string column_key = table + "_" + column;
    for (const auto& item : items) {
        if (!validate(column_key, item)) {
            cfgdb_error("%s --> %s: failed validation", column_key.c_str(),
                        cfgdb_shown_value(column_key, item).c_str());
            return false;
        }
    }
    // The longest row number decides whether every new cell key fits.
    const std::string* cols = value_of(table + ":col_names");
    // The highest number has the most digits: 100 items end at row 99. All columns are measured,
    // since add_row writes a cell for each of them.
    if (!items.empty() && cols && !cell_keys_fit(table, std::to_string(items.size() - 1), str_split(*cols, ",", -1))) {
        cfgdb_error("key exceeds maximum length");
        return false;
    }
    // Removes whole rows, so values in the table's other columns go too and come back as defaults.
    if (!del_table(table)) {
        cfgdb_error("failed to delete table %s", table.c_str());
        return false;
    }
    // The count is 0 now, so each set_cell adds just the row it writes.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!set_cell(table + "_" + std::to_string(i) + "_" + column, items[i]))
            return false;
    return true;
}

bool cfgdb_db_t::set_table(const std::string& table, const std::string& column, const std::string& text)
{
    return replace_column(table, column, str_split(text, ",", 0));
}

bool cfgdb_db_t::set_list(const std::string& table, const std::string& column, const std::string& text,
                          const std::string& separator)
{
    return replace_column(table, column, str_split(text, separator_or_comma(separator), -1));
}

bool cfgdb_db_t::get_list(const std::string& table, const std::string& column, const std::string& separator,
                          std::string& out) const
{
    // Cleared first, so no argument may refer to the same string. A failure later on leaves the
    // values joined so far.
    out.clear();
    const std::string rows_key = table + ":num_rows";
    const std::string* rows = value_of(rows_key);
    if (!rows) {
        cfgdb_error("failed to get record for %s", rows_key.c_str());
        return false;
    }
    std::int32_t count = 0;
    if (!cfgdb_to_int(*rows, count))
        return false;
    const std::string sep = separator_or_comma(separator);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string key = table + "_" + std::to_string(i) + "_" + column + ":value";
        const std::string* v = value_of(key);
        if (!v) {
            cfgdb_error("failed to get record for %s", key.c_str());
            return false;
        }
        if (i > 0)
            out += sep;
        out += *v;
    }
    return true;
}

bool cfgdb_db_t::get_csv(const std::string& table, const std::string& column, std::string& out) const
{
    // Joined aside because this method appends: out keeps its earlier text, and a failure leaves
    // it unchanged.
    std::string joined;
    if (!get_list(table, column, ",", joined))
        return false;
    out += joined;
    return true;
}

bool cfgdb_db_t::val_list(const std::string& table, const std::string& column, const std::string& text,
                          const std::string& separator) const
{
    // Applies the column's rule as replace_column does, but not the limits on rows and key length,
    // so set_list can still refuse a list accepted here.
    const std::string column_key = table + "_" + column;
    for (const auto& item : str_split(text, separator_or_comma(separator), 0))
        if (!validate(column_key, item))
            return false;
    return true;
}

bool cfgdb_db_t::get_row_num(const std::string& table, const std::string& column, const std::string& value,
                             std::int32_t& out) const
{
    const std::string* rows = value_of(table + ":num_rows");
    std::int32_t count = 0;
    if (!rows || !cfgdb_to_int(*rows, count))
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string* v = value_of(table + "_" + std::to_string(i) + "_" + column + ":value");
        if (!v)
            return false;
        // The search goes upwards, so the lowest of several equal rows wins. out is written only
        // on a match.
        if (*v == value) {
            out = i;
            return true;
        }
    }
    return false;
}

bool cfgdb_db_t::del_first_match(const std::string& table, const std::string& column, const std::string& value)
{
    std::int32_t row = 0;
    // Without a match del_row must not run, as row still holds its initial 0.
    return get_row_num(table, column, value, row) && del_row(table + "_" + std::to_string(row));
}

bool cfgdb_db_t::get_row(const std::string& table, const std::string& row, const std::string& columns,
                         const std::string& separator, std::string& out) const
{
    out.clear();
    const std::string sep = separator_or_comma(separator);
    for (const auto& c : str_split(columns, ",", 0)) {
        const std::string key = table + "_" + row + "_" + c + ":value";
        const std::string* v = value_of(key);
        if (!v) {
            cfgdb_error("failed to get record for %s", key.c_str());
            return false;
        }
        out += *v;
        // The separator follows the last value too, as in "a,b,", which is the form set_row
        // expects.
        out += sep;
    }
    return true;
}

bool cfgdb_db_t::set_row(const std::string& table, const std::string& row, const std::string& columns,
                         const std::string& values, const std::string& separator)
{
    const std::string sep = separator_or_comma(separator);
    // Counts separators, not items, so both lists need one after each item: "mac,name," with
    // "a,b," sets 2 cells.
    const int n = str_count_char(columns, ",");
    if (n == 0 || str_count_char(values, sep) != n)
        return false;
    const std::vector<std::string> cols = str_split(columns, ",", 0);
    const std::vector<std::string> vals = str_split(values, sep, 0);
    for (int i = 0; i < n; ++i) {
        // The counts say nothing certain about the split results, so the sizes are tested before
        // indexing.
        if (static_cast<std::size_t>(i) >= cols.size() || static_cast<std::size_t>(i) >= vals.size())
            return false;
        // Cells are set one by one, adding the row if needed; a refusal leaves the earlier ones
        // set.
        if (!set_cell(table + "_" + row + "_" + cols[static_cast<std::size_t>(i)], vals[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
}
