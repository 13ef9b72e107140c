#pragma once
// A discovery window inside the test's namespaces: two veth pairs (va0/vb0, va1/vb1) to the
// simulator's namespace, a default route for the UDP broadcast, the adapter manager and the UDP
// receive thread as the program body sets them up.
#include <memory>
#include <string>

#include "discovery_support.h"
#include "frm_main.h"
#include "link/eadapter.h"
#include "link/epacket.h"
#include "shell/prompts.h"
#include "sim/netns_harness.h"
#include "sim/transfer_lab.h"

namespace disc_test {

// The radio simulator, or the one that also plays the burst transfers.
struct lab_sim {
  bool transfers = false;
  orvane::sim::simulator plain;
  orvane::sim::transfer_sim with_transfers;
  bool start(const orvane::sim::peer_ns* peer, const std::string& config, std::string* error) {
    return transfers ? with_transfers.start(peer, config, error) : plain.start(peer, config, error);
  }
  std::string read_log() const { return transfers ? with_transfers.file("requests.log") : plain.read_log(); }
};

struct discovery_lab {
  orvane::sim::peer_ns peer;
  lab_sim sim;
  config_home home;
  std::unique_ptr<orvane::adapter_manager_t> manager;
  std::unique_ptr<frm_main> win;
  std::string error;

  // The pairs, the route and the simulator, without a window.
  bool network_up(const std::string& config) {
    if (!peer.ok()) return fail("peer namespace");
    if (!orvane::sim::add_veth(peer, "va0", "02:00:00:00:00:01", "vb0", "02:00:00:00:01:01", "10.1.0.1/24", "10.1.0.2/24") ||
        !orvane::sim::add_veth(peer, "va1", "02:00:00:00:00:02", "vb1", "02:00:00:00:01:02", "10.2.0.1/24", "10.2.0.2/24"))
      return fail("veth pairs");
    if (orvane::sim::run_command({"ip", "route", "add", "default", "dev", "va0"}) != 0) return fail("default route");
    return sim.start(&peer, config, &error);
  }
  bool up(const std::string& config) {
    if (!network_up(config)) return false;
    manager = std::make_unique<orvane::adapter_manager_t>();
    adapter_manager = manager.get();
    if (!udp_thread_start()) return fail("udp thread");
    win = std::make_unique<frm_main>();
    win->show();
    return true;
  }
  frm_main& window() { return *win; }

  // Prompts are recorded and answered with prompt_answer (the index of a button).
  std::vector<orvane::shell::prompt_request> prompts;
  int prompt_answer = 0;
  void capture_prompts() {
    orvane::shell::set_prompt_handler([this](const orvane::shell::prompt_request& rq) {
      prompts.push_back(rq);
      return prompt_answer;
    });
  }
  // Presses Discover and waits for n rows.
  bool discover(int n) {
    win->discover_action();
    return wait_until([&] { return win->list_model->size() == n; });
  }
  int row_of(const std::string& serial) const {
    for (int r = 0; r < win->list_model->size(); ++r)
      if (win->list_model->row(r).radio->details->get_serial() == serial) return r;
    return -1;
  }
  void close_window() { win.reset(); }

  ~discovery_lab() {
    orvane::shell::set_prompt_handler({});
    orvane::shell::set_file_handler({});
    win.reset();
    udp_thread_stop();
    adapter_manager = nullptr;
    manager.reset();
  }

  // Lines of the simulator's log that hold the text.
  int count(const std::string& text) const {
    const std::string log = sim.read_log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  // A "bc" request of our own as a raw broadcast on the named adapter.
  void raw_discover(const std::string& device) {
    for (pcap_if_t* d : manager->get_devs()) {
      if (device != d->name) continue;
      orvane::epacket_ptr p(orvane::epacket_bc(nullptr));
      orvane::conninfo_t c;
      c.device = d;
      std::memset(c.peer_mac, 0xff, 6);
      orvane::epacket frame{};
      orvane::epacket_wrap_ethernet(&c, p.get(), &frame);
      manager->send(d, c.peer_mac, frame.data, frame.length);
    }
  }

 private:
  bool fail(const char* what) {
    error = what;
    return false;
  }
};

}  // namespace disc_test
