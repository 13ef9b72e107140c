#pragma once
// Small tar reader and writer for the ".cfg" configuration archives: old-style 512-byte
// headers with octal fields and a checksum, regular files and directories only.
#include <cstddef>
#include <cstdint>

namespace orvane {

struct tar_t {
  int (*read)(tar_t*, void* buffer, std::size_t length);
  int (*write)(tar_t*, const void* data, std::size_t length);
  int (*seek)(tar_t*, uint64_t position);
  int (*close)(tar_t*);
  void* stream;             // the FILE*, or the buffer of a memory archive
  uint64_t position;        // where the next read or write happens
  uint64_t remaining_data;  // bytes still to read or write in the current member
  uint64_t last_header;     // position of the header read most recently
  uint64_t stream_size;     // bytes the archive holds when reading; UINT64_MAX when unknown
};

struct tar_header_t {
  uint32_t mode;
  uint32_t owner;
  uint32_t size;
  uint32_t mtime;
  uint32_t type;        // a character code: '0' regular file, '5' directory
  char name[100];       // NUL-terminated, at most 99 characters
  char link_name[100];  // NUL-terminated, at most 99 characters
};

constexpr int TAR_ESUCCESS = 0;
constexpr int TAR_EFAILURE = -1;
constexpr int TAR_EOPENFAIL = -2;
constexpr int TAR_EREADFAIL = -3;
constexpr int TAR_EWRITEFAIL = -4;
constexpr int TAR_ESEEKFAIL = -5;
constexpr int TAR_EBADCHKSUM = -6;
constexpr int TAR_ENULLRECORD = -7;
constexpr int TAR_ENOTFOUND = -8;

// Every operation returns one of the codes above; the first failure is passed back unchanged.
int tar_open(tar_t* tar, const char* path, const char* mode);
// Read-only archive over `size` bytes at `buffer`; reads never leave the buffer.
int tar_open_mem(tar_t* tar, const void* buffer, std::size_t size);
int tar_close(tar_t* tar);
int tar_seek(tar_t* tar, uint64_t position);
int tar_rewind(tar_t* tar);
int tar_read_header(tar_t* tar, tar_header_t* header);
int tar_next(tar_t* tar);
int tar_find(tar_t* tar, const char* name, tar_header_t* header);
int tar_read_data(tar_t* tar, void* buffer, std::size_t length);
int tar_write_header(tar_t* tar, const tar_header_t* header);
int tar_write_file_header(tar_t* tar, const char* name, uint32_t size);
int tar_write_dir_header(tar_t* tar, const char* name);
int tar_write_data(tar_t* tar, const void* data, std::size_t length);
int tar_finalize(tar_t* tar);
const char* tar_strerror(int code);

}  // namespace orvane
