// The wireless encryption page: the box set, the detail boxes per role, every load decision, the
// save sequence per role and choice, the WEP key-length forms, refusals at each text field and
// the passphrase written back byte for byte.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "common/estring.h"
#include "controls/eoption.h"
#include "model/peerlink.h"
#include "pages/e_config_basic_crypto.h"
#include "pages_fixture.h"

using namespace pages_test;
using crypto = e_config_basic_crypto;

namespace {

// Checks the encryption page as a mapping in both directions: load turns the role, the WEP key
// length and the RSN flags into one ticked choice, and save turns the choice and its text fields
// back into store keys. A page_on puts the role before the page is made and loaded; a test then
// picks a choice, fills the fields, saves and reads the keys from the same radio. A value put
// later needs another load before the page shows it. The radio is declared before the page, so the
// page, which was given a raw pointer to it, is destroyed first.
struct page_on {
  std::unique_ptr<radio_t> radio;
  std::unique_ptr<crypto> page;
  explicit page_on(const char* mode, const char* role = nullptr, const char* model = "K63An") {
    radio = radio_of(mode, model);
    if (role) put(radio.get(), "wlan0_MODE", role);
    page = std::make_unique<crypto>(nullptr, radio.get(), "crypto", "wlan0");
    page->load();
  }
  // The qualified name is needed because this member hides the fixture's function of the same
  // name.
  std::string get(const std::string& k) { return pages_test::get(radio.get(), k); }
  // Selects through the page's own method and not by a mouse event, so it also works on a page
  // that was never shown.
  void choose(crypto::choice_t c) { page->select_encryption(page->choices[c]); }
  // Asks whether the widget would be visible if the page were, so tests need not call show().
  bool shown(QWidget* w) { return w->isVisibleTo(page.get()); }
  // One digit per box in the order wep64, wep128, passphrase, login, radius: "00100" means that
  // the passphrase box alone is shown.
  std::string details() {
    std::string s;
    for (QWidget* w : {page->wep64.box.get(), page->wep128.box.get(), page->passphrase_box.get(), page->login_box.get(),
                       page->radius_box.get()})
      s += shown(w) ? "1" : "0";
    return s;
  }
  // Valid texts in every field.
  void fill() {
    // Fields of every box are filled, including those the choice hides, so a save that writes more
    // than its choice needs is noticed. The four keys differ in their last byte, 00 to 03, which
    // reveals mixed-up rows, and their upper-case digits reveal whether save lower-cases them.
    for (size_t i = 0; i < 4; ++i) {
      page->wep64.fields[i]->setText(QString("0A:0B:0C:0D:0%1").arg(i));
      page->wep128.fields[i]->setText(QString("01:02:03:04:05:06:07:08:09:0A:0B:0C:0%1").arg(i));
    }
    page->passphrase->setText("correct horse");
    page->login->setText("operator");
    page->password->setText("pw-1");
    page->radius_server1->setText("10.0.0.5");
    page->radius_port1->setText("1815");
    page->radius_secret1->setText("s3cret");
    page->radius_server2->setText("10.0.0.6");
    page->radius_port2->setText("1813");
    page->radius_secret2->setText("s3cret2");
  }
};

// Both arrays hold the same four flags in the same order: enable, WPA, WPA256, DOT1X. The tests
// index them side by side with their own arrays of expected values, so a change of order has to be
// made in all of them.
const char* const ap_flags[] = {"wlan0_RSN_AUTH_ENABLE", "wlan0_RSN_AUTH_WPA_ENABLE", "wlan0_RSN_AUTH_WPA256_ENABLE",
                                "wlan0_RSN_AUTH_DOT1X_ENABLE"};
const char* const sta_flags[] = {"wlan0_RSN_SUPP_ENABLE", "wlan0_RSN_SUPP_WPA_ENABLE", "wlan0_RSN_SUPP_WPA256_ENABLE",
                                 "wlan0_RSN_SUPP_DOT1X_ENABLE"};

}  // namespace

TEST(CryptoPage, BoxSetFollowsRateTypeAndRole) {
  page_on ap("AP_BRIDGE");
  EXPECT_EQ(ap.page->ticked_choice(), crypto::WPA2_128_PSK);
  EXPECT_EQ(ap.details(), "00100");
  EXPECT_FALSE(ap.shown(ap.page->first_box.get()));
  EXPECT_TRUE(ap.shown(ap.page->second_box.get()));

  put(ap.radio.get(), "wlan0_ht_enabled", "false");
  ap.page->load();
  EXPECT_TRUE(ap.shown(ap.page->first_box.get()));

  // A station shows the first box even with high throughput on, where the access point above hides
  // it, so the role counts as well as the rate type.
  page_on sta("STA_BRIDGE");
  EXPECT_EQ(sta.get("wlan0_ht_enabled"), "true");
  EXPECT_TRUE(sta.shown(sta.page->first_box.get()));
  EXPECT_EQ(sta.page->ticked_choice(), crypto::WPA2_128_PSK);
}

TEST(CryptoPage, DetailBoxPerChoiceAndRole) {
  struct row {
    const char* role;
    crypto::choice_t choice;
    const char* boxes;  // wep64 wep128 passphrase login radius
  } rows[] = {
      {"sta", crypto::WPA_ENT, "00010"},   {"ap", crypto::WPA_ENT, "00001"},      {"adhoc", crypto::WPA_ENT, "00000"},
      {"ap", crypto::NONE, "00000"},       {"ap", crypto::WEP64, "10000"},        {"ap", crypto::WEP128, "01000"},
      {"sta", crypto::WPA2_256_PSK, "00100"}, {"ap", crypto::WPA2_256_ENT, "00001"}, {"sta", crypto::WPA2_128_ENT, "00010"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.role) + " " + std::to_string(r.choice));
    // The mode stays AP_BRIDGE in every row and only the stored role changes, so a different box
    // for the same choice comes from the role. WPA_ENT gives the login box for "sta", the radius
    // box for "ap" and no box for "adhoc".
    page_on p("AP_BRIDGE", r.role);
    p.choose(r.choice);
    EXPECT_EQ(p.details(), r.boxes);
    EXPECT_EQ(p.page->ticked_choice(), r.choice);
  }
  // By click, and a click on the ticked choice keeps it.
  page_on p("STA_BRIDGE");
  p.page->resize(560, 520);
  p.page->show();
  QTest::mouseClick(p.page->choices[crypto::WPA_PSK], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(p.page->ticked_choice(), crypto::WPA_PSK);
  QTest::mouseClick(p.page->choices[crypto::WPA_PSK], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(p.page->ticked_choice(), crypto::WPA_PSK);
  // The two WEP boxes keep separate key groups: ticking row 3 of one leaves the other at row 0.
  QTest::mouseClick(p.page->wep64.keys[3], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(p.page->wep64.group.ticked_index(), 3);
  EXPECT_EQ(p.page->wep128.group.ticked_index(), 0);  // the stored key ID "0"
}

TEST(CryptoPage, SaveSequencePerRoleAndChoice) {
  for (const char* role : {"ap", "sta", "adhoc"}) {
    for (int c = 0; c < crypto::CHOICES; ++c) {
      SCOPED_TRACE(std::string(role) + " choice " + std::to_string(c));
      page_on p("AP_BRIDGE", role);
      // Both keys start as "false" while their boxes are ticked below, so a "true" read after the
      // save was written by it.
      put(p.radio.get(), "wlan0_WLAN_WPA2_PMF", "false");
      put(p.radio.get(), "wlan0_WLAN_HIDE_BCNSSID", "false");
      const auto before = records(p.radio.get());
      p.fill();
      p.page->pmf->Set(1);
      p.page->hide_ssid->Set(1);
      p.choose(static_cast<crypto::choice_t>(c));
      std::string errors;
      ASSERT_TRUE(p.page->save(errors)) << errors;
      const bool ap = std::string(role) == "ap";
      const bool wep = c == crypto::WEP64 || c == crypto::WEP128;
      // This and the first entry of flags below rely on the order of the enum: NONE and the WEP
      // choices come before WPA_PSK, and the WPA2 choices come last. A choice inserted elsewhere
      // would change what these comparisons mean.
      const bool wpa2 = c >= crypto::WPA2_128_PSK;
      const bool psk = c == crypto::WPA_PSK || c == crypto::WPA2_128_PSK || c == crypto::WPA2_256_PSK;
      const bool ent = c == crypto::WPA_ENT || c == crypto::WPA2_128_ENT || c == crypto::WPA2_256_ENT;
      EXPECT_EQ(p.get("wlan0_AUTH_SHAREDKEY"), wep ? "true" : "false");
      // Open system is switched off only for WEP on a role other than "ap". WEP64 on "sta" stores
      // shared key "true" and open system "false", while on "ap" both are "true".
      EXPECT_EQ(p.get("wlan0_AUTH_OPENSYSTEM"), wep && !ap ? "false" : "true");
      EXPECT_EQ(p.get("wlan0_STA_AUTHTYPE"), wep ? "sharedkey" : "opensystem");
      EXPECT_EQ(p.get("wlan0_WLAN_HIDE_BCNSSID"), "true");
      EXPECT_EQ(p.get("wlan0_WLAN_PMF_placeholder"), MAGIC_NULL);
      // The PMF box is ticked in every round, but "true" is stored only together with a WPA2
      // choice.
      EXPECT_EQ(p.get("wlan0_WLAN_WPA2_PMF"), wpa2 ? "true" : "false");
      // In the order of ap_flags: WPA2_256_ENT gives true, false, true, true, and WPA2_128_PSK
      // gives true, false, false, false.
      const bool flags[] = {c >= crypto::WPA_PSK, c == crypto::WPA_PSK || c == crypto::WPA_ENT,
                            c == crypto::WPA2_256_PSK || c == crypto::WPA2_256_ENT, ent};
      for (int f = 0; f < 4; ++f) {
        // Every role but "ap" writes the supplicant flags, "adhoc" included. The other set must
        // keep its values from before the save.
        const char* written = ap ? ap_flags[f] : sta_flags[f];
        const char* untouched = ap ? sta_flags[f] : ap_flags[f];
        EXPECT_EQ(p.get(written), flags[f] ? "true" : "false") << written;
        // The records hold each value with one extra character at either end, which substr takes
        // off before the comparison.
        EXPECT_EQ(p.get(untouched), before.at(untouched).substr(1, before.at(untouched).size() - 2)) << untouched;
      }
      // The length is written in bytes, matching the 5 and 13 byte keys of fill(), and as "0" for
      // every choice that is not WEP.
      EXPECT_EQ(p.get("wlan0_WEPKEYLEN"), c == crypto::WEP64 ? "5" : c == crypto::WEP128 ? "13" : "0");
      const std::string psk_key = ap ? "wlan0_RSN_AUTH_PSK" : "wlan0_RSN_SUPP_PSK";
      // Comparing two booleans tests both directions: the key holds the encoded passphrase after a
      // PSK choice and must not hold it after any other. The lines below do the same for the WEP,
      // radius and login fields.
      EXPECT_EQ(p.get(psk_key) == hexkey_encode_any("correct horse"), psk);
      EXPECT_EQ(p.get("wlan0_dot11WEPDefaultKey0_64") == "0a:0b:0c:0d:00", c == crypto::WEP64);
      EXPECT_EQ(p.get("wlan0_dot11WEPDefaultKey3_128") == "01:02:03:04:05:06:07:08:09:0a:0b:0c:03", c == crypto::WEP128);
      EXPECT_EQ(p.get("AUTHENTICATOR_RADIUS_SECRET2") == "s3cret2", ent && ap);
      EXPECT_EQ(p.get("wlan0_RSN_SUPP_EAP_PEAP_IDENTITY") == "operator", ent && !ap);

      // A reload shows the same choice, except where the role is neither (nothing fires).
      crypto fresh(nullptr, p.radio.get(), "crypto", "wlan0");
      // NONE is ticked first so that a load which decides nothing can be told from one which picks
      // a choice.
      fresh.select_encryption(fresh.choices[crypto::NONE]);
      fresh.load();
      const bool known_role = std::string(role) != "adhoc";
      // WEP is recognised by its key length whatever the role, but the RSN flags are read only for
      // "ap" and "sta". An "adhoc" radio saved with WPA_PSK therefore reloads as NONE, and one
      // saved with WEP64 reloads as WEP64.
      EXPECT_EQ(fresh.ticked_choice(), known_role || wep ? c : crypto::NONE);
      if (psk && known_role) {
        EXPECT_EQ(fresh.passphrase->text().toStdString(), "correct horse");
      }
      // The save did write a passphrase for the PSK choices under the supplicant key, yet a load
      // for this role does not bring it into the field.
      if (!known_role) {
        EXPECT_EQ(fresh.passphrase->text().toStdString(), "");
      }
    }
  }
}

TEST(CryptoPage, WepKeyLengthFormsAndKeyRows) {
  // Load accepts two spellings for each key size, while save writes just "5" or "13".
  const std::pair<const char*, crypto::choice_t> rows[] = {{"5", crypto::WEP64}, {"64", crypto::WEP64},
                                                           {"13", crypto::WEP128}, {"128", crypto::WEP128}};
  for (const auto& [length, choice] : rows) {
    page_on p("AP_BRIDGE");
    put(p.radio.get(), "wlan0_WEPKEYLEN", length);
    p.page->load();
    EXPECT_EQ(p.page->ticked_choice(), choice) << length;
  }
  // An unknown length keeps the previous choice.
  page_on p("AP_BRIDGE");
  // A new page shows WPA2_128_PSK, so a different choice is picked here; finding it after the load
  // shows that the length "7" caused no new tick.
  p.choose(crypto::WPA2_256_PSK);
  put(p.radio.get(), "wlan0_WEPKEYLEN", "7");
  p.page->load();
  EXPECT_EQ(p.page->ticked_choice(), crypto::WPA2_256_PSK);

  // Saved WEP reloads as WEP; a stored key ID of "2" ticks row 3; no row ticked writes "0".
  page_on w("STA_BRIDGE");
  w.fill();
  w.choose(crypto::WEP64);
  w.page->wep64.fields[1]->setText("AB:CD:EF:01:23");
  w.page->wep64.group.clear_group();
  std::string errors;
  ASSERT_TRUE(w.page->save(errors)) << errors;
  EXPECT_EQ(w.get("wlan0_dot11WEPDefaultKeyID_64"), "0");
  EXPECT_EQ(w.get("wlan0_dot11WEPDefaultKey1_64"), "ab:cd:ef:01:23");
  put(w.radio.get(), "wlan0_dot11WEPDefaultKeyID_64", "2");
  // Moves away from WEP64 first, so that the choice seen after the load must come from the store.
  w.choose(crypto::NONE);
  w.page->load();
  EXPECT_EQ(w.page->ticked_choice(), crypto::WEP64);
  EXPECT_EQ(w.page->wep64.group.ticked_index(), 2);
  EXPECT_EQ(w.page->wep64.fields[1]->text().toStdString(), "ab:cd:ef:01:23");
  w.page->resize(560, 520);
  shot(*w.page, "crypto_wep64");
  w.choose(crypto::WEP128);
  shot(*w.page, "crypto_wep128");
  // Unmasked, the position header stands over the bytes.
  for (auto* f : w.page->wep128.fields) f->setEchoMode(QLineEdit::Normal);
  for (auto* f : w.page->wep64.fields) f->setEchoMode(QLineEdit::Normal);
  shot(*w.page, "crypto_wep128_plain");
  w.choose(crypto::WEP64);
  shot(*w.page, "crypto_wep64_plain");
}

TEST(CryptoPage, LoadDecisionsFromTheFlags) {
  struct row {
    const char* role;
    bool enable, wpa, wpa256, dot1x;
    crypto::choice_t expected;
  } rows[] = {
      {"ap", false, true, true, true, crypto::NONE},          {"ap", true, true, false, true, crypto::WPA_ENT},
      {"ap", true, true, true, false, crypto::WPA_PSK},       {"ap", true, false, true, true, crypto::WPA2_256_ENT},
      {"ap", true, false, true, false, crypto::WPA2_256_PSK}, {"ap", true, false, false, true, crypto::WPA2_128_ENT},
      {"ap", true, false, false, false, crypto::WPA2_128_PSK}, {"sta", false, false, false, false, crypto::NONE},
      {"sta", true, true, false, false, crypto::WPA_PSK},     {"sta", true, false, true, true, crypto::WPA2_256_ENT},
  };
  // The flags are weighed in a fixed order. Without enable the answer is NONE, whatever the others
  // say. Then WPA wins over WPA256, so "ap" with both set and no DOT1X gives WPA_PSK. DOT1X
  // decides between the enterprise and the passphrase form.
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.role) + std::to_string(r.expected));
    page_on p("AP_BRIDGE", r.role);
    const char* const* names = std::string(r.role) == "ap" ? ap_flags : sta_flags;
    const bool values[] = {r.enable, r.wpa, r.wpa256, r.dot1x};
    for (int f = 0; f < 4; ++f) put(p.radio.get(), names[f], values[f] ? "true" : "false");
    // No row expects WEP128, so a load that failed to tick anything would be caught.
    p.choose(crypto::WEP128);
    p.page->load();
    EXPECT_EQ(p.page->ticked_choice(), r.expected);
  }
  // High throughput on an access point: " None" ticked though its box is not on the page.
  page_on p("AP_BRIDGE");
  put(p.radio.get(), "wlan0_RSN_AUTH_ENABLE", "false");
  p.page->load();
  EXPECT_EQ(p.page->ticked_choice(), crypto::NONE);
  EXPECT_FALSE(p.shown(p.page->first_box.get()));
  EXPECT_EQ(p.details(), "00000");
  std::string errors;
  // A choice whose box is hidden still counts as the ticked one and is saved like the others.
  ASSERT_TRUE(p.page->save(errors));
  EXPECT_EQ(p.get("wlan0_RSN_AUTH_ENABLE"), "false");
}

TEST(CryptoPage, PassphraseLengthsAndTheTextPair) {
  // Seven characters are one too few and eight are just enough, which pins the lower limit.
  for (const auto& [text, ok] : {std::pair{"1234567", false}, std::pair{"12345678", true}}) {
    page_on p("AP_BRIDGE");
    put(p.radio.get(), "wlan0_WEPKEYLEN", "0");
    p.page->passphrase->setText(text);
    // Put after the page was loaded, so the page still stands at WPA2_128_PSK and its save has to
    // turn this flag back to "false". Finding "false" after the refused passphrase too shows that
    // the flags go first.
    put(p.radio.get(), "wlan0_RSN_AUTH_WPA256_ENABLE", "true");
    std::string errors;
    EXPECT_EQ(p.page->save(errors), ok) << text;
    // The flags are written before the passphrase, the key length after it.
    EXPECT_EQ(p.get("wlan0_RSN_AUTH_WPA256_ENABLE"), "false");
    if (!ok) {
      EXPECT_EQ(errors, "wlan0_RSN_AUTH_PSK --> (hidden): the passphrase must be 8 to 63 ASCII characters");
    }
  }
  // Stored bytes that are no valid UTF-8 go back unchanged (upper-case hex) while unedited.
  page_on p("AP_BRIDGE");
  // The bytes FF and FE cannot occur in UTF-8, so the text in the field cannot be turned back into
  // them. The save has to fall back on the stored value as long as nobody edits the field.
  put(p.radio.get(), "wlan0_RSN_AUTH_PSK", "H::61:FF:62:FE:63:64:65:66:67");
  p.page->load();
  std::string errors;
  ASSERT_TRUE(p.page->save(errors)) << errors;
  EXPECT_EQ(p.get("wlan0_RSN_AUTH_PSK"), "H::61:FF:62:FE:63:64:65:66:67");
  // A typed letter outside ASCII is refused with the reason, and nothing of it is stored.
  p.page->passphrase->setText(QString::fromUtf8("gr\xc3\xbcn-gr\xc3\xbcn"));
  // The text has 9 characters, or 11 bytes in UTF-8, so its length is within the limits by either
  // count and the refusal is due to the letters outside ASCII.
  EXPECT_FALSE(p.page->save(errors));
  EXPECT_EQ(errors, "wlan0_RSN_AUTH_PSK --> (hidden): the passphrase must be 8 to 63 ASCII characters");
  EXPECT_EQ(p.get("wlan0_RSN_AUTH_PSK"), "H::61:FF:62:FE:63:64:65:66:67");
  EXPECT_EQ(p.page->passphrase->echoMode(), QLineEdit::Password);
  EXPECT_EQ(p.page->password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(p.page->radius_secret1->echoMode(), QLineEdit::Password);
  EXPECT_EQ(p.page->wep128.fields[0]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(p.page->login->echoMode(), QLineEdit::Normal);
}

TEST(CryptoPage, EachTextFieldStopsTheSaveAtItsKey) {
  struct row {
    const char* role;
    crypto::choice_t choice;
    int field;  // index into the choice's fields
    std::string bad;
  } rows[] = {
      {"ap", crypto::WEP64, 0, "zz"},  {"ap", crypto::WEP64, 2, "01:02"},  {"ap", crypto::WEP128, 3, "01:02:03"},
      {"ap", crypto::WPA2_128_ENT, 0, "10.0.0"}, {"ap", crypto::WPA2_128_ENT, 1, "70000"},
      {"ap", crypto::WPA2_128_ENT, 2, "s\x01"}, {"ap", crypto::WPA2_128_ENT, 4, "x"},
      {"sta", crypto::WPA_ENT, 0, ""}, {"sta", crypto::WPA_ENT, 1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.role) + " " + std::to_string(r.choice) + " field " + std::to_string(r.field));
    page_on p("AP_BRIDGE", r.role);
    p.fill();
    p.choose(r.choice);
    // Filled in the order in which save writes the keys, since the loop at the end expects
    // everything before the refused field to be stored and nothing from it on.
    std::vector<std::pair<QLineEdit*, std::string>> fields;
    if (r.choice == crypto::WEP64 || r.choice == crypto::WEP128) {
      auto& box = r.choice == crypto::WEP64 ? p.page->wep64 : p.page->wep128;
      const char* suffix = r.choice == crypto::WEP64 ? "64" : "128";
      for (size_t i = 0; i < 4; ++i)
        fields.emplace_back(box.fields[i], "wlan0_dot11WEPDefaultKey" + std::to_string(i) + "_" + suffix);
    } else if (std::string(r.role) == "ap") {
      for (const auto& [f, k] : p.page->radius_fields()) fields.emplace_back(f, k);
    } else {
      fields = {{p.page->login, "wlan0_RSN_SUPP_EAP_PEAP_IDENTITY"}, {p.page->password, "wlan0_RSN_SUPP_EAP_PEAP_PASSWORD"}};
    }
    const std::string& bad = r.bad;
    fields[static_cast<size_t>(r.field)].first->setText(QString::fromStdString(bad));
    // Taken after fill(), which changes only the page's widgets, so these are still the values
    // from before the save.
    const auto before = records(p.radio.get());
    std::string errors;
    EXPECT_FALSE(p.page->save(errors));
    // Keys, passwords and secrets are named, their values not.
    const std::string& key = fields[static_cast<size_t>(r.field)].second;
    // WEP texts are lower-cased before they reach the store, so the refusal quotes them that way;
    // the other fields go in as typed. The comparison relies on the WEP choices preceding the WPA
    // ones in the enum.
    const std::string value = r.choice <= crypto::WEP128 ? orvane::str_tolower(bad) : bad;
    EXPECT_EQ(errors, key + " --> " + cfgdb_shown_value(key, value) + ": failed validation");
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& k = fields[i].second;
      // A key counts as written when its value has changed, so the texts of fill() must differ
      // from what a new radio holds.
      const bool written = p.get(k) != before.at(k).substr(1, before.at(k).size() - 2);
      // With field 2 of WPA2_128_ENT refused on "ap", fields 0 and 1 are stored and fields 2 to 5
      // keep their old values.
      EXPECT_EQ(written, static_cast<int>(i) < r.field) << k;
    }
    // A refused save stays partly done: the authentication keys were written before the text
    // fields, while the key length comes after them and keeps its old "0".
    EXPECT_EQ(p.get("wlan0_WEPKEYLEN"), "0");
    EXPECT_EQ(p.get("wlan0_AUTH_SHAREDKEY"), r.choice <= crypto::WEP128 ? "true" : "false");
  }
}

TEST(CryptoPage, WithoutActive) {
  auto none = radio_without_active();
  crypto page(nullptr, none.get(), "crypto", "wlan0");
  page.load();
  EXPECT_TRUE(page.first_box->isVisibleTo(&page));
  EXPECT_EQ(page.ticked_choice(), crypto::WPA2_128_PSK);  // nothing fired
  EXPECT_EQ(page.pmf->Get(), 0);
  EXPECT_EQ(page.hide_ssid->Get(), 0);
  // A key that cannot be read comes back as the null marker, and load puts that text into the WEP
  // fields as it is.
  for (auto* f : page.wep64.fields) EXPECT_EQ(f->text().toStdString(), MAGIC_NULL);
  EXPECT_EQ(page.wep64.group.ticked_index(), 1);  // as constructed
  std::string errors;
  EXPECT_FALSE(page.save(errors));
}

TEST(CryptoPage, RadiusAndLoginBoxesScreenshots) {
  page_on ap("AP_BRIDGE");
  ap.fill();
  ap.choose(crypto::WPA2_256_ENT);
  shot(*ap.page, "crypto_radius");
  std::string errors;
  ASSERT_TRUE(ap.page->save(errors)) << errors;
  // A second page on the same radio has none of the first one's widget state, so what it shows was
  // read from the store.
  crypto again(nullptr, ap.radio.get(), "crypto", "wlan0");
  again.load();
  EXPECT_EQ(again.ticked_choice(), crypto::WPA2_256_ENT);
  EXPECT_TRUE(again.radius_box->isVisibleTo(&again));
  EXPECT_EQ(again.radius_server2->text().toStdString(), "10.0.0.6");
  page_on sta("STA_BRIDGE");
  sta.fill();
  sta.choose(crypto::WPA_ENT);
  shot(*sta.page, "crypto_login");
}
