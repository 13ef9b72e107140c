/*
 * Lets text fields show and edit byte strings without damaging bytes that are not valid UTF-8.
 * SetBytes stores the original bytes and the text shown for them as properties of the widget.
 * GetBytes compares the present text with the stored one: if they match, the original bytes come
 * back, otherwise the text is encoded as UTF-8. A field never loaded through SetBytes therefore
 * counts as edited.
 */
#include "controls/ebytes.h"

#include <QByteArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>

namespace Upp {

namespace {

constexpr const char* kBytes = "orvane_bytes";
constexpr const char* kShown = "orvane_bytes_shown";
constexpr QChar kReplacement(0xFFFD);

// Copies by length, so zero bytes inside the data survive.
QByteArray as_array(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void keep(QObject& field, std::string_view bytes, const QString& shown) {
  field.setProperty(kBytes, as_array(bytes));
  field.setProperty(kShown, shown);
}

FieldBytes field_bytes(const QObject& field, const QString& text) {
  FieldBytes out;
  const QVariant kept = field.property(kBytes);
  const QVariant shown = field.property(kShown);
  if (kept.isValid() && shown.isValid() && shown.toString() == text) {
    out.bytes = kept.toByteArray().toStdString();
    return out;
  }
  out.edited = true;
  out.bytes = text.toUtf8().toStdString();
  // Bytes 61 FF show as "a" and a replacement character. If the user adds "b", the FF can no
  // longer be recovered and would be written as EF BF BD, which this flag reports.
  out.unshown = kept.isValid() && shown.toString().contains(kReplacement) && text.contains(kReplacement);
  return out;
}

}  // namespace

QString BytesText(std::string_view bytes) { return QString::fromUtf8(as_array(bytes)); }

bool BytesShowWhole(std::string_view bytes) {
  const QByteArray a = as_array(bytes);
  return QString::fromUtf8(a).toUtf8() == a;
}

void SetBytes(QLineEdit& field, std::string_view bytes) {
  const QString shown = BytesText(bytes);
  keep(field, bytes, shown);
  field.setText(shown);
}

void SetBytes(QPlainTextEdit& field, std::string_view bytes) {
  field.setPlainText(BytesText(bytes));
  // What the document gives back, which is the text compared later.
  keep(field, bytes, field.toPlainText());
}

FieldBytes GetBytes(const QLineEdit& field) { return field_bytes(field, field.text()); }

FieldBytes GetBytes(const QPlainTextEdit& field) { return field_bytes(field, field.toPlainText()); }

const QWidget* FirstUnshown(const QWidget& root) {
  for (const QWidget* w : root.findChildren<QWidget*>()) {
    // Visibility is judged relative to root, so this also works before root itself is shown.
    if (!w->isVisibleTo(&root)) continue;
    if (const auto* line = qobject_cast<const QLineEdit*>(w); line && GetBytes(*line).unshown) return w;
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w); text && GetBytes(*text).unshown) return w;
  }
  return nullptr;
}

}  // namespace Upp
