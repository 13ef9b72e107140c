#pragma once
// Files that programs save: written aside and put in place over the path only once every byte
// is out, so a failed save leaves the old file. The target stays as the user set it up: its mode
// is kept, a symlink is written through, a file the user may not write is refused and left alone.

#include <QFile>
#include <QString>

#include <memory>
#include <string_view>

#include "common/efile.h"

namespace orvane::shell {

class save_file {
 public:
  explicit save_file(const QString& path) : path_(path) {}
  ~save_file();
  save_file(const save_file&) = delete;
  save_file& operator=(const save_file&) = delete;
  // Readable and writable by its owner alone (keys, settings).
  bool open(bool owner_only = false);
  // False when the file took less than all of data.
  bool write(std::string_view data);
  bool write(const void* data, std::size_t size) {
    return write(std::string_view(static_cast<const char*>(data), size));
  }
  // Puts the file in place; false (and the old file kept) when any write failed.
  bool commit();
  // Drops what was written; the destructor does the same for a file left uncommitted.
  void cancel();
  // For writers that take a device (an image encoder); commit still checks what they wrote.
  // Unbuffered: through a buffer, a write that failed on a full disk would only show too late.
  QIODevice& device();

 private:
  QString path_;
  orvane::save_aside aside_;
  std::unique_ptr<QFile> device_;
};

enum class save_result { ok, open_failed, write_failed };

// Writes bytes as the whole new content of path.
save_result save_file_whole(const QString& path, std::string_view bytes, bool owner_only = false);

}  // namespace orvane::shell
