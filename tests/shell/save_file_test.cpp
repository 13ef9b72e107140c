// Saved files: whole or not at all. A file-size limit makes the disk "full" part way, the way a
// full disk fails a write, without root or a mount.
#include "shell/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "support/child_process.h"

using namespace orvane::shell;

namespace {

std::string read_all(const QString& path) {
  QFile f(path);
  // A distinct text keeps a missing file from comparing equal to an empty one.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// Opening for writing cuts the file to nothing first, and the data reaches the disk when f closes
// at the end. A failed assertion here leaves only this helper, not the calling test.
void put(const QString& path, const std::string& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

// Files larger than limit bytes cannot be written while it lives (EFBIG instead of a signal).
class size_limit {
 public:
  explicit size_limit(rlim_t limit) {
    // Comes before the limit is lowered: by default this signal ends the process, and ignored it
    // lets write return an error instead.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit l = old_;
    // Lowers only the soft limit, so the destructor can raise it again without special rights. It
    // counts for the whole process, so keep the scope short.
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
  // Built from dir_, so it must stay declared after it; members are initialised in order of
  // declaration.
  QString path_ = dir_.filePath(QStringLiteral("out.txt"));
  // Nothing but the target itself is left in the folder.
  QStringList names() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(SaveFile, WholeSaveReplacesTheOldContent) {
  // Longer than the new text on purpose: writing over it in place without truncating would leave
  // its tail behind.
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
  // 64 KiB against a limit of 4096 bytes, so the save has to fail part way.
  const std::string big(64 * 1024, 'x');
  {
    size_limit limit(4096);
    EXPECT_EQ(save_file_whole(path_, big), save_result::write_failed);
  }
  EXPECT_EQ(read_all(path_), "old");
  // The unfinished new content must be gone as well, not only kept out of the target.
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
    // The write stands left of && so that it runs for each chunk even after one has failed. Ten
    // chunks of 1000 bytes run well past 4096.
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
    // Leaves the scope without a commit, so the destructor has to discard what was written and
    // leave the target alone.
    save_file f(path_);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("half"));
  }
  EXPECT_EQ(read_all(path_), "old");
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

mode_t mode_of(const QString& path) {
  struct stat st{};
  // Masks with 07777, so set-id and sticky bits count too. A file that cannot be examined gives 0,
  // which matches none of the modes expected here.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(SaveFile, TargetStaysAsTheUserSetItUp) {
  put(path_, "old");
  ::chmod(QFile::encodeName(path_).constData(), 0664);
  const QString link = dir_.filePath(QStringLiteral("link.txt"));
  // The link's target is relative and resolves against the link's own folder, where out.txt lies.
  ASSERT_TRUE(QFile::link(QStringLiteral("out.txt"), link));
  // The save has to follow the link. Renaming a new file over the link's name would turn it into a
  // regular file and leave out.txt with the old text; the mode 0664 must survive too.
  EXPECT_EQ(save_file_whole(link, "through the link"), save_result::ok);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(read_all(path_), "through the link");
  EXPECT_EQ(mode_of(path_), 0664u);
}

// The folder is opened to everyone so that only the file's own mode can cause the refusal:
// replacing a file by rename needs write access to the folder, not to the file.
TEST_F(SaveFile, FileTheUserMayNotWriteIsRefusedAndLeftAlone) {
  ::chmod(QFile::encodeName(dir_.path()).constData(), 0777);
  put(path_, "old");
  ::chmod(QFile::encodeName(path_).constData(), 0444);
  const QByteArray target = QFile::encodeName(path_);
  // As root the mode bits would not count.
  const int rc = test_support::in_child([&] {
    // 90 reports that the user could not be switched, so the comparison below fails instead of
    // testing as root.
    if (!test_support::become_nobody()) return 90;
    return static_cast<int>(save_file_whole(QString::fromLocal8Bit(target), "new"));
  });
  EXPECT_EQ(rc, static_cast<int>(save_result::open_failed));
  EXPECT_EQ(read_all(path_), "old");
  EXPECT_EQ(mode_of(path_), 0444u);
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

TEST_F(SaveFile, DeviceWritersAreCheckedByTheCommit) {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::red);
  {
    save_file f(path_);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(img.save(&f.device(), "PNG"));
    ASSERT_TRUE(f.commit());
  }
  EXPECT_EQ(QImage(path_).pixel(1, 1), img.pixel(1, 1));
  put(path_, "old");
  {
    size_limit limit(16);
    save_file f(path_);
    ASSERT_TRUE(f.open());
    // The result is ignored on purpose: the commit alone must notice the failed write. A PNG's
    // signature and header chunk already take 33 bytes, more than the 16 allowed.
    img.save(&f.device(), "PNG");
    EXPECT_FALSE(f.commit());
  }
  EXPECT_EQ(read_all(path_), "old");
  EXPECT_EQ(names(), QStringList{QStringLiteral("out.txt")});
}

}  // namespace
