// Files the user picks for the transfer actions: odd files refused with their texts while the
// window goes on, saves that keep the target as the user set it up, names proposed from radio
// data. Refusals that root would pass are checked as nobody in a forked child.
#include <QApplication>
#include <QTableView>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "discovery_support.h"
#include "frm_main.h"
#include "shell/prompts.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "common/egzip.h"

using namespace disc_test;
namespace fs = std::filesystem;
using test_support::in_child;

namespace {

using scratch = test_support::scratch_dir;
using test_support::file_mode;
using test_support::file_text;

void put(const fs::path& p, const std::string& bytes, mode_t mode = 0644, uid_t owner = 0) {
  ASSERT_TRUE(test_support::put_file(p, bytes, mode, owner)) << p;
}

std::string gzip_of(const std::string& text) {
  std::vector<uint8_t> out;
  EXPECT_EQ(orvane::gzip_deflate(text.data(), text.size(), 6, out), orvane::gzip_deflate_result::ok);
  return std::string(out.begin(), out.end());
}

// The odd files, each named for a Talvren image so that Update takes it for the radio.
struct odd_file {
  const char* name;
  const char* put_archive;  // Put Config to a K63A radio
  const char* put_vexa;     // Put Config to a Vexa 900
  const char* update;
};

const odd_file kOddFiles[] = {
    {"fifo-talvren.img", "Put Config Error: failed to open file(2)", "Put Config Error: failed to open file(1)",
     "Update Error: failed to open file"},
    {"folder-talvren.img", "Put Config Error: failed to open file(2)", "Put Config Error: failed to open file(1)",
     "Update Error: failed to open file"},
    {"device-talvren.img", "Put Config Error: failed to open file(2)", "Put Config Error: failed to open file(1)",
     "Update Error: failed to open file"},
    {"empty-talvren.img", "Put Config Error: failed to open file(2)", "Put Config Error: failed to get file size",
     "Update Error: failed to get file size"},
    {"loop-talvren.img", "Put Config Error: failed to open file(2)", "Put Config Error: failed to open file(1)",
     "Update Error: failed to open file"},
    {"huge-talvren.img", "Put Config Error: allocate(2)", "Put Config Error: allocate(1)", "Update Error: allocate(1)"},
    {"unreadable-talvren.img", "Put Config Error: failed to open file(2)", "Put Config Error: failed to open file(1)",
     "Update Error: failed to open file"},
};

void make_odd_files(const scratch& s) {
  ASSERT_EQ(::mkfifo((s / "fifo-talvren.img").c_str(), 0666), 0);  // nobody ever writes to it
  fs::create_directory(s / "folder-talvren.img");
  fs::create_symlink("/dev/zero", s / "device-talvren.img");
  put(s / "empty-talvren.img", "");
  fs::create_symlink("loop-talvren.img", s / "loop-talvren.img");
  // Beyond the 32 bits of a transfer's size, and no disk taken.
  ASSERT_TRUE(test_support::sparse_file(s / "huge-talvren.img", (off_t{1} << 32) + 1));
  put(s / "unreadable-talvren.img", "secret", 0600);
}

}  // namespace

TEST(DiscoveryFiles, OddFilesAreRefusedWithTheirTexts) {
  const scratch s;
  make_odd_files(s);
  // As nobody, so that the unreadable file is unreadable; the child reports the first row that differs.
  const int rc = in_child([&] {
    if (!test_support::become_nobody()) return 90;
    int n = 1;
    for (const odd_file& f : kOddFiles) {
      const std::string path = (s / f.name).string();
      if (config_put_read(path, "k63a", true).error != f.put_archive) return n;
      if (config_put_read(path, "vexa900", true).error != f.put_vexa) return 20 + n;
      if (update_read(path).error != f.update) return 40 + n;
      ++n;
    }
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST(DiscoveryFiles, PutConfigAndUpdateReadOffTheWindowThread) {
  config_home home;
  const scratch s;
  make_odd_files(s);
  orvane::shell::set_prompt_handler([](const orvane::shell::prompt_request&) { return 1; });  // CLONE
  QString chosen;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return chosen; });
  frm_main w;
  packet_dispatch_to(w, raw_conn(0x025ea7000900), reinterpret_cast<const uint8_t*>(bc_answer({}).data()),
                     static_cast<uint32_t>(bc_answer({}).size()));
  ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 1; }));
  w.list->selectRow(0);
  for (const odd_file& f : kOddFiles) {
    // Root reads what nobody could: that row is the child's above.
    if (std::string_view(f.name).starts_with("unreadable")) continue;
    chosen = QString::fromStdString((s / f.name).string());
    for (const bool update : {false, true}) {
      w.status("waiting");
      if (update) w.radio_update(false);
      else w.config_put(false);
      // The action has returned: the file is read elsewhere, its outcome comes through the event
      // loop, which the window keeps running meanwhile.
      EXPECT_EQ(w.status_text(), "Status: waiting") << f.name;
      const std::string expected = std::string("Status: ") + (update ? f.update : f.put_archive);
      EXPECT_TRUE(wait_until([&] { return w.status_text() == expected; })) << f.name << ": " << w.status_text();
    }
  }
  EXPECT_EQ(w.config_put_list.size(), 0u);
  EXPECT_EQ(w.update_list.size(), 0u);
  // A file that is fine goes the same way and ends in a transfer.
  put(s / "radio-talvren.img", std::string(3000, 'i'));
  chosen = QString::fromStdString((s / "radio-talvren.img").string());
  w.radio_update(false);
  EXPECT_EQ(w.update_list.size(), 0u);
  EXPECT_TRUE(wait_until([&] { return w.update_list.size() == 1u; }));
  w.transfer_window->clear_all();
  orvane::shell::set_prompt_handler({});
  orvane::shell::set_file_handler({});
}

TEST(DiscoveryFiles, GetConfigKeepsTheTargetAsTheUserSetItUp) {
  const scratch s;
  const uid_t nobody = test_support::kNobody;
  const std::string gz = gzip_of("HOSTNAME='radio'\n");
  const std::string raw = "raw vexa body";
  for (const char* kind : {"archive", "vexa"}) {
    const bool vexa = std::string_view(kind) == "vexa";
    const fs::path locked = s.dir / (std::string(kind) + "-locked.cfg");
    const fs::path shared = s.dir / (std::string(kind) + "-shared.cfg");
    const fs::path real = s.dir / (std::string(kind) + "-real.cfg");
    const fs::path link = s.dir / (std::string(kind) + "-link.cfg");
    put(locked, "old", 0444, nobody);
    put(shared, "old", 0644, nobody);
    put(real, "old", 0640, nobody);
    fs::create_symlink(real.filename(), link);
    const std::string model = vexa ? "Vexa900" : "K63An";
    const std::string& body = vexa ? raw : gz;
    struct row {
      fs::path path;
      std::string status;
    };
    const row rows[] = {
        {locked, vexa ? "ERROR: failed to open file(1)" : "ERROR: failed to open file(2)"},
        {shared, "Get Config done."},
        {link, "Get Config done."},
    };
    const int rc = in_child([&] {
      if (!test_support::become_nobody()) return 90;
      int n = 1;
      for (const row& r : rows) {
        if (config_get_save(r.path.string(), model, "3.1.0", reinterpret_cast<const uint8_t*>(body.data()),
                            static_cast<uint32_t>(body.size())) != r.status)
          return n;
        ++n;
      }
      return 0;
    });
    EXPECT_EQ(rc, 0) << kind;
    EXPECT_EQ(file_text(locked), "old") << kind;
    EXPECT_EQ(file_mode(locked), 0444u) << kind;
    EXPECT_EQ(file_mode(shared), 0644u) << kind;
    EXPECT_TRUE(fs::is_symlink(link)) << kind;
    EXPECT_EQ(file_mode(real), 0640u) << kind;
    for (const fs::path& p : {shared, real}) {
      const std::string got = file_text(p);
      EXPECT_EQ(vexa ? got : got.substr(0, 5), vexa ? raw : "build") << p;
    }
  }
  // Nothing left beside the targets.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator()), 8);
}

TEST(DiscoveryFiles, ProposedNamesAreOneFileEachInTheFolderShown) {
  EXPECT_EQ(proposed_names("Z-", "N/A").config, "Z-N_A.cfg");
  EXPECT_EQ(proposed_names("Z-", "N/A").crashdump, "N_A.crashdump");
  // A model text can make the prefix itself a folder separator.
  EXPECT_EQ(proposed_names("/", "14000").config, "_14000.cfg");
  EXPECT_EQ(proposed_names(std::string("\n\0", 2), "1\x7f").config, "__1_.cfg");
  EXPECT_NE(proposed_names("D-", "N/A").config, proposed_names("Z-", "N/A").config);
}

TEST(DiscoveryFiles, BufferThatCannotBeHadIsAllocateOne) {
  if (!test_support::kAddressLimitWorks) GTEST_SKIP() << "sanitizers reserve the address space";
  const scratch s;
  ASSERT_TRUE(test_support::sparse_file(s / "big-talvren.img", off_t{1} << 30));
  const std::string path = (s / "big-talvren.img").string();
  const int rc = in_child([&] {
    if (!test_support::limit_address_space_growth(256u << 20)) return 90;
    if (update_read(path).error != "Update Error: allocate(1)") return 1;
    if (config_put_read(path, "vexa900", true).error != "Put Config Error: allocate(1)") return 2;
    if (config_put_read(path, "k63a", true).error != "Put Config Error: allocate(2)") return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}
