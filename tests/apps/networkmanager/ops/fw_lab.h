#pragma once
// Simulated radios of one model and network behind a veth pair, each with its
// transfer folder, served settings and peer lists; the program's main window on
// our side with the real adapter manager, so every answer reaches the editor
// through the window's frame dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../batches/batch_lab.h"
#include "../nm_gui.h"
#include "common/eaddr.h"

namespace nm_ops {

using namespace std::chrono_literals;

// One simulated radio of the firmware lab: its transfer settings (JSON members)
// besides its folder and served settings, and the peer lists it answers.
struct fw_radio {
  int serial;
  std::vector<int> peers;
  std::string transfer;
  std::string peer_lists = "[]";
};

// The radios (one model, one network) started and discovered by the program's
// main window.
inline std::string fw_up(nm_batch::lab &l, const std::vector<fw_radio> &radios,
                         const std::string &extra = "") {
  l.dir = l.sim.dir;
  std::string list;
  for (const fw_radio &r : radios) {
    const std::string d = l.radio_dir(r.serial);
    std::filesystem::create_directories(d);
    nm_batch::file_put(d + "/served.txt",
                       nm_batch::served_text(r.serial, r.peers));
    if (!list.empty())
      list += ",";
    list +=
        R"({"serial": )" + std::to_string(r.serial) +
        R"(, "serial_text": "TVN-)" + std::to_string(r.serial) +
        R"(", "interface": "vb0", "model": "K63An", "rf_ssid": "plant", "mode": "AP_BRIDGE", "peer_lists": )" +
        r.peer_lists + R"(, "transfer": {"store_dir": ")" + d +
        R"(", "config_file": ")" + d + R"(/served.txt")" +
        (r.transfer.empty() ? "" : ", " + r.transfer) + "}}";
  }
  std::string error;
  if (!l.peer.ok())
    return "no peer namespace";
  if (!orvane::sim::add_veth(l.peer, orvane::sim::unique_name("va"), "02:00:00:00:00:01", "vb0",
                             "02:00:00:00:01:01"))
    return "no veth pair";
  if (!l.sim.start(&l.peer,
                   R"({"interfaces": ["vb0"], "radios": [)" + list + "]" +
                       (extra.empty() ? "" : ", " + extra) + "}",
                   &error))
    return error;
  l.home = std::make_unique<nm_test::config_home>();
  l.w = std::make_unique<nm_test::main_window>(&l.manager,
                                               orvane::adapter_filter);
  (*l.w)->discover_action();
  if (!nm_test::wait_until([&] { return l.listed() >= radios.size(); }))
    return "radios not discovered";
  if ((*l.w)->rows().size() != 1)
    return "not one network";
  nm_batch::lab::shorten(*l.editor());
  return {};
}

// The editor opened as the View button does, which fetches every radio's
// settings.
inline void open_and_fetch(nm_batch::lab &l,
                           const std::vector<radio_t *> &radios) {
  frm_network *e = l.editor();
  e->mark_open(true);
  ASSERT_TRUE(nm_test::wait_until(
      [&] {
        return l.idle() &&
               std::all_of(radios.begin(), radios.end(), [](radio_t *r) {
                 return r->flags & RS_HAVE_CONFIG;
               });
      },
      30s));
}

inline std::string image_of(size_t size) {
  std::string image(size, '\0');
  for (size_t i = 0; i < size; ++i)
    image[i] = static_cast<char>(i * 7 + i / 251);
  return image;
}

// The lists a radio answers: of kinds 1, 2 and 6 about other stations, of kind
// 4 about its linked peer (named by the peer's wlan0 MAC), which the link's
// label shows.
inline std::string peer_lists_of(int peer, int rssi) {
  const std::string mac =
      orvane::mac_u64_to_text(nm_test::wlan0_value(peer), false);
  const std::string n = std::to_string(rssi);
  return R"([{"type": 1, "records": [{"mac": "02:5e:a7:00:00:11", "rssi": )" +
         n + R"(, "rate": 650}]},
             {"type": 2, "records": [{"mac": "02:5e:a7:00:00:12"}, {"mac": "02:5e:a7:00:00:13"}]},
             {"type": 4, "records": [{"mac": ")" +
         mac + R"(", "flags": 1, "rssi": )" + n + R"(, "rate": 540}]},
             {"type": 6, "records": [{"mac": "02:5e:a7:00:00:16"}]}])";
}

} // namespace nm_ops
