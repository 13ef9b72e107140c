// "Global Network Settings": rows and texts by model, the channel list, the MCS rates, the SSID limit.
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../nm_test_util.h"
#include "dialogs/frm_global_editor.h"
#include "nm_dialog_test_util.h"

using namespace nm_dialog_test;

namespace {

// Drives the global network editor and checks what it shows and what it returns. setup() takes
// model, SSID, channel key and width as text; the editor then fills its width rows from the
// model's hardware profile and its channel list from the sub-model and width. OK writes ssid,
// channel and channel_width, while the other endings leave the given values. Tests that need a
// profile or sub-model that setup() would not produce set model_record and hw_profile themselves
// and call fill_rows() or fill_channels() directly.
std::string text_of(Upp::eStaticText* t) { return t->GetText().toStdString(); }
// Formatted cells read back with a leading byte 1 before the markup; plain ones such as "20 MHz"
// have no such byte.
std::string rich(const char* qtf) { return std::string("\x01") + qtf; }

// Reads the keys stored with the items, not the shown text: the channel shown as "4 (907 MHz)"
// carries the key "2427".
std::vector<std::string> channel_keys(frm_global_editor& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.channel_list.count(); ++i) out.push_back(d.channel_list.itemData(i).toString().toStdString());
  return out;
}

// Empty when no channel is selected, which is index -1.
std::string selected_key(frm_global_editor& d) {
  const int i = d.channel_list.currentIndex();
  return i < 0 ? std::string() : d.channel_list.itemData(i).toString().toStdString();
}

// The 34 choices come in blocks from which the list is filled: 0 to 3 around 900 MHz, 4 and 5 at
// 4.9 GHz, 6 to 22 from 5745 and 23 to 33 from 2412, so 4 + 2 + 17 + 11. The key "2427" occurs in
// the first and the last block, so a key identifies a channel only together with its block.
TEST(GlobalEditor, ChannelChoicesInTheirOrder) {
  frm_global_editor d;
  EXPECT_EQ(d.windowTitle(), "Global Network Settings");
  EXPECT_TRUE(d.cancelled);
  ASSERT_EQ(d.channel_choices.size(), 34u);
  EXPECT_EQ(d.channel_choices[0].frequency_key, "2427");
  EXPECT_EQ(d.channel_choices[0].display_text, "4 (907 MHz)");
  EXPECT_EQ(d.channel_choices[3].display_text, "7 (922 MHz)");
  EXPECT_EQ(d.channel_choices[4].display_text, "192 (4960 MHz)");
  EXPECT_EQ(d.channel_choices[5].display_text, "196 (4980 MHz)");
  EXPECT_EQ(d.channel_choices[6].frequency_key, "5745");
  EXPECT_EQ(d.channel_choices[6].display_text, "149 (5745 MHz)");
  EXPECT_EQ(d.channel_choices[22].display_text, "165 (5825 MHz)");
  EXPECT_EQ(d.channel_choices[23].display_text, "1 (2412 MHz)");
  EXPECT_EQ(d.channel_choices[33].frequency_key, "2462");
  ASSERT_EQ(d.width_rows.size(), 4u);
  for (const width_row_t& r : d.width_rows) EXPECT_TRUE(r.width_text.empty());
}

TEST(GlobalEditor, RowsTextsAndChannelsBySubModel) {
  frm_global_editor n;
  n.setup("k63an", "net", "2437", "20");
  EXPECT_EQ(n.model_record.model_sub, "n");
  // isVisibleTo() answers for a dialog that is not shown yet, where isVisible() would be false for
  // each row.
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(n.panel_rows[static_cast<size_t>(r)].isVisibleTo(&n)) << r;
  const char* const widths[4] = {"5", "10", "20", "40"};
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(n.width_rows[r].width_text, widths[r]);
    EXPECT_EQ(text_of(n.width_rows[r].label), std::string(widths[r]) + " MHz");
  }
  const auto [r20, r40] = frm_global_editor::max_rates(n.hw_profile);
  if (r20 == 144.4 && r40 == 300) {
    EXPECT_EQ(text_of(n.width_rows[0].rate), rich("[1[= 0.25 to 36.1 Mbps]"));
    EXPECT_EQ(text_of(n.width_rows[1].rate), rich("[1[= 0.5 to 72.2 Mbps]"));
    EXPECT_EQ(text_of(n.width_rows[2].rate), rich("[1[= 1 to 144.4 Mbps]"));
    EXPECT_EQ(text_of(n.width_rows[3].rate), rich("[1[= 1 to 300 Mbps]"));
  }
  EXPECT_EQ(text_of(n.width_rows[0].compatibility), rich("[1[= Proprietary]"));
  EXPECT_EQ(text_of(n.width_rows[2].compatibility), rich("[1[= 802.11bgn]"));
  EXPECT_NE(text_of(n.width_rows[2].use).find("Recommended for most applications."), std::string::npos);
  EXPECT_NE(text_of(n.width_rows[3].use).find("Only supports WPA2"), std::string::npos);
  EXPECT_EQ(n.width_options[2].Get(), 1);
  EXPECT_EQ(channel_keys(n), (std::vector<std::string>{"2412", "2417", "2422", "2427", "2432", "2437", "2442", "2447",
                                                      "2452", "2457", "2462"}));
  EXPECT_EQ(selected_key(n), "2437");
  EXPECT_EQ(n.channel_list.itemText(0), "1 (2412 MHz)");
  screenshot(n, "nm_dialog_global_n.png");

  frm_global_editor a;
  a.setup("k63aa-lp", "net", "5850", "40");
  EXPECT_EQ(text_of(a.width_rows[3].compatibility), rich("[1[= 802.11an]"));
  // rfind() from position 0 makes this a starts-with test; the upper rate depends on the profile.
  EXPECT_EQ(text_of(a.width_rows[0].rate).rfind(std::string("\x01[1[= 1.5 to "), 0), 0u);
  EXPECT_EQ(channel_keys(a).size(), 17u);
  EXPECT_EQ(channel_keys(a).front(), "5745");
  EXPECT_EQ(selected_key(a), "");  // 5850 is no channel of the list
  EXPECT_EQ(a.width_options[3].Get(), 1);

  // "p": one row, the only option; the window is three rows shorter.
  frm_global_editor p;
  p.setup("k63ap", "net", "4960", "20");
  EXPECT_TRUE(p.panel_rows[0].isVisibleTo(&p));
  for (size_t r = 1; r < 4; ++r) EXPECT_FALSE(p.panel_rows[r].isVisibleTo(&p)) << r;
  // The profile offers 20 MHz alone, and offered widths fill the rows from the top, so 20 stands
  // in row 0 here and not in row 2.
  EXPECT_EQ(p.width_rows[0].width_text, "20");
  EXPECT_EQ(text_of(p.width_rows[0].use), rich("[1[= This is the only option for this network type]"));
  EXPECT_EQ(p.height(), n.height() - 3 * n.panel_rows[0].height());
  EXPECT_EQ(p.minimumHeight(), p.height());
  // QRect::bottom() is the last pixel inside the row, hence the + 1: the channel panel moves up to
  // sit directly below the one row left.
  EXPECT_EQ(p.panel_channel.y(), p.panel_rows[0].geometry().bottom() + 1);
  EXPECT_EQ(channel_keys(p), (std::vector<std::string>{"4960", "4980"}));
  EXPECT_EQ(selected_key(p), "4960");
  screenshot(p, "nm_dialog_global_p.png");

  // "d": widths 5, 10, 20; a width of 40 matches no row and comes back unchanged.
  frm_global_editor d;
  d.setup("k63ad", "net", "2427", "40");
  EXPECT_FALSE(d.panel_rows[3].isVisibleTo(&d));
  for (const auto& o : d.width_options) EXPECT_EQ(o.Get(), 0);
  EXPECT_EQ(text_of(d.width_rows[2].use), rich("[1[= Wide bandwidth for maximum data rates in low interference environments.]"));
  run_modal(d, [&] { QTest::mouseClick(&d.btn_ok, Qt::LeftButton); });
  EXPECT_FALSE(d.cancelled);
  EXPECT_EQ(d.channel_width, "40");
  EXPECT_EQ(d.channel, "2427");
}

// Rows shown and every cell by model: the rates from each profile's highest MCS flag.
TEST(GlobalEditor, CellsByModelAndProfile) {
  const std::string na = rich("[1[= N/A]");
  // The four lists run in row order and are as long as the number of rows the model shows.
  struct row {
    const char* model;
    std::vector<std::string> widths;
    std::vector<std::string> rates;
    std::vector<std::string> compatibility;
    std::vector<std::string> uses;
  };
  const std::string prop = rich("[1[= Proprietary]"), bgn = rich("[1[= 802.11bgn]"), an = rich("[1[= 802.11an]");
  const std::string t_low = rich("[1[= Lowest bandwidth for enhanced transmission reliability in high interference "
                                 "environments.& [* No WiFi Access]]");
  const std::string t_mid_nowifi =
      rich("[1[= Midrange bandwidth for higher speed but lower interference environments.&[* No WiFi Access]]");
  const std::string t_rec = rich("[1[= [* Recommended for most applications.]&Balanced bandwidth and high date rate "
                                 "requirements. Supports all WiFi client and security configurations.]");
  const std::string t_wpa2 = rich("[1[= Wide bandwidth for maximum data rates. Limited outdoor use.&[* Only supports "
                                  "WPA2 (802.11i) PSK/Enterprise security.]]");
  // The upper rate at 20 MHz is the profile's maximum; 10 MHz shows half of it and 5 MHz a
  // quarter. K63An-mm has 144.4, so 72.2 and 36.1; k63an has 72.2, so 36.1 and 18.05, shown as
  // 18.1. The lower rate at 20 MHz is 6 for k63aa-lp and 1 for the others, and it is scaled down
  // the same way.
  const row rows[] = {
      {"K63An-mm", {"5", "10", "20", "40"},
       {rich("[1[= 0.25 to 36.1 Mbps]"), rich("[1[= 0.5 to 72.2 Mbps]"), rich("[1[= 1 to 144.4 Mbps]"), rich("[1[= 1 to 300 Mbps]")},
       {prop, prop, bgn, bgn}, {t_low, t_mid_nowifi, t_rec, t_wpa2}},
      {"k63an", {"5", "10", "20", "40"},
       {rich("[1[= 0.25 to 18.1 Mbps]"), rich("[1[= 0.5 to 36.1 Mbps]"), rich("[1[= 1 to 72.2 Mbps]"), rich("[1[= 1 to 150 Mbps]")},
       {prop, prop, bgn, bgn}, {t_low, t_mid_nowifi, t_rec, t_wpa2}},
      {"k63aa-lp", {"5", "10", "20", "40"},
       {rich("[1[= 1.5 to 36.1 Mbps]"), rich("[1[= 3 to 72.2 Mbps]"), rich("[1[= 6 to 144.4 Mbps]"), rich("[1[= 6 to 300 Mbps]")},
       {prop, prop, an, an}, {t_low, t_mid_nowifi, t_rec, t_wpa2}},
      {"k63ad", {"5", "10", "20"},
       {rich("[1[= 0.25 to 18.1 Mbps]"), rich("[1[= 0.5 to 36.1 Mbps]"), rich("[1[= 1 to 72.2 Mbps]")},
       {prop, prop, prop},
       {rich("[1[= Narrow bandwidth for enhanced transmission reliability in high interference environments.]"),
        rich("[1[= Midrange bandwidth for higher speed but lower interference environments.]"),
        rich("[1[= Wide bandwidth for maximum data rates in low interference environments.]")}},
      {"k63ap", {"20"}, {rich("[1[= 1 to 72.2 Mbps]")}, {prop}, {rich("[1[= This is the only option for this network type]")}},
  };
  for (const row& r : rows) {
    frm_global_editor d;
    d.setup(r.model, "net", "", "");
    for (size_t i = 0; i < 4; ++i) {
      const bool used = i < r.widths.size();
      EXPECT_EQ(d.panel_rows[i].isVisibleTo(&d), used) << r.model << " " << i;
      if (!used) {
        EXPECT_TRUE(d.width_rows[i].width_text.empty()) << r.model << " " << i;
        // A hidden row has no entry in the expected lists, so reading on would run past their
        // ends.
        continue;
      }
      EXPECT_EQ(d.width_rows[i].width_text, r.widths[i]) << r.model;
      EXPECT_EQ(text_of(d.width_rows[i].label), r.widths[i] + " MHz") << r.model;
      EXPECT_EQ(text_of(d.width_rows[i].rate), r.rates[i]) << r.model << " " << i;
      EXPECT_EQ(text_of(d.width_rows[i].compatibility), r.compatibility[i]) << r.model << " " << i;
      EXPECT_EQ(text_of(d.width_rows[i].use), r.uses[i]) << r.model << " " << i;
    }
    for (const auto& o : d.width_options) EXPECT_EQ(o.Get(), 0) << r.model;  // no width given
  }
}

// Rows a group has no texts for read "N/A" in all four cells and can still be chosen; a
// sub-model outside the groups shows the width labels only (and "Proprietary" at 10 MHz).
TEST(GlobalEditor, NotApplicableRowsAndUnknownSubModels) {
  const std::string na = rich("[1[= N/A]");
  // A profile with all four widths forces rows that the model's own profile does not offer. MCS 15
  // gives 144.4 at 20 MHz.
  orvane::hwprofile_t all;
  all.has_chan_width_5 = all.has_chan_width_10 = all.has_chan_width_20 = all.has_chan_width_40 = true;
  all.has_mcs_15 = true;
  frm_global_editor p;
  // Model and profile must be in place before fill_rows(), which takes its texts and rates from
  // them.
  p.model_record.parse("k63ap");
  p.hw_profile = all;
  p.fill_rows();
  for (size_t r : {0u, 1u, 3u}) {
    for (Upp::eStaticText* c : {p.width_rows[r].label, p.width_rows[r].rate, p.width_rows[r].compatibility, p.width_rows[r].use})
      EXPECT_EQ(text_of(c), na) << r;
  }
  // An N/A row still carries its width, so choosing it below returns "40" like any other row.
  EXPECT_EQ(p.width_rows[3].width_text, "40");
  // With all four widths offered, 20 MHz is in row 2, and it is the one row "p" has texts for.
  EXPECT_EQ(text_of(p.width_rows[2].rate), rich("[1[= 1 to 144.4 Mbps]"));
  p.show();
  QTest::mouseClick(&p.width_options[3], Qt::LeftButton);
  run_modal(p, [&] { QTest::mouseClick(&p.btn_ok, Qt::LeftButton); });
  EXPECT_EQ(p.channel_width, "40");

  frm_global_editor d;
  d.model_record.parse("k63ad");
  d.hw_profile = all;
  d.fill_rows();
  EXPECT_EQ(text_of(d.width_rows[3].use), na);
  EXPECT_EQ(text_of(d.width_rows[2].compatibility), rich("[1[= Proprietary]"));

  frm_global_editor x;
  x.model_record.parse("k63an");
  // Overwritten after parse(), which sets the sub-model itself.
  x.model_record.model_sub = "zz";
  x.hw_profile = all;
  x.fill_rows();
  for (size_t r = 0; r < 4; ++r) {
    EXPECT_FALSE(text_of(x.width_rows[r].label).empty()) << r;
    EXPECT_TRUE(text_of(x.width_rows[r].rate).empty()) << r;
    EXPECT_TRUE(text_of(x.width_rows[r].use).empty()) << r;
    EXPECT_EQ(text_of(x.width_rows[r].compatibility), r == 1 ? rich("[1[= Proprietary]") : "") << r;
  }
}

TEST(GlobalEditor, NineHundredMegahertzChannelsFollowTheWidth) {
  // The two keys take opposite paths. At width 5 both are in the list; at 20 just 2432 and 2437
  // remain, so 2427 loses its selection while 2432 keeps it. Going back to 5 restores four
  // channels but not the lost selection.
  for (const char* key : {"2427", "2432"}) {
    frm_global_editor d;
    d.setup("k63ad", "net", key, "5");
    d.show();
    EXPECT_EQ(channel_keys(d), (std::vector<std::string>{"2427", "2432", "2437", "2442"}));
    EXPECT_EQ(selected_key(d), key);
    QTest::mouseClick(&d.width_options[2], Qt::LeftButton);
    EXPECT_EQ(d.width_options[2].Get(), 1);
    EXPECT_EQ(d.width_options[0].Get(), 0);
    EXPECT_EQ(channel_keys(d), (std::vector<std::string>{"2432", "2437"}));
    const bool kept = std::string(key) == "2432";
    EXPECT_EQ(selected_key(d), kept ? key : "") << key;
    QTest::mouseClick(&d.width_options[0], Qt::LeftButton);
    EXPECT_EQ(channel_keys(d).size(), 4u);
    EXPECT_EQ(selected_key(d), kept ? key : "") << key;
    // The option already set stays set and keeps the channel.
    QTest::mouseClick(&d.width_options[0], Qt::LeftButton);
    EXPECT_EQ(d.width_options[0].Get(), 1);
    EXPECT_EQ(selected_key(d), kept ? key : "") << key;
    run_modal(d, [&] { QTest::mouseClick(&d.btn_ok, Qt::LeftButton); });
    EXPECT_EQ(d.channel_width, "5");
    EXPECT_EQ(d.channel, key);  // no channel selected: the given one stays
  }
}

TEST(GlobalEditor, RatesFromTheHighestMcsFlag) {
  // Row i holds the 20 MHz and the 40 MHz rate for MCS i. At row 8 the numbers start again lower,
  // at 14.4 and 30, so the table does not rise throughout.
  const double rates[16][2] = {{7.2, 15},  {14.4, 30}, {21.7, 45}, {28.9, 60},  {43.3, 90},   {57.8, 120},
                               {65, 135},  {72.2, 150}, {14.4, 30}, {28.9, 60},  {43.3, 90},   {57.8, 120},
                               {86.7, 180}, {115.6, 240}, {130, 270}, {144.4, 300}};
  bool orvane::hwprofile_t::*const flags[16] = {
      &orvane::hwprofile_t::has_mcs_0,  &orvane::hwprofile_t::has_mcs_1,  &orvane::hwprofile_t::has_mcs_2,
      &orvane::hwprofile_t::has_mcs_3,  &orvane::hwprofile_t::has_mcs_4,  &orvane::hwprofile_t::has_mcs_5,
      &orvane::hwprofile_t::has_mcs_6,  &orvane::hwprofile_t::has_mcs_7,  &orvane::hwprofile_t::has_mcs_8,
      &orvane::hwprofile_t::has_mcs_9,  &orvane::hwprofile_t::has_mcs_10, &orvane::hwprofile_t::has_mcs_11,
      &orvane::hwprofile_t::has_mcs_12, &orvane::hwprofile_t::has_mcs_13, &orvane::hwprofile_t::has_mcs_14,
      &orvane::hwprofile_t::has_mcs_15};
  for (int i = 0; i < 16; ++i) {
    orvane::hwprofile_t p;
    for (int j = 0; j <= i; ++j) p.*flags[j] = true;  // every lower flag set too
    const auto [r20, r40] = frm_global_editor::max_rates(p);
    EXPECT_DOUBLE_EQ(r20, rates[i][0]) << i;
    EXPECT_DOUBLE_EQ(r40, rates[i][1]) << i;
  }
  orvane::hwprofile_t eight;
  // MCS 8 has lower rates than MCS 7, 14.4 against 72.2 at 20 MHz, and still wins: the highest
  // flag decides, not the highest rate.
  eight.has_mcs_8 = eight.has_mcs_7 = true;
  EXPECT_EQ(frm_global_editor::max_rates(eight), std::make_pair(14.4, 30.0));
  EXPECT_EQ(frm_global_editor::max_rates(orvane::hwprofile_t()), std::make_pair(0.0, 0.0));
}

TEST(GlobalEditor, UnknownModelsLeaveTheListEmpty) {
  {
    // Captures standard output and has to exist before setup() prints. The second block has its
    // own capture, so the first message cannot satisfy its check.
    nm_test::capture_fd out(1);
    frm_global_editor d;
    d.setup("Vexa900", "net", "2437", "20");
    EXPECT_EQ(d.channel_list.count(), 0);
    EXPECT_NE(out.text().find("no valid model\n"), std::string::npos);
  }
  {
    nm_test::capture_fd out(1);
    frm_global_editor d;
    d.model_record.parse("k63an");
    // Set by hand after a valid parse, so that the model is known and the sub-model is what fails.
    d.model_record.model_sub = "x";
    d.fill_channels();
    EXPECT_EQ(d.channel_list.count(), 0);
    EXPECT_EQ(d.channel_list.currentIndex(), -1);
    EXPECT_NE(out.text().find("no valid sub model\n"), std::string::npos);
  }
}

TEST(GlobalEditor, SsidStopsAtThirtyTwoBytesAndAGivenOneComesBackWhole) {
  frm_global_editor d;
  d.setup("k63an", "", "2437", "20");
  d.show();
  d.ssid_field.setFocus();
  // The limit counts UTF-8 bytes, not characters: after 31 letters the two-byte e acute would make
  // 33 and is refused whole, then "b" makes 32 and "c" is refused.
  QTest::keyClicks(&d.ssid_field, QString(31, QLatin1Char('a')));
  QKeyEvent e_acute(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"));
  QApplication::sendEvent(&d.ssid_field, &e_acute);  // 33 bytes: refused
  EXPECT_EQ(d.ssid_field.text().toUtf8().size(), 31);
  QTest::keyClicks(&d.ssid_field, "bc");
  EXPECT_EQ(d.ssid_field.text().toUtf8().size(), 32);
  run_modal(d, [&] { QTest::mouseClick(&d.btn_ok, Qt::LeftButton); });
  EXPECT_EQ(d.ssid, std::string(31, 'a') + "b");

  // A longer given SSID, with bytes that are no UTF-8, shows whole and comes back unchanged.
  const std::string given = std::string(40, 'x') + "\xff";
  frm_global_editor g;
  g.setup("k63an", given, "2437", "20");
  // The limit holds for typing; setup() shows all 41 characters, the last one standing for the
  // byte 0xff. OK without an edit returns the given bytes rather than an encoding of the shown
  // text.
  EXPECT_EQ(g.ssid_field.text().size(), 41);
  run_modal(g, [&] { QTest::mouseClick(&g.btn_ok, Qt::LeftButton); });
  EXPECT_EQ(g.ssid, given);

  frm_global_editor edited;
  edited.setup("k63an", "old", "2437", "20");
  // A changed text is returned as its UTF-8 encoding, here five bytes for four characters.
  edited.ssid_field.setText(QString::fromUtf8("caf\xc3\xa9"));
  run_modal(edited, [&] { QTest::mouseClick(&edited.btn_ok, Qt::LeftButton); });
  EXPECT_EQ(edited.ssid, "caf\xc3\xa9");
}

// An edit of a given SSID that keeps a character standing for a byte the field could not show
// is refused with the field's name and the dialog stays open; retyped, it is taken as UTF-8.
TEST(GlobalEditor, AnSsidEditHoldingAnUnshownByteIsRefused) {
  prompts seen;
  frm_global_editor d;
  // A lone 0xe9 followed by "-" is not valid UTF-8, so the field shows a character in its place.
  // Appending "2" is an edit that keeps that character, so neither the given bytes nor an encoding
  // of the shown text would be what the user meant.
  d.setup("k63an", "caf\xe9-net", "2437", "20");
  d.show();
  d.ssid_field.setText(d.ssid_field.text() + "2");
  QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  // Still the value from construction: a refused OK changes neither this flag nor, below, the
  // ssid.
  EXPECT_TRUE(d.cancelled);
  ASSERT_EQ(seen.seen.size(), 1u);
  EXPECT_NE(seen.seen[0].html.toStdString().find("Invalid SSID: it holds bytes the field cannot show; retype it whole."),
            std::string::npos);
  EXPECT_EQ(d.ssid, "caf\xe9-net");
  d.ssid_field.setText(QString::fromUtf8("caf\xc3\xa9-net2"));
  QTest::mouseClick(&d.btn_ok, Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(d.cancelled);
  EXPECT_EQ(d.ssid, "caf\xc3\xa9-net2");
}

TEST(GlobalEditor, EveryEndingGivesItsFlagAndCancelKeepsTheGivenValues) {
  for (ending e : {ending::ok, ending::cancel, ending::close_box, ending::escape}) {
    frm_global_editor d;
    d.setup("k63an", "net", "2437", "20");
    run_modal(d, [&] {
      // All three values are changed first, so an abandoned run that writes back one of them is
      // caught. The channel is chosen after the width, because a width click can rebuild the
      // channel list and drop the selection.
      d.ssid_field.setText("other");
      QTest::mouseClick(&d.width_options[3], Qt::LeftButton);
      d.channel_list.setCurrentIndex(0);
      end_by(d, e);
    });
    const bool ok = e == ending::ok;
    EXPECT_EQ(d.cancelled, !ok) << ending_name(e);
    EXPECT_EQ(d.ssid, ok ? "other" : "net") << ending_name(e);
    EXPECT_EQ(d.channel, ok ? "2412" : "2437") << ending_name(e);
    EXPECT_EQ(d.channel_width, ok ? "40" : "20") << ending_name(e);
  }
}

}  // namespace
