// Answers of any shape fed to the three transfers, in whatever state the earlier ones left them.
// Input: one byte choosing the transfer, then records of (length byte, answer bytes after the magic).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "link/discover_get_config.h"
#include "link/discover_put_config.h"
#include "link/discover_put_swupdate.h"

namespace {

template <class T>
void feed(T& t, const orvane::conninfo_t& conn, const uint8_t* data, size_t size) {
  t.sender = [](const orvane::conninfo_t&, const orvane::epacket*) {};
  t.on_error = [](int, int, const char*) {};
  t.start();
  size_t at = 0;
  std::vector<uint8_t> answer;
  while (at < size) {
    const size_t len = data[at++];
    const size_t take = len < size - at ? len : size - at;
    answer.assign({'o', 'r', 'v', 'a', 'n', 'e'});
    answer.insert(answer.end(), data + at, data + at + take);
    at += take;
    t.reply(conn, answer.data(), static_cast<uint32_t>(answer.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  orvane::conninfo_t conn;
  conn.is_udp = 1;
  conn.sock = -1;
  static const uint8_t body[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  switch (data[0] % 3) {
    case 0: {
      orvane::discover_get_config t(conn);
      t.max_size = 1 << 16;
      feed(t, conn, data + 1, size - 1);
      break;
    }
    case 1: {
      orvane::discover_put_config t(conn, body, sizeof body, false, data[0] & 4);
      feed(t, conn, data + 1, size - 1);
      break;
    }
    default: {
      orvane::discover_put_swupdate t(conn, body, sizeof body, false, data[0] & 4 ? "vexa900" : "K63An");
      feed(t, conn, data + 1, size - 1);
      break;
    }
  }
  return 0;
}
