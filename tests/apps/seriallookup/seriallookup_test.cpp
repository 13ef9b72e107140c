// The lookup window driven as a user would: typing, clicking, the menus and the command line.
#include "frm_main.h"

#include "common/build_info.h"
#include "common/eaddr.h"
#include "controls/estatictext.h"
#include "shell/prompts.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects each prompt raised while it lives and answers it with 0, so no modal box stops the
// test. The handler keeps a pointer to this object, so the object must not be copied or moved
// while installed.
struct prompt_capture {
  std::vector<orvane::shell::prompt_request> seen;
  prompt_capture() {
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& rq) {
      seen.push_back(rq);
      return 0;
    });
  }
  // An empty handler takes the capture away before `seen` is destroyed, so a later prompt cannot
  // reach a dead object.
  ~prompt_capture() { orvane::shell::set_prompt_handler({}); }
};

// The order is that of ascending MACs, eth0 first and wlan1 last, and the expected lists below
// depend on it.
std::vector<QString> outputs(const frm_main& w) {
  return {w.eth0_out->text(), w.eth1_out->text(), w.wlan0_out->text(), w.wlan1_out->text()};
}

// The window starts with filled fields, so the old text has to go or the keys would be added to
// it. Key clicks also pass through any validator of the field, which setText() does not consult.
void type_into(QLineEdit* e, const QString& text) {
  e->clear();
  QTest::keyClicks(e, text);
}

TEST(SerialLookupWindow, StartsWithSerial14000InBothGroups) {
  frm_main w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Serial & MAC Lookup"));
  EXPECT_EQ(w.serial_in->text(), QStringLiteral("14000"));
  // Each serial owns four consecutive MACs, counted from serial 13424: (14000 - 13424) * 4 = 2304
  // = 0x900, hence the endings 09:00 to 09:03.
  const std::vector<QString> want = {"02:5e:a7:00:09:00", "02:5e:a7:00:09:01", "02:5e:a7:00:09:02",
                                     "02:5e:a7:00:09:03"};
  EXPECT_EQ(outputs(w), want);
  EXPECT_EQ(w.mac_in->text(), QStringLiteral("02:5e:a7:00:09:00"));
  EXPECT_EQ(w.serial_out->text(), QStringLiteral("14000"));
}

TEST(SerialLookupWindow, SerialOriginGivesTheBaseMac) {
  frm_main w;
  type_into(w.serial_in, "13424");
  QTest::mouseClick(w.btn_serial2mac, Qt::LeftButton);
  EXPECT_EQ(w.eth0_out->text(), QStringLiteral("02:5e:a7:00:00:00"));
  EXPECT_EQ(w.wlan1_out->text(), QStringLiteral("02:5e:a7:00:00:03"));
  EXPECT_EQ(w.mac_in->text(), QStringLiteral("02:5e:a7:00:00:00"));
  EXPECT_EQ(w.serial_out->text(), QStringLiteral("13424"));
}

TEST(SerialLookupWindow, UpperCaseMacGivesLowerCaseOutputsAndKeepsTheInput) {
  frm_main w;
  // Moves the results away from 14000 first; otherwise the start values would already meet the
  // expectations below.
  w.serial2mac_fill(13424);
  // This is the last MAC of its group, so the lookup has to work back to the group's first address
  // rather than echo the typed one.
  type_into(w.mac_in, "02:5E:A7:00:09:03");
  QTest::mouseClick(w.btn_mac2serial, Qt::LeftButton);
  EXPECT_EQ(w.serial_in->text(), QStringLiteral("14000"));
  EXPECT_EQ(w.serial_out->text(), QStringLiteral("14000"));
  const std::vector<QString> want = {"02:5e:a7:00:09:00", "02:5e:a7:00:09:01", "02:5e:a7:00:09:02",
                                     "02:5e:a7:00:09:03"};
  EXPECT_EQ(outputs(w), want);
  EXPECT_EQ(w.mac_in->text(), QStringLiteral("02:5E:A7:00:09:03"));
}

TEST(SerialLookupWindow, EveryMacOfARadioGivesTheSameSerialAndGroup) {
  frm_main w;
  w.serial2mac_fill(13425);
  const std::vector<QString> group = outputs(w);
  for (const QString& mac : group) {
    // Another serial's results are put in place before each lookup, so a click that did nothing
    // would be noticed. `group` holds its own copies and is not affected.
    w.serial2mac_fill(20000);
    type_into(w.mac_in, mac);
    QTest::mouseClick(w.btn_mac2serial, Qt::LeftButton);
    // 13425 is one past the origin and owns the endings 00:04 to 00:07; each of the four must lead
    // back to it.
    EXPECT_EQ(w.serial_out->text(), QStringLiteral("13425")) << mac.toStdString();
    EXPECT_EQ(outputs(w), group) << mac.toStdString();
  }
}

TEST(SerialLookupWindow, InputsThatDoNotParseGiveAMessageAndKeepTheResults) {
  // Exactly one of `serial` and `mac` is set in a row, and it selects the field and the button
  // that are used.
  struct row {
    const char* serial;  // null: the MAC side is tried
    const char* mac;
    const char* message;
  };
  // The serial rows cover empty text, letters, trailing letters, a number beyond 32 bits and
  // doubled signs. The MAC rows cover empty text, too few bytes, the wrong separator and a digit
  // that is not hexadecimal.
  const row rows[] = {
      {"", nullptr, frm_main::kBadSerialText},
      {"abc", nullptr, frm_main::kBadSerialText},
      {"12x", nullptr, frm_main::kBadSerialText},
      {"99999999999", nullptr, frm_main::kBadSerialText},
      {"+-5", nullptr, frm_main::kBadSerialText},
      {"-+5", nullptr, frm_main::kBadSerialText},
      {"--5", nullptr, frm_main::kBadSerialText},
      {nullptr, "", frm_main::kBadMacText},
      {nullptr, "02:5e:a7", frm_main::kBadMacText},
      {nullptr, "02-5e-a7-00-09-00", frm_main::kBadMacText},
      {nullptr, "02:5e:a7:00:09:0g", frm_main::kBadMacText},
  };
  for (const row& r : rows) {
    // A new capture for each row makes the count of one below mean this row's prompt alone.
    prompt_capture cap;
    frm_main w;
    const std::vector<QString> before = outputs(w);
    if (r.serial) {
      w.serial_in->setText(QString::fromUtf8(r.serial));  // as a command line can leave it
      QTest::mouseClick(w.btn_serial2mac, Qt::LeftButton);
    } else {
      w.mac_in->setText(QString::fromUtf8(r.mac));
      QTest::mouseClick(w.btn_mac2serial, Qt::LeftButton);
    }
    // This must be an ASSERT, because the next line reads element 0.
    ASSERT_EQ(cap.seen.size(), 1u) << (r.serial ? r.serial : r.mac);
    // The prompt body is HTML, so the message is escaped the same way before it is searched for.
    EXPECT_TRUE(cap.seen[0].html.contains(QString::fromUtf8(r.message).toHtmlEscaped())) << cap.seen[0].html.toStdString();
    EXPECT_EQ(outputs(w), before);
    EXPECT_EQ(w.serial_out->text(), QStringLiteral("14000"));
  }
}

TEST(SerialLookupWindow, CommandLineSerialIsShownAndCalculated) {
  struct row {
    std::string arg;
    QString eth0, serial_out;
  };
  // The command line is more lenient than the button: leading digits count, so "13426abc" is
  // serial 13426 and ends in 2 * 4 = 08, and text without digits counts as 0. Serial 0 lies below
  // the origin, so its MAC is computed by the library instead of being written out.
  const row rows[] = {
      {"13425", "02:5e:a7:00:00:04", "13425"},
      {"14000", "02:5e:a7:00:09:00", "14000"},
      {"13426abc", "02:5e:a7:00:00:08", "13426"},
      {"abc", QString::fromStdString(orvane::mac_u64_to_text(orvane::serial_to_mac(0), false)), "0"},
  };
  for (const row& r : rows) {
    frm_main w;
    w.apply_command_line({r.arg});
    // The field keeps the argument as given, even where only part of it was used as the number.
    EXPECT_EQ(w.serial_in->text().toStdString(), r.arg);
    EXPECT_EQ(w.eth0_out->text(), r.eth0) << r.arg;
    EXPECT_EQ(w.serial_out->text(), r.serial_out) << r.arg;
  }
}

TEST(SerialLookupWindow, OnlyTheInputsAreEditableAndFieldsUseTheSansFace) {
  frm_main w;
  EXPECT_FALSE(w.serial_in->isReadOnly());
  EXPECT_FALSE(w.mac_in->isReadOnly());
  for (QLineEdit* e : {w.eth0_out, w.eth1_out, w.wlan0_out, w.wlan1_out, w.serial_out}) EXPECT_TRUE(e->isReadOnly());
  for (QLineEdit* e : {w.serial_in, w.eth0_out, w.eth1_out, w.wlan0_out, w.wlan1_out, w.mac_in, w.serial_out})
    EXPECT_EQ(e->font().pixelSize(), 12);
  EXPECT_EQ(w.wlan0_out->palette().color(QPalette::Base), QColor(204, 153, 255));
  EXPECT_NE(w.eth0_out->palette().color(QPalette::Base), QColor(204, 153, 255));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(SerialLookupWindow, LayoutRowsAndBoxes) {
  frm_main w;
  // Labels in a column at x 20 from y 30, rows 25 high and 5 apart; fields right of the labels.
  EXPECT_EQ(w.lbl_serial->geometry().topLeft(), QPoint(20, 30));
  // Each row starts 25 + 5 = 30 below the last: serial at 30, the button at 60, eth0 at 90, and
  // wlan1 three rows further at 180.
  EXPECT_EQ(w.btn_serial2mac->geometry().top(), 60);
  EXPECT_EQ(w.lbl_eth0->geometry().top(), 90);
  EXPECT_EQ(w.lbl_wlan1->geometry().top(), 180);
  for (auto* l : {w.lbl_serial, w.lbl_eth0, w.lbl_mac}) EXPECT_EQ(l->geometry().height(), 25);
  EXPECT_GT(w.serial_in->geometry().left(), w.lbl_serial->geometry().right());
  EXPECT_EQ(w.btn_serial2mac->geometry().left(), w.serial_in->geometry().left());
  EXPECT_EQ(w.box_serial2mac->geometry().topLeft(), QPoint(10, 10));
  // Taken as y + height, since QRect::bottom() gives the last row inside the box and is one less.
  const int b1_bottom = w.box_serial2mac->geometry().y() + w.box_serial2mac->geometry().height();
  EXPECT_EQ(w.lbl_mac->geometry().top(), b1_bottom + 25);
  // geometry() is relative to the parent widget, so this comparison holds only while the boxes and
  // the fields share one parent.
  EXPECT_TRUE(w.box_serial2mac->geometry().contains(w.eth0_out->geometry()));
  EXPECT_TRUE(w.box_mac2serial->geometry().contains(w.serial_out->geometry()));
  // The MAC fields hold the widest MAC text.
  const QFontMetrics fm(w.mac_in->font());
  EXPECT_GE(w.mac_in->width(), fm.horizontalAdvance("FF:FF:FF:FF:FF:FF"));
}

TEST(SerialLookupWindow, AboutPromptShowsTitleAndBuildStamp) {
  prompt_capture cap;
  frm_main w;
  w.menu_about_action();
  ASSERT_EQ(cap.seen.size(), 1u);
  EXPECT_EQ(cap.seen[0].title, QStringLiteral("About: Serial & MAC Lookup"));
  EXPECT_EQ(cap.seen[0].buttons, QStringList{QStringLiteral("OK")});
  // The body is HTML and carries the ampersand escaped, while the title above is plain text.
  EXPECT_TRUE(cap.seen[0].html.contains(QStringLiteral("<b>Orvane Serial &amp; MAC Lookup</b>")));
  EXPECT_TRUE(cap.seen[0].html.contains(QStringLiteral("Build: ") + QString::fromLatin1(orvane::build_stamp())));
}

TEST(SerialLookupWindow, ConsoleItemTogglesItsText) {
  frm_main w;
  EXPECT_EQ(w.act_console->text(), QStringLiteral("Show Console"));
  w.menu_console_action();
  EXPECT_TRUE(w.console_shown);
  EXPECT_EQ(w.act_console->text(), QStringLiteral("Hide Console"));
  w.menu_console_action();
  EXPECT_EQ(w.act_console->text(), QStringLiteral("Show Console"));
}

TEST(SerialLookupProgram, StartsPrintsItsVersionLinesAndRuns) {
  QProcess proc;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the program open its window on a machine without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  proc.setProcessEnvironment(env);
  proc.start(QStringLiteral(ORVANE_BINARY_DIR "/bin/kvoSerialandMacLookup"), {"13425"});
  ASSERT_TRUE(proc.waitForStarted(10000));
  QByteArray out;
  const std::string want = std::string("version = ") + orvane::build_stamp() + "\ngitversion = " +
                           orvane::git_revision() + "\n";
  // Output can arrive in pieces, so it is gathered and searched as a whole, for up to 100 waits of
  // 200 ms, about 20 seconds.
  for (int i = 0; i < 100 && out.indexOf(QByteArray::fromStdString(want)) < 0; ++i) {
    proc.waitForReadyRead(200);
    out += proc.readAllStandardOutput();
  }
  EXPECT_GE(out.indexOf(QByteArray::fromStdString(want)), 0) << out.toStdString();
  // Nothing more is read at this point, so this line must have arrived no later than the version
  // lines.
  EXPECT_GE(out.indexOf("GetConfigFolder: "), 0);
  // Still running: the window is up and the event loop waits for the user.
  EXPECT_EQ(proc.state(), QProcess::Running);
  proc.terminate();
  EXPECT_TRUE(proc.waitForFinished(10000));
}

TEST(SerialLookupWindow, Screenshot) {
  frm_main w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/seriallookup.png")));
  // The About box as the standard prompt shows it.
  bool saved = false;
  // menu_about_action() blocks until its box is closed, so the timer is set beforehand and fires
  // inside the box's own event loop. Closing the box there lets the call return; if no box is up,
  // `saved` stays false.
  QTimer::singleShot(50, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      saved = box->grab().save(dir + QStringLiteral("/seriallookup_about.png"));
      box->close();
    }
  });
  w.menu_about_action();
  EXPECT_TRUE(saved);
}

}  // namespace
