#pragma once
// A Modbus peer in a namespace of its own, joined to the test's namespace by a veth pair: the
// libmodbus server (mbserver) or the raw fake server (mbfake.py) on port 502 at kRadioIp.
#include <string>
#include <vector>

#include "sim/netns.h"

namespace modbus_test {

inline constexpr const char* kRadioIp = "10.79.0.2";

std::string mbserver_program();
std::string mbfake_program();

class lab {
 public:
  // False with the reason in error.
  bool up(std::string* error);
  // Starts the libmodbus server with these arguments (port 502 unless given).
  bool server(const std::vector<std::string>& args, std::string* error);
  // Starts the raw fake server with one fault.
  bool fake(const std::string& fault, std::string* error);
  // The requests the peer got, one hex line each.
  std::vector<std::string> requests() const;
  void stop() { sim_.stop(); }

 private:
  orvane::sim::peer_ns peer_;
  orvane::sim::simulator sim_;
  bool up_ = false;
};

}  // namespace modbus_test
