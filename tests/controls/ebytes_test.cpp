// Text fields keep the bytes they were given while the user has not edited them.
#include "controls/ebytes.h"
#include "controls/eedit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

struct bytes_row {
  const char* name;
  std::string bytes;
};

const bytes_row kRows[] = {
    {"latin1 letters", "Gr\xfcn\xe4Ko"},
    {"high bytes", std::string("\x80\x81\x9f\xa0\xfe\xff")},
    {"lone continuation", "ab\x80" "cd\xbf"},
    {"cut lead byte", "caf\xc3"},
    {"valid utf8", "caf\xc3\xa9"},
    {"plain", "tower-7"},
    {"empty", ""},
};

TEST(EBytes, UneditedFieldsGiveTheirBytesBack) {
  for (const bytes_row& r : kRows) {
    SCOPED_TRACE(r.name);
    for (bool password : {false, true}) {
      Upp::EditString field;
      if (password) field.Password();
      Upp::SetBytes(field, r.bytes);
      const Upp::FieldBytes got = Upp::GetBytes(field);
      EXPECT_EQ(got.bytes, r.bytes);
      EXPECT_FALSE(got.edited);
      EXPECT_FALSE(got.unshown);
    }
  }
}

TEST(EBytes, EditedTextIsUtf8AndAnUnshownByteIsRefused) {
  QLineEdit field;
  Upp::SetBytes(field, "Gr\xfcn");
  EXPECT_EQ(field.text(), QString::fromUtf8("Gr\xef\xbf\xbdn"));
  EXPECT_FALSE(Upp::BytesShowWhole("Gr\xfcn"));
  // Appending keeps a character that stands for an unknown byte: no bytes can be given.
  field.setText(field.text() + "x");
  Upp::FieldBytes got = Upp::GetBytes(field);
  EXPECT_TRUE(got.edited);
  EXPECT_TRUE(got.unshown);
  // Retyped whole: the new text as UTF-8.
  field.setText(QString::fromUtf8("Gr\xc3\xbcn"));
  got = Upp::GetBytes(field);
  EXPECT_FALSE(got.unshown);
  EXPECT_EQ(got.bytes, "Gr\xc3\xbcn");
  // Back to the text it was given: its bytes again.
  field.setText(QString::fromUtf8("Gr\xef\xbf\xbdn"));
  EXPECT_EQ(Upp::GetBytes(field).bytes, "Gr\xfcn");
  // A field never given bytes reads its text as UTF-8.
  QLineEdit plain;
  plain.setText(QString::fromUtf8("\xc3\xa9"));
  EXPECT_EQ(Upp::GetBytes(plain).bytes, "\xc3\xa9");
  EXPECT_FALSE(Upp::GetBytes(plain).unshown);
}

// A text box keeps its lines' bytes the same way.
TEST(EBytes, TextBoxesKeepTheirBytesAndRefuseAnUnshownEdit) {
  for (const bytes_row& r : kRows) {
    SCOPED_TRACE(r.name);
    QPlainTextEdit box;
    const std::string lines = r.bytes + "\n" + r.bytes;
    Upp::SetBytes(box, lines);
    EXPECT_EQ(Upp::GetBytes(box).bytes, lines);
    EXPECT_FALSE(Upp::GetBytes(box).edited);
    box.setPlainText(box.toPlainText() + "x");
    EXPECT_TRUE(Upp::GetBytes(box).edited);
    EXPECT_EQ(Upp::GetBytes(box).unshown, !Upp::BytesShowWhole(r.bytes));
  }
}

TEST(EBytes, FirstUnshownFindsTheEditedFieldTheUserCanSee) {
  QWidget root;
  auto* hidden_parent = new QWidget(&root);
  auto* hidden = new QLineEdit(hidden_parent);
  auto* first = new QLineEdit(&root);
  auto* box = new QPlainTextEdit(&root);
  for (QLineEdit* f : {hidden, first}) Upp::SetBytes(*f, "Gr\xfcn");
  Upp::SetBytes(*box, "Gr\xfcn");
  EXPECT_EQ(Upp::FirstUnshown(root), nullptr);
  hidden_parent->hide();
  hidden->setText(hidden->text() + "x");
  EXPECT_EQ(Upp::FirstUnshown(root), nullptr);
  box->setPlainText(box->toPlainText() + "x");
  EXPECT_EQ(Upp::FirstUnshown(root), box);
  first->setText(first->text() + "x");
  EXPECT_EQ(Upp::FirstUnshown(root), first);
  first->setText(QString::fromUtf8("Gr\xc3\xbcn"));
  EXPECT_EQ(Upp::FirstUnshown(root), box);
}

}  // namespace
