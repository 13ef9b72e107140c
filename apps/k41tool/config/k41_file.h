#pragma once
// Sizes of the files the tool reads whole (firmware images, configuration scripts). No Qt.

#include <cstdint>
#include <cstdio>
#include <optional>

// Files of 4 GiB or more do not fit the 32-bit sizes of the transfer and the readers.
inline constexpr uint64_t k41_file_size_limit = uint64_t{1} << 32;

// The open file's size in 64 bits; nothing when it cannot be taken.
std::optional<uint64_t> k41_file_size(FILE* file);
// The size when it is below the limit; nothing for a larger file or one whose size is unknown.
std::optional<uint32_t> k41_file_size_32(FILE* file);
