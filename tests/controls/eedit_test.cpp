// Edit fields: value through the converter, typing filter, not-null, spin steps, Accept.
#include "controls/eedit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace Upp;

TEST(EditField, IpEditGivesTheConverterResult) {
  EditIP e;
  e.setText(QStringLiteral("10.0.0.1"));
  EXPECT_EQ(e.GetData().toString(), QStringLiteral("10.0.0.1"));
  e.setText(QStringLiteral("10.0.0.255"));
  // With the default kind a last octet of 255 is refused, and SetKind(4) below accepts the very
  // same text. The check therefore follows the current kind without the text being entered again.
  EXPECT_EQ(GetErrorText(e.GetData()), QStringLiteral("Invalid IP Address"));
  EXPECT_TRUE(e.IsError());
  e.SetKind(4);
  EXPECT_FALSE(e.IsError());
  e.SetData(QVariant());
  EXPECT_TRUE(e.text().isEmpty());
  // An empty field gives null, not an error, because this type does not demand a value.
  EXPECT_TRUE(IsNull(e.GetData()));
}

TEST(EditField, AcceptRefusesABadEntry) {
  EditHex e;
  e.MaxLen(17);
  e.setText(QStringLiteral("00:11"));
  EXPECT_FALSE(e.Accept());
  // Six pairs and five colons make exactly the 17 characters set by MaxLen.
  e.setText(QStringLiteral("00:11:22:33:44:55"));
  EXPECT_TRUE(e.Accept());
  QWidget box;
  // Both fields are children of box, which deletes them when it goes out of scope.
  auto* a = new EditRoute(&box);
  auto* b = new EditIntNotNull(&box);
  a->setText(QStringLiteral("1,2"));
  // One refusing child is enough to make the whole box refuse, even though a holds a good entry.
  EXPECT_FALSE(AcceptCtrl(box));  // b is empty
  b->setText(QStringLiteral("3"));
  EXPECT_TRUE(AcceptCtrl(box));
}

TEST(EditField, TypingGoesThroughTheFilterAndRaisesAction) {
  EditInt e;
  int actions = 0;
  e.WhenAction = [&] { ++actions; };
  // The filter drops "a" without an action, so four keys give three actions. It judges single
  // characters, which is why a minus is let through after the digits.
  QTest::keyClicks(&e, QStringLiteral("1a2-"));
  EXPECT_EQ(e.text(), QStringLiteral("12-"));
  EXPECT_EQ(actions, 3);
  e.SetData(5);
  EXPECT_EQ(e.text(), QStringLiteral("5"));
  EXPECT_EQ(actions, 3);  // setting by program is no user change
  EditDouble d;
  // The comma is turned into a point while typing, so the text converts to 1.5.
  QTest::keyClicks(&d, QStringLiteral("1,5"));
  EXPECT_EQ(d.text(), QStringLiteral("1.5"));
  EXPECT_DOUBLE_EQ(d.GetData().toDouble(), 1.5);
}

TEST(EditField, NotNullAndRange) {
  EditIntNotNull e;
  // A new field is empty, and for the not-null types that alone is an error. The plain EditInt
  // below accepts it.
  EXPECT_TRUE(IsError(e.GetData()));
  e.MinMax(0, 255);
  e.setText(QStringLiteral("256"));
  // Both bounds belong to the range: 256 is refused and 255 passes.
  EXPECT_EQ(GetErrorText(e.GetData()), QStringLiteral("Number must be between 0 and 255."));
  e.setText(QStringLiteral("255"));
  EXPECT_EQ(e.GetData().toInt(), 255);
  EditInt plain;
  EXPECT_FALSE(IsError(plain.GetData()));
  // The default minimum lies one above the lowest value of a 32-bit int.
  EXPECT_EQ(plain.GetMin(), -2147483647);
  EditStringNotNull s;
  EXPECT_TRUE(IsError(s.GetData()));
  s.setText(QStringLiteral("x"));
  EXPECT_EQ(s.GetData().toString(), QStringLiteral("x"));
  EditString limited(3);
  EXPECT_EQ(limited.GetMaxChars(), 3);
}

// MaxChars limits the user's typing and pasting; text set by code stays whole and can be shortened.
TEST(EditField, MaxCharsLimitsTypingAndPastingNotCode) {
  EditField e;
  e.MaxChars(5);
  e.show();
  int actions = 0;
  e.WhenAction = [&] { ++actions; };
  QTest::keyClicks(&e, QStringLiteral("abcdefg"));
  EXPECT_EQ(e.text(), QStringLiteral("abcde"));
  // Keys refused by the limit raise no action: seven typed, five taken.
  EXPECT_EQ(actions, 5);
  // A paste is cut to what still fits, at the cursor.
  e.setText(QStringLiteral("ab"));
  e.setCursorPosition(1);
  QApplication::clipboard()->setText(QStringLiteral("XYZW"));
  e.paste();
  // Two of five characters are in use, so three of the four pasted ones fit. The cursor ends
  // behind them, at 1 + 3 = 4.
  EXPECT_EQ(e.text(), QStringLiteral("aXYZb"));
  EXPECT_EQ(e.cursorPosition(), 4);
  // Code sets a longer text whole; typing cannot make it longer, deleting shortens it.
  e.setText(QStringLiteral("0123456789"));
  EXPECT_EQ(e.text(), QStringLiteral("0123456789"));
  e.SetData(QStringLiteral("__MAGIC_NULL__"));
  EXPECT_EQ(e.text(), QStringLiteral("__MAGIC_NULL__"));
  // The text has 14 characters, far over the limit of 5. The cursor goes to its end so that
  // Backspace removes the last underscore.
  e.setCursorPosition(14);
  actions = 0;
  QTest::keyClicks(&e, QStringLiteral("x"));
  EXPECT_EQ(e.text(), QStringLiteral("__MAGIC_NULL__"));
  EXPECT_EQ(actions, 0);
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_EQ(e.text(), QStringLiteral("__MAGIC_NULL_"));
  // A selection replaced by typing keeps the length within the limit.
  e.setText(QStringLiteral("abcd"));
  // Selects "bc". Replacing it leaves two characters, so three typed ones fit exactly.
  e.setSelection(1, 2);
  QTest::keyClicks(&e, QStringLiteral("XYZ"));
  EXPECT_EQ(e.text(), QStringLiteral("aXYZd"));
  // No limit: anything goes.
  EditField free;
  free.show();
  QTest::keyClicks(&free, QStringLiteral("abcdefgh"));
  EXPECT_EQ(free.text(), QStringLiteral("abcdefgh"));
}

// A field that counts UTF-8 bytes never splits a character.
TEST(EditField, MaxCharsCountsTheFieldsOwnLength) {
  // Overriding input_length changes the unit in which MaxChars counts, here from characters to
  // UTF-8 bytes.
  struct bytes_field : EditField {
    int input_length(const QString& t) const override { return static_cast<int>(t.toUtf8().size()); }
  } e;
  e.MaxChars(5);
  e.show();
  for (int i = 0; i < 3; ++i) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xc3\xa9"));
    QApplication::sendEvent(&e, &key);
  }
  // The typed letter takes two bytes. Two of them make 4, and a third would make 6, more than 5,
  // so it is refused whole.
  EXPECT_EQ(e.text().toUtf8(), QByteArray("\xc3\xa9\xc3\xa9"));
  QApplication::clipboard()->setText(QString::fromUtf8("a\xf0\x9f\x98\x80"));
  e.setCursorPosition(0);
  e.paste();
  // One byte is free. The "a" takes it, and the emoji, four bytes and two UTF-16 units, must be
  // dropped entirely instead of leaving half a surrogate pair.
  EXPECT_EQ(e.text().toUtf8(), QByteArray("a\xc3\xa9\xc3\xa9"));
}

TEST(EditField, SpinStepsStayInRange) {
  WithSpin<long long, EditMinMaxNotNull<long long, EditInt64>> e(0, 10);
  e.resize(120, 24);
  e.show();
  int actions = 0;
  e.WhenAction = [&] { ++actions; };
  EXPECT_TRUE(e.property("spin_buttons").toBool());
  QTest::keyClick(&e, Qt::Key_Up);  // empty: starts from the value nearest 0, then steps
  EXPECT_EQ(e.GetData().toLongLong(), 1);
  e.SetData(9LL);
  QTest::keyClick(&e, Qt::Key_Up);
  QTest::keyClick(&e, Qt::Key_Up);
  // The first key goes from 9 to 10 and the second is held at the upper bound.
  EXPECT_EQ(e.GetData().toLongLong(), 10);
  e.SetInc(4);
  e.SetData(2LL);
  QTest::keyClick(&e, Qt::Key_Down);
  // A step of 4 down from 2 would give -2, which is held at the lower bound.
  EXPECT_EQ(e.GetData().toLongLong(), 0);
  // Four keys were pressed and four actions counted, so the step that was stopped at 10 counts
  // too, while the SetData calls do not.
  EXPECT_EQ(actions, 4);
  e.ShowSpin(false);
  EXPECT_FALSE(e.property("spin_buttons").toBool());
}

TEST(EditField, ErrorLookGivesTheOwnersPaperBack) {
  EditIntNotNull e;
  e.setText(QStringLiteral("1"));
  QPalette p = e.palette();
  // Gives the field a background of its own, which the error look has to remember while it covers
  // it.
  p.setColor(QPalette::Base, Qt::transparent);
  e.setPalette(p);
  QTest::keyClick(&e, Qt::Key_Backspace);  // empty: refused
  EXPECT_NE(e.palette().color(QPalette::Base), QColor(Qt::transparent));
  EXPECT_FALSE(e.toolTip().isEmpty());
  QTest::keyClicks(&e, QStringLiteral("7"));
  // A valid entry must bring back the owner's colour. Falling back to the style's default would
  // lose the transparency.
  EXPECT_EQ(e.palette().color(QPalette::Base), QColor(Qt::transparent));
  EXPECT_TRUE(e.toolTip().isEmpty());
}

TEST(EditFieldScreenshot, SpinAndRefusedEntry) {
  QWidget win;
  win.resize(220, 70);
  auto* spin = new WithSpin<int, EditIntNotNull>(&win);
  spin->MinMax(0, 255);
  spin->SetData(42);
  spin->setGeometry(5, 5, 120, 24);
  auto* ip = new EditIP(&win);
  ip->setGeometry(5, 38, 150, 24);
  win.show();
  QTest::keyClicks(ip, QStringLiteral("10.0.0.255"));
  EXPECT_TRUE(ip->IsError());
  const QString dir = QStringLiteral(ORVANE_BINARY_DIR "/screenshots");
  // Saving fails if the folder does not exist, so it is created first.
  QDir().mkpath(dir);
  EXPECT_TRUE(win.grab().save(dir + "/edit_fields.png"));
}
