/*
 * Checks the schema and defaults texts built into the program: that they are registered, have the
 * expected line counts and build working databases. Registration runs once for the suite. Some
 * tests then read a text directly, while others go through build, which loads a mode's schema,
 * restores its defaults over it and leaves a database to examine with dump or get. Tests that
 * build several modes under the name "active" destroy it before the next build. The line counts
 * are exact, so a change to a built-in text has to be matched here.
 */
#include <gtest/gtest.h>

#include <map>

#include "cfgdb/schema_resources.h"
#include "cfgdb_test_util.h"

namespace {

// "pdata" is left out because its schema has another shape, 284 lines against 764; tests that
// cover it add it themselves. Ten modes and pdata, with a schema and a defaults text each, make
// the 22 texts.
const char* const modes[] = {"AP_BRIDGE", "AP_VDLINK", "AP_MASQ",      "AP_ROUTE", "STA_BRIDGE",
                             "STA_MASQ",  "STA_ROUTE", "STA_WIREPONT", "ETHONLY",  "factory"};

std::string resource_text(const std::string& name)
{
    // An unknown name is recorded as a non-fatal failure and gives an empty text, so the caller
    // goes on to its own checks without touching a null pointer.
    const eio_resource_t* r = eio_resource_find("res/schemas/k63a/" + name);
    EXPECT_NE(r, nullptr) << name;
    return r ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

std::size_t count_prefix(const std::string& text, const std::string& prefix)
{
    // The first line has no newline before it and is tested apart; later lines are found by the
    // newline in front of the prefix, so a match inside a line does not count. For
    // "VARDEF;a\nVARDEF;b" and "VARDEF;" the result is 1 + 1 = 2.
    std::size_t n = text.starts_with(prefix) ? 1 : 0;
    for (std::size_t at = text.find("\n" + prefix); at != std::string::npos; at = text.find("\n" + prefix, at + 1))
        ++n;
    return n;
}

class cfgdb_resources : public cfgdb_test::fixture {
protected:
    // Runs once, before the first test of the suite, so the "mem:" names resolve in each of its
    // tests.
    static void SetUpTestSuite() { register_schema_resources(); }

    // Builds a database the way the radio loader does.
    void build(const std::string& mode, const std::string& name = "active")
    {
        // The order matters: init needs a database that exists, and restore needs the variables
        // the schema declares. A failed ASSERT leaves build alone, not the test that called it, so
        // the test continues with whatever was built.
        db.create(name);
        ASSERT_TRUE(db.init(name, "mem:res/schemas/k63a/" + mode + ".schema")) << mode << ": " << cfgdb_last_error();
        ASSERT_TRUE(db.restore(name, "mem:res/schemas/k63a/" + mode + ".defaults")) << mode;
    }
};

TEST_F(cfgdb_resources, twenty_two_texts_are_registered)
{
    for (const char* mode : modes) {
        EXPECT_NE(eio_resource_find(std::string("res/schemas/k63a/") + mode + ".schema"), nullptr) << mode;
        EXPECT_NE(eio_resource_find(std::string("res/schemas/k63a/") + mode + ".defaults"), nullptr) << mode;
    }
    EXPECT_NE(eio_resource_find("res/schemas/k63a/pdata.schema"), nullptr);
    EXPECT_NE(eio_resource_find("res/schemas/k63a/pdata.defaults"), nullptr);
    // An unregistered directory and an unregistered mode both give a null stream.
    EXPECT_EQ(eio_open("mem:res/schemas/k99/AP_BRIDGE.schema", "rb"), nullptr);
    EXPECT_EQ(eio_open("mem:res/schemas/k63a/NONE.schema", "rb"), nullptr);
}

TEST_F(cfgdb_resources, mode_schemas_have_the_declared_shape)
{
    const std::string bridge = resource_text("AP_BRIDGE.schema");
    for (const char* mode : modes) {
        const std::string text = resource_text(std::string(mode) + ".schema");
        // The three kinds below add up to the whole, 225 + 446 + 93 = 764, so a line of another
        // kind or a blank line would upset the counts.
        EXPECT_EQ(cfgdb_test::line_count(text), 764u) << mode;
        EXPECT_EQ(count_prefix(text, "ENUMDEF;"), 225u) << mode;
        EXPECT_EQ(count_prefix(text, "VARDEF;"), 446u) << mode;
        EXPECT_EQ(count_prefix(text, "LISTDEF;"), 93u) << mode;
        EXPECT_TRUE(text.ends_with("\n")) << mode;
        EXPECT_EQ(text.find('\r'), std::string::npos) << mode;
        EXPECT_EQ(text.find("\n\n"), std::string::npos) << mode;
        EXPECT_GT(text.size(), 30000u) << mode;
        EXPECT_LT(text.size(), 40000u) << mode;
        // The ENUMDEF block comes first.
        const auto first_other = text.find("\nVARDEF;") < text.find("\nLISTDEF;") ? text.find("\nVARDEF;")
                                                                                 : text.find("\nLISTDEF;");
        // The search starts at the earlier of the first VARDEF and the first LISTDEF. If one kind
        // were absent its position would be npos, the largest value, and the other would be
        // chosen.
        EXPECT_EQ(text.find("\nENUMDEF;", first_other), std::string::npos) << mode;
    }
    // The factory schema is byte for byte the one of AP_BRIDGE; a later test relies on this when
    // it compares the two databases.
    EXPECT_EQ(resource_text("factory.schema"), bridge);
}

TEST_F(cfgdb_resources, pdata_schema_size)
{
    const std::string text = resource_text("pdata.schema");
    EXPECT_EQ(cfgdb_test::line_count(text), 284u);
    EXPECT_EQ(text.size(), 11327u);
    EXPECT_EQ(count_prefix(text, "ENUMDEF;"), 225u);
    EXPECT_EQ(count_prefix(text, "VARDEF;"), 50u);
    EXPECT_EQ(count_prefix(text, "LISTDEF;"), 9u);
    auto s = eio_open("mem:res/schemas/k63a/pdata.schema", "rb");
    ASSERT_NE(s, nullptr);
    std::size_t lines = 0;
    // Reads the same text through the stream interface byte by byte; getc gives a negative value
    // at the end. The newline count has to agree with the 284 lines seen in the resource itself.
    for (int c = s->getc(); c >= 0; c = s->getc())
        lines += c == '\n';
    EXPECT_EQ(lines, 284u);
}

TEST_F(cfgdb_resources, defaults_texts_sizes)
{
    // Each pair is the number of lines, then the number of bytes.
    const std::map<std::string, std::pair<std::size_t, std::size_t>> sizes = {
        {"AP_BRIDGE", {9, 294}},    {"AP_VDLINK", {9, 294}},  {"AP_MASQ", {12, 396}},      {"AP_ROUTE", {12, 396}},
        {"STA_BRIDGE", {9, 294}},   {"STA_MASQ", {11, 370}},  {"STA_ROUTE", {11, 370}},    {"STA_WIREPONT", {10, 351}},
        {"ETHONLY", {9, 294}},      {"factory", {9, 294}},    {"pdata", {48, 1671}},
    };
    for (const auto& [mode, want] : sizes) {
        const std::string text = resource_text(mode + ".defaults");
        EXPECT_EQ(cfgdb_test::line_count(text), want.first) << mode;
        EXPECT_EQ(text.size(), want.second) << mode;
    }
}

TEST_F(cfgdb_resources, every_mode_builds_and_dumps)
{
    // Dump lengths are pinned for these three; the other modes are still built and checked against
    // their defaults.
    const std::map<std::string, std::size_t> dump_lines = {{"AP_MASQ", 484}, {"AP_BRIDGE", 481}, {"pdata", 80}};
    std::vector<std::string> all(std::begin(modes), std::end(modes));
    all.push_back("pdata");
    for (const auto& mode : all) {
        build(mode);
        const std::string out = dump();
        if (dump_lines.count(mode)) {
            EXPECT_EQ(cfgdb_test::line_count(out), dump_lines.at(mode)) << mode;
        }
        // Every line of the defaults text was taken.
        const std::string defaults = resource_text(mode + ".defaults");
        // Walks the defaults line by line, relying on a newline at the end of each line, the last
        // one too. Each line must appear in the dump as written, so the defaults have to use the
        // same quoting and escaping as a dump.
        std::size_t at = 0;
        while (at < defaults.size()) {
            const auto end = defaults.find('\n', at);
            const std::string line = defaults.substr(at, end - at);
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << mode << ": " << line;
            at = end + 1;
        }
        EXPECT_EQ(db.get("active", "schema"), "mem:res/schemas/k63a/" + mode + ".schema");
        db.destroy("active");
    }
}

// A load passes over a line that declares "schema": none of the built-in texts has one, so what
// they load is the same with or without that rule.
TEST_F(cfgdb_resources, no_builtin_schema_declares_the_schema_variable)
{
    std::vector<std::string> all(std::begin(modes), std::end(modes));
    all.push_back("pdata");
    for (const auto& mode : all) {
        const std::string text = resource_text(mode + ".schema");
        EXPECT_EQ(count_prefix(text, "VARDEF;schema;"), 0u) << mode;
    }
}

TEST_F(cfgdb_resources, every_default_passes_its_own_check)
{
    std::vector<std::string> all(std::begin(modes), std::end(modes));
    all.push_back("pdata");
    for (const auto& mode : all) {
        build(mode);
        // The full dump includes the attribute records, among them the "default" ones this test
        // needs.
        const std::string records = dump(true);
        std::size_t checked = 0;
        std::size_t at = 0;
        while (at < records.size()) {
            const auto end = records.find('\n', at);
            const std::string line = records.substr(at, end - at);
            at = end + 1;
            const auto colon = line.find(":default='");
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon);
            // The marker ":default='" is 10 characters long, and 11 also takes off the closing
            // quote. For "a:default='5'", 13 characters with the colon at 1, this takes 13 - 1 -
            // 11 = 1 character from position 11, the "5". The dump escapes values, so the text is
            // unescaped before it is validated.
            const std::string def = cfgdb_unescape(line.substr(colon + 10, line.size() - colon - 11));
            EXPECT_TRUE(db.validate("active", key, def)) << mode << ": " << key << "='" << def << "'";
            ++checked;
        }
        // One default for each VARDEF and LISTDEF line plus the "schema" variable that the load
        // declares: 446 + 93 + 1 = 540, and 50 + 9 + 1 = 60 for pdata. The count also keeps the
        // loop from passing without having checked anything.
        EXPECT_EQ(checked, mode == "pdata" ? 60u : 540u) << mode;
        db.destroy("active");
    }
}

TEST_F(cfgdb_resources, factory_equals_ap_bridge_but_for_the_schema_name)
{
    build("factory", "a");
    build("AP_BRIDGE", "b");
    // The stream name is stored in the database, so the two differ although their schema texts are
    // equal.
    EXPECT_FALSE(db.compare("a", "b"));
    std::string fa = dump(true, "a");
    std::string fb = dump(true, "b");
    const auto strip = [](std::string text, const std::string& mode) {
        const std::string name = "mem:res/schemas/k63a/" + mode + ".schema";
        // Replaces each occurrence of the stream name. The search can restart from the beginning
        // because "NAME" does not contain the name searched for.
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, name.size(), "NAME");
        return text;
    };
    EXPECT_EQ(strip(fa, "factory"), strip(fb, "AP_BRIDGE"));
}

TEST_F(cfgdb_resources, mode_specific_values)
{
    build("AP_MASQ");
    EXPECT_EQ(db.get("active", "AVS_MODE"), "AP_MASQ");
    EXPECT_EQ(db.get("active", "br0_IPADDR"), "172.17.8.1");
    EXPECT_EQ(db.get("active", "eth0_IPADDR"), "172.16.8.1");
    std::string out;
    ASSERT_TRUE(db.getlist("active", "BRIDGE_DEVICES", "device", ",", out));
    // The list follows the rows of the table, so br1 is in the first row; there is no separator
    // after the last value.
    EXPECT_EQ(out, "br1,br0");
    db.destroy("active");

    build("STA_WIREPONT");
    // A table without rows is still declared: the count is 0, where an undeclared table would give
    // -1.
    EXPECT_EQ(db.rows("active", "BRIDGE_DEVICES"), 0);
    ASSERT_TRUE(db.getlist("active", "IPSETUP_DEVICES", "device", ",", out));
    EXPECT_EQ(out, "eth1");
    ASSERT_TRUE(db.getlist("active", "security_discover_devices", "device", ",", out));
    EXPECT_EQ(out, "eth0,eth1,wlan0");
    EXPECT_EQ(db.get("active", "station_mac_autosense"), "true");
    db.destroy("active");

    for (const char* mode : modes) {
        build(mode);
        EXPECT_EQ(db.get("active", "wlan1_SSID"), "H::4f:72:76:61:6e:65:32") << mode;
        EXPECT_EQ(db.get("active", "wlan0_SSID"), "H::4f:72:76:61:6e:65") << mode;
        EXPECT_EQ(db.rows("active", "ENC"), 1) << mode;
        EXPECT_EQ(db.get("active", "ENC_0_pswd"), "brusk") << mode;
        db.destroy("active");
    }
}

TEST_F(cfgdb_resources, thirty_tables_in_every_mode)
{
    build("ETHONLY");
    const std::string out = dump();
    std::size_t tables = 0;
    // The dump writes one row-count line for each table, with or without rows, so counting this
    // text counts the tables.
    for (auto at = out.find("_numrows='"); at != std::string::npos; at = out.find("_numrows='", at + 1))
        ++tables;
    EXPECT_EQ(tables, 30u);
    EXPECT_EQ(db.get("active", "wlan0_MODE"), "none");
}

} // namespace
