// The firmware update end to end: the window's job hands an image to the K41 simulator's
// bootloader (tests/sim/k41_handlers_fwup.py) over a veth pair.
#include "frm_main.h"
#include "k41_test_support.h"

#include "controls/estatusbar.h"
#include "sim/netns_harness.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvane::sim::peer_ns;
using orvane::sim::run_isolated;
using orvane::sim::simulator;

constexpr const char* kRadio = "10.42.0.2";


// mkdtemp writes the chosen name over the X characters in place. An empty string reports failure,
// which fw_lab::up turns into false.
std::string temp_dir() {
  std::string t = "/tmp/k41-fwup-XXXXXX";
  return ::mkdtemp(t.data()) ? t : std::string();
}

// Most significant byte first: 0x03171222 becomes 03 17 12 22. The caller must leave room for four
// bytes from at onwards.
void put_be32(std::vector<uint8_t>& v, std::size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

// An image with a 16-byte header (or the 24-byte one with the marker) and the data's CRC in it.
std::vector<uint8_t> make_image(std::size_t data_len, bool with_marker = false, uint32_t boot_flag = 0) {
  // Header words not written below stay zero. The short form has the checksum at 4 and the version
  // at 8; the long form has a 1 at 0, the checksum at 8, the version at 12 and the boot flag at
  // 20.
  const std::size_t header = with_marker ? 24 : 16;
  std::vector<uint8_t> img(header + data_len);
  for (std::size_t i = 0; i < data_len; ++i) img[header + i] = static_cast<uint8_t>(i * 31 + 7);
  // The checksum covers the data after the header, so the header fields can be filled in
  // afterwards without changing it.
  const uint32_t crc = static_cast<uint32_t>(::crc32(0, img.data() + header, static_cast<uInt>(data_len)));
  if (with_marker) {
    put_be32(img, 0, 1);
    put_be32(img, 8, crc);
    put_be32(img, 12, 0x2022);
    put_be32(img, 16, 0x03171222);
    put_be32(img, 20, boot_flag);
  } else {
    put_be32(img, 4, crc);
    // The version is stored as hex digits that read as a decimal number: 0x2022 and 0x03171222
    // together are 202203171222, as shown in the "Sending Update" status.
    put_be32(img, 8, 0x2022);
    put_be32(img, 12, 0x03171222);
  }
  return img;
}

std::string write_file(const std::string& dir, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/radio_k41nb.img";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the path is returned. Opening truncates, so a later call replaces a longer file left by an
  // earlier one.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}


// Holds the peer namespace, the simulator and the temporary folder of one test. up() must succeed
// first: it links the namespaces, then starts the simulator in the peer. Members are destroyed in
// reverse order, so the simulator goes before its namespace.
struct fw_lab {
  peer_ns peer;
  simulator sim;
  std::string dir = temp_dir();
  bool up(const std::string& faults, int reboot_ms = 150) {
    if (!peer.ok() || dir.empty()) return false;
    if (!orvane::sim::add_veth(peer, orvane::sim::unique_name("k41f"), "02:00:00:42:00:01", "k41g", "02:00:00:42:00:02", "10.42.0.1/24",
                               std::string(kRadio) + "/24"))
      return false;
    // reboot_ms is how long the simulated radio stays away after an install; flash_out names the
    // file that flash() reads back.
    const std::string json = std::string("{\"address\": \"") + kRadio +
                             "\", \"keys\": [[\"model\", \"1\", \"\"], [\"version\", \"202203171222\", \"\"]], "
                             "\"reboot_ms\": " + std::to_string(reboot_ms) + ", \"flash_out\": \"" + dir +
                             "/flash.bin\", \"faults\": " + faults + "}";
    std::string error;
    if (!sim.start(&peer, json, &error, std::chrono::milliseconds(10000), "k41sim.py")) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }
  std::vector<uint8_t> flash() const {
    std::ifstream in(dir + "/flash.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
};

// A window with shortened waits and a record of its status texts, by which the tests judge the
// job. It holds widgets, so a k41_qt_app must exist before it. The status handler keeps the this
// pointer, so the object must not be moved.
struct fw_tool {
  frm_main w;
  std::vector<std::string> statuses;
  fw_tool() {
    w.timing.firmware_try_us = 300'000;
    w.timing.firmware_pause_us = 300'000;
    w.timing.readback_timeout_us = 1'000'000;
    w.edit_ip->setText(QString::fromLatin1(kRadio));
    w.WhenStatus = [this](const std::string& s) { statuses.push_back(s); };
  }
  // True means the job was started, not that the update succeeded; the outcome is the last status
  // after wait_job(). The path is set first because the job reads the image from it.
  bool update(const std::string& path) {
    w.update_image_path = path;
    return w.udp_run(UDP_JOB_UPDATE_FIRMWARE_START, true, 5, w.timing.caller_timeout_us);
  }
  // The job's end alone is not enough: the route field must also be enabled again, so the next
  // step finds the window usable.
  bool wait_job(int ms = 30000) {
    return QTest::qWaitFor([this] { return w.job_finished() && w.edit_route->isEnabled(); }, ms);
  }
  bool saw(const std::string& s) const { return std::find(statuses.begin(), statuses.end(), s) != statuses.end(); }
  std::string last() const { return statuses.empty() ? std::string() : statuses.back(); }
};

TEST(K41Firmware, FullUpdateStoresTheImageAndReadsBack) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    fw_lab lab;
    ASSERT_TRUE(lab.up("{}"));
    k41_qt_app qt;
    k41_prompt_capture cap;
    fw_tool t;
    const std::vector<uint8_t> img = make_image(1024);
    ASSERT_TRUE(t.update(write_file(lab.dir, img)));
    ASSERT_TRUE(t.wait_job());
    EXPECT_TRUE(t.saw("Sending Update: 202203171222"));
    EXPECT_TRUE(t.saw("Update: Got Version"));
    // 1024 bytes go out in two blocks, so the progress shows 50.00 after the first.
    EXPECT_TRUE(t.saw("Update: 50.00"));
    EXPECT_TRUE(t.saw("Update: 100.00"));
    EXPECT_TRUE(t.saw("Update: Radio Got Update"));
    EXPECT_TRUE(t.saw("Update: Radio Rebooting waiting 20 seconds"));
    EXPECT_EQ(t.last(), "Read Config is done.");
    EXPECT_EQ(lab.flash(), std::vector<uint8_t>(img.begin() + 16, img.end()));
    const std::vector<std::string> cmds = k41_log_commands(lab.sim.stop());
    std::string all;
    for (const std::string& c : cmds) all += c.substr(0, 12) + "|";
    // The version request, three erases, two blocks, the checksum, the install and two read-back
    // requests make ten. The size is asserted before the indexing, with the shortened commands as
    // failure text.
    ASSERT_EQ(cmds.size(), 10u) << all;
    EXPECT_EQ(cmds[0], "version");
    EXPECT_EQ(cmds[1], "erase_ext_flash");
    EXPECT_EQ(cmds[3], "erase_ext_flash");
    EXPECT_EQ(cmds[4].rfind("wsec", 0), 0u) << all;
    EXPECT_EQ(cmds[5].rfind("wsec", 0), 0u) << all;
    EXPECT_EQ(cmds[6], "get_ext_flash_crc");
    EXPECT_EQ(cmds[7].rfind("bootload ", 0), 0u);
    EXPECT_EQ(cmds[8], "ext_rt_app_r0064");
    EXPECT_EQ(cmds[9], "helpd all");
  });
}

TEST(K41Firmware, FailureRowsEndAsStated) {
  ORVANE_REQUIRE_NETNS();
  struct row {
    const char* name;
    const char* faults;
    const char* want;
    std::size_t version_requests;  // 0: not checked
  };
  // A checksum sent in upper case counts as a mismatch, so the comparison is case-sensitive. For
  // the silent radio, six version requests fit one send and five resends.
  const row rows[] = {
      {"upper-case checksum", R"({"crc_upper": true})", "ERROR: Radio Failed Update(1)", 0},
      {"install error", R"({"bootload_error": true})", "ERROR: Radio Failed Update(2)", 0},
      {"silent radio", R"({"silent": ["*"]})", "ERROR: Failed packet send timed out", 6},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_isolated([&r] {
      fw_lab lab;
      ASSERT_TRUE(lab.up(r.faults));
      k41_qt_app qt;
      fw_tool t;
      ASSERT_TRUE(t.update(write_file(lab.dir, make_image(704))));
      ASSERT_TRUE(t.wait_job());
      EXPECT_EQ(t.last(), r.want);
      EXPECT_FALSE(t.saw("Action Canceled."));
      const std::vector<std::string> cmds = k41_log_commands(lab.sim.stop());
      if (r.version_requests) {
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "version"), static_cast<long>(r.version_requests));
      }
    });
  }
}

TEST(K41Firmware, RepeatedVersionDuringTheEraseWritesNoBlock) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    fw_lab lab;
    // The second version answer arrives while the erase is under way. If it were taken for the
    // erase's answer, blocks would go out before the flash is erased.
    ASSERT_TRUE(lab.up(R"({"version_twice": true})"));
    k41_qt_app qt;
    k41_prompt_capture cap;
    fw_tool t;
    const std::vector<uint8_t> img = make_image(1504);
    ASSERT_TRUE(t.update(write_file(lab.dir, img)));
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.last(), "Read Config is done.");
    EXPECT_EQ(lab.flash(), std::vector<uint8_t>(img.begin() + 16, img.end()));
    const std::vector<std::string> cmds = k41_log_commands(lab.sim.stop());
    // Every block follows the third erase.
    std::size_t last_erase = 0, first_block = cmds.size();
    // With no block at all, first_block would stay at cmds.size() and pass the check; the
    // comparison of the flash above rules that case out.
    for (std::size_t i = 0; i < cmds.size(); ++i) {
      if (cmds[i] == "erase_ext_flash") last_erase = i;
      if (cmds[i].rfind("wsec", 0) == 0 && first_block == cmds.size()) first_block = i;
    }
    EXPECT_GT(first_block, last_erase);
  });
}

TEST(K41Firmware, RefusedImagesSendNothing) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    fw_lab lab;
    ASSERT_TRUE(lab.up("{}"));
    k41_qt_app qt;
    fw_tool t;
    struct row {
      std::vector<uint8_t> image;
      int64_t fw;
      const char* want;
      uint64_t size = 0;  // the file made this long (sparse: no disk space used) after the image
    };
    // 4 GiB or more is refused, also where the size modulo 4 GiB would make a valid image of
    // the file's first bytes.
    const std::vector<uint8_t> good = make_image(1024);
    // The leading 1 selects the 24-byte header, of which just 10 bytes are there.
    std::vector<uint8_t> marker_short(10, 0);
    marker_short[3] = 1;
    // The first image is refused for the radio's version, 202201071035, one below the lowest
    // accepted; the others fail on their length.
    const row rows[] = {
        {make_image(1001, true, 1), 202201071035, "ERROR: Bootloader updating only support on version 202201071036 and newer"},
        {marker_short, 202203171222, "ERROR: Update image is shorter than its header"},
        {std::vector<uint8_t>(3, 9), 202203171222, "ERROR: Update image is shorter than its header"},
        {std::vector<uint8_t>(16, 9), 202203171222, "ERROR: Update image holds no data after its header"},
        {{}, 202203171222, "ERROR: Configuration file size is 0 (1)"},
        {good, 202203171222, "ERROR: Failed reading configuration file (1)", uint64_t{1} << 32},
        {good, 202203171222, "ERROR: Failed reading configuration file (1)", (uint64_t{1} << 32) + good.size()},
    };
    for (const row& r : rows) {
      t.w.fw_version = r.fw;
      const std::string path = write_file(lab.dir, r.image);
      if (r.size) {
        // Extends the file with a hole. 2^32 + 1040 cut to 32 bits is 1040, exactly the length of
        // the good image, so a 32-bit size would let it through.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(r.size)), 0);
      }
      ASSERT_TRUE(t.update(path));
      ASSERT_TRUE(t.wait_job());
      EXPECT_EQ(t.last(), r.want);
    }
    ::unlink((lab.dir + "/radio_k41nb.img").c_str());
    t.w.update_image_path = lab.dir + "/missing.img";
    ASSERT_TRUE(t.w.udp_run(UDP_JOB_UPDATE_FIRMWARE_START, true, 5, 1'000'000));
    ASSERT_TRUE(t.wait_job());
    EXPECT_EQ(t.last(), "ERROR: Failed to open configuration file (2)");
    EXPECT_TRUE(k41_log_commands(lab.sim.stop()).empty());
  });
}

TEST(K41Firmware, RemoteFormAndSilenceAfterTheRebootWaitsForCancel) {
  ORVANE_REQUIRE_NETNS();
  run_isolated([] {
    fw_lab lab;
    // The radio stays away for 60 s, longer than the waits here need, so the read-back gets no
    // answer.
    ASSERT_TRUE(lab.up("{}", 60000));
    k41_qt_app qt;
    fw_tool t;
    t.w.opt_remote->WhenAction();
    t.w.edit_route->setText(QStringLiteral("1,2,3,4"));
    ASSERT_TRUE(t.update(write_file(lab.dir, make_image(608))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.saw("Update: Radio Rebooting waiting 20 seconds"); }, 20000));
    // Through a remote route the read-back retries at the job's 15 s; Cancel ends it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.saw("Step 1 of 2: Read Route Table"); }, 10000));
    QTest::qWait(1500);
    EXPECT_FALSE(t.w.job_finished());
    QTest::mouseClick(t.w.btn_cancel, Qt::LeftButton);
    // 5 s is less than the 15 s retry, so passing shows that Cancel does not wait the retry out.
    ASSERT_TRUE(t.wait_job(5000));
    EXPECT_EQ(t.last(), "Action Canceled.");
    std::vector<std::string> forms;
    const std::vector<std::string> cmds = k41_log_commands(lab.sim.stop(), &forms);
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0], "version");
    EXPECT_EQ(forms[0], "remote 1,2,3,4");
  });
}

// A radio that takes long to come back from the install (here ten times the pause) is read back
// once it answers; one that never does ends the job with the read's message.
TEST(K41Firmware, ReadBackAfterTheInstallWaitsOutASlowReboot) {
  ORVANE_REQUIRE_NETNS();
  struct row {
    const char* name;
    int reboot_ms;
    int64_t bound_us;
    const char* want;
  };
  const row rows[] = {
      {"slow reboot", 3000, 60'000'000, "Read Config is done."},
      {"radio never back", 600000, 1'500'000, "ERROR: Failed to Read Config(1)."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    run_isolated([&r] {
      fw_lab lab;
      ASSERT_TRUE(lab.up("{}", r.reboot_ms));
      k41_qt_app qt;
      k41_prompt_capture cap;
      fw_tool t;
      t.w.timing.readback_timeout_us = 250'000;
      t.w.timing.firmware_readback_us = r.bound_us;
      ASSERT_TRUE(t.update(write_file(lab.dir, make_image(512))));
      // Twice the longest read-back bound of 60 s and below the 150 s granted to the isolated run,
      // so a job that hangs is reported here first.
      ASSERT_TRUE(t.wait_job(120000));
      EXPECT_EQ(t.last(), r.want);
      EXPECT_TRUE(t.saw("Update: Radio Rebooting waiting 20 seconds"));
      // The retry count is the bound divided by the 250 ms time-out, rounded up: 60 s gives 240
      // and 1.5 s gives 6.
      const int limit = static_cast<int>((r.bound_us + 249'999) / 250'000);
      EXPECT_TRUE(t.saw("Retry(1 of " + std::to_string(limit) + " wait 0): Step 1 of 2: Read Route Table"));
      const std::vector<std::string> cmds = k41_log_commands(lab.sim.stop());
      // helpd all follows an answered first step, so it is logged once after the 3000 ms reboot
      // and not at all for the radio that stays away.
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "helpd all"), r.reboot_ms < 10000 ? 1 : 0);
    }, std::chrono::seconds(150));
  }
}

TEST(K41Firmware, CancelAndClosingMidTransferJoinTheSender) {
  ORVANE_REQUIRE_NETNS();
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    run_isolated([variant] {
      fw_lab lab;
      ASSERT_TRUE(lab.up(R"({"silent": ["get_ext_flash_crc"]})"));
      k41_qt_app qt;
      // On the heap, so that variant 1 can destroy the window while the simulator and the
      // application still exist.
      auto t = std::make_unique<fw_tool>();
      // At 5 s a try, the sender is still waiting for the unanswered checksum when the cancel or
      // the destruction reaches it.
      t->w.timing.firmware_try_us = 5'000'000;
      ASSERT_TRUE(t->update(write_file(lab.dir, make_image(2000))));
      ASSERT_TRUE(QTest::qWaitFor([&] { return t->saw("Update: 100.00"); }, 20000));
      QTest::qWait(100);
      if (variant == 0) {
        t->w.cancel_action();
        ASSERT_TRUE(t->wait_job(5000));
        EXPECT_EQ(t->last(), "Action Canceled.");
      } else {
        t.reset();  // the window goes while the sender waits for the checksum
      }
    });
  }
}

}  // namespace
