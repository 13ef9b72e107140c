#include "shell/save_file.h"

namespace orvane::shell {

bool save_file::open(bool owner_only) {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
  if (owner_only) file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return true;
}

bool save_file::write(std::string_view data) {
  if (data.empty()) return file_.error() == QFileDevice::NoError;
  const auto n = static_cast<qint64>(data.size());
  return file_.write(data.data(), n) == n;
}

bool save_file::commit() {
  // The save file remembers a failed write and then refuses to commit.
  return file_.isOpen() && file_.commit();
}

save_result save_file_whole(const QString& path, std::string_view bytes, bool owner_only) {
  save_file f(path);
  if (!f.open(owner_only)) return save_result::open_failed;
  if (!f.write(bytes) || !f.commit()) return save_result::write_failed;
  return save_result::ok;
}

}  // namespace orvane::shell
