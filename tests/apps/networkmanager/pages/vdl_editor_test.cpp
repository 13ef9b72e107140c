// The direct-link editor: a fresh dialog, the exact map of an empty load, the shared rate rules,
// unknown key types and modes, Cancel and the close box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "controls/eoption.h"
#include "controls/estatusbar.h"
#include "pages/frm_diag_vdl_editor.h"
#include "pages_fixture.h"

using namespace pages_test;
using vdl = frm_diag_vdl_editor;
using map_t = std::map<std::string, std::string>;

// Checks the state the constructor leaves before any load, then what save makes of an empty map.
// The result is compared as a whole map, so a key that save adds or drops fails the test just as a
// wrong value does.
TEST(VdlEditor, AFreshDialogAndTheMapOfAnEmptyLoad) {
  vdl d;
  EXPECT_EQ(d.windowTitle().toStdString(), "Link Editor");
  EXPECT_EQ(d.panels.standard_dynamic->Get(), 1);
  EXPECT_EQ(d.panels.ht_dynamic->Get(), 1);
  EXPECT_EQ(d.rate_ht->Get(), 1);
  EXPECT_EQ(d.enabled->Get(), 1);
  // A sum of 0 means that neither key size is ticked, which is why the map expected below holds an
  // empty "keytype" rather than a default one.
  EXPECT_EQ(d.ccmp128->Get() + d.ccmp256->Get(), 0);
  for (auto* o : d.panels.bridge_devices) EXPECT_EQ(o->Get(), 0);
  // The dialog has not been shown, so isVisible() would be false for every child; isVisibleTo asks
  // whether the control would appear if the dialog were open.
  EXPECT_FALSE(d.panels.dual_group->isVisibleTo(&d));
  EXPECT_FALSE(d.panels.force40mhz->isVisibleTo(&d));
  d.load({}, false, false);
  // There is no "bridgedev" entry here: with no bridge ticked, save leaves the key out instead of
  // writing it empty.
  const map_t expected = {{"batchacks", "false"},        {"keytype", ""},          {"psk", ""},
                          {"rates", ""},                 {"enabled", "true"},      {"ht", "true"},
                          {"htrates", ""},               {"force40mhz", "false"},  {"throttlemode", "0"},
                          {"linkthresholdmode", "0"},    {"timeout", ""},          {"linkupsignalthreshold", ""},
                          {"linkuppacketcount", ""},     {"linkdownsignalthreshold", ""},
                          {"linkdownpacketcount", ""},   {"linkmaxpacketlost", ""}, {"inthrottletarget", ""},
                          {"inthrottleceiling", ""},     {"outthrottletarget", ""}, {"outthrottleceiling", ""}};
  EXPECT_EQ(d.save(), expected);
}

// Each row loads a small map into a new dialog and checks only the keys named in its "out"; the
// other keys that save returns are not looked at.
TEST(VdlEditor, LoadAndSaveEdgeCases) {
  struct row {
    map_t in;
    // Passed as the second and third arguments of load. Without mimo the HT rates are dropped
    // ("12" is saved as ""), with it they are kept and sorted ("12 7" becomes "7 12"). Without
    // wide, "force40mhz" is saved as "false" even when "true" was loaded.
    bool mimo, wide;
    map_t out;
  } rows[] = {
      {{{"rates", "540 10 550"}}, false, false, {{"rates", "10 550 540"}}},
      {{{"rates", "55"}}, false, false, {{"rates", ""}}},
      {{{"htrates", "12"}}, false, false, {{"htrates", ""}}},
      {{{"htrates", "12 7"}}, true, false, {{"htrates", "7 12"}}},
      {{{"force40mhz", "true"}}, false, false, {{"force40mhz", "false"}}},
      {{{"force40mhz", "true"}}, false, true, {{"force40mhz", "true"}}},
      {{{"keytype", "cCmP"}}, false, false, {{"keytype", "CCMP"}}},
      {{{"keytype", "CCMP256"}}, false, false, {{"keytype", "CCMP256"}}},
      {{{"keytype", "__MAGIC_NULL__"}}, false, false, {{"keytype", "CCMP"}}},
      {{{"bridgedev", ""}}, false, false, {{"bridgedev", "<none>"}}},
      {{{"bridgedev", "br2"}}, false, false, {{"bridgedev", "br2"}}},
      {{{"bridgedev", "BR0"}}, false, false, {{"bridgedev", "<none>"}}},
      {{{"ht", ""}}, false, false, {{"ht", "false"}}},
      {{{"throttlemode", "9"}, {"linkthresholdmode", "1"}}, false, false, {{"throttlemode", "0"}, {"linkthresholdmode", "1"}}},
      {{{"psk", "plain pass"}, {"timeout", "77"}, {"enabled", "FALSE"}}, false, false,
       {{"psk", "plain pass"}, {"timeout", "77"}, {"enabled", "false"}}},
  };
  for (const row& r : rows) {
    // A std::map is ordered by key, so the trace names the alphabetically first key of the row:
    // the passphrase row is reported as "enabled=FALSE".
    SCOPED_TRACE(r.in.begin()->first + "=" + r.in.begin()->second);
    vdl d;
    d.load(r.in, r.mimo, r.wide);
    const auto m = d.save();
    for (const auto& [k, v] : r.out) EXPECT_EQ(m.count(k) ? m.at(k) : "<none>", v) << k;
  }
  // "None" selected by the empty text is ticked, yet leaves the key out.
  vdl d;
  d.load({{"bridgedev", ""}}, false, false);
  EXPECT_EQ(d.panels.bridge_devices[0]->Get(), 1);
}

// Drives the tick boxes with real clicks, as their rules live in the click handling; the order
// matters because each step starts from the ticks left by the one before.
TEST(VdlEditor, ClicksKeepOneChoiceAndTheDynamicRules) {
  vdl d;
  // Both flags are on, since without the first one save would return empty "htrates" whatever is
  // clicked below.
  d.load({}, true, true);
  d.show();
  d.tabs->setCurrentIndex(1);
  QTest::mouseClick(d.panels.standard_dynamic, Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.panels.standard_dynamic->Get(), 1);  // a ticked "Dynamic" with no rate stays ticked
  // Ticking a rate unticks "Dynamic"; the second click on the same rate leaves no rate ticked, and
  // "Dynamic" comes back by itself.
  QTest::mouseClick(d.panels.standard_rates[2], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.panels.standard_dynamic->Get(), 0);
  QTest::mouseClick(d.panels.standard_rates[2], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.panels.standard_dynamic->Get(), 1);
  // The position in ht_rates is the number that is saved: box 12 gives "12".
  QTest::mouseClick(d.panels.ht_rates[12], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.save().at("htrates"), "12");
  QTest::mouseClick(d.panels.ht_dynamic, Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.save().at("htrates"), "");
  // A second click on the ticked bridge does not untick it. Position 0 is "None", so position 2 is
  // br1.
  QTest::mouseClick(d.panels.bridge_devices[2], Qt::LeftButton, {}, QPoint(6, 10));
  QTest::mouseClick(d.panels.bridge_devices[2], Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.save().at("bridgedev"), "br1");
  d.grab().save("/tmp/nm_pages/vdl_editor_advanced.png");
  d.tabs->setCurrentIndex(0);
  // The key sizes follow the same rule: clicking the chosen one again keeps it.
  QTest::mouseClick(d.ccmp256, Qt::LeftButton, {}, QPoint(6, 10));
  QTest::mouseClick(d.ccmp256, Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.save().at("keytype"), "CCMP256");
  QTest::mouseClick(d.rate_standard, Qt::LeftButton, {}, QPoint(6, 10));
  EXPECT_EQ(d.save().at("ht"), "false");
  d.grab().save("/tmp/nm_pages/vdl_editor_basic.png");
  d.ok->click();
  EXPECT_FALSE(d.cancelled);
  EXPECT_FALSE(d.isVisible());
}

// The button, the close box and Escape must all end the dialog as cancelled, so that a caller can
// rely on the one flag.
TEST(VdlEditor, CancelAndTheCloseBox) {
  for (int way = 0; way < 3; ++way) {
    vdl d;
    d.load({}, false, false);
    d.show();
    if (way == 0) d.cancel->click();
    else if (way == 1) d.close();
    else QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.cancelled) << way;
    EXPECT_FALSE(d.isVisible());
  }
}

// A passphrase of 8-bit bytes goes back as it came; an edit that keeps a character standing for
// one of them keeps the dialog open with the reason, and a retyped one is taken as typed.
TEST(VdlEditor, APassphraseKeepsItsBytesAndAnUnshownEditIsRefused) {
  // Bytes such as 0xfc followed by "n" are not valid UTF-8, so the text field cannot show them as
  // they are. A hex escape in C++ runs on through every hex digit, so the letter after each one
  // here must not be a hex digit.
  const std::string bytes = "Gr\xfcn\xe4Ko-\x80\xff-12";
  vdl d;
  d.load({{"psk", bytes}}, false, false);
  d.show();
  EXPECT_EQ(d.save().at("psk"), bytes);
  // Appending to the shown text keeps the characters that stand for the unshown bytes, so the
  // original bytes can no longer be told from what was typed and OK is refused.
  d.psk->setText(d.psk->text() + "x");
  d.ok->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.status->label.GetText().toStdString(),
            "Status: ERROR: Passphrase is invalid: it holds bytes the field cannot show; retype it whole.");
  // Here the whole text is new, and 0xc3 0xbc is the valid UTF-8 form of one letter, so it is
  // taken and saved as the same bytes.
  d.psk->setText(QString::fromUtf8("Gr\xc3\xbcn-Ako-12"));
  d.ok->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(d.cancelled);
  EXPECT_EQ(d.save().at("psk"), "Gr\xc3\xbcn-Ako-12");
}
