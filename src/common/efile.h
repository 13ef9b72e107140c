#pragma once
// Files the user names in a dialog. Reading: only a regular file, opened without waiting on it
// (a FIFO nobody writes to would hold the caller for ever). Saving: written whole beside the real
// target and renamed over it, so a failed save keeps the old file; the target stays as the user
// set it up (its mode, a symlink leading to it, and a refusal when the user may not write it).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// The picked file opened for reading ("rb", close-on-exec), or none when it cannot be opened or
// is no regular file (a folder, a FIFO, a device).
unique_file open_picked_file(const std::string& path);

enum class picked_read { ok, open_failed, empty, too_large, no_memory, read_failed };

struct picked_file_t {
  picked_read status = picked_read::open_failed;
  std::vector<uint8_t> data;
};

// The whole picked file, followed by `zeros` zero bytes. Files above max_size bytes are refused
// before anything is read or allocated.
picked_file_t read_picked_file(const std::string& path, uint64_t max_size, std::size_t zeros = 0);

// A proposed file name made of text a radio sent: '/', NUL and control characters become '_'.
std::string file_name_from(std::string_view text);

// A save written beside its target, put in place by commit.
class save_aside {
 public:
  save_aside() = default;
  ~save_aside() { cancel(); }
  save_aside(const save_aside&) = delete;
  save_aside& operator=(const save_aside&) = delete;

  // False when the target cannot be written: a folder or other non-regular file, a file the user
  // may not write, a symlink loop, or no temporary file beside it. owner_only: readable and
  // writable by its owner alone, whatever the old file allowed.
  bool open(const std::string& path, bool owner_only = false);
  bool is_open() const { return fd_ >= 0; }
  // The temporary file, for writers that take a path or a descriptor of their own.
  const std::string& temp_path() const { return temp_; }
  int fd() const { return fd_; }
  // False when the file took less than all of data; a failure is remembered until commit.
  bool write(const void* data, std::size_t size);
  bool write(std::string_view data) { return write(data.data(), data.size()); }
  // Marks the save failed (a writer of its own could not write everything).
  void fail() { failed_ = true; }
  // Puts the file in place; false (the old file kept, the temporary gone) when any write failed.
  bool commit();
  // Drops what was written.
  void cancel();
  // Where the save goes: path with every symlink leading to it followed.
  const std::string& target() const { return target_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string temp_;
  std::string target_;
};

// A configuration archive of the two members "build" and "config", written aside and put in place
// only when every write and the close succeeded. 0; 1 to 4 the member header or data that failed
// (build header, build data, config header, config data); 5 the close or the rename; 6 the target
// or the temporary file cannot be opened.
int save_config_archive(const std::string& path, std::string_view build, const void* config, std::size_t size);

}  // namespace orvane
