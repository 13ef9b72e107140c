#include "common/efile.h"

#include "common/etar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <random>

namespace orvane {

namespace {

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It is cleared again
// once the file is known to be a regular file, where it changes nothing anyway.
int open_regular(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // The name may have been swapped between the two looks.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// path with each symlink leading to it followed; false for a loop or an unreadable link.
bool resolve_links(const std::string& path, std::string& out) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = at;
      return true;
    }
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    at = link.front() == '/' ? link : folder_of(at) + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

unique_file open_picked_file(const std::string& path) {
  const int fd = open_regular(path);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return unique_file(f);
}

picked_file_t read_picked_file(const std::string& path, uint64_t max_size, std::size_t zeros) {
  picked_file_t out;
  const int fd = open_regular(path);
  if (fd < 0) return out;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return out;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size == 0 || size > max_size || size > SIZE_MAX - zeros) {
    ::close(fd);
    out.status = size == 0 ? picked_read::empty : picked_read::too_large;
    return out;
  }
  try {
    out.data.assign(static_cast<std::size_t>(size) + zeros, 0);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    out.status = picked_read::no_memory;
    return out;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, out.data.data() + got, static_cast<std::size_t>(size) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < size) {
    std::vector<uint8_t>().swap(out.data);
    out.status = picked_read::read_failed;
    return out;
  }
  out.status = picked_read::ok;
  return out;
}

std::string file_name_from(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) c = '_';
  }
  return name;
}

bool save_aside::open(const std::string& path, bool owner_only) {
  cancel();
  failed_ = false;
  if (path.empty() || !resolve_links(path, target_)) return false;
  struct stat st{};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  // A rename over a device, FIFO or folder would replace it rather than write into it; a file
  // the user may not write is left as it is even where the folder would allow the rename.
  if (exists && (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0))
    return false;
  std::random_device seed;
  std::mt19937 rng(seed());
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int tries = 0; tries < 100 && fd_ < 0; ++tries) {
    std::string name = target_ + ".";
    for (int i = 0; i < 6; ++i) name += letters[rng() % (sizeof letters - 1)];
    // A new file gets the usual mode less the umask, as a plain create would.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, owner_only ? 0600 : 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(name);
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (fd_ < 0) return false;
  if (exists) {
    // The owner and group where allowed (a non-root user can only pick one of their groups).
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd_, st.st_uid, st.st_gid) != 0)
      (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    if (!owner_only && ::fchmod(fd_, st.st_mode & 07777) != 0) {
      cancel();
      return false;
    }
  }
  return true;
}

bool save_aside::write(const void* data, std::size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return !failed_;
}

bool save_aside::commit() {
  if (fd_ < 0) return false;
  bool ok = !failed_ && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void save_aside::cancel() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
}

int save_config_archive(const std::string& path, std::string_view build, const void* config, std::size_t size) {
  save_aside aside;
  if (!aside.open(path)) return 6;
  tar_t tar{};
  if (tar_open(&tar, aside.temp_path().c_str(), "w") != TAR_ESUCCESS) return 6;
  int failed = 0;
  if (tar_write_file_header(&tar, "build", static_cast<uint32_t>(build.size())) != 0) failed = 1;
  else if (tar_write_data(&tar, build.data(), build.size()) != 0) failed = 2;
  else if (tar_write_file_header(&tar, "config", static_cast<uint32_t>(size)) != 0) failed = 3;
  else if (tar_write_data(&tar, config, size) != 0) failed = 4;
  const int closed = tar_close(&tar);
  if (failed) return failed;
  if (closed != TAR_ESUCCESS || !aside.commit()) return 5;
  return 0;
}

}  // namespace orvane
