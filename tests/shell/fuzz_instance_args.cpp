// The single-instance message comes from another process.
#include "shell/single_instance.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool more = false;
  if (auto args = orvane::shell::single_instance::decode_args(bytes, &more)) {
    // Bytes that decode must be exactly what encoding their arguments gives, so each argument list
    // has a single accepted form; a mismatch traps.
    if (orvane::shell::single_instance::encode_args(*args) != bytes) __builtin_trap();
  }
  return 0;
}
