// The NTP page: the filter table from and to the store's rows, the three buttons, the hidden
// master box and the layout.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/eoption.h"
#include "controls/estatictext.h"
#include "pages/e_config_advanced_rem_ntp.h"
#include "pages11_fixture.h"
#include "shell/prompts.h"

using namespace pages_test;

namespace {

using row_t = std::pair<std::string, std::string>;

// Gives network and netmask as pairs in table order, the same shape that stored returns, so screen
// and store can be compared directly, order included.
std::vector<row_t> shown(e_config_advanced_rem_ntp& p) {
  std::vector<row_t> out;
  for (int i = 0; i < p.table->GetCount(); ++i)
    out.emplace_back(p.table->GetColumn(i, 0).toString().toStdString(), p.table->GetColumn(i, 1).toString().toStdString());
  return out;
}

// Rows are addressed by number, such as ntp_ips_0_network, so this reading relies on the store
// numbering them from 0 without gaps.
std::vector<row_t> stored(radio_t* r) {
  std::vector<row_t> out;
  const int n = r->config.rows(CFG_DB_ACTIVE, "ntp_ips");
  for (int i = 0; i < n; ++i)
    out.emplace_back(get(r, "ntp_ips_" + std::to_string(i) + "_network"), get(r, "ntp_ips_" + std::to_string(i) + "_netmask"));
  return out;
}

// A row is added before its two columns are written. Numbering starts at 0, so the helper is meant
// for a table that has no rows yet.
void store_rows(radio_t* r, const std::vector<row_t>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string row = "ntp_ips_" + std::to_string(i);
    ASSERT_TRUE(r->config.addrow(CFG_DB_ACTIVE, row));
    put(r, row + "_network", rows[i].first);
    put(r, row + "_netmask", rows[i].second);
  }
}

// Counts the prompts and answers OK.
struct prompt_spy {
  int count = 0;
  std::string last;
  prompt_spy() {
    // The handler keeps a pointer to this object, so the spy must stay where it was built until
    // its destructor takes the handler out again.
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& q) {
      ++count;
      last = q.html.toStdString();
      return 0;
    });
  }
  // Puts an empty handler back; otherwise a prompt in a later test would call into a spy that no
  // longer exists.
  ~prompt_spy() { orvane::shell::set_prompt_handler({}); }
};

}  // namespace

// Follows one page through load, two saves, removal of one row and removal of all, comparing the
// store after each save.
TEST(RemNtpPage, StoredRowsShownAndRewrittenInOrder) {
  auto r = radio_of("AP_MASQ");
  const std::vector<row_t> rows = {{"10.0.0.0", "255.0.0.0"}, {"172.16.4.0", "255.255.255.0"}};
  store_rows(r.get(), rows);
  e_config_advanced_rem_ntp page(nullptr, r.get(), "advanced_rem_ntp");
  page.network_edit->setText("1.2.3.4");
  page.load();
  EXPECT_EQ(shown(page), rows);
  // A load also empties the entry field, so the text typed before it must be gone.
  EXPECT_EQ(page.network_edit->text(), "");
  // The name follows from the row count: rows 0 and 1 are taken, so the next one is ntp_ips_2.
  EXPECT_EQ(page.next_row_name(), "ntp_ips_2");
  std::string errors;
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(stored(r.get()), rows);
  // Saving twice must give the same two rows. A save that only added rows would leave four.
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(stored(r.get()), rows);
  // A row removed in the table: the store keeps the rest, renumbered from 0.
  page.table->SetCursor(0);
  // Removes the row under the cursor, here the first one. The remaining network then has to be
  // stored as row 0, not as row 1.
  page.remove_handler();
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_EQ(stored(r.get()), (std::vector<row_t>{rows[1]}));
  page.remove_all_handler();
  ASSERT_TRUE(page.save(errors)) << errors;
  EXPECT_TRUE(stored(r.get()).empty());
  EXPECT_EQ(page.next_row_name(), "ntp_ips_0");
}

// The steps share one page and one spy, so both counts run on from step to step: after all eight
// there are three rows and two prompts. A duplicate prompts, while an invalid address changes
// neither count.
TEST(RemNtpPage, AddChecksAndDuplicates) {
  prompt_spy spy;
  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_ntp page(nullptr, r.get(), "advanced_rem_ntp");
  page.load();
  struct step {
    const char* net;
    // A row counts as a duplicate only if both columns match, which is why the same network with
    // another netmask is added.
    const char* mask;
    size_t rows_after;
    int prompts_after;
  } steps[] = {{"172.16.4.0", "255.255.255.0", 1, 0},
               {"172.16.4.0", "255.255.255.0", 1, 1},  // already there
               {"172.16.4.0", "255.255.0.0", 2, 1},    // another netmask
               {"0.1.2.3", "255.0.0.0", 2, 1},         // first octet 0: silently refused
               {"10.0.0.255", "255.0.0.0", 2, 1},      // last octet 255
               {"10.0.0.0", "300.0.0.0", 2, 1},        // netmask not a dotted quad
               {"", "", 3, 1},                         // two empty cells, once
               {"", "", 3, 2}};
  for (const step& s : steps) {
    SCOPED_TRACE(std::string(s.net) + "/" + s.mask);
    page.network_edit->setText(s.net);
    page.netmask_edit->setText(s.mask);
    QTest::mouseClick(page.add.get(), Qt::LeftButton);
    EXPECT_EQ(static_cast<size_t>(page.table->GetCount()), s.rows_after);
    EXPECT_EQ(spy.count, s.prompts_after);
    EXPECT_EQ(page.network_edit->text().toStdString(), s.net);  // the edits keep their texts
  }
  EXPECT_NE(spy.last.find("The entry already exists"), std::string::npos);
  // Remove without a selection or cursor row.
  page.table->KillCursor();
  // With three rows but no current one, the button must not fall back to removing the first or the
  // last.
  QTest::mouseClick(page.remove.get(), Qt::LeftButton);
  EXPECT_EQ(page.table->GetCount(), 3);
  QTest::mouseClick(page.remove_all.get(), Qt::LeftButton);
  EXPECT_EQ(page.table->GetCount(), 0);
  QTest::mouseClick(page.remove.get(), Qt::LeftButton);  // empty table: nothing
  EXPECT_EQ(page.table->GetCount(), 0);
}

// Free-text stores can hold spellings of a boolean that the built-in schemas refuse. "true" in any
// letter case ticks a box, while "yes" and "1" do not.
TEST(RemNtpPage, KeysHiddenMasterAndFailures) {
  auto t = radio_of_texts({{"NTP_ENABLE", "True"},
                           {"NTP_MASTER_ENABLE", "TRUE"},
                           {"NTP_SERVICE_ENABLE", "yes"},
                           {"NTP_SERVER", "pool.example"},
                           {"ntp_ip_security", "1"}});
  e_config_advanced_rem_ntp page(nullptr, t.get(), "advanced_rem_ntp");
  page.load();
  EXPECT_EQ(page.client->Get(), 1);
  EXPECT_EQ(page.master->Get(), 1);
  EXPECT_EQ(page.server->Get(), 0);
  EXPECT_EQ(page.filtering->Get(), 0);
  EXPECT_EQ(page.server_edit->text(), "pool.example");
  // The master box belongs to the page but is given no area, so it cannot be seen or clicked. It
  // still takes part in load and save, which keeps its key in step.
  EXPECT_EQ(page.master->parentWidget(), &page);
  EXPECT_TRUE(page.master->geometry().isEmpty());
  std::string errors;
  EXPECT_TRUE(page.save(errors)) << errors;  // no "ntp_ips" table here: nothing to delete, no row to write
  // Save writes the plain lower-case words, so "True" becomes "true" and "yes" turns into "false".
  EXPECT_EQ(get(t.get(), "NTP_ENABLE"), "true");
  EXPECT_EQ(get(t.get(), "NTP_MASTER_ENABLE"), "true");
  EXPECT_EQ(get(t.get(), "NTP_SERVICE_ENABLE"), "false");
  EXPECT_EQ(get(t.get(), "ntp_ip_security"), "false");

  // A failed single key leaves the table alone.
  auto r = radio_of("STA_BRIDGE");
  store_rows(r.get(), {{"10.0.0.0", "255.0.0.0"}});
  e_config_advanced_rem_ntp p2(nullptr, r.get(), "advanced_rem_ntp");
  p2.load();
  // The overlong server name makes a single key fail. The table was emptied on the page
  // beforehand, so the stored row can only survive if save writes the single keys before it
  // touches the table.
  p2.server_edit->setText(QString::fromStdString(std::string(1100, 's')));
  p2.remove_all_handler();
  std::string e2;
  EXPECT_FALSE(p2.save(e2));
  EXPECT_NE(e2, "");
  EXPECT_EQ(stored(r.get()), (std::vector<row_t>{{"10.0.0.0", "255.0.0.0"}}));
}

// The store takes 512 rows here. Save fails on the next one, and the rows already written stay, so
// a failed save can leave a partial table behind.
TEST(RemNtpPage, FiveHundredThirteenRowsEndTheSave) {
  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_ntp page(nullptr, r.get(), "advanced_rem_ntp");
  page.load();
  for (int i = 0; i < 513; ++i)
    page.table->SetRow(page.table->GetCount(),
                       {QString("10.%1.%2.0").arg(i / 256).arg(i % 256), QString("255.255.255.0")});
  std::string errors;
  EXPECT_FALSE(page.save(errors));
  EXPECT_NE(errors, "");
  EXPECT_EQ(r->config.rows(CFG_DB_ACTIVE, "ntp_ips"), 512);
}

TEST(RemNtpPage, NoActiveAndLayout) {
  auto none = radio_without_active();
  cfgdb_last_error();
  e_config_advanced_rem_ntp bare(nullptr, none.get(), "advanced_rem_ntp");
  bare.load();
  // One sum covers four boxes; it is 0 when all of them are clear.
  EXPECT_EQ(bare.client->Get() + bare.master->Get() + bare.server->Get() + bare.filtering->Get(), 0);
  EXPECT_EQ(bare.server_edit->text().toStdString(), MAGIC_NULL);
  EXPECT_EQ(bare.table->GetCount(), 0);
  EXPECT_EQ(bare.next_row_name(), "ntp_ips_0");
  std::string errors;
  EXPECT_FALSE(bare.save(errors));
  EXPECT_EQ(errors, MAGIC_NULL);

  auto r = radio_of("AP_MASQ");
  e_config_advanced_rem_ntp page(nullptr, r.get(), "advanced_rem_ntp");
  const int W = Upp::text_width(page.server_caption->font(), "NTP Network Filtering On:", -1, 0);
  const int E = Upp::edit_ctrl_width(*page.network_edit, "FFFFFFFFFFFFFFFF", -1, 0);
  const int K = Upp::label_ctrl_width(*page.remove_all, -1, 0);
  // The boxes are as wide as their image plus a gap of 5 plus the caption column, so F + W gives
  // their full width.
  const int F = page.filtering->CheckImageSize().width() + 5;
  EXPECT_EQ(page.client->geometry(), QRect(10, 10, F + W, 25));
  EXPECT_EQ(page.server->geometry(), QRect(10, 40, F + W, 25));
  EXPECT_EQ(page.server_edit->geometry(), QRect(W + 15, 70, 2 * E, 25));
  EXPECT_EQ(page.filtering->geometry(), QRect(10, 100, F + W, 25));
  EXPECT_EQ(page.network_edit->geometry(), QRect(W + 15, 130, E, 25));
  EXPECT_EQ(page.netmask_edit->geometry(), QRect(W + 15, 160, E, 25));
  EXPECT_EQ(page.add->geometry(), QRect(W + E + 25, 130, K, 25));
  EXPECT_EQ(page.remove->geometry(), QRect(W + E + 25, 160, K, 25));
  EXPECT_EQ(page.remove_all->geometry(), QRect(W + E + 25, 190, K, 25));
  EXPECT_EQ(page.table->geometry(), QRect(W + 15 - E, 190, 2 * E, 225));
  // QRect::right() is x + width - 1, hence the + 1. The table ends at W + 15 + E, and 10 further
  // on is W + E + 25, where the buttons start.
  EXPECT_EQ(page.table->geometry().right() + 1 + 10, page.add->geometry().x());
  // In a dialog an auto-default button can be pressed by the Enter key, so Enter in an edit could
  // add a row.
  EXPECT_FALSE(page.add->autoDefault());
  store_rows(r.get(), {{"10.0.0.0", "255.0.0.0"}, {"172.16.4.0", "255.255.255.0"}});
  page.load();
  // The size is that of the content plus a margin of 10: the buttons end at W + E + 25 + K, and
  // the table ends at 190 + 225 = 415.
  shot(page, "rem_ntp", QSize(W + E + 35 + K, 425));
}
