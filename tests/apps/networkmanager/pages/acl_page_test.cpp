// The access control list page: the crossed policies, Add and its checks, the list buttons, the
// table written as a whole, loading twice.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "controls/earrayctrl.h"
#include "controls/eoption.h"
#include "pages/e_config_basic_acl.h"
#include "pages_fixture.h"
#include "shell/prompts.h"

using namespace pages_test;

namespace {

// Drives the access control list page against a radio's ACTIVE configuration: rows come from the
// store or from the page's own field, the page is changed through its buttons and list, saved, and
// the store is read back. The page's list and the store are separate states. Load fills the list
// from the store and save writes the list to it, so a check made between the two tells which one a
// button touched. The add helper goes through the button so that the page's checks run, and the
// two row helpers share the key scheme wlan0_acl_N_mac, with N counted from 0.
void add(e_config_basic_acl& page, const char* mac) {
  page.mac->setText(mac);
  page.add->click();
}

// Each row is created before its mac is put, numbered without gaps, as stored_rows expects. A
// failed ASSERT here leaves only this helper, and the calling test goes on.
void store_rows(radio_t* r, const std::vector<std::string>& macs) {
  for (size_t i = 0; i < macs.size(); ++i) {
    ASSERT_TRUE(r->config.addrow(CFG_DB_ACTIVE, "wlan0_acl_" + std::to_string(i)));
    put(r, "wlan0_acl_" + std::to_string(i) + "_mac", macs[i]);
  }
}

std::vector<std::string> stored_rows(radio_t* r) {
  std::vector<std::string> out;
  const int n = r->config.rows(CFG_DB_ACTIVE, "wlan0_acl");
  for (int i = 0; i < n; ++i) out.push_back(get(r, "wlan0_acl_" + std::to_string(i) + "_mac"));
  return out;
}

}  // namespace

// Each stored word must tick its own option and be saved as the same word: "deny" ticks index 1
// and comes back as "deny". A mapping swapped in one direction alone fails one of the two checks.
TEST(AclPage, PoliciesCrossOverBothWays) {
  const std::pair<const char*, int> loads[] = {{"allow_all", 0}, {"deny", 1}, {"allow", 2}};
  for (const auto& [stored, ticked] : loads) {
    auto r = radio_of("AP_BRIDGE");
    put(r.get(), "wlan0_AP_ACCESSMODE", stored);
    e_config_basic_acl page(nullptr, r.get(), "acl", "wlan0");
    page.load();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.policy[static_cast<size_t>(i)]->Get(), i == ticked ? 1 : 0) << stored;
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(get(r.get(), "wlan0_AP_ACCESSMODE"), stored);
  }
  // "deny_all" ticks no option (a save keeps it); a click picks exactly one.
  auto r = radio_of("AP_BRIDGE");
  e_config_basic_acl page(nullptr, r.get(), "acl", "wlan0");
  page.resize(500, 400);
  page.show();
  // This tick is made before "deny_all" is loaded, so the sum of 0 below shows that load clears an
  // option that was ticked.
  QTest::mouseClick(page.policy[2], Qt::LeftButton, {}, QPoint(6, 10));
  put(r.get(), "wlan0_AP_ACCESSMODE", "deny_all");
  page.load();
  EXPECT_EQ(page.policy[0]->Get() + page.policy[1]->Get() + page.policy[2]->Get(), 0);
  QTest::mouseClick(page.policy[2], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(page.policy[0]->Get() + page.policy[1]->Get(), 0);
  EXPECT_EQ(page.policy[2]->Get(), 1);
  std::string errors;
  ASSERT_TRUE(page.save(errors));
  EXPECT_EQ(get(r.get(), "wlan0_AP_ACCESSMODE"), "allow");
  QTest::mouseClick(page.policy[1], Qt::LeftButton, {}, QPoint(6, 10));
  ASSERT_TRUE(page.save(errors));
  EXPECT_EQ(get(r.get(), "wlan0_AP_ACCESSMODE"), "deny");
}

TEST(AclPage, AddChecksTheTextAndDuplicatesInEitherCase) {
  prompts p;
  auto r = radio_of("AP_BRIDGE");
  e_config_basic_acl page(nullptr, r.get(), "acl", "wlan0");
  page.load();
  add(page, "02:5e:a7:00:0a:bc");
  EXPECT_EQ(page.list_texts(), std::vector<std::string>{"02:5e:a7:00:0a:bc"});
  // The comparison ignores case, but the list keeps each address as it was typed.
  add(page, "02:5E:A7:00:0A:BC");
  ASSERT_EQ(p.shown.size(), 1u);
  EXPECT_NE(p.shown[0].find(">The entry already exists<"), std::string::npos) << p.shown[0];
  EXPECT_EQ(page.list_texts().size(), 1u);
  for (const char* bad : {"02:5e:a7:00:0a:b", "02-5e-a7-00-0a-bc", "", "zz:5e:a7:00:0a:bc"}) {
    add(page, bad);
    EXPECT_EQ(page.list_texts().size(), 1u) << bad;
  }
  // Malformed text is refused without a prompt, so the count still holds just the one for the
  // duplicate.
  EXPECT_EQ(p.shown.size(), 1u);
  add(page, "0A:00:00:00:00:01");
  EXPECT_EQ(page.list_texts(), (std::vector<std::string>{"02:5e:a7:00:0a:bc", "0A:00:00:00:00:01"}));
  EXPECT_EQ(page.mac->text().toStdString(), "0A:00:00:00:00:01");  // the field keeps its text
  page.mac->setText("");
  page.resize(500, 400);
  shot(page, "acl_two_rows");
}

TEST(AclPage, ThreeRowsSavedOverFiveAndAnEmptyList) {
  auto r = radio_of("AP_BRIDGE");
  store_rows(r.get(), {"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:04",
                       "00:00:00:00:00:05"});
  e_config_basic_acl page(nullptr, r.get(), "acl", "wlan0");
  page.load();
  page.load();  // twice: the list once
  EXPECT_EQ(page.list_texts().size(), 5u);
  EXPECT_EQ(page.next_row_key(), "wlan0_acl_5");
  page.list->SetCursor(0);
  page.remove_selected->click();
  // Rows have moved up after the first removal, so index 3 is now the address ending in 05. Three
  // old rows stay and one is added: four are saved over five.
  page.list->SetCursor(3);
  page.remove_selected->click();
  add(page, "00:00:00:00:00:0A");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  // The saved rows are renumbered from 0, and the fifth stored row must be gone, or five would be
  // read back.
  EXPECT_EQ(stored_rows(r.get()),
            (std::vector<std::string>{"00:00:00:00:00:02", "00:00:00:00:00:03", "00:00:00:00:00:04", "00:00:00:00:00:0A"}));
  page.remove_all->click();
  EXPECT_TRUE(page.list_texts().empty());
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "wlan0_acl"), 4);  // the store is untouched until save
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "wlan0_acl"), 0);
  EXPECT_EQ(page.next_row_key(), "wlan0_acl_0");
}

TEST(AclPage, ARefusedRowStopsTheSaveWithTheStoresText) {
  auto r = radio_of("AP_BRIDGE");
  e_config_basic_acl page(nullptr, r.get(), "acl", "wlan0");
  page.load();
  // Adding to the list directly passes by the checks of the Add button, so the bad text gets as
  // far as the store.
  page.list->Add(std::string("00:00:00:00:00:01"));
  page.list->Add(std::string("not-a-mac"));
  page.list->Add(std::string("00:00:00:00:00:03"));
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_EQ(errors, "wlan0_acl_1_mac --> not-a-mac: failed validation");
  EXPECT_EQ(stored_rows(r.get()).front(), "00:00:00:00:00:01");
  // Row 0 is already stored when row 1 is refused. The bound allows for row 1 having been created
  // without its value; a third row would mean that the save went on.
  EXPECT_LE(r->config.rows(CFG_DB_ACTIVE, "wlan0_acl"), 2);

  auto none = radio_without_active();
  e_config_basic_acl bare(nullptr, none.get(), "acl", "wlan0");
  bare.load();
  EXPECT_EQ(bare.policy[0]->Get(), 1);
  EXPECT_TRUE(bare.list_texts().empty());
  EXPECT_EQ(bare.next_row_key(), "wlan0_acl_0");
  EXPECT_FALSE(bare.save(errors));
}
