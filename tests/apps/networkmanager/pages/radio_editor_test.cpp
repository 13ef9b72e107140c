// The Radio Editor with clicks: Next and Back per tab, a failing save, tab switches, Commit and
// Cancel, the close box and Escape, the whole basic course of each mode, and the network editor's
// "Edit Radio Settings" through the opener with Cancel undoing and Commit making one undo step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "controls/eoption.h"
#include "controls/estatusbar.h"
#include "pages/e_config_basic_mode.h"
#include "pages/e_config_select.h"
#include "pages/e_flow.h"
#include "pages/frm_diag_radio_editor.h"
#include "pages_fixture.h"
#include "radio/rd_vocab.h"

using namespace pages_test;

namespace {

// The label keeps its "Status: " prefix even without an error, so a step that went well reads
// "Status: " with nothing after it.
std::string status_of(frm_diag_radio_editor& d) { return d.status->label.GetText().toStdString(); }
// The page pointer is null once the dialog has ended, which gives an empty name here.
std::string shown_basic(frm_diag_radio_editor& d) { return d.basic_page ? d.basic_page->name : ""; }

// Sends real mouse events, so a disabled button does not react, just as for a user.
void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

}  // namespace

TEST(RadioEditor, OpensOnTheSelectionPagesWithTheButtonsOfTheBasicTab) {
  auto r = radio_of("AP_BRIDGE");
  frm_diag_radio_editor d(nullptr, r.get());
  EXPECT_EQ(d.windowTitle().toStdString(), "Radio Editor");
  EXPECT_GE(d.width(), 700);
  EXPECT_GE(d.height(), 642);
  EXPECT_EQ(d.tabs->tabText(0).toStdString(), "Basic");
  EXPECT_EQ(d.tabs->tabText(1).toStdString(), "Advanced");
  // The buttons are already set by the constructor, before show_pages() puts the first pages in.
  EXPECT_TRUE(d.next_button->isEnabled());
  EXPECT_FALSE(d.back_button->isEnabled());
  d.show_pages();
  EXPECT_EQ(shown_basic(d), "select");
  EXPECT_EQ(d.advanced_page->name, "advanced_select");
  EXPECT_EQ(status_of(d), "Status: ");
  d.show();
  shot(d, "radio_editor_select", d.size());

  auto other = radio_of("AP_BRIDGE");
  // With this model base there is no page to go on to from the selection page, so Next is off as
  // well as Back.
  other->details->set(RD_MODEL_BASE, "K63a");
  frm_diag_radio_editor o(nullptr, other.get());
  o.show_pages();
  EXPECT_FALSE(o.next_button->isEnabled());
  EXPECT_FALSE(o.back_button->isEnabled());
}

TEST(RadioEditor, NextBackPerTabAndAFailingSaveKeepsThePage) {
  auto r = radio_of("AP_BRIDGE");
  frm_diag_radio_editor d(nullptr, r.get());
  d.show_pages();
  d.show();
  click(d.next_button);
  EXPECT_EQ(shown_basic(d), "mode");
  EXPECT_TRUE(d.back_button->isEnabled());
  auto* mode = dynamic_cast<e_config_basic_mode*>(d.basic_page);
  ASSERT_TRUE(mode);
  // The shown page is a child of the tab's pane; it is taken out again when another page replaces
  // it.
  EXPECT_EQ(mode->parentWidget(), d.basic_pane);
  // Out of range for the store, while the 7 used further down is accepted. Next saves before it
  // moves, so the refusal must keep both the page and the typed text and name the key and value in
  // the status line.
  mode->distance->setText("71");
  click(d.next_button);
  EXPECT_EQ(shown_basic(d), "mode");
  EXPECT_EQ(mode->distance->text().toStdString(), "71");
  EXPECT_EQ(status_of(d), "Status: wlan0_MAXDISTANCE --> 71: failed validation");
  shot(d, "radio_editor_failed_save", d.size());
  click(d.back_button);  // leaving backwards saves too
  // The 71 is still in the field, so the save on the way back is refused as well and the page
  // stays.
  EXPECT_EQ(shown_basic(d), "mode");
  mode->distance->setText("7");
  click(d.next_button);
  EXPECT_EQ(shown_basic(d), "br0");
  EXPECT_EQ(status_of(d), "Status: ");
  EXPECT_EQ(get(r.get(), "wlan0_MAXDISTANCE"), "7");
  EXPECT_EQ(mode->parentWidget(), nullptr);  // a page is in its pane only while shown
  shot(d, "radio_editor_br0", d.size());
  click(d.back_button);
  EXPECT_EQ(shown_basic(d), "mode");
  click(d.back_button);
  EXPECT_EQ(shown_basic(d), "select");
  // The first page has nothing before it, so Back goes off again.
  EXPECT_FALSE(d.back_button->isEnabled());

  // The advanced tab moves on its own; the buttons follow the selected tab.
  d.tabs->setCurrentIndex(1);
  // Each tab has its own place in its own course: this one is still at its first page, whatever
  // was done on the basic tab.
  EXPECT_TRUE(d.next_button->isEnabled());
  EXPECT_FALSE(d.back_button->isEnabled());
  click(d.next_button);
  EXPECT_EQ(d.advanced_page->name, "advanced_global");
  EXPECT_TRUE(d.back_button->isEnabled());
  EXPECT_EQ(shown_basic(d), "select");
  click(d.next_button);
  // Next on the global page leads back to the selection page, and that counts as the start again,
  // so Back is off.
  EXPECT_EQ(d.advanced_page->name, "advanced_select");
  EXPECT_FALSE(d.back_button->isEnabled());
  shot(d, "radio_editor_advanced", d.size());
}

TEST(RadioEditor, TabSwitchesNeitherSaveNorLoad) {
  auto r = radio_of("AP_BRIDGE");
  frm_diag_radio_editor d(nullptr, r.get());
  d.show_pages();
  click(d.next_button);
  auto* mode = dynamic_cast<e_config_basic_mode*>(d.basic_page);
  // Typed but not saved, which catches both mistakes: a save on the tab switch would change the
  // database, and a load would overwrite the text.
  mode->radio_id->setText("typed");
  const auto before = records(r.get());
  d.tabs->setCurrentIndex(1);
  d.tabs->setCurrentIndex(0);
  EXPECT_EQ(mode->radio_id->text().toStdString(), "typed");
  EXPECT_TRUE(changed_keys(before, records(r.get())).empty());
  EXPECT_TRUE(d.back_button->isEnabled());
}

TEST(RadioEditor, CommitWithAFailingBasicPageSavesNoAdvancedPage) {
  auto r = radio_of("AP_BRIDGE");
  // Starts from a known "false", so the "true" set on the advanced page shows in the database only
  // if that page was saved.
  put(r.get(), "security_remote_assist_enabled", "false");
  frm_diag_radio_editor d(nullptr, r.get());
  d.show_pages();
  click(d.next_button);
  // This page stays the current one of the basic tab while the test goes on to the advanced tab.
  dynamic_cast<e_config_basic_mode*>(d.basic_page)->distance->setText("-2");
  d.tabs->setCurrentIndex(1);
  auto* hub = dynamic_cast<e_config_advanced_select*>(d.advanced_page);
  // Calls the option's handler directly instead of clicking it; the choice decides that Next leads
  // to the remote assist page.
  hub->options[1]->WhenAction();
  click(d.next_button);
  auto* remote = dynamic_cast<e_config_advanced_rem_select*>(d.advanced_page);
  ASSERT_TRUE(remote);
  remote->assist->Set(1);
  // Commit saves the pages of both tabs, whichever is selected, and the basic one first. Its
  // refusal ends the commit before the advanced page is saved.
  click(d.commit_button);
  EXPECT_EQ(status_of(d), "Status: wlan0_MAXDISTANCE --> -2: failed validation");
  EXPECT_EQ(get(r.get(), "security_remote_assist_enabled"), "false");
  // The dialog keeps both pages after the refusal, so the value can be corrected and committed
  // again.
  EXPECT_TRUE(d.basic_page && d.advanced_page);
  dynamic_cast<e_config_basic_mode*>(d.basic->current())->distance->setText("3");
  // The dialog has to be visible before this commit, or the isVisible() check after it would hold
  // without the commit closing anything.
  d.show();
  click(d.commit_button);
  EXPECT_FALSE(d.cancelled);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(get(r.get(), "security_remote_assist_enabled"), "true");
  EXPECT_EQ(d.basic_page, nullptr);
  EXPECT_EQ(d.advanced_page, nullptr);
}

TEST(RadioEditor, CancelCloseBoxAndEscapeCancelWithoutSaving) {
  // Way 0 is the Cancel button, 1 the close box and 2 the Escape key; all three must end the same
  // way.
  for (int way = 0; way < 3; ++way) {
    auto r = radio_of("AP_BRIDGE");
    frm_diag_radio_editor d(nullptr, r.get());
    d.show_pages();
    click(d.next_button);
    dynamic_cast<e_config_basic_mode*>(d.basic_page)->radio_id->setText("never");
    d.show();
    if (way == 0) click(d.cancel_button);
    else if (way == 1) d.close();
    else QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.cancelled) << way;
    EXPECT_FALSE(d.isVisible()) << way;
    // The name was typed on the page but no save ran, so the stored nickname is not the typed one.
    EXPECT_NE(get(r.get(), "ADMIN_NICKNAME"), "never");
    EXPECT_EQ(d.basic_page, nullptr);
  }
}

TEST(RadioEditor, WalkingEachModesBasicCourseAndCommitting) {
  for (const char* mode : basic_modes) {
    SCOPED_TRACE(mode);
    auto r = radio_of(mode, "K63An-mm");
    frm_diag_radio_editor d(nullptr, r.get());
    d.show_pages();
    d.show();
    std::vector<std::string> seen = {shown_basic(d)};
    // The last page of a course turns Next off, which ends the walk. The limit of 20 steps keeps a
    // course that never ends from hanging the test.
    for (int guard = 0; guard < 20 && d.next_button->isEnabled(); ++guard) {
      click(d.next_button);
      // Next saves the page it leaves, so an empty status shows that the defaults of the mode were
      // accepted.
      ASSERT_EQ(status_of(d), "Status: ");
      seen.push_back(shown_basic(d));
    }
    EXPECT_GE(seen.size(), 3u);
    if (std::string(mode) == "AP_MASQ") shot(d, "radio_editor_ap_masq_last", d.size());
    click(d.commit_button);
    EXPECT_FALSE(d.cancelled);
    EXPECT_EQ(get(r.get(), "AVS_MODE"), mode);
  }
}

TEST(RadioEditor, EditRadioSettingsCancelRestoresAndCommitIsOneUndoStep) {
  frm_diag_radio_editor_opener().set(frm_diag_radio_editor_run);
  nm_test::net n;
  radio_t* a = n.add(15000, {15001});
  n.add(15001, {15000});
  // The two radios list each other, which makes one link and not two.
  ASSERT_EQ(n.e.peerlinks.size(), 1u);
  const auto before = records(a);
  // The menu action works on the selected radio.
  n.select({a});
  // Inside the run: change the mode (links go), then Cancel.
  auto script = [&](bool commit) {
    // Runs inside the dialog's event loop, because pmenu_radio_edit() returns only when the dialog
    // has closed. commit is captured by value since script() has returned by the time the timer
    // fires.
    QTimer::singleShot(0, [&, commit] {
      auto* d = dynamic_cast<frm_diag_radio_editor*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      click(d->next_button);
      auto* mode = dynamic_cast<e_config_basic_mode*>(d->basic_page);
      ASSERT_TRUE(mode);
      mode->mode_list->setCurrentIndex(mode->mode_list->findText("Station Bridge"));
      mode->radio_id->setText("edited");
      click(d->next_button);
      // Next has already written the new mode to the radio while the dialog is still open. Cancel
      // therefore has to restore the old state; closing without a further save is not enough.
      EXPECT_EQ(get(a, "AVS_MODE"), "STA_BRIDGE");
      click(commit ? d->commit_button : d->cancel_button);
    });
  };
  {
    // Lives only for this block, so its timer cannot fire into the second run.
    watchdog w;
    script(false);
    n.e.pmenu_radio_edit();
  }
  EXPECT_EQ(get(a, "AVS_MODE"), "AP_BRIDGE");
  EXPECT_TRUE(changed_keys(before, records(a)).empty());
  EXPECT_EQ(n.e.peerlinks.size(), 1u);
  EXPECT_TRUE(n.e.history_pending.empty());
  // Counted after the cancelled run, so the one step more that is expected below comes from the
  // commit alone.
  const size_t steps = n.undo_steps();
  {
    watchdog w;
    script(true);
    n.e.pmenu_radio_edit();
  }
  EXPECT_EQ(get(a, "AVS_MODE"), "STA_BRIDGE");
  EXPECT_EQ(get(a, "ADMIN_NICKNAME"), "edited");
  EXPECT_TRUE(n.e.peerlinks.empty());
  EXPECT_EQ(n.undo_steps(), steps + 1);
  // A single undo must bring back both the mode and the link that the change of mode removed.
  n.e.menu_undo_action();
  EXPECT_EQ(get(a, "AVS_MODE"), "AP_BRIDGE");
  EXPECT_EQ(n.e.peerlinks.size(), 1u);
  frm_diag_radio_editor_opener().set({});
}
