#pragma once
// Value converters of the edit fields and list columns: Format turns a value into display text,
// Scan checks typed text and gives the value or an error value carrying the message to show.
// Narrow text travels as QByteArray (bytes kept as they are), wide text as QString.
//
// Used by the suite's windows: ConvertIP (maximum length, rule kind, not-null, trimming),
// ConvertHex, ConvertRoute, ConvertString, ConvertInt, ConvertInt64, ConvertDouble (range,
// not-null, display pattern), the error value helpers.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

namespace Upp {

// The error value: a QVariant holding the message; it is never Null and never a number.
struct ErrorText {
  QString text;
};

QVariant ErrorValue(const QString& text);
bool IsError(const QVariant& v);
QString GetErrorText(const QVariant& v);
// An invalid or null variant and an empty text count as Null.
bool IsNull(const QVariant& v);
// The error of a not-null converter handed an empty text.
QVariant NotNullError();

class Convert {
 public:
  virtual ~Convert() = default;
  // Display text of a value; Null shows as an empty text, an error as its message.
  virtual QVariant Format(const QVariant& q) const;
  // The value of a typed text; the base class takes the text as it is.
  virtual QVariant Scan(const QVariant& text) const;
  // The character to insert for a typed one, 0 to refuse it.
  virtual int Filter(int chr) const;
};

// The text checks shared by the text converters: trimming, not-null and the maximum length.
class ConvertTextBase : public Convert {
 public:
  explicit ConvertTextBase(int maxlen = INT_MAX, bool notnull = false)
      : maxlen_(maxlen), notnull_(notnull) {}
  int GetMaxLength() const { return maxlen_; }
  bool IsNotNull() const { return notnull_; }
  bool IsTrimLeft() const { return trimleft_; }
  bool IsTrimRight() const { return trimright_; }

 protected:
  // Trims as set, then refuses an empty text under not-null and a text over the maximum length.
  // Returns true with `out` holding the trimmed text (of the input's kind) when the caller's
  // validator is to run next; false with `out` holding the finished result otherwise.
  bool prescan(const QVariant& text, QVariant& out, std::string& narrow,
               const char* unknown_message) const;
  int maxlen_;
  bool notnull_;
  bool trimleft_ = false;
  bool trimright_ = false;
};

// Adds the fluent setters of a text converter without repeating them per class.
template <class Self>
class ConvertTextSetters : public ConvertTextBase {
 public:
  using ConvertTextBase::ConvertTextBase;
  Self& MaxLen(int n) { maxlen_ = n; return self(); }
  Self& NotNull(bool on = true) { notnull_ = on; return self(); }
  Self& NoNotNull() { return NotNull(false); }
  Self& TrimLeft(bool on = true) { trimleft_ = on; return self(); }
  Self& TrimRight(bool on = true) { trimright_ = on; return self(); }
  Self& TrimBoth(bool on = true) { trimleft_ = trimright_ = on; return self(); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// Plain text with the shared checks only.
class ConvertString : public ConvertTextSetters<ConvertString> {
 public:
  using ConvertTextSetters::ConvertTextSetters;
  QVariant Scan(const QVariant& text) const override;
};

// IPv4 text checked with ip_text_is_valid under the rule kind (0: host address).
class ConvertIP : public ConvertTextSetters<ConvertIP> {
 public:
  explicit ConvertIP(int maxlen = INT_MAX, bool notnull = false)
      : ConvertTextSetters(maxlen, notnull) {}
  QVariant Scan(const QVariant& text) const override;
  ConvertIP& SetKind(int kind) { kind_ = kind; return *this; }
  int GetKind() const { return kind_; }

 private:
  int kind_ = 0;
};

// Colon-separated hex bytes: accepted only at exactly the maximum length.
class ConvertHex : public ConvertTextSetters<ConvertHex> {
 public:
  using ConvertTextSetters::ConvertTextSetters;
  QVariant Scan(const QVariant& text) const override;
};

// A route of one to four hop numbers, checked with parse_route.
class ConvertRoute : public ConvertTextSetters<ConvertRoute> {
 public:
  using ConvertTextSetters::ConvertTextSetters;
  QVariant Scan(const QVariant& text) const override;
};

// Integer converters: Scan gives an int (ConvertInt) or long long (ConvertInt64), Null for an
// empty text, or an error for a text that is no number or lies outside [min, max].
template <class T>
class ConvertIntegerT : public Convert {
 public:
  explicit ConvertIntegerT(T minval = -std::numeric_limits<T>::max(),
                           T maxval = std::numeric_limits<T>::max(), bool notnull = false)
      : minval_(minval), maxval_(maxval), notnull_(notnull) {}
  QVariant Format(const QVariant& q) const override;
  QVariant Scan(const QVariant& text) const override;
  int Filter(int chr) const override;
  ConvertIntegerT& Min(T v) { minval_ = v; return *this; }
  ConvertIntegerT& Max(T v) { maxval_ = v; return *this; }
  ConvertIntegerT& MinMax(T a, T b) { minval_ = a; maxval_ = b; return *this; }
  ConvertIntegerT& NotNull(bool on = true) { notnull_ = on; return *this; }
  ConvertIntegerT& NoNotNull() { return NotNull(false); }
  T GetMin() const { return minval_; }
  T GetMax() const { return maxval_; }
  bool IsNotNull() const { return notnull_; }

 protected:
  T minval_;
  T maxval_;
  bool notnull_;
};

using ConvertInt = ConvertIntegerT<int>;
using ConvertInt64 = ConvertIntegerT<long long>;

class ConvertDouble : public Convert {
 public:
  explicit ConvertDouble(double minval = -1e308, double maxval = 1e308, bool notnull = false)
      : minval_(minval), maxval_(maxval), notnull_(notnull) {}
  QVariant Format(const QVariant& q) const override;
  QVariant Scan(const QVariant& text) const override;
  int Filter(int chr) const override;
  ConvertDouble& Min(double v) { minval_ = v; return *this; }
  ConvertDouble& Max(double v) { maxval_ = v; return *this; }
  ConvertDouble& MinMax(double a, double b) { minval_ = a; maxval_ = b; return *this; }
  ConvertDouble& NotNull(bool on = true) { notnull_ = on; return *this; }
  ConvertDouble& NoNotNull() { return NotNull(false); }
  // printf pattern of the display text, "%.5f" for instance; empty: up to 10 significant digits.
  ConvertDouble& Pattern(const char* p) { pattern_ = p ? p : ""; return *this; }
  double GetMin() const { return minval_; }
  double GetMax() const { return maxval_; }
  bool IsNotNull() const { return notnull_; }

 private:
  double minval_;
  double maxval_;
  bool notnull_;
  std::string pattern_;
};

extern template class ConvertIntegerT<int>;
extern template class ConvertIntegerT<long long>;

}  // namespace Upp

Q_DECLARE_METATYPE(Upp::ErrorText)
