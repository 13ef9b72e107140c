// The bridge and Ethernet/wireless device pages: round trips, member lists, STP daemon and mode,
// DHCP and throttle lists, the key sets of each interface, and the write order.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <climits>

#include "common/estring.h"
#include "controls/eoption.h"
#include "pages/e_config_advanced_bridge_dev.h"
#include "pages/e_config_advanced_common.h"
#include "pages/e_config_advanced_eth_dev.h"
#include "pages10_util.h"

using namespace pages10_test;

namespace {

// Joins the labels of the ticked boxes in the fixed order of the page, not in the stored order. An
// empty result means that not even "None" is ticked, which differs from "None".
std::string members(const e_config_advanced_bridge_dev& p) {
  std::string out;
  for (const Upp::eOption* o : {p.none, p.eth0, p.eth1, p.wlan0, p.wlan1})
    if (o->Get() != 0) out += (out.empty() ? "" : " ") + o->GetLabel().toStdString();
  return out;
}

// Returns the texts by position, so a comparison also covers the order of the choices.
std::vector<std::string> entries(const QComboBox& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.itemText(i).toStdString());
  return out;
}

// The shared server and throttle rows with a good and a refused value each, in write order.
std::vector<text_field> service_fields(const std::string& dev, const device_service_rows& rows) {
  // Matched with rows.server by position alone, so the order must follow the page's rows and there
  // must be an entry for each of them. A null refused value is replaced below by 1024 letters, one
  // more than the longest text the store takes; 2147483648 is one above the largest 32-bit signed
  // number.
  const std::pair<const char*, const char*> server[] = {
      {"d.lan", nullptr},  {"10.0.0.53", "x"},  {"10.0.0.54", "x"},  {"255.255.255.128", "x"},
      {"10.0.255.255", "x"}, {"10.0.0.100", "x"}, {"10.0.0.200", "x"}, {"10.0.0.2", "x"},
      {"600", "2147483648"}};
  std::vector<text_field> out;
  for (size_t i = 0; i < rows.server.size(); ++i)
    out.push_back({rows.server[i].field, dev + "_" + rows.server[i].key, server[i].first,
                   server[i].second ? server[i].second : std::string(1024, 'd')});
  int n = 0;
  // The good rates count up from 20000, so each field has its own value and one written under
  // another field's key would be noticed. The refused 15 is one below the lowest rate allowed.
  for (const auto& r : rows.rates) out.push_back({r.field, dev + "_" + r.key, std::to_string(20000 + n++), "15"});
  return out;
}

}  // namespace

// Runs load and save twice. The first save may bring the stored values into the page's own form,
// so the records are taken after it, and only the second pass has to change nothing.
TEST(BridgePage, EveryModeRoundTripsForEachBridge) {
  for (const char* mode : basic_modes) {
    for (const char* dev : {"br0", "br1", "br2"}) {
      SCOPED_TRACE(std::string(mode) + " " + dev);
      auto radio = radio_of(mode);
      e_config_advanced_bridge_dev page(nullptr, radio.get(), std::string("advanced_") + dev, dev);
      page.load();
      std::string errors;
      ASSERT_TRUE(page.save(errors)) << errors;
      const auto before = records(radio.get());
      // Remembered before the second load, so that the ticks as well as the records are shown to
      // survive a save.
      const std::string shown = members(page);
      page.load();
      EXPECT_EQ(members(page), shown);
      ASSERT_TRUE(page.save(errors)) << errors;
      EXPECT_TRUE(changed_keys(before, records(radio.get())).empty());
    }
  }
}

// Covers how stored member rows turn into ticks and back, then how clicks keep "None" and the
// devices exclusive.
TEST(BridgePage, MemberListsAndHandlers) {
  struct row {
    // One string per stored row. "eth0 nosuch" is a single row with two names: the known one is
    // ticked and the unknown one is lost on save. "ETH0" matches no box and ticks nothing, while a
    // list with no rows ticks "None".
    std::vector<std::string> stored;
    const char* shown;
    const char* saved;
  } rows[] = {{{"wlan1", "eth0"}, "eth0 wlan1", "wlan1 eth0"},  // the same members keep their stored order
              {{"eth0 nosuch"}, "eth0", "eth0"},
              {{"ETH0"}, "", ""},
              {{}, "None", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    auto radio = radio_of("AP_BRIDGE");
    set_rows(radio.get(), "br0_DEVICES", "device", r.stored);
    e_config_advanced_bridge_dev page(nullptr, radio.get(), "advanced_br0", "br0");
    page.load();
    EXPECT_EQ(members(page), r.shown);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(list_of(radio.get(), "br0_DEVICES", "device"), r.saved);
  }
  {
    // Other members go out in the page's order.
    auto radio = radio_of("AP_BRIDGE");
    set_rows(radio.get(), "br0_DEVICES", "device", {"wlan1", "eth0"});
    e_config_advanced_bridge_dev page(nullptr, radio.get(), "advanced_br0", "br0");
    page.load();
    // Adding eth1 makes the ticked set differ from the stored one, so the stored order "wlan1
    // eth0" is given up.
    page.eth1->Set(1);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(list_of(radio.get(), "br0_DEVICES", "device"), "eth0 eth1 wlan1");
  }
  auto radio = radio_of("AP_BRIDGE");
  set_rows(radio.get(), "br0_DEVICES", "device", {});
  e_config_advanced_bridge_dev page(nullptr, radio.get(), "advanced_br0", "br0");
  page.load();
  page.show();
  // Ticking a device clears "None", and unticking the last device brings "None" back.
  QTest::mouseClick(page.eth1, Qt::LeftButton);
  EXPECT_EQ(members(page), "eth1");
  QTest::mouseClick(page.eth1, Qt::LeftButton);
  EXPECT_EQ(members(page), "None");
  // Clicking "None" while it is ticked leaves it ticked, so there is always one choice.
  QTest::mouseClick(page.none, Qt::LeftButton);
  EXPECT_EQ(members(page), "None");
  // Two devices are ticked first, to show that "None" clears all of them and not just the last one
  // clicked.
  QTest::mouseClick(page.eth0, Qt::LeftButton);
  QTest::mouseClick(page.wlan1, Qt::LeftButton);
  QTest::mouseClick(page.none, Qt::LeftButton);
  EXPECT_EQ(members(page), "None");
}

// The daemon decides which modes are offered, and a stored mode it does not offer falls to the
// highest one it does: "mstp" becomes index 0 under "bridge" and index 1 under "rstpd". Save then
// stores the lowered mode.
TEST(BridgePage, StpDaemonAndMode) {
  struct row {
    const char* daemon;
    const char* mode;
    std::vector<std::string> offered;
    int selected;
    const char* saved;  // nullptr: STP_MODE left as stored
  } rows[] = {{"bridge", "mstp", {"STP"}, 0, "stp"},
              {"bridge", "rstp", {"STP"}, 0, "stp"},
              {"rstpd", "stp", {"STP", "Rapid STP"}, 0, "stp"},
              {"rstpd", "mstp", {"STP", "Rapid STP"}, 1, "rstp"},
              {"mstpd", "stp", {"STP", "Rapid STP", "Multiple STP"}, 0, "stp"},
              {"mstpd", "rstp", {"STP", "Rapid STP", "Multiple STP"}, 1, "rstp"},
              {"mstpd", "mstp", {"STP", "Rapid STP", "Multiple STP"}, 2, "mstp"}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.daemon) + "/" + r.mode);
    auto radio = radio_of("AP_BRIDGE");
    // The daemon key has no device prefix, as one setting serves every bridge. Both values must be
    // in the store before load, which fills the list.
    put(radio.get(), "STP_DAEMON", r.daemon);
    put(radio.get(), "br0_STP_MODE", r.mode);
    e_config_advanced_bridge_dev page(nullptr, radio.get(), "advanced_br0", "br0");
    page.load();
    EXPECT_EQ(entries(*page.stp_mode), r.offered);
    EXPECT_EQ(page.stp_mode->currentIndex(), r.selected);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(get(radio.get(), "br0_STP_MODE"), r.saved);
  }
  // Without "active" the daemon reads as the null marker: an empty list, STP_MODE not written.
  auto bare = radio_without_active();
  e_config_advanced_bridge_dev page(nullptr, bare.get(), "advanced_br0", "br0");
  // The index before load is 2, so the empty list and the -1 below come from load and not from the
  // constructor.
  EXPECT_EQ(page.stp_mode->currentIndex(), 2);
  page.load();
  EXPECT_EQ(page.stp_mode->count(), 0);
  EXPECT_EQ(page.stp_mode->currentIndex(), -1);
}

// Loads a bridge page and an Ethernet page from the same values, as both show the same DHCP and
// throttle controls.
TEST(DevicePages, DhcpAndThrottleLists) {
  struct row {
    const char* usedhcp;
    int dhcp;  // after a load over "DHCP Client"
    const char* throttle;
    int mode;  // after a load over "Input"
  } rows[] = {{"server", 2, "2", 2}, {"false", 0, "0", 0}, {"client", 1, "3", 3}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.usedhcp);
    auto radio = radio_of("AP_BRIDGE");
    put(radio.get(), "br0_USEDHCP", r.usedhcp);
    put(radio.get(), "eth0_USEDHCP", r.usedhcp);
    put(radio.get(), "br0_THROTTLEMODE", r.throttle);
    put(radio.get(), "eth0_THROTTLEMODE", r.throttle);
    e_config_advanced_bridge_dev bridge(nullptr, radio.get(), "advanced_br0", "br0");
    e_config_advanced_eth_dev eth(nullptr, radio.get(), "advanced_eth0", "eth0", true);
    // Moves the lists to index 1 first, so that load has to set them itself: "server" must move
    // DHCP to 2 and "false" must move it to 0.
    for (QComboBox* d : {bridge.services->dhcp, eth.services->dhcp}) d->setCurrentIndex(1);
    for (QComboBox* t : {bridge.services->throttle, eth.services->throttle}) t->setCurrentIndex(1);
    bridge.load();
    eth.load();
    EXPECT_EQ(bridge.services->dhcp->currentIndex(), r.dhcp);
    EXPECT_EQ(eth.services->dhcp->currentIndex(), r.dhcp);
    EXPECT_EQ(bridge.services->throttle->currentIndex(), r.mode);
    EXPECT_EQ(eth.services->throttle->currentIndex(), r.mode);
    std::string errors;
    // Both pages save into one radio without disturbing each other, since each key starts with its
    // own device name.
    ASSERT_TRUE(bridge.save(errors)) << errors;
    ASSERT_TRUE(eth.save(errors)) << errors;
    EXPECT_EQ(get(radio.get(), "br0_THROTTLEMODE"), r.throttle);
    EXPECT_EQ(get(radio.get(), "eth0_USEDHCP"), r.usedhcp);
  }
}

// Leading blanks and a sign are accepted, reading stops at the first other character ("+2x" is 2),
// and text without digits is 0, the null marker included. A number too large is held at LLONG_MAX.
TEST(DevicePages, ThrottleReadLikeAtoi) {
  const std::pair<const char*, long long> cases[] = {
      {"2", 2}, {"x", 0}, {"7", 7}, {" 3", 3}, {"-1", -1}, {"+2x", 2}, {"", 0}, {"__MAGIC_NULL__", 0},
      {"99999999999999999999999", LLONG_MAX}};
  for (const auto& [text, value] : cases) EXPECT_EQ(page_atoi(text), value) << text;
}

// The speed and duplex controls depend on the device name, in either letter case, while the
// BLOCK_STP box follows the flag given to the constructor.
TEST(EthPage, KeySetsOfEachInterface) {
  struct row {
    const char* dev;
    bool block;
    bool speed;
  } rows[] = {{"eth0", true, true}, {"eth1", true, true}, {"wlan0", false, false}, {"ETH2", false, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.dev);
    auto radio = radio_of("AP_BRIDGE");
    e_config_advanced_eth_dev page(nullptr, radio.get(), std::string("advanced_") + r.dev, r.dev, r.block);
    EXPECT_EQ(page.speed->isVisibleTo(&page), r.speed);
    EXPECT_EQ(page.duplex_label->isVisibleTo(&page), r.speed);
    EXPECT_EQ(page.block_stp->isVisibleTo(&page), r.block);
    // "ETH2" is there for the visibility checks alone; the store has no records under that name
    // for a save to write.
    if (std::string(r.dev) == "ETH2") continue;
    page.load();
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    // Taken after the first save, so the second load and save are compared with values the page
    // has already written.
    const auto before = records(radio.get());
    // The schema holds SPEED, DUPLEX and BLOCK_STP for eth0 and eth1 only, so the successful save
    // above wrote none of them for wlan0 (a missing record refuses the write).
    for (const char* k : {"SPEED", "DUPLEX"})
      EXPECT_EQ(radio->config.get(CFG_DB_ACTIVE, std::string(r.dev) + "_" + k) != MAGIC_NULL, r.speed) << k;
    // Compares two truth values: the key must exist exactly when the page shows the box.
    EXPECT_EQ(radio->config.get(CFG_DB_ACTIVE, std::string(r.dev) + "_BLOCK_STP") != MAGIC_NULL, r.block);
    page.load();
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_TRUE(changed_keys(before, records(radio.get())).empty());
  }
}

// Index 2 of the speed list is "100" and index 1 is "10"; index 0 of the duplex list is "full" and
// index 1 is "half".
TEST(EthPage, SpeedDuplexAndBlockStp) {
  auto radio = radio_of("AP_BRIDGE");
  put(radio.get(), "eth0_SPEED", "100");
  put(radio.get(), "eth0_DUPLEX", "half");
  put(radio.get(), "eth0_BLOCK_STP", "true");
  e_config_advanced_eth_dev page(nullptr, radio.get(), "advanced_eth0", "eth0", true);
  page.load();
  EXPECT_EQ(page.speed->currentIndex(), 2);
  EXPECT_EQ(page.duplex->currentIndex(), 1);
  EXPECT_EQ(page.block_stp->Get(), 1);
  page.speed->setCurrentIndex(1);
  page.duplex->setCurrentIndex(0);
  page.block_stp->Set(0);
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(radio.get(), "eth0_SPEED"), "10");
  EXPECT_EQ(get(radio.get(), "eth0_DUPLEX"), "full");
  EXPECT_EQ(get(radio.get(), "eth0_BLOCK_STP"), "false");
  // wlan0 never touches its box.
  e_config_advanced_eth_dev wlan(nullptr, radio.get(), "advanced_wlan0", "wlan0", false);
  // Ticked by hand before load: had load read or reset the box, the tick would be gone.
  wlan.block_stp->Set(1);
  wlan.load();
  EXPECT_EQ(wlan.block_stp->Get(), 1);
}

// Six pairs and five colons make 17 characters. The text typed here has 18, and the last "6" must
// not arrive.
TEST(DevicePages, MacOverrideTypingStopsAtSeventeen) {
  auto radio = radio_of("AP_BRIDGE");
  e_config_advanced_bridge_dev bridge(nullptr, radio.get(), "advanced_br0", "br0");
  e_config_advanced_eth_dev eth(nullptr, radio.get(), "advanced_eth0", "eth0", true);
  bridge.show();
  eth.show();
  for (QLineEdit* e : {static_cast<QLineEdit*>(bridge.hwaddr), static_cast<QLineEdit*>(eth.hwaddr)}) {
    QTest::keyClicks(e, "00:11:22:33:44:556");
    EXPECT_EQ(e->text(), "00:11:22:33:44:55");
  }
}

// The fields are listed in the order in which save writes them, the bridge's own four first and
// the shared services after them. Each entry gives the edit, its key, a value that is accepted and
// one that is refused.
TEST(BridgePage, WriteOrderStopsAtTheFirstRefusal) {
  check_write_order("AP_BRIDGE", [](radio_t* r) {
    auto p = std::make_unique<e_config_advanced_bridge_dev>(nullptr, r, "advanced_br0", "br0");
    std::vector<text_field> f = {{p->priority, "br0_BRIDGE_PRIORITY", "3", "16"},
                                 {p->hwaddr, "br0_HWADDR", "00:11:22:33:44:55", "00:11"},
                                 {p->ipaddr, "br0_IPADDR", "10.1.1.1", "x"},
                                 {p->netmask, "br0_NETMASK", "255.0.0.0", "x"}};
    for (auto& t : service_fields("br0", *p->services)) f.push_back(t);
    // Moving the unique_ptr hands over ownership but leaves the page where it is, so the edit
    // pointers collected in f stay valid.
    return built_page{std::move(p), f};
  });
}

// Same check for the device page, which has no priority field. wlan0 is built with its BLOCK_STP
// flag off, as in the key set test.
TEST(EthPage, WriteOrderStopsAtTheFirstRefusal) {
  for (const char* dev : {"eth0", "wlan0"}) {
    check_write_order("AP_BRIDGE", [dev](radio_t* r) {
      auto p = std::make_unique<e_config_advanced_eth_dev>(nullptr, r, std::string("advanced_") + dev, dev,
                                                           std::string(dev) != "wlan0");
      const std::string d = dev;
      std::vector<text_field> f = {{p->hwaddr, d + "_HWADDR", "00:11:22:33:44:55", "00:11"},
                                   {p->ipaddr, d + "_IPADDR", "10.1.1.1", "x"},
                                   {p->netmask, d + "_NETMASK", "255.0.0.0", "x"}};
      for (auto& t : service_fields(d, *p->services)) f.push_back(t);
      return built_page{std::move(p), f};
    });
  }
}

// When there is no "active", reads give the null marker, and save fails on both pages because
// there is nothing to write to.
TEST(DevicePages, WithoutActive) {
  auto radio = radio_without_active();
  e_config_advanced_bridge_dev bridge(nullptr, radio.get(), "advanced_br0", "br0");
  e_config_advanced_eth_dev eth(nullptr, radio.get(), "advanced_eth0", "eth0", true);
  // Set to 2 so that the 0 after load is load's own doing: the marker has no digits and so reads
  // as 0.
  bridge.services->throttle->setCurrentIndex(2);
  eth.services->throttle->setCurrentIndex(2);
  bridge.load();
  eth.load();
  // The text fields show the marker as it is. It is 14 characters long, so it fits even in the MAC
  // field, which stops at 17.
  for (QLineEdit* e : {static_cast<QLineEdit*>(bridge.hwaddr), bridge.services->field("DHCPSRV_DEFAULT_LEASE_TIME"),
                       bridge.services->field("OUT_THROTTLECEILING"), eth.services->field("DHCPSRV_DOMAIN"),
                       eth.services->field("DHCPSRV_DEFAULT_LEASE_TIME"), eth.services->field("IN_THROTTLETARGET")})
    EXPECT_EQ(e->text(), "__MAGIC_NULL__");
  EXPECT_EQ(members(bridge), "None");
  EXPECT_EQ(bridge.services->throttle->currentIndex(), 0);
  EXPECT_EQ(eth.services->throttle->currentIndex(), 0);
  std::string errors;
  EXPECT_FALSE(bridge.save(errors));
  EXPECT_FALSE(eth.save(errors));
}

// 16 is the lowest rate accepted and 15 is refused, while 2147483647, the largest 32-bit signed
// number, still passes.
TEST(DevicePages, RateBoundsAndEmptySecondDns) {
  for (const auto& [rate, ok] : {std::pair{"15", false}, std::pair{"16", true}, std::pair{"2147483647", true}}) {
    SCOPED_TRACE(rate);
    auto radio = radio_of("AP_BRIDGE");
    e_config_advanced_bridge_dev page(nullptr, radio.get(), "advanced_br0", "br0");
    page.load();
    page.services->field("IN_THROTTLETARGET")->setText(rate);
    page.services->field("DHCPSRV_DNS2")->setText("");
    std::string errors;
    EXPECT_EQ(page.save(errors), ok) << errors;
    // Holds in the refused case too, because the server fields are written before the rates; an
    // empty second DNS is a valid value.
    EXPECT_EQ(get(radio.get(), "br0_DHCPSRV_DNS2"), "");
    // A refused rate leaves the earlier value, 1000000, in the store.
    EXPECT_EQ(get(radio.get(), "br0_IN_THROTTLETARGET"), ok ? rate : "1000000");
  }
}
