/*
 * Checks the calls that handle whole databases by name: creating, copying, comparing, listing and
 * reading them, and using them from four threads at once. Each test of the fixture starts from
 * "inradio", loaded with one integer and one table column, and makes other databases by copy or
 * create. Failures are told by the return value and by a last-error text that a read clears, so
 * the text is read soon after the call it concerns.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "cfgdb_test_util.h"

namespace {

class cfgdb_registry : public cfgdb_test::fixture {
protected:
    void SetUp() override
    {
        fixture::SetUp();
        // A fatal failure here keeps the test body from running, so the tests can rely on "a" and
        // the empty table "routes" being declared.
        ASSERT_TRUE(load("VARDEF;a;INT;0;10;5;\n"
                         "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n",
                         "inradio"));
    }
};

TEST_F(cfgdb_registry, missing_database_messages)
{
    std::string out;
    std::int32_t n = 0;
    orvane::eio_mem mem;
    mem.load("a='1'\n");
    // Each operation reports its own number when "active" does not exist, so the code identifies
    // the call: set gives "shms is null : 4 : active". Restore, code 1, has a message of its own.
    const struct {
        std::function<bool()> op;
        int code;
    } cases[] = {
        {[&] { return db.restore("active", "", &mem); }, 1},
        {[&] { return db.dump("active", "", &mem, false); }, 2},
        {[&] { return db.dumpschema("active", "", &mem); }, 3},
        {[&] { return db.set("active", "a", "1"); }, 4},
        {[&] { return db.addrow("active", "routes_0"); }, 5},
        {[&] { return db.validate("active", "a", "1"); }, 6},
        {[&] { return db.reset("active", "a"); }, 7},
        {[&] { return db.delrow("active", "routes_0"); }, 8},
        {[&] { return db.deltable("active", "routes"); }, 9},
        {[&] { return db.settable("active", "routes", "gw", ""); }, 10},
        {[&] { return db.getcsv("active", "routes", "gw", out); }, 11},
        {[&] { return db.getlist("active", "routes", "gw", ",", out); }, 12},
        {[&] { return db.setlist("active", "routes", "gw", "", ","); }, 13},
        {[&] { return db.vallist("active", "routes", "gw", "", ","); }, 14},
        {[&] { return db.rowcount("active", "routes", out); }, 15},
        {[&] { return db.getrownum("active", "routes", "gw", "x", n); }, 16},
        {[&] { return db.delfirstmatch("active", "routes", "gw", "x"); }, 17},
        {[&] { return db.getrow("active", "routes", "0", "gw,", ",", out); }, 18},
        {[&] { return db.setrow("active", "routes", "0", "gw,", "1.1.1.1,", ","); }, 19},
        {[&] { return db.test("active"); }, 20},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.op()) << c.code;
        const std::string expected = c.code == 1 ? std::string("database must be initialized first")
                                                 : "shms is null : " + std::to_string(c.code) + " : active";
        EXPECT_EQ(cfgdb_last_error(), expected) << c.code;
    }
    // The loop's last read cleared the text, so a second read gives MAGIC_NULL.
    EXPECT_EQ(cfgdb_last_error(), MAGIC_NULL);
    // A get on an absent database reports the record as missing, not the database.
    EXPECT_EQ(db.get("active", "a"), MAGIC_NULL);
    EXPECT_EQ(cfgdb_last_error(), "record for a does not exist");
}

TEST_F(cfgdb_registry, create_destroy_exists)
{
    EXPECT_TRUE(db.exists("inradio"));
    ASSERT_TRUE(db.set("inradio", "a", "7"));
    // Creating a name that exists returns false and leaves its contents alone, which the 7 set
    // just before shows.
    EXPECT_FALSE(db.create("inradio"));
    EXPECT_EQ(db.get("inradio", "a"), "7");
    EXPECT_FALSE(db.destroy("nosuch"));
    EXPECT_TRUE(db.destroy("inradio"));
    EXPECT_FALSE(db.exists("inradio"));
}

TEST_F(cfgdb_registry, copy_and_compare)
{
    ASSERT_TRUE(db.copy("inradio", "active"));
    EXPECT_TRUE(db.compare("inradio", "active"));
    EXPECT_FALSE(db.differs("inradio", "active"));
    ASSERT_TRUE(db.set("active", "a", "9"));
    EXPECT_FALSE(db.compare("inradio", "active"));
    EXPECT_TRUE(db.differs("inradio", "active"));
    EXPECT_FALSE(db.copy("nosuch", "other"));
    EXPECT_FALSE(db.exists("other"));
    // Copying a database onto itself succeeds and must not empty it on the way.
    ASSERT_TRUE(db.copy("active", "active"));
    EXPECT_EQ(db.get("active", "a"), "9");
    // With an absent database the two calls stay opposites: compare says false and differs says
    // true.
    EXPECT_FALSE(db.compare("inradio", "nosuch"));
    EXPECT_TRUE(db.differs("inradio", "nosuch"));
}

TEST_F(cfgdb_registry, get_reads_values_and_row_counts_only)
{
    // Adding row 2 to an empty table also creates rows 0 and 1, so the count is 3 and row 1 holds
    // the column's default.
    ASSERT_TRUE(db.addrow("inradio", "routes_2"));
    EXPECT_EQ(db.get("inradio", "routes_numrows"), "3");
    EXPECT_EQ(db.get("inradio", "routes_1_gw"), "0.0.0.0");
    // The record "a:min" exists after the load, but get treats attribute records as absent.
    EXPECT_EQ(db.get("inradio", "a:min"), MAGIC_NULL);
    EXPECT_EQ(cfgdb_last_error(), "record for a:min does not exist");
}

TEST_F(cfgdb_registry, rows)
{
    ASSERT_TRUE(db.addrow("inradio", "routes_2"));
    EXPECT_EQ(db.rows("inradio", "routes"), 3);
    EXPECT_EQ(db.rows("inradio", "nosuch"), -1);
    EXPECT_EQ(cfgdb_last_error(), "record for nosuch:num_rows does not exist");
    // The old text shows that rowcount replaces the output string and does not append to it.
    std::string out = "old";
    ASSERT_TRUE(db.rowcount("inradio", "routes", out));
    EXPECT_EQ(out, "3");
}

TEST_F(cfgdb_registry, listdb_appends_and_print_lists_in_order)
{
    db.create("commited");
    db.create("active");
    // The entry already in the vector stays in front; the names after it come sorted, not in order
    // of creation.
    std::vector<std::string> names = {"x"};
    ASSERT_TRUE(db.listdb(names));
    EXPECT_EQ(names, (std::vector<std::string>{"x", "active", "commited", "inradio"}));
    testing::internal::CaptureStdout();
    db.print();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "database: name = active\ndatabase: name = commited\ndatabase: name = inradio\n");
}

TEST_F(cfgdb_registry, write_stress)
{
    EXPECT_TRUE(db.test("inradio"));
    EXPECT_EQ(db.get("inradio", "wlan0_ChannelList.10.chan"), "6000");
}

TEST_F(cfgdb_registry, init_of_a_name_that_does_not_open)
{
    ASSERT_TRUE(db.set("inradio", "a", "7"));
    // A stream that cannot be opened fails before the database is emptied, so "a" keeps its 7, and
    // no error text is left. A name that was never created fails even with a readable stream.
    EXPECT_FALSE(db.init("inradio", "/nonexistent/x.schema"));
    EXPECT_EQ(cfgdb_last_error(), MAGIC_NULL);
    EXPECT_EQ(db.get("inradio", "a"), "7");
    orvane::eio_mem in;
    in.load("VARDEF;a;INT;0;10;5;\n");
    EXPECT_FALSE(db.init("nosuch", "x", &in));
}

TEST_F(cfgdb_registry, shared_between_threads)
{
    ASSERT_TRUE(db.copy("inradio", "active"));
    std::vector<std::thread> pool;
    // i % 11 keeps "a" within its limits 0 to 10. Thread t writes row t, and a set on a row not
    // yet there extends the table, so whichever thread comes first, rows 0 to 3 exist at the end
    // and the count is 4.
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                db.set("active", "a", std::to_string(i % 11));
                db.set("active", "routes_" + std::to_string(t) + "_gw", "10.0.0." + std::to_string(i % 200));
                orvane::eio_mem out;
                db.dump("active", "", &out, false);
                db.get("inradio", "a");
            }
        });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(db.rows("active", "routes"), 4);
}

} // namespace
