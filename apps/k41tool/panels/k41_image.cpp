/*
 * Converts the flat byte image to row values and back, with one shared layout for both directions.
 */
#include "k41_image.h"

#include "common/estring.h"

namespace {

// Routes take 64 * 3 = 192 bytes, so appends start at 0x0C0. Their 64 * 4 = 256 bytes end at
// 0x1C0, where 64 group bytes fill the image to 512.
constexpr std::size_t kAppendBase = 0x0C0;
constexpr std::size_t kGroupBase = 0x1C0;

// Leaves the slot untouched when the cell is empty or out of range.
bool put(uint8_t& slot, const k41_cell& v) {
  if (!v || *v < 0 || *v > 255) return false;
  slot = static_cast<uint8_t>(*v);
  return true;
}

}  // namespace

// The pointer carries no length: the caller must supply all 512 bytes.
k41_table_rows k41_rows_from_image(const uint8_t* img) {
  k41_table_rows rows;
  rows.routes.resize(k41_table_row_count);
  rows.appends.resize(k41_table_row_count);
  for (std::size_t n = 0; n < k41_table_row_count; ++n) {
    k41_route_values& r = rows.routes[n];
    r.repeater1 = img[3 * n];
    r.repeater2 = img[3 * n + 1];
    r.repeater3 = img[3 * n + 2];
    k41_append_values& a = rows.appends[n];
    const uint8_t* e = img + kAppendBase + 4 * n;
    a.route_number = e[0];
    a.start_id = e[1];
    a.end_id = e[2];
    a.third_octet = e[3];
    // The fourth byte is read in both meanings, since the image does not tell which applies.
    a.use_group = e[3] != 0;
    // An append with start and end both 0 gets group 0, whatever byte is stored.
    a.group_destination = (e[1] == 0 && e[2] == 0) ? 0 : img[kGroupBase + n];
  }
  return rows;
}

k41_image_result k41_image_from_rows(const k41_table_rows& rows, bool third_octet_mode) {
  k41_image_result out;
  auto fail = [&out](const char* table, std::size_t row) {
    out.error = orvane::str_format("ERROR: %s row %i holds a value that is not 0 to 255.", table,
                                   static_cast<int>(row + 1));
    // Wipes the rows already written, so a failed result holds no partial image.
    out.image.fill(0);
    return out;
  };
  uint8_t* img = out.image.data();
  // Rows past 64 are ignored; absent ones stay zero.
  for (std::size_t n = 0; n < rows.routes.size() && n < k41_table_row_count; ++n) {
    const k41_route_values& r = rows.routes[n];
    if (!put(img[3 * n], r.repeater1) || !put(img[3 * n + 1], r.repeater2) || !put(img[3 * n + 2], r.repeater3))
      return fail("Route Table", n);
  }
  for (std::size_t n = 0; n < rows.appends.size() && n < k41_table_row_count; ++n) {
    const k41_append_values& a = rows.appends[n];
    uint8_t* e = img + kAppendBase + 4 * n;
    const k41_cell fourth = third_octet_mode ? a.third_octet : k41_cell(a.use_group ? 1 : 0);
    if (!put(e[0], a.route_number) || !put(e[1], a.start_id) || !put(e[2], a.end_id) || !put(e[3], fourth) ||
        !put(img[kGroupBase + n], a.group_destination))
      return fail("Append Table", n);
  }
  return out;
}
