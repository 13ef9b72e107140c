// Refusal texts name a secret's key but never its value, on the console too.
#include <gtest/gtest.h>

#include "cfgdb_test_util.h"

namespace {

// The false rows are near misses: a WEP key index, a key length, two key types and an identity
// share words with real secrets, and a bare "psk" with nothing in front of it is not matched
// either.
TEST(cfgdb_secrets, which_keys_hold_secrets)
{
    const struct {
        const char* key;
        bool secret;
    } cases[] = {
        {"wlan0_RSN_AUTH_PSK", true},
        {"wlan1_RSN_SUPP_PSK", true},
        {"wlan0_vdl_psk", true},
        {"wlan0_repeater_peer_3_key", true},
        {"wlan0_repeater_peer_key", true},
        {"wlan0_dot11WEPDefaultKey0_64", true},
        {"wlan1_dot11WEPDefaultKey3_128", true},
        {"wlan0_RSN_SUPP_EAP_PEAP_PASSWORD", true},
        {"ADMIN_PASSWORD", true},
        {"AUTHENTICATOR_RADIUS_SECRET1", true},
        {"AUTHENTICATOR_RADIUS_ACCT_SECRET2", true},
        {"link_passphrase", true},
        {"wlan0_dot11WEPDefaultKeyID_64", false},
        {"wlan0_WEPKEYLEN", false},
        {"wlan0_vdl_keytype", false},
        {"wlan0_repeater_peer_0_keytype", false},
        {"wlan0_SSID", false},
        {"wlan0_RSN_SUPP_EAP_PEAP_IDENTITY", false},
        {"psk", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cfgdb_key_is_secret(c.key), c.secret) << c.key;
        // The shown value follows the same classification: a secret key gives the fixed text
        // (hidden), and a plain key gives its value back unchanged.
        EXPECT_EQ(cfgdb_shown_value(c.key, "v4lue"), c.secret ? "(hidden)" : "v4lue") << c.key;
    }
}

class cfgdb_secret_refusals : public cfgdb_test::fixture {
protected:
    void SetUp() override
    {
        fixture::SetUp();
        // The limits 26 to 191 on the PSK fit its encoded text, not its bytes: the default is 3
        // characters for "H::", 16 hex digits and 7 colons, exactly 26.
        ASSERT_TRUE(load("VARDEF;wlan0_RSN_AUTH_PSK;DISPLAYSTR;26;191;H::61:62:63:64:65:66:67:68;\n"
                         "VARDEF;wlan0_dot11WEPDefaultKey0_64;OCTETSTR;5;5;01:02:03:04:05;\n"
                         "VARDEF;count;INT;0;100;5;\n"
                         "LISTDEF;wlan0_repeater_peer_key;OCTETSTR;0;32;;\n"
                         "LISTDEF;wlan0_repeater_peer_hop;INT;1;256;1;\n"))
            << cfgdb_last_error();
    }
};

// Each way the store refuses a value, for a secret and (the same way) for a plain key.
TEST_F(cfgdb_secret_refusals, the_store_names_the_key_and_hides_the_value)
{
    // Seven bytes encode to 3 + 14 + 6 = 23 characters, under the minimum of 26, so the length
    // alone gets this well-formed text refused.
    const std::string hex = "H::73:65:63:72:65:74:37";
    EXPECT_FALSE(db.set("active", "wlan0_RSN_AUTH_PSK", hex));
    EXPECT_EQ(cfgdb_last_error(), "wlan0_RSN_AUTH_PSK --> (hidden): failed validation");
    EXPECT_FALSE(db.set("active", "wlan0_dot11WEPDefaultKey0_64", "zz:zz"));
    EXPECT_EQ(cfgdb_last_error(), "wlan0_dot11WEPDefaultKey0_64 --> (hidden): failed validation");
    EXPECT_FALSE(db.set("active", "count", "101"));
    EXPECT_EQ(cfgdb_last_error(), "count --> 101: failed validation");

    ASSERT_TRUE(db.addrow("active", "wlan0_repeater_peer_0"));
    EXPECT_FALSE(db.set("active", "wlan0_repeater_peer_0_key", "zz"));
    EXPECT_EQ(cfgdb_last_error(), "wlan0_repeater_peer_0_key --> (hidden): failed validation");
    // A list write reports the column key without a row number. The first element is valid, so the
    // refusal comes from the second.
    EXPECT_FALSE(db.setlist("active", "wlan0_repeater_peer", "key", "01:02 zz", " "));
    EXPECT_EQ(cfgdb_last_error(), "wlan0_repeater_peer_key --> (hidden): failed validation");
    // 2 lies within 1 to 256 and 999 does not; for a plain key the text quotes only the failing
    // element, not the whole list.
    EXPECT_FALSE(db.setlist("active", "wlan0_repeater_peer", "hop", "2 999", " "));
    EXPECT_EQ(cfgdb_last_error(), "wlan0_repeater_peer_hop --> 999: failed validation");

    // A refused line does not fail the restore. It leaves a warning, warning1 for a plain variable
    // and warning2 for a table cell, and both must mask the value.
    EXPECT_TRUE(restore("wlan0_RSN_AUTH_PSK='" + hex + "'\n"));
    EXPECT_EQ(cfgdb_last_error(), "warning1: skipping restore of wlan0_RSN_AUTH_PSK='(hidden)'");
    EXPECT_TRUE(restore("wlan0_repeater_peer_0_key='zz'\n"));
    EXPECT_EQ(cfgdb_last_error(), "warning2: skipping restore of wlan0_repeater_peer_0_key='(hidden)'");
}

TEST_F(cfgdb_secret_refusals, the_console_line_hides_the_value_too)
{
    // Refusals reach stdout only as debug output, so the switch goes on before the call. It is not
    // part of db, so it is put back before the test ends.
    cfgdb_set_debug(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(db.set("active", "wlan0_RSN_AUTH_PSK", "H::73:65:63:72:65:74:37"));
    const std::string printed = testing::internal::GetCapturedStdout();
    cfgdb_set_debug(false);
    EXPECT_EQ(printed, "wlan0_RSN_AUTH_PSK --> (hidden): failed validation\n");
}

} // namespace
