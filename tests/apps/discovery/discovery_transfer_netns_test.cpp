// The transfer actions of the real window against simulated radios over veth: Get Config of three
// radios at once, Put Config with STANDARD, a firmware update and a crash dump.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "discovery_netns.h"
#include "controls/eoption.h"
#include "controls/eprogress.h"
#include "shell/prompts.h"

using namespace disc_test;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, not an error, because the stream iterator
// then equals the end at once. Waits can therefore poll a file that doesn't exist yet.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The four address values share the prefix 02:5e:a7, so one search for it tells whether an
// original address survived a restore.
const std::string kText =
    "HOSTNAME='sim'\neth0_HWADDR='02:5e:a7:00:09:00'\neth1_HWADDR='02:5e:a7:00:09:01'\n"
    "wlan0_HWADDR='02:5e:a7:00:09:02'\nwlan1_HWADDR='02:5e:a7:00:09:03'\n";

// Writes the simulator's JSON and, for radio i, a folder r<i> holding the configuration it serves
// and whatever it stores. The ID line differs per radio, so answers mixed up between parallel
// transfers show in the saved files.
std::string transfer_config(const fs::path& dir) {
  std::ostringstream o;
  o << R"({"interfaces": ["vb0", "vb1"], "radios": [)";
  const char* models[] = {"K63An", "K63An", "K52C"};
  for (int i = 0; i < 3; ++i) {
    const fs::path rd = dir / ("r" + std::to_string(i));
    fs::create_directories(rd);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // simulator is started with this configuration.
    std::ofstream(rd / "config.txt") << kText << "ID='" << i << "'\n";
    // The addition binds tighter than <<, so i = 2 writes serial 14002. The comma goes before each
    // radio but the first, which keeps the JSON list valid.
    o << (i ? "," : "") << R"({"serial": )" << 14000 + i << R"(, "interface": "vb0", "model": ")" << models[i]
      << R"(", "version": "3.1.)" << i << R"(", "transfer": {"config_file": ")" << (rd / "config.txt").string()
      << R"(", "store_dir": ")" << rd.string() << R"("}})";
  }
  o << "]}";
  return o.str();
}

// Gives an empty string for a missing file, damaged data or a text above the 1 MiB buffer. A check
// that something is absent from the result also passes on an empty string, so it needs a positive
// check beside it.
std::string gunzip_file(const fs::path& p) {
  const std::string gz = read_all(p);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(1 << 20, '\0');
  size_t n = 0;
  const auto r = libdeflate_gzip_decompress(d, gz.data(), gz.size(), out.data(), out.size(), &n);
  libdeflate_free_decompressor(d);
  out.resize(r == LIBDEFLATE_SUCCESS ? n : 0);
  return out;
}

// The index counts rows of the transfer window, not of the radio list. A row that isn't there
// gives an empty string, so a wait can start before the row has been made.
std::string row_status(frm_main& w, int index) {
  auto* r = w.transfer_window->row_at(index);
  return r ? r->status_label->text().toStdString() : std::string();
}

// A configuration archive as Get Config saves it.
std::string save_archive(const fs::path& archive, const std::string& body) {
  // The buffer starts at the compressor's worst-case size and is then cut to the length really
  // written; without the cut, zero bytes would follow the gzip trailer.
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::string gz(libdeflate_gzip_compress_bound(c, body.size()), '\0');
  gz.resize(libdeflate_gzip_compress(c, body.data(), body.size(), gz.data(), gz.size()));
  libdeflate_free_compressor(c);
  return config_get_save(archive.string(), "K63An", "3.1.0", reinterpret_cast<const uint8_t*>(gz.data()),
                         static_cast<uint32_t>(gz.size()));
}

// Switches the simulator's transfers on in the constructor, before a test can call up(). With the
// prompts captured, a test sets prompt_answer ahead of an action and reads prompts after it.
struct transfer_lab : discovery_lab {
  fs::path dir;
  transfer_lab() {
    sim.transfers = true;
    dir = home.dir / "radios";
    fs::create_directories(dir);
    capture_prompts();
  }
  // The three radios of transfer_config, listed.
  bool up_three_radios() { return up(transfer_config(dir)) && discover(3); }
};

}  // namespace

TEST(DiscoveryTransferNetns, GetConfigOfThreeRadiosAtOnce) {
  ORVANE_REQUIRE_NETNS();
  // The ASSERT macros leave with a plain return, so the body has to be a void lambda. A failed one
  // ends the body there, and lab is still destroyed on the way out.
  disc_test::run_isolated([] {
    transfer_lab lab;
    ASSERT_TRUE(lab.up_three_radios()) << lab.error;
    frm_main& w = lab.window();
    std::vector<std::string> titles;
    // The title is stored before the name is built, so the files count from 1: the first dialog
    // gets got1.cfg, the third got3.cfg.
    orvane::shell::set_file_handler([&](const orvane::shell::file_request& rq) {
      titles.push_back(rq.title.toStdString() + "|" + rq.start.toStdString());
      return QString::fromStdString((lab.dir / ("got" + std::to_string(titles.size()) + ".cfg")).string());
    });
    w.list->selectAll();
    w.menu_config_get_action();
    // Checked without a wait: all the dialogs are answered inside the menu action, while the
    // transfers themselves need the event loop.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Save Config for " + w.list_model->row(0).cells[0] + "|" + w.list_model->row(0).cells[0] + ".cfg");
    ASSERT_TRUE(wait_until([&] {
      for (int i = 0; i < 3; ++i)
        if (row_status(w, i) != "Status: Get Config done.") return false;
      return true;
    }, 20000)) << row_status(w, 0) << " / " << row_status(w, 1) << " / " << row_status(w, 2) << lab.sim.read_log();
    // Dialogs follow list order, so got<i+1>.cfg belongs to list row i. That order needn't be
    // serial order, so the expected content is found through the serial: 14002 gives k = 2, hence
    // version 3.1.2 and folder r2.
    for (int i = 0; i < 3; ++i) {
      const std::string serial = w.list_model->row(i).radio->details->get_serial();
      const fs::path file = lab.dir / ("got" + std::to_string(i + 1) + ".cfg");
      const fs::path x = lab.dir / ("x" + std::to_string(i));
      fs::create_directories(x);
      // The system's tar unpacks the archive, so the result doesn't depend on the program's own
      // reader agreeing with its own writer.
      ASSERT_EQ(std::system(("tar -xf '" + file.string() + "' -C '" + x.string() + "'").c_str()), 0);
      const int k = std::stoi(serial) - 14000;
      EXPECT_EQ(read_all(x / "build"), "3.1." + std::to_string(k));
      EXPECT_EQ(read_all(x / "config"), read_all(lab.dir / ("r" + std::to_string(k)) / "config.txt"));
    }
  });
}

TEST(DiscoveryTransferNetns, PutConfigStandardAndAnUpdate) {
  ORVANE_REQUIRE_NETNS();
  // The three transfer waits may take 20 + 20 + 30 = 70 s together, more than the default limit of
  // 60 s, so this body is given 90 s.
  disc_test::run_isolated([] {
    transfer_lab lab;
    ASSERT_TRUE(lab.up_three_radios()) << lab.error;
    frm_main& w = lab.window();
    // Our own archive of a configuration, sent to radio 14000 with STANDARD.
    const fs::path archive = lab.dir / "saved.cfg";
    // X='1' isn't in the configuration the simulated radios serve, so finding it in the upload
    // proves that the text came from this archive.
    ASSERT_EQ(save_archive(archive, kText + "X='1'\n"), "Get Config done.");
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(archive.string()); });
    const int r0 = lab.row_of("14000");
    ASSERT_GE(r0, 0);
    ASSERT_EQ(w.list_model->row(r0).radio->details->get_model_base(), "k63a");
    w.list->selectRow(r0);
    // Has to be set before the action, because the prompt is answered while the menu call is still
    // running.
    lab.prompt_answer = 0;  // STANDARD
    w.menu_config_put_action();
    ASSERT_EQ(lab.prompts.size(), 1u);
    EXPECT_EQ(lab.prompts[0].title, "Restore - File Upload");
    EXPECT_EQ(lab.prompts[0].buttons, (QStringList{"STANDARD", "CLONE", "Cancel"}));
    // Transfer rows are added at the end and none is removed in this test, so the three transfers
    // are rows 0, 1 and 2 whatever list row their radio had.
    ASSERT_TRUE(wait_until([&] { return row_status(w, 0) == "Status: Put Config done. !!do not power radio off!!"; }, 20000))
        << row_status(w, 0);
    const std::string sent = gunzip_file(lab.dir / "r0" / "put.bin");
    // Three checks belong together: the address is zeroed, no original address is left, and an
    // unrelated value is still there. The second alone would also pass on an upload that failed to
    // unpack.
    EXPECT_NE(sent.find("eth0_HWADDR='00:00:00:00:00:00'"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("02:5e:a7"), std::string::npos) << sent;
    EXPECT_NE(sent.find("X='1'"), std::string::npos);
    // The radio restarts: its row leaves the list.
    EXPECT_LT(lab.row_of("14000"), 0);

    // A radio of another model never sees the prompt; the file's values go unchanged.
    const int r2 = lab.row_of("14002");
    ASSERT_GE(r2, 0);
    w.list->selectRow(r2);
    w.menu_config_put_action();
    // Still 1 from the first put: the count would be 2 if this put had asked as well.
    EXPECT_EQ(lab.prompts.size(), 1u);
    ASSERT_TRUE(wait_until([&] { return row_status(w, 1) == "Status: Put Config done. !!do not power radio off!!"; }, 20000))
        << row_status(w, 1);
    EXPECT_NE(gunzip_file(lab.dir / "r2" / "put.bin").find("eth0_HWADDR='02:5e:a7:00:09:00'"), std::string::npos);

    // An update of radio 14001 from a Talvren image; the filter was preselected by its model.
    const fs::path image = lab.dir / "talvren-fw.img";
    std::string bytes(5000, '\0');
    // The cast keeps the low byte, so byte 20 is 260 - 256 = 4. As 13 is odd, each run of 256
    // bytes holds every byte value once, zero included, so a transfer that treats data as text
    // would fail.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    std::ofstream(image, std::ios::binary) << bytes;
    QString selected;
    orvane::shell::set_file_handler([&](const orvane::shell::file_request& rq) {
      selected = rq.selected_filter;
      return QString::fromStdString(image.string());
    });
    // Looked up again by serial, because radios that restart after a put leave the list and the
    // rows below them move up.
    const int r1 = lab.row_of("14001");
    ASSERT_GE(r1, 0);
    w.list->selectRow(r1);
    w.menu_update_adaptive_action();
    EXPECT_EQ(selected, frm_main::update_filters()[1]);
    ASSERT_TRUE(wait_until([&] { return row_status(w, 2) == "Status: Update done. !!do not power radio off!!"; }, 30000))
        << row_status(w, 2);
    EXPECT_EQ(read_all(lab.dir / "r1" / "update.bin"), bytes);
    ASSERT_EQ(w.update_list.size(), 1u);
    // The adaptive menu action has to pass its choice on to the tracked update; the bytes received
    // would look the same without it.
    EXPECT_TRUE(w.update_list.at(0)->adaptive_pause);
  }, std::chrono::seconds(90));
}

TEST(DiscoveryTransferNetns, CrashDumpOfThreeFrames) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    transfer_lab lab;
    ASSERT_TRUE(lab.up(R"({"interfaces": ["vb0"], "radios": [{"serial": 14000, "interface": "vb0"},
        {"serial": 14001, "interface": "vb0", "crashdump": {"sizes": [1500], "first_byte": 3}}]})"))
        << lab.error;
    ASSERT_TRUE(lab.discover(2));
    frm_main& w = lab.window();
    const fs::path dump = lab.dir / "radio.crashdump";
    const fs::path other = lab.dir / "other.crashdump";
    int n = 0;
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) {
      // The first dialog gets dump and later ones get other, so a file written by the second
      // request can't be mistaken for the first.
      return QString::fromStdString((n++ == 0 ? dump : other).string());
    });
    w.list->selectRow(lab.row_of("14000"));
    w.menu_crashdump_get_action();
    ASSERT_TRUE(wait_until([&] { return row_status(w, 0) == "Status: Get CrashDump Done"; })) << row_status(w, 0);
    EXPECT_EQ(w.transfer_window->row_at(0)->progress->getValue(), 100);
    const std::string got = read_all(dump);
    ASSERT_EQ(got.size(), 3u * 1486u);
    // Byte i of block k is k * 7 + i modulo 256. For k = 2 the first byte is 14 and the last is 14
    // + 1485 = 1499, which leaves 219. Checking both ends of each block finds bytes lost or
    // doubled where blocks meet.
    for (int k = 0; k < 3; ++k)
      for (int i : {0, 1485}) EXPECT_EQ(static_cast<uint8_t>(got[static_cast<size_t>(k * 1486 + i)]), static_cast<uint8_t>(k * 7 + i));
    // Frames whose byte 0 is not 0 are no crash dump: the row keeps waiting, no file appears.
    w.list->selectRow(lab.row_of("14001"));
    w.menu_crashdump_get_action();
    // Each request adds one log entry, so 2 means that the second radio was asked. Only after
    // that, and the short wait for its frames, does a missing file say anything.
    ASSERT_TRUE(wait_until([&] { return lab.count(" crashdump ") == 2; }));
    QTest::qWait(300);
    EXPECT_EQ(row_status(w, 1), "Status: Start Get CrashDump");
    EXPECT_FALSE(fs::exists(other));
    // Closing the window with a download and a transfer running.
    lab.close_window();
  });
}

TEST(DiscoveryTransferNetns, RemovingARowAndClosingMidTransfer) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    transfer_lab lab;
    // A slow get: small blocks with a pause between them.
    const fs::path text = lab.dir / "big.txt";
    {
      std::ofstream out(text, std::ios::binary);
      uint32_t x = 7;
      for (int i = 0; i < 40000; ++i) {
        // The product wraps at 32 bits by design. From x = 7 the first step gives 3429651764; its
        // upper half is 52332, and 52332 % 26 = 20, so the first letter is 'u'. Such text
        // compresses badly, which keeps the transfer many blocks long.
        x = x * 1103515245u + 12345u;
        out.put(static_cast<char>('a' + (x >> 16) % 26));
      }
    }
    std::ostringstream cfg;
    cfg << R"({"interfaces": ["vb0"], "radios": [)";
    for (int i = 0; i < 2; ++i)
      cfg << (i ? "," : "") << R"({"serial": )" << 14000 + i << R"(, "interface": "vb0", "model": "K52C", "transfer": {"config_file": ")"
          << text.string() << R"(", "get_block_size": 256, "block_gap_us": 3000}})";
    cfg << "]}";
    ASSERT_TRUE(lab.up(cfg.str())) << lab.error;
    ASSERT_TRUE(lab.discover(2));
    frm_main& w = lab.window();
    int n = 0;
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) {
      return QString::fromStdString((lab.dir / ("slow" + std::to_string(n++) + ".cfg")).string());
    });
    w.list->selectAll();
    w.menu_config_get_action();
    ASSERT_EQ(w.config_get_list.size(), 2u);
    auto* first = w.transfer_window->row_at(0);
    // Progress above 5 shows that blocks have arrived, so the removal below hits a transfer in
    // full flow and not one still starting.
    ASSERT_TRUE(wait_until([&] { return first->progress->getValue() > 5; }, 20000)) << lab.sim.read_log();
    // Removed while its blocks keep coming; the other goes on.
    first->remove_button->click();
    // The removal runs after the click has returned, so it needs the event loop. The pointer first
    // mustn't be used from here on, as its row is gone.
    ASSERT_TRUE(wait_until([&] { return w.config_get_list.size() == 1u; }));
    EXPECT_EQ(w.transfer_window->row_count(), 1);
    // Gives blocks still on their way to the removed transfer time to arrive; they mustn't bring
    // its file into being.
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(lab.dir / "slow0.cfg"));
    auto* second = w.transfer_window->row_at(0);
    // The second transfer getting past 20 shows that removing its neighbour didn't stop or
    // redirect it.
    ASSERT_TRUE(wait_until([&] { return second->progress->getValue() > 20; }, 20000));
    // The window closes with the second transfer still running.
    lab.close_window();
  });
}

TEST(DiscoveryTransferNetns, RadiosThatRefuseOrLoseAnswers) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    transfer_lab lab;
    std::ostringstream cfg;
    const fs::path text = lab.dir / "c.txt";
    std::ofstream(text) << "A='1'\n";
    // 14000 refuses the get, 14001 loses its first start answer, 14002 refuses the put.
    const char* faults[] = {R"("result": {"0x02": 5})", R"("drop_first": {"0x02": 1})", R"("result": {"0x05": 34})"};
    cfg << R"({"interfaces": ["vb0"], "radios": [)";
    for (int i = 0; i < 3; ++i)
      cfg << (i ? "," : "") << R"({"serial": )" << 14000 + i << R"(, "interface": "vb0", "model": "K52C", "transfer": {"config_file": ")"
          << text.string() << R"(", "store_dir": ")" << lab.dir.string() << R"(", )" << faults[i] << "}}";
    cfg << "]}";
    ASSERT_TRUE(lab.up(cfg.str())) << lab.error;
    ASSERT_TRUE(lab.discover(3));
    frm_main& w = lab.window();
    int n = 0;
    // Save dialogs get got0.cfg for 14000 and got1.cfg for 14001. The put opens got1.cfg, so it
    // can only start once the second get has finished and written that archive.
    orvane::shell::set_file_handler([&](const orvane::shell::file_request& rq) {
      if (rq.mode == orvane::shell::file_mode::open) return QString::fromStdString((lab.dir / "got1.cfg").string());
      return QString::fromStdString((lab.dir / ("got" + std::to_string(n++) + ".cfg")).string());
    });
    w.list->selectRow(lab.row_of("14000"));
    w.menu_config_get_action();
    w.list->selectRow(lab.row_of("14001"));
    w.menu_config_get_action();
    // Only the start of the text is compared: rfind with position 0 matches at the beginning or
    // not at all, and the number in the brackets is left open.
    ASSERT_TRUE(wait_until([&] { return row_status(w, 0).rfind("Status: ERROR: Protocol (", 0) == 0; })) << row_status(w, 0);
    // The lost start answer is asked for again (the real period: 5 s).
    ASSERT_TRUE(wait_until([&] { return row_status(w, 1) == "Status: Get Config done."; }, 20000)) << row_status(w, 1);
    EXPECT_FALSE(fs::exists(lab.dir / "got0.cfg"));
    // A refused put ends in its error, and the radio is told to abort.
    w.list->selectRow(lab.row_of("14002"));
    w.menu_config_put_action();
    ASSERT_TRUE(wait_until([&] { return row_status(w, 2).rfind("Status: ERROR: Protocol (", 0) == 0; })) << row_status(w, 2);
    // A put that succeeds takes the radio off the list because it restarts; a refused one must
    // leave it there.
    EXPECT_GE(lab.row_of("14002"), 0);
    ASSERT_TRUE(wait_until([&] { return read_all(lab.dir / "digest_0e.txt") == std::string(32, 'f'); }))
        << read_all(lab.dir / "digest_0e.txt");
    lab.close_window();
  }, std::chrono::seconds(90));
}

TEST(DiscoveryTransferNetns, CrashDumpInUdpModeReceivesNothing) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    transfer_lab lab;
    ASSERT_TRUE(lab.up(R"({"interfaces": ["vb0"], "udp": {"address": "0.0.0.0", "port": 14402},
        "radios": [{"serial": 14000, "interface": "vb0", "udp": true}]})"))
        << lab.error;
    frm_main& w = lab.window();
    // UDP is switched on before the discovery, so the radio is found, and later asked, over UDP.
    w.use_udp_option->Set(1);
    w.use_udp_action();
    ASSERT_TRUE(lab.discover(1));
    const fs::path dump = lab.dir / "udp.crashdump";
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(dump.string()); });
    w.list->selectRow(0);
    w.menu_crashdump_get_action();
    // The request goes out; frames of the dump could come only on the raw path, which UDP mode leaves alone.
    ASSERT_TRUE(wait_until([&] { return lab.count(" udp ") >= 2 && lab.count(" crashdump ") == 1; })) << lab.sim.read_log();
    // The radio's frames sent anyway (asked for over raw Ethernet by hand) are not taken while UDP is active.
    orvane::conninfo_t raw;
    raw.device = lab.manager->get_devs()[0];
    raw.is_raw = 1;
    const uint8_t radio_mac[6] = {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00};
    std::memcpy(raw.peer_mac, radio_mac, 6);
    orvane::epacket_ptr p(orvane::epacket_crashdump(&raw));
    ASSERT_TRUE(p);
    lab.manager->send(raw.device, raw.peer_mac, p->data, p->length);
    ASSERT_TRUE(wait_until([&] { return lab.count(" raw vb0 ") >= 1; })) << lab.sim.read_log();
    // Nothing can signal a frame that was ignored, so the test lets events run for a while and
    // then checks that neither the row nor the file changed.
    QTest::qWait(300);
    EXPECT_EQ(row_status(w, 0), "Status: Start Get CrashDump");
    EXPECT_FALSE(fs::exists(dump));
  });
}

// The list changes while the file dialog is open (a radio above the chosen one restarts and leaves
// it): the put goes to the radio that was chosen, not to the one that moved into its row.
TEST(DiscoveryTransferNetns, PutGoesToTheChosenRadioWhenRowsMoveDuringTheDialog) {
  ORVANE_REQUIRE_NETNS();
  disc_test::run_isolated([] {
    transfer_lab lab;
    ASSERT_TRUE(lab.up_three_radios()) << lab.error;
    frm_main& w = lab.window();
    const fs::path archive = lab.dir / "saved.cfg";
    ASSERT_EQ(save_archive(archive, kText), "Get Config done.");
    // Turns a list row into the store folder of the radio shown there now. It has to be called
    // before the dialog, since afterwards the same row number means another radio.
    const auto store_of = [&](int row) {
      return lab.dir / ("r" + std::to_string(std::stoi(w.list_model->row(row).radio->details->get_serial()) - 14000));
    };
    const fs::path chosen = store_of(1), moved_up = store_of(2);
    // A copy, not a reference: the handler below takes this radio off the list while the value is
    // still in use.
    const orvane::conninfo_t leaving = w.list_model->row(0).radio->details->conninfo();
    orvane::shell::set_file_handler([&](const orvane::shell::file_request&) {
      // Row 0 leaves, so old rows 1 and 2 become 0 and 1. Code that kept the row number 1 across
      // the dialog would now send to the radio from old row 2.
      w.radio_rebooting(leaving);
      return QString::fromStdString(archive.string());
    });
    lab.prompt_answer = 0;  // STANDARD, for a k63a
    w.list->selectRow(1);
    w.menu_config_put_action();
    // 3 - 1 = 2: only the radio dropped in the handler is gone. The chosen one is still listed, as
    // its transfer hasn't finished yet.
    ASSERT_EQ(w.list_model->size(), 2);
    ASSERT_TRUE(wait_until([&] { return row_status(w, 0) == "Status: Put Config done. !!do not power radio off!!"; }, 20000))
        << row_status(w, 0);
    EXPECT_TRUE(fs::exists(chosen / "put.bin"));
    EXPECT_FALSE(fs::exists(moved_up / "put.bin"));
    EXPECT_EQ(w.transfer_window->row_count(), 1);
  }, std::chrono::seconds(60));
}
