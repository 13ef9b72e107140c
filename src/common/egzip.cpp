/*
 * Packs and unpacks gzip data in memory with libdeflate. Unpacking parses the gzip header itself,
 * inflates the body into a buffer sized from the stored length, and retries with a doubled buffer
 * until the data fits or a cap is reached. The CRC decides whether the result is accepted. Both
 * directions replace the caller's vector.
 */
#include "common/egzip.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>

namespace orvane {

namespace {

struct compressor_free {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

struct decompressor_free {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The member through the raw inflater, so that a size field that says too little (it only sizes
// the buffer) does not refuse a body whose CRC is right.
libdeflate_result member_inflate(libdeflate_decompressor* d, const uint8_t* in, std::size_t size, uint8_t* out,
                                 std::size_t room, std::size_t* in_used, std::size_t* produced) {
  // A 10-byte header and an 8-byte trailer are the least a member can have; method 8 is deflate.
  // The caller has already checked the two magic bytes.
  if (size < 18 || in[2] != 8) return LIBDEFLATE_BAD_DATA;
  const uint8_t flags = in[3];
  std::size_t pos = 10;
  if (flags & 0x04) {  // FEXTRA
    if (pos + 2 > size) return LIBDEFLATE_BAD_DATA;
    pos += 2 + (std::size_t{in[pos]} | std::size_t{in[pos + 1]} << 8);
  }
  for (const uint8_t bit : {uint8_t{0x08}, uint8_t{0x10}}) {  // FNAME, FCOMMENT: zero-terminated
    if (!(flags & bit)) continue;
    while (pos < size && in[pos] != 0) ++pos;
    ++pos;
  }
  if (flags & 0x02) pos += 2;  // FHCRC
  // The optional fields may have moved pos past the end, so this must come before size - pos is
  // used as a length.
  if (pos > size || size - pos < 8) return LIBDEFLATE_BAD_DATA;
  std::size_t used = 0;
  // The trailer is held back from the inflater. Passing &produced lets a body shorter than the
  // room succeed instead of being reported as short output.
  const libdeflate_result r = libdeflate_deflate_decompress_ex(d, in + pos, size - pos - 8, out, room, &used, produced);
  if (r != LIBDEFLATE_SUCCESS) return r;
  if (size - pos - used < 8) return LIBDEFLATE_BAD_DATA;
  // The trailer is found from the bytes the inflater consumed, not from the end of the input, so
  // bytes may follow the member.
  if (libdeflate_crc32(0, out, *produced) != le32(in + pos + used)) return LIBDEFLATE_BAD_DATA;
  *in_used = pos + used + 8;
  return LIBDEFLATE_SUCCESS;
}

}  // namespace

uint64_t gzip_inflate_cap(std::size_t size) {
  // Allows 1032 output bytes per input byte while the product fits 32 bits: 4161790 gives
  // 4294967280, and one byte more would pass the 32-bit limit.
  return size < 4161791u ? static_cast<uint64_t>(size) * 1032u : 0xFFFFFFFFull;
}

gzip_inflate_result gzip_inflate(const uint8_t* in, std::size_t size, std::vector<uint8_t>& out, uint64_t cap_override) {
  std::unique_ptr<libdeflate_decompressor, decompressor_free> d(libdeflate_alloc_decompressor());
  if (!d) return gzip_inflate_result::no_decompressor;
  if (!in || size < 18 || in[0] != 0x1F || in[1] != 0x8B) return gzip_inflate_result::not_gzip;
  uint64_t expected = le32(in + size - 4);
  // Doubling a room of 0 would never grow it.
  if (expected == 0) expected = 1;
  const uint64_t cap = cap_override ? cap_override : gzip_inflate_cap(size);
  uint64_t room = std::min(expected, cap);
  for (;;) {
    try {
      // One byte more than the inflater may fill, so a text can be ended with a zero.
      out.assign(static_cast<std::size_t>(room) + 1, 0);
    } catch (const std::bad_alloc&) {
      out.clear();
      return gzip_inflate_result::no_memory;
    } catch (const std::length_error&) {
      out.clear();
      return gzip_inflate_result::no_memory;
    }
    std::size_t in_used = 0, produced = 0;
    const libdeflate_result r =
        member_inflate(d.get(), in, size, out.data(), static_cast<std::size_t>(room), &in_used, &produced);
    if (r == LIBDEFLATE_SUCCESS) {
      if (in_used == 0 || in_used > size || produced > room) {
        out.clear();
        return gzip_inflate_result::inconsistent;
      }
      out.resize(produced);
      return gzip_inflate_result::ok;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
      out.clear();
      return gzip_inflate_result::bad_data;
    }
    if (room >= cap) {
      out.clear();
      return gzip_inflate_result::cap_reached;
    }
    // Each retry inflates again from the start. A stored length of 1000 tries 1000, 2000, 4000 and
    // so on, the last try being exactly the cap.
    room = std::min(room * 2, cap);
  }
}

gzip_deflate_result gzip_deflate(const void* in, std::size_t size, int level, std::vector<uint8_t>& out) {
  out.clear();
  std::unique_ptr<libdeflate_compressor, compressor_free> c(libdeflate_alloc_compressor(level));
  // libdeflate gives no compressor for a level it does not support, as well as when memory runs
  // out.
  if (!c) return gzip_deflate_result::no_compressor;
  try {
    out.assign(libdeflate_gzip_compress_bound(c.get(), size), 0);
  } catch (const std::bad_alloc&) {
    return gzip_deflate_result::no_memory;
  } catch (const std::length_error&) {
    return gzip_deflate_result::no_memory;
  }
  // The buffer has the worst-case size for this input, so one call is enough; a return of 0 means
  // the output did not fit.
  const std::size_t n = libdeflate_gzip_compress(c.get(), in, size, out.data(), out.size());
  out.resize(n);
  return n == 0 ? gzip_deflate_result::empty : gzip_deflate_result::ok;
}

}  // namespace orvane
