// Rich-text prompts and labels can carry text from radios and files.
#include "controls/edraw.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)Upp::qtf_to_html(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
