/*
 * Checks how schema text becomes records, first through whole loads and then one step at a time. A
 * line is read into fields, checked against its type and limits, and stored as "name:attribute"
 * records; a load does this for each line after emptying the database, and adds a "schema"
 * variable holding the stream's name. The fixture tests look at the outcome in a full dump, while
 * the model tests call the line readers and the record store directly. The last tests cover the
 * type codes, which belong to the process and not to a database.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "cfgdb_test_util.h"

namespace {

class cfgdb_schema : public cfgdb_test::fixture {
protected:
    // Attribute records are read through a full dump, which shows every record.
    std::string value(const std::string& key) { return cfgdb_test::dump_value(dump(true), key); }
};

TEST_F(cfgdb_schema, vardef_stores_five_records)
{
    ASSERT_TRUE(load("VARDEF;a;INT;0;10;5;\n"));
    EXPECT_EQ(value("a:type"), "INT");
    EXPECT_EQ(value("a:min"), "0");
    EXPECT_EQ(value("a:max"), "10");
    EXPECT_EQ(value("a:default"), "5");
    EXPECT_EQ(value("a:value"), "5");
    // No line of the text declares this one: the load adds it itself.
    EXPECT_EQ(value("schema:value"), schema_name);
}

TEST_F(cfgdb_schema, limits_read_like_the_c_conversion_clamped_to_32_bits)
{
    const struct {
        const char* field;
        const char* stored;
    } cases[] = {{"DC", "0"},
                 {"abc", "0"},
                 {"12abc", "12"},
                 {" +7", "7"},
                 {"-3", "-3"},
                 {"99999999999", "2147483647"},
                 {"-99999999999", "-2147483648"},
                 {"2147483647", "2147483647"},
                 {"-2147483648", "-2147483648"}};
    for (const auto& c : cases) {
        db.destroy("active");
        // The same field serves as min and max, so the check that max is not below min passes for
        // each case, and the empty default is accepted.
        ASSERT_TRUE(load(std::string("VARDEF;a;INT;") + c.field + ";" + c.field + ";;\n")) << c.field;
        EXPECT_EQ(value("a:min"), c.stored) << c.field;
        EXPECT_EQ(value("a:max"), c.stored) << c.field;
    }
}

TEST_F(cfgdb_schema, max_below_min_is_refused)
{
    EXPECT_FALSE(load("VARDEF;a;INT;10;0;5;\n"));
    EXPECT_EQ(cfgdb_last_error(), "ERR4: max: 0 is less than min: 10");
}

TEST_F(cfgdb_schema, listdef_builds_a_table)
{
    // The name is split into table "routes" and column "gw"; the second line adds "metric" to the
    // same table. There are no rows yet, and a column has a default but no value record of its
    // own.
    ASSERT_TRUE(load("LISTDEF;routes_gw;IP4ADDR;0;0;;\nLISTDEF;routes_metric;INT;0;0;0;\n"));
    EXPECT_EQ(value("routes:num_rows"), "0");
    EXPECT_EQ(value("routes:col_names"), "gw,metric");
    EXPECT_EQ(value("routes_gw:type"), "IP4ADDR");
    EXPECT_EQ(value("routes_metric:default"), "0");
    EXPECT_EQ(value("routes_gw:value"), MAGIC_NULL);
}

TEST_F(cfgdb_schema, listdef_without_underscore_is_refused)
{
    EXPECT_FALSE(load("LISTDEF;routes;INT;0;0;0;\n"));
    EXPECT_EQ(cfgdb_last_error(), "invalid LISTDEF: routes");
}

TEST_F(cfgdb_schema, enumeration_must_be_declared_first)
{
    ASSERT_TRUE(load("ENUMDEF;Mode.AP;DC;DC;DC;DC;\nVARDEF;mode;Mode;DC;DC;AP;\n"));
    EXPECT_EQ(value("Mode.AP:type"), "ENUM");
    EXPECT_EQ(value("mode:type"), "Mode");
    db.destroy("active");
    // A variable of an enumerated type must have a default among the declared values. Only Mode.AP
    // is declared, so XX is refused, and the message blames the type, not the value.
    EXPECT_FALSE(load("ENUMDEF;Mode.AP;DC;DC;DC;DC;\nVARDEF;mode;Mode;DC;DC;XX;\n"));
    EXPECT_EQ(cfgdb_last_error(), "ERR1: mode has an invalid type: Mode");
}

TEST_F(cfgdb_schema, bad_names_fail_silently)
{
    // 1 + 54 = 55 characters, the longest name accepted; one more is refused below.
    const std::string n55 = "a" + std::string(54, 'b');
    const char* bad[] = {"ENUMDEF;Mode;DC;DC;DC;DC;\n", "VARDEF;a.b;INT;0;0;0;\n", "VARDEF;1a;INT;0;0;0;\n",
                         "VARDEF;a-b;INT;0;0;0;\n", "ENUMDEF;M.a.b;DC;DC;DC;DC;\n", ";;;;;;\n"};
    for (const char* line : bad) {
        db.destroy("active");
        // Plants a known error text, so the test can tell that a bad name fails without setting a
        // message of its own.
        cfgdb_error("%s", "untouched");
        EXPECT_FALSE(load(line)) << line;
        EXPECT_EQ(cfgdb_last_error(), "untouched") << line;
    }
    db.destroy("active");
    EXPECT_FALSE(load("VARDEF;" + n55 + "c;INT;0;0;0;\n"));
    db.destroy("active");
    EXPECT_TRUE(load("VARDEF;" + n55 + ";INT;0;0;0;\n"));
}

TEST_F(cfgdb_schema, incomplete_lines)
{
    // A newline before the sixth field is an error, and the message quotes the field being read
    // when it came.
    EXPECT_FALSE(load("VARDEF;a;INT\n"));
    EXPECT_EQ(cfgdb_last_error(), "incomplete line in schema: INT");
    db.destroy("active");
    // The same cut at the end of the text is no error: the unfinished line is dropped and the
    // lines before it stay.
    EXPECT_TRUE(load("VARDEF;b;INT;0;0;0;\nVARDEF;a;INT"));
    EXPECT_EQ(value("b:value"), "0");
    EXPECT_EQ(value("a:type"), MAGIC_NULL);
    db.destroy("active");
    // A carriage return is content, so this line is not blank but an incomplete one.
    EXPECT_FALSE(load("\r\n"));
    EXPECT_EQ(cfgdb_last_error(), "incomplete line in schema: \r");
}

TEST_F(cfgdb_schema, field_length_limit)
{
    // A field may hold 2047 characters. The limit applies while reading, whatever the field, and
    // the message names the field that was too long.
    EXPECT_FALSE(load("VARDEF;a;DISPLAYSTR;0;0;" + std::string(2048, 'x') + ";\n"));
    EXPECT_EQ(cfgdb_last_error(), "default value too long in schema");
    db.destroy("active");
    EXPECT_FALSE(load(std::string(2048, 'V')));
    EXPECT_EQ(cfgdb_last_error(), "definition too long in schema");
    db.destroy("active");
    EXPECT_TRUE(load("VARDEF;a;DISPLAYSTR;0;0;" + std::string(2047, 'x') + ";\n"));
}

TEST_F(cfgdb_schema, blank_lines_and_trailers_are_ignored)
{
    // What follows the sixth semicolon is skipped up to the newline, the carriage return included.
    // The last line needs no newline, since its six fields are all closed.
    ASSERT_TRUE(load("\n\nVARDEF;a;INT;0;10;5; trailing comment\r\n\nVARDEF;b;INT;0;10;6;"));
    EXPECT_EQ(value("a:value"), "5");
    EXPECT_EQ(value("b:value"), "6");
}

TEST_F(cfgdb_schema, other_kinds_are_checked_but_not_stored)
{
    // An unknown kind goes through the same checks as a variable but leaves no records: 5 lies
    // within 0 to 10 and passes, while 50 makes the whole load fail.
    ASSERT_TRUE(load("NOTE;a;INT;0;10;5;\n"));
    EXPECT_EQ(value("a:type"), MAGIC_NULL);
    db.destroy("active");
    EXPECT_FALSE(load("NOTE;a;INT;0;10;50;\n"));
}

TEST_F(cfgdb_schema, stream_name_is_the_schema_variable)
{
    db.create("active");
    orvane::eio_mem in;
    in.load("VARDEF;a;INT;0;10;5;\n");
    // The name becomes the value of "schema", which is limited to 1 to 1024 characters, so the
    // empty name and the one of 1025 make the load fail although the text is good.
    EXPECT_FALSE(db.init("active", "", &in));
    orvane::eio_mem in2;
    in2.load("VARDEF;a;INT;0;10;5;\n");
    EXPECT_FALSE(db.init("active", std::string(1025, 'n'), &in2));
    orvane::eio_mem in3;
    in3.load("VARDEF;a;INT;0;10;5;\n");
    EXPECT_TRUE(db.init("active", std::string(1024, 'n'), &in3));
}

// A restore reloads the stream that "schema" names: a schema line declaring it again must not
// point the restore elsewhere, whatever the line says.
TEST_F(cfgdb_schema, a_line_declaring_schema_leaves_the_loads_own_declaration)
{
    const char* const lines[] = {
        "VARDEF;schema;DISPLAYSTR;1;1024;mem:somewhere/else.schema;\n",  // as a schema dump writes it
        "VARDEF;schema;OCTETSTR;1;36666666666666666;DC;\n",               // what a fuzz run found
        "VARDEF;schema;INT;0;10;5;\n",
        "VARDEF;schema;INT;10;0;5;\n",  // would not even pass its own check
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        db.destroy("active");
        ASSERT_TRUE(load(std::string("VARDEF;a;INT;0;10;5;\n") + line + "VARDEF;b;DISPLAYSTR;0;8;x;\n"));
        EXPECT_EQ(value("schema:type"), "DISPLAYSTR");
        EXPECT_EQ(value("schema:min"), "1");
        EXPECT_EQ(value("schema:max"), "1024");
        EXPECT_EQ(value("schema:default"), schema_name);
        EXPECT_EQ(value("schema:value"), schema_name);
        EXPECT_EQ(value("b:value"), "x");  // the lines after it still load
        // Moves "a" off its default of 5, so the restore has to bring back the dumped 7 and not
        // just reload the schema.
        ASSERT_TRUE(db.set("active", "a", "7"));
        const std::string once = dump();
        ASSERT_TRUE(restore(once)) << cfgdb_last_error();
        EXPECT_EQ(dump(), once);
    }
}

// What a schema dump writes loads back to the same declarations, under the new stream's name.
TEST_F(cfgdb_schema, a_schema_dump_loads_back)
{
    ASSERT_TRUE(load("ENUMDEF;Mode.AP;DC;DC;DC;DC;\nVARDEF;mode;Mode;DC;DC;AP;\nVARDEF;a;INT;0;10;5;\n"
                     "LISTDEF;routes_gw;IP4ADDR;0;0;;\n"));
    // Keeps a copy because the next load sets schema_name to a new stream name.
    const std::string first = schema_name;
    const std::string declared = dump_schema();
    db.destroy("active");
    // Declarations in key order: the enumeration's values come after the variable of its type.
    std::string reordered;
    std::string rest;
    for (std::size_t at = 0; at < declared.size();) {
        const auto end = declared.find('\n', at);
        // Keeps the newline with the line, so the pieces can be joined again as they are.
        const std::string line = declared.substr(at, end - at + 1);
        (line.starts_with("ENUMDEF;") ? reordered : rest) += line;
        at = end + 1;
    }
    // Enumeration values go first because a variable's default is checked against the values
    // already stored. The dumped line for "schema" is passed over, which is why the new stream's
    // name appears afterwards.
    ASSERT_TRUE(load(reordered + rest)) << cfgdb_last_error();
    EXPECT_NE(schema_name, first);
    EXPECT_EQ(value("schema:value"), schema_name);
    std::string again = dump_schema();
    const auto at = again.find(schema_name);
    ASSERT_NE(at, std::string::npos);
    // The stream name is the one expected difference; with the first name put back, the two dumps
    // must be equal.
    again.replace(at, schema_name.size(), first);
    EXPECT_EQ(again, declared);
}

TEST_F(cfgdb_schema, load_empties_the_database_first)
{
    ASSERT_TRUE(load("VARDEF;a;INT;0;10;5;\n"));
    orvane::eio_mem in;
    in.load("VARDEF;b;INT;0;10;5;\n");
    // This init reuses a filled database: the old variable goes, and "schema" takes the new
    // stream's name.
    ASSERT_TRUE(db.init("active", "second", &in));
    EXPECT_EQ(value("a:value"), MAGIC_NULL);
    EXPECT_EQ(value("b:value"), "5");
    EXPECT_EQ(value("schema:value"), "second");
}

// The model and the two line readers, used directly as the registry bodies use them.
class cfgdb_model : public cfgdb_test::fixture {};

TEST_F(cfgdb_model, records_keep_byte_order_and_the_null_record)
{
    cfgdb_db_t d;
    EXPECT_TRUE(d.empty());
    // A lookup that finds nothing returns a record with MAGIC_NULL in both fields, so the key
    // tells an absent record from a stored one.
    const cfgdb_record_t none = d.find("a");
    EXPECT_EQ(none.key, MAGIC_NULL);
    EXPECT_EQ(none.value, MAGIC_NULL);
    // The keys go in unsorted and share their first letter, so the second byte decides the order
    // in which the records come out.
    for (const char* key : {"a_", "aB", "a:x", "a0", "a1"})
        ASSERT_TRUE(d.put(key, key));
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.records())
        keys.push_back(key);
    // ":" after the digits, before the capitals and "_".
    EXPECT_EQ(keys, (std::vector<std::string>{"a0", "a1", "a:x", "aB", "a_"}));
    // A put on an existing key replaces the value, so the size stays 5.
    ASSERT_TRUE(d.put("a0", "new"));
    EXPECT_EQ(d.find("a0").value, "new");
    EXPECT_EQ(d.find("a0").key, "a0");
    EXPECT_EQ(d.size(), 5u);
    EXPECT_EQ(d.erase("a0"), 1u);
    EXPECT_EQ(d.erase("a0"), 0u);
    cfgdb_db_t other;
    ASSERT_TRUE(other.put("z", "1"));
    // The copy replaces what was there, so "z" is gone. It is also independent: clearing the
    // source leaves the copy its 4 records, the five put in less the erased "a0".
    ASSERT_TRUE(other.copy_from(d));
    EXPECT_EQ(other.records(), d.records());
    EXPECT_EQ(other.find("z").key, MAGIC_NULL);
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(other.size(), 4u);
}

TEST_F(cfgdb_model, schema_lines_one_by_one)
{
    cfgdb_db_t d;
    orvane::eio_mem in;
    in.load("VARDEF;a;INT;-5;10;5; note\n\n;;\nVARDEF;b");
    cfgdb_schema_line_t line;
    bool ok = false;
    // The return value says whether a line was read, and ok tells a clean end from an error, so
    // both are needed when it returns false.
    ASSERT_TRUE(d.read_schema_line(in, line, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(line.kind, "VARDEF");
    EXPECT_EQ(line.name, "a");
    EXPECT_EQ(line.type, CFGDB_TYPE_INT);
    EXPECT_EQ(line.min, -5);
    EXPECT_EQ(line.max, 10);
    EXPECT_EQ(line.def, "5");
    // Checking and storing are separate steps; the check comes first so that a refused line leaves
    // no records.
    EXPECT_TRUE(d.check_schema_line(line));
    ASSERT_TRUE(d.store_schema_line(line));
    EXPECT_EQ(d.find("a:value").value, "5");
    // A blank line leaves the kind unset; a line of ";" only gives empty fields.
    ASSERT_TRUE(d.read_schema_line(in, line, ok));
    EXPECT_EQ(line.kind, MAGIC_NULL);
    ASSERT_TRUE(d.read_schema_line(in, line, ok));
    EXPECT_EQ(line.kind, "");
    EXPECT_EQ(line.name, "");
    // The two semicolons close the first two fields, which are empty. The default was not reached
    // and keeps MAGIC_NULL, so the two states can be told apart.
    EXPECT_EQ(line.def, MAGIC_NULL);
    EXPECT_FALSE(d.check_schema_line(line));
    // An unfinished last line is a clean end.
    EXPECT_FALSE(d.read_schema_line(in, line, ok));
    EXPECT_TRUE(ok);
    // Appending starts the list for a table that has no records and does not look for duplicates,
    // so the same column appears twice.
    ASSERT_TRUE(d.append_column("t", "x"));
    ASSERT_TRUE(d.append_column("t", "x"));
    EXPECT_EQ(d.find("t:col_names").value, "x,x");
}

TEST_F(cfgdb_model, kv_lines_one_by_one)
{
    cfgdb_db_t d;
    orvane::eio_mem in;
    in.load("a='1'\n\nabc\nb=x");
    using list = std::vector<std::string>;
    // The shape of the list tells the cases apart: key and value for a good line, one empty string
    // for a blank line, one MAGIC_NULL for a line without "=", and an empty list at the end.
    // Quotes are optional, and unlike a schema line the last line counts even without a newline.
    EXPECT_EQ(d.read_kv_line(in), (list{"a", "1"}));
    EXPECT_EQ(d.read_kv_line(in), (list{""}));
    EXPECT_EQ(d.read_kv_line(in), (list{MAGIC_NULL}));
    EXPECT_EQ(cfgdb_last_error(), "key 'abc' does not contain '='");
    EXPECT_EQ(d.read_kv_line(in), (list{"b", "x"}));
    EXPECT_EQ(d.read_kv_line(in), list{});
}

TEST(cfgdb_type_registry, builtin_codes_and_unknowns)
{
    EXPECT_EQ(cfgdb_type_code("UNKNOWN"), 0);
    EXPECT_EQ(cfgdb_type_code("DISPLAYSTR"), 1);
    EXPECT_EQ(cfgdb_type_code("SSIDSTR"), 5);
    // Code 0 stands both for "UNKNOWN" and for a name that is not registered.
    EXPECT_EQ(cfgdb_type_code("NeverSeenType"), 0);
    EXPECT_EQ(cfgdb_type_name(-1), "UNKNOWN");
    EXPECT_EQ(cfgdb_type_name(4), "IP4ADDR");
    const std::int32_t code = cfgdb_type_register("RegisteredOnce");
    // The built-in codes seen here end at 5. The exact code is not fixed, as other tests in the
    // same process may have registered types before; registering the name again returns the code
    // it already has.
    EXPECT_GE(code, 6);
    EXPECT_EQ(cfgdb_type_register("RegisteredOnce"), code);
    EXPECT_EQ(cfgdb_type_name(code), "RegisteredOnce");
}

TEST(cfgdb_type_registry, concurrent_first_sightings_get_distinct_codes)
{
    constexpr int threads = 8;
    constexpr int names = 200;
    // The outer vector has its full size before the threads start, and each thread appends to its
    // own inner vector, so the test needs no lock and the registry is the one thing they compete
    // for.
    std::vector<std::vector<std::int32_t>> codes(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t, &codes] {
            for (int i = 0; i < names; ++i)
                codes[t].push_back(cfgdb_type_register("Race_" + std::to_string(t) + "_" + std::to_string(i)));
        });
    for (auto& th : pool)
        th.join();
    std::set<std::int32_t> seen;
    for (const auto& list : codes)
        for (const auto c : list)
            EXPECT_TRUE(seen.insert(c).second) << "code " << c << " given twice";
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * names));
}

} // namespace
