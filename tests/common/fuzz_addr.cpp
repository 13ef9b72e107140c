// Address, MAC and route texts typed by users: no crash, and what is accepted round-trips.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/eaddr.h"
#include "common/estring.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const uint32_t ip = ip_text_to_u32(text);
  // The number is parsed once because it does not depend on the kind; a text accepted as one or
  // more of the seven kinds must give a number that survives the trip to text and back.
  for (unsigned kind = 0; kind < 7; ++kind) {
    if (ip_text_is_valid(text, kind) && ip_text_to_u32(ip_u32_to_text(ip)) != ip) std::abort();
  }

  const uint64_t mac = mac_text_to_u64(text);
  // A MAC has 48 bits, so a set bit above them is an error whatever the text was.
  if (mac >> 48) std::abort();
  if (mac_text_is_canonical(text) && mac_u64_to_text(mac, false) != str_tolower(text)) std::abort();
  (void)mac_text_is_valid(17, text);
  mac_rec_t rec;
  mac_rec_from_text(text, &rec, true);
  if (rec.value != mac || mac_bytes_to_u64(rec.bytes) != mac) std::abort();

  route_rec_t route;
  if (parse_route(text.c_str(), &route)) {
    if (route.count < 1 || route.count > 4 || std::strlen(route.joined) > 15) std::abort();
    route_rec_t again;
    if (!parse_route(route.joined, &again) || std::memcmp(again.hop, route.hop, 4) != 0) std::abort();
  }
  return 0;
}
