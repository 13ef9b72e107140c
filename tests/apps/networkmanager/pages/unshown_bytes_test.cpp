// Texts the pages read from "active" and write back keep their bytes while the user leaves them
// alone; an edit that still holds a character standing for bytes the field could not show is
// refused with the field's name, and nothing of that save is written.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "common/estring.h"
#include "controls/ebytes.h"
#include "controls/eoption.h"
#include "editor/config_writes.h"
#include "editor/diagram.h"
#include "pages/e_config_advanced_dhcp_static.h"
#include "pages/e_config_advanced_global.h"
#include "pages/e_config_advanced_rs232.h"
#include "pages/e_config_advanced_rule_tables.h"
#include "pages/e_config_basic_crypto.h"
#include "pages/e_config_basic_ip.h"
#include "pages/e_config_basic_vdl.h"
#include "pages/e_flow.h"
#include "pages/page_common.h"
#include "pages_fixture.h"

#include <functional>
#include <memory>

using namespace pages_test;

namespace {

const QChar kReplacement(0xFFFD);

std::string joined_keys(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) out += k + " ";
  return out;
}

std::string refusal(const char* label) {
  return orvane::str_format("ERROR: %s is invalid: it holds bytes the field cannot show; retype it whole.", label);
}

QString text_of(const QWidget& field) {
  if (const auto* l = qobject_cast<const QLineEdit*>(&field)) return l->text();
  return qobject_cast<const QPlainTextEdit*>(&field)->toPlainText();
}

void set_text(QWidget& field, const QString& text) {
  if (auto* l = qobject_cast<QLineEdit*>(&field)) l->setText(text);
  else qobject_cast<QPlainTextEdit*>(&field)->setPlainText(text);
}

void set_bytes(QWidget& field, const std::string& bytes) {
  if (auto* l = qobject_cast<QLineEdit*>(&field)) Upp::SetBytes(*l, bytes);
  else Upp::SetBytes(*qobject_cast<QPlainTextEdit*>(&field), bytes);
}

// One text field of a page, and an edit of another value that the page's save writes before it.
struct page_row_t {
  const char* name;
  const char* mode;
  std::function<std::unique_ptr<e_config>(radio_t*)> make;
  std::function<QWidget*(e_config&)> field;
  const char* label;
  std::function<void(e_config&)> earlier_edit;
  const char* earlier_key;
};

template <class Page>
Page& as(e_config& p) {
  return dynamic_cast<Page&>(p);
}

// Passphrases and secrets: "active" holds them in the "H::" form, any bytes.
struct stored_row_t {
  page_row_t page;
  const char* key;
};

const std::string kEightBit = "Gr\xfcn\xe4Ko-\x80\xff-12";

// The encryption page of a mode, whose passphrase "active" keeps under key.
stored_row_t crypto_row(const char* name, const char* mode, const char* key) {
  return {{name, mode,
           [](radio_t* r) { return std::make_unique<e_config_basic_crypto>(nullptr, r, "crypto", "wlan0"); },
           [](e_config& p) -> QWidget* { return as<e_config_basic_crypto>(p).passphrase; }, "WPA Passphrase",
           [](e_config& p) {
             auto& c = as<e_config_basic_crypto>(p);
             c.hide_ssid->Set(c.hide_ssid->Get() ? 0 : 1);
           },
           "wlan0_WLAN_HIDE_BCNSSID"},
          key};
}

const stored_row_t kStoredRows[] = {
    crypto_row("passphrase of an access point", "AP_BRIDGE", "wlan0_RSN_AUTH_PSK"),
    crypto_row("passphrase of a station", "STA_BRIDGE", "wlan0_RSN_SUPP_PSK"),
    {{"direct-link secret of a device", "AP_VDLINK",
      [](radio_t* r) { return std::make_unique<e_config_basic_vdl>(nullptr, r, "vdl", "wlan0"); },
      [](e_config& p) -> QWidget* { return as<e_config_basic_vdl>(p).passphrase.get(); }, "Passphrase",
      [](e_config& p) {
        auto& v = as<e_config_basic_vdl>(p);
        v.keytype_select(v.ccmp128->Get() ? v.ccmp256 : v.ccmp128);
      },
      "wlan0_vdl_keytype"},
     "wlan0_vdl_psk"},
};

// Plain and list texts: the store's text types take printable ASCII only, so the bytes a radio
// could hold there are given to the field the way load shows them.
const page_row_t kShownRows[] = {
    {"plain text", "AP_BRIDGE",
     [](radio_t* r) { return std::make_unique<e_config_advanced_global>(nullptr, r, "advanced_global"); },
     [](e_config& p) -> QWidget* { return as<e_config_advanced_global>(p).nat_outside; }, "Outside NAT Device",
     [](e_config& p) { as<e_config_advanced_global>(p).hostname->setText("tower-7"); }, "ADMIN_HOSTNAME"},
    {"list text", "AP_BRIDGE",
     [](radio_t* r) { return std::make_unique<e_config_advanced_rs232>(nullptr, r, "advanced_rs232", "sp0"); },
     [](e_config& p) -> QWidget* { return as<e_config_advanced_rs232>(p).destips; }, "Destination IP(s)",
     [](e_config& p) { as<e_config_advanced_rs232>(p).mcast_ttl->setText("7"); }, "sp0_MCAST_TTL"},
    {"device key", "AP_BRIDGE",
     [](radio_t* r) { return std::make_unique<e_config_basic_ip>(nullptr, r, "wlan0"); },
     [](e_config& p) -> QWidget* { return as<e_config_basic_ip>(p).netmask; }, "Netmask",
     [](e_config& p) { as<e_config_basic_ip>(p).ipaddr->setText("10.9.8.7"); }, "wlan0_IPADDR"},
};

// Edited keeping the stand-in character: refused with the field's name, nothing of the save
// written, the user's text left in the field.
void expect_refused(radio_t* r, e_config& page, const page_row_t& row) {
  QWidget& field = *row.field(page);
  row.earlier_edit(page);
  const QString typed = text_of(field) + "x";
  set_text(field, typed);
  const auto before = records(r);
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_EQ(errors, refusal(row.label));
  EXPECT_EQ(joined_keys(changed_keys(before, records(r))), "");
  EXPECT_EQ(text_of(field), typed);
}

}  // namespace

TEST(UnshownBytes, StoredEightBitSecretsComeBackWholeAndAnUnshownEditIsRefused) {
  for (const stored_row_t& row : kStoredRows) {
    SCOPED_TRACE(row.page.name);
    auto r = radio_of(row.page.mode, "K63An-mm");
    const std::string stored = hexkey_encode_any(kEightBit);
    ASSERT_TRUE(put(r.get(), row.key, stored));
    auto page = row.page.make(r.get());
    page->load();
    page->baseline_take();
    QWidget& field = *row.page.field(*page);
    ASSERT_TRUE(text_of(field).contains(kReplacement));

    // Unedited: the same bytes stay.
    const auto loaded = records(r.get());
    std::string errors;
    EXPECT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(get(r.get(), row.key), stored);
    EXPECT_EQ(hexkey_decode(get(r.get(), row.key)), kEightBit);
    EXPECT_EQ(joined_keys(changed_keys(loaded, records(r.get()))), "");

    expect_refused(r.get(), *page, row.page);

    // Retyped whole: the new text is stored (a WPA passphrase is ASCII).
    set_text(field, "Gruen-Ako-12");
    errors.clear();
    EXPECT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(hexkey_decode(get(r.get(), row.key)), "Gruen-Ako-12");
    EXPECT_NE(get(r.get(), row.page.earlier_key), loaded.at(row.page.earlier_key));
  }
}

TEST(UnshownBytes, PlainListAndDeviceTextsKeepShownBytesAndRefuseAnUnshownEdit) {
  for (const page_row_t& row : kShownRows) {
    SCOPED_TRACE(row.name);
    auto r = radio_of(row.mode, "K63An-mm");
    auto page = row.make(r.get());
    page->load();
    QWidget& field = *row.field(*page);
    set_bytes(field, kEightBit);
    page->baseline_take();

    // Unedited: the bytes are no change, so nothing is written over the store.
    const auto loaded = records(r.get());
    std::string errors;
    EXPECT_TRUE(page->save(errors)) << errors;
    EXPECT_EQ(joined_keys(changed_keys(loaded, records(r.get()))), "");

    expect_refused(r.get(), *page, row);

    // Retyped whole: stored as typed, with the earlier edit.
    set_text(field, "255.255.0.0");
    errors.clear();
    EXPECT_TRUE(page->save(errors)) << errors;
    EXPECT_NE(get(r.get(), row.earlier_key), loaded.at(row.earlier_key));
  }
}

TEST(UnshownBytes, RecordingTheBaselineRefusesNothing) {
  auto r = radio_of("AP_BRIDGE");
  e_config_advanced_global page(nullptr, r.get(), "advanced_global");
  page.load();
  Upp::SetBytes(*page.hostname, kEightBit);
  page.hostname->setText(page.hostname->text() + "x");
  page.baseline_take();
  EXPECT_EQ(page.baseline.values.count("ADMIN_NICKNAME"), 1u);
  EXPECT_EQ(page.baseline.values.count("PEER_TRACKING_ENABLE"), 1u);
}

// A refused mode page changes no mode: the new mode's database is never built.
TEST(UnshownBytes, ARefusedModePageKeepsTheMode) {
  auto r = radio_of("AP_BRIDGE");
  e_flow_basic flow(nullptr, r.get());
  e_config* mode = flow.page("mode");
  ASSERT_TRUE(mode);
  mode->load();
  mode->baseline_take();
  auto* list = mode->findChild<QComboBox*>();
  ASSERT_TRUE(list);
  list->setCurrentIndex(list->findData(QString::fromStdString(mode_display_name("STA_BRIDGE"))));
  const QList<QLineEdit*> fields = mode->findChildren<QLineEdit*>();
  QLineEdit* id = nullptr;
  for (QLineEdit* f : fields)
    if (page_field_label(*f) == "Radio ID") id = f;
  ASSERT_TRUE(id);
  Upp::SetBytes(*id, kEightBit);
  id->setText(id->text() + "x");
  const auto before = records(r.get());
  std::string errors;
  EXPECT_FALSE(mode->save(errors));
  EXPECT_EQ(errors, refusal("Radio ID"));
  EXPECT_EQ(get(r.get(), CFG_KEY_AVS_MODE), "AP_BRIDGE");
  EXPECT_EQ(joined_keys(changed_keys(before, records(r.get()))), "");
}

// Every text field a page shows is named by its own label when it is refused.
TEST(UnshownBytes, EveryShownFieldOfEveryPageIsRefusedByItsLabel) {
  for (const char* mode : {"AP_BRIDGE", "STA_MASQ", "AP_VDLINK"}) {
    auto r = radio_of(mode, "K63An-mm");
    e_flow_basic basic(nullptr, r.get());
    e_flow_advanced advanced(nullptr, r.get());
    int fields = 0;
    for (e_flow* flow : {static_cast<e_flow*>(&basic), static_cast<e_flow*>(&advanced)}) {
      for (auto& [key, page] : flow->pages) {
        page->load();
        for (QWidget* w : page->findChildren<QWidget*>()) {
          if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) continue;
          if (!w->isVisibleTo(page.get()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
          SCOPED_TRACE(std::string(mode) + " " + key + " " + page_field_label(*w));
          EXPECT_NE(page_field_label(*w), "");
          EXPECT_EQ(page_unshown_refusal(*page), "");
          set_bytes(*w, kEightBit);
          set_text(*w, text_of(*w) + "x");
          EXPECT_EQ(page_unshown_refusal(*page), refusal(page_field_label(*w).c_str()));
          ++fields;
          page->load();
          set_bytes(*w, "");
        }
      }
    }
    EXPECT_GT(fields, 100) << mode;
  }
}

// The entry dialogs of the list pages keep an unshown edit open and say which field holds it.
TEST(UnshownBytes, EntryDialogsRefuseAnUnshownEditAndAcceptItRetyped) {
  prompts shown;
  frm_config_iptables rule;
  rule.set_value(kEightBit);
  EXPECT_EQ(rule.get_value(), kEightBit);
  rule.rule.setText(rule.rule.text() + "x");
  rule.btn_ok.click();
  EXPECT_EQ(rule.result(), 0);
  ASSERT_EQ(shown.shown.size(), 1u);
  EXPECT_NE(shown.shown[0].find("Invalid IP Table Entry: it holds bytes the field cannot show; retype it whole."),
            std::string::npos)
      << shown.shown[0];
  rule.rule.setText("-A FORWARD -j ACCEPT");
  rule.btn_ok.click();
  EXPECT_EQ(rule.result(), QDialog::Accepted);
  EXPECT_EQ(rule.get_value(), "-A FORWARD -j ACCEPT");

  frm_config_dhcp_static lease;
  lease.set_values({{"mac", kEightBit}, {"ip", "10.0.0.9"}});
  lease.mac.setText(lease.mac.text() + "x");
  lease.btn_ok.click();
  EXPECT_EQ(lease.result(), 0);
  ASSERT_EQ(shown.shown.size(), 2u);
  EXPECT_NE(shown.shown[1].find("Invalid MAC: it holds"), std::string::npos) << shown.shown[1];
}
