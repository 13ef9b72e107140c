// The console window offscreen: its layout and colours, Enter and the "CMD" button, the arrow
// keys of the command line, closing and reopening from the editor's Help menu; a screenshot.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "console_fixture.h"

namespace {

using namespace console_test;

QAction* menu_item(QMenuBar* bar, const QString& menu, const QString& item) {
  for (QAction* m : bar->actions()) {
    if (m->text() != menu || !m->menu()) continue;
    for (QAction* a : m->menu()->actions())
      if (a->text() == item) return a;
  }
  return nullptr;
}

TEST(ConsoleWindow, LayoutAndColours) {
  network n;
  frm_console& c = n.console;
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  EXPECT_EQ(c.windowTitle(), "Network Console");
  EXPECT_EQ(c.size(), QSize(800, 570));
  EXPECT_FALSE(c.isModal());
  EXPECT_EQ(c.output()->geometry(), QRect(0, 0, 800, 545));
  EXPECT_EQ(c.command_line()->geometry(), QRect(0, 545, 720, 25));
  EXPECT_EQ(c.cmd_button()->geometry(), QRect(720, 545, 80, 25));
  EXPECT_EQ(c.cmd_button()->text(), "CMD");
  EXPECT_FALSE(c.cmd_button()->autoDefault());
  c.resize(1000, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(c.output()->geometry(), QRect(0, 0, 1000, 575));
  EXPECT_EQ(c.command_line()->geometry(), QRect(0, 575, 920, 25));
  EXPECT_EQ(c.cmd_button()->geometry(), QRect(920, 575, 80, 25));
  EXPECT_TRUE(c.output()->isReadOnly());
  const QPalette p = c.output()->palette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), QColor(Qt::white));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor(Qt::white));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(Qt::white));
  // The command line has the focus, so typing goes there.
  EXPECT_TRUE(QTest::qWaitFor([&] { return c.command_line()->hasFocus(); }, 2000));
}

TEST(ConsoleWindow, EnterAndTheButtonRunTheLineAndTheArrowsRecallIt) {
  network n;
  frm_console& c = n.console;
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  Upp::EditStringCmd* line = c.command_line();
  QTest::keyClicks(line, "db 0 exists active");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(c.output_text(), "CMD: db 0 exists active\nyes\n" + PASSED);
  EXPECT_EQ(line->text(), "");
  QTest::keyClicks(line, "list peers");
  QTest::mouseClick(c.cmd_button(), Qt::LeftButton);
  EXPECT_NE(c.output_text().find("CMD: list peers\nPeers Count: 2\n"), std::string::npos) << c.output_text();
  EXPECT_EQ(c.history(), (std::vector<std::string>{"db 0 exists active", "list peers"}));

  QTest::keyClick(line, Qt::Key_Up);
  EXPECT_EQ(line->text(), "list peers");
  QTest::keyClick(line, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(line->text(), "db 0 exists active");
  QTest::keyClick(line, Qt::Key_Down);
  EXPECT_EQ(line->text(), "list peers");
  QTest::keyClick(line, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(line->text(), "");
  // A recalled line runs again with Enter; other keys edit the line as usual.
  QTest::keyClick(line, Qt::Key_Up);
  QTest::keyClick(line, Qt::Key_Home);
  QTest::keyClick(line, Qt::Key_Delete);
  EXPECT_EQ(line->text(), "ist peers");
  line->clear();
  QTest::keyClick(line, Qt::Key_Up);
  EXPECT_EQ(line->text(), "db 0 exists active");
  c.output()->clear();
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(c.output_text(), "CMD: db 0 exists active\nyes\n" + PASSED);
  EXPECT_EQ(c.history(), (std::vector<std::string>{"db 0 exists active", "list peers", "db 0 exists active"}));
  QTest::keyClicks(line, "DB 0 EXISTS ACTIVE");
  QTest::keyClick(line, Qt::Key_Enter);  // the keypad's Enter too
  EXPECT_EQ(c.history().size(), 3u);     // equal to the last but for the letter case
  // The Up and Down keys are taken even without handlers: nothing reaches the window.
  Upp::EditStringCmd bare;
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QCoreApplication::sendEvent(&bare, &up);
  EXPECT_TRUE(up.isAccepted());
  QKeyEvent ctrl_up(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
  int calls = 0;
  bare.WhenUp = [&] { ++calls; };
  QCoreApplication::sendEvent(&bare, &ctrl_up);
  EXPECT_EQ(calls, 0);
}

TEST(ConsoleWindow, OpenedFromTheHelpMenuAndClosingKeepsItsState) {
  network n;
  frm_console& c = n.console;
  QAction* item = menu_item(n.e.menu, "Help", "Console");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  item->trigger();
  EXPECT_FALSE(c.isVisible());  // shown a moment later, once the menu is closed
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.isVisible(); }, 2000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  EXPECT_EQ(c.windowModality(), Qt::NonModal);
  n.run("list radios");
  const std::string shown = c.output_text();
  EXPECT_EQ(shown.substr(0, 17), "CMD: list radios\n");

  QImage shot = c.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save("/tmp/nm_console_list_radios.png"));
  // White text on black.
  EXPECT_EQ(shot.pixelColor(400, 500), QColor(Qt::black));

  c.close();
  EXPECT_FALSE(c.isVisible());
  item->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.isVisible(); }, 2000));
  EXPECT_EQ(c.output_text(), shown);
  EXPECT_EQ(c.history(), std::vector<std::string>{"list radios"});
  // Asked again while open: stays the one window, still shown.
  item->trigger();
  QTest::qWait(20);
  EXPECT_TRUE(c.isVisible());
}

}  // namespace

namespace {

// A pasted line longer than a line edit holds by default runs whole: echo, history and command.
TEST(ConsoleWindow, APastedLongLineRunsWhole) {
  network n;
  frm_console& c = n.console;
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
  const std::string name = std::string(40000, 'd') + "_end";
  const std::string create = "db 0 create " + name;
  QGuiApplication::clipboard()->setText(QString::fromStdString(create));
  Upp::EditStringCmd* line = c.command_line();
  line->setFocus();
  QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(line->text().size(), static_cast<qsizetype>(create.size()));
  c.output()->clear();
  QTest::keyClick(line, Qt::Key_Return);
  // Compared without printing 40,000 characters on a failure.
  const std::string echoed = c.output_text();
  EXPECT_TRUE(echoed == "CMD: " + create + "\n" + PASSED) << echoed.size() << " " << echoed.substr(echoed.size() - 40);
  EXPECT_TRUE(c.history() == std::vector<std::string>{create});
  // The store holds the whole name, not its first 32,767 characters.
  const std::string listed = n.run("db 0 listdb");
  EXPECT_NE(listed.find("\n" + name + "\n"), std::string::npos) << listed.size();
}

}  // namespace
