/*
 * Sizes an open file through fstat, which leaves the read position alone, and narrows the result
 * to 32 bits only after checking that it fits.
 */
#include "k41_file.h"

#include <sys/stat.h>

std::optional<uint64_t> k41_file_size(FILE* file) {
  struct stat st {};
  if (!file || ::fstat(::fileno(file), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<uint32_t> k41_file_size_32(FILE* file) {
  const std::optional<uint64_t> size = k41_file_size(file);
  if (!size || *size >= k41_file_size_limit) return std::nullopt;
  return static_cast<uint32_t>(*size);
}
