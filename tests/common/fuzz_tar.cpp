// Archives from disk are outside input: every walk over them must end inside the buffer.
#include "common/etar.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tar_t t;
  if (tar_open_mem(&t, data, size) != 0) return 0;
  tar_header_t h;
  if (tar_find(&t, "config", &h) == 0) {
    std::vector<unsigned char> buf(h.size);
    if (h.size > size) std::abort();  // a size the archive cannot hold must have been refused
    tar_read_data(&t, buf.data(), buf.size());
  }
  tar_rewind(&t);
  // Every step moves forward; the step count is bounded by the records in the buffer.
  for (size_t steps = 0; tar_next(&t) == 0; ++steps)
    if (steps > size / 512) std::abort();
  tar_close(&t);
  return 0;
}
