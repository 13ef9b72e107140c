// How long the discovery window stops answering while Update reads a large image, for the read
// on the window's thread (as it was) and the read off it (as it is now). No network: the radio is
// one heard answer, and the transfer is removed as soon as it exists.
//
//   discovery_files_bench [image MB, default 512]
// Prints, for each way, the longest gap between two runs of the window's event loop and the
// time until the transfer's row was there.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frm_main.h"
#include "shell/prompts.h"

namespace fs = std::filesystem;

namespace {

struct gaps {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  gaps() {
    clock.start();
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [this] { note(); });
    tick.start();
  }
  void note() {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  }
};

std::string answer() {
  auto lstr = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; };
  const std::string ip("\x0a\x00\x00\x05\xff\xff\xff\x00\x0a\x00\x00\x01", 12);
  return std::string("orvanebcreply\xfe", 14) + ip + lstr("Master Bridge") + lstr("net") + lstr("radio") + lstr("3.1.0") +
         lstr("K63An");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const long mb = argc > 1 ? std::atol(argv[1]) : 512;
  QApplication app(argc, argv);
  const fs::path home = fs::temp_directory_path() / "orvane-files-bench";
  fs::create_directories(home);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  const fs::path image = home / "bench-talvren.img";
  {
    std::ofstream out(image, std::ios::binary);
    const std::string block(1 << 20, 'i');
    for (long i = 0; i < mb; ++i) out << block;
  }
  orvane::shell::set_file_handler([&](const orvane::shell::file_request&) { return QString::fromStdString(image.string()); });
  frm_main w;
  orvane::conninfo_t c;
  const uint8_t mac[6] = {0x02, 0x5e, 0xa7, 0x00, 0x09, 0x00};
  std::copy(mac, mac + 6, c.peer_mac);
  c.is_raw = 1;
  const std::string a = answer();
  packet_dispatch_to(w, c, reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint32_t>(a.size()));
  for (int i = 0; i < 1000 && w.list_model->size() == 0; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  if (w.list_model->size() != 1) {
    std::fprintf(stderr, "discovery_files_bench: the radio was not listed\n");
    return 1;
  }
  w.list->selectRow(0);
  std::printf("image %ld MB\n%-26s %18s %18s\n", mb, "read", "longest gap (ms)", "row after (ms)");
  for (const bool on_window_thread : {true, false}) {
    gaps g;
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
    g.longest = 0;
    g.note();
    QElapsedTimer t;
    t.start();
    if (on_window_thread) {
      // What the action did before: the whole read on the window's thread, then the transfer.
      const update_image_t read = update_read(image.string());
      if (read.error.empty()) w.update_list.add(c, "radio", read.data.data(), static_cast<uint32_t>(read.data.size()), false, "K63An");
    } else {
      w.radio_update(false);
    }
    while (w.update_list.size() == 0 && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 1);
    const double row_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    g.note();
    std::printf("%-26s %18.1f %18.1f\n", on_window_thread ? "on the window's thread" : "off the window's thread",
                static_cast<double>(g.longest) / 1e6, row_ms);
    w.transfer_window->clear_all();
    w.update_list.clear();
  }
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
