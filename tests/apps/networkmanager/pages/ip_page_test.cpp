// The IP settings page: titles per mode and page, the root-bridge row, what each DHCP choice
// writes, the shared default route, the stop at a refused address.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_basic_ip.h"
#include "pages_fixture.h"
#include "radio/rd_vocab.h"

using namespace pages_test;

// The word in the title depends on the mode as well as the page: br0 is "wireless" under AP_MASQ
// but "ethernet" under STA_MASQ. Where the mode gives the page no such role, the page name itself
// is shown, as for eth0 under AP_MASQ or br0 under STA_WIREPONT.
TEST(IpPage, TitlePerModeAndPage) {
  struct row {
    const char* mode;
    const char* page;
    const char* described;
  } rows[] = {
      {"AP_BRIDGE", "br0", "bridge"},     {"AP_BRIDGE", "eth0", "bridge"},     {"STA_BRIDGE", "br1", "bridge"},
      {"AP_VDLINK", "br0", "bridge"},     {"AP_MASQ", "br0", "wireless"},      {"AP_MASQ", "br1", "ethernet"},
      {"AP_MASQ", "eth0", "eth0"},        {"AP_ROUTE", "br1", "ethernet"},     {"STA_MASQ", "br0", "ethernet"},
      {"STA_MASQ", "wlan0", "wireless"},  {"STA_ROUTE", "br1", "br1"},         {"ETHONLY", "br0", "ethernet"},
      {"ETHONLY", "eth0", "eth0"},        {"STA_WIREPONT", "br0", "br0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + "/" + r.page);
    auto radio = radio_of(r.mode);
    e_config_basic_ip page(nullptr, radio.get(), r.page);
    page.load();
    EXPECT_EQ(page.title->GetText().toStdString(),
              std::string("DHCP Services on the ") + r.described + " interface:");
  }
  auto old = radio_of("AP_VDLINK");
  // With this version the same mode and page that gave "bridge" in the table fall back to the
  // plain name br0.
  old->details->set(RD_VERSION, "201901010000");
  e_config_basic_ip page(nullptr, old.get(), "br0");
  page.load();
  EXPECT_EQ(page.title->GetText().toStdString(), "DHCP Services on the br0 interface:");
}

TEST(IpPage, RootBridgeRowOnlyOnBridgesInAccessPointModes) {
  struct row {
    const char* mode;
    const char* page;
    bool shown;
  } rows[] = {{"AP_BRIDGE", "br0", true}, {"AP_MASQ", "br1", true},     {"AP_ROUTE", "br2", true},
              {"AP_BRIDGE", "eth0", false}, {"STA_BRIDGE", "br0", false}, {"ETHONLY", "br0", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + "/" + r.page);
    auto radio = radio_of(r.mode);
    e_config_basic_ip page(nullptr, radio.get(), r.page);
    page.load();
    // The page is never shown in this test, so isVisible() would be false for every row.
    // isVisibleTo(&page) tells whether the row would appear if the page were shown.
    EXPECT_EQ(page.root_bridge->isVisibleTo(&page), r.shown);
    EXPECT_EQ(page.root_label->isVisibleTo(&page), r.shown);
    const std::string key = std::string(r.page) + "_ROOT_BRIDGE";
    const std::string before = get(radio.get(), key);
    // The box is set to the opposite of the stored value, so a save that writes the key must
    // change it. A hidden row gets the same treatment to prove that save() ignores its box.
    page.root_bridge->Set(before == "true" ? 0 : 1);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    if (r.shown) EXPECT_NE(get(radio.get(), key), before);
    else EXPECT_EQ(get(radio.get(), key), before);
  }
  // A fresh eth0 page has no root-bridge row; a fresh br page has one until load decides.
  auto radio = radio_of("AP_BRIDGE");
  EXPECT_FALSE(e_config_basic_ip(nullptr, radio.get(), "eth0").root_bridge->isVisibleTo(nullptr));
}

TEST(IpPage, EachDhcpChoiceWritesItsOwnKeys) {
  auto radio = radio_of("AP_BRIDGE");
  e_config_basic_ip page(nullptr, radio.get(), "br0");
  page.load();
  page.resize(500, 500);
  // The page has to be really shown here, because isVisible() on the groups also depends on their
  // parents, and the clicks need widgets that are laid out.
  page.show();
  EXPECT_TRUE(page.static_group->isVisible());
  EXPECT_FALSE(page.server_group->isVisible());
  // Both texts are typed before any choice changes. They must survive the switches below and reach
  // the store only when the matching choice is saved.
  page.ipaddr->setText("10.1.2.3");
  page.dns1->setText("10.1.1.1");

  // Client: only the choice (and the root bridge).
  QTest::mouseClick(page.client.get(), Qt::LeftButton, {}, QPoint(6, 12));
  EXPECT_EQ(page.client->Get(), 1);
  EXPECT_FALSE(page.static_group->isVisible());
  EXPECT_FALSE(page.server_group->isVisible());
  auto before = records(radio.get());
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  // The typed address and DNS server are still in their fields, yet neither br0_IPADDR nor
  // br0_DHCPSRV_DNS1 may appear among the changes.
  EXPECT_EQ(changed_keys(before, records(radio.get())), std::vector<std::string>{"br0_USEDHCP"});
  EXPECT_EQ(get(radio.get(), "br0_USEDHCP"), "client");
  QTest::mouseClick(page.client.get(), Qt::LeftButton, {}, QPoint(6, 12));  // stays ticked
  EXPECT_EQ(page.client->Get(), 1);

  // Server: the choice and the nine server keys, not the static address.
  QTest::mouseClick(page.server.get(), Qt::LeftButton, {}, QPoint(6, 12));
  // Each Get() gives 1 for a ticked option, so a sum of 1 means the three choices exclude each
  // other.
  EXPECT_EQ(page.none->Get() + page.client->Get() + page.server->Get(), 1);
  EXPECT_TRUE(page.server_group->isVisible());
  before = records(radio.get());
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(radio.get(), "br0_USEDHCP"), "server");
  // This text was typed while the server group was hidden and kept through the client save.
  EXPECT_EQ(get(radio.get(), "br0_DHCPSRV_DNS1"), "10.1.1.1");
  EXPECT_NE(get(radio.get(), "br0_IPADDR"), "10.1.2.3");
  shot(page, "ip_server");

  // None: the static address, netmask and the radio's shared default route.
  QTest::mouseClick(page.none.get(), Qt::LeftButton, {}, QPoint(6, 12));
  page.route_default->setText("10.1.0.254");
  ASSERT_TRUE(page.save(errors)) << errors;
  // The stored word for no DHCP is "false", not "none".
  EXPECT_EQ(get(radio.get(), "br0_USEDHCP"), "false");
  EXPECT_EQ(get(radio.get(), "br0_IPADDR"), "10.1.2.3");
  // The route key has no device prefix, unlike br0_IPADDR, so every device page writes the same
  // record.
  EXPECT_EQ(get(radio.get(), "ROUTE_DEFAULT"), "10.1.0.254");
  // A second device page saved later leaves its own route.
  e_config_basic_ip br1(nullptr, radio.get(), "br1");
  br1.load();
  br1.route_default->setText("10.2.0.254");
  ASSERT_TRUE(br1.save(errors)) << errors;
  EXPECT_EQ(get(radio.get(), "ROUTE_DEFAULT"), "10.2.0.254");
  EXPECT_EQ(errors, "");
}

// save() writes key by key and stops at the first refusal without undoing what it wrote. Each row
// spoils one field, or empties one that may be empty, and checks which keys changed and which
// error came out.
TEST(IpPage, ARefusedAddressStopsTheChainAtItsKey) {
  struct row {
    bool server;
    const char* field;
    const char* text;
    bool ok;
  } rows[] = {
      {false, "IPADDR", "10.1.2.256", false}, {false, "IPADDR", "", true},       {false, "NETMASK", "255.255.0", false},
      {false, "ROUTE_DEFAULT", "x", false},   {true, "DHCPSRV_DOMAIN", "a\x02", false},
      {true, "DHCPSRV_DNS1", "1.2.3.4.5", false}, {true, "DHCPSRV_GW", "300.1.1.1", false},
      {true, "DHCPSRV_DEFAULT_LEASE_TIME", "-5", false}, {true, "DHCPSRV_DEFAULT_LEASE_TIME", "", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.field) + "=" + r.text);
    auto radio = radio_of("AP_BRIDGE");
    e_config_basic_ip page(nullptr, radio.get(), "br0");
    page.load();
    if (r.server) page.dhcp_server();
    // Every field gets a new valid text so that the keys written before the refusal show.
    std::vector<std::pair<QLineEdit*, std::string>> fields;
    // The order of these lists is the order in which save() writes the keys. The expected result
    // is worked out from it, so a change of order in save() must be followed here.
    if (!r.server) fields = {{page.ipaddr, "IPADDR"}, {page.netmask, "NETMASK"}, {page.route_default, "ROUTE_DEFAULT"}};
    else
      fields = {{page.domain, "DHCPSRV_DOMAIN"},       {page.dns1, "DHCPSRV_DNS1"},         {page.dns2, "DHCPSRV_DNS2"},
                {page.srv_netmask, "DHCPSRV_NETMASK"}, {page.broadcast, "DHCPSRV_BROADCAST"},
                {page.addrbot, "DHCPSRV_ADDRBOT"},     {page.addrtop, "DHCPSRV_ADDRTOP"},   {page.gateway, "DHCPSRV_GW"},
                {page.lease, "DHCPSRV_DEFAULT_LEASE_TIME"}};
    for (auto& [f, k] : fields) f->setText(k == "DHCPSRV_DOMAIN" ? "plant" : k == "DHCPSRV_DEFAULT_LEASE_TIME" ? "600" : "10.7.7.7");
    // Typing alone does not touch the store, so the snapshot can be taken with the new texts
    // already in the fields.
    const auto before = records(radio.get());
    for (auto& [f, k] : fields)
      if (k == r.field) f->setText(QString::fromUtf8(r.text));
    std::string errors;
    EXPECT_EQ(page.save(errors), r.ok);
    auto full = [](const std::string& k) { return k == "ROUTE_DEFAULT" ? k : "br0_" + k; };
    // Every new text differs from the defaults: exactly the keys before the refused one changed.
    std::vector<std::string> expected;
    // The DHCP choice is written ahead of the fields, so it shows even when the first server
    // field, DHCPSRV_DOMAIN, is refused. A static row adds nothing, because the radio already
    // stores that choice.
    if (r.server) expected.push_back("br0_USEDHCP");
    for (auto& [f, k] : fields) {
      // For NETMASK "255.255.0" this leaves only br0_IPADDR; for a refused DHCPSRV_DNS1 it leaves
      // br0_USEDHCP and br0_DHCPSRV_DOMAIN. An accepted empty text does not stop the loop, so its
      // key counts as changed like the others.
      if (k == r.field && !r.ok) break;
      expected.push_back(full(k));
    }
    auto changed = changed_keys(before, records(radio.get()));
    // Both lists are sorted because the test cares about which keys changed, while the field list
    // follows the order of the page.
    std::sort(changed.begin(), changed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    // The message names the full key and the refused text, as in "br0_NETMASK --> 255.255.0:
    // failed validation"; an accepted row must leave the string empty.
    EXPECT_EQ(errors, r.ok ? "" : full(r.field) + " --> " + r.text + ": failed validation");
  }
}
