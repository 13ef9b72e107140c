#pragma once
// Numbers as the radio's texts hold them: the C decimal conversions (leading blanks, a sign, digits
// up to the first other character), whatever the process locale.

#include <cstdint>
#include <string>
#include <string_view>

// Leading integer of a text; false when it does not start with a number (after blanks and a sign).
// Values beyond 64 bits stop at the limits, as strtoll does.
bool k41_read_int64(std::string_view text, int64_t& out);
// The same, refused when the number does not fit 32 signed bits.
bool k41_read_int32(std::string_view text, int32_t& out);
// Leading real number; false when the text does not start with one.
bool k41_read_double(std::string_view text, double& out);

// "%i", "%.5f" and "%.6f" in the C locale.
std::string k41_format_int(int64_t v);
std::string k41_format_double(double v, int decimals);
