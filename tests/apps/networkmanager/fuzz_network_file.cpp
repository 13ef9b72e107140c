// Any content through the network file's parser (versions 1 and 2 and every record shape).
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/network_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  network_file_content_t out;
  std::string error;
  if (network_file_content_parse(data, size, out, error)) {
    // What was read writes again and reads back to the same radios.
    const std::string again = network_file_content_write(out);
    network_file_content_t back;
    if (!network_file_content_parse(reinterpret_cast<const uint8_t*>(again.data()), again.size(), back, error) ||
        back.radios.size() != out.radios.size())
      __builtin_trap();
  }
  return 0;
}
