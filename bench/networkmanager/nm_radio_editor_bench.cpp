// The Radio Editor as "Edit Radio Settings" opens it, once per selected radio: building the window
// with every page of both sequencers, show_pages, one Next on the Basic tab, and the teardown;
// then every page of both tabs loaded, and the baseline of untouched values the editor takes after
// each load timed beside it.
//
//   nm_radio_editor_bench [repeats, default 20]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_network.h"
#include "cfgdb/schema_resources.h"
#include "common/eaddr.h"
#include "model/radio.h"
#include "pages/e_flow.h"
#include "pages/frm_diag_radio_editor.h"
#include "radio/rd_vocab.h"

using nm_bench::clock_type;
using nm_bench::ms_since;

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qargc = 1;
  char name[] = "nm_radio_editor_bench";
  char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  std::setlocale(LC_NUMERIC, "C");
  register_schema_resources();

  radio_t radio{QImage()};
  radio.details = std::make_unique<orvane::eradiodetails>();
  radio.details->set_model("K63An-mm");
  radio.details->set(RD_VERSION, "202401010000");
  radio.details->set(RD_SERIAL, "TVN-15234");
  radio.details->set(RD_MODE, "AP_BRIDGE");
  for (int i = 0; i < 4; ++i) {
    static const char* const keys[] = {"eth0_mac", "eth1_mac", "wlan0_mac", "wlan1_mac"};
    radio.details->set(keys[i], orvane::mac_u64_to_text(orvane::serial_to_mac(15234) + static_cast<uint64_t>(i), false));
  }
  if (!radio.config_load_schema("AP_BRIDGE")) {
    std::fprintf(stderr, "no configuration for the radio\n");
    return 1;
  }
  double build = 0, show = 0, next = 0, destroy = 0, worst = 0;
  for (int i = 0; i < repeats; ++i) {
    const auto t0 = clock_type::now();
    auto editor = std::make_unique<frm_diag_radio_editor>(nullptr, &radio);
    const double b = ms_since(t0);
    const auto t1 = clock_type::now();
    editor->show_pages();
    const double s = ms_since(t1);
    const auto t2 = clock_type::now();
    editor->next();
    const double n = ms_since(t2);
    const auto t3 = clock_type::now();
    editor.reset();
    const double d = ms_since(t3);
    build += b, show += s, next += n, destroy += d;
    worst = std::max(worst, b + s + n + d);
  }
  std::printf("radio editor, %d opens (mean ms): build %.2f, show_pages %.2f, next %.2f, destroy %.2f; "
              "worst open-to-close %.2f\n",
              repeats, build / repeats, show / repeats, next / repeats, destroy / repeats, worst);

  // Every page of both tabs: its load, and the baseline the editor takes after it.
  frm_diag_radio_editor editor(nullptr, &radio);
  double bare = 0, with_baseline = 0;
  int pages = 0;
  for (int i = 0; i < repeats; ++i) {
    for (e_flow* flow : {static_cast<e_flow*>(editor.basic.get()), static_cast<e_flow*>(editor.advanced.get())}) {
      for (auto& [key, page] : flow->pages) {
        (void)key;
        const auto t0 = clock_type::now();
        page->load();
        bare += ms_since(t0);
        const auto t1 = clock_type::now();
        page->baseline_take();
        with_baseline += ms_since(t1);
        pages += i == 0;
      }
    }
  }
  std::printf("all %d pages of both tabs, %d rounds (mean ms a round): load %.2f, baseline after it %.2f\n",
              pages, repeats, bare / repeats, with_baseline / repeats);
  return 0;
}
