// Saved files: whole or not at all. A file-size limit makes the disk "full" part way, the way a
// full disk fails a write, without root or a mount.
#include "shell/save_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace orvane::shell;

namespace {

std::string read_all(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

void put(const QString& path, const std::string& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

// Files larger than limit bytes cannot be written while it lives (EFBIG instead of a signal).
class size_limit {
 public:
  explicit size_limit(rlim_t limit) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit l = old_;
    l.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~size_limit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

class SaveFile : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString path_ = dir_.filePath(QStringLiteral("out.txt"));
  // Nothing but the target itself is left in the folder.
  QStringList names() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(SaveFile, WholeSaveReplacesTheOldContent) {
  put(path_, "old content that is longer");
  EXPECT_EQ(save_file_whole(path_, "new"), save_result::ok);
  EXPECT_EQ(read_all(path_), "new");
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

TEST_F(SaveFile, EmptyContentMakesAnEmptyFile) {
  EXPECT_EQ(save_file_whole(path_, ""), save_result::ok);
  EXPECT_EQ(read_all(path_), "");
}

TEST_F(SaveFile, FolderThatDoesNotExistFailsToOpen) {
  EXPECT_EQ(save_file_whole(dir_.filePath(QStringLiteral("no/such/out.txt")), "x"), save_result::open_failed);
}

TEST_F(SaveFile, OwnerOnlyFileIsPrivate) {
  ASSERT_EQ(save_file_whole(path_, "key", true), save_result::ok);
  struct stat st{};
  ASSERT_EQ(::stat(path_.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SaveFile, FullDiskKeepsTheOldFileAndReportsFailure) {
  put(path_, "old");
  const std::string big(64 * 1024, 'x');
  {
    size_limit limit(4096);
    EXPECT_EQ(save_file_whole(path_, big), save_result::write_failed);
  }
  EXPECT_EQ(read_all(path_), "old");
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

TEST_F(SaveFile, StreamedWritesPastAFullDiskRefuseTheCommit) {
  put(path_, "old");
  const std::string chunk(1000, 'y');
  bool all_written = true;
  bool committed = true;
  {
    size_limit limit(4096);
    save_file f(path_);
    ASSERT_TRUE(f.open());
    for (int i = 0; i < 10; ++i) all_written = f.write(chunk) && all_written;
    committed = f.commit();
  }
  EXPECT_FALSE(all_written);
  EXPECT_FALSE(committed);
  EXPECT_EQ(read_all(path_), "old");
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

TEST_F(SaveFile, UncommittedFileIsDropped) {
  put(path_, "old");
  {
    save_file f(path_);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("half"));
  }
  EXPECT_EQ(read_all(path_), "old");
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

}  // namespace
