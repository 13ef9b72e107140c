#pragma once
// Byte sources of the schema and KEY='value' readers: any stream byte by byte through
// its interface, or a memory stream's buffer read directly under the stream's one lock.
#include <cstddef>

#include "cfgdb/eio.h"

namespace cfgdb_detail {

struct stream_source {
    orvane::eio& stream;
    int get() { return stream.getc(); }
};

// Reads as eio_mem::getc does: -1 at or past the length, the position stays there.
struct bytes_source {
    const unsigned char* bytes;
    std::size_t length;
    std::size_t& position;
    int get() { return position < length ? bytes[position++] : -1; }
};

} // namespace cfgdb_detail
