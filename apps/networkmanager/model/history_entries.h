#pragma once
// The seven kinds of undoable edit of a network: a radio moved, a radio's settings changed, a peer
// link's settings changed, a radio added, a radio removed, peer links added or removed, and the
// network-global settings changed. Entries hold plain pointers to radios, links and the editor and
// never delete a radio or a link; what the history takes out of the network lives on in the
// editor's removed-radio and removed-link maps.

#include "editor/frm_network.h"
#include "model/history.h"
#include "model/radio.h"
#include "radio/eradiodetails.h"

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <string>
#include <vector>


class historyentry_radio_move_t : public historyentry_t {
 public:
  historyentry_radio_move_t(frm_network* editor, radio_t* radio, QPointF old_position);
  historyentry_radio_move_t(frm_network* editor, radio_t* radio, QPoint old_position);
  void set_new_position(QPointF position);
  void set_new_position(QPoint position);
  void _undo() override;
  void _redo() override;
  void _commit() override {}

  radio_t* radio;
  frm_network* editor;
  QPointF old_position;
  QPointF new_position = {0, 0};
  int old_index = -1;
  int new_index = 0;

 private:
  void apply(QPointF position, int index);
};

class historyentry_radio_update_t : public historyentry_t {
 public:
  explicit historyentry_radio_update_t(radio_t* radio);
  void _undo() override;
  void _redo() override;
  void _commit() override;
  bool _changed() override;

  radio_t* radio;
  orvane::eradiodetails old_details;
  orvane::eradiodetails new_details;
  uint32_t old_flags = 0;
  uint32_t new_flags = 0;
  uint32_t old_flags_saved = 0;
  uint32_t new_flags_saved = 0;
  radio_config_state_t old_config;
  radio_config_state_t new_config;

 private:
  // Puts back what the edit changed (details keys, flag bits, the configuration) and leaves what
  // the radio reported since (discovery values, transfer state) alone.
  void apply(bool to_old);
  bool committed_ = false;
  uint64_t news_ = 0;
};

class historyentry_peer_update_t : public historyentry_t {
 public:
  explicit historyentry_peer_update_t(peerlink_t* link);
  ~historyentry_peer_update_t() override;
  historyentry_peer_update_t(const historyentry_peer_update_t&) = delete;
  historyentry_peer_update_t& operator=(const historyentry_peer_update_t&) = delete;
  void _undo() override;
  void _redo() override;
  void _commit() override;
  void _cleanup() override;
  bool _changed() override;

  peerlink_t* link;
  uint32_t old_flags = 0;
  uint32_t new_flags = 0;
  uint64_t old_mac1 = 0;
  uint64_t old_mac2 = 0;
  radio_t* old_radio1 = nullptr;
  radio_t* old_radio2 = nullptr;
  uint64_t new_mac1 = ~uint64_t{0};
  uint64_t new_mac2 = ~uint64_t{0};
  radio_t* new_radio1 = nullptr;
  radio_t* new_radio2 = nullptr;
  historyentry_radio_update_t* update1 = nullptr;
  historyentry_radio_update_t* update2 = nullptr;

 private:
  void apply(uint32_t flags, radio_t* r1, uint64_t m1, radio_t* r2, uint64_t m2);
};

class historyentry_radio_add_t : public historyentry_t {
 public:
  historyentry_radio_add_t(frm_network* editor, radio_t* radio) : radio(radio), editor(editor) {}
  void _undo() override;
  void _redo() override;
  void _commit() override;

  radio_t* radio;
  frm_network* editor;
};

// The five lists of the editor that a radio removal changes.
struct network_lists_t {
  std::vector<radio_index_t> radio_index;
  std::vector<radio_t*> radios;
  std::vector<radio_t*> radios_selected;
  std::vector<peerlink_t*> peerlinks;
  std::vector<peerlink_t*> peerlinks_selected;
};

class historyentry_radio_remove_t : public historyentry_t {
 public:
  historyentry_radio_remove_t(frm_network* editor, radio_t* radio);
  void _undo() override;
  void _redo() override;
  void _commit() override;

  radio_t* radio;
  frm_network* editor;
  network_lists_t old_lists;
  network_lists_t new_lists;

 private:
  void apply(const network_lists_t& lists, bool removed);
};

class historyentry_peer_add_remove_t : public historyentry_t {
 public:
  historyentry_peer_add_remove_t(frm_network* editor, radio_t* radio1, radio_t* radio2);
  ~historyentry_peer_add_remove_t() override;
  historyentry_peer_add_remove_t(const historyentry_peer_add_remove_t&) = delete;
  historyentry_peer_add_remove_t& operator=(const historyentry_peer_add_remove_t&) = delete;
  void _undo() override;
  void _redo() override;
  void _commit() override;
  void _cleanup() override;
  bool _changed() override;

  frm_network* editor;
  radio_t* radio1;
  radio_t* radio2;
  historyentry_radio_update_t* update1 = nullptr;
  historyentry_radio_update_t* update2 = nullptr;
  std::vector<peerlink_t*> old_peerlinks;
  std::vector<peerlink_t*> old_peerlinks_selected;
  std::vector<peerlink_t*> new_peerlinks;
  std::vector<peerlink_t*> new_peerlinks_selected;
};

class historyentry_global_update_t : public historyentry_t {
 public:
  explicit historyentry_global_update_t(frm_network* editor);
  ~historyentry_global_update_t() override;
  historyentry_global_update_t(const historyentry_global_update_t&) = delete;
  historyentry_global_update_t& operator=(const historyentry_global_update_t&) = delete;
  void _undo() override;
  void _redo() override;
  void _commit() override;

  frm_network* editor;
  orvane::eradiodetails old_values;
  orvane::eradiodetails new_values;
  std::vector<historyentry_radio_update_t*> members;

 private:
  void apply(const orvane::eradiodetails& values);
};
