// The antenna mode and rate type pages: load decisions, clickable labels, what save writes.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_basic_antennas.h"
#include "pages_fixture.h"

using namespace pages_test;

// Checks two pages that each offer a pair of exclusive options: what load ticks for the stored
// values, how clicks on options and labels move the tick, and what save writes back. The save goes
// by the ticks and not by the values that were loaded, so unusual stored values come back in a
// standard form. On a radio without an active configuration load still ticks a default, but the
// save fails.
TEST(AntennaPage, LoadDecisionsAndWhatSaveWrites) {
  struct row {
    const char* rx;
    const char* tx;
    // Dual needs both antennas at 0; a single 0, as in 0/1 or 1/0, counts as single.
    bool dual;
  } rows[] = {{"0", "0", true}, {"0", "1", false}, {"1", "0", false}, {"2", "2", false}, {"1", "1", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.rx) + "/" + r.tx);
    auto radio = radio_of("AP_BRIDGE", "K63An-mm");
    put(radio.get(), "wlan0_dot11CurrentRxAntenna", r.rx);
    put(radio.get(), "wlan0_dot11CurrentTxAntenna", r.tx);
    e_config_basic_antennas page(nullptr, radio.get(), "antennas", "wlan0");
    // A fresh page already has single ticked, so dual is ticked first to prove that load itself
    // sets single.
    page.dual_handler();
    page.load();
    EXPECT_EQ(page.dual->Get(), r.dual ? 1 : 0);
    EXPECT_EQ(page.single->Get(), r.dual ? 0 : 1);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    // Both keys get the same value: 0/1 and 2/2 are each written back as 1/1.
    EXPECT_EQ(get(radio.get(), "wlan0_dot11CurrentRxAntenna"), r.dual ? "0" : "1");
    EXPECT_EQ(get(radio.get(), "wlan0_dot11CurrentTxAntenna"), r.dual ? "0" : "1");
  }
  auto none = radio_without_active();
  e_config_basic_antennas page(nullptr, none.get(), "antennas", "wlan0");
  page.dual_handler();
  page.load();
  EXPECT_EQ(page.single->Get(), 1);
  std::string errors;
  EXPECT_FALSE(page.save(errors));
}

TEST(AntennaPage, FreshPageAndClickableLabels) {
  auto radio = radio_of("AP_BRIDGE", "K63An-mm");
  e_config_basic_antennas page(nullptr, radio.get(), "antennas", "wlan0");
  // The constructor alone ticks single, before any load.
  EXPECT_EQ(page.single->Get(), 1);
  EXPECT_EQ(page.dual->Get(), 0);
  EXPECT_EQ(page.name, "antennas");
  EXPECT_EQ(page.device, "wlan0");
  page.resize(400, 200);
  page.show();
  QTest::mouseClick(page.dual_label.get(), Qt::LeftButton);
  EXPECT_EQ(page.dual->Get(), 1);
  EXPECT_EQ(page.single->Get(), 0);
  QTest::mouseClick(page.dual.get(), Qt::LeftButton, {}, QPoint(6, 12));  // the ticked one stays
  EXPECT_EQ(page.dual->Get(), 1);
  QTest::mouseClick(page.single.get(), Qt::LeftButton, {}, QPoint(6, 12));
  EXPECT_EQ(page.single->Get(), 1);
  EXPECT_EQ(page.dual->Get(), 0);
  shot(page, "antennas_after_clicks");
}

TEST(RateTypePage, LoadDecisionsLabelsAndEverySaveWrites) {
  auto radio = radio_of("AP_BRIDGE");
  e_config_basic_rate_type page(nullptr, radio.get(), "rate_type", "wlan0");
  EXPECT_EQ(page.ht->Get(), 1);
  // The "false" row comes last and leaves standard ticked, so the first click below really has to
  // move the tick.
  const std::pair<const char*, bool> rows[] = {{"true", true}, {"false", false}};
  for (const auto& [stored, ht] : rows) {
    put(radio.get(), "wlan0_ht_enabled", stored);
    page.load();
    EXPECT_EQ(page.ht->Get(), ht ? 1 : 0) << stored;
    EXPECT_EQ(page.standard->Get(), ht ? 0 : 1) << stored;
  }
  page.resize(400, 200);
  page.show();
  // The note beside an option acts like its label: a click on either ticks that option and clears
  // the other.
  QTest::mouseClick(page.ht_note.get(), Qt::LeftButton);
  EXPECT_EQ(page.ht->Get(), 1);
  QTest::mouseClick(page.standard_note.get(), Qt::LeftButton);
  EXPECT_EQ(page.standard->Get(), 1);
  EXPECT_EQ(page.ht->Get(), 0);
  QTest::mouseClick(page.ht_label.get(), Qt::LeftButton);
  EXPECT_EQ(page.ht->Get(), 1);
  // This last click leaves standard ticked, which is why the save stores "false".
  QTest::mouseClick(page.standard_label.get(), Qt::LeftButton);
  std::string errors;
  ASSERT_TRUE(page.save(errors));
  EXPECT_EQ(get(radio.get(), "wlan0_ht_enabled"), "false");
  // Every save writes the key, also unchanged: a refusal shows it.
  auto none = radio_without_active();
  e_config_basic_rate_type bare(nullptr, none.get(), "rate_type", "wlan0");
  bare.load();
  EXPECT_EQ(bare.standard->Get(), 1);  // the null marker loads as standard
  EXPECT_FALSE(bare.save(errors));
}
