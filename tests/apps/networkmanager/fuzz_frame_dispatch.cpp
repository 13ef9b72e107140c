// Any payload through the frame dispatcher: matching, the discovery and peer-list parsers, and
// the drop of every record no main window takes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/frame_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  if (size >= 6) std::memcpy(conn.peer_mac, data, 6);
  frame_dispatch(&conn, data, static_cast<uint32_t>(size));
  return 0;
}
