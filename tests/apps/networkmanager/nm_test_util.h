#pragma once
// Shared set-up of the network manager's widget tests: a settings folder of the test's own, a
// main window without adapters (or with the test's), captured output streams.
#include <QTemporaryDir>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/frm_main.h"

namespace nm_test {

// Points the settings folder at a fresh temporary folder for the fixture's life.
struct config_home {
  QTemporaryDir dir;
  QByteArray before;
  config_home() {
    before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  }
  ~config_home() {
    if (before.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", before);
  }
};

// A main window as the main body makes it, with the process-wide reference set.
struct main_window {
  std::unique_ptr<frm_main> win;
  explicit main_window(orvane::adapter_manager_t* adapters = nullptr, orvane::device_filter filter = {}) {
    frm_main::setup_t s;
    s.adapters = adapters;
    s.filter = std::move(filter);
    win = std::make_unique<frm_main>(s);
    main_window_ref_set(win.get());
  }
  ~main_window() { close(); }
  void close() {
    main_window_ref_set(nullptr);
    win.reset();
  }
  frm_main* operator->() const { return win.get(); }
};

// Collects what the process writes to one of its descriptors (1 or 2) while it lives.
class capture_fd {
 public:
  explicit capture_fd(int fd) : fd_(fd) {
    std::fflush(nullptr);
    char path[] = "/tmp/nm_capture_XXXXXX";
    tmp_ = mkstemp(path);
    path_ = path;
    saved_ = dup(fd_);
    dup2(tmp_, fd_);
  }
  ~capture_fd() {
    restore();
    if (tmp_ >= 0) close(tmp_);
    unlink(path_.c_str());
  }
  std::string text() {
    restore();
    std::string out;
    char buf[4096];
    lseek(tmp_, 0, SEEK_SET);
    for (ssize_t n; (n = read(tmp_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int tmp_ = -1;
  int saved_ = -1;
  std::string path_;
};

inline orvane::eradiodetails details_of(const std::string& model, const std::string& ssid, const std::string& freq = "2437",
                                        const std::string& width = "20") {
  orvane::eradiodetails d;
  d.set_model(model);
  d.set("rf_ssid", ssid);
  d.set("rf_frequency", freq);
  d.set("rf_channel_width", width);
  return d;
}

}  // namespace nm_test
