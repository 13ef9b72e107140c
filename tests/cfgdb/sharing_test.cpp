// Databases loaded from one schema text share its parsed records, and copies share
// their values until one side writes: none of that sharing may show.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cfgdb/schema_resources.h"
#include "cfgdb_test_util.h"

namespace {

using cfgdb_test::mem_text;

// After the type come minimum, maximum and default, so a takes 0 to 10 and starts at 5. The Mode
// lines list the words that the variable mode may hold.
const char* const table_schema =
    "ENUMDEF;Mode.AP;DC;DC;DC;DC;\n"
    "ENUMDEF;Mode.STA;DC;DC;DC;DC;\n"
    "VARDEF;mode;Mode;DC;DC;AP;\n"
    "VARDEF;a;INT;0;10;5;\n"
    "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n"
    "LISTDEF;routes_metric;INT;0;100;1;\n";

class cfgdb_sharing : public cfgdb_test::fixture {};

// Only "first" and "third" are written; "second" and "fourth" act as witnesses that must not
// change.
TEST_F(cfgdb_sharing, table_operations_on_one_database_leave_the_others_alone)
{
    // Giving all four databases the same resource name is what makes them candidates for sharing
    // one parsed schema.
    const std::string name = cfgdb_test::add_resource(table_schema);
    const std::vector<std::string> dbs = {"first", "second", "third", "fourth"};
    for (const auto& d : dbs) {
        ASSERT_TRUE(db.create(d));
        ASSERT_TRUE(db.init(d, name));
    }
    // The full dump is taken once all four are loaded and before any write, so it also covers the
    // records that a plain dump leaves out.
    const std::string untouched = dump(true, "second");
    ASSERT_TRUE(db.addrow("first", "routes_2"));
    ASSERT_TRUE(db.setlist("first", "routes", "gw", "10.0.0.1;10.0.0.2", ";"));
    ASSERT_TRUE(db.set("first", "a", "7"));
    ASSERT_TRUE(db.delrow("first", "routes_0"));
    ASSERT_TRUE(db.copy("first", "third"));
    // This write comes after the copy, so "first" must still read AP while "third" reads STA.
    ASSERT_TRUE(db.set("third", "mode", "STA"));
    for (const char* d : {"second", "fourth"})
        EXPECT_EQ(dump(true, d), untouched) << d;
    EXPECT_EQ(cfgdb_test::dump_value(dump(false, "first"), "routes_0_gw"), "10.0.0.2");
    EXPECT_EQ(cfgdb_test::dump_value(dump(false, "first"), "mode"), "AP");
    EXPECT_EQ(cfgdb_test::dump_value(dump(false, "third"), "mode"), "STA");
    EXPECT_EQ(cfgdb_test::dump_value(dump(false, "third"), "routes_numrows"), "1");
    // The schema dump of every database is the same text.
    EXPECT_EQ(dump_schema("first"), dump_schema("second"));
}

TEST_F(cfgdb_sharing, destroying_the_first_database_of_a_schema_leaves_the_others_working)
{
    const std::string name = cfgdb_test::add_resource(table_schema);
    // The schema is loaded first by a separate cfgdb_t, held by pointer so that it can be
    // destroyed in the middle of the test.
    auto first = std::make_unique<cfgdb_t>();
    ASSERT_TRUE(first->create("x"));
    ASSERT_TRUE(first->init("x", name));
    ASSERT_TRUE(db.create("active"));
    ASSERT_TRUE(db.init("active", name));
    ASSERT_TRUE(db.copy("active", "commited"));
    const std::string before = dump(true);
    // From here the object that first loaded the schema is gone, and the next line removes the
    // source of the copy too. "commited" must keep whatever it still uses alive by itself.
    first.reset();
    ASSERT_TRUE(db.destroy("active"));
    EXPECT_EQ(dump(true, "commited"), before);
    // Writing after both owners are gone checks that the column definition, not just the stored
    // values, is still usable.
    ASSERT_TRUE(db.setlist("commited", "routes", "metric", "1,2,3", ","));
    EXPECT_EQ(db.rows("commited", "routes"), 3);
    orvane::eio_mem in;
    in.load(dump(false, "commited"));
    ASSERT_TRUE(db.create("active"));
    ASSERT_TRUE(db.init("active", name));
    // The file name is empty and the text comes from the stream. A plain dump laid over fresh
    // schema defaults must rebuild a database equal to the one dumped.
    ASSERT_TRUE(db.restore("active", "", &in));
    EXPECT_TRUE(db.compare("active", "commited"));
}

TEST_F(cfgdb_sharing, a_resource_registered_again_with_other_text_is_parsed_again)
{
    // res holds a raw pointer into text and is itself registered by address, so both are static
    // and outlive this function.
    static std::string text = table_schema;
    static eio_resource_t res;
    res = {reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size())};
    eio_resource_add("test/sharing/again.schema", &res);
    ASSERT_TRUE(db.create("active"));
    ASSERT_TRUE(db.init("active", "mem:test/sharing/again.schema"));
    EXPECT_EQ(db.get("active", "a"), "5");
    // Same name, same address, other bytes: the database must see the new text.
    text = "VARDEF;a;INT;0;10;9;\n";
    // The size changes with the text, so the record has to be filled in again before it is
    // registered.
    res = {reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size())};
    eio_resource_add("test/sharing/again.schema", &res);
    // Loading a database that already has content replaces it: mode existed under the old text and
    // now reads as MAGIC_NULL.
    ASSERT_TRUE(db.init("active", "mem:test/sharing/again.schema"));
    EXPECT_EQ(db.get("active", "a"), "9");
    EXPECT_EQ(db.get("active", "mode"), MAGIC_NULL);
    // A restore reloads the schema by name and so takes the new text as well.
    orvane::eio_mem in;
    in.load("a='3'\n");
    ASSERT_TRUE(db.restore("active", "", &in));
    // With the old schema the dump would also hold mode and routes_numrows, so one single line
    // proves that the new text was used.
    EXPECT_EQ(dump(), "a='3'\n");
}

TEST_F(cfgdb_sharing, a_copy_costs_nothing_until_written_and_then_writes_alone)
{
    const std::string name = cfgdb_test::add_resource(table_schema);
    ASSERT_TRUE(db.create("inradio"));
    ASSERT_TRUE(db.init("inradio", name));
    ASSERT_TRUE(db.set("inradio", "a", "8"));
    // Neither target is created beforehand; copy makes it. Both copies are taken while a is 8,
    // which is the value "commited" must hold to the end.
    ASSERT_TRUE(db.copy("inradio", "commited"));
    ASSERT_TRUE(db.copy("inradio", "active"));
    EXPECT_TRUE(db.compare("inradio", "active"));
    ASSERT_TRUE(db.set("active", "a", "2"));
    EXPECT_FALSE(db.compare("inradio", "active"));
    EXPECT_EQ(db.get("inradio", "a"), "8");
    EXPECT_EQ(db.get("commited", "a"), "8");
    EXPECT_EQ(db.get("active", "a"), "2");
    // Writing the schema's own default back makes the databases equal again.
    ASSERT_TRUE(db.reset("inradio", "a"));
    // "inradio" gets 5 through reset and "active" gets it through set. compare must judge by
    // content, not by how the value came about or whether storage is shared.
    ASSERT_TRUE(db.set("active", "a", "5"));
    EXPECT_TRUE(db.compare("inradio", "active"));
    EXPECT_FALSE(db.compare("inradio", "commited"));
}

TEST_F(cfgdb_sharing, eight_threads_build_and_dump_their_own_databases_from_one_schema)
{
    // Registration is finished before any thread starts, so the workers only look the resources
    // up.
    register_schema_resources();
    const std::string schema = "mem:res/schemas/k63a/AP_MASQ.schema";
    const std::string defaults = "mem:res/schemas/k63a/AP_MASQ.defaults";
    // The reference text comes from one database built on a single thread, before there is any
    // concurrency.
    std::string expected;
    {
        cfgdb_t one;
        one.create("active");
        ASSERT_TRUE(one.init("active", schema));
        ASSERT_TRUE(one.restore("active", defaults));
        orvane::eio_mem out;
        ASSERT_TRUE(one.dump("active", "", &out, true));
        expected = mem_text(out);
    }
    constexpr int threads = 8;
    constexpr int rounds = 20;
    // Each thread adds only to its own element, so no lock is needed. A vector<bool> would not do
    // here, since its neighbouring elements can share a byte.
    std::vector<int> good(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and must stay in scope until the joins.
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                cfgdb_t own;
                own.create("inradio");
                // Once ok is false the && chain skips the remaining calls, so a round counts only
                // if every step succeeded.
                bool ok = own.init("inradio", schema) && own.restore("inradio", defaults);
                ok = ok && own.copy("inradio", "active");
                // The host name differs per thread, so a value leaking in from another thread's
                // database would show up in the dump below.
                ok = ok && own.set("active", "ADMIN_HOSTNAME", "radio-" + std::to_string(t));
                ok = ok && own.addrow("active", "routes_0");
                orvane::eio_mem out;
                // "inradio" is dumped after its copy was written to, so matching the reference
                // also shows that those writes stayed in "active".
                ok = ok && own.dump("inradio", "", &out, true) && mem_text(out) == expected;
                orvane::eio_mem mine;
                ok = ok && own.dump("active", "", &mine, false) &&
                     cfgdb_test::dump_value(mem_text(mine), "ADMIN_HOSTNAME") == "radio-" + std::to_string(t);
                good[static_cast<std::size_t>(t)] += ok;
            }
        });
    }
    // Joining comes before good is read: it ends the writes, makes them visible here and keeps the
    // captured locals alive long enough.
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(good[static_cast<std::size_t>(t)], rounds) << "thread " << t;
}

} // namespace
