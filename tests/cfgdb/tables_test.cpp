/*
 * Exercises the tables of the configuration store, where a LISTDEF column such as routes_gw turns
 * into numbered cells such as routes_1_gw. Each test gets a fresh fixture whose tables start with
 * no rows, changes them by cell, row, column or whole table, and reads the result back through
 * get, rows, column lists or a dump. Refusals are checked through cfgdb_last_error, often with a
 * full dump before and after to show that nothing moved. One test works on a cfgdb_db_t directly,
 * below the named databases, where some error texts differ. Row numbers run from 0 to 511.
 */
#include <gtest/gtest.h>

#include "cfgdb_test_util.h"

namespace {

class cfgdb_tables : public cfgdb_test::fixture {
protected:
    void SetUp() override
    {
        fixture::SetUp();
        ASSERT_TRUE(load("VARDEF;a;INT;0;10;5;\n"
                         "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n"
                         "LISTDEF;routes_metric;INT;0;100;1;\n"
                         "LISTDEF;wlan0_acl_mac;OCTETSTR;6;6;00:00:00:00:00:00;\n"));
    }
    // Adds the rows simply by writing their cells. It returns void because ASSERT_TRUE needs that;
    // a failed assertion leaves only this helper, and the calling test goes on.
    void three_rows()
    {
        ASSERT_TRUE(db.set("active", "routes_0_gw", "10.0.0.1"));
        ASSERT_TRUE(db.set("active", "routes_1_gw", "10.0.0.2"));
        ASSERT_TRUE(db.set("active", "routes_2_gw", "10.0.0.3"));
    }
    // Uses EXPECT_TRUE rather than ASSERT_TRUE because it returns a value, so a failed read still
    // hands back whatever out holds.
    std::string gw_list()
    {
        std::string out;
        EXPECT_TRUE(db.getlist("active", "routes", "gw", ",", out));
        return out;
    }
};

TEST_F(cfgdb_tables, addrow_adds_default_rows_up_to_the_reference)
{
    ASSERT_TRUE(db.addrow("active", "routes_0"));
    EXPECT_EQ(db.get("active", "routes_0_gw"), "0.0.0.0");
    EXPECT_EQ(db.get("active", "routes_0_metric"), "1");
    EXPECT_EQ(db.get("active", "routes_numrows"), "1");
    // The reference names the last row wanted, not a count: routes_5 fills rows 0 to 5, which
    // makes six.
    ASSERT_TRUE(db.addrow("active", "routes_5"));
    EXPECT_EQ(db.rows("active", "routes"), 6);
    // Row 3 already exists, so the call succeeds and changes nothing.
    ASSERT_TRUE(db.addrow("active", "routes_3"));
    EXPECT_EQ(db.rows("active", "routes"), 6);
    // Rows are numbered from 0, so 511 is the last of 512 and a reference to 512 is one too many.
    EXPECT_FALSE(db.addrow("active", "routes_512"));
    EXPECT_EQ(cfgdb_last_error(), "exceeded maximum row count");
    ASSERT_TRUE(db.addrow("active", "routes_511"));
    EXPECT_EQ(db.rows("active", "routes"), 512);
}

TEST_F(cfgdb_tables, set_cell_limits)
{
    // Writing row 2 of an empty table creates rows 0 and 1 with defaults as well, since row
    // numbers may not have gaps.
    ASSERT_TRUE(db.set("active", "routes_2_gw", "10.0.0.1"));
    EXPECT_EQ(db.rows("active", "routes"), 3);
    EXPECT_EQ(db.get("active", "routes_1_gw"), "0.0.0.0");
    ASSERT_TRUE(db.set("active", "routes_511_gw", "10.0.0.1"));
    EXPECT_EQ(db.rows("active", "routes"), 512);
    EXPECT_FALSE(db.set("active", "routes_512_gw", "10.0.0.1"));
    // Through set, a row beyond the limit is reported as a failed validation of the cell, whereas
    // addrow names the row count.
    EXPECT_EQ(cfgdb_last_error(), "routes_512_gw --> 10.0.0.1: failed validation");
    EXPECT_FALSE(db.set("active", "routes_0_metric", "500"));
    EXPECT_EQ(cfgdb_last_error(), "routes_0_metric --> 500: failed validation");
}

TEST_F(cfgdb_tables, only_canonical_cell_keys_are_taken)
{
    // Each of these would name row 0 or 1 a second way, or no row at all.
    for (const char* key : {"routes_01_gw", "routes__gw", "routes_-1_gw", "routes_+1_gw", "routes_ 1_gw",
                            "routes_1x_gw", "routes_99999999999_gw", "routes_gw", "routes_0_nosuch"}) {
        // Reset must refuse the same keys as set, or the two would disagree on which cell a key
        // names.
        EXPECT_FALSE(db.set("active", key, "10.0.0.9")) << key;
        EXPECT_FALSE(db.reset("active", key)) << key;
    }
    EXPECT_FALSE(db.addrow("active", "routes_01"));
    EXPECT_FALSE(db.addrow("active", "routes_"));
    // Both tables still have no rows, so a refused key does not leave rows behind.
    EXPECT_EQ(dump(), "a='5'\nroutes_numrows='0'\nwlan0_acl_numrows='0'\n");
    // In a restored text the same keys are passed over without failing the restore.
    ASSERT_TRUE(restore("routes_01_gw='1.1.1.1'\nroutes_gw='1.1.1.1'\nroutes__gw='1.1.1.1'\n"));
    EXPECT_EQ(dump(), "a='5'\nroutes_numrows='0'\nwlan0_acl_numrows='0'\n");
}

TEST_F(cfgdb_tables, keys_a_text_cannot_carry_are_never_made)
{
    // KEY='value' keys hold 55 bytes: a 53-byte column gives cells only for rows 0 to 9,
    // and a table name must leave room for "_numrows".
    const std::string table = "t" + std::string(39, 'a');
    // The table name has 40 bytes, so the column key has 40 + 1 + 12 = 53. A cell key with "_9_"
    // comes to 40 + 3 + 12 = 55, and with "_10_" to 56, one too many.
    const std::string column = table + "_" + std::string(12, 'c');
    db.destroy("active");
    ASSERT_TRUE(load("LISTDEF;" + column + ";INT;0;0;0;\n"));
    ASSERT_TRUE(db.set("active", table + "_9_" + std::string(12, 'c'), "1"));
    EXPECT_FALSE(db.addrow("active", table + "_10"));
    EXPECT_EQ(cfgdb_last_error(), "key exceeds maximum length");
    EXPECT_EQ(db.rows("active", table), 10);
    // The longest keys allowed must survive a dump and a restore, which is the reason for the
    // limit.
    EXPECT_TRUE(restore(dump()));
    EXPECT_EQ(db.rows("active", table), 10);
    // A column write that would need row 10 is refused before the table is touched.
    EXPECT_FALSE(db.settable("active", table, std::string(12, 'c'), "1,1,1,1,1,1,1,1,1,1,1"));
    EXPECT_EQ(cfgdb_last_error(), "key exceeds maximum length");
    EXPECT_EQ(db.rows("active", table), 10);
    // A column write replaces the rows instead of adding to them, so two values shrink the table
    // from ten rows to two.
    ASSERT_TRUE(db.settable("active", table, std::string(12, 'c'), "1,1"));
    EXPECT_EQ(db.rows("active", table), 2);
    db.destroy("active");
    // A table name of 47 bytes plus the 8 of "_numrows" gives 55 and loads; one byte more gives
    // 56, and the schema itself is refused.
    EXPECT_TRUE(load("LISTDEF;t" + std::string(46, 'a') + "_c;INT;0;0;0;\n"));
    db.destroy("active");
    EXPECT_FALSE(load("LISTDEF;t" + std::string(47, 'a') + "_c;INT;0;0;0;\n"));
}

TEST_F(cfgdb_tables, table_names_may_hold_underscores)
{
    // The row number has to be found after the whole table name wlan0_acl; splitting at the first
    // underscore would look for a table wlan0.
    ASSERT_TRUE(db.set("active", "wlan0_acl_1_mac", "aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(db.rows("active", "wlan0_acl"), 2);
    EXPECT_EQ(db.get("active", "wlan0_acl_0_mac"), "00:00:00:00:00:00");
    // Reset puts the default back into the cell; the row itself stays.
    EXPECT_TRUE(db.reset("active", "wlan0_acl_1_mac"));
    EXPECT_EQ(db.get("active", "wlan0_acl_1_mac"), "00:00:00:00:00:00");
}

TEST_F(cfgdb_tables, cell_writes_and_references_in_the_database)
{
    cfgdb_db_t d;
    orvane::eio_mem in;
    in.load("LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\nLISTDEF;routes_metric;INT;0;100;1;\n");
    ASSERT_TRUE(d.load_schema(in, "s"));
    cfgdb_row_key_t ref;
    // Parsing accepts a row that the table does not have yet and adds none: the write to row 2
    // further down still ends with three rows, not four.
    ASSERT_TRUE(d.parse_cell_key("routes_3_gw", ref));
    EXPECT_EQ(ref.table, "routes");
    EXPECT_EQ(ref.column, "gw");
    EXPECT_EQ(ref.row, 3);
    EXPECT_EQ(ref.count, 0);
    // ref is reused and still holds "gw" from the previous call, so the check on column shows that
    // a row reference clears it.
    ASSERT_TRUE(d.parse_row_ref("routes_7", ref));
    EXPECT_EQ(ref.row, 7);
    EXPECT_EQ(ref.column, MAGIC_NULL);
    EXPECT_FALSE(d.parse_cell_key("other_3_gw", ref));
    // A key that names no cell is turned down without an error text, unlike a real cell whose row
    // or value is refused.
    EXPECT_FALSE(d.set_cell("a", "1"));
    EXPECT_EQ(cfgdb_last_error(), MAGIC_NULL);
    EXPECT_FALSE(d.set_cell("routes_512_gw", "10.0.0.1"));
    EXPECT_EQ(cfgdb_last_error(), "exceeded maximum row count");
    EXPECT_FALSE(d.set_cell("routes_0_metric", "500"));
    // At this level the text names the column, routes_metric; db.set reports the same refusal
    // under the full cell key.
    EXPECT_EQ(cfgdb_last_error(), "routes_metric --> 500: failed validation");
    ASSERT_TRUE(d.set_cell("routes_2_gw", "10.0.0.1"));
    // Records are stored as a key, a colon and an attribute. The count kept here as
    // routes:num_rows appears in a dump as routes_numrows.
    EXPECT_EQ(d.find("routes:num_rows").value, "3");
    EXPECT_EQ(d.find("routes_1_metric:value").value, "1");
    ASSERT_TRUE(d.add_row("routes"));
    EXPECT_EQ(d.find("routes_3_gw:value").value, "0.0.0.0");
    EXPECT_FALSE(d.add_row("other"));
    EXPECT_EQ(cfgdb_last_error(), "failed to find other:num_rows");
}

TEST_F(cfgdb_tables, delete_row_renumbers)
{
    three_rows();
    // The later rows move down by one, so the last number falls free and reading routes_2_gw gives
    // MAGIC_NULL.
    ASSERT_TRUE(db.delrow("active", "routes_0"));
    EXPECT_EQ(gw_list(), "10.0.0.2,10.0.0.3");
    EXPECT_EQ(db.get("active", "routes_numrows"), "2");
    EXPECT_EQ(db.get("active", "routes_2_gw"), MAGIC_NULL);
    const std::string before = dump(true);
    // With two rows left, row 2 is just past the end; the call must fail and leave every record
    // alone.
    EXPECT_FALSE(db.delrow("active", "routes_2"));
    EXPECT_EQ(dump(true), before);
}

TEST_F(cfgdb_tables, delete_table)
{
    three_rows();
    // Deleting a table removes its rows but keeps its definition, so a second delete succeeds,
    // while an unknown name fails.
    ASSERT_TRUE(db.deltable("active", "routes"));
    EXPECT_EQ(db.rows("active", "routes"), 0);
    EXPECT_EQ(dump(), "a='5'\nroutes_numrows='0'\nwlan0_acl_numrows='0'\n");
    EXPECT_TRUE(db.deltable("active", "routes"));
    EXPECT_FALSE(db.deltable("active", "nosuch"));
    EXPECT_EQ(cfgdb_last_error(), "failed to delete table nosuch");
}

TEST_F(cfgdb_tables, column_reads)
{
    three_rows();
    // The prefix tells the two reads apart: getcsv appends to the string, while getlist replaces
    // its content.
    std::string out = "x:";
    ASSERT_TRUE(db.getcsv("active", "routes", "gw", out));
    EXPECT_EQ(out, "x:10.0.0.1,10.0.0.2,10.0.0.3");
    ASSERT_TRUE(db.getlist("active", "routes", "gw", "~!~", out));
    EXPECT_EQ(out, "10.0.0.1~!~10.0.0.2~!~10.0.0.3");
    // A separator of MAGIC_NULL falls back to a comma.
    ASSERT_TRUE(db.getlist("active", "routes", "gw", MAGIC_NULL, out));
    EXPECT_EQ(out, "10.0.0.1,10.0.0.2,10.0.0.3");
    EXPECT_FALSE(db.getcsv("active", "nosuch", "gw", out));
    EXPECT_EQ(cfgdb_last_error(), "failed to get record for nosuch:num_rows");
}

TEST_F(cfgdb_tables, column_writes)
{
    ASSERT_TRUE(db.setlist("active", "routes", "gw", "1.1.1.1~!~2.2.2.2", "~!~"));
    EXPECT_EQ(gw_list(), "1.1.1.1,2.2.2.2");
    // An empty text is one empty element to setlist, giving one row with an empty cell, but no
    // element to settable, giving no rows.
    ASSERT_TRUE(db.setlist("active", "routes", "gw", "", "~!~"));
    EXPECT_EQ(db.rows("active", "routes"), 1);
    EXPECT_EQ(db.get("active", "routes_0_gw"), "");
    ASSERT_TRUE(db.settable("active", "routes", "gw", ""));
    EXPECT_EQ(db.rows("active", "routes"), 0);
    // The trailing comma ends the second value and does not start a third.
    ASSERT_TRUE(db.settable("active", "routes", "gw", "1.1.1.1,2.2.2.2,"));
    EXPECT_EQ(gw_list(), "1.1.1.1,2.2.2.2");
    EXPECT_EQ(db.get("active", "routes_1_metric"), "1");
}

TEST_F(cfgdb_tables, refused_column_write_keeps_the_table)
{
    three_rows();
    const std::string before = dump(true);
    // The bad value is in the middle, so a write that stored values while checking them would
    // already have changed row 0.
    EXPECT_FALSE(db.settable("active", "routes", "gw", "1.1.1.1,bad,3.3.3.3"));
    EXPECT_EQ(cfgdb_last_error(), "routes_gw --> bad: failed validation");
    EXPECT_EQ(dump(true), before);
    EXPECT_FALSE(db.setlist("active", "routes", "metric", "1;2;999", ";"));
    EXPECT_EQ(dump(true), before);
    std::string many;
    // 513 values, each ended by its comma, are one more than a table may hold.
    for (int i = 0; i < 513; ++i)
        many += "1.1.1.1,";
    EXPECT_FALSE(db.settable("active", "routes", "gw", many));
    EXPECT_EQ(cfgdb_last_error(), "exceeded maximum row count");
    EXPECT_EQ(dump(true), before);
    EXPECT_FALSE(db.settable("active", "nosuch", "gw", "1.1.1.1"));
    EXPECT_EQ(cfgdb_last_error(), "failed to delete table nosuch");
}

TEST_F(cfgdb_tables, val_list_writes_nothing)
{
    EXPECT_FALSE(db.vallist("active", "routes", "metric", "1,2,x", ","));
    EXPECT_TRUE(db.vallist("active", "routes", "metric", "1,2,3", ","));
    // An empty list passes although the column is an INT from 0 to 100.
    EXPECT_TRUE(db.vallist("active", "routes", "metric", "", ","));
    EXPECT_EQ(db.rows("active", "routes"), 0);
}

TEST_F(cfgdb_tables, row_reads_and_writes)
{
    three_rows();
    std::string out;
    ASSERT_TRUE(db.getrow("active", "routes", "1", "gw,metric", ",", out));
    // getrow puts the separator after each value, the last one included. setrow takes its names
    // and values in this same form.
    EXPECT_EQ(out, "10.0.0.2,1,");
    EXPECT_FALSE(db.getrow("active", "routes", "1", "gw,x", ",", out));
    EXPECT_EQ(cfgdb_last_error(), "failed to get record for routes_1_x:value");
    ASSERT_TRUE(db.setrow("active", "routes", "1", "gw,metric,", "10.0.0.9,7,", ","));
    EXPECT_EQ(db.get("active", "routes_1_gw"), "10.0.0.9");
    EXPECT_EQ(db.get("active", "routes_1_metric"), "7");
    // Without closing separators only the items before the last comma count, so gw is written and
    // metric keeps its 1.
    ASSERT_TRUE(db.setrow("active", "routes", "2", "gw,metric", "10.0.0.8,6", ","));
    EXPECT_EQ(db.get("active", "routes_2_gw"), "10.0.0.8");
    EXPECT_EQ(db.get("active", "routes_2_metric"), "1");
    // The names are split at commas whatever the separator; that argument applies to the values
    // only.
    ASSERT_TRUE(db.setrow("active", "routes", "0", "gw,metric,", "10.0.0.7~8~", "~"));
    EXPECT_EQ(db.get("active", "routes_0_metric"), "8");
    // No name here is ended by a comma, so there is nothing to write. The next call has two names
    // but only one value, and it is refused too.
    EXPECT_FALSE(db.setrow("active", "routes", "0", "gw", "1.1.1.1", ","));
    EXPECT_FALSE(db.setrow("active", "routes", "0", "gw,metric,", "1.1.1.1,", ","));
}

TEST_F(cfgdb_tables, find_and_delete_matches)
{
    three_rows();
    // The repeated address in rows 1 and 3 makes "first match" testable: the search must give 1,
    // and the delete must leave the later one in place.
    ASSERT_TRUE(db.set("active", "routes_3_gw", "10.0.0.2"));
    std::int32_t row = -1;
    ASSERT_TRUE(db.getrownum("active", "routes", "gw", "10.0.0.2", row));
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(db.getrownum("active", "routes", "gw", "9.9.9.9", row));
    ASSERT_TRUE(db.delfirstmatch("active", "routes", "gw", "10.0.0.2"));
    EXPECT_EQ(gw_list(), "10.0.0.1,10.0.0.3,10.0.0.2");
}

} // namespace
