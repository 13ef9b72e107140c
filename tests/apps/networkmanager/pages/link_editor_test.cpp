// The peer link editor: a fresh dialog, load and save of the property map, OK's checks, the key
// buttons against PBKDF2 computed by Python's hashlib, Cancel and the close box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "model/peerlink.h"
#include "pages/frm_diag_link_editor.h"
#include "pages_fixture.h"

using namespace pages_test;
using editor = frm_diag_link_editor;

namespace {

// Returns the whole label, prefix included. The bar shows "Status: " even without a message, so a
// test for no error compares with that prefix and not with an empty string.
std::string status_of(editor& d) { return d.status->label.GetText().toStdString(); }

// Works out the expected key outside the program, as lower-case hex pairs joined by colons, the
// form in which save gives a key. The arguments go over as salt, passphrase and length, while
// hashlib takes the password first, hence argv[2] before argv[1] in the script. For 5 bytes the
// result has 14 characters: ten digits and four colons.
std::string hashlib_pbkdf2(const std::string& salt, const std::string& pass, int bytes) {
  QProcess p;
  p.start("python3", {"-c",
                      "import hashlib,sys;print(':'.join('%02x'%b for b in hashlib.pbkdf2_hmac('sha1',"
                      "sys.argv[2].encode(),sys.argv[1].encode(),4096,int(sys.argv[3]))))",
                      QString::fromStdString(salt), QString::fromStdString(pass), QString::number(bytes)});
  // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
  // returns a value. If python3 is absent or takes longer than 20 seconds, the failure is recorded
  // here and the caller goes on to compare with whatever output there was.
  EXPECT_TRUE(p.waitForFinished(20000));
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

}  // namespace

TEST(LinkEditor, AFreshDialogAndAnEmptyMapGiveTheExactMap) {
  editor d;
  EXPECT_EQ(d.windowTitle().toStdString(), "Link Editor");
  EXPECT_EQ(d.panels.standard_dynamic->Get(), 1);
  EXPECT_EQ(d.panels.ht_dynamic->Get(), 1);
  EXPECT_EQ(d.rate_ht->Get(), 1);
  EXPECT_EQ(d.keytypes[editor::KT_CCMP128]->Get(), 1);
  EXPECT_EQ(d.key_length_text->GetText().toStdString(), "16");
  EXPECT_EQ(d.enable->Get(), 1);
  EXPECT_EQ(d.panels.threshold_mode->currentIndex(), 0);
  EXPECT_EQ(d.panels.throttle_mode->currentIndex(), 0);
  for (auto* o : d.panels.bridge_devices) EXPECT_EQ(o->Get(), 0);
  // isVisibleTo asks whether the field would show if the dialog were shown. The dialog is still
  // hidden here, so isVisible would be false for every field and prove nothing.
  EXPECT_FALSE(d.mac->isVisibleTo(&d));
  EXPECT_FALSE(d.hop->isVisibleTo(&d));
  EXPECT_FALSE(d.panels.dual_group->isVisibleTo(&d));
  EXPECT_FALSE(d.panels.force40mhz->isVisibleTo(&d));
  EXPECT_EQ(status_of(d), "Status: ");
  d.load({}, false, false, false, false);
  // The whole map is compared, so a key that save adds or drops fails the test. "mac" and
  // "bridgedev", which save gives in other tests, must be absent here: their inputs were not
  // loaded and the address field is hidden.
  const link_properties_t expected = {
      {"batchacks", "false"}, {"static", "false"},        {"keytype", "CCMP"},         {"key", ""},
      {"rates", ""},          {"enable", "true"},         {"ht", "true"},              {"htrates", ""},
      {"force40mhz", "false"}, {"timeout", ""},           {"throttlemode", "0"},       {"inthrottletarget", ""},
      {"inthrottleceiling", ""}, {"outthrottletarget", ""}, {"outthrottleceiling", ""}, {"linkthresholdmode", "0"},
      {"linkupsignalthreshold", ""}, {"linkuppacketcount", ""}, {"linkdownsignalthreshold", ""},
      {"linkdownpacketcount", ""}, {"linkmaxpacketlost", ""}};
  EXPECT_EQ(d.save(), expected);
}

// Each row goes through load and save in a new dialog. The rate rows show that save writes the
// editor's own order and drops what it has no box for: "540 10 550" comes back as "10 550 540",
// and "55  10" as "10".
TEST(LinkEditor, LoadAndSaveEdgeCases) {
  struct row {
    // Must hold at least one entry, since the trace message below reads the first one.
    link_properties_t in;
    // The last two flags of load. HT rate 12 survives only with mimo set and force40mhz only with
    // wide set; without the flag the value is dropped or saved as "false".
    bool mimo, wide;
    // Only the keys listed here are compared, so a row need not repeat the rest of the saved map.
    std::map<std::string, std::string> out;  // expected values of save
  } rows[] = {
      {{{"rates", "540 10 550"}}, false, false, {{"rates", "10 550 540"}}},
      {{{"rates", "55  10"}}, false, false, {{"rates", "10"}}},
      {{{"htrates", "7"}}, false, false, {{"htrates", "7"}}},
      {{{"htrates", "12"}}, false, false, {{"htrates", ""}}},
      {{{"htrates", "12 3"}}, true, false, {{"htrates", "3 12"}}},
      {{{"force40mhz", "true"}}, false, false, {{"force40mhz", "false"}}},
      {{{"force40mhz", "TRUE"}}, false, true, {{"force40mhz", "true"}}},
      {{{"keytype", "cCmP"}}, false, false, {{"keytype", "CCMP"}}},
      {{{"keytype", "tkip"}, {"key", std::string(95, 'a')}}, false, false, {{"key", std::string(47, 'a') + ":" + std::string(47, 'a')}}},
      {{{"keytype", "wep64"}, {"key", std::string(95, 'B')}}, false, false, {{"key", std::string(47, 'b')}}},
      {{{"keytype", "none"}}, false, false, {{"keytype", "none"}, {"key", ""}}},
      {{{"keytype", "bogus"}}, false, false, {{"keytype", "CCMP"}}},
      {{{"bridgedev", ""}}, false, false, {{"bridgedev", ""}}},
      {{{"bridgedev", "br1"}}, false, false, {{"bridgedev", "br1"}}},
      {{{"ht", ""}}, false, false, {{"ht", "false"}}},
      {{{"ht", "True"}}, false, false, {{"ht", "true"}}},
      {{{"throttlemode", "3"}, {"linkthresholdmode", "1"}}, false, false, {{"throttlemode", "3"}, {"linkthresholdmode", "1"}}},
      {{{"throttlemode", "7"}, {"linkthresholdmode", "x"}}, false, false, {{"throttlemode", "0"}, {"linkthresholdmode", "0"}}},
      {{{"timeout", "123"}, {"cost", "9"}, {"inthrottletarget", "5"}}, false, false, {{"timeout", "123"}, {"inthrottletarget", "5"}}},
  };
  for (const row& r : rows) {
    // The value is cut to 12 characters to keep the trace short for rows with a key of 95
    // characters.
    SCOPED_TRACE(r.in.begin()->first + "=" + r.in.begin()->second.substr(0, 12));
    editor d;
    d.load(r.in, false, false, r.mimo, r.wide);
    const auto m = d.save();
    for (const auto& [k, v] : r.out) EXPECT_EQ(m.count(k) ? m.at(k) : "<none>", v) << k;
    // The last row loads "cost", which the editor has no field for; save builds its map from the
    // fields and does not pass unknown input through.
    EXPECT_FALSE(m.count("cost"));
    int ticked = 0;
    for (auto* o : d.keytypes) ticked += o->Get();
    // Holds for unknown types too: "bogus" falls back to CCMP and does not leave the group without
    // a tick.
    EXPECT_EQ(ticked, 1);
  }
  // A key type of 95 characters is split at the colon between bytes 16 and 17.
  editor d;
  // 32 bytes make 64 digits and 31 colons, 95 characters. The first 16 bytes take indexes 0 to 46,
  // the colon between the halves is at 47, and the second half starts at 48.
  const std::string key = "00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:10:11:12:13:14:15:16:17:18:19:1a:1b:1c:1d:1e:1f";
  d.load({{"keytype", "CCMP256"}, {"key", key}, {"bridgedev", "BR0"}}, true, true, true, true);
  EXPECT_EQ(d.hex_low->text().size(), 47);
  EXPECT_EQ(d.hex_high->text().toStdString(), key.substr(48));
  EXPECT_EQ(d.save().at("key"), key);
  EXPECT_FALSE(d.save().count("bridgedev"));  // another letter case selects nothing
  EXPECT_EQ(d.key_length_text->GetText().toStdString(), "32");
}

// Each row fills the dialog and compares the code of ok_check with its status message. Codes 1 to
// 3 concern the address: empty, not readable as a number or MAC, and a number that is too low,
// where 13999 fails and 14000 passes. Codes 5 and 6 tell which half of the key is wrong. The "zz"
// row shows that the first key field is checked even when no encryption is selected.
TEST(LinkEditor, OkChecksTheAddressAndTheKeyFields) {
  struct row {
    const char* mac;
    int type;
    std::string low, high;
    int code;
    const char* message;
  } rows[] = {
      {"", editor::KT_NONE, "", "", 1, "ERROR: Invalid MAC / Serial# (1)"},
      {"abc", editor::KT_NONE, "", "", 2, "ERROR: Invalid MAC / Serial# (2)"},
      {"99999999999", editor::KT_NONE, "", "", 2, "ERROR: Invalid MAC / Serial# (2)"},
      {"13999", editor::KT_NONE, "", "", 3, "ERROR: Invalid MAC / Serial# (3)"},
      {"14000", editor::KT_NONE, "", "", 0, ""},
      {"02:5E:A7:00:0A:BC", editor::KT_NONE, "", "", 0, ""},
      {"14000", editor::KT_NONE, "zz", "", 5, "ERROR: Invalid Hex (1 - 16)"},
      {"14000", editor::KT_WEP64, "01:02:03:04:05", "", 0, ""},
      {"14000", editor::KT_WEP64, "01:02:03:04:0", "", 5, "ERROR: Invalid Hex (1 - 16)"},
      {"14000", editor::KT_TKIP, std::string(47, '0'), "", 5, "ERROR: Invalid Hex (1 - 16)"},
      {"14000", editor::KT_TKIP, "00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f",
       "10:11:12:13:14:15:16:17:18:19:1a:1b:1c:1d:1e:1", 6, "ERROR: Invalid Hex 17 - 32()"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mac) + " " + r.low);
    editor d;
    d.load({}, true, true, false, false);
    d.mac->setText(r.mac);
    d.keytypes[static_cast<size_t>(r.type)]->Action();
    // Every type other than KT_NONE and KT_WEP64 gets the TKIP length here, so a row with another
    // type needs its own branch.
    d.select_encryption(d.keytypes[static_cast<size_t>(r.type)], keytype_key_length(r.type == editor::KT_NONE ? "none"
                                                                                    : r.type == editor::KT_WEP64 ? "wep64"
                                                                                                                 : "tkip"));
    // The texts go in after the type is selected, so the check sees exactly the row's text
    // whatever the selection does to the fields.
    d.hex_low->setText(QString::fromStdString(r.low));
    d.hex_high->setText(QString::fromStdString(r.high));
    EXPECT_EQ(d.ok_check(), r.code);
    EXPECT_EQ(status_of(d), std::string("Status: ") + r.message);
  }
  // With both flags off, the empty address is still refused with code 1: ok_check does not skip
  // the address for a dialog loaded this way.
  editor hidden;
  hidden.load({}, false, false, false, false);
  EXPECT_EQ(hidden.ok_check(), 1);
}

// The link ID is the salt and the passphrase the password. The key type alone decides the length,
// from 5 bytes for WEP64 to 32 bytes, which spread over both fields and which save joins again
// with a colon.
TEST(LinkEditor, GenerateKeyMatchesPbkdf2AndDefaultKeyLengths) {
  const std::pair<int, int> types[] = {{editor::KT_WEP64, 5}, {editor::KT_WEP128, 13}, {editor::KT_TKIP, 32},
                                       {editor::KT_CCMP128, 16}, {editor::KT_CCMP256, 32}};
  for (const auto& [type, bytes] : types) {
    editor d;
    d.load({}, false, false, false, false);
    // A real mouse click near the left edge, so the option's own click handling selects the type.
    // Without a point QTest would click the middle of the widget.
    QTest::mouseClick(d.keytypes[static_cast<size_t>(type)], Qt::LeftButton, {}, QPoint(6, 10));
    d.link_id->setText("Link-7");
    d.passphrase->setText("yard gate 42");
    d.generate_key->click();
    const auto m = d.save();
    EXPECT_EQ(m.at("key"), hashlib_pbkdf2("Link-7", "yard gate 42", bytes)) << type;
    d.passphrase->setText("");
    d.generate_key->click();
    EXPECT_EQ(d.hex_low->text().toStdString(), "") << type;  // an empty passphrase: empty fields
  }
  EXPECT_EQ(link_key_from_passphrase("none", "a", "b"), "");
  // The 16-byte default: WEP128 takes 13 bytes, TKIP all 16 it holds; a 32-byte setting fills both.
  EXPECT_EQ(link_key_default("wep128"), PEER_LINK_KEY_DEFAULT.substr(0, 38));
  EXPECT_EQ(link_key_default("TKIP"), PEER_LINK_KEY_DEFAULT);
  EXPECT_EQ(link_key_default("none"), "");
  editor d;
  d.load({{"keytype", "WEP128"}}, false, false, false, false);
  d.default_key->click();
  // 13 bytes of WEP128 give 26 digits and 12 colons, 38 characters, which fit in the first field
  // and leave the second one empty.
  EXPECT_EQ(d.hex_low->text().size(), 38);
  EXPECT_EQ(d.hex_high->text().toStdString(), "");
  const std::string long_key = PEER_LINK_KEY_DEFAULT + ":" + PEER_LINK_KEY_DEFAULT;
  // Changes a setting that link_key_default reads and that outlives the dialog.
  ASSERT_TRUE(peer_link_key_set(long_key));
  EXPECT_EQ(link_key_default("ccmp256"), long_key);
  // Puts the default back for the tests that follow. Only an EXPECT stands between the two calls,
  // so this line runs even when that comparison fails.
  ASSERT_TRUE(peer_link_key_set(PEER_LINK_KEY_DEFAULT));
  EXPECT_EQ(keytype_key_bits("CcMp256"), 256);
  // WEP64 counts as 40 bits, the 5 bytes of its key times 8.
  EXPECT_EQ(keytype_key_bits("wep64"), 40);
  EXPECT_TRUE(str_is_true("TRUE"));
  EXPECT_FALSE(str_is_true("yes"));
}

// The button, the close box and Escape must all end in the same state. The second half checks that
// a refused OK keeps the dialog open for correction and that the next OK can still succeed.
TEST(LinkEditor, CancelCloseBoxAndAFailedOk) {
  for (int way = 0; way < 3; ++way) {
    editor d;
    d.load({}, true, true, false, false);
    d.show();
    if (way == 0) d.cancel->click();
    else if (way == 1) d.close();
    else QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.cancelled);
    EXPECT_FALSE(d.isVisible());
    // The address is empty here, so an OK check run on the way out would have left error (1) in
    // the status bar.
    EXPECT_EQ(status_of(d), "Status: ");
  }
  editor d;
  d.load({}, true, true, false, false);
  d.show();
  d.ok->click();
  EXPECT_FALSE(d.cancelled);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(status_of(d), "Status: ERROR: Invalid MAC / Serial# (1)");
  d.mac->setText("15000");
  // 16 pairs, the length of the CCMP key that an empty map selects.
  d.hex_low->setText("00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f");
  d.ok->click();
  EXPECT_FALSE(d.isVisible());
  // The fields keep their contents after the dialog has closed, so a caller can save once it is
  // gone from the screen.
  EXPECT_EQ(d.save().at("mac"), "15000");
}

// Produces images to look at and checks nothing. All four flags are set so that the optional parts
// of the dialog are in the picture.
TEST(LinkEditor, Screenshots) {
  editor d;
  d.load({{"keytype", "CCMP256"},
          {"key", "00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:10:11:12:13:14:15:16:17:18:19:1a:1b:1c:1d:1e:1f"},
          {"rates", "10 540"}, {"htrates", "1 9"}, {"bridgedev", "br0"}, {"timeout", "10000"}},
         true, true, true, true);
  d.show();
  d.grab().save("/tmp/nm_pages/link_editor_basic.png");
  // grab draws only the tab that is current, so the second image needs the switch.
  d.tabs->setCurrentIndex(1);
  d.grab().save("/tmp/nm_pages/link_editor_advanced.png");
}

namespace {

// The passphrase and both key fields hide what they hold; the text, its limits and the ruler's
// column for every character stay as they were.
TEST(LinkEditor, SecretFieldsHideTheirText) {
  editor d;
  const std::string key = "00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:10:11:12:13:14:15:16:17:18:19:1a:1b:1c:1d:1e:1f";
  d.load({{"keytype", "CCMP256"}, {"key", key}}, false, false, false, false);
  // Password mode changes only what is drawn. text() still returns the real characters, which is
  // why save gives the full key below.
  for (Upp::EditString* f : {d.passphrase, d.hex_low, d.hex_high}) EXPECT_EQ(f->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d.link_id->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(d.save().at("key"), key);
  d.show();
  d.passphrase->setFocus();
  // Typed as key presses, so the field's own limit applies as it does for a user: 63 of 70
  // characters stay.
  QTest::keyClicks(d.passphrase, QString(70, 'p'));
  EXPECT_EQ(d.passphrase->text().size(), 63);
  d.hex_low->clear();
  d.hex_low->setFocus();
  QTest::keyClicks(d.hex_low, QString(50, 'a'));
  // 47 is the length of 16 pairs with 15 colons, one half of the longest key.
  EXPECT_EQ(d.hex_low->text().size(), 47);
  // Each masked character is as wide as a digit of the ruler above it.
  const QFontMetrics m(d.hex_low->font());
  // The mask character comes from the style and not from the field, so its width is measured in
  // the field's font. If it differed from a digit's width, the ruler's columns would drift away
  // from the characters.
  const QChar mask(d.hex_low->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d.hex_low));
  EXPECT_EQ(m.horizontalAdvance(mask), m.horizontalAdvance(QLatin1Char('0')));
  d.hex_low->setText(QString::fromStdString(key.substr(0, 47)));
  d.hex_low->setCursorPosition(0);
  d.hex_high->setCursorPosition(0);
  d.grab().save("/tmp/nm_pages/link_editor_secrets.png");
}

// The throttle rates start where the stores' range starts.
TEST(LinkEditor, ThrottleRatesOfferTheStoresRange) {
  editor d;
  d.load({}, false, false, false, false);
  for (Upp::EditInt* f : d.panels.throttle_fields) {
    f->setText("15");
    // Out of range shows as an error value from GetData and not as a corrected number. 16 is the
    // lowest rate accepted.
    EXPECT_TRUE(Upp::IsError(f->GetData()));
    f->setText("16");
    EXPECT_FALSE(Upp::IsError(f->GetData()));
  }
}

}  // namespace
