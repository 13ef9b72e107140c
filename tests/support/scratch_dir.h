#pragma once
// A folder of files made for one test, removed with everything in it at the end. Open to every
// user, so that a child turned nobody can work in it too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

struct scratch_dir {
  std::filesystem::path dir;
  scratch_dir() {
    std::string t = (std::filesystem::temp_directory_path() / "orvane-files-XXXXXX").string();
    if (::mkdtemp(t.data()) != nullptr) dir = t;
    ::chmod(dir.c_str(), 0777);
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }
};

// False when the file could not be made as asked.
inline bool put_file(const std::filesystem::path& p, const std::string& bytes, mode_t mode = 0644, uid_t owner = 0) {
  std::ofstream(p, std::ios::binary) << bytes;
  return ::chmod(p.c_str(), mode) == 0 && ::chown(p.c_str(), owner, owner) == 0;
}

inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline mode_t file_mode(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file of that size holding no disk blocks.
inline bool sparse_file(const std::filesystem::path& p, off_t size) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::ftruncate(fd, size) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace test_support
