#pragma once
// The content of a ".netcfg" network file (before gzip): a big-endian u32 version, then tagged
// records {u16 tag, u16 kind, u32 length, value}; radios are containers of such records. Version 2
// is written; versions 2 and 1 are read. Pure functions over bytes; every read is bounds-checked.

#include "radio/eradiodetails.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct network_file_radio_t {
  int32_t x = 0;
  int32_t y = 0;
  bool dummy = false;
  orvane::eradiodetails details;
  std::string config_text;
};

struct network_file_content_t {
  uint32_t version = 2;
  std::string key;                 // the network key (read and not used)
  uint32_t expected = 0;           // radio count announced by the file
  uint32_t monitor_interval_ms = 30000;
  uint32_t discover_duration_ms = 10000;
  double zoom = 1.0;
  bool has_size = false;
  uint32_t width = 0, height = 0;
  bool has_scroll = false;
  int32_t scroll_x = 0, scroll_y = 0;
  std::vector<network_file_radio_t> radios;
};

// Version 2 content of the values: records 1 to 9, then one radio record each.
std::string network_file_content_write(const network_file_content_t& content);

// Reads version 2 or 1 content. False with the error text ("ERROR: Loading Network: data(4)" ...)
// when a record does not fit, or "version(1)" for another version; out then holds no radio (the
// view settings read before the error stay).
bool network_file_content_parse(const uint8_t* data, std::size_t length, network_file_content_t& out,
                                std::string& error);
