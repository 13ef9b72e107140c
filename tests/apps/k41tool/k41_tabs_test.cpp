// The K37 and MURS panels and the configuration tab switching, offscreen.
#include "frm_main.h"
#include "k41_test_support.h"

#include "controls/estatusbar.h"
#include "controls/etabctrl.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the configuration tabs of an unshown or offscreen main window by feeding it reply text
// and calling the handlers its controls would call. A reply first lands in the window's keys; the
// wizard, the list and the K37 and MURS panels are filled from those keys, the panels when their
// tab is entered. Leaving a tab runs its check or stores its form first, so the order of tab
// changes in a test matters.
void read_reply(frm_main& w, const std::string& reply) {
  w.config_parse(reply);
  w.config_fill_wizard(-1);
  w.config_fill_list();
  if (w.config_mode == 0) w.config_show_page(0);
}

const char* kReply =
    "model = 2\r\nsdi = 5\r\nip_addr = 10.1.1.7\r\nfrequency = 161.0\r\nk37compat = on\r\nmurs_mode = on\r\n"
    "murs_chan = 3\r\n";

// A user's choice of a configuration tab: selected, then the tab control's action.
void user_selects(frm_main& w, int tab) {
  w.tab_config->Set(tab);
  w.tab_config->WhenAction();
}

TEST(K41Tabs, MursLoad) {
  struct row {
    const char* mode;
    int ticked;
    const char* chan;
    int index;
  };
  // The channel text counts from 1 and the list from 0, so "3" selects index 2. Text that is no
  // number or lies outside the list falls back to index 0, and the mode is ticked just for the
  // exact lower-case "on".
  const row rows[] = {{"on", 1, "3", 2},  {"On", 0, " 4", 3}, {"ON", 0, "0", 0},
                      {"1", 0, "-2", 0},  {"", 0, "abc", 0},   {"on", 1, "9", 0}};
  for (const row& r : rows) {
    frm_main w;
    w.config_parse(std::string("murs_mode = ") + r.mode + "\r\nmurs_chan = " + r.chan + "\r\n");
    const std::string before = w.config_script_save(true);
    w.pnl_murs_load();
    EXPECT_EQ(w.opt_murs_mode->Get(), r.ticked) << r.mode;
    EXPECT_EQ(w.drop_murs_chan->currentIndex(), r.index) << r.chan;
    EXPECT_EQ(w.config_script_save(true), before);  // entering writes nothing
  }
  frm_main w;
  w.config_parse("murs_chan = 2\r\nmurs_mode = off\r\n");
  w.drop_murs_chan->setCurrentIndex(4);
  // Setting the index in code does not emit activated in Qt, so the user's choice is signalled by
  // hand. Index 4 is stored as channel 5.
  emit w.drop_murs_chan->activated(4);
  EXPECT_EQ(w.config_find("murs_chan").value, "5");
  w.opt_murs_mode->Set(1);
  w.opt_murs_mode->WhenAction();
  EXPECT_EQ(w.config_find("murs_mode").value, "on");
}

TEST(K41Tabs, SwitchingChecksWhatIsLeftAndFillsWhatIsEntered) {
  frm_main w;
  read_reply(w, kReply);
  // An invalid General entry keeps the user there and fills nothing.
  w.edit_frequency->setText(QStringLiteral("999"));
  user_selects(w, 3);
  EXPECT_EQ(w.tab_config->Get(), 0);
  EXPECT_EQ(w.last_tab_index, 0);
  // The reply says murs_mode = on, so an unticked box shows that the refused switch did not fill
  // the MURS panel.
  EXPECT_EQ(w.opt_murs_mode->Get(), 0);
  EXPECT_TRUE(w.status_text().startsWith(QStringLiteral("ERROR: Invalid frequency(2)")));
  w.edit_frequency->setText(QStringLiteral("161.5"));
  user_selects(w, 3);
  EXPECT_EQ(w.last_tab_index, 3);
  EXPECT_EQ(w.opt_murs_mode->Get(), 1);
  EXPECT_EQ(w.drop_murs_chan->currentIndex(), 2);
  // A successful switch also clears the earlier error from the status line.
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: "));
  user_selects(w, 2);
  EXPECT_EQ(w.opt_k37_on->Get(), 1);
  EXPECT_EQ(w.opt_k37_off->Get(), 0);
  // Routing in the basic view stores its form when it is left.
  w.routing_zero();
  user_selects(w, 1);
  w.eth_form.start->SetData(7);
  w.eth_form.end->SetData(8);
  for (config_entry_t& e : w.keys)
    if (e.key == "k37compat") e.value = "on ";
  user_selects(w, 2);
  // Leaving the Routing tab copied the form's start of 7 into the first append row.
  EXPECT_EQ(w.append_row(0)->start_id.GetData().toInt(), 7);
  EXPECT_EQ(w.opt_k37_off->Get(), 1);  // "on " is not "on"
  // In the advanced view nothing is stored.
  user_selects(w, 1);
  w.routing_switch_action();
  w.eth_form.start->SetData(9);
  user_selects(w, 0);
  // The 9 typed into the form after switching views is dropped, and the row keeps 7.
  EXPECT_EQ(w.append_row(0)->start_id.GetData().toInt(), 7);
  EXPECT_EQ(w.edit_frequency->text(), QStringLiteral("161.50000"));  // the wizard refilled
}

TEST(K41Tabs, K37WarningsAndTheRemoteField) {
  // Declared before the window, so it is destroyed after it and its handler stays in place for the
  // window's whole life.
  k41_prompt_capture cap;
  frm_main w;
  read_reply(w, kReply);
  w.k37_log->setPlainText(QStringLiteral("kept"));
  // The warning comes although the reply says k37compat = on, because the K37 tab has not been
  // entered here; the log is left alone.
  w.k37_train_action();
  ASSERT_EQ(cap.seen.size(), 1u);
  EXPECT_EQ(cap.seen[0].title, QStringLiteral("Warning Compatibility Not Set!!!"));
  EXPECT_EQ(w.k37_log->toPlainText(), QStringLiteral("kept"));
  w.opt_k37_on->WhenAction();
  // A second action on the option already chosen must not toggle it off.
  w.opt_k37_on->WhenAction();
  EXPECT_EQ(w.opt_k37_on->Get(), 1);
  EXPECT_EQ(w.opt_k37_off->Get(), 0);
  // An empty remote and 256, one past a byte, both stop the training with a prompt, which brings
  // the prompts to three.
  for (const char* text : {"", "256"}) {
    w.edit_k37_remote->setText(QString::fromLatin1(text));
    w.k37_train_action();
    EXPECT_EQ(cap.seen.back().title, QStringLiteral("Warning Remote!!!")) << text;
  }
  EXPECT_EQ(cap.seen.size(), 3u);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.edit_k37_remote->clear();
  // The field drops the signs and the letter as they are typed, leaving the digits 1, 2 and 5.
  QTest::keyClicks(w.edit_k37_remote, "-1a2+5");
  EXPECT_EQ(w.edit_k37_remote->text(), QStringLiteral("125"));
  w.k37_log->setPlainText(QStringLiteral(". . . Low (850) . High (4440)  Final (2645) "));
  // Tabs 2 and 3 start hidden, so each is made visible before it is selected for its picture.
  w.tab_config->GetItem(2).Show(true);
  w.tab_config->Set(2);
  QTest::qWait(20);
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + "/k41_k37.png"));
  w.tab_config->GetItem(3).Show(true);
  w.tab_config->Set(3);
  QTest::qWait(20);
  EXPECT_TRUE(w.grab().save(dir + "/k41_murs.png"));
}

TEST(K41Tabs, K37SetWritesItsKeysOrRefusesAMissingOne) {
  frm_main w;
  w.edit_ip->setText(QStringLiteral("127.0.0.9"));  // nothing answers there; the job is cancelled
  w.config_parse("k37compat = off\r\ndeviation = 1\r\nchspace = 1\r\nlong_packet_delay = 1\r\n"
                 "short_packet_delay = 1\r\n");
  w.k37_set_action();
  EXPECT_TRUE(w.job_finished());
  // The parsed settings lack tx_delay. The status names that key, no job is left running, and
  // chspace still holds its old value.
  EXPECT_TRUE(w.status_text().contains(QStringLiteral("tx_delay")));
  EXPECT_EQ(w.config_find("chspace").value, "1");
}

}  // namespace
