#pragma once
// The status and RSSI answers, read only within the received bytes. No Qt: the fuzz target
// links this alone.
#include <cstdint>
#include <optional>
#include <string>

struct status_answer_t {
  std::string name;
  std::string info;
  std::string state;  // "Updating", "Connected" or "Roaming"
  int signal = 0;
};

struct rssi_answer_t {
  int kind = 0;
  int rssi = 0;
  int lqi = 0;
  bool ok = false;
};

// payload: the whole answer from the maker token. nullopt: not a status (rssi) reply at all.
// A reply whose fields are cut short is a reply (claimed) with no value: *value stays empty.
std::optional<bool> parse_status_reply(const uint8_t* payload, uint32_t length, std::optional<status_answer_t>* value);
std::optional<bool> parse_rssi_reply(const uint8_t* payload, uint32_t length, std::optional<rssi_answer_t>* value);
