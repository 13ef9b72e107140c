// Configuration export read back by GNU tar and Python's tarfile, the firmware image rules and
// selector, and the browser and tester launches against recording stubs.
#include <gtest/gtest.h>

#include "radio/firmware_image.h"
#include "../nm_net_fixture.h"
#include "ops_scripted.h"
#include "editor/dialogs.h"
#include "editor/radio_ops.h"
#include "shell/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <fstream>

namespace {

using nm_test::net;
using nm_ops_test::status_of;

// Drives exports, firmware batches and program launches through the editor's actions, with
// scripted dialogs in the user's place, and checks what comes out: files on disk, status texts,
// queued transfers and recorded arguments. File handlers and dialog openers stay set until
// replaced, and many capture locals of their test by reference, so they are cleared once the
// action is done. Firmware batches go on from posted events, so their tests turn the event loop
// before looking at the queue. The helper here starts a program without a shell, waits up to 20
// seconds and returns its standard output only.
std::string run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(20000));
  return p.readAllStandardOutput().toStdString();
}

TEST(Export, ArchivesReadByTarAndTarfile) {
  net n;
  radio_t* a = n.add(15001);
  radio_t* d = n.add(15002);
  radio_t* c = n.add(15003);
  // The dummy is selected with the others but must be passed over without stopping the export.
  d->flags |= RS_DUMMY;
  // A radio whose version is unknown is still exported, with this marker as its build text.
  c->details->set(RD_VERSION, MAGIC_NULL);
  // Edited but not committed: the file holds "commited".
  ASSERT_TRUE(a->db_set("wlan0_AP_BCNINT", "444"));
  QTemporaryDir dir;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    EXPECT_EQ(r.mode, orvane::shell::file_mode::directory);
    EXPECT_EQ(r.title.toStdString(), "Export Configuration(s): Select Directory");
    return dir.path();
  });
  n.select({a, d, c});
  n.e.menu_export_configurations_action();
  orvane::shell::set_file_handler({});
  // rfind() from position 0 only matches at the start, so this says the status does not begin with
  // "Status:", the prefix of the refusals tested below.
  EXPECT_EQ(status_of(n.e).rfind("Status:", 0), std::string::npos);
  EXPECT_EQ(n.e.export_dir, dir.path().toStdString());
  const QString fa = dir.filePath("TVN-15001.cfg");
  ASSERT_TRUE(QFile::exists(fa));
  EXPECT_FALSE(QFile::exists(dir.filePath("TVN-15002.cfg")));
  ASSERT_TRUE(QFile::exists(dir.filePath("TVN-15003.cfg")));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left
  // Tar data comes in blocks of 512 bytes, so a file of another length would lack its padding.
  EXPECT_EQ(QFileInfo(fa).size() % 512, 0);
  EXPECT_EQ(run("tar", {"-tf", fa}), "build\nconfig\n");
  // Compared without a line end: the member holds just the 12 characters, the same size that
  // tarfile reports below.
  EXPECT_EQ(run("tar", {"-xOf", fa, "build"}), "202401010000");
  EXPECT_EQ(run("tar", {"-xOf", dir.filePath("TVN-15003.cfg"), "build"}), MAGIC_NULL);
  const std::string config = run("tar", {"-xOf", fa, "config"});
  EXPECT_NE(config.find("wlan0_AP_BCNINT"), std::string::npos);
  // The key is there but not with 444, which shows that the edit still waiting for its commit was
  // left out.
  EXPECT_EQ(config.find("wlan0_AP_BCNINT='444'"), std::string::npos);
  // tarfile: sizes and members; the archive ends after the padding (no end blocks).
  const std::string py = run("python3", {"-c",
                                         "import tarfile,sys,os\n"
                                         "p=sys.argv[1]\n"
                                         "t=tarfile.open(p)\n"
                                         "m=t.getmembers()\n"
                                         "print(' '.join(x.name for x in m), m[0].size, oct(m[0].mode))\n"
                                         "end=m[-1].offset_data+((m[-1].size+511)//512)*512\n"
                                         "print(end==os.path.getsize(p))\n",
                                         fa});
  // The end is the last member's data rounded up to a block: 600 bytes would give (600+511)//512 =
  // 2 blocks, or 1024 bytes. "True" means that the file stops exactly there.
  EXPECT_EQ(py, "build config 12 0o664\nTrue\n");
}

TEST(Export, RefusedSerialsAndNotReadyRadios) {
  // An empty serial, the two dot names and one with a slash cannot serve as file names. Each gets
  // its own network, so the status comes from that attempt.
  for (const std::string serial : {"", ".", "..", "a/b"}) {
    net n;
    radio_t* a = n.add(15001);
    a->details->set(RD_SERIAL, serial);
    QTemporaryDir dir;
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return dir.path(); });
    n.select({a});
    n.e.menu_export_configurations_action();
    orvane::shell::set_file_handler({});
    EXPECT_EQ(status_of(n.e), "Status: ERROR: could not export radio " + a->details->get(RD_SERIAL_PREFIX) + serial + "\n")
        << serial;
    // A refusal must come before a file is created, so not even a temporary one may be left.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
  }
  net n;
  // With nothing selected the action stops at its status before a folder matters; no handler is
  // set at this point.
  n.e.menu_export_configurations_action();
  EXPECT_EQ(status_of(n.e), "Status: No Radios Selected(1)");
}

TEST(Export, AFolderThatCannotTakeTheFile) {
  net n;
  radio_t* a = n.add(15001);
  QTemporaryDir dir;
  // The folder is named but not created, and the export reports the full path it could not open
  // instead of making the folder.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return dir.filePath("missing"); });
  n.select({a});
  n.e.menu_export_configurations_action();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(status_of(n.e), "Status: ERROR: failed to open file: " + dir.filePath("missing").toStdString() + "/TVN-15001.cfg");
}

// A file-size limit makes the writes of the archive fail part-way, as a full disk would.
TEST(Export, AWriteErrorKeepsTheOlderArchiveAndLeavesNoTemporaryFile) {
  net n;
  radio_t* a = n.add(15001);
  QTemporaryDir dir;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return dir.path(); });
  n.select({a});
  // This first export runs without a limit and gives the older archive that the failing ones must
  // leave alone.
  n.e.menu_export_configurations_action();
  const QString file = dir.filePath("TVN-15001.cfg");
  QFile old(file);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray before = old.readAll();
  old.close();
  // Keeps the two limits apart and inside the file. Sizes are multiples of 512, so the smallest
  // that passes is 2560, with limits of 700 and 2559.
  ASSERT_GT(before.size(), 2048);
  // A limit inside the data fails a write of "config"; one byte short fails only the final flush of
  // the close, which must not pass as exported either.
  for (auto [limit, number] : {std::pair<rlim_t, int>{700, 4}, std::pair<rlim_t, int>{rlim_t(before.size() - 1), 5}}) {
    // With another version a finished export would differ from the older archive, so equal bytes
    // below prove that it was not replaced.
    a->details->set(RD_VERSION, "202501010000");
    struct sigaction ignore {}, saved {};
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that the export can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    rlimit small = was;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    n.e.menu_export_configurations_action();
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // files or output themselves.
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &saved, nullptr);
    EXPECT_EQ(status_of(n.e), "Status: ERROR: failed to write file(" + std::to_string(number) + ")");
    QFile now(file);
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_EQ(now.readAll(), before) << limit;
    // The one file is the older archive; a leftover temporary file would make it two.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << limit;
  }
  // The handler refers to the local folder object, so it must not outlive this test.
  orvane::shell::set_file_handler({});
}

// Code 0 accepts an image and the others refuse it. Case does not matter, and some names stand for
// each other: a talvren image fits a k63a radio and the reverse. Only the file name counts, so
// "/k63a/vexa900.img" is refused with 3 for k63a although its folder matches. The k41nb and
// pellar+ images are refused even for their own model, with 1 and 2.
TEST(FirmwareImage, RulesByFileNameOnly) {
  struct row {
    const char* path;
    const char* base;
    int code;
  };
  const std::vector<row> rows = {
      {"/fw/talvren-2.img", "k63a", 0},   {"/fw/K63A_x.img", "talvren", 0}, {"/fw/k52.img", "k52", 0},
      {"/fw/k41e.img", "k41e", 0},        {"/fw/k41nb.img", "k41nb", 1},    {"/fw/k41nb.img", "k63a", 3},
      {"/fw/k85es.img", "vexa900", 0},    {"/fw/vexa900.img", "VEXA900", 0}, {"/fw/pellar+.img", "pellar+", 2},
      {"/k63a/vexa900.img", "k63a", 3},   {"/k41nb/other.img", "k41nb", 3}, {"/fw/x.img", "k63a", 3},
  };
  for (const row& c : rows) EXPECT_EQ(firmware_image_check(c.path, c.base), c.code) << c.path << " " << c.base;
  EXPECT_EQ(firmware_image_refusal(1), "ERROR: Invalid model for update (1)");
  struct type_row {
    const char* base;
    int type;
  };
  // The base name is matched without regard to case, and a name outside the known ones falls to
  // type 6.
  for (const type_row& c : {type_row{"K63A", 1}, type_row{"k52", 5}, type_row{"k41e", 4}, type_row{"k41nb", 2},
                            type_row{"vexa900", 3}, type_row{"other", 6}})
    EXPECT_EQ(orvane::firmware_image_type(c.base), c.type) << c.base;
  EXPECT_TRUE(firmware_image_filters().startsWith("Firmware Image (*talvren*.img *k63a*.img"));
  // Six separators mean seven filters in the list.
  EXPECT_EQ(firmware_image_filters().count(";;"), 6);
}

TEST(FirmwareUpdate, OneSelectorPerModelAndRefusals) {
  net n;
  radio_t* a = n.add(15001);
  radio_t* b = n.add(15002);
  radio_t* c = n.add(15003);
  b->details->set(RD_MODEL_BASE, "k52");
  // Radios already discovered leave the batch's discovery phase with nothing to wait for.
  for (radio_t* r : {a, b, c}) r->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
  QTemporaryDir dir;
  const QString good = dir.filePath("talvren-1.img");
  {
    // The text is 11 bytes long and the k52 one 9; the queued sizes are checked against these
    // further down. The stream closes at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream(good.toStdString()) << "image-bytes";
  }
  const QString k52 = dir.filePath("k52-1.img");
  {
    std::ofstream(k52.toStdString()) << "k52-bytes";
  }
  std::vector<QString> selected;
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    selected.push_back(r.selected_filter);
    EXPECT_EQ(r.title.toStdString(), "Open Update Image");
    // Answers by the filter offered, so a selector opened for the wrong model would queue the
    // wrong image.
    return r.selected_filter.startsWith("K52") ? k52 : good;
  });
  // a, b (another model), c: three selectors; the hop order keeps the list order here.
  n.e._network_swupdates_add({a, b, c}, false, std::string());
  // The batch goes on once its (empty) discovery phase has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return selected.size() >= 3; }, 5000));
  orvane::shell::set_file_handler({});
  // A new selector opens when the model differs from the radio before. The third radio is asked
  // about again although its model was answered first, because a k52 stands in between.
  ASSERT_EQ(selected.size(), 3u);
  EXPECT_TRUE(selected[0].startsWith("Talvren Firmware Image"));
  EXPECT_TRUE(selected[1].startsWith("K52 Firmware Image"));
  EXPECT_EQ(n.e.busy_kind, 3);
  {
    // The queue is read under its own lock, and the block lets go of it before the transfers are
    // stopped.
    std::lock_guard<std::mutex> hold(n.e.swupdate_lock);
    ASSERT_EQ(n.e.swupdate_transfers.size(), 3u);
    EXPECT_EQ(n.e.swupdate_transfers[0]->size, 11u);
    EXPECT_EQ(n.e.swupdate_transfers[1]->size, 9u);
  }
  // Stopping the transfers and clearing the busy state by hand lets the same editor take a second
  // batch.
  n.e.swupdate_transfers_stop();
  n.e.busy_kind = 0;

  // Two radios of one model: one selector, one image for both.
  selected.clear();
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    selected.push_back(r.selected_filter);
    return good;
  });
  n.e._network_swupdates_add({a, c}, false, std::string());
  EXPECT_TRUE(QTest::qWaitFor([&] { return n.e.swupdate_transfers.size() >= 2; }, 5000));
  orvane::shell::set_file_handler({});
  // With the k52 radio left out the two radios follow each other, so the first answer serves both.
  EXPECT_EQ(selected.size(), 1u);
  EXPECT_EQ(n.e.swupdate_transfers.size(), 2u);
  n.e.swupdate_transfers_stop();

  // A refused image and an image over the limit abort before anything is queued.
  struct row {
    std::string image;
    uint64_t max;
    const char* status;
  };
  const std::string big = dir.filePath("k63a-big.img").toStdString();
  {
    // The name passes the model rule and the 2048 bytes exceed the 1024 allowed in its row, so
    // only the size can refuse it.
    std::ofstream(big) << std::string(2048, 'x');
  }
  // The k41nb image is not created on disk, yet it gets the model refusal, which shows that the
  // name is checked before the file is opened. The last row passes the name rule and fails at
  // opening.
  for (const row& r : {row{dir.filePath("k41nb.img").toStdString(), 256u << 20, "Status: ERROR: Invalid model for update (3)"},
                       row{big, 1024, "Status: Update Error: allocate(1)"},
                       row{dir.filePath("k63a-missing.img").toStdString(), 256u << 20, "Status: Update Error: failed to open file"}}) {
    net m;
    radio_t* x = m.add(15001);
    x->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
    m.e.firmware_image_max = r.max;
    m.e._network_swupdates_add({x}, false, r.image);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status_of(m.e) == r.status; }, 5000));
    // Checked again after the wait so that a failure prints the text that was really there.
    EXPECT_EQ(status_of(m.e), r.status) << r.image;
    EXPECT_TRUE(m.e.swupdate_transfers.empty());
    // An aborted batch must also give up its busy state, or the next one could not start.
    EXPECT_EQ(m.e.busy_kind, 0);
  }
}

// The callbacks' bookkeeping: a failed first radio, a finished second one, then the reboot wait.
TEST(FirmwareUpdate, ErrorThenFinishedThenTheRebootWait) {
  net n;
  radio_t* a = n.add(15001);
  radio_t* b = n.add(15002);
  for (radio_t* r : {a, b}) r->flags |= RS_HAVE_CONFIG | RS_DISCOVERED;
  QTemporaryDir dir;
  const std::string image = dir.filePath("talvren.img").toStdString();
  {
    std::ofstream(image) << "bytes";
  }
  n.e._network_swupdates_add({a, b}, false, image);
  EXPECT_TRUE(QTest::qWaitFor([&] { return n.e.swupdate_transfers.size() >= 2; }, 5000));
  ASSERT_EQ(n.e.swupdate_transfers.size(), 2u);
  EXPECT_EQ(n.e.progress_swupdate.text, "Updating Radio(s) (1 of 2)");
  // The transfers are driven by calling their callbacks directly, so no radio has to answer.
  orvane::discover_put_swupdate* first = n.e.swupdate_transfers[0];
  orvane::discover_put_swupdate* second = n.e.swupdate_transfers[1];
  // The callbacks post their steps to the GUI thread.
  auto settle = [] {
    // A posted step may post another one, so the queue is run three times and not once.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  first->on_started();
  settle();
  EXPECT_TRUE(a->flags & RS_SOFTWARE_UPDATE);
  EXPECT_EQ(n.e.progress_swupdate.text2, "TVN-15001");
  // The second argument is the number that ends up in the status text, "Timeout (2)".
  first->on_error(4, 2, "timeout");
  settle();
  EXPECT_EQ(status_of(n.e), "Status: ERROR: Timeout (2)");
  // The failed radio is marked for reboot as well and keeps its configuration flag; the success
  // bit is in the mask to show that it stays clear.
  EXPECT_EQ(a->flags & (RS_SOFTWARE_UPDATE_FAILED | RS_SOFTWARE_UPDATE_SUCCESS | RS_REBOOTING | RS_HAVE_CONFIG),
            RS_SOFTWARE_UPDATE_FAILED | RS_REBOOTING | RS_HAVE_CONFIG);
  EXPECT_TRUE(first->done);
  // A failed transfer also puts its radio in the reboot wait, which starts to fill before the
  // batch has ended.
  EXPECT_EQ(n.e.reboot_radios, std::vector<radio_t*>{a});
  EXPECT_EQ(n.e.progress_swupdate.text, "Updating Radio(s) (2 of 2)");  // the next one is started
  second->on_started();
  settle();
  // The transfer has to count as done before on_finished() is called, as the bookkeeping goes by
  // it.
  second->abort(false, false);  // stands for the end of a transfer: done
  second->on_finished();
  settle();
  EXPECT_EQ(b->flags & (RS_SOFTWARE_UPDATE_FAILED | RS_SOFTWARE_UPDATE_SUCCESS | RS_REBOOTING),
            RS_SOFTWARE_UPDATE_SUCCESS | RS_REBOOTING);
  // No third transfer follows, so the text stays at 2 of 2 while the fraction reaches 1.
  EXPECT_EQ(n.e.progress_swupdate.text, "Updating Radio(s) (2 of 2)");
  EXPECT_DOUBLE_EQ(n.e.progress_swupdate.fraction, 1.0);
  // Radios wait in the order in which their transfers ended, failed or not.
  EXPECT_EQ(n.e.reboot_radios, (std::vector<radio_t*>{a, b}));
  QCoreApplication::processEvents();
}

// The menu item holds the editing lock; the batch's step runs once it is released.
TEST(FirmwareUpdate, MenuItemQueuesTheSelectedRadios) {
  net n;
  radio_t* a = n.add(15001);
  radio_t* dummy = n.add(15002);
  a->flags |= RS_HAVE_CONFIG;
  dummy->flags |= RS_HAVE_CONFIG | RS_DUMMY;
  QTemporaryDir dir;
  const QString image = dir.filePath("k63a.img");
  {
    std::ofstream(image.toStdString()) << "bytes";
  }
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return image; });
  // The dummy comes first in the selection, so it has to be dropped without ending the loop over
  // the radios.
  n.select({dummy, a});
  n.e.menu_firmware_update_selected_radios_action();
  // The wait turns the event loop, which the posted batch needs in order to start after the menu
  // action has returned.
  QTRY_COMPARE_WITH_TIMEOUT(n.e.busy_kind, 3, 5000);
  orvane::shell::set_file_handler({});
  EXPECT_EQ(n.e.firmware_file, image.toStdString());
  std::lock_guard<std::mutex> hold(n.e.swupdate_lock);
  // Only the real radio is queued, and the transfer carries it as its user pointer.
  ASSERT_EQ(n.e.swupdate_transfers.size(), 1u);
  EXPECT_EQ(n.e.swupdate_transfers[0]->user, a);
}

// A stub that writes its arguments, one a line, to the file named by OPS_STUB_OUT.
void write_stub(const QString& path) {
  // Arguments are quoted, so one with spaces stays on a single line. Output is appended and a "--"
  // line closes the record, so a second launch shows up as a second record.
  std::ofstream(path.toStdString()) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> \"$OPS_STUB_OUT\"\necho -- >> "
                                       "\"$OPS_STUB_OUT\"\n";
  // Without the execute bit for the owner the launch would fail and nothing would be recorded.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Polls up to 200 times at 25 ms, about five seconds, and returns an empty string if the records
// do not come. The closing line is written last, so a half-written record is not taken for a whole
// one. The whole file is returned, including records beyond the number asked for.
std::string wait_for(const QString& path, int records) {
  for (int i = 0; i < 200; ++i) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray all = f.readAll();
      if (all.count("--\n") >= records) return all.toStdString();
    }
    QThread::msleep(25);
  }
  return {};
}

TEST(Launches, BrowserAndTesterArguments) {
  QTemporaryDir bin;
  // The tester is looked for beside the running program, while the browser opener is found through
  // PATH, so the stubs go to two places.
  const QString beside = QCoreApplication::applicationDirPath() + "/kvoThroughput";
  write_stub(beside);
  write_stub(bin.filePath("xdg-open"));
  const QByteArray path = qgetenv("PATH");
  // Put in front, so the stub is found before an installed xdg-open.
  qputenv("PATH", bin.path().toUtf8() + ":" + path);
  const QString out = bin.filePath("argv.txt");
  qputenv("OPS_STUB_OUT", out.toUtf8());

  net n;
  radio_t* a = n.add(15001);
  radio_t* b = n.add(15002);
  a->details->set(RD_IP, "10.1.2.3");
  a->details->set(RD_MODEL_RAW, "K63An-raw");
  b->details->set(RD_IP, "");
  n.select({a});
  n.e.pmenu_radio_open_browser_secure();
  EXPECT_EQ(wait_for(out, 1), "https://10.1.2.3\n--\n");
  // Removed so that the next wait counts from zero and cannot be met by this record.
  QFile::remove(out);

  // b without an address: the chooser offers nothing, so nothing opens and the tester stops there.
  frm_diag_browser_open_opener().set([](const browser_open_request&) { return browser_open_result{true, ""}; });
  n.e.radios_selected = {b};
  n.e.pmenu_radio_open_browser();
  // a comes again after b, so a tester that went on past the radio without an address would leave
  // a second record.
  n.e.radios_selected = {a, b, a};
  n.e.pmenu_radio_throughput();
  EXPECT_EQ(wait_for(out, 1), "10.1.2.3\nK63An-raw\n--\n");
  // Gives a second launch time to write. The text is then compared as a whole, so an extra record
  // would fail the check.
  QThread::msleep(200);
  EXPECT_EQ(wait_for(out, 1), "10.1.2.3\nK63An-raw\n--\n");
  QFile::remove(out);
  // Now the chooser supplies an address, and the tester is started with it although the radio has
  // none of its own.
  frm_diag_browser_open_opener().set([](const browser_open_request&) { return browser_open_result{true, "192.168.9.9"}; });
  n.e.radios_selected = {b};
  n.e.pmenu_radio_throughput();
  EXPECT_EQ(wait_for(out, 1), "192.168.9.9\nK63An\n--\n");  // model_raw of the set model
  frm_diag_browser_open_opener().set({});
  // The environment belongs to the whole process, so later tests must find the old search path
  // again.
  qputenv("PATH", path);
  // This stub lies outside the temporary folder, so it is not removed along with it.
  QFile::remove(beside);
}

}  // namespace
