// Every page of a mode's basic course on that mode's built-in defaults: load, save, load again
// shows the same; without "active" the null marker shows and every writing save fails. Writes a
// screenshot of each page for a radio of each mode.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "common/estring.h"
#include "controls/eoption.h"
#include "pages/e_config_basic_acl.h"
#include "pages/e_config_basic_antennas.h"
#include "pages/e_config_basic_crypto.h"
#include "pages/e_config_basic_ip.h"
#include "pages/e_config_basic_mode.h"
#include "pages/e_config_basic_peers.h"
#include "pages/e_config_basic_vdl.h"
#include "pages/e_config_select.h"
#include "pages_fixture.h"

using namespace pages_test;

namespace {

std::unique_ptr<e_config> make_page(const std::string& key, frm_network* n, radio_t* r) {
  if (key == "select") return std::make_unique<e_config_basic_select>(n, r, key);
  if (key == "mode") return std::make_unique<e_config_basic_mode>(n, r, key);
  if (key == "antennas") return std::make_unique<e_config_basic_antennas>(n, r, key, "wlan0");
  if (key == "rate_type") return std::make_unique<e_config_basic_rate_type>(n, r, key, "wlan0");
  if (key == "crypto") return std::make_unique<e_config_basic_crypto>(n, r, key, "wlan0");
  if (key == "acl") return std::make_unique<e_config_basic_acl>(n, r, key, "wlan0");
  if (key == "peers") return std::make_unique<e_config_basic_peers>(n, r, key, "wlan0");
  if (key == "vdl") return std::make_unique<e_config_basic_vdl>(n, r, key, "wlan0");
  if (key == "br0" || key == "br1" || key == "br2" || key == "eth0" || key == "eth1" || key == "wlan0" ||
      key == "wlan1")
    return std::make_unique<e_config_basic_ip>(n, r, key);
  return nullptr;
}

// What a page shows: every text field's text and every option's state, in child order.
std::string shown(QWidget& page) {
  std::string out;
  for (QObject* o : page.findChildren<QObject*>()) {
    if (auto* e = qobject_cast<QLineEdit*>(o)) out += e->text().toStdString() + "|";
    else if (auto* opt = qobject_cast<Upp::eOption*>(o)) out += std::to_string(opt->Get()) + (opt->isVisibleTo(&page) ? "v" : "h");
    else if (auto* c = qobject_cast<QComboBox*>(o)) out += c->currentText().toStdString() + "|";
  }
  return out;
}

// The course of the mode: the keys its selection page offers.
std::vector<std::string> course(radio_t* r) {
  e_config_basic_select select(nullptr, r, "select");
  select.load();
  std::vector<std::string> keys = {"select"};
  for (const std::string& k : select.option_keys) keys.push_back(k);
  return keys;
}

}  // namespace

TEST(PagesCourse, EveryPageOfEveryModeSavesItsDefaultsAndReloadsTheSame) {
  for (const char* mode : basic_modes) {
    SCOPED_TRACE(mode);
    nm_test::net net;
    auto r = radio_of(mode, "K63An-mm");
    const auto keys = course(r.get());
    ASSERT_GE(keys.size(), 3u);
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      auto page = make_page(key, &net.e, r.get());
      ASSERT_TRUE(page);
      EXPECT_EQ(page->name, key);
      page->load();
      const std::string first = shown(*page);
      const auto before = records(r.get());
      std::string errors;
      EXPECT_TRUE(page->save(errors)) << errors;
      EXPECT_EQ(errors, "");
      EXPECT_EQ(get(r.get(), "AVS_MODE"), mode);
      page->load();
      EXPECT_EQ(shown(*page), first);
      // Saving the defaults changes no stored value; the passphrase comes back in upper-case hex.
      const auto after = records(r.get());
      for (const std::string& k : changed_keys(before, after)) {
        ASSERT_TRUE(orvane::str_tolower(k).ends_with("_psk")) << k;
        EXPECT_EQ(orvane::str_tolower(after.at(k)), orvane::str_tolower(before.at(k)));
      }
      shot(*page, std::string(mode) + "_" + key);
    }
  }
}

TEST(PagesCourse, WithoutActiveTheNullMarkerShowsAndWritingSavesFail) {
  auto r = radio_without_active();
  for (const char* key : {"mode", "br0", "antennas", "rate_type", "crypto", "acl", "vdl"}) {
    SCOPED_TRACE(key);
    auto page = make_page(key, nullptr, r.get());
    page->load();
    std::string errors;
    EXPECT_FALSE(page->save(errors));
    EXPECT_FALSE(r->config.exists(CFG_DB_ACTIVE));
    // Every field load fills shows the marker (the crypto page fills no role field without a role).
    QList<QLineEdit*> filled = page->findChildren<QLineEdit*>();
    if (auto* crypto = dynamic_cast<e_config_basic_crypto*>(page.get())) {
      filled.clear();
      for (auto* box : {&crypto->wep64, &crypto->wep128})
        for (auto* f : box->fields) filled.push_back(f);
    }
    // The ACL's MAC field is the user's; a passphrase decodes the marker to nothing.
    if (dynamic_cast<e_config_basic_acl*>(page.get()) || dynamic_cast<e_config_basic_vdl*>(page.get())) filled.clear();
    for (QLineEdit* e : filled) EXPECT_EQ(e->text().toStdString(), MAGIC_NULL);
    if (std::string(key) == "br0") shot(*page, "no_active_br0");
    if (std::string(key) == "crypto") shot(*page, "no_active_crypto");
  }
  e_config_basic_select select(nullptr, r.get(), "select");
  select.load();
  EXPECT_TRUE(select.options.empty());
  EXPECT_EQ(select.selection(), "");
  std::string errors;
  EXPECT_TRUE(select.save(errors));
}
