// Fuzz target: any answer block and request fields through the sample conversion, and any bytes
// as a request to the request builders' readers; nothing may read past the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sweep_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  sweep_request_t r;
  r.model_type = data[0] % 7;
  r.sweep_bytes = (data[1] << 8 | data[2]) % 4000 - 100;
  r.sample_offset = static_cast<int8_t>(data[3]);
  r.ref = static_cast<int8_t>(data[4]);
  // The receive thread hands over a block of exactly the receive size.
  const int want = sweep_receive_size(r.model_type, r.sweep_bytes);
  std::vector<uint8_t> block(static_cast<size_t>(want), 0);
  std::memcpy(block.data(), data + 5, std::min(size - 5, block.size()));
  const std::vector<double> v = sweep_convert(block.data(), r);
  if (v.size() > 730) __builtin_trap();
  uint8_t req[20];
  sweep_req_build_vexa(req, r);
  sweep_req_build_k41(req, r);

  // The same bytes as a stream of pieces into the block assembler: each byte a piece length (0: a
  // silence of the gap, 255: a request that drops what it finds); blocks go through the conversion.
  sweep_assembler_t a;
  a.start(want, 0);
  std::size_t at = 5;
  for (std::size_t i = 5; i < size && at < size; ++i) {
    const int piece = data[i];
    if (piece == 0 || piece == 255) {
      if (piece == 255 || a.pending()) {
        if (sweep_convert(a.finish(), r).size() > 730) __builtin_trap();
        a.start(want, piece == 255 ? data[i] : 0);
      }
      continue;
    }
    const int n = std::min({piece, a.room(), static_cast<int>(size - at)});
    std::memcpy(a.tail(), data + at, static_cast<std::size_t>(n));
    at += static_cast<std::size_t>(n);
    if (a.received(n)) {
      if (sweep_convert(a.finish(), r).size() > 730) __builtin_trap();
      a.start(want, 0);
    }
  }
  return 0;
}
