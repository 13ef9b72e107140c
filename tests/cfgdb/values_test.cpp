/*
 * Checks which texts the configuration database accepts as values, and what it keeps when it
 * refuses one. The first tests call the check functions directly with given limits. The later ones
 * load a small schema through the fixture and go through the database, so type and limits come
 * from the key. Tables of text and expected verdict drive most of the validation tests. Reading
 * the last error also clears it, so a message has to be compared on the first read after the
 * refused call.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "cfgdb_test_util.h"

namespace {

// Read before any test runs: reports are printed from the start of the process.
const bool debug_at_start = cfgdb_get_debug();

struct value_case {
    const char* value;
    bool ok;
};

// The check is a plain function pointer, so the lambdas passed in cannot capture and write their
// limits out in the call. A failed row does not stop the rest, and the message names the range and
// the text.
void expect_cases(const char* what, bool (*check)(const std::string&), std::initializer_list<value_case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(check(c.value), c.ok) << what << " '" << c.value << "'";
}

TEST(cfgdb_int_check, limits_zero_zero_mean_not_negative)
{
    // Limits of 0 and 0 do not pin the value to zero: they leave the whole non-negative 32-bit
    // range, so 2147483647 passes and 2147483648 does not. Empty text and __MAGIC_NULL__ pass
    // although neither is a number.
    expect_cases("int 0..0", [](const std::string& v) { return cfgdb_check_int(v, 0, 0); },
                 {{"0", true},
                  {"2147483647", true},
                  {"-1", false},
                  {"", true},
                  {"__MAGIC_NULL__", true},
                  {"2147483648", false},
                  {"12abc", false},
                  {" 7", true},
                  {"abc", false},
                  {"-", false}});
}

// Text that is not a whole number is refused; odd spellings of one (as older files may hold)
// still pass, since a restore checks every value it reads.
TEST(cfgdb_int_check, only_whole_numbers)
{
    // The texts are judged as decimal: 03 is 3 and inside the range, while 0x1 is refused for its
    // form. 4 is well formed and fails on the range, and -0 is zero, so it is not below the
    // minimum.
    expect_cases("int 0..3", [](const std::string& v) { return cfgdb_check_int(v, 0, 3); },
                 {{"00:11:22:33:44:55", false},
                  {"1:2", false},
                  {"2.5", false},
                  {"3x", false},
                  {"0x1", false},
                  {"1 2", false},
                  {"+3", true},
                  {"03", true},
                  {" 3", true},
                  {"3 ", true},
                  {"\t3\n", true},
                  {"4", false},
                  {"-0", true}});
    // Starts at a value no case here produces, so the 100 must come from the parse. A leading zero
    // does not mean octal, which would give 64.
    std::int32_t n = -1;
    EXPECT_TRUE(cfgdb_int_value(" +0100 ", n));
    EXPECT_EQ(n, 100);
    // Empty text has no value to hand out, so it is refused here although cfgdb_check_int accepts
    // it.
    EXPECT_FALSE(cfgdb_int_value("", n));
    EXPECT_FALSE(cfgdb_int_value("100abc", n));
    EXPECT_EQ(n, 100);  // a refused text leaves out as it was
}

TEST(cfgdb_int_check, bounded)
{
    // Both limits belong to the range. -2147483649 is one below the 32-bit minimum and must be
    // refused, not wrapped.
    expect_cases("int -10..10", [](const std::string& v) { return cfgdb_check_int(v, -10, 10); },
                 {{"-10", true}, {"10", true}, {"11", false}, {"-11", false}, {"-2147483649", false}});
}

TEST(cfgdb_displaystr_check, printable_and_length)
{
    // The tab and the 0x80 byte sit in texts short enough for 1..4, so their refusal is about the
    // characters. __MAGIC_NULL__ has 14 characters and passes all the same, so the length limit is
    // not applied to it.
    expect_cases("displaystr 1..4", [](const std::string& v) { return cfgdb_check_displaystr(v, 1, 4); },
                 {{"", false}, {"abcde", false}, {"abcd", true}, {"a\tb", false}, {"a\x80", false},
                  {"__MAGIC_NULL__", true}});
    // With 0 and 0 the length is not limited at either end.
    EXPECT_TRUE(cfgdb_check_displaystr("", 0, 0));
    EXPECT_TRUE(cfgdb_check_displaystr(std::string(5000, 'x'), 0, 0));
}

class cfgdb_values : public cfgdb_test::fixture {
protected:
    void SetUp() override
    {
        // The base set-up runs before the schema is loaded. If the load fails, the fatal assertion
        // keeps the test body from running.
        fixture::SetUp();
        // A VARDEF line gives key, type, lower limit, upper limit and default. For count that is
        // INT, 0, 100 and 5, so 101 is refused and a reset brings back 5. The ENUMDEF lines supply
        // the values that mode accepts.
        ASSERT_TRUE(load("ENUMDEF;Mode.AP;DC;DC;DC;DC;\n"
                         "ENUMDEF;Mode.STA;DC;DC;DC;DC;\n"
                         "VARDEF;mode;Mode;DC;DC;AP;\n"
                         "VARDEF;mac;OCTETSTR;6;6;00:11:22:33:44:55;\n"
                         "VARDEF;key;OCTETSTR;0;32;;\n"
                         "VARDEF;raw;OCTETSTR;0;0;00;\n"
                         "VARDEF;ip;IP4ADDR;0;0;;\n"
                         "VARDEF;ssid;SSIDSTR;0;0;T::x;\n"
                         "VARDEF;name;DISPLAYSTR;0;0;;\n"
                         "VARDEF;count;INT;0;100;5;\n"));
    }
    void expect(const char* key, std::initializer_list<value_case> cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ(db.validate("active", key, c.value), c.ok) << key << " '" << c.value << "'";
    }
};

TEST_F(cfgdb_values, octetstr)
{
    // The limits 6 and 6 count octets, not characters: the accepted text is 17 characters long.
    // Each octet needs two hex digits, in either case.
    expect("mac", {{"00:11:22:33:44:55", true},
                   {"0a:FF:3c:dd:ee:ff", true},
                   {"00:11:22:33:44", false},
                   {"00:11:22:33:44:5", false},
                   {"00:11:22:33:44:55:", false},
                   {"00::11:22:33:44", false},
                   {"00:11:22:33:44:5g", false},
                   {"", false}});
    // A lower limit of 0 lets key be empty, but raw, with 0 and 0, refuses empty text and still
    // takes two octets.
    expect("key", {{"", true}, {"__MAGIC_NULL__", true}, {"ab", true}});
    expect("raw", {{"", false}, {"ab:cd", true}});
}

TEST_F(cfgdb_values, ip4addr)
{
    expect("ip", {{"10.1.2.254", true},
                  {"0.0.0.0", true},
                  {"1.2.3", false},
                  {"1.2.3.4.5", false},
                  {"1.2.3.4.", false},
                  {"256.1.1.1", false},
                  {"1..2.3", false},
                  {"-1.2.3.4", false},
                  {"", true},
                  {"1a.2.3.4", true},
                  {"1234.1.1.1", false}});
}

TEST_F(cfgdb_values, ssidstr)
{
    // Builds 33 octets: the first 41 follows the prefix and the loop adds 32 more.
    const std::string hex33 = [] {
        std::string s = "H::41";
        for (int i = 1; i < 33; ++i)
            s += ":41";
        return s;
    }();
    expect("ssid", {{"T::x", true},
                    {"T::", false},
                    {"H::41:42", true},
                    {"H::", false},
                    {"x", false},
                    {"", false},
                    {"__MAGIC_NULL__", false}});
    // The limit of 32 comes with the type, as the schema line has 0 and 0, and it leaves out the
    // prefix: T:: plus 32 letters passes at 35 characters.
    EXPECT_FALSE(db.validate("active", "ssid", "T::" + std::string(33, 'a')));
    EXPECT_TRUE(db.validate("active", "ssid", "T::" + std::string(32, 'a')));
    EXPECT_FALSE(db.validate("active", "ssid", hex33));
    // Cutting the last three characters removes one ":41" and leaves 32 octets, the longest
    // accepted hex form.
    EXPECT_TRUE(db.validate("active", "ssid", hex33.substr(0, hex33.size() - 3)));
}

TEST_F(cfgdb_values, enumeration_is_case_sensitive)
{
    expect("mode", {{"AP", true}, {"STA", true}, {"ap", false}, {"", false}});
}

TEST_F(cfgdb_values, newline_is_never_accepted)
{
    // The KEY='value' line could not carry it.
    EXPECT_FALSE(db.validate("active", "ssid", "T::a\nb"));
    EXPECT_FALSE(db.set("active", "ssid", "T::a\nb"));
    // The refused set stored nothing, so the schema default is still there.
    EXPECT_EQ(db.get("active", "ssid"), "T::x");
}

TEST_F(cfgdb_values, set_and_its_refusals)
{
    EXPECT_TRUE(db.set("active", "count", "7"));
    EXPECT_EQ(db.get("active", "count"), "7");
    EXPECT_FALSE(db.set("active", "schema", "x"));
    EXPECT_EQ(cfgdb_last_error(), "schema key is read only");
    EXPECT_EQ(db.get("active", "schema"), schema_name);
    // 2047 characters is the longest value that can be stored. The refusal for 2048 has its own
    // message, separate from failed validation.
    EXPECT_FALSE(db.set("active", "name", std::string(2048, 'x')));
    EXPECT_EQ(cfgdb_last_error(), "value exceeds maximum length");
    EXPECT_TRUE(db.set("active", "name", std::string(2047, 'x')));
    // An unknown key is reported in the same words as a bad value for a known one.
    EXPECT_FALSE(db.set("active", "nokey", "1"));
    EXPECT_EQ(cfgdb_last_error(), "nokey --> 1: failed validation");
    EXPECT_FALSE(db.set("active", "count", "101"));
    EXPECT_EQ(cfgdb_last_error(), "count --> 101: failed validation");
    EXPECT_EQ(db.get("active", "count"), "7");
}

TEST_F(cfgdb_values, integer_keys_refuse_text_that_is_no_number_and_say_which_keys_are_integers)
{
    EXPECT_FALSE(db.set("active", "count", "00:11:22:33:44:55"));
    EXPECT_EQ(cfgdb_last_error(), "count --> 00:11:22:33:44:55: failed validation");
    EXPECT_FALSE(db.set("active", "count", "12abc"));
    EXPECT_TRUE(db.set("active", "count", " +012 "));  // a whole number, oddly spelt
    // The text is stored as given, with its spaces, sign and leading zero; it is not rewritten as
    // 12.
    EXPECT_EQ(db.get("active", "count"), " +012 ");
    // Takes away the message left by the refused 12abc, so that the last check of this test sees
    // only what is_int reports.
    cfgdb_last_error();
    EXPECT_TRUE(db.is_int("active", "count"));
    for (const char* key : {"mode", "mac", "ip", "name", "nokey"})
        EXPECT_FALSE(db.is_int("active", key)) << key;
    EXPECT_FALSE(db.is_int("nodb", "count"));
    EXPECT_EQ(cfgdb_last_error(), MAGIC_NULL);  // nothing reported
}

TEST_F(cfgdb_values, enum_value_keys_cannot_be_set)
{
    EXPECT_FALSE(db.set("active", "Mode.AP", "ENUM"));
    // The refusal must not leave an entry for the key in the dumped database either.
    EXPECT_EQ(dump().find("Mode.AP"), std::string::npos);
}

TEST_F(cfgdb_values, reset_stores_the_default)
{
    // Moves the value away from its default first, so the 5 read below can only come from the
    // reset.
    ASSERT_TRUE(db.set("active", "count", "9"));
    EXPECT_TRUE(db.reset("active", "count"));
    EXPECT_EQ(db.get("active", "count"), "5");
    EXPECT_FALSE(db.reset("active", "nokey"));
    EXPECT_EQ(cfgdb_last_error(), "failed to find record with default value for nokey");
}

TEST_F(cfgdb_values, debug_flag_prints_reports)
{
    // The start value was saved during static initialisation; by the time this body runs the flag
    // is off.
    EXPECT_TRUE(debug_at_start);
    EXPECT_FALSE(cfgdb_get_debug());
    EXPECT_TRUE(cfgdb_set_debug(true));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(db.set("missing", "count", "1"));
    // Text still in the stdio buffer would be missing from the capture, so it is pushed out first.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shms is null : 4 : missing\n");
    // Printing the report does not use it up: the first read still returns it, and the second
    // finds nothing.
    EXPECT_EQ(cfgdb_last_error(), "shms is null : 4 : missing");
    EXPECT_EQ(cfgdb_last_error(), MAGIC_NULL);
}

} // namespace
