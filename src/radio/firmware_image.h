#pragma once
// Firmware image kinds offered by the update file selectors, and which one fits a model.

#include <array>
#include <string_view>

namespace orvane {

struct firmware_image_kind_t {
  const char* name;
  const char* pattern;  // space-separated globs
};

// In selector order; the last one takes every file.
inline constexpr std::array<firmware_image_kind_t, 7> firmware_image_kinds = {{
    {"Firmware Image", "*talvren*.img *k63a*.img *k41nb*.img *vexa900*.img *k41e*.img *k52*.img"},
    {"Talvren Firmware Image", "*talvren*.img *k63a*.img"},
    {"K41NB Firmware Image", "*k41nb*.img"},
    {"Vexa900 Firmware Image", "*vexa900*.img"},
    {"K41E Firmware Image", "*k41e*.img"},
    {"K52 Firmware Image", "*k52*.img"},
    {"All Files", "*"},
}};

// Index into firmware_image_kinds of the kind a radio of this model base takes (case ignored).
int firmware_image_type(std::string_view model_base);

}  // namespace orvane
