#pragma once
// A network editor with radios made as the network-file reader makes them: details, a KEY='value'
// configuration text with repeater-peer rows for the given peers, and a position.
#include <gtest/gtest.h>

#include "cfgdb/eio.h"
#include "cfgdb/schema_resources.h"
#include "common/eaddr.h"
#include "editor/frm_network.h"
#include "model/peerlink.h"
#include "model/repeater_peer.h"
#include "radio/rd_vocab.h"

#include <memory>
#include <string>
#include <vector>

namespace nm_test {

inline std::string serial_mac(int serial, int iface) {
  return orvane::mac_u64_to_text(orvane::serial_to_mac(static_cast<uint64_t>(serial)) + static_cast<uint64_t>(iface),
                                 false);
}
inline std::string wlan0_of(int serial) { return serial_mac(serial, 2); }
inline uint64_t wlan0_value(int serial) { return orvane::serial_to_mac(static_cast<uint64_t>(serial)) + 2; }

inline orvane::eradiodetails* radio_details(int serial, const std::string& mode = "AP_BRIDGE",
                                            const std::string& model = "K63An", const std::string& ip = "10.0.0.1") {
  static const bool registered = (register_schema_resources(), true);
  (void)registered;
  auto* d = new orvane::eradiodetails;
  d->set_model(model);
  d->set(RD_SERIAL, "TVN-" + std::to_string(serial));
  d->set(RD_MODE, mode);
  d->set(RD_VERSION, "202401010000");
  d->set(RD_ETH0_MAC, serial_mac(serial, 0));
  d->set(RD_ETH1_MAC, serial_mac(serial, 1));
  d->set(RD_WLAN0_MAC, serial_mac(serial, 2));
  d->set(RD_WLAN1_MAC, serial_mac(serial, 3));
  d->set(RD_KEY_ID, serial_mac(serial, 0) + "," + ip);
  return d;
}

// The configuration text of a radio of that mode listing the peers' wlan0 MACs.
inline std::string config_text(int serial, const std::string& mode, const std::vector<int>& peers) {
  radio_t t{QImage()};
  t.details.reset(radio_details(serial, mode));
  EXPECT_TRUE(t.config_load_schema(mode));
  for (int p : peers) EXPECT_TRUE(t.repeater_peer_add("wlan0", repeater_peer_defaults(&t, wlan0_of(p))));
  orvane::eio_mem mem;
  t.config.dump(CFG_DB_ACTIVE, MAGIC_NULL, &mem, false);
  return std::string(reinterpret_cast<const char*>(mem.data()), static_cast<size_t>(mem.size()));
}

// A radio's configuration text that the store cannot restore: "crlf" gives it CR LF line ends (a
// file edited on another system), "no_equals" adds a line without "=".
inline std::string unrestorable_config_text(const std::string& how) {
  std::string text = config_text(15001, "AP_BRIDGE", {});
  if (how == "crlf") {
    std::string crlf;
    for (char ch : text) {
      if (ch == '\n') crlf += '\r';
      crlf += ch;
    }
    return crlf;
  }
  text.insert(text.find('\n') + 1, "A LINE WITHOUT AN EQUALS SIGN\n");
  return text;
}

struct net {
  frm_network e{nullptr, nullptr};

  radio_t* add(int serial, std::vector<int> peers = {}, const std::string& mode = "AP_BRIDGE") {
    e.radio_add(radio_details(serial, mode), config_text(serial, mode, peers), 100 * (serial % 100), 50, false);
    return e.radio_index.back().radio;
  }
  void select(std::vector<radio_t*> rs) {
    e.radios_selected = rs;
    for (radio_t* r : rs) r->flags |= RS_SELECTED;
  }
  peerlink_t* link_between(radio_t* a, radio_t* b) {
    for (peerlink_t* l : e.peerlinks)
      if ((l->radio1 == a && l->radio2 == b) || (l->radio1 == b && l->radio2 == a)) return l;
    return nullptr;
  }
  size_t undo_steps() { return e.history.undo_stack_copy().size(); }
};

}  // namespace nm_test
