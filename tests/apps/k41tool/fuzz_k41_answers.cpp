// The answer tests and the table image over any datagram: no read past the datagram, and an image
// read from an answer writes back to the same bytes.
#include "link/k41_packet.h"
#include "panels/k41_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > k41_packet_size) size = k41_packet_size;
  // An exact-size copy, so the sanitizer sees any read past the datagram.
  std::vector<uint8_t> d(data, data + size);
  const uint8_t* p = d.empty() ? nullptr : d.data();
  (void)k41_is_tables_written(p, size);
  (void)k41_is_script_done(p, size);
  (void)k41_answer_text(p, size);
  if (k41_is_route_tables(p, size)) {
    const k41_table_rows rows = k41_rows_from_image(p + 18);
    const k41_image_result img = k41_image_from_rows(rows, size % 2 == 0);
    if (!img.error.empty()) std::abort();
    // Group destinations of rows with both ids 0 read as 0; the rest is the answer's bytes.
    for (std::size_t i = 0; i < 0x1C0; ++i) {
      const bool fourth = i >= 0xC0 && (i - 0xC0) % 4 == 3;
      if (!fourth && img.image[i] != p[18 + i]) std::abort();
    }
  }
  return 0;
}
