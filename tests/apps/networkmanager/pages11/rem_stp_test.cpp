// The spanning-tree page: the daemon list, the bridge modes a daemon change writes, the timers in
// order and the layout.
#include <gtest/gtest.h>

#include <QComboBox>

#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "pages/e_config_advanced_rem_stp.h"
#include "pages11_fixture.h"

using namespace pages_test;

namespace {

// Index i names the same timer in both arrays, so the two must be reordered together. The page's
// own timers follow this order as well: timers[0] is STP_MAXAGE, timers[1] STP_FORWARDDELAY,
// timers[2] STP_HELLO.
const char* const timer_keys[] = {"STP_MAXAGE", "STP_FORWARDDELAY", "STP_HELLO", "STP_HOLDCOUNT", "STP_AGEING", "STP_MAXHOPS"};
const char* const timer_defaults[] = {"10", "6", "2", "6", "300", "20"};
const char* const bridges[] = {"br0_STP_MODE", "br1_STP_MODE", "br2_STP_MODE"};

}  // namespace

TEST(RemStpPage, DaemonChangeWritesTheBridgeModes) {
  // A changed daemon overwrites all three bridge modes, whatever they were: the STP daemon writes
  // stp, both the RSTP and the MSTP daemon write rstp. So bridge to MSTP Daemon turns stp, rstp,
  // mstp into rstp three times. An unchanged daemon leaves even mixed modes alone.
  struct row {
    const char* stored;
    const char* chosen;
    std::array<const char*, 3> before;
    std::array<const char*, 3> after;
  } rows[] = {
      {"mstpd", "STP Daemon", {"rstp", "stp", "mstp"}, {"stp", "stp", "stp"}},
      {"bridge", "MSTP Daemon", {"stp", "rstp", "mstp"}, {"rstp", "rstp", "rstp"}},
      {"rstpd", "MSTP Daemon", {"stp", "mstp", "rstp"}, {"rstp", "rstp", "rstp"}},
      {"bridge", "RSTP Daemon", {"stp", "stp", "stp"}, {"rstp", "rstp", "rstp"}},
      {"rstpd", "RSTP Daemon", {"stp", "mstp", "stp"}, {"stp", "mstp", "stp"}},    // unchanged daemon
      {"mstpd", "MSTP Daemon", {"mstp", "stp", "mstp"}, {"mstp", "stp", "mstp"}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.stored) + " -> " + c.chosen);
    auto r = radio_of("AP_MASQ");
    put(r.get(), "STP_DAEMON", c.stored);
    for (int i = 0; i < 3; ++i) put(r.get(), bridges[i], c.before[static_cast<size_t>(i)]);
    e_config_advanced_rem_stp page(nullptr, r.get(), "advanced_rem_stp");
    page.load();
    page.daemon->setCurrentIndex(page.daemon->findText(c.chosen));
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get(r.get(), bridges[i]), c.after[static_cast<size_t>(i)]) << bridges[i];
    // The timers were only loaded, not edited, so saving must write back the same defaults.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(get(r.get(), timer_keys[i]), timer_defaults[i]);
  }
}

TEST(RemStpPage, UnknownDaemonKeepsTheSelection) {
  // The match on the stored daemon is case-sensitive: RSTPD names no entry, so load() leaves the
  // selection the page was built with.
  auto t = radio_of_texts({{"STP_DAEMON", "RSTPD"}, {"br0_STP_MODE", "mstp"}, {"br1_STP_MODE", "rstp"}},
                          {"br2_STP_MODE", "STP_MAXAGE", "STP_FORWARDDELAY", "STP_HELLO", "STP_HOLDCOUNT",
                           "STP_AGEING", "STP_MAXHOPS"});
  e_config_advanced_rem_stp page(nullptr, t.get(), "advanced_rem_stp");
  EXPECT_EQ(page.daemon->currentText(), "MSTP Daemon");
  page.load();
  EXPECT_EQ(page.daemon->currentText(), "MSTP Daemon");
  EXPECT_EQ(page.timers[0].edit->text().toStdString(), "");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  // The selected MSTP Daemon differs from the stored RSTPD, which counts as a change: mstpd is
  // written and br0 loses its mstp for rstp.
  EXPECT_EQ(get(t.get(), "STP_DAEMON"), "mstpd");
  EXPECT_EQ(get(t.get(), "br0_STP_MODE"), "rstp");
  EXPECT_EQ(get(t.get(), "br1_STP_MODE"), "rstp");
  EXPECT_EQ(get(t.get(), "br2_STP_MODE"), "rstp");
  // A selection made before stays when the stored daemon is unknown.
  page.daemon->setCurrentIndex(0);
  page.load();
  EXPECT_EQ(page.daemon->currentText(), "MSTP Daemon");  // "mstpd" now stored: recognised
  put(t.get(), "STP_DAEMON", "other");
  // Entry 1 is the RSTP Daemon. It differs from the selection a fresh page starts with, so this
  // also shows that load() does not reset to that one.
  page.daemon->setCurrentIndex(1);
  page.load();
  EXPECT_EQ(page.daemon->currentText(), "RSTP Daemon");
}

TEST(RemStpPage, TimersRefusedInOrderAndNoActive) {
  auto r = radio_of("STA_BRIDGE");
  e_config_advanced_rem_stp page(nullptr, r.get(), "advanced_rem_stp");
  page.load();
  page.daemon->setCurrentIndex(0);
  page.timers[1].edit->setText("31");
  // 3 is a valid hello time, as the second save shows. It is missing from the store below only
  // because the save stops at the refused forward delay before it.
  page.timers[2].edit->setText("3");
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_EQ(errors, "STP_FORWARDDELAY --> 31: failed validation");
  // The daemon and the bridge modes are written ahead of the timers and are not rolled back when a
  // timer is refused.
  EXPECT_EQ(get(r.get(), "STP_DAEMON"), "bridge");
  EXPECT_EQ(get(r.get(), "br0_STP_MODE"), "stp");
  EXPECT_EQ(get(r.get(), "STP_HELLO"), "2");  // after the refusal: untouched
  page.timers[0].edit->setText("");
  page.timers[1].edit->setText("5");
  errors.clear();
  ASSERT_TRUE(page.save(errors)) << errors;  // the store takes an empty number
  EXPECT_EQ(get(r.get(), "STP_MAXAGE"), "");

  auto none = radio_without_active();
  cfgdb_last_error();
  e_config_advanced_rem_stp bare(nullptr, none.get(), "advanced_rem_stp");
  bare.load();
  EXPECT_EQ(bare.daemon->currentText(), "MSTP Daemon");
  // With no active configuration the timers show MAGIC_NULL, while the daemon list keeps its
  // initial entry. The save then fails with MAGIC_NULL as its whole message.
  for (const auto& t : bare.timers) EXPECT_EQ(t.edit->text().toStdString(), MAGIC_NULL);
  std::string e2;
  EXPECT_FALSE(bare.save(e2));
  EXPECT_EQ(e2, MAGIC_NULL);
}

TEST(RemStpPage, LayoutAndScreenshot) {
  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_stp page(nullptr, r.get(), "advanced_rem_stp");
  // The daemon caption and the daemon list set the widths of both columns. Values start at W + 15,
  // which is the margin of 10, the caption and a gap of 5.
  const int W = Upp::static_text_width(*page.daemon_caption, -1, 0);
  const int D = Upp::droplist_width(*page.daemon, -1, 0);
  EXPECT_EQ(page.daemon_caption->geometry(), QRect(10, 10, W, 25));
  EXPECT_EQ(page.daemon->geometry(), QRect(W + 15, 10, D, 25));
  // Rows are 25 high with a gap of 5, so the last timer (k = 5) sits at 40 + 150 = 190 and ends at
  // 215, inside the 230 of the screenshot.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(page.timers[static_cast<size_t>(k)].caption->geometry(), QRect(10, 40 + 30 * k, W, 25));
    EXPECT_EQ(page.timers[static_cast<size_t>(k)].edit->geometry(), QRect(W + 15, 40 + 30 * k, D, 25));
  }
  page.load();
  shot(page, "rem_stp", QSize(W + D + 30, 230));
}
