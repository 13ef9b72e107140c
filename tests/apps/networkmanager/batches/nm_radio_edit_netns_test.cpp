// A radio's settings got over veth, changed in the Radio Editor that "Edit Radio Settings" opens,
// committed and sent: the body the simulated radio stores holds the new mode and radio ID.
#include "batch_lab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "pages/e_config_basic_mode.h"
#include "pages/frm_diag_radio_editor.h"

namespace {

using namespace nm_batch;

// Goes through a real mouse press and release, so a disabled button would ignore it and the script
// would stall as it does for a user.
void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

TEST(RadioEditNetns, ModeAndRadioIdChangedInTheRadioEditorReachTheRadio) {
  ORVANE_REQUIRE_NETNS();
  orvane::sim::run_isolated(
      [] {
        nm_test::gui g;
        lab l;
        const std::string served = l.sim.dir + "/served.txt";
        // The simulated radio serves this file as its settings. The AVS_MODE check after the get
        // confirms the starting mode, so the later STA_BRIDGE can only come from the edit.
        file_put(served, served_text(14500, {}));
        ASSERT_EQ(l.up({{14500, R"("config_file": ")" + served + R"(")"}}), "");
        frm_network* e = l.editor();
        radio_t* r = l.radio(14500);
        ASSERT_TRUE(r);
        l.select({r});
        // Emptied before the batch starts: the wait below needs new text as well as an idle lab,
        // because the lab may still be idle just after the menu action returns.
        l.editor()->progress_get.text.clear();
        e->menu_get_selected_radios_settings_action();
        ASSERT_TRUE(wait_until([&] { return !e->progress_get.text.empty() && l.idle(); }));
        ASSERT_EQ(r->flags & (RS_HAVE_CONFIG | RS_CONFIG_RECEIVING_FAILED), RS_HAVE_CONFIG);
        ASSERT_EQ(radio_config_get(r, "AVS_MODE"), "AP_BRIDGE");

        frm_diag_radio_editor_opener().set(frm_diag_radio_editor_run);
        bool scripted = false;
        // Queued before the menu item is triggered, because trigger() does not return until the
        // modal editor closes; the editor's own event loop runs this script. An ASSERT in here
        // leaves only the lambda, which is why the outer test checks scripted as well.
        QTimer::singleShot(0, [&] {
          auto* d = dynamic_cast<frm_diag_radio_editor*>(QApplication::activeModalWidget());
          ASSERT_TRUE(d);
          click(d->next_button);
          auto* mode = dynamic_cast<e_config_basic_mode*>(d->basic_page);
          ASSERT_TRUE(mode);
          mode->mode_list->setCurrentIndex(mode->mode_list->findText("Station Bridge"));
          mode->radio_id->setText("yard-7");
          click(d->next_button);
          d->grab().save("/tmp/nm_radio_edit_netns.png");
          // Set just before the commit, so it is true only when both casts held and both pages
          // were passed.
          scripted = true;
          click(d->commit_button);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
          ADD_FAILURE() << "the Radio Editor did not close";
          if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        // Without the 20 second limit, a script that stopped early would leave the editor open and
        // trigger() would block until the 120 second limit of the whole run.
        watchdog.start(20000);
        QMenu popup;
        e->pmenu_radio(popup, true);
        QAction* edit = nullptr;
        for (QAction* a : popup.actions())
          if (a->text() == "Edit Radio Settings") edit = a;
        ASSERT_TRUE(edit && edit->isEnabled());
        edit->trigger();
        watchdog.stop();
        // The opener is reached through a global function, so it is emptied again once the editor
        // has closed.
        frm_diag_radio_editor_opener().set({});
        ASSERT_TRUE(scripted);
        EXPECT_EQ(radio_config_get(r, "AVS_MODE"), "STA_BRIDGE");

        l.select({r});
        e->progress_put.text.clear();
        e->menu_send_settings_to_selected_radios_action();
        // Three conditions: text shows that the send has begun, busy_kind 0 that the editor has no
        // batch or wait left, and idle() that the lab has settled.
        ASSERT_TRUE(wait_until([&] { return !e->progress_put.text.empty() && e->busy_kind == 0 && l.idle(); }));
        const std::string body = inflated(file_text(l.radio_dir(14500) + "/put.bin"));
        EXPECT_NE(body.find("AVS_MODE='STA_BRIDGE'"), std::string::npos);
        EXPECT_NE(body.find("ADMIN_NICKNAME='yard-7'"), std::string::npos);
        // Comparing the whole body with the radio's dump also catches a key that was lost or
        // altered besides the two edited ones.
        EXPECT_EQ(body, dump_of(r));
        l.sim.stop();
      },
      std::chrono::seconds(120));
}

}  // namespace
