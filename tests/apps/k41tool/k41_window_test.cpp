// The K41 tool's window driven as a user would, offscreen; no job here reaches a radio.
#include "frm_main.h"
#include "k41_test_support.h"

#include "common/build_info.h"
#include "controls/earrayctrl.h"
#include "controls/estatusbar.h"
#include "controls/etabctrl.h"
#include "shell/prompts.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {


// Exercises the main window's layout, tables, menus, prompts and closing rules offscreen, and
// starts the built program once as a separate process. Most tests build a fresh window, change
// controls directly or through simulated clicks, and read the result back from titles, status text
// and widget state. Tests that need focus or real mouse events show the window and wait for its
// exposure first. The closing tests run the window's own event loop, whose return value tells a
// normal close from the Exit command. This helper lists the captions of the tabs a user can see,
// since hidden tabs still count in the control.
std::vector<QString> visible_tabs(Upp::eTabCtrl& t) {
  std::vector<QString> out;
  for (int i = 0; i < t.GetCount(); ++i)
    if (t.GetItem(i).IsVisible()) out.push_back(t.GetItem(i).GetText());
  return out;
}

TEST(K41Window, FreshWindow) {
  frm_main w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvane K41NB config Utility"));
  EXPECT_EQ(w.size(), QSize(1100, 620));
  // Equal minimum and maximum sizes make the window fixed, which goes with the absent maximize
  // button.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(w.opt_local_ip->Get(), 1);
  EXPECT_EQ(w.opt_local_ip->GetLabel(), QStringLiteral("Local IP Address"));
  EXPECT_TRUE(w.opt_local_ip->switch_image);
  EXPECT_EQ(w.edit_ip->text(), QStringLiteral("172.16.1.8"));
  EXPECT_EQ(w.opt_remote->Get(), 0);
  EXPECT_TRUE(w.edit_route->text().isEmpty());
  EXPECT_EQ(w.opt_append_route->Get(), 1);
  EXPECT_EQ(w.opt_append_route->GetLabel(), QStringLiteral("Use Route From Append Table"));
  EXPECT_FALSE(w.btn_cancel->isEnabled());
  EXPECT_EQ(visible_tabs(*w.tab_main), (std::vector<QString>{"Configuration", "Tools"}));
  EXPECT_EQ(visible_tabs(*w.tab_config), (std::vector<QString>{"General", "Routing"}));
  // The K37 and MURS tabs exist from the start but are hidden, so their indexes 2 and 3 stay valid
  // whether or not they are shown.
  EXPECT_EQ(w.tab_config->GetCount(), 4);
  EXPECT_EQ(w.tab_config->GetItem(2).GetText(), QStringLiteral("K37 Compatibility"));
  EXPECT_EQ(w.tab_config->GetItem(3).GetText(), QStringLiteral("Multi-Use Radio Service (MURS)"));
  EXPECT_EQ(visible_tabs(*w.tab_tools), (std::vector<QString>{"Misc", "Diagnostics"}));
  EXPECT_EQ(w.tab_main->Get(), 0);
  EXPECT_EQ(w.tab_config->Get(), 0);
  EXPECT_EQ(w.status_text(), QStringLiteral("Version: ") + QString::fromLatin1(orvane::build_stamp()));
  EXPECT_TRUE(w.job_finished());
  EXPECT_FALSE(w.console_shown);
  // One row 2 pixels from the top, 25 high, 5 apart.
  const QWidget* row[] = {w.opt_local_ip, w.edit_ip, w.opt_remote, w.edit_route, w.opt_append_route, w.btn_cancel};
  int x = 5;
  for (const QWidget* c : row) {
    EXPECT_EQ(c->geometry().top(), 2);
    EXPECT_EQ(c->geometry().height(), 25);
    EXPECT_EQ(c->geometry().left(), x);
    // QRect::right() is the last pixel inside the widget, hence the extra 1 before the gap of 5. A
    // control at 5 that is 100 wide has right() 104, so the next one starts at 110.
    x = c->geometry().right() + 1 + 5;
  }
  // The row ends at 2 + 25 = 27, and the tabs begin one pixel below it.
  EXPECT_EQ(w.tab_main->geometry().top(), 28);
  EXPECT_EQ(w.tab_main->geometry().width(), 1100);
  // Under a light scheme the bar is dark with light text.
  EXPECT_EQ(w.status_bar->label.GetInk(), w.palette().color(QPalette::Base));
}

TEST(K41Window, RouteAndAppendListColumns) {
  frm_main w;
  ASSERT_EQ(w.route_table->GetColumnCount(), 5);
  ASSERT_EQ(w.append_table->GetColumnCount(), 7);
  EXPECT_EQ(w.route_table->GetCount(), 0);
  // Rows created one by one number themselves; the cells belong to the row control.
  for (int i = 0; i < 3; ++i) w.route_row_create();
  frm_main::append_t& a = w.append_row_create();
  EXPECT_EQ(w.route_row(2)->row_number.GetData().toInt(), 3);
  EXPECT_TRUE(w.route_row(2)->row_number.isReadOnly());
  // The table hands back the very object that creation returned, so a reference to a row can be
  // used alongside lookups by index.
  EXPECT_EQ(w.append_row(0), &a);
  // The cell widget in column 4 is the row object's own member, so reading the member reads what
  // the user sees.
  EXPECT_EQ(w.append_table->GetCtrl(0, 4), &a.use_group);
  // A cell the form left at 300 is refused, with its table and row named.
  k41_table_rows rows = w.tables_read();
  rows.routes[1].repeater2 = 5;
  w.tables_fill(rows);
  // Filling from rows that were just read reuses the three existing rows instead of adding more.
  EXPECT_EQ(w.route_table->GetCount(), 3);
  // Typed as text, 300 gets into the cell even though it does not fit a byte; the check happens
  // when the image is built from the rows.
  w.route_row(1)->repeater3.setText(QStringLiteral("300"));
  // The other cells get valid values so that the second row is the one at fault.
  w.route_row(0)->repeater1.SetData(1);
  w.route_row(0)->repeater2.SetData(1);
  w.route_row(0)->repeater3.SetData(1);
  w.route_row(1)->repeater1.SetData(1);
  w.route_row(2)->repeater1.SetData(1);
  w.route_row(2)->repeater2.SetData(1);
  w.route_row(2)->repeater3.SetData(1);
  const k41_image_result img = k41_image_from_rows(w.tables_read(), false);
  // The message counts rows from 1, so index 1 is reported as row 2.
  EXPECT_NE(img.error.find("Route Table row 2"), std::string::npos) << img.error;
  w.route_table->Clear();
  EXPECT_EQ(w.route_table->GetCount(), 0);
}

TEST(K41Window, OptionPairBehavesLikeRadioButtons) {
  frm_main w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::mouseClick(w.opt_remote, Qt::LeftButton);
  EXPECT_EQ(w.opt_remote->Get(), 1);
  EXPECT_EQ(w.opt_local_ip->Get(), 0);
  QTest::mouseClick(w.opt_local_ip, Qt::LeftButton);
  EXPECT_EQ(w.opt_local_ip->Get(), 1);
  EXPECT_EQ(w.opt_remote->Get(), 0);
  // Clicking the option that is already on must leave it on, as a plain check box would not.
  QTest::mouseClick(w.opt_local_ip, Qt::LeftButton);
  EXPECT_EQ(w.opt_local_ip->Get(), 1);
  EXPECT_EQ(w.opt_remote->Get(), 0);
}

TEST(K41Window, MenusAndTheirStates) {
  frm_main w;
  QMenu tools;
  w.menu_tools(tools);
  std::vector<QString> texts;
  for (QAction* a : tools.actions())
    if (!a->isSeparator()) {
      texts.push_back(a->text());
      // With no job running, Cancel is the one entry that is disabled.
      EXPECT_EQ(a->isEnabled(), a->text() != QStringLiteral("Cancel")) << a->text().toStdString();
    }
  EXPECT_EQ(texts, (std::vector<QString>{"Save", "Load", "Update", "Console", "Modbus", "Analyzer", "Cancel", "Exit"}));
  QMenu help;
  w.menu_help(help);
  ASSERT_EQ(help.actions().size(), 3);
  EXPECT_EQ(help.actions()[0]->text(), QStringLiteral("About"));
  EXPECT_EQ(help.actions()[2]->text(), QStringLiteral("Show Console"));
  w.menu_console_action();
  // The entries are built from the current state on each call, so a new menu is needed to see the
  // changed caption.
  QMenu help2;
  w.menu_help(help2);
  EXPECT_EQ(help2.actions()[2]->text(), QStringLiteral("Hide Console"));
  EXPECT_EQ(w.menu_bar->actions().size(), 2);
  EXPECT_EQ(w.menu_bar->actions()[0]->text(), QStringLiteral("Tools"));
  EXPECT_EQ(w.menu_bar->actions()[1]->text(), QStringLiteral("Help"));
}

TEST(K41Window, AboutUsesTheBaseTitle) {
  k41_prompt_capture cap;
  frm_main w;
  w.set_radio_ip("10.0.0.7");
  // The address is appended to the window title, while the About box below must keep using the
  // title without it.
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvane K41NB config Utility : 10.0.0.7"));
  EXPECT_EQ(w.edit_ip->text(), QStringLiteral("10.0.0.7"));
  w.menu_about_action();
  ASSERT_EQ(cap.seen.size(), 1u);
  EXPECT_EQ(cap.seen[0].title, QStringLiteral("About: Orvane K41NB config Utility"));
  EXPECT_TRUE(cap.seen[0].html.contains(QStringLiteral("<b>Orvane K41NB config Utility</b>")));
  EXPECT_TRUE(cap.seen[0].html.contains(QStringLiteral("Build: ") + QString::fromLatin1(orvane::build_stamp())));
  EXPECT_EQ(cap.seen[0].buttons, QStringList{QStringLiteral("OK")});
}

TEST(K41Window, ArgumentThatIsNoAddressStartsNothing) {
  frm_main w;
  w.set_radio_ip("not-an-address");
  // The bad address is refused before a job starts, which is why the address field stays enabled
  // and the Cancel button disabled.
  w.config_read_action();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Orvane K41NB config Utility : not-an-address"));
  EXPECT_EQ(w.status_text(), QStringLiteral("Status: ERROR: Invalid IP(1)"));
  EXPECT_TRUE(w.job_finished());
  EXPECT_TRUE(w.edit_ip->isEnabled());
  EXPECT_FALSE(w.btn_cancel->isEnabled());
}

TEST(K41Window, ClosingWithAnEmptyAddressClosesAndExitIgnoresInvalidText) {
  {
    frm_main w;
    w.edit_ip->setText(QString());
    // The zero timer fires once Run is processing events, so the close happens inside the loop it
    // has to end.
    QTimer::singleShot(0, &w, [&] { w.close(); });
    // A normal close makes Run return 0; the Exit command below makes it return 9999. An empty
    // address counts as acceptable on close.
    EXPECT_EQ(w.Run(), 0);
    EXPECT_FALSE(w.isVisible());
  }
  {
    // Text its converter refuses keeps the window open on a title-bar close.
    frm_main w;
    w.edit_ip->setText(QStringLiteral("300.1.1.1"));
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // The invalid address is still in the field, so a finished Run shows that Exit skips the check
    // that has just refused the close.
    QTimer::singleShot(0, &w, [&] { w.menu_exit_action(); });
    EXPECT_EQ(w.Run(), 9999);
  }
}

// A close that a field on a hidden page refuses shows that page, with the field focused.
TEST(K41Window, ClosingWithABadFieldOnAHiddenPageShowsThatPage) {
  // The field under test is on the General page. The rows hide it behind the other configuration
  // tab, behind both tab levels, and behind the main tab alone.
  const struct {
    int main_tab;    // 0 Configuration, 1 Tools
    int config_tab;  // 0 General, 1 Routing
  } rows[] = {{0, 1}, {1, 1}, {1, 0}};
  for (const auto& r : rows) {
    // The trace number holds both tabs: 1, 11 and 10 for the three rows.
    SCOPED_TRACE(r.main_tab * 10 + r.config_tab);
    frm_main w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Qt reports a focus widget just for an active window, which the focus check below depends on.
    w.activateWindow();
    w.edit_frequency->setText(QStringLiteral("1.2.3"));
    // Set changes the page without the tab control's action, so the bad frequency does not hold
    // the page back here.
    w.tab_config->Set(r.config_tab);
    w.tab_main->Set(r.main_tab);
    ASSERT_FALSE(w.edit_frequency->isVisible());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.tab_main->Get(), 0);
    EXPECT_EQ(w.tab_config->Get(), 0);
    EXPECT_TRUE(w.edit_frequency->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.edit_frequency);
    // Mended, the window closes; the pages are left as they were.
    w.edit_frequency->setText(QStringLiteral("433.5"));
    w.tab_config->Set(1);
    EXPECT_TRUE(w.close());
    // Still on Routing: a close that succeeds does not jump to the page of the field that was
    // wrong before.
    EXPECT_EQ(w.tab_config->Get(), 1);
  }
}

TEST(K41Program, StartsAndPrintsItsConfigurationAndVersionLines) {
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Lets the program open its window without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  proc.setProcessEnvironment(env);
  proc.start(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoK41nb"), {});
  ASSERT_TRUE(proc.waitForStarted(10000));
  QByteArray out;
  // Both lines are searched for as one string, so they have to be adjacent and in this order.
  const std::string want = std::string("version = ") + orvane::build_stamp() + "\ngitversion = " +
                           orvane::git_revision() + "\n";
  // Output may arrive in pieces, so it is collected until the wanted lines are complete, for at
  // most 100 waits of 200 ms, about 20 seconds.
  for (int i = 0; i < 100 && out.indexOf(QByteArray::fromStdString(want)) < 0; ++i) {
    proc.waitForReadyRead(200);
    out += proc.readAllStandardOutput();
  }
  const int folder = out.indexOf("GetConfigFolder: ");
  const int file = out.indexOf("ConfigFile: ");
  const int version = out.indexOf(QByteArray::fromStdString(want));
  EXPECT_GE(folder, 0) << out.toStdString();
  // indexOf gives -1 for missing text. With the folder line known to be at 0 or later, each strict
  // comparison proves both that the next line exists and that it comes after.
  EXPECT_GT(file, folder);
  EXPECT_GT(version, file);
  EXPECT_GE(out.indexOf("kvoK41nb.xml"), 0);
  // Printing these lines is part of a normal start, so the program must still be running
  // afterwards.
  EXPECT_EQ(proc.state(), QProcess::Running);
  proc.terminate();
  EXPECT_TRUE(proc.waitForFinished(10000));
}

TEST(K41Window, Screenshot) {
  frm_main w;
  std::array<uint8_t, 512> img{};
  // A few non-zero bytes in an otherwise zero image give the tables something to show in the
  // pictures.
  img[0] = 1, img[1] = 2, img[2] = 3, img[0xC0] = 1, img[0xC1] = 10, img[0xC2] = 20, img[0xC3] = 1, img[0x1C0] = 33;
  w.tables_fill(k41_rows_from_image(img.data()));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  // Saving does not create folders, so a missing one would fail the save.
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/k41tool.png")));
  w.tab_config->Set(1);
  // Gives the newly selected page time to lay out and paint before it is captured.
  QTest::qWait(50);
  EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/k41tool_routing.png")));
}

}  // namespace
