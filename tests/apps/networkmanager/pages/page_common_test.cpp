// The shared page code: read rule, write chain, text pair, check-box group, radio store writes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "controls/eoption.h"
#include "model/peerlink.h"
#include "pages/e_config.h"
#include "pages/page_common.h"
#include "editor/diagram.h"
#include "pages_fixture.h"

using namespace pages_test;

// Any page that does not replace save inherits a success that leaves the error text alone: "kept"
// would be lost if the base cleared it.
TEST(PageBase, DefaultsSaveTrueAndSelectNothing) {
  e_config page;
  std::string errors = "kept";
  EXPECT_TRUE(page.save(errors));
  EXPECT_EQ(errors, "kept");
  EXPECT_EQ(page.selection(), "");
  EXPECT_TRUE(page.name.empty());
  EXPECT_TRUE(page.device.empty());
}

// Without an active configuration a read gives the null marker, a table has no rows and a flag is
// false, so pages can load such a radio without a check of their own.
TEST(PageReadRule, NullMarkerWithoutActive) {
  auto r = radio_of("AP_BRIDGE");
  EXPECT_EQ(page_read(r.get(), "AVS_MODE"), "AP_BRIDGE");
  EXPECT_EQ(page_rows(r.get(), "wlan0_acl"), 0);
  auto none = radio_without_active();
  EXPECT_EQ(page_read(none.get(), "AVS_MODE"), MAGIC_NULL);
  EXPECT_EQ(page_rows(none.get(), "wlan0_acl"), 0);
  EXPECT_FALSE(page_read_true(none.get(), "br0_ROOT_BRIDGE"));
}

// After the first refusal the writer skips every further step, and finish reports that first
// message. Writes made before the refusal stay in the store: there is no rollback, as "first"
// shows.
TEST(PageWriteChain, StopsAtTheFirstRefusalAndKeepsItsText) {
  auto r = radio_of("AP_BRIDGE");
  page_writer w(r.get());
  EXPECT_TRUE(w.set("ADMIN_NICKNAME", "first"));
  EXPECT_FALSE(w.set("wlan0_MAXDISTANCE", "71"));
  // The value itself is valid; it is turned down only because the chain has already stopped.
  EXPECT_FALSE(w.set("ADMIN_NICKNAME", "second"));  // not run
  int ran = 0;
  // The step would return true if it ran, so both the false result and the untouched counter show
  // that it was skipped.
  EXPECT_FALSE(w.step([&] { return ++ran > 0; }));
  EXPECT_EQ(ran, 0);
  std::string errors;
  EXPECT_FALSE(w.finish(errors));
  EXPECT_EQ(errors, "wlan0_MAXDISTANCE --> 71: failed validation");
  EXPECT_EQ(get(r.get(), "ADMIN_NICKNAME"), "first");

  // The stop belongs to one writer. A new one on the same radio starts without the earlier
  // failure.
  page_writer good(r.get());
  EXPECT_TRUE(good.set("wlan0_MAXDISTANCE", "70"));
  std::string none;
  EXPECT_TRUE(good.finish(none));
  EXPECT_EQ(none, "");
}

TEST(PageWriteChain, WithoutActiveEveryWriteFails) {
  auto r = radio_without_active();
  EXPECT_FALSE(r->db_set("ADMIN_NICKNAME", "x"));
  EXPECT_FALSE(r->db_deltable("wlan0_acl"));
  EXPECT_FALSE(r->db_setlist("br0_DEVICES", "device", "eth0 wlan0", " "));
  // The refused writes must not create the missing configuration as a side effect.
  EXPECT_FALSE(r->config.exists(CFG_DB_ACTIVE));
  page_writer w(r.get());
  EXPECT_FALSE(w.set("ADMIN_NICKNAME", "x"));
}

// Three rows followed by a list of one item must leave one row; rows left over from the longer
// list would show in the count.
TEST(RadioStoreWrites, SetlistReplacesTheTableAndAFailedDeleteWritesNothing) {
  auto r = radio_of("AP_BRIDGE");
  ASSERT_TRUE(r->db_setlist("br0_DEVICES", "device", "eth0 eth1 wlan0", " "));
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "br0_DEVICES"), 3);
  ASSERT_TRUE(r->db_setlist("br0_DEVICES", "device", "eth1", " "));
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "br0_DEVICES"), 1);
  EXPECT_EQ(get(r.get(), "br0_DEVICES_0_device"), "eth1");
  EXPECT_FALSE(r->db_setlist("no_such_table", "device", "eth1", " "));
  // Below 1 and not equal to 0, so the check does not depend on how the store counts the rows of a
  // table it does not know.
  EXPECT_LT(r->config.rows(CFG_DB_ACTIVE, "no_such_table"), 1);
  // A refused item leaves the stored list whole.
  EXPECT_FALSE(r->db_setlist("br0_DEVICES", "device", "eth0 " + std::string(31, 'x'), " "));  // over 30 characters
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "br0_DEVICES"), 1);
  // The valid "eth0" comes before the refused item, so a list written row by row would have left
  // "eth0" here.
  EXPECT_EQ(get(r.get(), "br0_DEVICES_0_device"), "eth1");
  EXPECT_TRUE(r->db_deltable("br0_DEVICES"));
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "br0_DEVICES"), 0);
}

// Bytes that are not valid UTF-8 cannot survive a trip through QString. The pair therefore gives
// back the stored bytes as long as the field is unedited, and the UTF-8 form of the text after an
// edit.
TEST(TextPair, UneditedBytesGoBackAsStoredAndEditsAsUtf8) {
  text_pair pair;
  QLineEdit field;
  // The literal is split because "\xfe" followed by "cdef" would be read as one long hex escape.
  const std::string bad = std::string("ab\xff\xfe", 4) + "cdefgh";
  pair.show(field, bad);
  EXPECT_EQ(pair.bytes(field), bad);
  EXPECT_EQ(hexkey_encode_any(pair.bytes(field)), "H::61:62:FF:FE:63:64:65:66:67:68");
  field.setText(QString::fromUtf8("gr\xc3\xbc\xc3\x9f" "dich"));
  EXPECT_EQ(pair.bytes(field), "gr\xc3\xbc\xc3\x9f" "dich");
  field.setText(field.text());
  QLineEdit other;
  other.setText("plain");
  EXPECT_EQ(pair.bytes(other), "plain");  // a field never shown through the pair
}

namespace {
// Real options on a visible parent, which owns and deletes them. The master exists in every
// fixture but joins the group only on request, so without it the part before the colon in states
// stays 0.
struct group_fixture {
  QWidget parent;
  Upp::eOption* master = new Upp::eOption(&parent);
  std::vector<Upp::eOption*> items;
  option_group g;
  int afters = 0;
  explicit group_fixture(int n, bool with_master) {
    for (int i = 0; i < n; ++i) items.push_back(new Upp::eOption(&parent));
    if (with_master) g.set_master(master);
    for (auto* o : items) g.add(o);
    // Counts the calls of the group's callback, so a test can tell clicks from changes made by
    // code.
    g.bind([this](Upp::eOption*) { ++afters; });
    parent.resize(200, 30 * (n + 1));
    master->setGeometry(0, 0, 100, 20);
    // Rows 30 pixels apart and 20 high do not overlap, so each click reaches its own option.
    for (int i = 0; i < n; ++i) items[static_cast<size_t>(i)]->setGeometry(0, 30 * (i + 1), 100, 20);
    parent.show();
  }
  void click(Upp::eOption* o) { QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(6, 10)); }
  // The master, a colon, then the items in order: "0:0010" means the master is off and the third
  // item is on.
  std::string states() {
    std::string s = std::to_string(master->Get()) + ":";
    for (auto* o : items) s += std::to_string(o->Get());
    return s;
  }
};
}  // namespace

// The master stands for "no item". Ticking an item clears it, unticking the last item ticks it
// again, and clicking it clears the items.
TEST(OptionGroup, MasterAndItemsByClick) {
  group_fixture f(4, true);
  f.g.sync_master();
  EXPECT_EQ(f.states(), "1:0000");
  f.click(f.master);  // clicking the ticked master keeps it ticked
  EXPECT_EQ(f.states(), "1:0000");
  f.click(f.items[2]);
  EXPECT_EQ(f.states(), "0:0010");
  f.click(f.items[0]);
  EXPECT_EQ(f.states(), "0:1010");
  f.click(f.items[0]);
  EXPECT_EQ(f.states(), "0:0010");
  f.click(f.items[2]);
  EXPECT_EQ(f.states(), "1:0000");
  f.items[1]->Set(1);
  f.items[3]->Set(1);
  // Set from code, the state may break the rule, here with two items on and the master off. The
  // next click on the master has to restore it.
  f.master->Set(0);
  f.click(f.master);
  EXPECT_EQ(f.states(), "1:0000");
  // Six clicks, counting the first one on the ticked master that changed nothing. sync_master and
  // Set add none.
  EXPECT_EQ(f.afters, 6);
}

TEST(OptionGroup, SettingFromCodeFiresNothingAndOperationsAreExact) {
  group_fixture f(3, true);
  f.g.tick_only(f.items[1]);
  EXPECT_EQ(f.states(), "0:010");
  EXPECT_FALSE(f.g.no_item_ticked());
  EXPECT_EQ(f.g.ticked_index(), 1);
  // Leaves the master off as well, unlike unticking the last item by a click, which turns the
  // master on.
  f.g.clear_group();
  EXPECT_EQ(f.states(), "0:000");
  EXPECT_TRUE(f.g.no_item_ticked());
  EXPECT_EQ(f.g.ticked(), nullptr);
  EXPECT_EQ(f.afters, 0);
  // With no items at all the condition holds trivially.
  option_group empty(f.master);
  EXPECT_TRUE(empty.no_item_ticked());
}

// Without a master the clicked box replaces the former choice, and a second click on it cannot
// leave the group empty.
TEST(OptionGroup, SingleChoiceKeepsExactlyTheClickedBox) {
  group_fixture f(4, false);
  EXPECT_EQ(f.states(), "0:0000");
  f.click(f.items[1]);
  EXPECT_EQ(f.states(), "0:0100");
  f.click(f.items[1]);
  EXPECT_EQ(f.states(), "0:0100");
  f.click(f.items[3]);
  EXPECT_EQ(f.states(), "0:0001");
  // The second click changed no box but still ran the callback.
  EXPECT_EQ(f.afters, 3);
}

// Stored values match only in their exact case, so "ap_bridge" is shown as it stands.
TEST(PendingNames, ModeDisplayNamesAreExact) {
  EXPECT_EQ(mode_display_name("AP_BRIDGE"), "AP Bridge");
  EXPECT_EQ(mode_display_name("ONDRALUX"), "Ondralux(tm)");
  EXPECT_EQ(mode_display_name("NONE"), "NONE");
  EXPECT_EQ(mode_display_name("ap_bridge"), "ap_bridge");
}
