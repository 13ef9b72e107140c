// find_program: beside the running program first, then PATH, else nothing.
#include "common/elaunch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// PATH belongs to the whole process, so each test saves it in SetUp and TearDown puts it back for
// the tests that follow.
class FindProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a buffer of its own that
    // can be changed.
    std::string tmpl = (fs::temp_directory_path() / "orvane-find-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    // With an error code a failed removal is ignored and does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
  std::string old_path_;
};

TEST_F(FindProgram, BesideTheProgramThenOnPathElseNothing) {
  const fs::path beside = fs::path(orvane::get_program_path()).parent_path() / "launch_stub";
  ASSERT_TRUE(fs::exists(beside));
  // The folder is still empty, so launch_stub can be found only beside the program.
  setenv("PATH", dir_.c_str(), 1);
  EXPECT_EQ(orvane::find_program("launch_stub"), beside.string());
  // Only on PATH: the PATH entry, and only when it can be run.
  const fs::path tool = dir_ / "orvane-find-tool";
  fs::copy_file(beside, tool);
  EXPECT_EQ(orvane::find_program("orvane-find-tool"), tool.string());
  fs::permissions(tool, fs::perms::owner_read);
  EXPECT_EQ(orvane::find_program("orvane-find-tool"), "");
  // PATH now holds an empty entry and a folder that does not exist, and neither may give a match.
  setenv("PATH", (std::string(":") + dir_.string() + "/none").c_str(), 1);
  EXPECT_EQ(orvane::find_program("orvane-find-tool"), "");
  EXPECT_EQ(orvane::find_program(""), "");
  EXPECT_EQ(orvane::find_program("../launch_stub"), "");
}

}  // namespace
