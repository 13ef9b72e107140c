#include "radio/firmware_image.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace orvane {

int firmware_image_type(std::string_view model_base) {
  std::string mb(model_base);
  std::transform(mb.begin(), mb.end(), mb.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto has = [&](const char* part) { return mb.find(part) != std::string::npos; };
  // k41e before k41: the plain family name is a prefix of the other.
  if (has("k63a")) return 1;
  if (has("k52")) return 5;
  if (has("k41e")) return 4;
  if (has("k41")) return 2;
  if (has("vexa900")) return 3;
  return 6;
}

}  // namespace orvane
