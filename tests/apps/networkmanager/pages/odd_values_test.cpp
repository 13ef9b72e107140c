// Every page loads a store full of odd but schema-valid values without a crash and keeps exactly
// one option of each exclusive group ticked (none for a policy the access list cannot show);
// saving afterwards never crashes either.
#include <gtest/gtest.h>

#include <QComboBox>

#include "common/estring.h"
#include "controls/eoption.h"
#include "pages/e_config_basic_acl.h"
#include "pages/e_config_basic_antennas.h"
#include "pages/e_config_basic_crypto.h"
#include "pages/e_config_basic_ip.h"
#include "pages/e_config_basic_mode.h"
#include "pages/e_config_select.h"
#include "pages_fixture.h"

using namespace pages_test;

namespace {

// Counts options and does not add up their values, so a state above 1 still counts as one tick.
int ticked(std::initializer_list<const Upp::eOption*> group) {
  int n = 0;
  for (const Upp::eOption* o : group) n += o->Get() != 0;
  return n;
}

}  // namespace

// The radio and its pages live through all values of one mode. Each value therefore meets what the
// earlier values and saves left in the store, and a failure may depend on the order of the list.
TEST(OddValues, EveryPageLoadsAndKeepsOneChoicePerGroup) {
  const std::string values[] = {"",          MAGIC_NULL, "H::zz:4G:1:", "T::plain words", "H::",
                                "unknownword", "256",    "-1",          "3",                 "TRUE",
                                std::string(127, 'x'), std::string(1023, 'y'), "deny_all", "packetmon"};
  for (const char* mode : {"AP_BRIDGE", "STA_MASQ", "AP_VDLINK", "ETHONLY"}) {
    auto r = radio_of(mode, "K63An-mm");
    e_config_basic_select select(nullptr, r.get(), "select");
    e_config_basic_mode mode_page(nullptr, r.get(), "mode");
    e_config_basic_ip br0(nullptr, r.get(), "br0");
    e_config_basic_ip wlan0(nullptr, r.get(), "wlan0");
    e_config_basic_antennas antennas(nullptr, r.get(), "antennas", "wlan0");
    e_config_basic_rate_type rate(nullptr, r.get(), "rate_type", "wlan0");
    e_config_basic_crypto crypto(nullptr, r.get(), "crypto", "wlan0");
    e_config_basic_acl acl(nullptr, r.get(), "acl", "wlan0");
    std::vector<e_config*> pages = {&select, &mode_page, &br0, &wlan0, &antennas, &rate, &crypto, &acl};
    for (const std::string& v : values) {
      SCOPED_TRACE(std::string(mode) + " value " + v.substr(0, 12));
      // The number of writes that the store accepted. The lower bound below makes sure that the
      // pages really meet the odd values; if almost everything were refused, the other checks
      // would pass without testing much.
      const int taken = flood(r.get(), v);
      if (v.empty() || v == "3") {
        EXPECT_GT(taken, 50);
      }
      // All pages load before the first one saves, so the checks see them on the same stored
      // values.
      for (e_config* p : pages) p->load();
      // A page that offers no options has none to tick, so zero is right there; otherwise exactly
      // one must be ticked.
      EXPECT_EQ(select.options.empty() ? 0 : 1, [&] {
        int n = 0;
        for (const auto& o : select.options) n += o->Get() != 0;
        return n;
      }());
      // Only the upper bound is checked, because -1 is valid for a stored mode without an entry.
      EXPECT_LT(mode_page.mode_list->currentIndex(), mode_page.mode_list->count());
      for (auto* ip : {&br0, &wlan0}) EXPECT_EQ(ticked({ip->none.get(), ip->client.get(), ip->server.get()}), 1);
      EXPECT_EQ(ticked({antennas.single.get(), antennas.dual.get()}), 1);
      EXPECT_EQ(ticked({rate.ht.get(), rate.standard.get()}), 1);
      int choices = 0;
      for (auto* c : crypto.choices) choices += c->Get() != 0;
      EXPECT_EQ(choices, 1);
      for (auto* box : {&crypto.wep64, &crypto.wep128})
        EXPECT_EQ(ticked({box->keys[0], box->keys[1], box->keys[2], box->keys[3]}), 1);
      // A stored policy the options cannot show ("deny_all") ticks none, so save keeps it.
      const std::string policy = orvane::str_tolower(get(r.get(), "wlan0_AP_ACCESSMODE"));
      // Compared in lower case, so the spelling of a stored policy does not matter. "packetmon"
      // and "unknownword" are further values that tick none.
      const bool shown = policy == "allow_all" || policy == "deny" || policy == "allow";
      EXPECT_EQ(ticked({acl.policy[0], acl.policy[1], acl.policy[2]}), shown ? 1 : 0);
      for (e_config* p : pages) {
        std::string errors;
        // The result is not checked, since a page may refuse such values. What counts is that save
        // returns.
        p->save(errors);
      }
    }
  }
}
