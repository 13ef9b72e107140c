#pragma once
// The 512-byte route and append table image that the radio exchanges, and the row values it maps
// to. No Qt: the rows' controls read and write these values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int k41_table_row_count = 64;

// A cell's whole-number value; empty when the cell holds no number.
using k41_cell = std::optional<int>;

struct k41_route_values {
  k41_cell repeater1, repeater2, repeater3;
};

struct k41_append_values {
  k41_cell route_number, start_id, end_id, third_octet;
  bool use_group = false;
  k41_cell group_destination;
};

using k41_table_image = std::array<uint8_t, 512>;

struct k41_table_rows {
  std::vector<k41_route_values> routes;
  std::vector<k41_append_values> appends;
};

// The 64 route and 64 append rows of an image.
k41_table_rows k41_rows_from_image(const uint8_t* image);

struct k41_image_result {
  k41_table_image image{};
  // Empty when every cell held a byte; else names the table and row that did not.
  std::string error;
};

// The image of the rows; the fourth append byte is the third octet when third_octet_mode is set,
// else the "Use Group" option. A cell outside 0..255 is refused, not truncated.
k41_image_result k41_image_from_rows(const k41_table_rows& rows, bool third_octet_mode);
