// The page sequencers on real pages and real stores: every basic course, has_next and
// can_go_back, the advanced hubs and spokes, Back skipping entries equal to the current page.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "controls/eoption.h"
#include "pages/e_config_basic_mode.h"
#include "pages/e_config_select.h"
#include "pages/e_flow.h"
#include "pages_fixture.h"
#include "radio/rd_vocab.h"

using namespace pages_test;

namespace {

// Next from "select" with "Mode Select" chosen, then Next while there is one.
std::vector<std::string> walk(e_flow_basic& flow) {
  std::vector<std::string> names;
  flow.start();
  flow.current()->load();
  names.push_back(flow.current()->name);
  for (int guard = 0; guard < 20 && flow.has_next(); ++guard) {
    flow.next();
    // A next() that stays put would repeat the last name, so the walk ends here instead of adding
    // a duplicate. The guard of 20 only bounds a flow that never settles: the longest course
    // expected below has nine pages.
    if (flow.current()->name == names.back()) break;
    // Each new page is loaded before the loop asks has_next() again, in the order a user would
    // meet it.
    flow.current()->load();
    names.push_back(flow.current()->name);
  }
  return names;
}

using v = std::vector<std::string>;

}  // namespace

// Each row pairs a stored mode with a model, since both shape the course. AP_BRIDGE on "K63An"
// goes from br0 straight to rate_type, while the same mode on "K63An-mm" puts antennas between
// them. The STA rows have no rate_type step, and ETHONLY ends at br0.
TEST(BasicFlow, CoursePerModeWithAndWithoutTheAntennaStep) {
  struct row {
    const char* mode;
    const char* model;
    v course;
  } rows[] = {
      {"AP_BRIDGE", "K63An", {"select", "mode", "br0", "rate_type", "crypto", "acl", "peers"}},
      {"AP_BRIDGE", "K63An-mm", {"select", "mode", "br0", "antennas", "rate_type", "crypto", "acl", "peers"}},
      {"AP_VDLINK", "K63An", {"select", "mode", "br0", "rate_type", "crypto", "vdl", "acl"}},
      {"AP_MASQ", "K63An", {"select", "mode", "br1", "br0", "rate_type", "crypto", "acl", "peers"}},
      {"AP_ROUTE", "K63Aa-lp", {"select", "mode", "br1", "br0", "antennas", "rate_type", "crypto", "acl", "peers"}},
      {"STA_BRIDGE", "K63An", {"select", "mode", "br0", "crypto", "acl"}},
      {"STA_BRIDGE", "K63An-mm", {"select", "mode", "br0", "antennas", "crypto", "acl"}},
      {"STA_WIREPONT", "K63An", {"select", "mode", "crypto", "acl"}},
      {"STA_WIREPONT", "K63An-mm", {"select", "mode", "antennas", "crypto", "acl"}},
      {"STA_MASQ", "K63An-mm", {"select", "mode", "br0", "wlan0", "antennas", "crypto", "acl"}},
      {"STA_ROUTE", "K63An", {"select", "mode", "br0", "wlan0", "crypto", "acl"}},
      {"ETHONLY", "K63An", {"select", "mode", "br0"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + " " + r.model);
    auto radio = radio_of(r.mode, r.model);
    e_flow_basic flow(nullptr, radio.get());
    EXPECT_EQ(walk(flow), r.course);
    // walk() can also stop on a repeated name or on its guard, so this confirms that the course
    // ended because no page was left.
    EXPECT_FALSE(flow.has_next());
    EXPECT_TRUE(flow.can_go_back());
  }
}

// Four radios refuse the basic course for four different reasons: a changed model base, an old
// version, no active configuration and AVS_MODE set to PACKETMON. Each gets its own flow, and the
// radios stay owned by the locals above the loop.
TEST(BasicFlow, NoNextForOtherLinesOldFirmwareDirectLinkAndTheNullMarker) {
  auto other = radio_of("AP_BRIDGE");
  other->details->set(RD_MODEL_BASE, "K63a");
  auto old = radio_of("AP_VDLINK");
  old->details->set(RD_VERSION, "201901010000");
  auto none = radio_without_active();
  auto packetmon = radio_of("AP_BRIDGE");
  put(packetmon.get(), "AVS_MODE", "PACKETMON");
  for (radio_t* r : {other.get(), old.get(), none.get(), packetmon.get()}) {
    e_flow_basic flow(nullptr, r);
    flow.start()->load();
    EXPECT_FALSE(flow.has_next());
    for (const char* key : {"mode", "br0", "crypto"}) {
      // Assigning current_page bypasses next(), which would never get this far on these radios. It
      // shows that the refusal holds on inner pages too, not just on "select".
      flow.current_page = flow.page(key);
      EXPECT_FALSE(flow.has_next()) << key;
    }
    e_flow_advanced adv(nullptr, r);
    // The advanced flow is stricter about one thing only: of the four radios, just the one with
    // the changed model base has no next page there.
    EXPECT_EQ(adv.has_next(), r != other.get());
  }
}

TEST(BasicFlow, EnteringAtASectionAndBackSkipsEqualEntries) {
  auto radio = radio_of("AP_BRIDGE");
  e_flow_basic flow(nullptr, radio.get());
  // current() already gives the first page before start() is called.
  EXPECT_EQ(flow.current()->name, "select");
  EXPECT_FALSE(flow.can_go_back());
  auto* select = dynamic_cast<e_config_basic_select*>(flow.start());
  select->load();
  // The option sets where Next goes from "select": the course jumps to "acl" and passes over mode,
  // br0 and the rest, then carries on in its usual order.
  select->options[4]->WhenAction();  // "Access Control List"
  flow.next();
  EXPECT_EQ(flow.current()->name, "acl");
  flow.next();
  EXPECT_EQ(flow.current()->name, "peers");
  EXPECT_FALSE(flow.has_next());
  flow.next();  // recorded, stays
  EXPECT_EQ(flow.current()->name, "peers");
  // The history now reads select, acl, peers, with peers also the current page, because the last
  // next() recorded it without moving.
  ASSERT_EQ(flow.history.size(), 3u);
  // Two entries go in one step: peers is dropped for being the current page, then acl is taken as
  // the target, which leaves only select.
  flow.back();  // drops the entry equal to the current page
  EXPECT_EQ(flow.current()->name, "acl");
  flow.back();
  EXPECT_EQ(flow.current()->name, "select");
  EXPECT_FALSE(flow.can_go_back());
  // With an empty history back() does nothing, so select stays current.
  flow.back();
  EXPECT_EQ(flow.current()->name, "select");

  // A failed model check records the page but stays: Back then drops every equal entry.
  radio->details->set(RD_MODEL_BASE, "K63a");
  flow.next();
  flow.next();
  // Both presses pushed select, so next() does not filter duplicates; back() has to drop both
  // entries and ends with nothing to return to.
  EXPECT_EQ(flow.history.size(), 2u);
  flow.back();
  EXPECT_EQ(flow.current()->name, "select");
  EXPECT_TRUE(flow.history.empty());
}

TEST(BasicFlow, SaveAllAndLoadAllRunInKeyOrder) {
  auto radio = radio_of("AP_BRIDGE");
  e_flow_basic flow(nullptr, radio.get());
  flow.load_all();
  std::string errors;
  EXPECT_TRUE(flow.save_all(errors)) << errors;
  v keys;
  for (const auto& [k, p] : flow.pages) keys.push_back(k);
  // The order is that of the keys as text, not that of any course: acl comes first although users
  // reach it late, and mode is saved after the br and eth pages.
  EXPECT_EQ(keys, (v{"acl", "antennas", "br0", "br1", "br2", "crypto", "eth0", "eth1", "mode", "peers", "rate_type",
                     "select", "vdl", "wlan0", "wlan1"}));
  // A refusal stops the run: "mode" fails, later pages are not saved.
  auto* mode = flow.page("mode");
  ASSERT_TRUE(mode);
  dynamic_cast<e_config_basic_mode*>(mode)->distance->setText("71");
  // The string is reused from the successful run, so it is emptied to let the exact comparison
  // below cover the second run alone.
  errors.clear();
  EXPECT_FALSE(flow.save_all(errors));
  EXPECT_EQ(errors, "wlan0_MAXDISTANCE --> 71: failed validation");
}

TEST(AdvancedFlow, TheExampleAndHubsRecordedOnce) {
  auto radio = radio_of("STA_BRIDGE");
  e_flow_advanced flow(nullptr, radio.get());
  EXPECT_EQ(flow.pages.size(), 30u);
  // Pages are looked up by key while the tests compare names, so the two must agree on every page.
  for (const auto& [k, p] : flow.pages) EXPECT_EQ(p->name, k);
  EXPECT_EQ(flow.page("advanced_eth1")->device, "eth1");
  // The device is not always the tail of the key: advanced_eth1 works on eth1, but advanced_rs232
  // works on sp0.
  EXPECT_EQ(flow.page("advanced_rs232")->device, "sp0");
  auto* hub = dynamic_cast<e_config_advanced_select*>(flow.start());
  ASSERT_TRUE(hub);
  EXPECT_FALSE(flow.can_go_back());
  EXPECT_TRUE(flow.has_next());
  hub->options[1]->WhenAction();  // "Remote Access && Services"
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_remote");
  EXPECT_EQ(flow.history, std::vector<e_config*>{hub});
  auto* remote = dynamic_cast<e_config_advanced_rem_select*>(flow.current());
  remote->options[10]->WhenAction();  // "SSH Service"
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_rem_ssh");
  EXPECT_EQ(flow.history, (std::vector<e_config*>{hub, remote}));
  // Next on a spoke acts as a return: remote is taken off the history and becomes current, so
  // [hub, remote] shrinks to [hub].
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_remote");
  EXPECT_EQ(flow.history, std::vector<e_config*>{hub});
  flow.back();
  EXPECT_EQ(flow.current()->name, "advanced_select");
  EXPECT_TRUE(flow.history.empty());

  // Hub to spoke to hub leaves the history empty; the remote hub going back to the main hub too.
  hub->options[3]->WhenAction();  // "Ebtables Setup"
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_ebtables");
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_select");
  EXPECT_TRUE(flow.history.empty());
  hub->options[1]->WhenAction();
  flow.next();
  flow.next();  // remote's choice: "Discovery Service" unless changed
  // The flow keeps its page objects, so option 10 picked on remote earlier in this test is still
  // its choice and Next leads to SSH again.
  EXPECT_EQ(flow.current()->name, "advanced_rem_ssh");
  flow.next();
  flow.next();  // remote again to its chosen service... and the hub is not recorded twice
  // Going back and forth between remote and its service must not pile up entries, so every pair in
  // the history is compared.
  for (size_t i = 0; i < flow.history.size(); ++i)
    for (size_t j = i + 1; j < flow.history.size(); ++j) EXPECT_NE(flow.history[i], flow.history[j]);
}

TEST(AdvancedFlow, DirectLinkPageReturnsToTheHubOnlyInItsMode) {
  auto vdl = radio_of("AP_VDLINK");
  e_flow_advanced flow(nullptr, vdl.get());
  auto* hub = dynamic_cast<e_config_advanced_select*>(flow.start());
  // The option is picked by position, so the test first makes sure that index 5 really leads to
  // the direct link page in this mode.
  ASSERT_EQ(hub->option_keys[5], "advanced_vdl");
  hub->options[5]->WhenAction();
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_vdl");
  flow.next();
  EXPECT_EQ(flow.current()->name, "advanced_select");
  auto packetmon = radio_of("AP_BRIDGE");
  e_flow_advanced none(nullptr, packetmon.get());
  // The mode is written after the flow was built, so the flow has to work with what the radio
  // holds at the time of the call.
  put(packetmon.get(), "AVS_MODE", "PACKETMON");
  EXPECT_TRUE(none.has_next());
  none.next();
  // has_next() being true does not promise a move: here next() leaves the hub as the current page.
  EXPECT_EQ(none.current()->name, "advanced_select");
}
