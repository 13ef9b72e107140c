// Received frames and datagrams through the answer matcher and every answer parser.
#include <cstddef>
#include <cstdint>

#include "link/eanswer.h"
#include "link/epacket.h"
#include "radio/eradiodetails.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Input beyond 65535 bytes is cut, which also keeps the offset sums below far from 32-bit
  // overflow.
  const uint32_t n = static_cast<uint32_t>(size > 0xFFFF ? 0xFFFF : size);
  bool reply = false, denied = false;
  const uint8_t op_discover = orvane::ecmd.op[orvane::OP_DISCOVER];
  const uint8_t op_peers = orvane::ecmd.op[orvane::OP_PEERS];
  struct command {
    const uint8_t* bytes;
    uint32_t len;
    uint8_t marker;
  };
  const command commands[] = {
      {&op_discover, 1, 0xff},        {&op_peers, 1, 0xff},
      {orvane::ecmd.bc, 2, 0xfe},      {orvane::ecmd.config, 6, 0xff},
      {orvane::ecmd.ethonly, 7, 0xfe}, {orvane::ecmd.status, 6, 0xff},
      {orvane::ecmd.rssi, 4, 0xff},
  };
  // Results are ignored: the run looks for bad memory access, not for right answers. Both values
  // of the flag go over the same bytes.
  for (const command& c : commands) {
    orvane::epacket_match(data, n, c.bytes, c.len, c.marker, false, &reply, &denied);
    orvane::epacket_match(data, n, c.bytes, c.len, c.marker, true, &reply, &denied);
  }
  orvane::conninfo_t conn;
  conn.is_raw = 1;
  for (uint32_t v : {2u, 3u}) (void)orvane::parse_answer(&conn, v, data, n);
  (void)orvane::parse_answer_v1(&conn, data, n);
  (void)orvane::parse_peer_list(&conn, 0, data, n);
  // As the frame worker reads a whole raw frame: matched, then parsed from the offsets it gives.
  if (const uint32_t at = orvane::epacket_match(data, n, &op_discover, 1, 0xff, false, &reply, &denied);
      at && at + 2 <= n) {
    // A match offset of 0 means no match. Otherwise the two version bytes at that offset are read
    // high byte first, and the check at + 2 <= n keeps them inside the input; at equality the
    // parser gets an empty body.
    const uint32_t version = uint32_t{data[at]} << 8 | data[at + 1];
    (void)orvane::parse_answer(&conn, version, data + at + 2, n - at - 2);
  }
  (void)orvane::read_lstring(data, n);
  return 0;
}
