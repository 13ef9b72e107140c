// The configuration batches against simulated radios over a veth pair, inside network namespaces
// of this program (nothing reaches the machine's network), at the program's own periods. Needs
// root.
//
//   nm_batches_bench [radios, default 50]
//
// For the get and the send batch: the elapsed time of one batch over every radio, against the sum
// of the elapsed times of one batch per radio (each radio on its own, one after the other). A send
// is timed until its reboot wait begins.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_network.h"
#include "cfgdb/eio.h"
#include "editor/frm_network.h"
#include "shell/frm_main.h"
#include "sim/netns.h"
#include "sim/transfer_lab.h"

namespace {

using clock_type = std::chrono::steady_clock;

int fail(const std::string& what) {
  std::fprintf(stderr, "nm_batches_bench: %s\n", what.c_str());
  return 1;
}

bool wait_for(const std::function<bool()>& done, int limit_ms) {
  const auto end = clock_type::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (clock_type::now() > end) return false;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

std::string served_text(int serial) {
  std::unique_ptr<radio_t> r(nm_bench::make_radio(serial));
  if (!r) return {};
  orvane::eio_mem mem;
  r->config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &mem, false);
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

struct bench {
  frm_network* e = nullptr;

  void select(const std::vector<radio_t*>& rs) {
    for (radio_t* r : e->radios_selected) r->flags &= ~RS_SELECTED;
    e->radios_selected = rs;
    for (radio_t* r : rs) r->flags |= RS_SELECTED;
  }
  bool idle() const { return e->busy_kind == 0 && !e->batch_running(); }

  // Milliseconds of one batch over the radios; negative when it did not end.
  double run(bool get, const std::vector<radio_t*>& rs) {
    select(rs);
    progress_box_t& box = get ? e->progress_get : e->progress_put;
    box.text.clear();
    const auto t0 = clock_type::now();
    if (get) e->menu_get_selected_radios_settings_action();
    else e->menu_send_settings_to_selected_radios_action();
    const bool ended = wait_for(
        [&] { return !box.text.empty() && (get ? idle() : e->busy_kind == 7 || (e->busy_kind == 0 && idle())); },
        600000);
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    if (!get) wait_for([&] { return e->busy_kind == 0; }, 60000);
    return ended ? ms : -1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  if (const std::string err = orvane::sim::enter_isolation(); !err.empty())
    return fail("cannot make network namespaces (" + err + "); run as root");
  orvane::sim::peer_ns peer;
  if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01"))
    return fail("cannot make the veth pair");
  nm_bench::gui g;
  orvane::sim::transfer_sim sim;
  std::string radios;
  for (int i = 0; i < count; ++i) {
    const int serial = 14000 + i;
    const std::string dir = sim.dir + "/r" + std::to_string(serial);
    std::filesystem::create_directories(dir);
    const std::string text = served_text(serial);
    if (text.empty()) return fail("no configuration for the radios");
    orvane::sim::write_file(dir + "/served.txt", std::vector<uint8_t>(text.begin(), text.end()));
    if (i) radios += ",";
    radios += R"({"serial": )" + std::to_string(serial) + R"(, "serial_text": "TVN-)" + std::to_string(serial) +
              R"(", "interface": "vb0", "model": "K63An", "rf_ssid": "bench", "mode": "AP_BRIDGE", "transfer": {"store_dir": ")" +
              dir + R"(", "config_file": ")" + dir + R"(/served.txt"}})";
  }
  std::string error;
  if (!sim.start(&peer, R"({"interfaces": ["vb0"], "radios": [)" + radios + "]}", &error)) return fail(error);
  // The settings file goes to the work folder, not to the user's.
  setenv("XDG_CONFIG_HOME", sim.dir.c_str(), 1);
  orvane::adapter_manager_t manager;
  frm_main::setup_t setup;
  setup.adapters = &manager;
  setup.filter = orvane::adapter_filter;
  auto w = std::make_unique<frm_main>(setup);
  main_window_ref_set(w.get());
  w->discover_action();
  auto listed = [&] {
    size_t n = 0;
    for (network_data* r : w->rows()) n += r->editor->radio_index.size();
    return n;
  };
  if (!wait_for([&] { return listed() >= static_cast<size_t>(count); }, 20000) || w->rows().size() != 1)
    return fail("the radios were not discovered as one network");
  bench b;
  b.e = w->rows().front()->editor.get();
  b.e->reboot_poll_ms = 50;  // the wait is not timed; the radios answer at once
  std::vector<radio_t*> all;
  for (radio_index_t& r : b.e->radio_index) all.push_back(r.radio);
  std::printf("radios: %d\n", count);
  for (bool get : {true, false}) {
    double single_sum = 0;
    for (radio_t* r : all) {
      const double ms = b.run(get, {r});
      if (ms < 0) return fail(get ? "a single get did not end" : "a single send did not end");
      single_sum += ms;
    }
    const double batch = b.run(get, all);
    if (batch < 0) return fail(get ? "the get batch did not end" : "the send batch did not end");
    int failed = 0;
    for (radio_t* r : all)
      if (r->flags & (get ? RS_CONFIG_RECEIVING_FAILED : RS_CONFIG_SENDING_FAILED)) ++failed;
    std::printf("%s: batch %.1f ms, sum of %d single batches %.1f ms, ratio %.2f, failed %d\n", get ? "get" : "send",
                batch, count, single_sum, single_sum > 0 ? batch / single_sum : 0.0, failed);
  }
  main_window_ref_set(nullptr);
  manager.capture_stop_all();
  w.reset();
  sim.stop();
  return 0;
}
