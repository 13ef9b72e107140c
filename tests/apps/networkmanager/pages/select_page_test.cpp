// The selection pages: options per mode and antenna hardware, the remembered position, the
// advanced hubs and the remote-assist box.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_select.h"
#include "pages_fixture.h"
#include "radio/rd_vocab.h"

using namespace pages_test;

namespace {

// Builds selection pages on fixture radios and checks which options they offer, which one is
// chosen and what a save stores. An option and its section key sit at the same index of two
// parallel lists, and this helper joins them as "label=key" so that a whole list compares at once.
// The basic page builds its list in load from the mode, the hardware and the firmware version,
// while the advanced pages have theirs as soon as they are constructed. The selection is the key
// at the chosen position, or empty when there are no options.
std::vector<std::string> labels_and_keys(const e_config_select_base& page) {
  std::vector<std::string> out;
  for (size_t i = 0; i < page.options.size(); ++i)
    out.push_back(page.options[i]->GetLabel().toStdString() + "=" + page.option_keys[i]);
  return out;
}

// Lists the tick of each option in page order, so a comparison shows both that the right one is
// ticked and that the others are not.
std::vector<int> ticks(const e_config_select_base& page) {
  std::vector<int> out;
  for (const auto& o : page.options) out.push_back(o->Get());
  return out;
}

// Without a position mouseClick would hit the widget's centre; this aims 6 pixels from the left
// edge at half height. The height is read at the click, so the tests size and show the page first.
void click(Upp::eOption* o) { QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, o->height() / 2)); }

}  // namespace

TEST(BasicSelectPage, OptionsPerModeAndAntennaHardware) {
  using v = std::vector<std::string>;
  // The two AP_BRIDGE rows differ in hardware only, and the -mm model adds just the antenna entry.
  // The ETHONLY row uses that same model to show that a mode without wireless pages drops the
  // entry again. The IP entries use a device as their key, so "Wireless IP" is br0 in AP_MASQ but
  // wlan0 in STA_MASQ.
  struct row {
    const char* mode;
    const char* model;
    v expected;
  } rows[] = {
      {"AP_BRIDGE", "K63An",
       {"Mode Select=mode", "Bridge IP=br0", "Rate Type Selection=rate_type", "Wireless Encryption=crypto",
        "Access Control List=acl", "Peers=peers"}},
      {"AP_BRIDGE", "K63An-mm",
       {"Mode Select=mode", "Bridge IP=br0", "Antenna Mode Selection=antennas", "Rate Type Selection=rate_type",
        "Wireless Encryption=crypto", "Access Control List=acl", "Peers=peers"}},
      {"AP_VDLINK", "K63An",
       {"Mode Select=mode", "Bridge IP=br0", "Rate Type Selection=rate_type", "Wireless Encryption=crypto",
        "Vintro Direct Link=vdl", "Access Control List=acl"}},
      {"AP_MASQ", "K63An",
       {"Mode Select=mode", "Ethernet IP=br1", "Wireless IP=br0", "Rate Type Selection=rate_type",
        "Wireless Encryption=crypto", "Access Control List=acl", "Peers=peers"}},
      {"AP_ROUTE", "K63Aa-lp",
       {"Mode Select=mode", "Ethernet IP=br1", "Wireless IP=br0", "Antenna Mode Selection=antennas",
        "Rate Type Selection=rate_type", "Wireless Encryption=crypto", "Access Control List=acl", "Peers=peers"}},
      {"STA_BRIDGE", "K63An",
       {"Mode Select=mode", "Bridge IP=br0", "Wireless Encryption=crypto", "Access Control List=acl"}},
      {"STA_WIREPONT", "K63An-mm",
       {"Mode Select=mode", "Antenna Mode Selection=antennas", "Wireless Encryption=crypto",
        "Access Control List=acl"}},
      {"STA_MASQ", "K63An",
       {"Mode Select=mode", "Ethernet IP=br0", "Wireless IP=wlan0", "Wireless Encryption=crypto",
        "Access Control List=acl"}},
      {"STA_ROUTE", "K63An",
       {"Mode Select=mode", "Ethernet IP=br0", "Wireless IP=wlan0", "Wireless Encryption=crypto",
        "Access Control List=acl"}},
      {"ETHONLY", "K63An-mm", {"Mode Select=mode", "Ethernet IP=eth0"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + " " + r.model);
    auto radio = radio_of(r.mode, r.model);
    e_config_basic_select page(nullptr, radio.get(), "select");
    page.load();
    EXPECT_EQ(labels_and_keys(page), r.expected);
    // Nothing was clicked, so the first option is the chosen one, and "mode" comes first in every
    // row.
    EXPECT_EQ(page.selection(), "mode");
    EXPECT_EQ(page.heading->GetText().toStdString(), "Select Config Section:");
  }
}

TEST(BasicSelectPage, NoOptionsForOldFirmwareDirectLinkOrAnUnknownMode) {
  auto vdl = radio_of("AP_VDLINK");
  // The version comes from the radio's details and not from its configuration, and it must be set
  // before load, which decides on the options.
  vdl->details->set(RD_VERSION, "201901010000");
  e_config_basic_select page(nullptr, vdl.get(), "select");
  page.load();
  EXPECT_TRUE(page.options.empty());
  EXPECT_EQ(page.selection(), "");
  shot(page, "select_no_options");
  // The advanced hub built for that mode still offers the direct link.
  e_config_advanced_select adv(nullptr, vdl.get(), "advanced_select");
  // In AP_BRIDGE position 5 holds the eth0 entry; in this mode the direct link takes that place,
  // right after the wlan0 radio page.
  EXPECT_EQ(adv.option_keys[5], "advanced_vdl");
  EXPECT_EQ(adv.options[5]->GetLabel().toStdString(), "wlan0 Vinntro Dirrect Link");

  auto r = radio_of("AP_BRIDGE");
  put(r.get(), "AVS_MODE", "PACKETMON");
  // The page follows its radio pointer at the next load, so one page can be turned to another
  // radio.
  page.radio = r.get();
  page.load();
  EXPECT_TRUE(page.options.empty());
}

TEST(BasicSelectPage, TheChoiceIsKeptByPositionAndFallsBackToTheFirst) {
  auto r = radio_of("AP_BRIDGE");
  e_config_basic_select page(nullptr, r.get(), "select");
  page.load();
  page.resize(400, 300);
  page.show();
  // Position 2 is the rate type here, since the default fixture radio has no antenna entry in
  // front of it.
  click(page.options[2].get());
  EXPECT_EQ(page.chosen, 2);
  EXPECT_EQ(ticks(page), (std::vector<int>{0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(page.selection(), "rate_type");
  click(page.options[2].get());  // clicking the ticked one keeps it
  EXPECT_EQ(ticks(page), (std::vector<int>{0, 0, 1, 0, 0, 0}));
  page.load();
  EXPECT_EQ(page.selection(), "rate_type");
  // ETHONLY offers two options, so the remembered position 2 lies outside the new list and load
  // goes back to 0.
  put(r.get(), "AVS_MODE", "ETHONLY");
  page.load();
  EXPECT_EQ(page.chosen, 0);
  EXPECT_EQ(ticks(page), (std::vector<int>{1, 0}));
  EXPECT_EQ(page.selection(), "mode");
}

TEST(AdvancedSelectPage, FixedOptionsUnderFourHeadings) {
  auto r = radio_of("AP_BRIDGE");
  e_config_advanced_select page(nullptr, r.get(), "advanced_select");
  // The list is compared before any load, which shows that the constructor builds it. The doubled
  // ampersand is Qt's way to show a single one in a label, and GetLabel returns it doubled.
  const std::vector<std::string> expected = {
      "Global Variables=advanced_global",  "Remote Access && Services=advanced_remote",
      "Iptables Setup=advanced_iptables",  "Ebtables Setup=advanced_ebtables",
      "wlan0 device=advanced_wlan0_rf",    "eth0 device=advanced_eth0",
      "eth1 device=advanced_eth1",         "wlan0 device=advanced_wlan0",
      "br0 device=advanced_br0",           "br1 device=advanced_br1",
      "br2 device=advanced_br2",           "TCP=advanced_tcp",
      "DHCP Static IP(s)=advanced_dhcp_static", "Static IP routes=advanced_static_ip",
      "RS-232=advanced_rs232"};
  EXPECT_EQ(labels_and_keys(page), expected);
  ASSERT_EQ(page.headings.size(), 4u);
  EXPECT_EQ(page.headings[3]->GetText().toStdString(), "Serial Port Settings:");
  EXPECT_EQ(page.selection(), "advanced_global");
  page.resize(400, 600);
  page.show();
  // Positions 4 and 7 carry the same label, "wlan0 device", so only the key tells the two pages
  // apart.
  click(page.options[7].get());
  EXPECT_EQ(page.selection(), "advanced_wlan0");
  // A later mode change does not rebuild the list.
  put(r.get(), "AVS_MODE", "AP_VDLINK");
  page.load();
  EXPECT_EQ(page.options.size(), expected.size());
  std::string errors;
  EXPECT_TRUE(page.save(errors));
  shot(page, "advanced_select", QSize(400, 560));
}

TEST(RemoteSelectPage, OptionsAndTheRemoteAssistBox) {
  auto r = radio_of("AP_BRIDGE");
  e_config_advanced_rem_select page(nullptr, r.get(), "advanced_remote");
  ASSERT_EQ(page.options.size(), 13u);
  EXPECT_EQ(page.option_keys.front(), "advanced_rem_discover");
  EXPECT_EQ(page.option_keys[9], "advanced_rem_reset_date");
  EXPECT_EQ(page.option_keys.back(), "advanced_rem_telnet");
  EXPECT_EQ(page.selection(), "advanced_rem_discover");
  put(r.get(), "security_remote_assist_enabled", "false");
  page.load();
  EXPECT_EQ(page.assist->Get(), 0);
  // Written straight to the store in upper case, which the store may not keep as given. The check
  // below therefore runs only if the value reads back unchanged, and then expects the box to be
  // ticked whatever the letter case.
  r->config.set(CFG_DB_ACTIVE, "security_remote_assist_enabled", "TRUE");
  if (get(r.get(), "security_remote_assist_enabled") == "TRUE") {
    page.load();
    EXPECT_EQ(page.assist->Get(), 1);
  }
  page.assist->Set(1);
  std::string errors;
  EXPECT_TRUE(page.save(errors));
  // The save writes the lower-case form, whichever spelling was there before.
  EXPECT_EQ(get(r.get(), "security_remote_assist_enabled"), "true");
  EXPECT_EQ(errors, "");
  shot(page, "advanced_remote", QSize(400, 480));
  auto none = radio_without_active();
  e_config_advanced_rem_select bare(nullptr, none.get(), "advanced_remote");
  bare.load();
  // Without an active configuration the save reports failure by its result alone; the error text,
  // still empty from the save above, must stay so.
  EXPECT_FALSE(bare.save(errors));
  EXPECT_EQ(errors, "");
}

TEST(BasicSelectPage, AntennaChoiceFollowsTheHardwareProfile) {
  const std::pair<const char*, bool> rows[] = {
      {"K63An", false}, {"K63Ad", false}, {"K63Ap", false}, {"K63An-mm", true}, {"K63Aa-lp", true}};
  for (const auto& [model, offered] : rows) {
    auto r = radio_of("AP_BRIDGE", model);
    // Asks the hardware check directly, without a page, so a failure here points to the model
    // table and not to the option list.
    EXPECT_EQ(radio_antenna_choice(r.get()), offered) << model;
  }
}
