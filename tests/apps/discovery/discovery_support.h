#pragma once
// What the discovery tests share: answers built byte by byte from the wire format, a settings
// folder of the test's own, waiting on the GUI thread, and the forked child of a namespace test.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "link/conninfo.h"
#include "sim/netns_harness.h"

namespace disc_test {

inline std::string lstr(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

inline std::string ip4(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return std::string(reinterpret_cast<const char*>(&a), 4);
}

struct bc_fields {
  const char* ip = "10.0.0.5";
  const char* netmask = "255.255.255.0";
  const char* gateway = "10.0.0.1";
  std::string mode = "Master Bridge";
  std::string ssid = "sim-net";
  std::string id = "radio";
  std::string version = "3.1.0";
  std::string model = "K63An";
};

// "bc" answer (v1) from its magic.
inline std::string bc_answer(const bc_fields& f) {
  return std::string("orvanebcreply\xfe", 14) + ip4(f.ip) + ip4(f.netmask) + ip4(f.gateway) + lstr(f.mode) +
         lstr(f.ssid) + lstr(f.id) + lstr(f.version) + lstr(f.model);
}

inline orvane::conninfo_t raw_conn(uint64_t mac) {
  orvane::conninfo_t c;
  for (int i = 0; i < 6; ++i) c.peer_mac[i] = static_cast<uint8_t>(mac >> (8 * (5 - i)));
  c.is_raw = 1;
  return c;
}

inline orvane::conninfo_t udp_conn(const char* ip, uint16_t port = 14402) {
  orvane::conninfo_t c;
  c.is_udp = 1;
  in_addr a{};
  inet_pton(AF_INET, ip, &a);
  c.ipv4 = a.s_addr;
  c.port = htons(port);
  return c;
}

// Runs the GUI thread's events until pred holds or the limit passes.
inline bool wait_until(const std::function<bool()>& pred, int limit_ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
  return true;
}

// orvane::sim::run_isolated for tests that use Qt on both sides of the fork. The child inherits
// Qt's global thread pool with its list of idle workers but not the worker threads themselves;
// the raster engine splits large fills over that pool and waits on a semaphore that no one ever
// releases. Once an earlier test in the process has painted, the child's first large paint
// hangs. Joining the pool's threads first lets the child start workers of its own.
inline void run_isolated(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60)) {
  QThreadPool::globalInstance()->waitForDone();
  orvane::sim::run_isolated(body, limit);
}

// A settings folder of the test's own, removed at the end.
struct config_home {
  std::filesystem::path dir;
  config_home() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-disc-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) dir = tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~config_home() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path file() const { return dir / "kvoDiscovery" / "kvoDiscovery.xml"; }
  void write(const std::string& text) const {
    std::filesystem::create_directories(file().parent_path());
    FILE* f = std::fopen(file().c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
};

}  // namespace disc_test
