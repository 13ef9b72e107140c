#pragma once
// A window and the K41 simulator in the radios' namespace, joined by one veth pair; for test
// bodies that run in namespaces of their own.
#include "frm_main.h"
#include "k41_test_support.h"

#include "sim/netns_harness.h"

#include <QTest>

#include <string>
#include <vector>

struct k41_sim_session {
  orvane::sim::peer_ns peer;
  orvane::sim::simulator sim;
  bool started = false;
  k41_qt_app qt;
  k41_prompt_capture cap;
  frm_main w;
  std::vector<std::string> statuses;
  // subnet "10.44.0": our end .1, the radio .2; json_rest follows the radio's address in the set-up.
  k41_sim_session(const std::string& subnet, const std::string& ifname, const std::string& json_rest) {
    const std::string radio = subnet + ".2";
    if (!peer.ok() ||
        !orvane::sim::add_veth(peer, ifname + "a", "02:00:00:4f:00:01", ifname + "b", "02:00:00:4f:00:02",
                               subnet + ".1/24", radio + "/24"))
      return;
    std::string error;
    if (!sim.start(&peer, "{\"address\": \"" + radio + "\", " + json_rest + "}", &error,
                   std::chrono::milliseconds(10000), "k41sim.py")) {
      ADD_FAILURE() << error;
      return;
    }
    w.edit_ip->setText(QString::fromStdString(radio));
    w.WhenStatus = [this](const std::string& s) { statuses.push_back(s); };
    started = true;
  }
  bool wait_job(int ms = 60000) {
    return QTest::qWaitFor([this] { return w.job_finished() && w.edit_route->isEnabled(); }, ms);
  }
  bool read() {
    w.config_read_action();
    return wait_job();
  }
  std::string last() const { return statuses.empty() ? std::string() : statuses.back(); }
};
