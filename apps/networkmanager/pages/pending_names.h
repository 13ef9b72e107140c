#pragma once
// Names this folder calls whose owners have not landed here yet.
#include <string>

// The display text of an operating mode ("AP_BRIDGE" -> "AP Bridge"); any other text unchanged.
std::string mode_display_name(const std::string& mode);
