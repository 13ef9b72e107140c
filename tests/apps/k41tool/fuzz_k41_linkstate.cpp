// The "isconn" and "getstate" answer handling over any datagram.
#include "link/k41_diag.h"
#include "link/k41_packet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Feeds arbitrary bytes through the yes/no answer text, the state parser and the retry step,
// aborting only when a result contradicts itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> d(data, data + size);
  const uint8_t* p = d.empty() ? nullptr : d.data();
  (void)k41_isconn_text(p, size);
  const k41_getstate s = k41_parse_getstate(k41_answer_text(p, size));
  // An unrecognised answer must leave both numbers at zero.
  if (s.kind == GETSTATE_NONE && (s.counter != 0 || s.link != 0)) std::abort();
  (void)k41_retry_step(static_cast<uint8_t>(size), static_cast<uint8_t>(s.counter));
  return 0;
}
