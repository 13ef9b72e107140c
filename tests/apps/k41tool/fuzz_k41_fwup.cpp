// The image header and the bootloader's answer handling over any image and answer sequence. The
// transfer sends on no socket, so every request fails at once and only the state machine runs.
#include "link/k41_fwup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t image_len = data[0] * 8u % (size - 1);
  std::vector<uint8_t> image(data + 1, data + 1 + image_len);
  (void)k41_fwup_parse_header(image.data(), image.size());
  k41_fwup_t f;
  if (!fwup_init(f, -1, "127.0.0.9", (data[1] & 1) ? "0,1,2,3,4" : "", 1000, image, [](int, int, double) {})
           .empty())
    return 0;
  // The rest: answers separated by 0xff bytes.
  std::size_t start = 1 + image_len;
  for (std::size_t i = start; i <= size; ++i) {
    if (i == size || data[i] == 0xff) {
      std::vector<uint8_t> answer(data + start, data + i);
      fwup_run(f, answer.empty() ? nullptr : answer.data(), answer.size());
      start = i + 1;
    }
  }
  fwup_free(f);
  return 0;
}
