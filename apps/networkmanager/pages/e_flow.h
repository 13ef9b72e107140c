#pragma once
// The page sequencers of the Radio Editor: each builds every page of its tab at once, owns them
// and decides which page Next and Back lead to. The basic one runs a course set by the radio's
// mode, model line and antennas; the advanced one runs hubs and spokes.

#include "pages/e_config.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class frm_network;
class radio_t;

class e_flow {
 public:
  e_flow(frm_network* network, radio_t* radio) : radio(radio), network(network) {}
  virtual ~e_flow() = default;
  e_flow(const e_flow&) = delete;
  e_flow& operator=(const e_flow&) = delete;

  // save of every page in key order; false at the first page that refuses (later pages not saved).
  virtual bool save_all(std::string& errors);
  virtual void load_all();
  virtual e_config* start() = 0;
  virtual e_config* current() { return current_page; }
  virtual void next() = 0;
  virtual void back();
  virtual bool has_next() = 0;
  virtual bool can_go_back() { return !history.empty(); }

  // The page filed under key, null when there is none.
  e_config* page(const std::string& key) const;

  radio_t* radio;
  frm_network* network;
  std::map<std::string, std::unique_ptr<e_config>> pages;
  std::vector<e_config*> history;
  e_config* current_page = nullptr;

 protected:
  // The stored mode (null marker without "active") and the model line check.
  std::string mode() const;
  bool model_check() const;
  // Makes the page of key current; a key without a page changes nothing.
  bool go(const std::string& key);
  e_config* begin(const std::string& key);
};

class e_flow_basic : public e_flow {
 public:
  e_flow_basic(frm_network* network, radio_t* radio);
  e_config* start() override;
  void next() override;
  bool has_next() override;
  // The key after page_name in the mode's course; empty when the course has none. On "select" the
  // key is the selection page's choice.
  std::string successor(const std::string& page_name, bool antenna_step) const;
};

class e_flow_advanced : public e_flow {
 public:
  using page_maker = std::function<std::unique_ptr<e_config>(frm_network*, radio_t*)>;
  // Every page of the advanced tab, in the order the pages are built: key -> constructor. A page
  // class that does not exist yet is a bare e_config with its key.
  static const std::vector<std::pair<std::string, page_maker>>& page_table();

  e_flow_advanced(frm_network* network, radio_t* radio);
  e_config* start() override;
  void next() override;
  bool has_next() override;
};
