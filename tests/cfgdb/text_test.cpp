/*
 * Checks the text forms of a configuration database: restoring KEY='value' lines, dumping them and
 * dumping the schema. Most tests load a small schema, restore a text and then compare single
 * values, the whole dump or the last error. A restore starts from the schema's defaults and lays
 * the lines over them. A refused value or cell only leaves a warning, while a malformed line fails
 * the whole restore and the old content stays. What dump writes must read back to the same values,
 * which is why escaping and length limits are tested together.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <stdlib.h>
#include <unistd.h>

#include "cfgdb_test_util.h"

namespace {

const char* const small_schema =
    "ENUMDEF;Mode.AP;DC;DC;DC;DC;\n"
    "ENUMDEF;Mode.STA;DC;DC;DC;DC;\n"
    "VARDEF;mode;Mode;DC;DC;AP;\n"
    "VARDEF;a;INT;0;10;5;\n"
    "VARDEF;b;DISPLAYSTR;0;64;hello;\n"
    "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n"
    "LISTDEF;routes_metric;INT;0;100;1;\n";

class cfgdb_text : public cfgdb_test::fixture {
protected:
    void SetUp() override
    {
        fixture::SetUp();
        ASSERT_TRUE(load(small_schema));
    }
};

TEST_F(cfgdb_text, worked_example_restore_dump_and_schema_dump)
{
    // a is over its maximum of 10 and is skipped; the unknown key after it does not replace that
    // warning. The claimed four rows are ignored: the cell in row 1 makes two. The blank line is
    // passed over, and the bare quotes in b are dropped.
    ASSERT_TRUE(restore("mode='STA'\n"
                        "a='70'\n"
                        "nosuchkey='1'\n"
                        "routes_numrows='4'\n"
                        "routes_1_gw='10.0.0.2'\n"
                        "\n"
                        "routes_0_metric='7'\n"
                        "b='it''s'\n"));
    EXPECT_EQ(cfgdb_last_error(), "warning1: skipping restore of a='70'");
    EXPECT_EQ(dump(), "a='5'\n"
                      "b='its'\n"
                      "mode='STA'\n"
                      "routes_numrows='2'\n"
                      "routes_0_gw='0.0.0.0'\n"
                      "routes_0_metric='7'\n"
                      "routes_1_gw='10.0.0.2'\n"
                      "routes_1_metric='1'\n");
    // The schema dump shows defaults rather than current values, so mode is still AP. Lines are
    // grouped by kind and sorted, the DC limits of mode come out as 0, and the schema's own name
    // is added at the end.
    EXPECT_EQ(dump_schema(), "ENUMDEF;Mode.AP;DC;DC;DC;DC;\n"
                             "ENUMDEF;Mode.STA;DC;DC;DC;DC;\n"
                             "VARDEF;a;INT;0;10;5;\n"
                             "VARDEF;b;DISPLAYSTR;0;64;hello;\n"
                             "VARDEF;mode;Mode;0;0;AP;\n"
                             "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n"
                             "LISTDEF;routes_metric;INT;0;100;1;\n"
                             "VARDEF;schema;DISPLAYSTR;1;1024;" +
                                 schema_name + ";\n");
}

TEST_F(cfgdb_text, full_dump_writes_every_record)
{
    const std::string all = dump(true);
    for (const char* line : {"a:default='5'\n", "a:max='10'\n", "a:min='0'\n", "a:type='INT'\n", "a:value='5'\n",
                             "schema:type='DISPLAYSTR'\n", "routes:col_names='gw,metric'\n"})
        EXPECT_NE(all.find(line), std::string::npos) << line;
    // The record holding the schema's name belongs to the full dump only.
    EXPECT_EQ(dump().find("schema"), std::string::npos);
}

TEST_F(cfgdb_text, escaping_round_trips)
{
    const std::string value = "it's\\x";
    // The value is it's\x; the quote and the backslash each get a backslash in front, and nothing
    // else is changed.
    EXPECT_EQ(cfgdb_escape(value), "it\\'s\\\\x");
    ASSERT_TRUE(db.set("active", "b", value));
    const std::string once = dump();
    EXPECT_NE(once.find("b='it\\'s\\\\x'\n"), std::string::npos);
    // Several rounds are run because an escape that was not undone exactly would grow or shrink
    // the value each time.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(restore(dump()));
        EXPECT_EQ(db.get("active", "b"), value) << round;
    }
    EXPECT_EQ(dump(), once);
}

TEST_F(cfgdb_text, unescape_undoes_only_the_dump_escapes)
{
    // Only an escaped backslash or an escaped quote is undone. A backslash before n and one at the
    // very end stay as they are, while a bare quote is dropped.
    const struct {
        const char* inner;
        const char* value;
    } cases[] = {{"a\\\\b", "a\\b"}, {"a\\'b", "a'b"}, {"a\\nb", "a\\nb"}, {"a\\", "a\\"},
                 {"a'b", "ab"},      {"\\\\\\'", "\\'"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(cfgdb_unescape(c.inner), c.value) << c.inner;
    // A radio's own backslash survives a restore.
    ASSERT_TRUE(restore("b='C:\\dir'\n"));
    EXPECT_EQ(db.get("active", "b"), "C:\\dir");
}

TEST_F(cfgdb_text, restore_line_forms)
{
    ASSERT_TRUE(restore("a='7'\n"));
    EXPECT_EQ(db.get("active", "a"), "7");
    ASSERT_TRUE(restore("b=\n"));
    EXPECT_EQ(db.get("active", "b"), "");
    // A single character is accepted without quotes; the longer b=abc is refused in the next test.
    ASSERT_TRUE(restore("b=x\n"));
    EXPECT_EQ(db.get("active", "b"), "x");
    // The last line needs no newline.
    ASSERT_TRUE(restore("b='x'"));
    EXPECT_EQ(db.get("active", "b"), "x");
}

TEST_F(cfgdb_text, bad_lines_fail_the_restore_and_keep_the_old_content)
{
    // Each length is one over its limit: 56 bytes for a key, 3 + 2104 + 1 = 2108 for a line, 2048
    // for a value. The last line has only 2052 bytes, so it is the value check that stops it. In
    // the "\r\n" case the carriage return follows the closing quote, so the value does not end in
    // one.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"a='7'\nabc\n", "key 'abc' does not contain '='"},
        {std::string(56, 'k') + "='1'\n", "key exceeds maximum length"},
        {"b=abc\n", "value is not quoted with single quotes"},
        {"a='7'\r\n", "value is not quoted with single quotes"},
        {"b='" + std::string(2104, 'x') + "'\n", "line exceeds maximum length"},
        {"b='" + std::string(2048, 'x') + "'\n", "value exceeds maximum length"},
    };
    for (const auto& c : cases) {
        // Content that differs from the defaults is set first, so a restore that stopped halfway
        // or fell back to defaults would show. In the first case a valid line comes before the bad
        // one and must have no effect either.
        ASSERT_TRUE(db.set("active", "a", "9"));
        ASSERT_TRUE(db.set("active", "routes_0_gw", "1.1.1.1"));
        const std::string before = dump(true);
        EXPECT_FALSE(restore(c.text)) << c.text.substr(0, 20);
        EXPECT_EQ(cfgdb_last_error(), c.error) << c.text.substr(0, 20);
        EXPECT_EQ(dump(true), before) << c.text.substr(0, 20);
    }
}

// The filler quotes count towards the line but vanish from the value: 3 + 2047 + 56 + 1 = 2107
// bytes still give a value of 2047, and one more quote tips the line over.
TEST_F(cfgdb_text, line_length_limit_counts_escape_pairs_once)
{
    db.destroy("active");
    ASSERT_TRUE(load("VARDEF;b;DISPLAYSTR;0;0;;\n"));
    // 2107 bytes are read, 2108 refused.
    const std::string line2107 = "b='" + std::string(2047, 'x') + std::string(56, '\'') + "'";
    ASSERT_EQ(line2107.size(), 2107u);
    EXPECT_TRUE(restore(line2107 + "\n"));
    EXPECT_EQ(db.get("active", "b"), std::string(2047, 'x'));
    EXPECT_FALSE(restore("b='" + std::string(2047, 'x') + std::string(57, '\'') + "'\n"));
    EXPECT_EQ(cfgdb_last_error(), "line exceeds maximum length");
    // An accepted value made of quotes dumps to twice its length and still reads back.
    const std::string quotes(2047, '\'');
    // Each quote is dumped as two bytes, 4094 in all. Counted once per pair, the line has 2047 + 4
    // = 2051 and stays within the limit; counted by raw bytes it could not be read back.
    ASSERT_TRUE(db.set("active", "b", quotes));
    const std::string text = dump();
    EXPECT_GT(text.size(), 4000u);
    ASSERT_TRUE(restore(text));
    EXPECT_EQ(db.get("active", "b"), quotes);
}

TEST_F(cfgdb_text, cell_lines_add_rows)
{
    ASSERT_TRUE(restore("routes_3_gw='10.0.0.1'\n"));
    EXPECT_EQ(db.rows("active", "routes"), 4);
    EXPECT_EQ(db.get("active", "routes_0_gw"), "0.0.0.0");
    EXPECT_EQ(db.get("active", "routes_3_gw"), "10.0.0.1");
}

TEST_F(cfgdb_text, refused_cells_warn_and_go_on)
{
    // Neither a bad value nor a row past 511 may add rows or stop the lines that follow.
    ASSERT_TRUE(restore("routes_0_metric='500'\nroutes_512_gw='1.1.1.1'\na='3'\n"));
    EXPECT_EQ(db.get("active", "a"), "3");
    EXPECT_EQ(db.rows("active", "routes"), 0);
    ASSERT_TRUE(restore("routes_0_metric='500'\n"));
    EXPECT_EQ(cfgdb_last_error(), "warning2: skipping restore of routes_0_metric='500'");
}

TEST_F(cfgdb_text, restore_is_defaults_overlaid_not_a_merge)
{
    // Both changes are absent from the restored text, so both must be gone afterwards: a returns
    // to 5 and the table to no rows.
    ASSERT_TRUE(db.set("active", "a", "9"));
    ASSERT_TRUE(db.set("active", "routes_2_gw", "1.1.1.1"));
    ASSERT_TRUE(restore("b='x'\n"));
    EXPECT_EQ(db.get("active", "a"), "5");
    EXPECT_EQ(db.rows("active", "routes"), 0);
}

TEST_F(cfgdb_text, byte_order_puts_row_10_before_row_2)
{
    ASSERT_TRUE(db.addrow("active", "routes_10"));
    // The count comes before its rows because it is stored as routes:num_rows, and a colon sorts
    // below an underscore. Row 10 precedes row 1 because the digit 0 also sorts below an
    // underscore.
    const std::string out = dump();
    const auto r10 = out.find("routes_10_gw");
    const auto r2 = out.find("routes_2_gw");
    const auto r1 = out.find("routes_1_gw");
    ASSERT_NE(r10, std::string::npos);
    // Plain byte order: "routes_10_" < "routes_1_" < "routes_2_".
    EXPECT_LT(out.find("routes_numrows"), out.find("routes_0_gw"));
    EXPECT_LT(out.find("routes_0_gw"), r10);
    EXPECT_LT(r10, r1);
    EXPECT_LT(r1, r2);
}

TEST_F(cfgdb_text, restore_needs_an_initialised_database)
{
    // A database that exists but has no schema gets the same refusal as one that does not exist.
    db.create("blank");
    EXPECT_FALSE(restore("a='1'\n", "blank"));
    EXPECT_EQ(cfgdb_last_error(), "database must be initialized first");
    EXPECT_FALSE(restore("a='1'\n", "missing"));
    EXPECT_EQ(cfgdb_last_error(), "database must be initialized first");
    // A file that cannot be opened fails without an error text.
    EXPECT_FALSE(db.restore("active", "/nonexistent/file.cfg"));
    EXPECT_EQ(cfgdb_last_error(), MAGIC_NULL);
}

TEST_F(cfgdb_text, failed_schema_reload_fails_and_keeps_the_content)
{
    // The schema's stream is gone (a file that was removed), so nothing can be rebuilt.
    db.create("filed");
    orvane::eio_mem in;
    in.load("VARDEF;a;INT;0;10;5;\n");
    // The schema is read from the stream and the path is only remembered as its name. The later
    // restore reloads by that name and finds nothing there.
    ASSERT_TRUE(db.init("filed", "/nonexistent/gone.schema", &in));
    ASSERT_TRUE(db.set("filed", "a", "8"));
    EXPECT_FALSE(restore("a='1'\n", "filed"));
    EXPECT_EQ(cfgdb_last_error(), "failed to reload schema /nonexistent/gone.schema");
    EXPECT_EQ(db.get("filed", "a"), "8");
}

TEST_F(cfgdb_text, empty_database_dumps_nothing)
{
    db.create("empty");
    // An existing database without content dumps successfully as empty text, whereas a missing one
    // is an error whose number differs between dump and dumpschema.
    EXPECT_EQ(dump(false, "empty"), "");
    EXPECT_EQ(dump(true, "empty"), "");
    EXPECT_EQ(dump_schema("empty"), "");
    orvane::eio_mem out;
    EXPECT_FALSE(db.dump("missing", "", &out, false));
    EXPECT_EQ(cfgdb_last_error(), "shms is null : 2 : missing");
    EXPECT_FALSE(db.dumpschema("missing", "", &out));
    EXPECT_EQ(cfgdb_last_error(), "shms is null : 3 : missing");
}

TEST_F(cfgdb_text, dump_to_a_named_file)
{
    // A name of its own: the normal and sanitizer suites may run at the same time.
    std::string path = ::testing::TempDir() + "cfgdb_dump_test_XXXXXX";
    // mkstemp writes the final name over the X's, so it needs the string's own buffer. It also
    // creates and opens the file; the descriptor is closed because dump opens the path itself.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(db.dump("active", path, nullptr, false));
    // a is changed after the dump, so reading 5 again shows that the restore took effect.
    ASSERT_TRUE(db.set("active", "a", "1"));
    ASSERT_TRUE(db.restore("active", path));
    EXPECT_EQ(db.get("active", "a"), "5");
    std::remove(path.c_str());
}

TEST_F(cfgdb_text, dump_that_cannot_be_written_fails)
{
    // /dev/full takes the buffered bytes only to refuse them when the file is closed.
    std::FILE* probe = std::fopen("/dev/full", "wb");
    // The device is not present on every system, so the test is skipped where it cannot be opened.
    if (!probe)
        GTEST_SKIP() << "no /dev/full";
    std::fclose(probe);
    // Opening and writing seem to succeed here, so the call can report failure only if the result
    // of flushing or closing the file is checked.
    EXPECT_FALSE(db.dump("active", "/dev/full", nullptr, false));
    EXPECT_FALSE(db.dumpschema("active", "/dev/full"));
    // Here the failure comes earlier: the directory does not exist, so the file cannot be opened
    // at all.
    EXPECT_FALSE(db.dump("active", "/nonexistent/dir/x.cfg", nullptr, false));
}

} // namespace
