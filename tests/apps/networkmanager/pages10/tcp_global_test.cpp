// The TCP and global pages: round trips of every mode's defaults, booleans, the window size's
// bounds, the device groups and their lists, the write order and a radio without "active".
#include <gtest/gtest.h>

#include <QTest>

#include "common/estring.h"
#include "controls/eoption.h"
#include "pages/e_config_advanced_global.h"
#include "pages/e_config_advanced_tcp.h"
#include "pages10_util.h"

using namespace pages10_test;

namespace {

// Drives two settings pages against radios built in memory: a test loads a page from the active
// store, edits or clicks its controls, saves, and reads the store back. Failures come out twice,
// as a false return from save and as text appended to the caller's error string. Snapshots of the
// store taken around a save show which keys it altered, and a device group is compared as one line
// of ticked labels. Where a test builds its page directly, the radio is declared first, so the raw
// pointer handed to the page outlives it.
const std::string long_text(size_t n) { return std::string(n, 'a'); }

// "None" first, then the ticked device labels.
std::string ticks(const std::vector<Upp::eOption*>& group) {
  // A blank goes in only once something has been gathered. A group with nothing ticked gives "",
  // which differs from "None", the label of the first box; several tests rely on telling these two
  // states apart.
  std::string out;
  for (const Upp::eOption* o : group)
    if (o->Get() != 0) out += (out.empty() ? "" : " ") + o->GetLabel().toStdString();
  return out;
}

}  // namespace

// The snapshot is taken between load and save, so an empty list of changed keys means that saving
// an unedited page writes back exactly what each mode's defaults hold.
TEST(TcpPage, EveryModeRoundTripsAndReloadsTheSame) {
  for (const char* mode : basic_modes) {
    SCOPED_TRACE(mode);
    auto radio = radio_of(mode);
    e_config_advanced_tcp page(nullptr, radio.get(), "advanced_tcp");
    page.load();
    const auto before = records(radio.get());
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(changed_keys(before, records(radio.get())).empty());
    const QString shown = page.window_size->text();
    // Loading again after the save must show the same text; otherwise a value would drift a little
    // with each round of load and save.
    page.load();
    EXPECT_EQ(page.window_size->text(), shown);
  }
}

TEST(TcpPage, KeepaliveBooleans) {
  // The store's truth type refuses every other spelling, so only these two can be loaded.
  const std::pair<const char*, int> cases[] = {{"true", 1}, {"false", 0}, {"true", 1}};
  for (const auto& [stored, ticked] : cases) {
    SCOPED_TRACE(stored);
    auto radio = radio_of("AP_BRIDGE");
    put(radio.get(), "netfilter_tcp_keepalive_proxy", stored);
    // This refused write follows the good one, so the load below reads what the refusal left
    // behind. The leading blank alone makes the spelling unacceptable.
    EXPECT_FALSE(radio->config.set(CFG_DB_ACTIVE, "netfilter_tcp_keepalive_proxy", " true"));
    e_config_advanced_tcp page(nullptr, radio.get(), "advanced_tcp");
    page.load();
    EXPECT_EQ(page.keepalive->Get(), ticked);
  }
}

// Accepted are 0 and 65535, both ends included, and an empty text; 65536, -1 and letters are
// refused. Each case has its own radio, so a refused value cannot leak into the next one.
TEST(TcpPage, WindowSizeBounds) {
  const std::pair<const char*, bool> cases[] = {{"0", true},      {"65535", true}, {"65536", false},
                                                {"-1", false},    {"abc", false},  {"", true}};
  for (const auto& [text, ok] : cases) {
    SCOPED_TRACE(text);
    auto radio = radio_of("AP_BRIDGE");
    e_config_advanced_tcp page(nullptr, radio.get(), "advanced_tcp");
    page.load();
    const std::string keepalive_before = get(radio.get(), "netfilter_tcp_keepalive_proxy");
    page.window_size->setText(text);
    // The box is flipped from its stored state so that the second write can be seen. If the window
    // size is refused, the old keepalive value must still be stored, which shows that the window
    // size is written first and that save stops there.
    page.keepalive->Set(keepalive_before == "true" ? 0 : 1);
    std::string errors;
    EXPECT_EQ(page.save(errors), ok) << errors;
    if (ok) {
      EXPECT_EQ(get(radio.get(), "netfilter_tcp_window_size"), text);
      EXPECT_NE(get(radio.get(), "netfilter_tcp_keepalive_proxy"), keepalive_before);
    } else {
      // For "65536" the text is "netfilter_tcp_window_size --> 65536: failed validation", with no
      // prefix or line end around it.
      EXPECT_EQ(errors, std::string("netfilter_tcp_window_size --> ") + text + ": failed validation");
      EXPECT_EQ(get(radio.get(), "netfilter_tcp_keepalive_proxy"), keepalive_before);
    }
  }
}

// QLineEdit's own maximum length also cuts texts set from code. Here six characters must survive
// setText, so that a stored value is shown as it is, while the limit of five applies to
// keystrokes.
TEST(TcpPage, LongLoadedValueShowsWholeButTypingStopsAtFive) {
  auto radio = radio_of("AP_BRIDGE");
  e_config_advanced_tcp page(nullptr, radio.get(), "advanced_tcp");
  page.window_size->setText("123456");
  EXPECT_EQ(page.window_size->text(), "123456");
  // Emptied first, so the typed characters are counted from zero: of "1234567" the 6 and the 7 are
  // dropped.
  page.window_size->clear();
  page.show();
  QTest::keyClicks(page.window_size.get(), "1234567");
  EXPECT_EQ(page.window_size->text(), "12345");
}

// With no active store the edit shows the marker text instead of a value, and the box stays clear.
TEST(TcpPage, TwoFailingSavesAppendTwoTexts) {
  auto radio = radio_without_active();
  e_config_advanced_tcp page(nullptr, radio.get(), "advanced_tcp");
  page.load();
  EXPECT_EQ(page.window_size->text(), "__MAGIC_NULL__");
  EXPECT_EQ(page.keepalive->Get(), 0);
  std::string errors;
  // Called for its effect, the result being dropped: a reason still pending from the load would
  // otherwise turn up in place of the marker in the saved error text.
  cfgdb_last_error();
  EXPECT_FALSE(page.save(errors));
  EXPECT_FALSE(page.save(errors));
  // Save appends to the string without clearing it or adding a separator, so two failures give the
  // marker twice in a row. A caller that wants one message has to pass an empty string.
  EXPECT_EQ(errors, "__MAGIC_NULL____MAGIC_NULL__");
}

TEST(GlobalPage, EveryModeRoundTripsAndReloadsTheSame) {
  for (const char* mode : basic_modes) {
    SCOPED_TRACE(mode);
    auto radio = radio_of(mode);
    e_config_advanced_global page(nullptr, radio.get(), "advanced_global");
    page.load();
    // Both groups are noted before the first save, so the labels after the reload are compared
    // with what the mode's defaults showed.
    const std::string ip = ticks(page.ip_devices), bridge = ticks(page.bridge_devices);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    // A stored list in another order comes back in the fixed order; a second round changes nothing.
    const auto before = records(radio.get());
    page.load();
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_TRUE(changed_keys(before, records(radio.get())).empty());
    EXPECT_EQ(ticks(page.ip_devices), ip);
    EXPECT_EQ(ticks(page.bridge_devices), bridge);
  }
}

// A row may hold several blank-separated names. Unknown names and other letter cases match no box
// and are lost on save; if nothing else was stored, even "None" stays clear, unlike for an empty
// list. The stored order survives only when the list names the ticked devices exactly once each:
// "wlan1 eth0 eth0" has three entries for two ticks, so it is rewritten as "eth0 wlan1".
TEST(GlobalPage, DeviceListsLoadAndSaveInTheFixedOrder) {
  struct row {
    std::vector<std::string> stored;
    const char* shown;
    const char* saved;
  } rows[] = {
      {{"br0 wlan0"}, "br0 wlan0", "br0 wlan0"},
      {{"br0", "wlan0"}, "br0 wlan0", "br0 wlan0"},
      {{"wlan1", "eth0", "br2"}, "br2 eth0 wlan1", "wlan1 eth0 br2"},  // the same devices: stored order kept
      {{"wlan1", "eth0", "eth0"}, "eth0 wlan1", "eth0 wlan1"},
      {{}, "None", ""},
      {{"BR0", "wlan9"}, "", ""},
      {{"eth1", "nosuch"}, "eth1", "eth1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    auto radio = radio_of("AP_BRIDGE");
    set_rows(radio.get(), "IPSETUP_DEVICES", "device", r.stored);
    e_config_advanced_global page(nullptr, radio.get(), "advanced_global");
    page.load();
    EXPECT_EQ(ticks(page.ip_devices), r.shown);
    std::string errors;
    ASSERT_TRUE(page.save(errors)) << errors;
    EXPECT_EQ(list_of(radio.get(), "IPSETUP_DEVICES", "device"), r.saved);
    // The joined text cannot tell one row "br0 wlan0" from two rows with one device each, so the
    // rows are counted too and must equal the number of names.
    EXPECT_EQ(radio->config.rows(CFG_DB_ACTIVE, "IPSETUP_DEVICES"),
              static_cast<int>(orvane::str_split(r.saved, " ", 0).size()));
  }
}

// One page lives through three loads while the store changes under it; each load has to clear the
// boxes as well as tick them.
TEST(GlobalPage, ReloadAfterAModeChangeKeepsNoStaleTicks) {
  auto radio = radio_of("STA_MASQ");
  e_config_advanced_global page(nullptr, radio.get(), "advanced_global");
  page.load();
  EXPECT_EQ(ticks(page.ip_devices), "br0 wlan0");
  page.ip_devices[4]->Set(1);  // eth0 by the user
  // Loading another schema swaps the active values while the page is open. The eth0 tick was never
  // saved, so the next load must drop it along with wlan0.
  ASSERT_TRUE(radio->config_load_schema("AP_MASQ"));
  page.load();
  EXPECT_EQ(ticks(page.ip_devices), "br0 br1");
  // "ETH0" matches no box because of its case. The load leaves the whole group clear, and the save
  // that follows removes the row, so the table ends with 0 rows.
  set_rows(radio.get(), "IPSETUP_DEVICES", "device", {"ETH0"});
  page.load();
  EXPECT_EQ(ticks(page.ip_devices), "");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(radio->config.rows(CFG_DB_ACTIVE, "IPSETUP_DEVICES"), 0);
}

// The clicks build on each other from br0 alone: adding br2 gives two ticks, and clearing both
// brings "None" back. The group never becomes empty through these clicks.
TEST(GlobalPage, GroupRules) {
  auto radio = radio_of("AP_BRIDGE");
  e_config_advanced_global page(nullptr, radio.get(), "advanced_global");
  page.load();
  // Index 0 is "None" and the devices follow, so br0 is 1, br2 is 3 and eth0 is 4.
  auto& ip = page.ip_devices;
  page.show();
  QTest::mouseClick(ip[3], Qt::LeftButton);  // br2
  EXPECT_EQ(ticks(ip), "br0 br2");
  QTest::mouseClick(ip[1], Qt::LeftButton);
  QTest::mouseClick(ip[3], Qt::LeftButton);
  EXPECT_EQ(ticks(ip), "None");
  QTest::mouseClick(ip[0], Qt::LeftButton);  // a ticked None stays ticked
  EXPECT_EQ(ticks(ip), "None");
  // Two devices are ticked first, so that the click on "None" has more than one box to clear.
  QTest::mouseClick(ip[6], Qt::LeftButton);
  QTest::mouseClick(ip[7], Qt::LeftButton);
  QTest::mouseClick(ip[0], Qt::LeftButton);
  EXPECT_EQ(ticks(ip), "None");
  EXPECT_TRUE(page.no_ip_device_checked());
  page.check_only_bridge_device(page.bridge_devices[2]);
  EXPECT_EQ(ticks(page.bridge_devices), "br1");
  // The sync derives "None" from the devices. With br1 ticked, "None" has to stay clear, so
  // nothing changes here.
  page.sync_bridge_none_option();
  EXPECT_EQ(ticks(page.bridge_devices), "br1");
  // Clearing from code also leaves "None" clear, so the group can be fully empty, and the query
  // below still reports that no device is ticked.
  page.clear_bridge_device_options();
  EXPECT_EQ(ticks(page.bridge_devices), "");
  EXPECT_TRUE(page.no_bridge_device_checked());
}

// The same page loads both values in turn, so the tick has to follow the store and not the box's
// earlier state.
TEST(GlobalPage, PeerTrackingAndHostnameLimit) {
  auto radio = radio_of("AP_BRIDGE");
  put(radio.get(), "PEER_TRACKING_ENABLE", "false");
  e_config_advanced_global page(nullptr, radio.get(), "advanced_global");
  page.load();
  EXPECT_EQ(page.peer_tracking->Get(), 0);
  put(radio.get(), "PEER_TRACKING_ENABLE", "true");
  page.load();
  EXPECT_EQ(page.peer_tracking->Get(), 1);
  // Text set from code gets past the typing limit of 30, which is how an overlong name reaches
  // save at all; there the store's own validation refuses it.
  page.hostname->setText(QString::fromStdString(long_text(31)));
  EXPECT_EQ(page.hostname->text().size(), 31);
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_EQ(errors, "ADMIN_HOSTNAME --> " + long_text(31) + ": failed validation");
  page.hostname->clear();
  page.show();
  QTest::keyClicks(page.hostname, QString::fromStdString(long_text(31)));
  EXPECT_EQ(page.hostname->text().size(), 30);
}

// The entries stand in the order in which save is expected to write the keys. Reordering the
// writes in the page means reordering this list as well.
TEST(GlobalPage, WriteOrderStopsAtTheFirstRefusal) {
  check_write_order("AP_BRIDGE", [](radio_t* r) {
    auto page = std::make_unique<e_config_advanced_global>(nullptr, r, "advanced_global");
    std::vector<text_field> f = {{page->hostname, "ADMIN_HOSTNAME", "hostB", ""},
                                 {page->basetime, "ADMIN_BASETIME", "x", long_text(1024)},
                                 {page->nickname, "ADMIN_NICKNAME", "nick", long_text(128)},
                                 {page->route_default, "ROUTE_DEFAULT", "10.0.0.9", "1.2.3"},
                                 {page->nat_inside, "IP_NAT_INSIDEDEV", "eth9", long_text(31)},
                                 {page->nat_outside, "IP_NAT_OUTSIDEDEV", "eth8", long_text(31)}};
    // The list points at edits inside the page. Moving the unique_ptr does not move the page
    // itself, so the pointers stay valid for as long as the result owns it.
    return built_page{std::move(page), f};
  });
}

// Missing data shows in three ways: edits carry the marker text, boxes are clear, and device
// groups tick "None", just as for an empty list.
TEST(GlobalPage, WithoutActive) {
  auto radio = radio_without_active();
  e_config_advanced_global page(nullptr, radio.get(), "advanced_global");
  page.load();
  // A braced list in a range loop needs a single element type, hence the casts to the common base.
  for (QLineEdit* e : {static_cast<QLineEdit*>(page.hostname), static_cast<QLineEdit*>(page.basetime),
                       static_cast<QLineEdit*>(page.nickname), static_cast<QLineEdit*>(page.route_default),
                       static_cast<QLineEdit*>(page.nat_inside), static_cast<QLineEdit*>(page.nat_outside)})
    EXPECT_EQ(e->text(), "__MAGIC_NULL__");
  EXPECT_EQ(ticks(page.ip_devices), "None");
  EXPECT_EQ(ticks(page.bridge_devices), "None");
  EXPECT_EQ(page.sysload_quiet->Get(), 0);
  std::string errors;
  EXPECT_FALSE(page.save(errors));
}
