#pragma once
// gzip members (RFC 1952) made and read with libdeflate.
//
// Reading: one member inflated into a buffer sized from its trailer. The trailer's size
// field only sizes the first try: when the output does not fit, the buffer grows (doubling) up to
// a cap derived from the input size; the member's CRC decides whether the output is whole.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

enum class gzip_inflate_result {
  ok,
  no_decompressor,  // the inflater could not be allocated
  not_gzip,         // shorter than 18 bytes or without the magic 1F 8B
  no_memory,        // the output buffer could not be allocated
  cap_reached,      // the output does not fit even the cap
  bad_data,         // damaged deflate stream, header or CRC
  inconsistent,     // the inflater's input or output count makes no sense
};

// The output limit for an input of size bytes: 1032 times the input below 4161791 bytes, else
// 4294967295.
uint64_t gzip_inflate_cap(std::size_t size);

// Inflates the member at in into out (resized to the produced bytes). cap_override, when not 0,
// replaces gzip_inflate_cap.
gzip_inflate_result gzip_inflate(const uint8_t* in, std::size_t size, std::vector<uint8_t>& out,
                                 uint64_t cap_override = 0);

enum class gzip_deflate_result {
  ok,
  no_compressor,  // the compressor could not be allocated
  no_memory,      // the output buffer could not be allocated
  empty,          // the compressor produced nothing
};

// Compresses size bytes at in into one member at the level (1 to 12) into out.
gzip_deflate_result gzip_deflate(const void* in, std::size_t size, int level, std::vector<uint8_t>& out);

}  // namespace orvane
