/*
 * Turns values into display text and typed text back into checked values. Scan gives the value,
 * Null for an empty text where that is allowed, or an ErrorText variant with the message, so test
 * IsError before using the result. The text converters go through ConvertTextBase::prescan and run
 * their own validator only when it returns true; the number converters trim, drop one leading plus
 * and parse with from_chars. An error value passes through Scan unchanged and shows as its message
 * in Format.
 */
#include "controls/econvert.h"

#include "common/eaddr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Upp {

namespace {

// Covers the space and the codes 9 to 13, tab to carriage return, whatever the locale.
bool is_blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

QVariant too_long_error(int maxlen) {
  return ErrorValue(QString::asprintf("Please enter no more than %d characters.", maxlen));
}

// The text of a narrow or wide text value, trimmed of blanks on either side.
std::string narrow_text(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QByteArray) return v.toByteArray().toStdString();
  return v.toString().toUtf8().toStdString();
}

// The result points into the caller's bytes, so both number converters keep the narrow text in a
// named std::string until parsing is done.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// At most one sign: from_chars reads a "-" itself and refuses a "+", so a leading "+" is
// dropped only when no other sign follows it ("+-5" is no number).
bool one_sign(std::string_view t, std::string_view* digits) {
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) return false;
  }
  *digits = t;
  return true;
}

bool is_text(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::QString || id == QMetaType::QByteArray;
}

// A printf pattern with exactly one floating conversion and nothing that reads further arguments.
bool double_pattern_ok(const std::string& p) {
  int conversions = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') continue;
    // A doubled percent prints a literal one and reads no argument, so both are skipped: "%.1f%%"
    // counts one conversion.
    if (i + 1 < p.size() && p[i + 1] == '%') { ++i; continue; }
    std::size_t j = i + 1;
    while (j < p.size() && std::string_view("-+ #0123456789.").find(p[j]) != std::string_view::npos) ++j;
    // The star is not among the characters skipped above, so "%*f", which reads an extra int, is
    // refused here, as are "%d" and a percent with nothing after it.
    if (j >= p.size() || std::string_view("feEgG").find(p[j]) == std::string_view::npos) return false;
    ++conversions;
    i = j;
  }
  return conversions == 1;
}

}  // namespace

QVariant ErrorValue(const QString& text) { return QVariant::fromValue(ErrorText{text}); }

// Goes by the variant's type, not its content, so a plain text that reads like a message is no
// error.
bool IsError(const QVariant& v) { return v.metaType() == QMetaType::fromType<ErrorText>(); }

QString GetErrorText(const QVariant& v) { return IsError(v) ? v.value<ErrorText>().text : QString(); }

// Zero and a text of blanks are not Null. Texts need their own test because an empty QString or
// QByteArray need not be a null one.
bool IsNull(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  const int id = v.metaType().id();
  if (id == QMetaType::QString) return v.toString().isEmpty();
  if (id == QMetaType::QByteArray) return v.toByteArray().isEmpty();
  return false;
}

QVariant NotNullError() { return ErrorValue(QStringLiteral("Null value not allowed.")); }

QVariant Convert::Format(const QVariant& q) const {
  if (IsError(q)) return GetErrorText(q);
  if (IsNull(q)) return QString();
  if (q.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(q.toByteArray());
  return q.toString();
}

QVariant Convert::Scan(const QVariant& text) const { return text; }

int Convert::Filter(int chr) const { return chr; }

// The trimmed text goes out twice: in out as the later Scan result, and in narrow as the bytes the
// validators read.
bool ConvertTextBase::prescan(const QVariant& text, QVariant& out, std::string& narrow,
                              const char* unknown_message) const {
  if (IsError(text)) { out = text; return false; }
  if (!is_text(text) && text.isValid()) { out = ErrorValue(QString::fromLatin1(unknown_message)); return false; }
  // An invalid variant takes the wide path too: it converts to an empty QString and ends in the
  // empty-text branch.
  const bool wide = text.metaType().id() != QMetaType::QByteArray;
  int length = 0;
  if (wide) {
    QString s = text.toString();
    qsizetype a = 0, b = s.size();
    if (trimleft_) while (a < b && s[a].isSpace()) ++a;
    if (trimright_) while (b > a && s[b - 1].isSpace()) --b;
    s = s.mid(a, b - a);
    // Length is counted in UTF-16 units here but in bytes below: "é" counts 1 as a QString and 2
    // as UTF-8 bytes.
    length = static_cast<int>(std::min<qsizetype>(s.size(), INT_MAX));
    out = s;
    narrow = s.toUtf8().toStdString();
  } else {
    QByteArray s = text.toByteArray();
    qsizetype a = 0, b = s.size();
    if (trimleft_) while (a < b && is_blank(static_cast<unsigned char>(s[a]))) ++a;
    if (trimright_) while (b > a && is_blank(static_cast<unsigned char>(s[b - 1]))) --b;
    s = s.mid(a, b - a);
    length = static_cast<int>(std::min<qsizetype>(s.size(), INT_MAX));
    out = s;
    narrow = s.toStdString();
  }
  // Tested after trimming, so blanks alone count as empty when trimming is on. Returning false
  // keeps an empty optional field away from the validators.
  if (length == 0) {
    if (notnull_) out = NotNullError();
    else out = wide ? QVariant(QString()) : QVariant(QByteArray());
    return false;
  }
  if (length > maxlen_) { out = too_long_error(maxlen_); return false; }
  return true;
}

QVariant ConvertString::Scan(const QVariant& text) const {
  QVariant out;
  std::string narrow;
  // The return value does not matter here: with no validator to follow, out is the result either
  // way.
  prescan(text, out, narrow, "Unknown ERROR");
  return out;
}

QVariant ConvertIP::Scan(const QVariant& text) const {
  QVariant out;
  std::string narrow;
  if (!prescan(text, out, narrow, "Unkown ERROR")) return out;
  // A negative kind is refused before the cast, which would turn -1 into a very large unsigned
  // number.
  if (kind_ < 0 || !orvane::ip_text_is_valid(narrow, static_cast<unsigned>(kind_)))
    return ErrorValue(QStringLiteral("Invalid IP Address"));
  return out;
}

QVariant ConvertHex::Scan(const QVariant& text) const {
  QVariant out;
  std::string narrow;
  if (!prescan(text, out, narrow, "Unknown ERROR")) return out;
  if (maxlen_ < 0 || !orvane::mac_text_is_valid(static_cast<std::size_t>(maxlen_), narrow))
    return ErrorValue(QStringLiteral("Invalid Hex Value"));
  return out;
}

QVariant ConvertRoute::Scan(const QVariant& text) const {
  QVariant out;
  std::string narrow;
  if (!prescan(text, out, narrow, "Unkown ERROR")) return out;
  orvane::route_rec_t scratch{};
  // parse_route reads a C string: an embedded NUL would cut the text short and pass its head.
  if (narrow.find('\0') != std::string::npos || !orvane::parse_route(narrow.c_str(), &scratch))
    return ErrorValue(QStringLiteral("Invalid Route"));
  return out;
}

template <class T>
QVariant ConvertIntegerT<T>::Format(const QVariant& q) const {
  if (IsError(q)) return GetErrorText(q);
  if (IsNull(q)) return QString();
  bool ok = false;
  const qlonglong v = q.toLongLong(&ok);
  return ok ? QString::number(v) : Convert::Format(q);
}

template <class T>
QVariant ConvertIntegerT<T>::Scan(const QVariant& text) const {
  if (IsError(text)) return text;
  // A value that is already a number skips the text parsing but meets the same range check.
  if (text.isValid() && !is_text(text)) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok) return ErrorValue(QStringLiteral("Invalid number !"));
    if (v < minval_ || v > maxval_)
      return ErrorValue(QString::asprintf("Number must be between %lld and %lld.",
                                          static_cast<long long>(minval_), static_cast<long long>(maxval_)));
    return QVariant::fromValue(static_cast<T>(v));
  }
  const std::string s = narrow_text(text);
  const std::string_view t = trim_blanks(s);
  if (t.empty()) return notnull_ ? NotNullError() : QVariant();
  std::string_view digits;
  if (!one_sign(t, &digits)) return ErrorValue(QStringLiteral("Invalid number !"));
  long long v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // On overflow from_chars still moves end past all the digits. That separates a number too large,
  // such as twenty nines, from digits followed by other characters, which are no number.
  if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size())
    return ErrorValue(QString::asprintf("Number must be between %lld and %lld.",
                                        static_cast<long long>(minval_), static_cast<long long>(maxval_)));
  // Parsing stops at the first character that does not fit, so end must reach the end of the text:
  // "12a" is refused, as is a lone "+", which leaves no digits.
  if (ec != std::errc() || end != digits.data() + digits.size())
    return ErrorValue(QStringLiteral("Invalid number !"));
  // The default limits are symmetric, so ConvertInt refuses -2147483648 unless Min is lowered.
  // Both limits are of type T, so the cast after this check keeps the value.
  if (v < minval_ || v > maxval_)
    return ErrorValue(QString::asprintf("Number must be between %lld and %lld.",
                                        static_cast<long long>(minval_), static_cast<long long>(maxval_)));
  return QVariant::fromValue(static_cast<T>(v));
}

template <class T>
int ConvertIntegerT<T>::Filter(int chr) const {
  // Judges one character without its position, so "1-2" can be typed; Scan refuses it.
  return (chr >= '0' && chr <= '9') || chr == '-' || chr == '+' ? chr : 0;
}

// The members are defined here and the header declares these two instances extern, so another T
// needs a line in both places.
template class ConvertIntegerT<int>;
template class ConvertIntegerT<long long>;

QVariant ConvertDouble::Format(const QVariant& q) const {
  if (IsError(q)) return GetErrorText(q);
  if (IsNull(q)) return QString();
  bool ok = false;
  const double v = q.toDouble(&ok);
  if (!ok) return Convert::Format(q);
  // A pattern with other conversions would make asprintf read arguments that were not passed, so
  // it is checked first and otherwise gives way to 10 significant digits. "%.2f" shows 3.14159 as
  // 3.14.
  if (!pattern_.empty() && double_pattern_ok(pattern_)) return QString::asprintf(pattern_.c_str(), v);
  return QString::number(v, 'g', 10);
}

QVariant ConvertDouble::Scan(const QVariant& text) const {
  if (IsError(text)) return text;
  auto range_error = [this] {
    return ErrorValue(QString::asprintf("Number must be between %g and %g.", minval_, maxval_));
  };
  if (text.isValid() && !is_text(text)) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // NaN compares false with both limits and would pass the range check, so values that are not
    // finite are refused first.
    if (!ok || !std::isfinite(v)) return ErrorValue(QStringLiteral("Invalid number !"));
    return v < minval_ || v > maxval_ ? range_error() : QVariant(v);
  }
  const std::string s = narrow_text(text);
  const std::string_view t = trim_blanks(s);
  if (t.empty()) return notnull_ ? NotNullError() : QVariant();
  std::string_view digits;
  if (!one_sign(t, &digits)) return ErrorValue(QStringLiteral("Invalid number !"));
  double v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                         std::chars_format::general);
  // from_chars also reads "inf" and "nan", hence the finite test. A number beyond double, such as
  // 1e999, sets ec and gets this message, not the range one.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v))
    return ErrorValue(QStringLiteral("Invalid number !"));
  return v < minval_ || v > maxval_ ? range_error() : QVariant(v);
}

int ConvertDouble::Filter(int chr) const {
  // from_chars takes only a point as decimal separator, whatever the locale, so a typed comma goes
  // in as a point.
  if (chr == ',') return '.';
  return (chr >= '0' && chr <= '9') || chr == '-' || chr == '+' || chr == '.' || chr == 'e' || chr == 'E'
             ? chr
             : 0;
}

}  // namespace Upp
