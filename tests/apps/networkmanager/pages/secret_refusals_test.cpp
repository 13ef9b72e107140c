// The refusal of a secret typed on a page names its key and never shows the value, in no form:
// pre-shared keys, WEP keys, passwords, RADIUS secrets and link keys, on every page that holds one
// and in the bulk writes of the network editor. A passphrase outside 8 to 63 ASCII characters is
// refused with the reason.
#include <gtest/gtest.h>

#include <QPushButton>

#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "editor/config_writes.h"
#include "model/peerlink.h"
#include "pages/e_config_advanced_wlan0_rf.h"
#include "pages/e_config_basic_crypto.h"
#include "pages/e_config_basic_peers.h"
#include "pages/e_config_basic_vdl.h"
#include "link_editor_script.h"
#include "pages_fixture.h"

#include <functional>

using namespace pages_test;
using crypto = e_config_basic_crypto;

namespace {

// Types one bad secret into one place at a time and inspects the text of the refusal. Each helper
// builds its own radio and page, or its own network for the bulk write, replaces a single secret
// and returns the refusal text. The table in the first test pairs a helper with a typed value and
// an expected text, and its loop checks that the expected text is there and the secret is not. The
// second test covers the accepting side of the passphrase rule.
const std::string kPassphraseRule = ": the passphrase must be 8 to 63 ASCII characters";

// The crypto page of a radio in the role, with valid texts in every field and the choice ticked.
struct crypto_on {
  // Declared before the page because the page is built on a raw pointer to it: members are
  // destroyed in reverse order, so the page goes first.
  std::unique_ptr<radio_t> radio;
  std::unique_ptr<crypto> page;
  // Only "ap" selects the access point mode; every other role text gives a station. The role must
  // be stored before the page is built and loaded.
  crypto_on(const char* role, crypto::choice_t choice) {
    radio = radio_of(std::string(role) == "ap" ? "AP_BRIDGE" : "STA_BRIDGE");
    put(radio.get(), "wlan0_MODE", role);
    page = std::make_unique<crypto>(nullptr, radio.get(), "crypto", "wlan0");
    page->load();
    // The WEP texts have the lengths the standard asks for: 5 octets for a 64-bit key and 13 for a
    // 128-bit key, the other 24 bits being the initialization vector.
    for (size_t i = 0; i < 4; ++i) {
      page->wep64.fields[i]->setText("0a:0b:0c:0d:0e");
      page->wep128.fields[i]->setText("01:02:03:04:05:06:07:08:09:0a:0b:0c:0d");
    }
    // These texts go in after load and are meant to pass, so the one field a helper overwrites
    // later is what the save refuses.
    page->passphrase->setText("correct horse");
    page->login->setText("operator");
    page->password->setText("pw-1");
    page->radius_server1->setText("10.0.0.5");
    page->radius_server2->setText("10.0.0.6");
    page->radius_secret1->setText("s3cret");
    page->radius_secret2->setText("s3cret2");
    page->select_encryption(page->choices[choice]);
  }
  // EXPECT_FALSE is used because an ASSERT macro returns without a value and cannot stand in a
  // function that returns a string.
  std::string save() {
    std::string errors;
    EXPECT_FALSE(page->save(errors));
    return errors;
  }
};

// The member pointer names the line edit to overwrite, so one helper serves the passphrase, the
// password and the RADIUS secret. Decoding as UTF-8 makes the two bytes c3 bc arrive in the field
// as one character.
std::string crypto_refusal(const char* role, crypto::choice_t choice, QLineEdit* crypto::*field,
                           const std::string& typed) {
  crypto_on p(role, choice);
  (p.page.get()->*field)->setText(QString::fromUtf8(typed));
  return p.save();
}

// Only the first of the four keys is replaced, which is why the expected texts name DefaultKey0.
std::string wep_refusal(bool wide, const std::string& typed) {
  crypto_on p("ap", wide ? crypto::WEP128 : crypto::WEP64);
  (wide ? p.page->wep128 : p.page->wep64).fields[0]->setText(QString::fromUtf8(typed));
  return p.save();
}

// The text is set after load, so the save sees the typed passphrase and not the stored one.
std::string vdl_refusal(const std::string& typed) {
  auto r = radio_of("AP_VDLINK");
  e_config_basic_vdl page(nullptr, r.get(), "vdl", "wlan0");
  page.load();
  page.passphrase->setText(QString::fromUtf8(typed));
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  return errors;
}

// The secret is an index into radius_secrets; index 2 is expected to be refused as
// AUTHENTICATOR_RADIUS_ACCT_SECRET1.
std::string rf_refusal(size_t secret, const std::string& typed) {
  auto r = radio_of("AP_BRIDGE");
  e_config_advanced_wlan0_rf page(nullptr, r.get(), "advanced_wlan0_rf");
  page.load();
  page.radius_secrets[secret]->setText(QString::fromUtf8(typed));
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  return errors;
}

// Modify on the peers page with the link key the link editor hands back; the prompt's text.
std::string peers_refusal(const std::string& typed) {
  // The scripted answer and the prompt recorder are set up before the click, because the recorded
  // text is read as soon as the click returns.
  link_editor_script script;
  prompts shown;
  linked_peers_page p;
  // Starting from the peer's existing values leaves the link key as the only one that is replaced.
  auto m = radio_repeater_peer_get(p.a, "wlan0", nm_test::wlan0_of(15001));
  m["key"] = typed;
  script.answer(m);
  p.page.modify->click();
  // With no prompt the result is empty, so the caller's search for the expected text fails instead
  // of reading past the end of the list.
  return shown.shown.empty() ? std::string() : shown.shown[0];
}

// The network editor's bulk direct-link write of the passphrase.
std::string bulk_refusal(const std::string& typed) {
  nm_test::net n;
  radio_t* a = n.add(15001, {}, "AP_VDLINK");
  config_refusal_t refused;
  // The value is handed over already in hex form, so the length rule has to count the decoded
  // characters: "secret7" is 7 characters but at least 14 hex digits, which would pass a plain
  // length check.
  EXPECT_FALSE(config_writes_apply({{a, "wlan0_vdl_psk", hexkey_encode_any(typed), {}}}, &refused));
  return config_refusal_text(refused);
}

}  // namespace

TEST(SecretRefusals, EveryPageNamesTheKeyAndHidesTheValue) {
  const std::string long_text(129, 'q');
  const struct row {
    const char* where;
    // Never empty, since searching for an empty string finds it at position 0 and the hiding check
    // would fail. The passphrase rows isolate one cause each: 7 and 64 characters lie just outside
    // the bounds, while the tab and umlaut texts have 9 or 11 characters and fail on their content
    // alone.
    std::string typed;
    std::function<std::string(const std::string&)> refuse;
    // The peers row expects the arrow HTML-escaped, because that text is read from a prompt and
    // not from an error string.
    std::string expected;
  } rows[] = {
      {"crypto ap psk short", "secret7",
       [](const std::string& t) { return crypto_refusal("ap", crypto::WPA2_128_PSK, &crypto::passphrase, t); },
       "wlan0_RSN_AUTH_PSK --> (hidden)" + kPassphraseRule},
      {"crypto ap psk long", std::string(64, 'p'),
       [](const std::string& t) { return crypto_refusal("ap", crypto::WPA2_256_PSK, &crypto::passphrase, t); },
       "wlan0_RSN_AUTH_PSK --> (hidden)" + kPassphraseRule},
      {"crypto sta psk not ascii", "gr\xc3\xbcn-gr\xc3\xbcn",
       [](const std::string& t) { return crypto_refusal("sta", crypto::WPA_PSK, &crypto::passphrase, t); },
       "wlan0_RSN_SUPP_PSK --> (hidden)" + kPassphraseRule},
      {"crypto sta psk control", "tab\there!",
       [](const std::string& t) { return crypto_refusal("sta", crypto::WPA2_128_PSK, &crypto::passphrase, t); },
       "wlan0_RSN_SUPP_PSK --> (hidden)" + kPassphraseRule},
      {"crypto wep64 key", "zz:yy:xx", [](const std::string& t) { return wep_refusal(false, t); },
       "wlan0_dot11WEPDefaultKey0_64 --> (hidden): failed validation"},
      {"crypto wep128 key", "01:02:03", [](const std::string& t) { return wep_refusal(true, t); },
       "wlan0_dot11WEPDefaultKey0_128 --> (hidden): failed validation"},
      {"crypto sta password", long_text,
       [](const std::string& t) { return crypto_refusal("sta", crypto::WPA_ENT, &crypto::password, t); },
       "wlan0_RSN_SUPP_EAP_PEAP_PASSWORD --> (hidden): failed validation"},
      {"crypto ap radius secret", "s3cr\x01t",
       [](const std::string& t) { return crypto_refusal("ap", crypto::WPA2_128_ENT, &crypto::radius_secret1, t); },
       "AUTHENTICATOR_RADIUS_SECRET1 --> (hidden): failed validation"},
      {"vdl psk short", "secret7", vdl_refusal, "wlan0_vdl_psk --> (hidden)" + kPassphraseRule},
      {"vdl psk not ascii", "m\xc3\xb6ller-pass", vdl_refusal, "wlan0_vdl_psk --> (hidden)" + kPassphraseRule},
      {"rf accounting secret", long_text, [](const std::string& t) { return rf_refusal(2, t); },
       "AUTHENTICATOR_RADIUS_ACCT_SECRET1 --> (hidden): failed validation"},
      {"peers link key", "zz:zz", peers_refusal, "wlan0_repeater_peer_0_key --&gt; (hidden): failed validation"},
      {"bulk vdl psk short", "secret7", bulk_refusal,
       "ERROR: radio Z-TVN-15001 wlan0_vdl_psk --> (hidden)" + kPassphraseRule},
      {"bulk vdl psk not ascii", "m\xc3\xb6ller-pass", bulk_refusal,
       "ERROR: radio Z-TVN-15001 wlan0_vdl_psk --> (hidden)" + kPassphraseRule},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.where);
    // The hex form is searched without its first three characters, the "H::" mark, so bare digits
    // in the text would be caught too.
    const std::string text = r.refuse(r.typed);
    EXPECT_NE(text.find(r.expected), std::string::npos) << text;
    // In no form: as typed, in lower case, or as the store's hex form.
    for (const std::string& form : {r.typed, orvane::str_tolower(r.typed), hexkey_encode_any(r.typed).substr(3)})
      EXPECT_EQ(text.find(form), std::string::npos) << form << " in " << text;
  }
}

// The bounds themselves: 8 and 63 printable ASCII characters are taken and stored in hex form.
TEST(SecretRefusals, PassphrasesOfEightToSixtyThreeAsciiCharactersAreTaken) {
  // The tilde is the last printable ASCII character. The third text has 12 characters with a space
  // at each end, and must be stored untrimmed.
  for (const std::string& typed : {std::string("12345678"), std::string(63, '~'), std::string(" spaced out ")}) {
    crypto_on p("ap", crypto::WPA2_128_PSK);
    p.page->passphrase->setText(QString::fromStdString(typed));
    std::string errors;
    EXPECT_TRUE(p.page->save(errors)) << errors;
    EXPECT_EQ(get(p.radio.get(), "wlan0_RSN_AUTH_PSK"), hexkey_encode_any(typed));
  }
  // Called directly, the check answers with an empty string for acceptance; an empty passphrase is
  // refused like any other short one.
  EXPECT_EQ(passphrase_refusal("wlan0_vdl_psk", "12345678"), "");
  EXPECT_EQ(passphrase_refusal("wlan0_vdl_psk", ""), "wlan0_vdl_psk --> (hidden)" + kPassphraseRule);
}
