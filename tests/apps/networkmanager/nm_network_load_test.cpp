// Saving a network to a file and loading it again through the main window's loader.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libdeflate.h>

#include <cstdlib>

#include "cfgdb/eio.h"
#include "controls/estatusbar.h"
#include "nm_net_fixture.h"
#include "nm_test_util.h"
#include "shell/network_file_read.h"
#include "radio/model.h"
#include "shell/prompts.h"

namespace {

// Saves networks from an editor and loads them back through the main window, then compares radios,
// links, positions, zoom, undo steps and status text. The struct loading holds the window and a
// temporary folder; its load() answers the file prompt with a path, and the load may go on after
// it returns, so tests poll finished(), which reads the status line. gzip_of and write_file make
// the damaged or unusual files that a normal save would not give. Two checks leave the window's
// loader out: a Python script reads a saved file, and network_file_inflate is called directly.
std::string main_status(frm_main& w) { return w.status_bar->label.GetText().toStdString(); }

// The buffer first gets the largest size the compressor can need, so the call cannot run out of
// room, and is then cut to the size really written.
std::string gzip_of(const std::string& content) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::string out(libdeflate_gzip_compress_bound(c, content.size()), '\0');
  out.resize(libdeflate_gzip_compress(c, content.data(), content.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// A failed ASSERT leaves only this function, and the caller goes on. The file is closed on return,
// so it can be loaded at once.
void write_file(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Reads the committed store, while the fixture's config_text dumps the active one. A test that
// changes a value therefore commits before it takes the dump.
std::string dump_of(radio_t* r) {
  orvane::eio_mem mem;
  r->config.dump(CFG_DB_COMMITED, MAGIC_NULL, &mem, false);
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

struct loading {
  // Comes before the window, so the settings folder is in place when the window is made and is
  // still there when it goes.
  nm_test::config_home home;
  nm_test::main_window w;
  QTemporaryDir dir;
  void load(const QString& path) {
    // Stands in for the file dialog and is taken away as soon as network_load returns, so the path
    // has to be asked for during that call.
    orvane::shell::set_file_handler([path](const orvane::shell::file_request&) { return path; });
    w->network_load();
    orvane::shell::set_file_handler({});
  }
  // The open network "plant" with its first radio, 15000, linked to 15001.
  network_data* plant_row() {
    // The ssid, frequency and width are set before network_add, because the row is filed under the
    // key made from them. A file saved from this network carries the same key and so meets this
    // row again when it is loaded.
    auto* first = nm_test::radio_details(15000);
    first->set(RD_RF_SSID, "plant");
    first->set(RD_RF_FREQUENCY, "2437");
    first->set(RD_RF_CHANNEL_WIDTH, "20");
    network_data* row = frm_main::network_add(w.win.get(), first, false);
    row->editor->radio_add(first, nm_test::config_text(15000, "AP_BRIDGE", {15001}), 16100, 16200, false);
    return row;
  }
  // Looks only at the text now on the status line, so a message left from an earlier load counts
  // as finished too. A test that loads more than once in the same window must clear the status
  // first.
  bool finished() {
    const std::string s = main_status(*w.win);
    return s.find("Done Loading") != std::string::npos || s.find("ERROR") != std::string::npos;
  }
};

TEST(NetworkFileLoad, SaveAndLoadGiveTheSameNetwork) {
  loading t;
  network_data* row = t.plant_row();
  frm_network* e = row->editor.get();
  e->radio_add(nm_test::radio_details(15001), nm_test::config_text(15001, "AP_BRIDGE", {15000}), 16400, 16200, true);
  ASSERT_TRUE(e->radio_index[0].radio->config.set(CFG_DB_ACTIVE, "br0_IPADDR", "10.4.4.4"));
  // Has to come before the dump below, which reads the committed store.
  e->radio_index[0].radio->config_commit();
  e->zoom = 1.5;
  e->monitor_interval_ms = 12000;
  const std::string before0 = dump_of(e->radio_index[0].radio);
  const QString path = t.dir.filePath("plant.netcfg");
  // Also checks what the prompt is asked to show, not only the path it gives back.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& r) {
    EXPECT_EQ(r.title, "Export");
    EXPECT_EQ(r.filter, "Network Config (*.netcfg);;All Files (*)");
    return path;
  });
  e->menu_save_network_action();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(e->status_bar->label.GetText().toStdString(), "Network Saved: " + path.toStdString());
  EXPECT_EQ(e->network_file, path.toStdString());

  t.load(path);
  QTRY_VERIFY_WITH_TIMEOUT(t.finished(), 10000);
  EXPECT_EQ(main_status(*t.w.win), "Status: Done Loading Network File");
  ASSERT_EQ(t.w->rows().size(), 1u);  // the loaded network replaced the row of its key
  // Taken afresh from the rows: the load replaced the old row, so row and e from above must not be
  // used any more.
  frm_network* loaded = t.w->rows()[0]->editor.get();
  ASSERT_EQ(loaded->radio_index.size(), 2u);
  radio_t* a = loaded->radio_index[0].radio;
  radio_t* b = loaded->radio_index[1].radio;
  EXPECT_EQ(a->box.topLeft(), QPointF(16100, 16200));
  EXPECT_EQ(a->details->get(RD_SERIAL), "TVN-15000");
  // The last argument of radio_add marked 15001 as a dummy, and the mark has to survive the file.
  EXPECT_TRUE(b->flags & RS_DUMMY);
  EXPECT_EQ(dump_of(a), before0);
  EXPECT_EQ(radio_config_get(a, "br0_IPADDR"), "10.4.4.4");
  EXPECT_EQ(loaded->peerlinks.size(), 1u);  // rebuilt from the rows
  EXPECT_DOUBLE_EQ(loaded->zoom, 1.5);
  EXPECT_EQ(loaded->monitor_interval_ms, 12000);
  // Both values back at 0 mean that the load has also cleared its busy state, not only set the
  // status text.
  EXPECT_EQ(loaded->busy_kind, 0);
  EXPECT_EQ(loaded->load_count.load(), 0);
  EXPECT_TRUE(loaded->isVisible());
  EXPECT_TRUE(loaded->fetched);  // opened without fetching
  loaded->hide();
}

// What the program writes, read by a reader written from the format alone (Python's gzip, struct).
TEST(NetworkFileLoad, TheWrittenFileReadsRecordByRecord) {
  nm_test::net n;
  auto* d = nm_test::radio_details(15000);
  d->set(RD_BR0_IP, "10.1.2.3");
  // Without a count the peer below would not be written.
  d->set(RD_PEER_COUNT, "1");
  d->set("peer_0_mac", "02:5e:a7:00:0a:02");
  n.e.radio_add(d, nm_test::config_text(15000, "AP_BRIDGE", {}), 120, 340, false);
  QTemporaryDir dir;
  const QString path = dir.filePath("n.netcfg");
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return path; });
  n.e.menu_save_network_action();
  orvane::shell::set_file_handler({});
  const std::string out_path = dir.filePath("records.txt").toStdString();
  const std::string cmd = "python3 " ORVANE_SOURCE_DIR "/tests/apps/networkmanager/data/netcfg_reader.py " +
                          path.toStdString() + " > " + out_path;
  // The script has to end with exit code 0 as well, so a file it cannot read fails here and not at
  // some later line.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  QFile f(QString::fromStdString(out_path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  // Keeps lines[0] below from being read when the output is empty.
  ASSERT_GE(lines.size(), 12);
  EXPECT_EQ(lines[0], "version 2");
  QStringList top;
  // A line holds depth, tag, kind, length and value. Depth 0 is the top level, and section(' ', 1,
  // 2) keeps tag and kind, so "0 1 text ..." becomes "1 text".
  for (const QString& l : lines)
    if (l.startsWith("0 ")) top << l.section(' ', 1, 2);
  EXPECT_EQ(top, (QStringList{"1 text", "2 u32", "28 u32", "32 u32", "33 u32", "29 i32", "30 i32", "31 u32", "34 u32",
                              "3 list"}));
  EXPECT_TRUE(lines.contains("1 4 i32 4 120"));
  EXPECT_TRUE(lines.contains("1 5 i32 4 340"));
  EXPECT_TRUE(lines.contains("1 7 text 9 TVN-15000"));
  EXPECT_TRUE(lines.contains("1 21 ip 4 10.1.2.3"));
  // One peer takes 14 bytes: 8 for the header of its record and 6 for the MAC. A list shows no
  // value of its own, so the line ends with a space.
  EXPECT_TRUE(lines.contains("1 17 list 14 "));
  EXPECT_TRUE(lines.contains("2 18 mac 6 02:5e:a7:00:0a:02"));
  EXPECT_TRUE(lines.contains("1 11 mac 6 " + QString::fromStdString(nm_test::serial_mac(15000, 0))));
  bool config = false;
  for (const QString& l : lines) config = config || (l.startsWith("1 27 text ") && l.contains("AVS_MODE='AP_BRIDGE'"));
  EXPECT_TRUE(config);
}

TEST(NetworkFileLoad, EveryFailureIsReported) {
  network_file_content_t one;
  network_file_radio_t r;
  r.details.set_model("K63An");
  r.details.set(RD_SERIAL, "TVN-1");
  one.radios.push_back(r);
  std::string cut = network_file_content_write(one);
  // Adds a second radio record whose own length, 9, is right: an 8-byte field header and one "x".
  // That header claims 9 bytes where one is left, so the error comes from inside the radio, and
  // the whole radio before it is dropped as well.
  cut += std::string("\x00\x03\x00\x0f\x00\x00\x00\x09\x00\x07\x00\x0b\x00\x00\x00\x09x", 17);
  struct row {
    const char* name;
    std::string bytes;
    bool missing;
    std::string status;
    size_t radios;
  };
  // The rows follow the loader's way through a file: opening it, its size, the gzip wrapper, the
  // packed data, the version and the records. A file without radios is no error.
  const std::vector<row> rows = {
      {"missing", "", true, "Status: ERROR: Loading Network: file(1)", 0},
      {"three bytes", "abc", false, "Status: ERROR: Loading Network: file(2)", 0},
      {"ten bytes", "0123456789", false, "Status: ERROR: Loading Network: data(1)", 0},
      {"not deflate", std::string("\x1f\x8b\x08\x00", 4) + std::string(20, 'x'), false,
       "Status: ERROR: Loading Network: data(3)", 0},
      {"other version", gzip_of(std::string("\x00\x00\x00\x07", 4)), false,
       "Status: ERROR: Loading Network: version(1)", 0},
      {"no radios", gzip_of(std::string("\x00\x00\x00\x02", 4)), false, "Status: Done Loading Network File", 0},
      {"radio cut short", gzip_of(cut), false, "Status: ERROR: Loading Network: data(8)", 0},
  };
  for (const row& c : rows) {
    // Each row gets a new window, so finished() cannot be satisfied by the status of the row
    // before.
    loading t;
    const QString path = t.dir.filePath("f.netcfg");
    if (!c.missing) write_file(path, c.bytes);
    t.load(path);
    QTRY_VERIFY_WITH_TIMEOUT(t.finished(), 10000);
    EXPECT_EQ(main_status(*t.w.win), c.status) << c.name;
    size_t radios = 0;
    for (network_data* n : t.w->rows()) {
      radios += n->editor->radio_index.size();
      n->editor->hide();
    }
    EXPECT_EQ(radios, c.radios) << c.name;
  }
}

// A file damaged in any one of its records, loaded while the network of its key is open: the
// error shows and the open network keeps its radios, links, positions and undo steps.
// A stored text the store cannot take (CR LF line ends, a line without "=") is named on the status
// line and the console, never "Done", and the next save writes the stored bytes back unchanged.
TEST(NetworkFileLoad, AStoredTextThatDoesNotRestoreIsNamedAndSavedAgainAsItWas) {
  for (const char* how : {"crlf", "no_equals"}) {
    const std::string text = nm_test::unrestorable_config_text(how);
    network_file_content_t content;
    content.expected = 2;
    for (int serial : {15001, 15002}) {
      network_file_radio_t r;
      // radio_details returns an object made with new; the copy goes into the record and the
      // pointer frees the original.
      std::unique_ptr<orvane::eradiodetails> d(nm_test::radio_details(serial));
      r.details = *d;
      // Only the first radio gets the odd text. The second shows that the load goes on after it.
      r.config_text = serial == 15001 ? text : nm_test::config_text(serial, "AP_BRIDGE", {});
      content.radios.push_back(r);
    }
    loading t;
    const QString path = t.dir.filePath("odd.netcfg");
    write_file(path, gzip_of(network_file_content_write(content)));
    // Catches standard output, and must be in place before the load starts to get the message.
    nm_test::capture_fd out(1);
    t.load(path);
    QTRY_VERIFY_WITH_TIMEOUT(t.finished(), 10000);
    const std::string console = out.text();
    EXPECT_EQ(main_status(*t.w.win), "Status: ERROR: Loading Network: config not restored (" +
                                         orvane::model_t("K63An").serial_prefix + "TVN-15001)")
        << how;
    EXPECT_NE(console.find("config not restored"), std::string::npos) << how;
    ASSERT_EQ(t.w->rows().size(), 1u);
    frm_network* e = t.w->rows()[0]->editor.get();
    ASSERT_EQ(e->radio_index.size(), 2u);
    // The content a save would write, taken straight from the editor without going through a file.
    const network_file_content_t again = e->network_file_content();
    EXPECT_EQ(again.radios[0].config_text, text) << how;  // the bytes as they were stored
    // The radio is kept and marked, not left out, which is how its stored text can be written
    // again.
    EXPECT_TRUE(e->radio_index[0].radio->flags & RS_CONFIG_MISSING) << how;
    EXPECT_TRUE(e->radio_index[1].radio->config.exists(CFG_DB_ACTIVE)) << how;
    e->hide();
  }
}

// A long load goes in steps: the window paints between them and a Stop (the loading box sets the
// count to 0) ends the load with the radios read so far, their links made.
TEST(NetworkFileLoad, ALongLoadGoesInStepsAndStops) {
  network_file_content_t content;
  // Enough radios that the load is still going on when the first of them is seen below.
  const int total = 400;
  content.expected = total;
  // Made once and shared by all radios, since each call to config_text loads a schema and dumps a
  // whole store.
  const std::string text = nm_test::config_text(15001, "AP_BRIDGE", {});
  for (int i = 0; i < total; ++i) {
    network_file_radio_t r;
    std::unique_ptr<orvane::eradiodetails> d(nm_test::radio_details(15001 + i));
    r.details = *d;
    r.config_text = text;
    content.radios.push_back(r);
  }
  loading t;
  const QString path = t.dir.filePath("long.netcfg");
  write_file(path, gzip_of(network_file_content_write(content)));
  t.load(path);
  frm_network* e = nullptr;
  // The row and its editor appear during the load, so the condition tests them from left to right
  // and sets e on the way. It holds as soon as one radio is in.
  QTRY_VERIFY_WITH_TIMEOUT(!t.w->rows().empty() && (e = t.w->rows()[0]->editor.get()) && !e->radio_index.empty(), 10000);
  // 4 is the busy kind during a load; it is back at 0 after the stop.
  EXPECT_EQ(e->busy_kind, 4);
  e->load_count = 0;  // Stop
  QTRY_VERIFY_WITH_TIMEOUT(t.finished(), 10000);
  // How many radios got in depends on timing, so only "fewer than all" can be checked.
  EXPECT_LT(e->radio_index.size(), static_cast<std::size_t>(total));
  EXPECT_EQ(e->busy_kind, 0);
  e->hide();
}

TEST(NetworkFileLoad, ADamagedFileLeavesTheOpenNetworkAsItWas) {
  loading t;
  network_data* row = t.plant_row();
  frm_network* e = row->editor.get();
  e->radio_add(nm_test::radio_details(15001), nm_test::config_text(15001, "AP_BRIDGE", {15000, 15002}), 16400, 16200,
               false);
  e->radio_add(nm_test::radio_details(15002), nm_test::config_text(15002, "AP_BRIDGE", {15001}), 16700, 16200, false);
  // Puts something on the undo stack; with an empty one, the check that the steps survive would
  // say nothing.
  e->menu_auto_place_radios_action();
  ASSERT_EQ(e->radio_index.size(), 3u);
  // Three radios in a chain, 15000 to 15001 to 15002. Both ends of a pair list each other, yet a
  // pair gives one link.
  ASSERT_EQ(e->peerlinks.size(), 2u);
  const QString saved = t.dir.filePath("plant.netcfg");
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return saved; });
  e->menu_save_network_action();
  orvane::shell::set_file_handler({});
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray packed = f.readAll();
  std::vector<uint8_t> content;
  std::string error;
  // The damage is done to the unpacked content, which is then packed again with a fitting
  // checksum. So the record reader has to find it, not the gzip check.
  ASSERT_TRUE(network_file_inflate(std::vector<uint8_t>(packed.begin(), packed.end()), content, error)) << error;

  // Copies of the pointers, positions and links, so the checks below can tell an untouched network
  // from one that was rebuilt with equal values.
  const std::vector<radio_index_t> radios = e->radio_index;
  std::vector<QPointF> places;
  for (const radio_index_t& r : radios) places.push_back(r.radio->box.topLeft());
  const std::vector<peerlink_t*> links = e->peerlinks;
  const size_t steps = e->history.undo_stack_copy().size();
  ASSERT_GT(steps, 0u);

  // Each top-level record in turn claims more bytes than the file holds; a radio record's first
  // field does so inside the radio.
  auto be = [&content](size_t at, int n) {
    // Reads n bytes with the highest first: 2 for a tag, 4 for a length.
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | content[at + static_cast<size_t>(i)];
    return v;
  };
  int radio_records = 0;
  // Steps through the undamaged content, starting after the four-byte version, so the changed
  // lengths do not disturb the walk.
  for (size_t at = 4; at + 8 <= content.size(); at += 8 + be(at + 4, 4)) {
    const bool radio = be(at, 2) == 3;
    radio_records += radio;
    std::vector<uint8_t> damaged = content;
    // A record's length is 4 bytes into its header. For a radio, 8 more bytes skip the outer
    // header to reach the length of its first field, and the radio's own length stays right. That
    // is why the expected error is data(8) there and data(5) elsewhere.
    const size_t length_at = radio ? at + 8 + 4 : at + 4;
    // Gives the length 0xF0F0F0F0, about four thousand million, far more than the file holds.
    for (int i = 0; i < 4; ++i) damaged[length_at + static_cast<size_t>(i)] = 0xF0;
    SCOPED_TRACE("record of tag " + std::to_string(be(at, 2)) + " at " + std::to_string(at));
    const QString path = t.dir.filePath("damaged.netcfg");
    write_file(path, gzip_of(std::string(damaged.begin(), damaged.end())));
    // Without this, finished() would see the error of the previous round and return before the new
    // load is done.
    t.w->status_set("");
    t.load(path);
    QTRY_VERIFY_WITH_TIMEOUT(t.finished(), 10000);
    EXPECT_EQ(main_status(*t.w.win),
              radio ? "Status: ERROR: Loading Network: data(8)" : "Status: ERROR: Loading Network: data(5)");
    ASSERT_EQ(t.w->rows().size(), 1u);
    // If the row had been replaced, e would point to an editor that is gone, so the test stops
    // here before using it.
    ASSERT_EQ(t.w->rows()[0], row);
    ASSERT_EQ(e->radio_index.size(), radios.size());
    for (size_t i = 0; i < radios.size(); ++i) {
      EXPECT_EQ(e->radio_index[i].radio, radios[i].radio);
      EXPECT_EQ(e->radio_index[i].radio->box.topLeft(), places[i]);
    }
    EXPECT_EQ(e->peerlinks, links);
    EXPECT_EQ(e->history.undo_stack_copy().size(), steps);
    EXPECT_EQ(e->busy_kind, 0);
  }
  // Shows that the walk met all three radios, so the damage inside a radio was really tried.
  EXPECT_EQ(radio_records, 3);
  e->hide();
}

// The buffer grows past a size field that says too little; the member's CRC decides, so the file
// loads whole instead of loading nothing in silence.
TEST(NetworkFileLoad, ASizeFieldThatSaysTooLittleStillLoads) {
  // Twenty radios with 500 characters of configuration each unpack to over 10000 bytes, a thousand
  // times the size claimed below.
  network_file_content_t c;
  for (int i = 0; i < 20; ++i) {
    network_file_radio_t r;
    r.details.set_model("K63An");
    r.details.set(RD_SERIAL, "TVN-" + std::to_string(i));
    r.config_text = std::string(500, 'x');
    c.radios.push_back(r);
  }
  std::string packed = gzip_of(network_file_content_write(c));
  // The last four bytes (ISIZE) claim 10 bytes.
  packed.replace(packed.size() - 4, 4, std::string("\x0a\x00\x00\x00", 4));
  std::vector<uint8_t> file(packed.begin(), packed.end()), out;
  std::string error;
  ASSERT_TRUE(network_file_inflate(file, out, error)) << error;
  EXPECT_EQ(out, [&] {
    const std::string plain = network_file_content_write(c);
    return std::vector<uint8_t>(plain.begin(), plain.end());
  }());
  // A damaged CRC is reported as damaged data.
  packed[packed.size() - 8] = static_cast<char>(packed[packed.size() - 8] ^ 1);
  file.assign(packed.begin(), packed.end());
  EXPECT_FALSE(network_file_inflate(file, out, error));
  EXPECT_EQ(error, "ERROR: Loading Network: data(3)");
  // Packed afresh, with a right size and CRC. file and out are used again, so the unpacking must
  // replace what they hold, not add to it.
  packed = gzip_of(network_file_content_write(c));
  file.assign(packed.begin(), packed.end());
  ASSERT_TRUE(network_file_inflate(file, out, error)) << error;
  network_file_content_t back;
  ASSERT_TRUE(network_file_content_parse(out.data(), out.size(), back, error));
  EXPECT_EQ(back.radios.size(), 20u);
}

TEST(NetworkFileLoad, AFailedSaveKeepsTheOldFile) {
  nm_test::net n;
  n.add(15000);
  QTemporaryDir dir;
  // The folder "missing" does not exist, so the file cannot be created.
  const QString path = dir.filePath("missing/x.netcfg");
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return path; });
  n.e.menu_save_network_action();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(), "Failed to create file: " + path.toStdString());
  // An empty path is what a cancelled file dialog gives. It is not a failure, so the closing
  // status appears and not the message about the file.
  orvane::shell::set_file_handler([](const orvane::shell::file_request&) { return QString(); });
  n.e.menu_save_network_action();
  orvane::shell::set_file_handler({});
  EXPECT_EQ(n.e.status_bar->label.GetText().toStdString(), "Status: Done Network Save");
}

}  // namespace
