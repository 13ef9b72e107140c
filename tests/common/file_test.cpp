// Files the user picks: reading only regular files without waiting on them, and saves that keep
// the target as the user set it up. Refusals that root would pass are checked as nobody in a
// forked child.
#include "common/efile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using orvane::picked_read;
using test_support::in_child;

namespace {

// A temporary folder that can also count unexpected entries, which is how the save tests show that
// nothing is left beside the target.
struct scratch : test_support::scratch_dir {
  // Everything in the folder but the names given.
  std::size_t others(std::initializer_list<const char*> known) const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      bool listed = false;
      for (const char* k : known) listed = listed || e.path().filename() == k;
      n += listed ? 0 : 1;
    }
    return n;
  }
};

// A failed assertion here returns from this helper only; the calling test is marked as failed but
// goes on.
void put(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
  ASSERT_TRUE(test_support::put_file(p, bytes, mode)) << p;
}

using test_support::file_mode;
using test_support::file_text;

// Stops at the first step that fails, and the object then goes out of scope without a commit.
bool save(const fs::path& p, const std::string& bytes, bool owner_only = false) {
  orvane::save_aside s;
  return s.open(p.string(), owner_only) && s.write(bytes) && s.commit();
}

}  // namespace

TEST(PickedFile, OddFilesAreRefusedWithoutWaiting) {
  const scratch s;
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0666), 0);  // nobody ever writes to it
  fs::create_directory(s / "folder");
  put(s / "empty", "");
  // Each link names the other, so following either one never arrives at a file.
  fs::create_symlink("loop2", s / "loop1");
  fs::create_symlink("loop1", s / "loop2");
  // Far beyond any transfer, and no disk taken.
  ASSERT_TRUE(test_support::sparse_file(s / "sparse", (off_t{1} << 32) + 1));
  put(s / "ok", "abc");
  struct row {
    fs::path path;
    picked_read status;
  };
  const row rows[] = {
      {s / "fifo", picked_read::open_failed},    {s / "folder", picked_read::open_failed},
      {"/dev/zero", picked_read::open_failed},   {s / "empty", picked_read::empty},
      {s / "loop1", picked_read::open_failed},   {s / "missing", picked_read::open_failed},
      {s / "sparse", picked_read::too_large},    {s / "ok", picked_read::ok},
  };
  for (const row& r : rows) {
    // The limit is 4294967295 bytes and the sparse file has 4294967297, so it is two bytes too
    // long.
    const orvane::picked_file_t got = orvane::read_picked_file(r.path.string(), UINT32_MAX);
    EXPECT_EQ(got.status, r.status) << r.path;
    // Opening does not judge the size: the empty and the oversized file still open, although
    // reading them is refused.
    EXPECT_EQ(orvane::open_picked_file(r.path.string()) != nullptr,
              r.status != picked_read::open_failed)
        << r.path;
  }
  // A file exactly as long as the limit is accepted. The last argument asks for one extra zero
  // byte after the data, which does not count towards the limit of 3.
  const orvane::picked_file_t ok = orvane::read_picked_file((s / "ok").string(), 3, 1);
  EXPECT_EQ(ok.data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(orvane::read_picked_file((s / "ok").string(), 2).status, picked_read::too_large);
}

TEST(PickedFile, UnreadableFileIsRefusedForAnOrdinaryUser) {
  const scratch s;
  put(s / "secret", "abc", 0600);
  // The child's return value tells the cases apart: 0 is the expected refusal, 1 a wrong answer,
  // and 90 means the change of user failed, so nothing was tested.
  EXPECT_EQ(in_child([&] {
              if (!test_support::become_nobody()) return 90;
              const auto got = orvane::read_picked_file((s / "secret").string(), UINT32_MAX);
              return got.status == picked_read::open_failed && !orvane::open_picked_file((s / "secret").string()) ? 0 : 1;
            }),
            0);
}

TEST(PickedFile, BufferThatCannotBeHadIsNoMemory) {
  if (!test_support::kAddressLimitWorks) GTEST_SKIP() << "sanitizers reserve the address space";
  const scratch s;
  // 1 GiB is below the read limit, so the size is not the reason for refusal. The child may grow
  // by 256 MiB only, so the buffer cannot be allocated. Setting that limit in a child leaves the
  // test process as it was.
  ASSERT_TRUE(test_support::sparse_file(s / "big", off_t{1} << 30));
  EXPECT_EQ(in_child([&] {
              if (!test_support::limit_address_space_growth(256u << 20)) return 90;
              return orvane::read_picked_file((s / "big").string(), UINT32_MAX).status == picked_read::no_memory ? 0 : 1;
            }),
            0);
}

TEST(PickedFile, ProposedNamesHoldNoFolderOrControlCharacter) {
  // A slash becomes an underscore, so the proposed name stays a single path component.
  EXPECT_EQ(orvane::file_name_from("Z-N/A.cfg"), "Z-N_A.cfg");
  EXPECT_EQ(orvane::file_name_from("/123.cfg"), "_123.cfg");
  // The length is given because the text contains a zero byte, which would otherwise end it after
  // the first letter. Each of the four control characters becomes one underscore.
  EXPECT_EQ(orvane::file_name_from(std::string("a\0b\n\x7f\x1f", 6)), "a_b___");
  // Bytes above 0x7F are not control characters, so UTF-8 letters come through unchanged.
  EXPECT_EQ(orvane::file_name_from("Ünïcode-9.cfg"), "Ünïcode-9.cfg");
}

TEST(SaveAside, ExistingModeIsKeptAndANewFileFollowsTheUmask) {
  const scratch s;
  put(s / "shared.cfg", "old", 0640);
  ASSERT_TRUE(save(s / "shared.cfg", "new"));
  EXPECT_EQ(file_text(s / "shared.cfg"), "new");
  EXPECT_EQ(file_mode(s / "shared.cfg"), 0640u);
  // Fixes the mask so that the expected 0644, which is 0666 without the bits of 022, does not
  // depend on who runs the test. The old mask is put back right after the save.
  const mode_t old_mask = ::umask(022);
  EXPECT_TRUE(save(s / "fresh.cfg", "x"));
  ::umask(old_mask);
  EXPECT_EQ(file_mode(s / "fresh.cfg"), 0644u);
  // Saved by root over an ordinary user's file, it stays theirs.
  ASSERT_TRUE(test_support::put_file(s / "theirs.cfg", "old", 0664, test_support::kNobody));
  ASSERT_TRUE(save(s / "theirs.cfg", "new"));
  struct stat st{};
  ASSERT_EQ(::stat((s / "theirs.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, test_support::kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  // Keys and settings stay private, whatever the old file allowed.
  ASSERT_TRUE(save(s / "shared.cfg", "key", true));
  EXPECT_EQ(file_mode(s / "shared.cfg"), 0600u);
  // Whatever the saves needed on the way must be gone, leaving the three targets.
  EXPECT_EQ(s.others({"shared.cfg", "fresh.cfg", "theirs.cfg"}), 0u);
}

TEST(SaveAside, SymlinksAreWrittenThrough) {
  const scratch s;
  fs::create_directory(s / "real");
  put(s / "real" / "radio.cfg", "old", 0644);
  // A relative link to a relative link, in another folder.
  fs::create_symlink("real/radio.cfg", s / "hop");
  fs::create_symlink("hop", s / "chosen.cfg");
  // Uses the object directly, not save(), because the resolved target has to be read between open
  // and commit.
  orvane::save_aside a;
  ASSERT_TRUE(a.open((s / "chosen.cfg").string()));
  // chosen.cfg leads to hop, and hop to real/radio.cfg; the target is the file at the end of the
  // chain.
  EXPECT_EQ(a.target(), (s / "real" / "radio.cfg").string());
  ASSERT_TRUE(a.write("new"));
  ASSERT_TRUE(a.commit());
  // Replacing the link itself would also look like a successful save, but would leave radio.cfg
  // with its old text.
  EXPECT_TRUE(fs::is_symlink(s / "chosen.cfg"));
  EXPECT_TRUE(fs::is_symlink(s / "hop"));
  EXPECT_EQ(file_text(s / "real" / "radio.cfg"), "new");
  // A link to nothing yet creates the file it names.
  fs::create_symlink("made.cfg", s / "dangling");
  ASSERT_TRUE(save(s / "dangling", "made"));
  EXPECT_TRUE(fs::is_symlink(s / "dangling"));
  EXPECT_EQ(file_text(s / "made.cfg"), "made");
}

TEST(SaveAside, TargetsThatCannotTakeASaveAreLeftAlone) {
  const scratch s;
  fs::create_directory(s / "folder");
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0666), 0);
  fs::create_symlink("loop2", s / "loop1");
  fs::create_symlink("loop1", s / "loop2");
  // The last path lies in a folder that does not exist. The count below leaves out the name no, so
  // it also shows that the folder was not created.
  for (const fs::path& p : {s / "folder", s / "fifo", s / "loop1", s / "no" / "such.cfg"}) EXPECT_FALSE(save(p, "x")) << p;
  EXPECT_TRUE(fs::is_directory(s / "folder"));
  EXPECT_TRUE(fs::is_fifo(s / "fifo"));
  EXPECT_EQ(s.others({"folder", "fifo", "loop1", "loop2"}), 0u);
  // Root would pass the mode bits: the refusal is an ordinary user's.
  put(s / "locked.cfg", "old", 0444);
  put(s / "theirs.cfg", "old", 0644);
  // The two refusals return different numbers, so a failure tells which file was overwritten.
  EXPECT_EQ(in_child([&] {
              if (!test_support::become_nobody()) return 90;
              if (save(s / "locked.cfg", "new")) return 1;
              if (save(s / "theirs.cfg", "new")) return 2;
              return 0;
            }),
            0);
  // The child works in the same folder, so the parent can read here what it left behind.
  EXPECT_EQ(file_text(s / "locked.cfg"), "old");
  EXPECT_EQ(file_mode(s / "locked.cfg"), 0444u);
  EXPECT_EQ(file_text(s / "theirs.cfg"), "old");
  EXPECT_EQ(s.others({"folder", "fifo", "loop1", "loop2", "locked.cfg", "theirs.cfg"}), 0u);
}

TEST(SaveAside, FailedOrDroppedSaveKeepsTheOldFile) {
  const scratch s;
  put(s / "a.cfg", "old");
  {
    // Leaves the scope without a commit, so the destructor has to discard the half-written data.
    orvane::save_aside a;
    ASSERT_TRUE(a.open((s / "a.cfg").string()));
    ASSERT_TRUE(a.write("half"));
  }
  {
    orvane::save_aside a;
    ASSERT_TRUE(a.open((s / "a.cfg").string()));
    ASSERT_TRUE(a.write("all"));
    // The data was written in full, yet after fail() the commit must refuse.
    a.fail();
    EXPECT_FALSE(a.commit());
  }
  // Checked after both objects are destroyed, since their clean-up belongs to what is tested.
  EXPECT_EQ(file_text(s / "a.cfg"), "old");
  EXPECT_EQ(s.others({"a.cfg"}), 0u);
}
