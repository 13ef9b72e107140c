#pragma once
// Radios whose "active" database is built from the built-in schema and defaults of a mode, a radio
// without "active", and screenshots of pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "cfgdb/cfgdb.h"
#include "model/radio.h"
#include "nm_net_fixture.h"
#include "shell/prompts.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <memory>
#include <string>

namespace pages_test {

inline const char* const basic_modes[] = {"AP_BRIDGE", "AP_VDLINK", "AP_MASQ",     "AP_ROUTE", "STA_BRIDGE",
                                          "STA_WIREPONT", "STA_MASQ", "STA_ROUTE", "ETHONLY"};

inline std::unique_ptr<radio_t> radio_of(const std::string& mode, const std::string& model = "K63An",
                                         int serial = 15234) {
  auto r = std::make_unique<radio_t>(QImage());
  r->details.reset(nm_test::radio_details(serial, mode, model));
  EXPECT_TRUE(r->config_load_schema(mode)) << mode;
  cfgdb_last_error();
  return r;
}

// Details only: no database at all.
inline std::unique_ptr<radio_t> radio_without_active(const std::string& model = "K63An") {
  auto r = std::make_unique<radio_t>(QImage());
  r->details.reset(nm_test::radio_details(15234, "AP_BRIDGE", model));
  return r;
}

inline std::string get(radio_t* r, const std::string& key) { return r->config.get(CFG_DB_ACTIVE, key); }
inline bool put(radio_t* r, const std::string& key, const std::string& value) {
  const bool ok = r->config.set(CFG_DB_ACTIVE, key, value);
  EXPECT_TRUE(ok) << key << "=" << value << ": " << cfgdb_last_error();
  return ok;
}
inline cfgdb_db_t::map_type records(radio_t* r) {
  orvane::eio_mem mem;
  r->config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &mem, false);
  cfgdb_db_t::map_type out;
  const std::string text(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    pos = nl + 1;
  }
  return out;
}
// Sets every key the store accepts value for (the mode stays) and says how many took it.
inline int flood(radio_t* r, const std::string& value) {
  int taken = 0;
  for (const auto& [key, stored] : records(r)) {
    (void)stored;
    if (key == "AVS_MODE" || key.find(':') != std::string::npos) continue;
    taken += r->config.set(CFG_DB_ACTIVE, key, value);
  }
  cfgdb_last_error();
  return taken;
}
// Keys whose values differ between two dumps.
inline std::vector<std::string> changed_keys(const cfgdb_db_t::map_type& a, const cfgdb_db_t::map_type& b) {
  std::vector<std::string> out;
  for (const auto& [k, v] : b) {
    auto it = a.find(k);
    if (it == a.end() || it->second != v) out.push_back(k);
  }
  for (const auto& [k, v] : a)
    if (!b.count(k)) out.push_back(k);
  return out;
}

// Shows the page at its size and writes /tmp/nm_pages/<name>.png.
inline void shot(QWidget& page, const std::string& name, QSize size = QSize(560, 520)) {
  QDir().mkpath("/tmp/nm_pages");
  page.resize(size);
  page.setAutoFillBackground(true);
  page.show();
  page.grab().save(QString::fromStdString("/tmp/nm_pages/" + name + ".png"));
  page.hide();
}

// Records the prompts shown while it lives; each answers with its first button.
struct prompts {
  std::vector<std::string> shown;
  prompts() {
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& r) {
      shown.push_back(r.html.toStdString());
      return 0;
    });
  }
  ~prompts() { orvane::shell::set_prompt_handler({}); }
};

// Ends a modal run from inside it, and fails the test if it never ends.
struct watchdog {
  QTimer timer;
  explicit watchdog(int ms = 20000) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] {
      ADD_FAILURE() << "a modal run did not end";
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    });
    timer.start(ms);
  }
};

// Another thread holds the network editor's editing lock for a while; `released` is set just
// before it lets go, so a step that had to wait for the lock finds it set.
struct lock_holder {
  frm_network& editor;
  std::atomic<bool> held{false}, released{false};
  std::thread thread;
  explicit lock_holder(frm_network& e) : editor(e) {
    thread = std::thread([this] {
      editor._editing_lock("holder", -1);
      held = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      released = true;
      editor._editing_unlock("holder", -1);
    });
    while (!held) std::this_thread::yield();
  }
  ~lock_holder() {
    if (thread.joinable()) thread.join();
  }
  // Joins the holder; whether the step before waited for the release.
  bool waited() {
    const bool w = released.load();
    thread.join();
    return w;
  }
  // The lock is free afterwards.
  bool free_now() {
    if (!editor._editing_try_lock("test", -1)) return false;
    editor._editing_unlock("test", -1);
    return true;
  }
};

}  // namespace pages_test
