#pragma once
// Texts from radios and files are bytes. A text field shows them and gives the same bytes back
// while the user has not edited the text, whatever their encoding; an edited text is UTF-8.

#include <QString>

#include <string>
#include <string_view>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace Upp {

// The display text of bytes: UTF-8 where they are valid UTF-8; every byte that is not shows as
// U+FFFD.
QString BytesText(std::string_view bytes);
// Whether the bytes show as they are (valid UTF-8).
bool BytesShowWhole(std::string_view bytes);

// Shows the bytes in the field and keeps them for GetBytes.
void SetBytes(QLineEdit& field, std::string_view bytes);
void SetBytes(QPlainTextEdit& field, std::string_view bytes);

struct FieldBytes {
  std::string bytes;
  // The user changed the text since SetBytes (or the field never got bytes).
  bool edited = false;
  // The edited text still holds a character that stands for bytes the field could not show:
  // its bytes are not known, so the text must be refused rather than stored.
  bool unshown = false;
};
// The field's bytes: the kept ones while the text is the one SetBytes showed, else the text as
// UTF-8.
FieldBytes GetBytes(const QLineEdit& field);
FieldBytes GetBytes(const QPlainTextEdit& field);

// The first text field under root (in child order) not hidden below it whose edited text still
// holds a character that stands for bytes it could not show; nullptr when there is none.
const QWidget* FirstUnshown(const QWidget& root);

}  // namespace Upp
