// Received payloads through the status and RSSI answer readers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "poll_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t n = static_cast<uint32_t>(size > 0xFFFF ? 0xFFFF : size);
  // An exact copy, so a read past the end is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(copy.get(), data, n);
  std::optional<status_answer_t> s;
  parse_status_reply(copy.get(), n, &s);
  std::optional<rssi_answer_t> r;
  parse_rssi_reply(copy.get(), n, &r);
  return 0;
}
