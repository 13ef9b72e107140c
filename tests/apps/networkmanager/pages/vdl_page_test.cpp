// The direct-link page: load decisions, the write order, passphrase lengths and the text pair.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/eoption.h"
#include "model/peerlink.h"
#include "pages/e_config_basic_vdl.h"
#include "pages_fixture.h"

using namespace pages_test;

// One page object is loaded for row after row, so each load must also clear the ticks of the
// previous row.
TEST(VdlPage, LoadDecisions) {
  auto r = radio_of("AP_VDLINK");
  e_config_basic_vdl page(nullptr, r.get(), "vdl", "wlan0");
  // Nothing is ticked until load runs.
  EXPECT_EQ(page.ht->Get() + page.standard->Get() + page.ccmp128->Get() + page.ccmp256->Get(), 0);
  // Only "CCMP", in either letter case, ticks the 128-bit box; "CCMP256", an empty type and "tkip"
  // all tick the 256-bit one.
  struct row {
    const char* ht;
    const char* keytype;
    bool ht_ticked, ccmp128;
  } rows[] = {{"true", "CCMP", true, true}, {"false", "ccmp", false, true}, {"true", "CCMP256", true, false},
              {"false", "", false, false}, {"true", "tkip", true, false}};
  for (const row& x : rows) {
    put(r.get(), "wlan0_vdl_ht", x.ht);
    put(r.get(), "wlan0_vdl_keytype", x.keytype);
    page.load();
    EXPECT_EQ(page.ht->Get(), x.ht_ticked ? 1 : 0) << x.ht << x.keytype;
    EXPECT_EQ(page.standard->Get(), x.ht_ticked ? 0 : 1);
    EXPECT_EQ(page.ccmp128->Get(), x.ccmp128 ? 1 : 0) << x.keytype;
    EXPECT_EQ(page.ccmp256->Get(), x.ccmp128 ? 0 : 1);
  }
  // With no "active" to read, load falls back to the standard rates and the 256-bit box, and the
  // passphrase stays empty rather than showing the null marker.
  auto none = radio_without_active();
  e_config_basic_vdl bare(nullptr, none.get(), "vdl", "wlan0");
  bare.load();
  EXPECT_EQ(bare.standard->Get(), 1);
  EXPECT_EQ(bare.ccmp256->Get(), 1);
  EXPECT_EQ(bare.passphrase->text().toStdString(), "");
  std::string errors;
  EXPECT_FALSE(bare.save(errors));
}

// Shows that save writes the key type, then the passphrase, then the HT flag, and that a refusal
// stops it without undoing earlier writes.
TEST(VdlPage, SaveOrderPassphraseLengthsAndTheTextPair) {
  auto r = radio_of("AP_VDLINK");
  e_config_basic_vdl page(nullptr, r.get(), "vdl", "wlan0");
  page.load();
  page.resize(400, 300);
  page.show();
  QTest::mouseClick(page.ccmp128, Qt::LeftButton, {}, QPoint(6, 12));
  QTest::mouseClick(page.standard, Qt::LeftButton, {}, QPoint(6, 12));
  // Seven characters are one short of the minimum, so the passphrase write is refused.
  page.passphrase->setText("1234567");
  // Changed behind the page's back after load, so that finding "CCMP" afterwards proves this save
  // wrote it.
  put(r.get(), "wlan0_vdl_keytype", "CCMP256");
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_EQ(errors, "wlan0_vdl_psk --> (hidden): the passphrase must be 8 to 63 ASCII characters");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_keytype"), "CCMP");  // written before the refusal
  EXPECT_EQ(get(r.get(), "wlan0_vdl_ht"), "true");       // not reached
  page.passphrase->setText("12345678");
  errors.clear();
  ASSERT_TRUE(page.save(errors)) << errors;
  // Each character goes out as its ASCII code in hex: "1" is 31 and "8" is 38.
  EXPECT_EQ(get(r.get(), "wlan0_vdl_psk"), "H::31:32:33:34:35:36:37:38");
  EXPECT_EQ(get(r.get(), "wlan0_vdl_ht"), "false");
  // An unedited passphrase stays as stored: lower-case hex, bytes that are no UTF-8, "T::" text.
  for (const char* stored : {"H::61:ff:62:fe:63:64:65:66", "T::a-longer-plain-text-passphrase"}) {
    put(r.get(), "wlan0_vdl_psk", stored);
    page.load();
    // Encoding the shown text again would change both forms, so this passes only if save leaves an
    // unedited passphrase alone.
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(get(r.get(), "wlan0_vdl_psk"), stored);
  }
  // Once edited it goes out in upper-case hex.
  page.passphrase->setText("plain-text-pass2");
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "wlan0_vdl_psk"), hexkey_encode_any("plain-text-pass2"));
  EXPECT_EQ(page.passphrase->echoMode(), QLineEdit::Password);
  shot(page, "vdl", QSize(420, 260));
}
