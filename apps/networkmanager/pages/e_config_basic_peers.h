#pragma once
// The radio's repeater peers on one interface, with Add, Modify and Remove acting at once on the
// network model through the network editor's peer-link operations; their history entries wait in
// the editor's pending list. save writes nothing.

#include "pages/e_config.h"
#include "model/repeater_peer.h"

#include <QWidget>

#include <memory>
#include <string>

class QPushButton;
class frm_network;
class peerlink_t;
class radio_t;

namespace Upp {
class eArrayCtrl;
}

// A table cell that names the network editor's link of its row.
class ctrl_container_t : public QWidget {
 public:
  peerlink_t* link = nullptr;
};

class e_config_basic_peers : public e_config {
 public:
  e_config_basic_peers(frm_network* network, radio_t* radio, const std::string& name, const std::string& device);
  ~e_config_basic_peers() override;
  void load() override;
  bool save(std::string& errors) override;

  void add_peer(peer_properties_t properties);
  void add_action();
  void modify_action();
  void remove_action();
  // The link of the cursor row, null when the row has none.
  peerlink_t* cursor_link();

  frm_network* network;
  radio_t* radio;
  std::unique_ptr<Upp::eArrayCtrl> table;
  std::unique_ptr<QPushButton> add, modify, remove;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // A serial number in "mac" becomes the device's MAC of that serial.
  void serial_to_mac(peer_properties_t& m) const;
  // The link of this radio to the peer address, null when there is none.
  peerlink_t* added_link(uint64_t peer_mac) const;
  // The link editor's values for the rows of a link: all but the address.
  static peer_properties_t link_values(const peer_properties_t& m);
  void layout_page();
};

// What a rate column shows: "default" for none, "mixed" for several, else the one token.
std::string peers_rate_text(const std::string& rates);
