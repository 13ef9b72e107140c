// Radio console output and hex/base64 text from radios and files: every scanner stays in bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/estring.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reading one byte too far is caught.
  auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!copy) return 0;
  for (size_t i = 0; i < size; ++i) copy[i] = data[i];
  const std::string v = console_scan(copy, size);
  if (v.size() > size) std::abort();
  (void)mem_find(copy, size, "\0x", size < 2 ? size : 2);
  std::free(copy);

  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = str_base64_decode(text);
  if (decoded.size() > size) std::abort();
  if (hex_bytes_t* h = hex_text_to_bytes(text, ":")) {
    if (h->length > size / 2) std::abort();
    std::free(h);
  }
  for (const auto& piece : str_split(text, ",", static_cast<uint32_t>(-1)))
    if (piece.size() > size) std::abort();
  return 0;
}
