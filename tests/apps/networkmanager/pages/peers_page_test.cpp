// The peers page on a real network editor: rows, red rows, Add through the link editor's opener
// (a serial number, the edited values stored), Modify keeping or changing the MAC, a refused Modify put
// back whole, Remove, Cancel, and the model steps waiting for the editing lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "common/eaddr.h"
#include "common/estring.h"
#include "controls/earrayctrl.h"
#include "editor/dialogs.h"
#include "model/peerlink.h"
#include "pages/e_config_basic_peers.h"
#include "pages/frm_diag_link_editor.h"
#include "link_editor_script.h"
#include "pages_fixture.h"
#include "shell/prompts.h"

using namespace pages_test;
using nm_test::wlan0_of;

namespace {

// Values come back as text whatever their type, so the tests compare strings only. Columns used
// below: 0 the serial number, 1 the peer's MAC, 3 the key type, 4 the rate text, 7 the enable flag
// as "true" or "false", 8 a control instead of a value.
std::string cell(e_config_basic_peers& p, int row, int col) {
  return p.table->Get(row, col).toByteArray().toStdString();
}

// Searches by MAC so that no test depends on the order of the rows. The first match wins; -1 means
// no such row, so callers assert on the result before using it as an index.
int row_of(e_config_basic_peers& p, const std::string& mac) {
  for (int i = 0; i < p.table->GetCount(); ++i)
    if (cell(p, i, 1) == mac) return i;
  return -1;
}

}  // namespace

TEST(PeersPage, RateTextRule) {
  // No rates give "default", a list of more than one gives "mixed", and a single rate is shown as
  // it is.
  EXPECT_EQ(peers_rate_text(""), "default");
  EXPECT_EQ(peers_rate_text("540 480"), "mixed");
  EXPECT_EQ(peers_rate_text("540"), "540");
}

TEST(PeersPage, RowsLinksAndRedRows) {
  nm_test::net n;
  // 15000 lists two peers but only 15001 is added as a radio, so the row for 15007 has no far
  // radio in the network and must be the red one.
  radio_t* a = n.add(15000, {15001, 15007});
  n.add(15001, {15000});
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  // The second load must replace the rows of the first; if it appended, the count below would be
  // 4.
  page.load();
  ASSERT_EQ(page.table->GetCount(), 2);
  const int in = row_of(page, wlan0_of(15001));
  const int out = row_of(page, wlan0_of(15007));
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(cell(page, in, 0), "15001");
  EXPECT_EQ(cell(page, in, 3), "CCMP");
  EXPECT_EQ(cell(page, in, 4), "default");
  EXPECT_EQ(cell(page, in, 7), "true");
  // Both rows carry a control here, the red one too, because both have a link. A row without a
  // link has none, see ARowWithoutALinkIgnoresModifyAndRemove.
  EXPECT_TRUE(dynamic_cast<ctrl_container_t*>(page.table->GetCtrl(in, 8)));
  EXPECT_TRUE(dynamic_cast<ctrl_container_t*>(page.table->GetCtrl(out, 8)));
  // With the cursor gone neither row is the selected one, so the two colours are compared on equal
  // terms.
  page.table->KillCursor();
  EXPECT_EQ(page.table->GetCellColors(out, 1, false).paper, QColor(255, 0, 0));
  EXPECT_NE(page.table->GetCellColors(in, 1, false).paper, QColor(255, 0, 0));
  std::string errors;
  EXPECT_TRUE(page.save(errors));
  EXPECT_EQ(errors, "");
  page.resize(680, 400);
  shot(page, "peers", QSize(680, 400));
}

TEST(PeersPage, AddTakesASerialAndStoresTheEditorsValues) {
  // Stands in for the link editor: answer() sets the values the next opening returns, requests
  // records what the page asked for, and an opening without an answer counts as Cancel.
  link_editor_script script;
  nm_test::net n;
  radio_t* a = n.add(15000);
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  auto m = repeater_peer_defaults(a, "");
  // The address is given as a serial number. The page has to turn it into a MAC before storing,
  // since both the row and the peer record are looked up by MAC below.
  m["mac"] = "13424";
  m["cost"] = "321";
  script.answer(m);
  page.add->click();
  ASSERT_EQ(script.requests.size(), 1u);
  EXPECT_TRUE(script.requests[0].address_entry);
  const std::string mac = orvane::mac_u64_to_text(orvane::serial_to_mac2(13424), false);
  ASSERT_EQ(page.table->GetCount(), 1);
  EXPECT_EQ(cell(page, 0, 1), mac);
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", mac).at("cost"), "321");  // the edit, not the default
  EXPECT_EQ(n.e.history_pending.size(), 1u);
  // Cancel: nothing changes.
  page.add->click();
  EXPECT_EQ(page.table->GetCount(), 1);
  EXPECT_EQ(n.e.history_pending.size(), 1u);
}

TEST(PeersPage, ModifyKeepingTheMacWritesBothRowsAndTheFlag) {
  link_editor_script script;
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  peerlink_t* l = n.link_between(a, b);
  ASSERT_TRUE(l);
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  // Modify and Remove act on the cursor row, so a row has to be selected before the click.
  page.table->SetCursor(0);
  auto m = radio_repeater_peer_get(a, "wlan0", wlan0_of(15001));
  // Only the case of the address differs, which must count as the same MAC. Taken as a new one,
  // the page would relink, and l, which is read after the click, would no longer be the link in
  // use.
  m["mac"] = orvane::str_toupper(m["mac"]);
  m["enable"] = "false";
  m["cost"] = "222";
  script.answer(m);
  page.modify->click();
  EXPECT_EQ(radio_repeater_peer_get(a, "wlan0", wlan0_of(15001)).at("cost"), "222");
  // The far radio keeps its own row for the link, keyed by this radio's address, and it must get
  // the same cost.
  EXPECT_EQ(radio_repeater_peer_get(b, "wlan0", wlan0_of(15000)).at("cost"), "222");
  EXPECT_TRUE(l->flags & PEERLINK_DISABLED);
  EXPECT_EQ(n.e.history_pending.size(), 1u);
  EXPECT_EQ(cell(page, 0, 7), "false");
}

TEST(PeersPage, ARefusedModifyIsPutBackWholeAndShown) {
  link_editor_script script;
  prompts p;
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  peerlink_t* l = n.link_between(a, b);
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  page.table->SetCursor(0);
  // Modify writes to both ends, so both databases are recorded before the click and compared
  // afterwards.
  const auto rows_a = records(a), rows_b = records(b);
  auto m = radio_repeater_peer_get(a, "wlan0", wlan0_of(15001));
  m["enable"] = "false";
  m["cost"] = "222";
  // This value is refused while enable and cost are acceptable by themselves. Had the page kept
  // what it wrote before the refusal, the cost of 222 or the disabled flag would show up in the
  // checks below.
  m["inthrottletarget"] = "10";
  script.answer(m);
  page.modify->click();
  EXPECT_TRUE(changed_keys(rows_a, records(a)).empty());
  EXPECT_TRUE(changed_keys(rows_b, records(b)).empty());
  EXPECT_FALSE(l->flags & PEERLINK_DISABLED);
  EXPECT_TRUE(n.e.history_pending.empty());
  ASSERT_EQ(p.shown.size(), 1u);
  // The prompt's text is HTML, so the arrow's ">" appears escaped as "&gt;".
  EXPECT_NE(p.shown[0].find("inthrottletarget --&gt; 10: failed validation"), std::string::npos) << p.shown[0];
}

TEST(PeersPage, ModifyChangingTheMacRelinksAndRemoveDeletes) {
  link_editor_script script;
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  radio_t* b = n.add(15001, {15000});
  radio_t* c = n.add(15002);
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  page.table->SetCursor(0);
  auto m = radio_repeater_peer_get(a, "wlan0", wlan0_of(15001));
  // 15002 is another radio of the network, so the link must move from b to c instead of being
  // edited in place.
  m["mac"] = "15002";
  script.answer(m);
  page.modify->click();
  EXPECT_FALSE(n.link_between(a, b));
  EXPECT_TRUE(n.link_between(a, c));
  ASSERT_EQ(page.table->GetCount(), 1);
  EXPECT_EQ(cell(page, 0, 1), wlan0_of(15002));
  // Changing the address leaves two pending history entries, where a Modify that keeps it leaves
  // one. The Remove below adds one more, which makes 3.
  EXPECT_EQ(n.e.history_pending.size(), 2u);
  page.table->SetCursor(0);
  page.remove->click();
  EXPECT_EQ(page.table->GetCount(), 0);
  EXPECT_FALSE(n.link_between(a, c));
  EXPECT_EQ(n.e.history_pending.size(), 3u);
}

TEST(PeersPage, ARowWithoutALinkIgnoresModifyAndRemove) {
  link_editor_script script;
  nm_test::net n;
  radio_t* a = n.add(15000);
  // Writes the peer straight into the radio's database, past the network editor, so a row exists
  // for which no link was ever made.
  ASSERT_TRUE(a->repeater_peer_add("wlan0", repeater_peer_defaults(a, wlan0_of(15009))));
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  ASSERT_EQ(page.table->GetCount(), 1);
  EXPECT_EQ(page.table->GetCtrl(0, 8), nullptr);
  page.table->SetCursor(0);
  page.modify->click();
  page.remove->click();
  // Modify has to stop before it opens the editor, so the script has seen no request.
  EXPECT_TRUE(script.requests.empty());
  EXPECT_EQ(page.table->GetCount(), 1);
}

TEST(PeersPage, ModelStepsWaitForAThreadHoldingTheEditingLock) {
  link_editor_script script;
  linked_peers_page p;
  // The constructor returns only once the other thread has the lock, which it keeps for about 100
  // ms, so the Remove below starts while the lock is taken.
  lock_holder holder(p.n.e);
  p.page.remove->click();
  // True only if the click returned after the holder was about to let go. This call also joins the
  // thread, so it must come before free_now(), which tries to take the lock itself.
  EXPECT_TRUE(holder.waited());
  EXPECT_TRUE(p.n.e.peerlinks.empty());
  EXPECT_TRUE(holder.free_now());
}

TEST(PeersPage, AddThroughTheRealLinkEditorRun) {
  // The opener is shared by all tests of the program, so the real run is installed here and taken
  // out again at the end.
  frm_diag_link_editor_opener().set(frm_diag_link_editor_run);
  nm_test::net n;
  radio_t* a = n.add(15000);
  e_config_basic_peers page(&n.e, a, "peers", "wlan0");
  page.load();
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "the link editor's run did not end";
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  watchdog.start(20000);
  // Queued before the click because add->click() does not return while the editor is open; the
  // timer fires inside the editor's own event loop. A failed ASSERT here leaves only the lambda,
  // and the watchdog then ends the run.
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<frm_diag_link_editor*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->mac->isVisibleTo(d));
    d->mac->setText("15005");  // the editor takes serial numbers from 14000 on
    d->ok->click();
  });
  page.add->click();
  watchdog.stop();
  ASSERT_EQ(page.table->GetCount(), 1);
  EXPECT_EQ(cell(page, 0, 1), orvane::mac_u64_to_text(orvane::serial_to_mac2(15005), false));
  frm_diag_link_editor_opener().set({});
}
