// The Diagnostics panel's dialogs and rows on the real window, offscreen.
#include "frm_main.h"
#include "k41_test_support.h"

#include "controls/earrayctrl.h"
#include "controls/estatictext.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "panels/k41_diag_dialogs.h"

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Paths in table order. A row without a record is left out, so the list can be shorter than the
// table.
std::vector<std::string> paths(frm_main& w) {
  std::vector<std::string> out;
  for (int r = 0; r < w.diag_table->GetCount(); ++r)
    if (auto* s = w.diag_record(r)) out.push_back(s->connect_path);
  return out;
}

// A case fills the Add dialog once, in a window of its own, and compares the rows added and the
// message shown. A refused entry must add no row; a good one adds a path per address, so 5 to 7
// through repeater 12 gives three.
TEST(K41DiagDialogs, AddValidationAndPaths) {
  struct row {
    const char* name;
    const char* remote;
    const char* end;       // null: Range off
    const char* rep1;      // null: Repeater 1 off
    const char* message;   // null: valid
    std::vector<std::string> added;
  };
  const std::vector<row> rows = {
      {"one radio", "5", nullptr, nullptr, nullptr, {"5"}},
      {"range through a repeater", "5", "7", "12", nullptr, {"12,5", "12,6", "12,7"}},
      {"range backwards", "7", "5", nullptr, "Error Invalid Range", {}},
      {"remote empty", "", nullptr, nullptr, "Error Invalid Remote", {}},
      {"remote 300", "300", nullptr, nullptr, "Error Invalid Remote", {}},
      {"range start empty", "", "5", nullptr, "Error Invalid Start Range", {}},
      {"range end empty", "5", "", nullptr, "Error Invalid End Range", {}},
      {"repeater empty", "5", nullptr, "", "Error Invalid Repeater 1", {}},
      {"repeater 0 is none", "5", nullptr, "0", nullptr, {"5"}},
  };
  for (const row& r : rows) {
    // Declared before the window, so it is destroyed after it and outlasts whatever the window
    // does.
    k41_prompt_capture cap;
    frm_main w;
    frm_diag_add dlg(*w.diag_table, w.edit_style, "172.16.1.8", &w);
    EXPECT_EQ(dlg.lbl_prefix->GetText(), QStringLiteral("172.16.1."));
    dlg.edit_remote->setText(QString::fromLatin1(r.remote));
    if (r.end) {
      dlg.opt_range->Set(1);
      dlg.opt_range->WhenAction();
      dlg.edit_end->setText(QString::fromLatin1(r.end));
    }
    if (r.rep1) {
      dlg.opt_rep[0]->Set(1);
      dlg.opt_rep[0]->WhenAction();
      dlg.edit_rep[0]->setText(QString::fromLatin1(r.rep1));
    }
    dlg.add_next();
    EXPECT_EQ(paths(w), r.added) << r.name;
    // Exactly one message: the checks stop at the first bad field. With Range on, an empty remote
    // is reported as the start of the range.
    if (r.message) {
      ASSERT_EQ(cap.seen.size(), 1u) << r.name;
      EXPECT_TRUE(cap.seen[0].html.contains(QString::fromLatin1(r.message))) << r.name;
    } else {
      EXPECT_TRUE(cap.seen.empty()) << r.name;
      EXPECT_TRUE(dlg.edit_remote->text().isEmpty()) << r.name;  // reset for the next entry
    }
  }
}

TEST(K41DiagDialogs, RepeaterOrderAndSettings) {
  frm_main w;
  frm_diag_add dlg(*w.diag_table, w.edit_style, "10.1", &w);
  EXPECT_EQ(dlg.lbl_prefix->GetText(), QStringLiteral("255.255."));  // fewer than three parts
  EXPECT_FALSE(dlg.opt_rep[1]->isEnabled());
  for (int i = 0; i < 3; ++i) {
    dlg.opt_rep[i]->Set(1);
    dlg.opt_rep[i]->WhenAction();
  }
  // Switching the first repeater off takes the later ones with it. Switching it on again must not
  // bring them back: the second is unset, and the third stays disabled and hidden.
  dlg.opt_rep[0]->Set(0);
  dlg.opt_rep[0]->WhenAction();
  dlg.opt_rep[0]->Set(1);
  dlg.opt_rep[0]->WhenAction();
  EXPECT_EQ(dlg.opt_rep[1]->Get(), 0);
  EXPECT_EQ(dlg.opt_rep[2]->Get(), 0);
  EXPECT_FALSE(dlg.opt_rep[2]->isEnabled());
  EXPECT_TRUE(dlg.edit_rep[2]->isHidden());

  frm_diag_settings inf(100, true, &w);
  EXPECT_FALSE(inf.edit_iterations->isEnabled());
  // With infinite on, the iteration field is not checked, so 0 passes here while the finite dialog
  // below refuses it.
  inf.edit_iterations->setText(QStringLiteral("0"));
  inf.ok();
  EXPECT_TRUE(inf.accepted);
  frm_diag_settings fin(100, false, &w);
  fin.edit_iterations->setText(QStringLiteral("0"));
  fin.ok();
  EXPECT_FALSE(fin.accepted);
  // A refusal leaves the dialog usable: the same object takes the corrected value.
  fin.edit_iterations->setText(QStringLiteral("3"));
  fin.ok();
  EXPECT_TRUE(fin.accepted);
}

TEST(K41DiagDialogs, RowsShowAndScreenshots) {
  frm_main w;
  {
    frm_diag_add dlg(*w.diag_table, w.edit_style, "172.16.1.8", &w);
    dlg.edit_remote->setText(QStringLiteral("5"));
    dlg.opt_range->Set(1);
    dlg.opt_range->WhenAction();
    dlg.edit_end->setText(QStringLiteral("7"));
    dlg.add_next();
  }
  // Row 1 is the path "6" of the range 5 to 7. Its 3 retries in 24 iterations make 12.50 percent.
  diagnostic_stats* s = w.diag_record(1);
  ASSERT_TRUE(s);
  s->iterations = 24;
  s->retries = 3;
  // -999 stands for no reading and shows as NA; -998, right next to it, must still show as a
  // number.
  s->rssi_local = -999.0;
  s->rssi_remote = -998.0;
  w.diag_row_show(1, *s);
  EXPECT_EQ(w.diag_table->Get(1, 6).toString(), QStringLiteral("% 12.50"));
  EXPECT_EQ(w.diag_table->Get(1, 8).toString(), QStringLiteral("NA"));
  EXPECT_EQ(w.diag_table->Get(1, 9).toString(), QStringLiteral("-998"));
  w.diag_clear_results();
  EXPECT_EQ(w.diag_table->Get(1, 6).toString(), QStringLiteral("% 0.00"));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.tab_main->Set(1);
  w.tab_tools->Set(1);
  QTest::qWait(30);
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  // Saving a picture does not create folders, so without this a fresh build tree would fail the
  // checks below.
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + "/k41_diagnostics.png"));
  frm_diag_add dlg(*w.diag_table, w.edit_style, "172.16.1.8", &w);
  dlg.show();
  QTest::qWait(30);
  EXPECT_TRUE(dlg.grab().save(dir + "/k41_diag_add.png"));
  frm_diag_settings set(100, false, &w);
  set.show();
  QTest::qWait(30);
  EXPECT_TRUE(set.grab().save(dir + "/k41_diag_settings.png"));
  // A results file that cannot be written: the message, and nothing else changes.
  orvane::shell::set_file_handler([](const orvane::shell::file_request&) {
    return QStringLiteral("/nonexistent-k41-folder/results.csv");
  });
  w.diag_save();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: failed to open file (1)"));
  // The check below looks at the empty table alone, so it holds whatever diag_remove took out.
  w.diag_remove();
  w.diag_clear_all();
  EXPECT_EQ(w.diag_table->GetCount(), 0);
}

// Bytes per packet beyond what the block count holds are refused at Start with the limit, and no
// job starts; the limit itself is taken.
TEST(K41DiagDialogs, BytesPerPacketBeyondTheBlockCountAreRefused) {
  // 2952 bytes make 255 blocks, the most an 8-bit count holds; 2953 make 256, which wraps to 0.
  // Zero bytes are valid and still take 2 blocks.
  const struct {
    const char* bytes;
    bool starts;
  } rows[] = {{"2953", false}, {"2147483647", false}, {"-1", false}, {"", false}, {"2952", true}, {"0", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes);
    frm_main w;
    // Start also needs a channel spacing from 1 to 4 for its RF rate. It is set here so that a
    // refusal comes from the byte count.
    w.config_parse("model = 1\r\nchspace = 2,COMBO 1 4\r\n");
    w.edit_ip->setText(QStringLiteral("127.0.0.1"));
    {
      frm_diag_add dlg(*w.diag_table, w.edit_style, "127.0.0.1", &w);
      dlg.edit_remote->setText(QStringLiteral("5"));
      dlg.add_next();
    }
    w.edit_diag_bytes->setText(QString::fromLatin1(r.bytes));
    // The radio never answers here: a started run is stopped at once.
    w.btn_diag_start->click();
    EXPECT_EQ(w.btn_diag_start->text() == QStringLiteral("Stop Tests"), r.starts);
    if (r.starts) {
      // Stopping is not immediate, so the test waits for the button's text before the window is
      // destroyed at the end of the loop body.
      w.btn_diag_start->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.btn_diag_start->text() == QStringLiteral("Start Tests"); }, 10000));
    } else {
      EXPECT_TRUE(w.job_finished());
      EXPECT_TRUE(w.diag_table->isEnabled());
    }
  }
  EXPECT_EQ(k41_rf_blocks(2952), 255);
}

}  // namespace
