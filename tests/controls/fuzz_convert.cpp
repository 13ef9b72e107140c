// Typed text reaches the converters unfiltered when pasted: every Scan must end in a value or
// an error value, and an accepted text must format back to something that scans again.
#include "controls/econvert.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const Upp::Convert& cv, const QVariant& text) {
  const QVariant v = cv.Scan(text);
  if (Upp::IsError(v)) {
    (void)Upp::GetErrorText(v);
    return;
  }
  const QVariant shown = cv.Format(v);
  const QVariant again = cv.Scan(shown);
  if (Upp::IsError(again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int selector = data[0];
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QVariant narrow(bytes);
  const QVariant wide(QString::fromUtf8(bytes));

  Upp::ConvertIP ip;
  ip.SetKind(selector % 5).TrimBoth(selector & 8).NotNull(selector & 16);
  Upp::ConvertHex hex(2 + (selector % 40));
  Upp::ConvertRoute route(16);
  Upp::ConvertInt number(-1000, 1000);
  Upp::ConvertDouble real(-1e6, 1e6);
  for (const QVariant* t : {&narrow, &wide}) {
    check(ip, *t);
    check(hex, *t);
    check(route, *t);
    check(number, *t);
    check(real, *t);
  }
  return 0;
}
