// The report-line reader over any bytes: a sample line always reaches the Output log.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modules/eiperf/eiperf_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Upp::eiperf_line_t l = Upp::eiperf_line_parse(std::string(reinterpret_cast<const char*>(data), size));
  if (l.sample && !l.to_output) std::abort();
  return 0;
}
