// The receiver's datagram reader over any bytes.
#include <cstddef>
#include <cstdint>

#include "ping_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  icmp_reply_t r;
  if (icmp_reply_parse(data, size, &r)) {
    volatile uint32_t sink = r.ident + r.seq;
    (void)sink;
  }
  return 0;
}
