#pragma once
// What the network manager's benchmarks share: the clock, the offscreen application and radios
// made as discovered, configured k63a radios of the serial numbers' MACs.
#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/networkmanager/nm_gui.h"
#include "common/eaddr.h"
#include "model/radio.h"
#include "radio/rd_vocab.h"

namespace nm_bench {

using clock_type = std::chrono::steady_clock;

inline double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}
inline double us_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
}

inline std::string mac_of(int serial, int iface) {
  return orvane::mac_u64_to_text(orvane::serial_to_mac(static_cast<uint64_t>(serial)) + static_cast<uint64_t>(iface),
                                 false);
}

using gui = nm_test::gui;

// A configured AP_BRIDGE radio; null when its configuration cannot be loaded.
inline radio_t* make_radio(int serial) {
  auto* d = new orvane::eradiodetails;
  d->set_model("K63An");
  d->set(RD_SERIAL, "TVN-" + std::to_string(serial));
  d->set(RD_MODE, "AP_BRIDGE");
  d->set(RD_ETH0_MAC, mac_of(serial, 0));
  d->set(RD_ETH1_MAC, mac_of(serial, 1));
  d->set(RD_WLAN0_MAC, mac_of(serial, 2));
  d->set(RD_WLAN1_MAC, mac_of(serial, 3));
  d->set(RD_KEY_ID, mac_of(serial, 0) + ",0.0.0.0");
  auto* r = new radio_t(QImage());
  r->details.reset(d);
  if (!r->config_load_schema("AP_BRIDGE")) {
    delete r;
    return nullptr;
  }
  r->flags = r->flags_saved = RS_HAVE_CONFIG | RS_DISCOVERED;
  return r;
}

}  // namespace nm_bench
