// Transfers of the discovery window to many simulated radios at once, inside network namespaces of
// this program (nothing reaches the machine's network). Needs root.
//
//   discovery_transfer_bench [radios, default 50] [image bytes, default 2 MB]
// For Get Config, Put Config and an update: the time for one radio alone and for all at once
// (total and per radio), and the requests per second the simulator answered through dispatch.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frm_main.h"
#include "shell/prompts.h"
#include "sim/netns.h"
#include "sim/transfer_lab.h"

namespace fs = std::filesystem;

namespace {

// Measures the window's transfers from the outside, by reading the status texts it shows. main
// builds the network, one directory per radio and the simulator, then starts the UDP thread and
// opens the window. For each kind of transfer it lists the radios afresh, times the first row
// alone, lists them again and times all rows together. The simulator's request log, read before
// and after the second run, gives the request rate.
int fail(const std::string& what) {
  std::fprintf(stderr, "discovery_transfer_bench: %s\n", what.c_str());
  return 1;
}

// Counts log lines by their newlines. The log keeps growing through the program, so a caller needs
// the difference of two readings.
long requests(const orvane::sim::transfer_sim& sim) {
  const std::string log = sim.file("requests.log");
  long n = 0;
  for (char c : log) n += c == '\n';
  return n;
}

// Runs the action on the selected rows and waits until `done` rows of the Transfer Manager read
// the final text; seconds taken, or -1 on a time-out.
double timed(frm_main& w, const std::function<void()>& action, const std::string& final_text, int want) {
  // Rows finished by an earlier action would otherwise count towards this one.
  w.transfer_window->clear_all();
  QElapsedTimer t;
  t.start();
  action();
  // Recounts all rows on each pass by exact label text. A transfer that ends with another text is
  // not counted, so the wait then runs to the 120 s limit and gives -1.
  auto finished = [&] {
    int n = 0;
    for (int i = 0; i < w.transfer_window->row_count(); ++i)
      if (w.transfer_window->row_at(i)->status_label->text().toStdString() == "Status: " + final_text) ++n;
    return n;
  };
  while (finished() < want) {
    if (t.elapsed() > 120000) return -1;
    // The window lives on this thread, so its rows change only while events are processed here.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// Empties the list first, so the rows counted come from this Discover. Gives false if fewer than
// `want` radios are listed after 20 s.
bool rediscover(frm_main& w, int want) {
  w.clear_list();
  QElapsedTimer t;
  t.start();
  w.discover_action();
  while (w.list_model->size() < want) {
    if (t.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that isn't a number reads as 0 and is raised to one radio.
  const int radios = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const size_t image_size = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 2u << 20;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"))
    return fail("cannot make the veth pair");
  const fs::path dir = fs::temp_directory_path() / ("discovery_transfer_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ostringstream cfg;
  cfg << R"({"interfaces": ["vb0"], "radios": [)";
  for (int i = 0; i < radios; ++i) {
    const fs::path rd = dir / ("r" + std::to_string(i));
    fs::create_directories(rd);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // simulator starts.
    std::ofstream(rd / "config.txt") << std::string(20000, 'k') << "\n";
    cfg << (i ? "," : "") << R"({"serial": )" << 14000 + i << R"(, "interface": "vb0", "model": "K52C", "transfer": {"config_file": ")"
        << (rd / "config.txt").string() << R"(", "store_dir": ")" << rd.string() << R"("}})";
  }
  cfg << "]}";
  orvane::sim::transfer_sim sim;
  std::string error;
  if (!sim.start(&peer, cfg.str(), &error)) return fail(error);

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  orvane::adapter_manager_t manager;
  adapter_manager = &manager;
  if (!udp_thread_start()) return fail("udp thread");
  int file_n = 0;
  // Stands in for the file dialogs. Saves get got0.cfg, got1.cfg and so on; opening gives the
  // image when the title contains "Update", else got0.cfg.
  orvane::shell::set_file_handler([&](const orvane::shell::file_request& rq) {
    if (rq.mode == orvane::shell::file_mode::save) return QString::fromStdString((dir / ("got" + std::to_string(file_n++) + ".cfg")).string());
    return QString::fromStdString(rq.title.contains("Update") ? (dir / "k52-bench.img").string() : (dir / "got0.cfg").string());
  });
  {
    // The enclosing block closes the stream, so the whole image is on disk before an update reads
    // it.
    std::ofstream img(dir / "k52-bench.img", std::ios::binary);
    for (size_t i = 0; i < image_size; ++i) img.put(static_cast<char>(i * 31));
  }
  std::printf("discovery_transfer_bench: %d simulated radios on one adapter, 20,000-byte configurations, %zu-byte image\n",
              radios, image_size);
  {
    // The inner scope destroys the window before the UDP thread stops and the adapter manager is
    // unset.
    frm_main w;
    w.show();
    if (!rediscover(w, radios)) return fail("radios not listed");
    struct kind {
      const char* name;
      std::function<void()> action;
      const char* final_text;
    };
    // Get config has to come first: put config sends got0.cfg, which the first get writes.
    const kind kinds[] = {
        {"get config", [&w] { w.menu_config_get_action(); }, "Get Config done."},
        {"put config", [&w] { w.menu_config_put_action(); }, "Put Config done. !!do not power radio off!!"},
        {"update", [&w] { w.menu_update_action(); }, "Update done. !!do not power radio off!!"},
    };
    for (const kind& k : kinds) {
      if (!rediscover(w, radios)) return fail("radios not listed");
      w.list->selectRow(0);
      const double one = timed(w, k.action, k.final_text, 1);
      if (!rediscover(w, radios)) return fail("radios not listed");
      w.list->selectAll();
      // Read after the single run, so only the requests of the simultaneous run are counted.
      const long before = requests(sim);
      const double all = timed(w, k.action, k.final_text, radios);
      const long asked = requests(sim) - before;
      if (one < 0 || all < 0) return fail(std::string(k.name) + " did not finish");
      // For example, 50 radios in 4 s against 2 s for one print 0.080 s per radio and 2.0x the
      // single run.
      std::printf("%-10s one radio %7.3f s   %d at once %7.3f s (%6.3f s per radio, %4.1fx the single run)   %8.0f requests/s answered\n",
                  k.name, one, radios, all, all / radios, all / one, asked / all);
    }
  }
  udp_thread_stop();
  adapter_manager = nullptr;
  sim.stop();
  std::error_code ec;
  // With the error code, a failed clean-up neither throws nor changes the exit status.
  fs::remove_all(dir, ec);
  return 0;
}
