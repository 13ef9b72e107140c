// Load and save of a full (512-row) table on each list page; the save runs on every Next and
// Commit of the radio editor.
//
//   nm_list_pages_bench [repeats, default 5]
#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_network.h"
#include "cfgdb/cfgdb.h"
#include "common/estring.h"
#include "model/radio.h"
#include "pages/e_config_advanced_dhcp_static.h"
#include "pages/e_config_advanced_rem_reset_date.h"
#include "pages/e_config_advanced_rule_tables.h"
#include "pages/e_config_advanced_static_ip_route.h"

using nm_bench::clock_type;
using nm_bench::ms_since;

int main(int argc, char** argv) {
  // Text that is not a number reads as 0, and the lower bound turns that into one repeat, so the
  // best-of loop below always has a sample.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  nm_bench::gui gui;
  // Held by a smart pointer declared before the pages, because each page is given the radio's
  // address. Locals are destroyed in reverse order, so the pages go first and the radio after
  // them.
  std::unique_ptr<radio_t> owned(nm_bench::make_radio(15234));
  if (!owned) {
    std::fprintf(stderr, "no configuration: %s\n", cfgdb_last_error().c_str());
    return 1;
  }
  radio_t& radio = *owned;
  struct page_case {
    const char* name;
    std::unique_ptr<e_config_advanced_list> page;
    std::function<list_row(int)> cells;
  };
  std::vector<page_case> pages;
  // The row number is split over the last two bytes so that no two of the 512 addresses are equal:
  // row 300 gives 300 / 256 = 1 and 300 % 256 = 44, hence 00:11:22:33:01:2c.
  pages.push_back({"DHCP Static IP(s)", std::make_unique<e_config_advanced_dhcp_static>(nullptr, &radio, "d"),
                   [](int i) { return list_row{orvane::str_format("00:11:22:33:%02x:%02x", i / 256, i % 256), "10.0.0.1"}; }});
  pages.push_back({"Static IP routes", std::make_unique<e_config_advanced_static_ip_route>(nullptr, &radio, "s"),
                   [](int i) {
                     // Same split in decimal, one network per row: row 300 becomes 10.1.44.0.
                     return list_row{orvane::str_format("10.%i.%i.0", i / 256, i % 256), "255.255.255.0", "10.0.0.1",
                                     "true", "eth0"};
                   }});
  pages.push_back({"Iptables Setup", std::make_unique<e_config_advanced_iptables>(nullptr, &radio, "i"),
                   [](int i) { return list_row{orvane::str_format("-A INPUT -p tcp --dport %i -j ACCEPT", i)}; }});
  pages.push_back({"Ebtables Setup", std::make_unique<e_config_advanced_ebtables>(nullptr, &radio, "e"),
                   [](int i) { return list_row{orvane::str_format("-A FORWARD -p %i -j DROP", i)}; }});
  pages.push_back({"Reset Date Service", std::make_unique<e_config_advanced_rem_reset_date>(nullptr, &radio, "r"),
                   [](int i) {
                     // The first two cells wrap at 60 and 24, so the rows repeat after 120, the
                     // least common multiple.
                     return list_row{std::to_string(i % 60), std::to_string(i % 24), "EVERY", "EVERY", "Monday", "true"};
                   }});
  std::printf("%-20s %10s %10s  (512 rows, best of %d)\n", "page", "load ms", "save ms", repeats);
  for (page_case& p : pages) {
    p.page->remove_all_handler();
    for (int i = 0; i < 512; ++i) p.page->add_row(p.cells(i));
    std::string errors;
    // This untimed save comes first so that the timed loads read back the rows just added; it also
    // shows a rejected row with its message before any figure is taken.
    if (!p.page->save(errors)) {
      std::fprintf(stderr, "%s: %s\n", p.name, errors.c_str());
      return 1;
    }
    // Starts far above any real time, so the first repeat replaces it. Keeping the minimum leaves
    // out repeats slowed by other work on the machine.
    double best_load = 1e9, best_save = 1e9;
    for (int r = 0; r < repeats; ++r) {
      auto t0 = clock_type::now();
      p.page->load();
      best_load = std::min(best_load, ms_since(t0));
      t0 = clock_type::now();
      if (!p.page->save(errors)) return 1;
      best_save = std::min(best_save, ms_since(t0));
    }
    std::printf("%-20s %10.2f %10.2f\n", p.name, best_load, best_save);
  }
  return 0;
}
