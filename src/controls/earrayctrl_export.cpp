// Array control: text, QTF and CSV of its rows, and the clipboard.
#include "controls/earrayctrl.h"
#include "controls/earrayctrl_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

namespace Upp {

QString eArrayCtrl::AsText(const std::function<QString(const QVariant&)>& format, bool sel, const char* tab,
                           const char* row, const char* hdrtab, const char* hdrrow) const {
  QString txt;
  if (hdrtab) {
    for (int i = 0; i < GetColumnCount(); ++i) {
      if (i) txt += QString::fromUtf8(hdrtab);
      txt += format(columns_[static_cast<std::size_t>(i)]->header_.text_);
    }
    if (hdrrow) txt += QString::fromUtf8(hdrrow);
  }
  bool next = false;
  for (int r = 0; r < GetCount(); ++r) {
    if (sel && !IsSelected(r)) continue;
    if (next) txt += QString::fromUtf8(row);
    for (int i = 0; i < GetColumnCount(); ++i) {
      if (i) txt += QString::fromUtf8(tab);
      txt += format(GetConvertedColumn(r, i));
    }
    next = true;
  }
  return txt;
}

void eArrayCtrl::SetClipboard(bool sel, bool hdr) const {
  QGuiApplication::clipboard()->setText(AsText(AsString, sel, "\t", "\r\n", hdr ? "\t" : nullptr, "\r\n"));
}

QString eArrayCtrl::AsQtf(bool sel, bool hdr) const {
  // A table of the columns' widths; the header row bold on grey, cells as raw text.
  QString qtf = QStringLiteral("{{");
  for (int i = 0; i < GetColumnCount(); ++i) {
    if (i) qtf += QLatin1Char(':');
    qtf += QString::number(view_->horizontalHeader()->sectionSize(i));
  }
  if (hdr) qtf += QStringLiteral("@L [*");
  const auto raw = [](const QVariant& v) {
    // Raw text runs between \1 marks; a mark inside the text cannot be written and goes.
    QString s = AsString(v);
    s.remove(QChar(1));
    return QChar(1) + s + QChar(1);
  };
  qtf += QLatin1Char(' ');
  qtf += AsText(raw, sel, ":: ", "::@W ", hdr ? ":: " : nullptr, "]::@W ");
  qtf += QStringLiteral("}}");
  return qtf;
}

QString eArrayCtrl::AsCsv(bool sel, int sep, bool hdr) const {
  const char s[2] = {static_cast<char>(sep), 0};
  const auto csv = [sep](const QVariant& v) {
    // Quoted when it holds the separator, a quote, CR or LF; quotes doubled.
    QString t = AsString(v);
    if (t.contains(QChar(sep)) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\r')) ||
        t.contains(QLatin1Char('\n'))) {
      t.replace(QLatin1String("\""), QLatin1String("\"\""));
      t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
  };
  return AsText(csv, sel, s, "\r\n", hdr ? s : nullptr, "\r\n");
}

}  // namespace Upp
