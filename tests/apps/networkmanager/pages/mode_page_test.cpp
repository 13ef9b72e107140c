// The operating mode page: offered modes, the display names, the mode change and its effects on a
// real network editor, the radio ID and distance checks of the store, the editing lock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <thread>

#include "model/history_entries.h"
#include "pages/e_config_basic_mode.h"
#include "editor/diagram.h"
#include "pages_fixture.h"
#include "radio/rd_vocab.h"

using namespace pages_test;

namespace {

// Keeps the order of the list, so comparing the result checks the order of the entries as well as
// their texts.
std::vector<std::string> entries(const e_config_basic_mode& page) {
  std::vector<std::string> out;
  for (int i = 0; i < page.mode_list->count(); ++i) out.push_back(page.mode_list->itemText(i).toStdString());
  return out;
}

// Selects by the exact text shown. A failed ASSERT leaves only this helper, so the calling test
// goes on with the mode that was selected before.
void choose(e_config_basic_mode& page, const char* display) {
  const int i = page.mode_list->findText(display);
  ASSERT_GE(i, 0) << display;
  page.mode_list->setCurrentIndex(i);
}

}  // namespace

// The rows vary one input at a time. "Vintro Direct Link" is offered for firmware 202401010000 and
// for an unknown version but not for 202310161253. The fourth row differs from the first only in
// the model base, and that alone reduces the list to "Ethernet Only".
TEST(ModePage, ChoiceListPerModelLineAndFirmware) {
  struct row {
    const char* model;
    const char* version;
    // Null keeps the base that the test radio's details already hold.
    const char* base_override;
    std::vector<std::string> shown;
  } rows[] = {
      {"K63An", "202401010000", nullptr,
       {"AP Bridge", "Vintro Direct Link", "AP Masquerade", "AP Router", "Station Bridge", "Wirepoint",
        "Station Masquerade", "Station Router", "Ethernet Only"}},
      {"K63An", "UNKNOWN", nullptr,
       {"AP Bridge", "Vintro Direct Link", "AP Masquerade", "AP Router", "Station Bridge", "Wirepoint",
        "Station Masquerade", "Station Router", "Ethernet Only"}},
      {"K63An", "202310161253", nullptr,
       {"AP Bridge", "AP Masquerade", "AP Router", "Station Bridge", "Wirepoint", "Station Masquerade",
        "Station Router", "Ethernet Only"}},
      {"K63An", "202401010000", "K63a", {"Ethernet Only"}},
      {"K41Eg", "202401010000", nullptr, {"Ethernet Only"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.model) + " " + r.version);
    radio_t radio{QImage()};
    radio.details.reset(nm_test::radio_details(15234, "AP_BRIDGE", r.model));
    radio.details->set(RD_VERSION, r.version);
    if (r.base_override) radio.details->set(RD_MODEL_BASE, r.base_override);
    // load is not called: the constructor fills the list from the radio's details, so version and
    // base have to be set before this line. The page also works without a network editor here.
    e_config_basic_mode page(nullptr, &radio, "mode");
    EXPECT_EQ(entries(page), r.shown);
    EXPECT_EQ(page.mode_list->currentIndex(), 0);
    EXPECT_EQ(mode_choice_list(&radio).size(), r.shown.size());
  }
}

// A name outside the table passes through unchanged in both directions, as NONE and the null
// marker show. ONDRALUX has a display name although none of the lists above offers it.
TEST(ModePage, DisplayNamesBothWays) {
  const std::pair<const char*, const char*> rows[] = {
      {"AP_BRIDGE", "AP Bridge"},         {"AP_VDLINK", "Vintro Direct Link"},  {"AP_MASQ", "AP Masquerade"},
      {"AP_ROUTE", "AP Router"},          {"STA_BRIDGE", "Station Bridge"},    {"STA_WIREPONT", "Wirepoint"},
      {"STA_MASQ", "Station Masquerade"}, {"STA_ROUTE", "Station Router"},     {"ONDRALUX", "Ondralux(tm)"},
      {"ETHONLY", "Ethernet Only"},       {"NONE", "NONE"},                    {"__MAGIC_NULL__", "__MAGIC_NULL__"}};
  for (const auto& [value, text] : rows) {
    EXPECT_EQ(mode_display_name(value), text);
    EXPECT_EQ(mode_from_display_name(text), value);
  }
  // The lookup is case-sensitive, so this text finds no entry and comes back as it was.
  EXPECT_EQ(mode_from_display_name("ethernet only"), "ethernet only");
}

// The page does no range check of its own; it hands back the store's refusal as the error text.
// The rows sit on the limits: distances -1 and 70 pass while -2 and 71 fail, and an ID of 127
// characters passes while 128 fail. An empty value is accepted for both.
TEST(ModePage, DistanceAndRadioIdAreCheckedByTheStore) {
  struct row {
    std::string id, distance;
    bool ok;
    std::string error;
  } rows[] = {
      {"north-1", "-1", true, ""},
      {"north-1", "70", true, ""},
      {"north-1", "", true, ""},
      {"", "5", true, ""},
      {std::string(127, 'a'), "5", true, ""},
      {"north-1", "71", false, "wlan0_MAXDISTANCE --> 71: failed validation"},
      {"north-1", "-2", false, "wlan0_MAXDISTANCE --> -2: failed validation"},
      {std::string(128, 'a'), "5", false, "ADMIN_NICKNAME --> " + std::string(128, 'a') + ": failed validation"},
      {"bad\x01id", "5", false, "ADMIN_NICKNAME --> bad\x01id: failed validation"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.id.substr(0, 10) + "/" + r.distance);
    // A new radio for each row, so a value left by an earlier row cannot hide a missing write.
    auto radio = radio_of("AP_BRIDGE");
    e_config_basic_mode page(nullptr, radio.get(), "mode");
    page.load();
    page.radio_id->setText(QString::fromUtf8(r.id));
    page.distance->setText(QString::fromUtf8(r.distance));
    std::string errors;
    EXPECT_EQ(page.save(errors), r.ok);
    EXPECT_EQ(errors, r.error);
    if (r.ok) {
      EXPECT_EQ(get(radio.get(), "ADMIN_NICKNAME"), r.id);
      EXPECT_EQ(get(radio.get(), "wlan0_MAXDISTANCE"), r.distance);
    } else if (r.error.starts_with("wlan0_MAXDISTANCE")) {
      EXPECT_EQ(get(radio.get(), "ADMIN_NICKNAME"), r.id);  // written before the refused distance
      // The refused distance leaves the value the radio started with.
      EXPECT_EQ(get(radio.get(), "wlan0_MAXDISTANCE"), "5");
    }
  }
}

// A save that keeps the mode must not take the path of a mode change, which drops links and resets
// the database.
TEST(ModePage, UnchangedModeKeepsLinksAndEveryOtherKey) {
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  n.add(15001, {15000});
  ASSERT_EQ(n.e.peerlinks.size(), 1u);
  // A marker that differs from the default. A reset of the database would remove it, as the mode
  // change test below shows.
  put(a, "br0_IPADDR", "10.9.9.9");
  e_config_basic_mode page(&n.e, a, "mode");
  page.load();
  EXPECT_EQ(page.mode_list->currentText().toStdString(), "AP Bridge");
  const auto before = records(a);
  page.radio_id->setText("north");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(n.e.peerlinks.size(), 1u);
  EXPECT_TRUE(n.e.history_pending.empty());
  // Compares the whole list of changed keys, so any further write by the page fails here.
  EXPECT_EQ(changed_keys(before, records(a)), std::vector<std::string>{"ADMIN_NICKNAME"});
}

// The new mode's database starts from defaults, takes SSID, frequency and channel width from the
// network's global details, and then receives the fields of the page. Links of the changed radio
// go, links between other radios stay.
TEST(ModePage, ModeChangeDropsLinksResetsTheDatabaseAndTakesTheNetworkSettings) {
  nm_test::net n;
  radio_t* a = n.add(15000, {15001, 15002});
  radio_t* b = n.add(15001, {15000});
  radio_t* c = n.add(15003, {15001});
  // Radio a gives the links to 15001 and 15002, and c the link to 15001. The entry of b for 15000
  // is the other end of a's first link, so there are three links and not four.
  ASSERT_EQ(n.e.peerlinks.size(), 3u);
  n.e.global_details.set_rf_ssid("plant-7");
  n.e.global_details.set_rf_frequency("2462");
  n.e.global_details.set_rf_channel_width("10");
  const std::string model = get(a, "model");
  put(a, "br0_IPADDR", "10.9.9.9");
  e_config_basic_mode page(&n.e, a, "mode");
  page.load();
  choose(page, "Station Bridge");
  page.radio_id->setText("yard");
  page.distance->setText("12");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;

  EXPECT_EQ(get(a, "AVS_MODE"), "STA_BRIDGE");
  // The model is carried over, unlike the other settings that the reset returns to defaults.
  EXPECT_EQ(get(a, "model"), model);
  // The SSID is stored as hex bytes after "H::": p is 70, l is 6C, and so on up to 7, which is 37.
  EXPECT_EQ(get(a, "wlan0_SSID"), "H::70:6C:61:6E:74:2D:37");
  EXPECT_EQ(get(a, "wlan0_AP_CHANNEL"), "2462");
  EXPECT_EQ(get(a, "wlan0_RFWIDTH"), "10");
  // These two have to be written after the reset, or the defaults of the new mode would replace
  // them.
  EXPECT_EQ(get(a, "ADMIN_NICKNAME"), "yard");
  EXPECT_EQ(get(a, "wlan0_MAXDISTANCE"), "12");
  EXPECT_EQ(get(a, "wlan0_MODE"), "sta");
  EXPECT_NE(get(a, "br0_IPADDR"), "10.9.9.9");  // back to the new mode's default
  for (peerlink_t* l : n.e.peerlinks) EXPECT_TRUE(l->radio1 != a && l->radio2 != a);
  EXPECT_EQ(n.e.peerlinks.size(), 1u);  // c to b stays
  // The partner's own peer row goes together with the link, so b has no peer left, while c keeps
  // its row for b.
  EXPECT_EQ(radio_repeater_peer_count(b, "wlan0"), 0);
  EXPECT_EQ(radio_repeater_peer_count(c, "wlan0"), 1);
  // One pending entry for each of the two links removed from a.
  ASSERT_EQ(n.e.history_pending.size(), 2u);
  for (historyentry_t* e : n.e.history_pending) EXPECT_TRUE(dynamic_cast<historyentry_peer_add_remove_t*>(e));
  // Taking the lock shows that save released it. It is given back at once so that the editor is
  // left unlocked.
  EXPECT_TRUE(n.e._editing_try_lock("test", -1));
  n.e._editing_unlock("test", -1);

  page.load();
  EXPECT_EQ(page.mode_list->currentText().toStdString(), "Station Bridge");
  EXPECT_EQ(page.radio_id->text().toStdString(), "yard");
}

// A network value the new mode's database refuses: the mode change is checked before anything
// goes, so the radio, its partner, the links and the history are as before.
TEST(ModePage, ARefusedNetworkValueLeavesTheRadioItsLinksAndTheHistory) {
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  ASSERT_EQ(n.e.peerlinks.size(), 1u);
  n.e.global_details.set_rf_frequency("9999");  // outside 2400..6000
  put(a, "br0_IPADDR", "10.9.9.9");
  // Taken after the marker is written, so a lost marker would show up as a changed key.
  const auto before_a = records(a), before_b = records(b);
  const std::vector<peerlink_t*> links = n.e.peerlinks;
  const size_t steps = n.undo_steps();
  e_config_basic_mode page(&n.e, a, "mode");
  page.load();
  choose(page, "Station Bridge");
  page.radio_id->setText("yard");
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  // The refusal names the radio as well as the key, unlike the plain store message for a refused
  // ID or distance.
  EXPECT_EQ(errors, "ERROR: radio Z-TVN-15000 wlan0_AP_CHANNEL --> 9999: failed validation");
  EXPECT_TRUE(changed_keys(before_a, records(a)).empty());
  EXPECT_TRUE(changed_keys(before_b, records(b)).empty());
  // Compares pointers: the link objects must be the same ones, not removed and built again.
  EXPECT_EQ(n.e.peerlinks, links);
  EXPECT_TRUE(n.e.history_pending.empty());
  EXPECT_EQ(n.undo_steps(), steps);
  // No configuration of this name may stay behind in the radio after the refused change.
  EXPECT_FALSE(a->config.exists("active~mode"));
  // The path that refuses the change has to release the lock too.
  EXPECT_TRUE(n.e._editing_try_lock("test", -1));
  n.e._editing_unlock("test", -1);
}

// The mode change is complete before the radio ID is written, and a refused ID does not undo it.
// So save returns false here although the new mode is stored, and a caller must not read false as
// "nothing changed".
TEST(ModePage, ARefusedRadioIdAfterAModeChangeKeepsTheChange) {
  nm_test::net n;
  radio_t* a = n.add(15000);
  e_config_basic_mode page(&n.e, a, "mode");
  page.load();
  choose(page, "AP Router");
  page.radio_id->setText(QString(128, QLatin1Char('x')));
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_TRUE(errors.starts_with("ADMIN_NICKNAME --> "));
  EXPECT_EQ(get(a, "AVS_MODE"), "AP_ROUTE");
}

TEST(ModePage, AStoredModeWithoutAnEntryIsKeptByASave) {
  auto r = radio_of("AP_VDLINK");
  r->details->set(RD_VERSION, "201901010000");  // old firmware: no "Vintro Direct Link" entry
  e_config_basic_mode page(nullptr, r.get(), "mode");
  put(r.get(), "br0_IPADDR", "10.9.9.9");
  page.load();
  // No entry is selected. If the list fell back to its first entry, the save below would turn the
  // radio into an AP Bridge and reset its address.
  EXPECT_EQ(page.mode_list->currentIndex(), -1);
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "AVS_MODE"), "AP_VDLINK");
  EXPECT_EQ(get(r.get(), "br0_IPADDR"), "10.9.9.9");
  // The user's choice applies as usual.
  choose(page, "AP Bridge");
  // Once an entry is selected, the same page performs the change that it left out before.
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(get(r.get(), "AVS_MODE"), "AP_BRIDGE");
  shot(page, "mode_without_entry");
}

// Save has to wait for the editing lock and then finish the change; it must not give up because
// another thread holds it.
TEST(ModePage, ModeChangeWaitsForAThreadHoldingTheEditingLock) {
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  n.add(15001, {15000});
  e_config_basic_mode page(&n.e, a, "mode");
  page.load();
  choose(page, "Wirepoint");
  // Created after load and the choice, so the save is the step that meets the held lock.
  lock_holder holder(n.e);
  std::string errors;
  // Kept in a variable so that the wait is checked first, even when the save fails.
  const bool ok = page.save(errors);
  EXPECT_TRUE(holder.waited());
  EXPECT_TRUE(ok) << errors;
  EXPECT_EQ(get(a, "AVS_MODE"), "STA_WIREPONT");
  EXPECT_TRUE(n.e.peerlinks.empty());
  EXPECT_TRUE(holder.free_now());
}
