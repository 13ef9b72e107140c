#pragma once
// Which menu entries a radio gets: pure functions of its model texts, version and mode, so the
// tables can be checked without a window.
#include <cstdint>
#include <string>

struct radio_menu_row_t {
  bool configure = false, configure_https = false, actions = false, tools = false;
};
struct radio_actions_row_t {
  bool update = false, config = false, whitelist = false, crashdump = false, ethonly = false;
};
struct radio_tools_row_t {
  bool console = false, console_ssh = false, peer_monitor = false, modbus_monitor = false, status_monitor = false,
       rssi_monitor = false, throughput = false, spectrum = false, serial_mac = false;
};
struct tools_suffixes_t {
  std::string general, k41, vexa, throughput, ssh;
};

// The popup's radio entries by model compatible (mc).
radio_menu_row_t radio_menu_row(const std::string& mc);
radio_actions_row_t radio_actions_row(const std::string& mc, const std::string& version);
radio_tools_row_t radio_tools_row(const std::string& mc, const std::string& mode);
tools_suffixes_t tools_menu_suffixes(bool has_radio, const std::string& model_base);
// The version text as an unsigned decimal build number; 0 when it is not one.
uint64_t build_number(const std::string& version);
