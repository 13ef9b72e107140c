#pragma once
// Simulated radios behind a veth pair in the test's namespaces, the program's main window on our
// side with the real adapter manager: the radios are discovered into one network, whose editor
// runs the batches with shortened periods.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../nm_gui.h"
#include "../nm_net_fixture.h"
#include "../nm_test_util.h"
#include "cfgdb/eio.h"
#include "common/egzip.h"
#include "controls/estatusbar.h"
#include "editor/frm_network.h"
#include "link/eadapter.h"
#include "shell/frm_main.h"
#include "sim/netns_harness.h"
#include "sim/transfer_lab.h"

namespace nm_batch {

using namespace std::chrono_literals;

inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(5);
  }
  return true;
}

inline std::string file_text(const std::string& path) { return orvane::sim::read_file(path); }

inline void file_put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string dump_of(radio_t* r, const char* db = CFG_DB_COMMITED) {
  orvane::eio_mem mem;
  if (!r->config.dump(db, MAGIC_NULL, &mem, false)) return {};
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

inline std::string inflated(const std::string& member) {
  std::vector<uint8_t> out;
  if (orvane::gzip_inflate(reinterpret_cast<const uint8_t*>(member.data()), member.size(), out) !=
      orvane::gzip_inflate_result::ok)
    return "<not gzip>";
  return std::string(out.begin(), out.end());
}

// One simulated radio: its serial, mode and the transfer settings (a JSON object's members).
struct radio_spec {
  int serial;
  std::string transfer;  // e.g. R"("result": {"0x05": 3})"
  std::string mode = "AP_BRIDGE";
};

// The configuration text a radio serves: its mode's defaults with a peer row per given serial.
inline std::string served_text(int serial, const std::vector<int>& peers, const std::string& mode = "AP_BRIDGE") {
  return nm_test::config_text(serial, mode, peers);
}

struct lab {
  orvane::sim::peer_ns peer;
  orvane::sim::transfer_sim sim;
  std::unique_ptr<nm_test::config_home> home;
  orvane::adapter_manager_t manager;
  std::unique_ptr<nm_test::main_window> w;
  std::string dir;
  // Shortened periods: ten times and more the round trip under the sanitizers.
  bool short_periods = true;

  std::string radio_dir(int serial) const { return dir + "/r" + std::to_string(serial); }

  // Starts the radios (with extra simulator settings, e.g. R"("repeat": 3)") and discovers them.
  std::string up(const std::vector<radio_spec>& radios, const std::string& extra = "") {
    dir = sim.dir;
    std::string list;
    for (const radio_spec& r : radios) {
      std::filesystem::create_directories(radio_dir(r.serial));
      if (!list.empty()) list += ",";
      list += R"({"serial": )" + std::to_string(r.serial) + R"(, "serial_text": "TVN-)" + std::to_string(r.serial) +
              R"(", "interface": "vb0", "model": "K63An", "rf_ssid": "plant", "mode": ")" + r.mode +
              R"(", "transfer": {"store_dir": ")" + radio_dir(r.serial) + R"(", "served_file": ")" +
              radio_dir(r.serial) + R"(/served.bin")" + (r.transfer.empty() ? "" : ", " + r.transfer) + "}}";
    }
    const std::string json =
        R"({"interfaces": ["vb0"], "radios": [)" + list + "]" + (extra.empty() ? "" : ", " + extra) + "}";
    std::string error;
    if (!peer.ok()) return "no peer namespace";
    if (!orvane::sim::add_veth(peer, orvane::sim::unique_name("va"), "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01")) return "no veth pair";
    if (!sim.start(&peer, json, &error)) return error;
    home = std::make_unique<nm_test::config_home>();
    w = std::make_unique<nm_test::main_window>(&manager, orvane::adapter_filter);
    (*w)->discover_action();
    if (!wait_until([&] { return listed() >= radios.size(); })) return "radios not discovered: " + std::to_string(listed());
    QTest::qWait(50);
    frm_network* e = editor();
    if (!e) return "no editor";
    if (short_periods) shorten(*e);
    return {};
  }

  size_t listed() const {
    size_t n = 0;
    for (network_data* r : (*w)->rows()) n += r->editor->radio_index.size();
    return n;
  }

  frm_network* editor() const { return (*w)->rows().empty() ? nullptr : (*w)->rows().front()->editor.get(); }

  radio_t* radio(int serial) const {
    for (radio_index_t& r : editor()->radio_index)
      if (r.radio->details->get(RD_SERIAL) == "TVN-" + std::to_string(serial)) return r.radio;
    return nullptr;
  }

  static void shorten(frm_network& e) {
    e.discover_poll_ms = 100;
    e.discover_duration_ms = 3000;
    e.reboot_poll_ms = 100;
    e.when_get_transfer = [](orvane::discover_get_config& t) {
      t.start_period_ms = 400;
      t.burst_period_ms = 400;
      t.gap_timeout_ms = 400;
    };
    e.when_put_transfer = [](orvane::discover_put_config& t) {
      for (orvane::retry_t* r : {&t.init_retry, &t.burst_init_retry, &t.burst_done_retry, &t.tx_done_retry})
        r->period_ms = 400;
    };
  }

  // Selects the radios in this order (the batches keep it for equal hop counts).
  void select(const std::vector<radio_t*>& rs) {
    frm_network* e = editor();
    e->_editing_lock("test", -1);
    for (radio_t* r : e->radios_selected) r->flags &= ~RS_SELECTED;
    e->radios_selected = rs;
    for (radio_t* r : rs) r->flags |= RS_SELECTED;
    e->_editing_unlock("test", -1);
  }

  std::string status() const { return editor()->status_bar->label.GetText().toStdString(); }

  // No batch and no reboot wait; the transfer lists are read under their locks (frame workers
  // change them meanwhile).
  bool idle() const {
    frm_network* e = editor();
    return e->busy_kind == 0 && !e->batch_running() && e->reboot_radios.empty();
  }
};

// Waits for done, noting each text the getter gives as it changes.
inline bool texts_until(const std::function<std::string()>& text, const std::function<bool()>& done,
                        std::vector<std::string>& seen, std::chrono::milliseconds limit = 30000ms) {
  return wait_until(
      [&] {
        const std::string t = text();
        if (!t.empty() && (seen.empty() || seen.back() != t)) seen.push_back(t);
        return done();
      },
      limit);
}

}  // namespace nm_batch
