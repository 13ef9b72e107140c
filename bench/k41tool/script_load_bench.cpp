// Script load figures: "Load" of a configuration script of 2,000, 8,000 and 16,000 keys into the
// window (offscreen), with the advanced key list shown under "All": seconds per load and keys per
// second, then the same file loaded again over the full list; then a change of view to "Radio" and
// back to "All" (each a store, then a fill), and the key list stored as Write Config does, with a
// hash of the stored keys and values (the same in every build that stores the same).
#include "frm_main.h"

#include "config/k41_config.h"
#include "controls/earrayctrl.h"
#include "shell/prompts.h"

#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Keys as users keep them: the built-in keys with their values, and as many site keys of their own
// (these have no editor, so they get no row).
std::string script_of(int keys) {
  static const char* const known[] = {"baud 9600",       "ident caf\xe9",   "frequency 450.00000", "passp Gr\xfcn\xe4Ko",
                                      "retry 7",         "setcon 0,0,0,5",  "ip_addr 10.1.1.5",    "netmask 255.255.0.0",
                                      "rf_encrypt on",   "tx_delay 20",     "chspace 2",           "parity 0"};
  std::string s = "zerotables\nmodel 1\nversion 202203171222\n";
  for (int i = 0; i < keys; ++i) {
    if (i % 2 == 0) s += std::string(known[(i / 2) % 12]) + "\n";
    else s += "site_key_" + std::to_string(i) + " value " + std::to_string(i) + "\n";
  }
  s += "save\nreset\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  char dir[] = "/tmp/k41-load-bench-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/bench.k41nbcfg";
  orvane::shell::set_file_handler([&path](const orvane::shell::file_request&) { return QString::fromStdString(path); });
  std::printf("%8s %10s %10s %12s %10s %10s %10s %10s %18s\n", "keys", "rows", "load s", "keys/s", "again s",
              "Radio s", "All s", "store s", "keys hash");
  for (int keys : {2000, 8000, 16000}) {
    frm_main w;
    w.show();
    QApplication::processEvents();
    // The console's lines of every parsed key are not part of the figure.
    std::fflush(stdout);
    const int saved = ::dup(1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    {
      // The advanced form shown, as a user who works in the key list has it.
      std::ofstream out(path, std::ios::binary);
      out << script_of(24);
    }
    w.misc_load();
    w.config_switch_action();
    QApplication::processEvents();
    {
      std::ofstream out(path, std::ios::binary);
      out << script_of(keys);
    }
    auto timed = [&w] {
      const auto t0 = std::chrono::steady_clock::now();
      w.misc_load();
      // The rows a load replaced are deleted once the event loop runs: part of the wait.
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    const double first = timed();
    const double again = timed();
    const int rows = w.advanced_list->GetCount();
    auto seconds = [](auto&& f) {
      const auto t0 = std::chrono::steady_clock::now();
      f();
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    auto view = [&w](int i) {
      w.opt_view[i]->Set(1);
      w.advanced_view_select(*w.opt_view[i]);
    };
    const double radio = seconds([&] { view(2); });
    const bool radio_ok = w.view_filter == VIEW_RADIO;
    const double all = seconds([&] { view(0); });
    const bool all_ok = w.view_filter == VIEW_ALL && w.advanced_list->GetCount() == rows;
    int stored = 0;
    const double store = seconds([&] { stored = w.config_store_list(); });
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const config_entry_t& e : w.keys)
      for (const std::string* t : {&e.key, &e.value}) {
        for (const char c : *t) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ 0xffu) * 1099511628211ull;
      }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::printf("%8d %10d %10.3f %12.0f %10.3f %10.3f %10.3f %10.3f   %016llx%s%s%s\n", keys, rows, first, keys / first,
                again, radio, all, store, static_cast<unsigned long long>(hash), w.config_mode == 1 ? "" : "  (basic form)", stored == 0 ? "" : "  (store refused)",
                radio_ok && all_ok ? "" : "  (view not changed)");
    std::fflush(stdout);
  }
  ::unlink(path.c_str());
  ::rmdir(dir);
  return 0;
}
