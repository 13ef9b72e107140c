#include "controls/ebytes.h"

#include <QByteArray>
#include <QLineEdit>
#include <QVariant>

namespace Upp {

namespace {

constexpr const char* kBytes = "orvane_bytes";
constexpr const char* kShown = "orvane_bytes_shown";
constexpr QChar kReplacement(0xFFFD);

QByteArray as_array(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString BytesText(std::string_view bytes) { return QString::fromUtf8(as_array(bytes)); }

bool BytesShowWhole(std::string_view bytes) {
  const QByteArray a = as_array(bytes);
  return QString::fromUtf8(a).toUtf8() == a;
}

void SetBytes(QLineEdit& field, std::string_view bytes) {
  const QString shown = BytesText(bytes);
  field.setProperty(kBytes, as_array(bytes));
  field.setProperty(kShown, shown);
  field.setText(shown);
}

FieldBytes GetBytes(const QLineEdit& field) {
  FieldBytes out;
  const QVariant kept = field.property(kBytes);
  const QVariant shown = field.property(kShown);
  const QString text = field.text();
  if (kept.isValid() && shown.isValid() && shown.toString() == text) {
    out.bytes = kept.toByteArray().toStdString();
    return out;
  }
  out.edited = true;
  out.bytes = text.toUtf8().toStdString();
  out.unshown = kept.isValid() && shown.toString().contains(kReplacement) && text.contains(kReplacement);
  return out;
}

}  // namespace Upp
