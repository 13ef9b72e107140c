// Archives from disk are outside input: every walk over them must end inside the buffer.
#include "common/etar.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvane;

namespace {

void walk(const uint8_t* data, size_t size) {
  tar_t t;
  if (tar_open_mem(&t, data, size) != 0) return;
  tar_header_t h;
  if (tar_find(&t, "config", &h) == 0) {
    if (h.size > size) std::abort();  // a size the archive cannot hold must have been refused
    std::vector<unsigned char> buf(h.size);
    tar_read_data(&t, buf.data(), buf.size());
  }
  tar_rewind(&t);
  // Every step moves forward, so the steps are bounded by the records in the buffer.
  for (size_t steps = 0; tar_next(&t) == 0; ++steps)
    if (steps > size / 512) std::abort();
  tar_close(&t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  walk(data, size);
  // Again with a valid checksum in every record, so the fields behind it get explored.
  std::string sealed(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at + 512 <= sealed.size(); at += 512) {
    unsigned sum = 256;
    for (size_t i = 0; i < 512; ++i)
      if (i < 148 || i >= 156) sum += static_cast<unsigned char>(sealed[at + i]);
    for (int d = 5; d >= 0; --d, sum >>= 3) sealed[at + 148 + d] = static_cast<char>('0' + (sum & 7));
    sealed[at + 154] = 0;
  }
  walk(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size());
  return 0;
}
