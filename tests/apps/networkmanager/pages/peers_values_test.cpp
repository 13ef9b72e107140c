// The peers page stores every value the link editor accepted: Add to a radio of the network or to
// an address outside it, and Modify of a row whose far radio is not in the network (a red row);
// a value the store refuses is shown and changes nothing.
#include <gtest/gtest.h>

#include "editor/dialogs.h"
#include "model/peerlink.h"
#include "pages/e_config_basic_peers.h"
#include "link_editor_script.h"
#include "pages_fixture.h"

using namespace pages_test;
using nm_test::wlan0_of;

namespace {

// Every field of the link editor changed from the row defaults.
dialog_values edited(radio_t* r, const std::string& mac) {
  // Starting from the defaults keeps the keys that are not edited in the map. A field the page
  // drops on the way to the store would come back with its default and fail expect_stored.
  auto m = repeater_peer_defaults(r, "");
  m["mac"] = mac;
  m["keytype"] = "WEP64";
  // Five hex bytes, the 40 bits that a WEP64 key takes.
  m["key"] = "11:22:33:44:55";
  m["timeout"] = "4321";
  m["hop"] = "7";
  m["cost"] = "321";
  m["enable"] = "false";
  m["rates"] = "60 540";
  m["batchacks"] = "true";
  m["prio"] = "3";
  return m;
}

// The address itself is not compared, because m holds it as a serial number while the row holds a
// MAC. A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_stored(radio_t* r, const std::string& peer_mac, const dialog_values& m) {
  const auto row = radio_repeater_peer_get(r, "wlan0", peer_mac);
  ASSERT_FALSE(row.empty()) << peer_mac;
  for (const char* key : {"keytype", "key", "timeout", "hop", "cost", "enable", "rates", "batchacks", "prio"})
    EXPECT_EQ(row.at(key), m.at(key)) << key;
}

}  // namespace

TEST(PeersValues, AddStoresEveryEditedValueOnBothEnds) {
  for (const bool in_network : {true, false}) {
    SCOPED_TRACE(in_network ? "peer in the network" : "peer outside the network");
    link_editor_script script;
    nm_test::net n;
    radio_t* a = n.add(15000);
    // Without a second radio b stays null; the link is still made, but there is no far row to
    // check.
    radio_t* b = in_network ? n.add(15001) : nullptr;
    e_config_basic_peers page(&n.e, a, "peers", "wlan0");
    page.load();
    const auto m = edited(a, "15001");
    script.answer(m);
    page.add->click();
    ASSERT_EQ(page.table->GetCount(), 1);
    expect_stored(a, wlan0_of(15001), m);
    // The far end's row is found under the address of a and must hold the same values.
    if (b) expect_stored(b, wlan0_of(15000), m);
    ASSERT_EQ(n.e.peerlinks.size(), 1u);
    EXPECT_TRUE(n.e.peerlinks[0]->flags & PEERLINK_DISABLED);
    EXPECT_EQ(n.e.history_pending.size(), 1u);
  }
}

TEST(PeersValues, ModifyOfARedRowStoresEveryEditedValue) {
  for (const bool same_mac : {true, false}) {
    SCOPED_TRACE(same_mac ? "same address" : "new address");
    link_editor_script script;
    nm_test::net n;
    radio_t* a = n.add(15000, {15009});
    e_config_basic_peers page(&n.e, a, "peers", "wlan0");
    page.load();
    ASSERT_EQ(page.table->GetCount(), 1);
    // Loading selects no row, so there is no link under the cursor until SetCursor.
    ASSERT_TRUE(page.cursor_link() == nullptr);
    page.table->SetCursor(0);
    ASSERT_TRUE(page.cursor_link());
    ASSERT_FALSE(page.cursor_link()->radio2);  // the red row
    // The same peer in two forms: the MAC to look up the stored row, and below it the serial
    // number as typed in the editor.
    const std::string mac = same_mac ? wlan0_of(15009) : wlan0_of(15008);
    const auto m = edited(a, same_mac ? "15009" : "15008");
    script.answer(m);
    page.modify->click();
    ASSERT_EQ(page.table->GetCount(), 1);
    EXPECT_EQ(page.table->Get(0, 1).toByteArray().toStdString(), mac);
    expect_stored(a, mac, m);
    // A new address must replace the link to 15009; a second link beside it would make this 2.
    ASSERT_EQ(n.e.peerlinks.size(), 1u);
    EXPECT_TRUE(n.e.peerlinks[0]->flags & PEERLINK_DISABLED);
  }
}

TEST(PeersValues, ARefusedValueIsShownAndChangesNothing) {
  for (const bool modify : {false, true}) {
    SCOPED_TRACE(modify ? "modify" : "add");
    link_editor_script script;
    prompts p;
    nm_test::net n;
    // The link to 15009 gives Modify a row to work on, while Add tries 15001, which is not yet a
    // peer.
    radio_t* a = n.add(15000, {15009});
    e_config_basic_peers page(&n.e, a, "peers", "wlan0");
    page.load();
    page.table->SetCursor(0);
    const auto before = records(a);
    const size_t links = n.e.peerlinks.size();
    auto m = edited(a, modify ? "15009" : "15001");
    // The only bad value in the map: the others are accepted in the tests above, so the refusal
    // comes from the letter in the number. Whatever was already written or linked by then has to
    // be gone again.
    m["timeout"] = "43x21";
    script.answer(m);
    if (modify) page.modify->click();
    else page.add->click();
    EXPECT_TRUE(changed_keys(before, records(a)).empty());
    EXPECT_EQ(n.e.peerlinks.size(), links);
    EXPECT_TRUE(n.e.history_pending.empty());
    // One refusal gives one prompt, not one for each value or each end.
    ASSERT_EQ(p.shown.size(), 1u);
    EXPECT_NE(p.shown[0].find("timeout --&gt; 43x21: failed validation"), std::string::npos) << p.shown[0];
  }
}
