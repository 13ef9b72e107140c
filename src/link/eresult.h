#pragma once
// Result codes a radio puts at offset 10 of its transfer answers.
#include <string>

namespace orvane {

inline constexpr int ERR_SUCCESS = 0;
inline constexpr int ERR_LOCKED_DOWN = 48;
inline constexpr int ERR_CODE_COUNT = 50;

// Name of a code; "UNKNOWN" outside 0..49. The text lives until the program ends.
const std::string& err_name(int code);

}  // namespace orvane
