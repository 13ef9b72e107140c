// The discovery-service page: its device group clicked on the real boxes, loads of stored lists
// (one after another), what save writes and the layout.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_advanced_rem_discover.h"
#include "pages11_fixture.h"

using namespace pages_test;

namespace {

// "None" first, then the seven devices: "N" or a device name per ticked box, blank-separated.
std::string ticks(const e_config_advanced_rem_discover& p) {
  // "N" stands for the box that is kept apart from the devices, so "N br2" can show a state in
  // which both are ticked. Devices and names are read with the same index and must stay parallel.
  std::string out = p.none->Get() ? "N" : "";
  for (size_t i = 0; i < p.devices.size(); ++i)
    if (p.devices[i]->Get()) out += std::string(out.empty() ? "" : " ") + p.device_names[i];
  return out;
}

// An unknown name gives a null pointer, and click reads the box at once. Click lists may therefore
// hold only "N" or one of the page's device names.
Upp::eOption* box_named(e_config_advanced_rem_discover& p, const std::string& n) {
  if (n == "N") return p.none.get();
  for (size_t i = 0; i < p.devices.size(); ++i)
    if (n == p.device_names[i]) return p.devices[i].get();
  return nullptr;
}

// Aims at the middle of the check image rather than of the widget, which can be much wider than
// the image it draws.
void click(Upp::eOption* box) { QTest::mouseClick(box, Qt::LeftButton, {}, box->CheckImageRect().center()); }

// Names are joined in stored order, so comparing the text checks the order as well as the set of
// devices.
std::string stored_devices(radio_t* r) {
  std::string out;
  r->config.getlist(CFG_DB_ACTIVE, "security_discover_devices", "device", " ", out);
  return out;
}

// The table is deleted first so that no earlier rows survive, and an empty list stops there,
// leaving no rows. A failing ASSERT leaves only this helper; the calling test runs on.
void store_devices(radio_t* r, const std::string& list) {
  ASSERT_TRUE(r->config.deltable(CFG_DB_ACTIVE, "security_discover_devices"));
  if (!list.empty()) {
    ASSERT_TRUE(r->config.setlist(CFG_DB_ACTIVE, "security_discover_devices", "device", list, " "));
  }
}

}  // namespace

// A list is rewritten only if it differs from the ticked set. "wlan1 br0" keeps its order, while
// "wlan1 br0 br0" has a duplicate and becomes "br0 wlan1". Names without a box are dropped on
// save.
TEST(RemDiscoverPage, LoadAndSaveOfStoredLists) {
  struct row {
    const char* stored;
    const char* shown;
    const char* saved;
  } rows[] = {{"br0 wlan0", "br0 wlan0", "br0 wlan0"},
              {"", "N", ""},
              {"wlan1 br0", "br0 wlan1", "wlan1 br0"},  // the same devices keep their stored order
              {"wlan1 br0 br0", "br0 wlan1", "br0 wlan1"},
              {"BR0", "", ""},
              {"ttyS0", "", ""},
              {"ttyS0 eth1", "eth1", "eth1"},
              {"eth0 eth1 wlan0", "eth0 eth1 wlan0", "eth0 eth1 wlan0"}};
  // Three modes times eight lists, each with a fresh radio and page, so no tick or row carries
  // over from one combination to the next.
  for (const char* mode : {"AP_MASQ", "STA_BRIDGE", "AP_VDLINK"}) {
    for (const row& c : rows) {
      SCOPED_TRACE(std::string(mode) + " '" + c.stored + "'");
      auto r = radio_of(mode);
      store_devices(r.get(), c.stored);
      e_config_advanced_rem_discover page(nullptr, r.get(), "advanced_rem_discover");
      EXPECT_EQ(ticks(page), "");  // a fresh page ticks nothing
      page.load();
      EXPECT_EQ(ticks(page), c.shown);
      std::string errors;
      ASSERT_TRUE(page.save(errors)) << errors;
      EXPECT_EQ(stored_devices(r.get()), c.saved);
      // These keys were loaded and not edited, so save has to write them back as they were; the
      // expected values are the same in all three modes.
      EXPECT_EQ(get(r.get(), "security_discover_passive"), "false");
      EXPECT_EQ(get(r.get(), "security_discover_enabled"), "true");
      EXPECT_EQ(get(r.get(), "security_discover_ip"), "0.0.0.0");
      EXPECT_EQ(get(r.get(), "security_discover_port"), "14402");
    }
  }
}

// Both loads go through one page. The last row matters most: after eth0, a list with only an
// unknown name must clear the old tick without ticking "None" in its place.
TEST(RemDiscoverPage, ALoadReplacesWhatAnEarlierLoadTicked) {
  struct row {
    const char* first;
    const char* second;
    const char* shown;
  } rows[] = {{"br0 wlan0", "eth0", "eth0"}, {"br0 wlan0", "", "N"}, {"", "br1", "br1"}, {"eth0", "ttyS0", ""}};
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    auto r = radio_of("AP_MASQ");
    e_config_advanced_rem_discover page(nullptr, r.get(), "advanced_rem_discover");
    store_devices(r.get(), c.first);
    page.load();
    store_devices(r.get(), c.second);
    page.load();
    EXPECT_EQ(ticks(page), c.shown);
    std::string errors;
    ASSERT_TRUE(page.save(errors));
    // "N" is a sign used by this test and not a device name, so a group showing it must have
    // stored an empty list.
    EXPECT_EQ(stored_devices(r.get()), std::string(c.shown) == "N" ? "" : c.shown);
  }
}

// Each row loads a list and then clicks in order. After any click either "None" or at least one
// device is ticked, even when the load had left the group fully clear.
TEST(RemDiscoverPage, ClickSequencesOnTheRealBoxes) {
  struct row {
    const char* start;  // stored list loaded first
    std::vector<const char*> clicks;
    const char* after;
  } rows[] = {
      {"", {"N"}, "N"},                          // "None" cannot be cleared while nothing is ticked
      {"", {"br1"}, "br1"},                      // a device clears "None"
      {"", {"br1", "N"}, "N"},                   // "None" clears the devices
      {"", {"br1", "br1"}, "N"},                 // clearing the last ticked device ticks "None"
      {"br0 eth0", {"br0"}, "eth0"},             // one left: "None" stays clear
      {"br0 eth0", {"br0", "eth0"}, "N"},
      {"ttyS0", {"wlan1"}, "wlan1"},             // a fully clear group
      {"ttyS0", {"N"}, "N"},
      {"br2 eth0 wlan1", {"N", "N"}, "N"},
  };
  for (const row& c : rows) {
    std::string trace = std::string(c.start) + ":";
    for (const char* k : c.clicks) trace += std::string(" ") + k;
    SCOPED_TRACE(trace);
    auto r = radio_of("AP_MASQ");
    store_devices(r.get(), c.start);
    e_config_advanced_rem_discover page(nullptr, r.get(), "advanced_rem_discover");
    // The lowest control ends at y = 330, so a height of 360 leaves all the boxes inside the page
    // for the clicks.
    page.resize(500, 360);
    page.show();
    page.load();
    // For "br2 eth0 wlan1" with two clicks on "N", the first clears three devices and ticks
    // "None"; the second finds it ticked with no device beside it and must leave it so.
    for (const char* k : c.clicks) click(box_named(page, k));
    EXPECT_EQ(ticks(page), c.after);
    page.hide();
  }
}

// Setting a box from code does not apply the group's rules. Code that does so has to bring the
// group into line itself, through the operations called below.
TEST(RemDiscoverPage, SettingFromCodeFiresNoHandlerAndGroupOperations) {
  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_discover page(nullptr, r.get(), "advanced_rem_discover");
  page.devices[2]->Set(1);
  page.devices[2]->SetData(1);
  EXPECT_EQ(ticks(page), "br2");  // no handler ran: "None" stays clear
  // Forces a state that the click rules do not allow, "None" together with br2, to give the sync
  // something to put right: the device wins and "None" is cleared.
  page.none->Set(1);
  EXPECT_EQ(ticks(page), "N br2");
  page.device_group.sync_master();
  EXPECT_EQ(ticks(page), "br2");
  EXPECT_FALSE(page.device_group.no_item_ticked());
  page.device_group.tick_only(page.devices[5].get());
  EXPECT_EQ(ticks(page), "wlan0");
  // "None" is cleared too. This is the state a load leaves when it finds only unknown names.
  page.device_group.clear_group();
  EXPECT_EQ(ticks(page), "");
  EXPECT_TRUE(page.device_group.no_item_ticked());
}

// Covers three cases: edits that are accepted, a refusal part way through save, and a radio with
// no active store.
TEST(RemDiscoverPage, EditsRefusalsAndNoActive) {
  auto r = radio_of("STA_BRIDGE");
  store_devices(r.get(), "br0");
  e_config_advanced_rem_discover page(nullptr, r.get(), "advanced_rem_discover");
  page.resize(500, 360);
  page.show();
  page.load();
  page.passive->Set(1);
  // br0 was the only tick, so this click brings "None" back, and the save below must empty the
  // stored list.
  click(page.devices[0].get());  // the last device: "None" again
  page.address->setText("");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "security_discover_passive"), "true");
  EXPECT_EQ(get(r.get(), "security_discover_ip"), "");
  EXPECT_EQ(stored_devices(r.get()), "");
  // The port is out of range while the list has a new tick, so the store shows how far save got
  // before the refusal.
  page.port->setText("70000");
  click(page.devices[3].get());
  EXPECT_FALSE(page.save(errors));
  EXPECT_EQ(errors, "security_discover_port --> 70000: failed validation");
  EXPECT_EQ(stored_devices(r.get()), "eth0");  // the list before the port was written

  auto none = radio_without_active();
  // Drops any reason still pending, so that the failing save further down reports the marker text
  // alone.
  cfgdb_last_error();
  e_config_advanced_rem_discover bare(nullptr, none.get(), "advanced_rem_discover");
  bare.load();
  EXPECT_EQ(ticks(bare), "N");
  EXPECT_EQ(bare.passive->Get(), 0);
  EXPECT_EQ(bare.service->Get(), 0);
  EXPECT_EQ(bare.address->text().toStdString(), MAGIC_NULL);
  EXPECT_EQ(bare.port->text().toStdString(), MAGIC_NULL);
  std::string e2;
  EXPECT_FALSE(bare.save(e2));
  EXPECT_EQ(e2, MAGIC_NULL);
}

// Widths are measured with the page's own fonts at run time, so the expected rectangles hold for
// whatever font is in use.
TEST(RemDiscoverPage, LayoutAndScreenshot) {
  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_discover page(nullptr, r.get(), "advanced_rem_discover");
  const int L = Upp::text_width(page.devices_caption->font(), "Discovery Configuration Tools Passive:", -1, 0);
  const int E = Upp::edit_ctrl_width(*page.address, "FFFFFFFFFFFFFFFF", -1, 0);
  EXPECT_EQ(page.passive->geometry(), QRect(10, 10, page.passive->GetMinSize().width(), 25));
  EXPECT_EQ(page.service->geometry(), QRect(10, 40, page.passive->GetMinSize().width(), 25));
  EXPECT_EQ(page.devices_caption->geometry(), QRect(10, 70, L, 25));
  // The field column starts at 10 for the margin plus L for the caption plus 5 for the gap, hence
  // L + 15.
  EXPECT_EQ(page.none->geometry(), QRect(L + 15, 70, E, 25));
  // Device boxes follow "None" without gaps: the first is at y = 95, the seventh at 245, ending at
  // 270, which leaves 5 before the address at 275.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(page.devices[static_cast<size_t>(i)]->geometry(), QRect(L + 15, 95 + 25 * i, E, 25));
  EXPECT_EQ(page.address->geometry(), QRect(L + 15, 275, E, 25));
  EXPECT_EQ(page.port->geometry(), QRect(L + 15, 305, E, 25));
  EXPECT_FALSE(page.none->label_first);
  EXPECT_TRUE(page.passive->label_first);
  store_devices(r.get(), "br0 wlan0");
  page.load();
  shot(page, "rem_discover", QSize(520, 345));
}
