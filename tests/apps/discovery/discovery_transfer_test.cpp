// The Transfer Manager, the tracked lists and the file formats of the transfer actions, without a
// network: archives checked against GNU tar, gzip and Python's tarfile.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "radio/firmware_image.h"
#include "common/etar.h"
#include "controls/earrayctrl.h"
#include "controls/eprogress.h"
#include "discovery_support.h"
#include "frm_main.h"
#include "shell/prompts.h"
#include "sim/netns_harness.h"

using namespace disc_test;
using orvane::conninfo_t;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, so a comparison with the expected content fails without
// a separate check that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream is a temporary that closes at the end of the statement, so
// a shell command run next sees all the bytes.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string gzip_of(const std::string& text) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::string out(libdeflate_gzip_compress_bound(c, text.size()), '\0');
  // The arguments are evaluated before the resize, so the compressor gets the whole worst-case
  // buffer, and the string is then cut to the bytes written.
  out.resize(libdeflate_gzip_compress(c, text.data(), text.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

std::string gunzip(const std::string& gz) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Room for 1 MiB, far more than the test texts need. A larger result or damaged data ends as an
  // empty string.
  std::string out(1 << 20, '\0');
  size_t n = 0;
  const auto r = libdeflate_gzip_decompress(d, gz.data(), gz.size(), out.data(), out.size(), &n);
  libdeflate_free_decompressor(d);
  out.resize(r == LIBDEFLATE_SUCCESS ? n : 0);
  return out;
}

// Gives the command's exit status, or -1 if it was ended by a signal or std::system itself failed,
// so 0 stands only for a command that ran and succeeded.
int shell(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The four addresses stand between two other settings, so a change that reaches too far at either
// end shows up in HOSTNAME or IP.
const std::string kConfig =
    "HOSTNAME='radio'\neth0_HWADDR='02:5e:a7:00:09:00'\neth1_HWADDR='02:5e:a7:00:09:01'\n"
    "wlan0_HWADDR='02:5e:a7:00:09:02'\nwlan1_HWADDR='02:5e:a7:00:09:03'\nIP='10.0.0.5'\n";

// Unlike config_home it leaves the environment alone. If mkdtemp fails, dir stays empty and file
// names built from it become relative.
struct temp_dir {
  fs::path dir;
  temp_dir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string of its own.
    std::string t = (fs::temp_directory_path() / "orvane-disc-tr-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) dir = t;
  }
  ~temp_dir() {
    std::error_code ec;
    // The form with an error code is used because the plain one may throw, and an exception
    // leaving a destructor ends the process.
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST(DiscoveryTransferManager, ElapsedTextClockAndRowButtons) {
  // 90061 = 86400 + 3600 + 60 + 1, one each of day, hour, minute and second.
  EXPECT_EQ(elapsed_text(90061), "00:01:01:01:01");
  EXPECT_EQ(elapsed_text(0), "00:00:00:00:00");
  // 31556926 s count as one year in the first field. The hours come from what is left after whole
  // days: 31556985 - 365 * 86400 = 20985 s, which is 5 h 49 min 45 s.
  EXPECT_EQ(elapsed_text(31556926 + 59), "01:00:05:49:45");  // hours count from whole days
  int64_t now = 1000;
  // The clock is shared by all rows, so the test can move time by setting now. It holds a
  // reference to a local variable and has to be replaced before the function ends.
  frm_tracker_transfer::frm_tracker_data::clock_seconds = [&now] { return now; };
  frm_tracker_transfer w;
  const conninfo_t a = raw_conn(0x025ea7000900), b = raw_conn(0x025ea7000904);
  auto* ra = new frm_tracker_transfer::frm_tracker_data(a, "T14000");
  auto* rb = new frm_tracker_transfer::frm_tracker_data(b, "T14001");
  EXPECT_EQ(ra->status_label->text(), "Status: ");
  EXPECT_EQ(ra->elapsed_label->text(), "00:00:00:00:00");
  EXPECT_EQ(ra->progress->getMax(), 100);
  w.add_row(ra);
  w.add_row(rb);
  ASSERT_EQ(w.row_count(), 2);
  EXPECT_EQ(w.row_at(0), ra);
  ra->start_clock();
  EXPECT_EQ(ra->status_label->text(), "Status: Start Transfer");
  ra->set_status_text("working");
  now = 1500;
  ra->start_clock();  // running: neither a new start time nor the start text
  EXPECT_EQ(ra->started_at, 1000);
  EXPECT_EQ(ra->status_label->text(), "Status: working");
  // The start time is still 1000, so the next tick has to show 90061 s, the value checked at the
  // top.
  now = 1000 + 90061;
  ra->tick();
  EXPECT_EQ(ra->elapsed_label->text(), "00:01:01:01:01");
  EXPECT_TRUE(w.has_running_row(a));
  EXPECT_FALSE(w.has_running_row(b));
  ra->stop_clock();
  EXPECT_FALSE(w.has_running_row(a));
  // Cancel All: every row, also the stopped ones.
  std::vector<std::string> cancelled, removed;
  // Each callback holds its own copy of r, as the loop variable changes. Removing takes the row
  // out of the window inside the callback; the row doesn't do that by itself.
  for (auto* r : {ra, rb}) {
    r->WhenCancel = [r, &cancelled] {
      cancelled.push_back(r->key);
      r->set_status_text("Canceled");
    };
    r->WhenRemove = [r, &w, &removed] {
      removed.push_back(r->key);
      w.remove_row(r);
    };
  }
  rb->start_clock();
  w.cancel_all();
  EXPECT_EQ(cancelled, (std::vector<std::string>{ra->key, rb->key}));
  // The callback above only changes the text, so it is the cancel itself that stops the clock.
  EXPECT_FALSE(rb->running);
  // A click runs its action once the click has returned.
  QPointer<QPushButton> remove_b = rb->remove_button.get();
  rb->remove_button->click();
  // Still 2 right after the click. Removing the row at once would destroy the button while its own
  // click is being handled.
  EXPECT_EQ(w.row_count(), 2);
  ASSERT_TRUE(wait_until([&] { return w.row_count() == 1; }));
  EXPECT_TRUE(remove_b.isNull());  // the row's widgets went with it
  auto* rc = new frm_tracker_transfer::frm_tracker_data(b, "T14001");
  // Reports "last" in place of its key, because this row has the same address as the one removed
  // earlier and their keys couldn't be told apart.
  rc->WhenRemove = [rc, &w, &removed] {
    removed.push_back("last");
    w.remove_row(rc);
  };
  w.add_row(rc);
  removed.clear();
  w.clear_all();
  // Rows are cleared from the end, so the row added last comes first. The other entry shows the
  // form of a key: hardware address, comma, IPv4 address, the latter all zero for a raw
  // connection.
  EXPECT_EQ(removed, (std::vector<std::string>{"last", "02:5e:a7:00:09:00,0.0.0.0"}));
  EXPECT_EQ(w.row_count(), 0);
  w.remove_row(nullptr);
  // Puts a real clock back. The one set above refers to now, which stops existing when this test
  // returns, and later tests make rows too.
  frm_tracker_transfer::frm_tracker_data::clock_seconds = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::steady_clock::now().time_since_epoch()).count());
  };
}

TEST(DiscoveryTransferManager, Screenshot) {
  frm_tracker_transfer w;
  const char* texts[] = {"Status: Start Get Config", "Status: Get Config done.", "Status: Canceled",
                         "Status: ERROR: Timeout (1)", "Status: Put Config done. !!do not power radio off!!"};
  for (int i = 0; i < 5; ++i) {
    // The addresses go up in steps of 4, from 02:5e:a7:00:09:00 to 02:5e:a7:00:09:10, so each row
    // has its own key.
    auto* r = new frm_tracker_transfer::frm_tracker_data(raw_conn(0x025ea7000900 + 4 * static_cast<uint64_t>(i)),
                                                          "Z-1400" + std::to_string(i));
    r->status_label->setText(texts[i]);
    r->set_progress(i * 25);
    // Multiples of 61 s fill both minutes and seconds: i = 4 gives 244 s, shown as 4 minutes and 4
    // seconds.
    r->elapsed_label->setText(QString::fromStdString(elapsed_text(i * 61)));
    w.add_row(r);
  }
  w.show();
  QApplication::processEvents();
  // Passes if the picture can be saved; its content is not compared with anything.
  EXPECT_TRUE(w.grab().save("/tmp/discovery_transfer_manager.png"));
}

TEST(DiscoveryTransferFiles, ImageFamilyDecision) {
  struct row {
    const char* path;
    const char* model_base;
    bool update;
  };
  // The third field says whether the image may go to that model. The cases cover k41e against
  // k41nb, whose names begin alike, one name serving several models (k52), names that differ from
  // the model (talvren, k85es) and letter case.
  const row rows[] = {
      {"/img/fw-k41e-2.img", "k41e", true},
      {"/img/fw-k41e-2.img", "k41nb", false},
      {"/img/fw-k41nb.img", "k41nb", false},
      {"/img/fw-k41nb.img", "k63a", false},
      {"/img/talvren-3.img", "k63a", true},
      {"/img/K63A.img", "K63A", true},
      {"/img/k52-1.img", "k52c", true},
      {"/img/k85es.img", "vexa900", true},
      {"/img/VEXA900.img", "vexa900", true},
      {"/img/vexa900.img", "k63a", false},
      // A folder named after a family says nothing about the image inside.
      {"/home/op/talvren/k52.img", "k63a", false},
      {"/home/op/talvren/k52.img", "k52m", true},
      {"/talvren/other.img", "k63a", false},
  };
  for (const row& r : rows) EXPECT_EQ(image_fits(image_families(r.path), r.model_base), r.update) << r.path << " " << r.model_base;
  EXPECT_EQ(orvane::firmware_image_type("k63a"), 1);
  EXPECT_EQ(orvane::firmware_image_type("k52c"), 5);
  EXPECT_EQ(orvane::firmware_image_type("k41e"), 4);
  EXPECT_EQ(orvane::firmware_image_type("k41nb"), 2);
  EXPECT_EQ(orvane::firmware_image_type("vexa900"), 3);
  EXPECT_EQ(orvane::firmware_image_type("pellar+"), 6);
  EXPECT_EQ(frm_main::update_filters().size(), 7);
}

TEST(DiscoveryTransferFiles, StandardRestoreBlanksAddressValues) {
  struct row {
    std::string in, out;
  };
  // The new value always has 17 characters, so short or empty ones make the text longer. In the
  // unterminated case the next quote is on the following line; taking it as the end would swallow
  // the line break and X=, so such text stays as it is.
  const row rows[] = {
      {kConfig,
       "HOSTNAME='radio'\neth0_HWADDR='00:00:00:00:00:00'\neth1_HWADDR='00:00:00:00:00:00'\n"
       "wlan0_HWADDR='00:00:00:00:00:00'\nwlan1_HWADDR='00:00:00:00:00:00'\nIP='10.0.0.5'\n"},
      {"eth0_HWADDR='02:5e'\nX='1'\n", "eth0_HWADDR='00:00:00:00:00:00'\nX='1'\n"},
      {"eth0_HWADDR=''\n", "eth0_HWADDR='00:00:00:00:00:00'\n"},
      {"eth0_HWADDR='unterminated\nX='1'\n", "eth0_HWADDR='unterminated\nX='1'\n"},
      {"eth0_HWADDR='02:5e", "eth0_HWADDR='02:5e"},
      {"X='1'\nwlan1_HWADDR='02:5e:a7:00:09:03'", "X='1'\nwlan1_HWADDR='00:00:00:00:00:00'"},
  };
  for (const row& r : rows) {
    std::string s = r.in;
    // Works in place, so each case is copied first and the input is still there for the failure
    // message.
    blank_hw_addresses(s);
    EXPECT_EQ(s, r.out) << r.in;
  }
}

TEST(DiscoveryTransferFiles, SavingOutcomes) {
  temp_dir t;
  const std::string gz = gzip_of(kConfig);
  std::string small_isize = gz;
  // The last four bytes of a gzip stream hold the unpacked size, lowest byte first. Setting them
  // to 3, 0, 0, 0 claims 3 bytes for a text of 161, so a buffer sized from that field is too small
  // at first.
  small_isize[small_isize.size() - 4] = 3;
  for (int i = 1; i < 4; ++i) small_isize[small_isize.size() - 4 + static_cast<size_t>(i)] = 0;
  std::string zero_isize = gz;
  for (int i = 0; i < 4; ++i) zero_isize[zero_isize.size() - 4 + static_cast<size_t>(i)] = 0;
  std::string bad_magic = gz;
  bad_magic[0] = 0x1e;
  struct row {
    const char* what;
    std::string body;
    std::string text;
    bool written;
  };
  // 17 bytes is one less than the smallest gzip frame, a 10-byte header and an 8-byte trailer, and
  // it still starts with the right magic. The last case has 24 bytes and the right magic, so it
  // gets past both checks and fails only while unpacking.
  const row rows[] = {
      {"archive", gz, "Get Config done.", true},
      {"17 bytes", gz.substr(0, 17), "ERROR: data(1)", false},
      {"wrong magic", bad_magic, "ERROR: data(1)", false},
      {"isize too small: retried", small_isize, "Get Config done.", true},
      {"isize 0: retried", zero_isize, "Get Config done.", true},
      {"not deflate", std::string("\x1f\x8b\x08\x00", 4) + std::string(20, '\xff'), "ERROR: data(3)", false},
  };
  for (const row& r : rows) {
    const fs::path target = t.dir / "radio.cfg";
    // Old content is put there before each case, so a failed save can be shown to leave the user's
    // existing file as it was.
    write_file(target, "old");
    const std::string text = config_get_save(target.string(), "K63An-4", "3.1.0",
                                             reinterpret_cast<const uint8_t*>(r.body.data()),
                                             static_cast<uint32_t>(r.body.size()));
    EXPECT_EQ(text, r.text) << r.what;
    if (r.written) {
      EXPECT_EQ(shell("cd '" + t.dir.string() + "' && rm -rf x && mkdir x && tar -xf radio.cfg -C x"), 0) << r.what;
      EXPECT_EQ(read_file(t.dir / "x" / "build"), "3.1.0") << r.what;
      EXPECT_EQ(read_file(t.dir / "x" / "config"), kConfig) << r.what;
    } else {
      EXPECT_EQ(read_file(target), "old") << r.what;
    }
    // A save that worked leaves radio.cfg and the unpacked folder x, a failed one only radio.cfg.
    // A temporary file left behind would raise either count.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), r.written ? 2 : 1) << r.what;
    // Removed before the next case, or its count of directory entries would be one too high.
    fs::remove_all(t.dir / "x");
  }
  // The buffer never grows past the limit: at the limit the save stops with handling(1).
  EXPECT_EQ(config_get_save((t.dir / "l.cfg").string(), "K63An", "v", reinterpret_cast<const uint8_t*>(small_isize.data()),
                            static_cast<uint32_t>(small_isize.size()), 8),
            "ERROR: handling(1)");
  // A Vexa 900 gets the body byte for byte, whatever it holds.
  const fs::path raw = t.dir / "vexa.cfg";
  // The model is recognised by a part of its name, here with other letters on both sides. Three
  // bytes would be too short for gzip, so passing also shows that the gzip checks are skipped. The
  // second escape ends at z, which is no hex digit.
  EXPECT_EQ(config_get_save(raw.string(), "xVEXA900x", "v", reinterpret_cast<const uint8_t*>("\x01\x02z"), 3), "Get Config done.");
  EXPECT_EQ(read_file(raw), std::string("\x01\x02z", 3));
  // A folder that is not there.
  EXPECT_EQ(config_get_save((t.dir / "no" / "x.cfg").string(), "K63An", "v", reinterpret_cast<const uint8_t*>(gz.data()),
                            static_cast<uint32_t>(gz.size())),
            "ERROR: failed to open file(2)");
}

TEST(DiscoveryTransferFiles, ArchiveBytesAndReaders) {
  temp_dir t;
  const std::string gz = gzip_of(kConfig);
  const fs::path target = t.dir / "radio.cfg";
  ASSERT_EQ(config_get_save(target.string(), "K63An", "3.1.0", reinterpret_cast<const uint8_t*>(gz.data()),
                            static_cast<uint32_t>(gz.size())),
            "Get Config done.");
  const std::string a = read_file(target);
  // One header and one data block for each of the two entries: "3.1.0" has 5 bytes and the
  // configuration 161, so both fit in a single block of 512.
  ASSERT_EQ(a.size(), 512u + 512u + 512u + 512u);  // no end blocks
  EXPECT_EQ(a.substr(0, 6), std::string("build\0", 6));
  // Fixed offsets of a tar header: the mode is at 100 and the size at 124, both as octal text
  // ended by a zero byte. The size 5 is the length of "3.1.0".
  EXPECT_EQ(a.substr(100, 4), std::string("664\0", 4));
  EXPECT_EQ(a.substr(124, 2), std::string("5\0", 2));
  // The checksum field covers bytes 148 to 155: six octal digits, a zero byte and a space. Byte
  // 156 is the entry type, '0' for a regular file.
  EXPECT_EQ(a[154], '\0');
  EXPECT_EQ(a[155], ' ');
  EXPECT_EQ(a[156], '0');
  // Tar counts the eight checksum bytes as spaces, 8 * 32 = 256, so the sum starts there and the
  // loop leaves those bytes out.
  unsigned sum = 256;
  for (int i = 0; i < 512; ++i)
    if (i < 148 || i > 155) sum += static_cast<unsigned char>(a[static_cast<size_t>(i)]);
  char expect[8];
  std::snprintf(expect, sizeof expect, "%06o", sum);
  EXPECT_EQ(a.substr(148, 6), expect);
  EXPECT_EQ(a.substr(512, 5), "3.1.0");
  // The second header follows at 2 * 512 = 1024 and its data at 3 * 512 = 1536.
  EXPECT_EQ(a.substr(1024, 7), std::string("config\0", 7));
  EXPECT_EQ(a.substr(1536, kConfig.size()), kConfig);
  // A failed assert makes Python exit with a status other than 0, which shell() passes back. The
  // archive has no end blocks, so this also shows that another reader accepts it without them.
  const std::string py = "import tarfile,sys\nt=tarfile.open(sys.argv[1])\nm=t.getmembers()\n"
                         "assert [x.name for x in m]==['build','config']\n"
                         "assert t.extractfile('config').read()==open(sys.argv[2],'rb').read()\n";
  write_file(t.dir / "check.py", py);
  write_file(t.dir / "want", kConfig);
  EXPECT_EQ(shell("python3 '" + (t.dir / "check.py").string() + "' '" + target.string() + "' '" + (t.dir / "want").string() + "'"), 0);
}

TEST(DiscoveryTransferFiles, PutReadsOurArchiveAndGnuTars) {
  temp_dir t;
  // Written under the names the archive entries must have, because tar stores the names given on
  // its command line.
  write_file(t.dir / "config", kConfig);
  write_file(t.dir / "build", "3.1.0");
  const fs::path ours = t.dir / "ours.cfg";
  const std::string gz = gzip_of(kConfig);
  ASSERT_EQ(config_get_save(ours.string(), "K63An", "3.1.0", reinterpret_cast<const uint8_t*>(gz.data()),
                            static_cast<uint32_t>(gz.size())),
            "Get Config done.");
  std::vector<fs::path> archives = {ours};
  for (const char* fmt : {"v7", "ustar", "gnu"}) {
    const fs::path p = t.dir / (std::string(fmt) + ".tar");
    ASSERT_EQ(shell("cd '" + t.dir.string() + "' && tar --format=" + fmt + " -cf '" + p.string() + "' build config"), 0);
    archives.push_back(p);
  }
  for (const fs::path& p : archives) {
    // With true the configuration goes out unchanged, with false its hardware addresses are
    // blanked. Both results are gzip data, not tar, so they are unpacked before comparing.
    config_put_data_t d = config_put_read(p.string(), "k63a", true);
    ASSERT_TRUE(d.error.empty()) << p << d.error;
    EXPECT_EQ(gunzip(std::string(d.data.begin(), d.data.end())), kConfig) << p;
    config_put_data_t s = config_put_read(p.string(), "k63a", false);
    const std::string text = gunzip(std::string(s.data.begin(), s.data.end()));
    EXPECT_EQ(text.find("02:5e:a7"), std::string::npos) << p;
    EXPECT_NE(text.find("wlan1_HWADDR='00:00:00:00:00:00'"), std::string::npos) << p;
  }
  write_file(t.dir / "plain.txt", "not a tar at all");
  // The text has 16 bytes, less than one tar header of 512. The error differs from the one for a
  // readable archive that holds no config entry, tested next.
  EXPECT_EQ(config_put_read((t.dir / "plain.txt").string(), "k63a", true).error, "Put Config Error: failed to open file(2)");
  ASSERT_EQ(shell("cd '" + t.dir.string() + "' && tar -cf noconfig.tar build"), 0);
  EXPECT_EQ(config_put_read((t.dir / "noconfig.tar").string(), "k63a", true).error, "Put Config Error: failed to find config");
  write_file(t.dir / "empty.bin", "");
  // This model's file is sent as it is, so there is no archive to check; an empty file and a
  // missing one still have separate errors.
  EXPECT_EQ(config_put_read((t.dir / "empty.bin").string(), "vexa900", true).error, "Put Config Error: failed to get file size");
  EXPECT_EQ(config_put_read((t.dir / "none.bin").string(), "vexa900", true).error, "Put Config Error: failed to open file(1)");
  write_file(t.dir / "vexa.bin", std::string("VX\x00\x01", 4));
  // The length is given explicitly because the third byte is zero and would end the string early.
  // The capital letter shows that the model name is compared without regard to case.
  EXPECT_EQ(config_put_read((t.dir / "vexa.bin").string(), "Vexa900", true).data.size(), 4u);
}

TEST(DiscoveryTransferFiles, FullDiskKeepsTheOldArchive) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    temp_dir t;
    const fs::path disk = t.dir / "disk";
    fs::create_directories(disk);
    // Mounting needs the rights and the mount namespace of the isolated child. A size of 16k makes
    // a disk that can be filled with a few writes.
    ASSERT_EQ(orvane::sim::run_command({"mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", disk.string()}), 0);
    write_file(disk / "radio.cfg", "old");
    write_file(disk / "vexa.cfg", "old");
    {
      std::ofstream filler(disk / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      // Tries 8 * 4096 = 32768 bytes on a disk of 16384, so the stream is bound to fail and the
      // loop ends with the disk full. The block around it closes the file before the saves start.
      for (int i = 0; i < 8 && filler; ++i) filler << block;
    }
    // The added characters shrink to almost nothing in gzip but count in full in the archive: 6161
    // bytes take 13 blocks, so the archive has 3 * 512 + 13 * 512 = 8192 bytes, which a full disk
    // can't hold.
    const std::string gz = gzip_of(kConfig + std::string(6000, '#'));
    const std::string text = config_get_save((disk / "radio.cfg").string(), "K63An", "3.1.0",
                                             reinterpret_cast<const uint8_t*>(gz.data()), static_cast<uint32_t>(gz.size()));
    EXPECT_EQ(text.rfind("ERROR: failed to", 0), 0u) << text;
    EXPECT_EQ(read_file(disk / "radio.cfg"), "old");
    const std::string body(5000, 'v');
    EXPECT_NE(config_get_save((disk / "vexa.cfg").string(), "vexa900", "v", reinterpret_cast<const uint8_t*>(body.data()),
                              static_cast<uint32_t>(body.size())),
              "Get Config done.");
    EXPECT_EQ(read_file(disk / "vexa.cfg"), "old");
    // Only radio.cfg, vexa.cfg and filler may be left; a half-written temporary file would make it
    // 4.
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 3);
    // Unmounted before t is destroyed, since the folder can't be removed while something is
    // mounted on it.
    orvane::sim::run_command({"umount", disk.string()});
  });
}

TEST(DiscoveryCrashdump, FramesAreWrittenAndTheLastEndsIt) {
  temp_dir t;
  const conninfo_t a = raw_conn(0x025ea7000900);
  // Builds a frame from the parts that matter here: byte 0 must be 0 for a crash dump, byte 5
  // marks the last frame, and the rest is one letter, so the saved file shows which frame went
  // where.
  auto frame = [](size_t n, uint8_t first, bool last, char fill) {
    std::string f(n, fill);
    f[0] = static_cast<char>(first);
    f[5] = last ? 1 : 0;
    return f;
  };
  discover_get_crashdump d(a, (t.dir / "x.crashdump").string());
  std::vector<std::string> events;
  d.on_started = [&] { events.push_back("started"); };
  d.on_packets = [&](int n) { events.push_back("packets " + std::to_string(n)); };
  d.on_finished = [&] { events.push_back("finished"); };
  d.on_error = [&](int k, int s, const char*) { events.push_back("error " + std::to_string(k) + " " + std::to_string(s)); };
  auto give = [&](const conninfo_t& c, const std::string& f) {
    return d.reply(c, reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
  };
  EXPECT_FALSE(give(a, frame(1500, 0, false, 'a')));  // not started
  d.start();
  // Three reasons to refuse a frame after the start: another sender, a first byte that isn't 0,
  // and a length of 13, too short for the 14 bytes that are never stored.
  EXPECT_FALSE(give(raw_conn(0x025ea7000904), frame(1500, 0, false, 'a')));
  EXPECT_FALSE(give(a, frame(1500, 7, false, 'a')));
  EXPECT_FALSE(give(a, frame(13, 0, false, 'a')));
  EXPECT_TRUE(give(a, frame(1500, 0, false, 'a')));
  EXPECT_TRUE(give(a, frame(1500, 0, false, 'b')));
  EXPECT_FALSE(fs::exists(t.dir / "x.crashdump"));  // complete only at the end
  EXPECT_TRUE(give(a, frame(1500, 0, true, 'c')));
  EXPECT_FALSE(give(a, frame(1500, 0, false, 'd')));  // after the last
  // The last frame reports "finished" and not "packets 3", and the refused frames leave no event.
  EXPECT_EQ(events, (std::vector<std::string>{"started", "packets 1", "packets 2", "finished"}));
  const std::string got = read_file(t.dir / "x.crashdump");
  // Each frame of 1500 bytes gives 1500 - 14 = 1486. The data starts at byte 12 and ends at 1498,
  // so 12 bytes in front and 2 at the end are left out.
  ASSERT_EQ(got.size(), 3u * 1486u);
  EXPECT_EQ(got.substr(0, 1486), frame(1500, 0, false, 'a').substr(12, 1486));
  EXPECT_EQ(got.substr(2 * 1486), frame(1500, 0, true, 'c').substr(12, 1486));
  EXPECT_TRUE(d.finished);
  // A cancel keeps what arrived.
  discover_get_crashdump c(a, (t.dir / "y.crashdump").string());
  c.start();
  // The temporary string lives until the end of the whole statement, so the pointer stays valid
  // during the call. 100 - 14 = 86 bytes are kept.
  c.reply(a, reinterpret_cast<const uint8_t*>(frame(100, 0, false, 'q').data()), 100);
  c.cancel();
  EXPECT_EQ(read_file(t.dir / "y.crashdump").size(), 86u);
  // A folder that is not there: the open error, nothing claimed after it.
  discover_get_crashdump e(a, (t.dir / "no" / "z.crashdump").string());
  std::vector<std::string> ev;
  e.on_error = [&](int k, int s, const char*) { ev.push_back(std::to_string(k) + "," + std::to_string(s)); };
  e.start();
  const std::string f = frame(100, 0, false, 'q');
  // The file is opened when the first frame comes, not at the start. That frame is still claimed,
  // but the error ends the download, so the next one is refused and no second error is reported.
  EXPECT_TRUE(e.reply(a, reinterpret_cast<const uint8_t*>(f.data()), 100));
  EXPECT_FALSE(e.reply(a, reinterpret_cast<const uint8_t*>(f.data()), 100));
  EXPECT_EQ(ev, (std::vector<std::string>{"2,1"}));
}

TEST(DiscoveryTracked, StartRuleAndDispatchOrder) {
  // Comes before the window, so the settings folder is already in place when the window is made
  // and is removed only after the window is gone.
  config_home home;
  std::vector<std::string> prompts;
  orvane::shell::set_prompt_handler([&](const orvane::shell::prompt_request& rq) {
    prompts.push_back(rq.html.toStdString());
    return 0;
  });
  int dialogs = 0;
  QString answer;
  // Holds answer by reference, so the test can change the chosen file later without setting a new
  // handler.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) {
    ++dialogs;
    return answer;
  });
  frm_main w;
  const conninfo_t a = raw_conn(0x025ea7000900), b = raw_conn(0x025ea7000904), c = raw_conn(0x025ea7000908);
  for (const conninfo_t& x : {a, b, c}) {
    // Each call builds its own answer from the same defaults, so the length of one fits the data
    // of the other. The temporaries last until the call has returned.
    packet_dispatch_to(w, x, reinterpret_cast<const uint8_t*>(bc_answer({}).data()),
                       static_cast<uint32_t>(bc_answer({}).size()));
  }
  ASSERT_TRUE(wait_until([&] { return w.list_model->size() == 3; }));
  const temp_dir t;
  answer = QString::fromStdString((t.dir / "a.cfg").string());
  w.list->selectRow(0);
  w.menu_config_get_action();
  ASSERT_EQ(w.config_get_list.size(), 1u);
  // The tracked element exists as soon as the action returns, but its clock starts from the event
  // loop, so running needs a wait.
  ASSERT_TRUE(wait_until([&] { return w.config_get_list.at(0)->row->running; }));
  EXPECT_EQ(w.transfer_window->row_count(), 1);
  EXPECT_TRUE(w.transfer_window->isVisible());
  const std::string key0 = w.config_get_list.at(0)->row->key;
  // A second get for the same radio: (1); a put while the get runs: (2).
  w.menu_config_get_action();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Transfer for " + key0 + " is already running(1)"), std::string::npos) << prompts[0];
  write_file(t.dir / "a.cfg", "x");
  w.config_put(false);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_NE(prompts[1].find("Transfer for " + key0 + " is already running(2)"), std::string::npos) << prompts[1];
  // The refusal comes before anything is tracked, so no element is left behind that could claim
  // replies.
  EXPECT_EQ(w.config_put_list.size(), 0u);
  // Once its clock stopped, a new get is allowed and replies go to the unfinished one only.
  w.config_get_list.at(0)->row->press_cancel();
  ASSERT_TRUE(wait_until([&] { return !w.config_get_list.at(0)->row->running; }));
  EXPECT_FALSE(w.transfer_window->has_running_row(w.config_get_list.at(0)->conn));
  EXPECT_EQ(w.config_get_list.at(0)->row->status_label->text(), "Status: Canceled");
  w.menu_config_get_action();
  // The cancelled get stays listed with its row until it is removed, so the new one is element 1.
  EXPECT_EQ(w.config_get_list.size(), 2u);
  EXPECT_EQ(prompts.size(), 2u);
  ASSERT_TRUE(wait_until([&] { return w.config_get_list.at(1)->row->running; }));
  // Three radios selected, the second dialog cancelled: only the first gets a transfer.
  w.list->selectAll();
  dialogs = 0;
  int calls = 0;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) {
    ++calls;
    return calls == 1 ? QString::fromStdString((t.dir / "x.cfg").string()) : QString();
  });
  prompts.clear();
  w.menu_config_get_action();  // the first radio is refused (its get runs), the second dialog is cancelled
  // 2 and not 3: cancelling a dialog ends the whole action, so the third radio isn't asked about.
  // The first call belongs to a radio that is refused only after its dialog.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_EQ(w.config_get_list.size(), 2u);
  // Remove discards the element and its row.
  tracked_config_get_t* first = w.config_get_list.at(0);
  // Called directly and not through a click, so the removal has happened on return. It destroys
  // the element, and first mustn't be used after it.
  first->row->press_remove();
  EXPECT_EQ(w.config_get_list.size(), 1u);
  EXPECT_EQ(w.transfer_window->row_count(), 1);
  // Clear All empties both.
  w.transfer_window->clear_all();
  EXPECT_EQ(w.config_get_list.size(), 0u);
  EXPECT_EQ(w.transfer_window->row_count(), 0);
  // A reply nobody waits for is claimed by nobody.
  const std::string reply("orvane\x02\xfe\x00\x00\x00", 11);
  EXPECT_FALSE(w.dispatch_operations(a, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size())));
  // Both handlers refer to local variables of this test, so they are cleared before those go out
  // of scope.
  orvane::shell::set_prompt_handler({});
  orvane::shell::set_file_handler({});
}
