/*
 * Saves through save_aside, taking bytes directly or through a QIODevice opened on the same
 * descriptor; commit and cancel drop that device before they finish the file.
 */
#include "shell/save_file.h"

namespace orvane::shell {

save_file::~save_file() { cancel(); }

bool save_file::open(bool owner_only) {
  cancel();
  return aside_.open(QFile::encodeName(path_).toStdString(), owner_only);
}

bool save_file::write(std::string_view data) { return aside_.write(data); }

QIODevice& save_file::device() {
  if (!device_) {
    device_ = std::make_unique<QFile>();
    // DontCloseHandle leaves the descriptor to aside_, which commit still needs.
    if (aside_.is_open())
      device_->open(aside_.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
  }
  return *device_;
}

bool save_file::commit() {
  if (device_) {
    // Device writes bypass aside_.write, so their errors are reported before aside_.commit
    // decides.
    if (!device_->isOpen() || device_->error() != QFileDevice::NoError) aside_.fail();
    device_.reset();
  }
  return aside_.commit();
}

void save_file::cancel() {
  device_.reset();
  aside_.cancel();
}

save_result save_file_whole(const QString& path, std::string_view bytes, bool owner_only) {
  save_file f(path);
  if (!f.open(owner_only)) return save_result::open_failed;
  if (!f.write(bytes) || !f.commit()) return save_result::write_failed;
  return save_result::ok;
}

}  // namespace orvane::shell
