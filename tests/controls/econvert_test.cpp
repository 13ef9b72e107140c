// Converters: accept and refuse texts with their messages, trimming, null rules, value kinds.
#include "controls/econvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Upp;

namespace {

// One row of a scan table, with either accepted or error set and the other nullptr. The text ends
// at its first NUL, so a text with a NUL inside can't be a row and has to go to Scan directly.
struct ScanCase {
  const char* text;
  const char* accepted;  // the accepted text, or nullptr when refused
  const char* error;     // the message of a refusal
};

// Scans one text and checks the outcome. A failed ASSERT returns from this helper only, so a
// caller's loop still runs its remaining rows, and the trace names the text that failed. A refused
// row needs its error text, because it is compared as a string.
void expect_scan(const Convert& c, const ScanCase& k) {
  SCOPED_TRACE(k.text);
  const QVariant v = c.Scan(QString::fromUtf8(k.text));
  if (k.accepted) {
    ASSERT_FALSE(IsError(v)) << GetErrorText(v).toStdString();
    EXPECT_EQ(v.toString().toStdString(), k.accepted);
    // toString() would also turn a byte array into the same text, so the type is checked apart: a
    // QString given must come back as a QString.
    EXPECT_EQ(v.metaType().id(), QMetaType::QString);
  } else {
    ASSERT_TRUE(IsError(v));
    EXPECT_EQ(GetErrorText(v).toStdString(), k.error);
  }
}

}  // namespace

// Without SetKind, a first number of 0 and a last number of 0 or 255 are refused. Accepted text
// comes back as typed, so 001 keeps its zeros.
TEST(ConvertIPScan, HostRuleByDefault) {
  const ConvertIP c;
  for (const ScanCase& k : std::vector<ScanCase>{
           {"10.0.0.1", "10.0.0.1", nullptr},
           {"192.168.001.254", "192.168.001.254", nullptr},
           {"10.0.0.0", nullptr, "Invalid IP Address"},
           {"10.0.0.255", nullptr, "Invalid IP Address"},
           {"0.1.2.3", nullptr, "Invalid IP Address"},
           {"10.0.0", nullptr, "Invalid IP Address"},
           {"10.0.0.256", nullptr, "Invalid IP Address"},
           {"10.0.0.1.", nullptr, "Invalid IP Address"},
           {" 10.0.0.1", nullptr, "Invalid IP Address"},
       })
    expect_scan(c, k);
}

TEST(ConvertIPScan, RuleKindsOfThePages) {
  struct KindCase {
    int kind;
    const char* text;
    bool ok;
  };
  for (const KindCase& k : std::vector<KindCase>{
           {1, "255.255.255.0", true},
           {1, "0.0.0.0", true},
           {2, "10.1.0.0", true},
           {2, "10.1.0.255", false},
           {2, "0.1.0.1", false},
           {4, "10.1.0.255", true},
           {4, "0.0.0.0", true},
           {0, "10.1.0.0", false},
       }) {
    // A new converter for each row, so no kind carries over from the row before.
    ConvertIP c;
    c.SetKind(k.kind);
    EXPECT_EQ(c.GetKind(), k.kind);
    const QVariant v = c.Scan(QString::fromUtf8(k.text));
    EXPECT_EQ(!IsError(v), k.ok) << "kind " << k.kind << " " << k.text;
  }
}

// Both refused texts end in a number far above 255, so the message alone tells which check stopped
// them.
TEST(ConvertIPScan, LengthIsCheckedBeforeTheAddress) {
  const ConvertIP c(15);
  // 16 characters (the 15-character 10.20.30.400000 reaches the address check).
  expect_scan(c, {"10.20.30.4000000", nullptr, "Please enter no more than 15 characters."});
  expect_scan(c, {"10.20.30.400000", nullptr, "Invalid IP Address"});
  expect_scan(c, {"10.20.30.40", "10.20.30.40", nullptr});
}

TEST(ConvertIPScan, EmptyTextAndNotNull) {
  const QVariant empty = ConvertIP().Scan(QString());
  EXPECT_FALSE(IsError(empty));
  EXPECT_TRUE(IsNull(empty));
  EXPECT_TRUE(IsNull(ConvertIP().Scan(QVariant())));
  // The first argument is the length limit; INT_MAX leaves it open so that only the not-null flag
  // matters.
  ConvertIP nn(INT_MAX, true);
  EXPECT_TRUE(nn.IsNotNull());
  EXPECT_EQ(GetErrorText(nn.Scan(QString())).toStdString(), "Null value not allowed.");
  ConvertIP trimmed;
  trimmed.NotNull().TrimBoth();
  // Trimming comes before the null check: three spaces become an empty text and get the null
  // message, not the address one.
  EXPECT_EQ(GetErrorText(trimmed.Scan(QStringLiteral("   "))).toStdString(), "Null value not allowed.");
}

TEST(ConvertIPScan, TrimmingOnBothSides) {
  ConvertIP c;
  expect_scan(c, {" 10.0.0.1 ", nullptr, "Invalid IP Address"});
  c.TrimLeft().TrimRight();
  expect_scan(c, {" 10.0.0.1 ", "10.0.0.1", nullptr});
  expect_scan(c, {"\t10.0.0.1", "10.0.0.1", nullptr});
  ConvertIP left;
  left.TrimLeft();
  // Only the leading space goes, and the trailing one that stays makes the address invalid.
  expect_scan(left, {" 10.0.0.1 ", nullptr, "Invalid IP Address"});
}

TEST(ConvertIPScan, ValueKindsAndErrors) {
  const ConvertIP c;
  // Bytes given come back as bytes, not as a QString.
  const QVariant narrow = c.Scan(QByteArray("10.0.0.1"));
  EXPECT_EQ(narrow.metaType().id(), QMetaType::QByteArray);
  EXPECT_EQ(narrow.toByteArray(), QByteArray("10.0.0.1"));
  EXPECT_EQ(GetErrorText(c.Scan(QVariant(5))).toStdString(), "Unkown ERROR");
  const QVariant err = ErrorValue(QStringLiteral("earlier"));
  // An error value passed in keeps its own message instead of being reported as a wrong kind of
  // value.
  EXPECT_EQ(GetErrorText(c.Scan(err)).toStdString(), "earlier");
  EXPECT_EQ(GetErrorText(ConvertRoute().Scan(QVariant(5))).toStdString(), "Unkown ERROR");
  EXPECT_EQ(GetErrorText(ConvertHex(2).Scan(QVariant(5))).toStdString(), "Unknown ERROR");
}

// The maximum counts the colons: 5 pairs are 10 digits and 4 colons, so 14. Shorter text gets the
// hex message, longer text the length message.
TEST(ConvertHexScan, AcceptedOnlyAtExactlyTheMaximumLength) {
  const ConvertHex key5(14);
  for (const ScanCase& k : std::vector<ScanCase>{
           {"0a:1b:2c:3d:4e", "0a:1b:2c:3d:4e", nullptr},
           {"0A:1B:2C:3D:4E", "0A:1B:2C:3D:4E", nullptr},
           {"0a:1b:2c:3d", nullptr, "Invalid Hex Value"},
           {"0a:1b:2c:3d:4e:5", nullptr, "Please enter no more than 14 characters."},
           {"0a-1b-2c-3d-4e", nullptr, "Invalid Hex Value"},
           {"0g:1b:2c:3d:4e", nullptr, "Invalid Hex Value"},
       })
    expect_scan(key5, k);
  expect_scan(ConvertHex(2), {"fF", "fF", nullptr});
  expect_scan(ConvertHex(2), {"f", nullptr, "Invalid Hex Value"});
  expect_scan(ConvertHex(17), {"00:11:22:aa:BB:cc", "00:11:22:aa:BB:cc", nullptr});
  // 13 pairs make 26 digits and 12 colons, 38 in all.
  const std::string key13 = "00:11:22:33:44:55:66:77:88:99:aa:bb:cc";
  ASSERT_EQ(key13.size(), 38u);
  expect_scan(ConvertHex(38), {key13.c_str(), key13.c_str(), nullptr});
}

// The hex message, not the length one, shows that 17 characters are still below the default
// maximum. Empty text gives null before the exact length matters.
TEST(ConvertHexScan, DefaultMaximumRefusesEveryText) {
  const ConvertHex c;
  expect_scan(c, {"0a", nullptr, "Invalid Hex Value"});
  expect_scan(c, {"00:11:22:aa:bb:cc", nullptr, "Invalid Hex Value"});
  EXPECT_TRUE(IsNull(c.Scan(QString())));
}

TEST(ConvertRouteScan, OneToFourHops) {
  const ConvertRoute c;
  for (const ScanCase& k : std::vector<ScanCase>{
           {"5", "5", nullptr},
           {"1,2,3,4", "1,2,3,4", nullptr},
           {"0,255", "0,255", nullptr},
           {"1,,2", nullptr, "Invalid Route"},
           {"256", nullptr, "Invalid Route"},
           {"1,2,3,4,5", nullptr, "Invalid Route"},
           {"a", nullptr, "Invalid Route"},
       })
    expect_scan(c, k);
  // A NUL inside the text must not let its head pass alone.
  EXPECT_TRUE(IsError(c.Scan(QString::fromUtf8("1\0x", 3))));
  // The explicit length 3 keeps the NUL and the x; without it the array would end at the NUL and
  // hold only "1", a valid route.
  EXPECT_TRUE(IsError(c.Scan(QByteArray("1\0x", 3))));
}

TEST(ConvertIntScan, NumbersRangesAndNull) {
  ConvertInt c(0, 255);
  EXPECT_EQ(c.Scan(QStringLiteral("12")).toInt(), 12);
  // Outer spaces are ignored here with no Trim call, unlike in ConvertIP.
  EXPECT_EQ(c.Scan(QStringLiteral(" 7 ")).toInt(), 7);
  EXPECT_EQ(c.Scan(QStringLiteral("+7")).toInt(), 7);
  EXPECT_FALSE(c.Scan(QString()).isValid());
  EXPECT_EQ(GetErrorText(c.Scan(QStringLiteral("256"))).toStdString(), "Number must be between 0 and 255.");
  EXPECT_EQ(GetErrorText(c.Scan(QStringLiteral("-1"))).toStdString(), "Number must be between 0 and 255.");
  EXPECT_EQ(GetErrorText(c.Scan(QStringLiteral("12a"))).toStdString(), "Invalid number !");
  // Twenty digits overflow even 64 bits, yet the text counts as a number out of range, not as an
  // invalid one.
  EXPECT_EQ(GetErrorText(c.Scan(QStringLiteral("99999999999999999999"))).toStdString(),
            "Number must be between 0 and 255.");
  // This changes c, so the check that empty text gives null has to come earlier.
  c.NotNull();
  EXPECT_EQ(GetErrorText(c.Scan(QString())).toStdString(), "Null value not allowed.");
  EXPECT_EQ(c.Format(QVariant(42)).toString(), QStringLiteral("42"));
  EXPECT_EQ(c.Format(QVariant()).toString(), QString());
  // Filter returns the character to enter, or 0 to drop it.
  EXPECT_EQ(c.Filter('5'), '5');
  EXPECT_EQ(c.Filter('x'), 0);
}

TEST(ConvertIntScan, SixtyFourBitRange) {
  // The upper limit is 2^32 - 1, which a 32-bit int can't hold.
  const ConvertInt64 c(0, 4294967295LL);
  EXPECT_EQ(c.Scan(QStringLiteral("4294967295")).toLongLong(), 4294967295LL);
  EXPECT_EQ(GetErrorText(c.Scan(QStringLiteral("4294967296"))).toStdString(),
            "Number must be between 0 and 4294967295.");
}

TEST(ConvertDoubleScan, PatternAndRange) {
  ConvertDouble c(410, 480);
  c.Pattern("%.5f");
  EXPECT_EQ(c.Format(QVariant(433.5)).toString(), QStringLiteral("433.50000"));
  EXPECT_DOUBLE_EQ(c.Scan(QStringLiteral("433.125")).toDouble(), 433.125);
  EXPECT_TRUE(IsError(c.Scan(QStringLiteral("500"))));
  EXPECT_TRUE(IsError(c.Scan(QStringLiteral("4x"))));
  // A typed comma is turned into the decimal point.
  EXPECT_EQ(c.Filter(','), '.');
  // A pattern that would read more arguments than the one value is not used.
  c.Pattern("%f %s");
  // The result is 433.5, not 433.50000, so the earlier "%.5f" is no longer in force either.
  EXPECT_EQ(c.Format(QVariant(433.5)).toString(), QStringLiteral("433.5"));
}

// A number takes at most one sign, in every number converter.
TEST(ConvertNumberScan, AtMostOneSign) {
  struct row {
    const char* text;
    bool accepted;
    double value;
  };
  const row rows[] = {
      {"+-5", false, 0}, {"-+5", false, 0}, {"--5", false, 0}, {"++5", false, 0}, {"+ 5", false, 0},
      {"+-1", false, 0}, {"-5", true, -5},  {"+5", true, 5},   {" +5 ", true, 5}, {"+", false, 0},
  };
  // The limits are wide enough for every number in the rows, so a refusal can only come from the
  // form of the text.
  const ConvertInt i(-100, 100);
  const ConvertInt64 i64(-100, 100);
  const ConvertDouble d(-100, 100);
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    for (const Convert* c : {static_cast<const Convert*>(&i), static_cast<const Convert*>(&i64),
                             static_cast<const Convert*>(&d)}) {
      const QVariant v = c->Scan(QString::fromUtf8(r.text));
      if (r.accepted) {
        ASSERT_FALSE(IsError(v)) << GetErrorText(v).toStdString();
        EXPECT_EQ(v.toDouble(), r.value);
      } else {
        EXPECT_EQ(GetErrorText(v).toStdString(), "Invalid number !");
      }
    }
  }
}
