/*
 * Converts between the configuration in memory and its script form: one direction writes the key
 * lines and the used table rows as text, the other takes route and append entries out of a loaded
 * key table and puts them into rows. Row numbers count from 1 in the text and from 0 in the
 * vectors. The fifth append number depends on third_octet_mode, so saving and loading need the
 * same mode.
 */
#include "k41_script.h"

#include "k41_numbers.h"

#include "common/estring.h"

namespace {

int cell(const k41_cell& c) { return c.value_or(0); }

// The first n pieces of a value as 32-bit integers; false when one is missing or not a number.
bool read_numbers(const std::string& value, std::size_t n, std::vector<int32_t>& out) {
  const std::vector<std::string> pieces = orvane::str_split(value, " ", 0xFFFFFFFFu);
  if (pieces.size() < n) return false;
  // out is overwritten before the pieces are checked, so its content counts only when the result
  // is true. Pieces after the first n are ignored.
  out.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& p = pieces[i];
    // A whole decimal integer: an optional sign and digits only.
    std::size_t k = (p.size() > 1 && (p[0] == '-' || p[0] == '+')) ? 1 : 0;
    // Catches an empty piece; a lone sign leaves k at 0 and fails the digit test.
    if (k >= p.size()) return false;
    for (std::size_t j = k; j < p.size(); ++j)
      if (p[j] < '0' || p[j] > '9') return false;
    if (!k41_read_int32(p, out[i])) return false;
  }
  return true;
}

}  // namespace

std::string k41_script_text(const k41_config_model& m, const k41_table_rows& rows, bool third_octet_mode) {
  std::string out = "zerotables\n";
  out += m.config_script_save(true);
  for (std::size_t i = 0; i < rows.routes.size(); ++i) {
    const k41_route_values& r = rows.routes[i];
    const int a = cell(r.repeater1), b = cell(r.repeater2), c = cell(r.repeater3);
    // Skipped rows still count, so the third row is written as "route 3" even when the first two
    // are unused.
    if (a == 0 && b == 0 && c == 0) continue;
    out += orvane::str_format("route %i %i %i %i\n", static_cast<int>(i + 1), a, b, c);
  }
  for (std::size_t i = 0; i < rows.appends.size(); ++i) {
    const k41_append_values& a = rows.appends[i];
    const int fifth = third_octet_mode ? cell(a.third_octet) : (a.use_group ? 1 : 0);
    const int rn = cell(a.route_number), s = cell(a.start_id), e = cell(a.end_id), g = cell(a.group_destination);
    // Both 0 and 255 count as unused here, because k41_zero_rows sets the third octet to 255 while
    // an empty cell reads as 0.
    if (rn == 0 && s == 0 && e == 0 && g == 0 && (fifth == 0 || fifth == 255)) continue;
    out += orvane::str_format("append %i %i %i %i %i %i\n", static_cast<int>(i + 1), rn, s, e, fifth, g);
  }
  out += "save\nreset\n";
  return out;
}

k41_table_rows k41_zero_rows() {
  k41_table_rows rows;
  rows.routes.assign(k41_table_row_count, k41_route_values{0, 0, 0});
  k41_append_values empty;
  empty.route_number = empty.start_id = empty.end_id = empty.group_destination = 0;
  empty.third_octet = 255;
  empty.use_group = false;
  rows.appends.assign(k41_table_row_count, empty);
  return rows;
}

void k41_script_apply_rows(std::vector<config_entry_t>& keys, k41_table_rows& rows, bool third_octet_mode) {
  std::vector<config_entry_t> kept;
  kept.reserve(keys.size());
  for (config_entry_t& e : keys) {
    std::vector<int32_t> n;
    const bool route = e.key == "route", append = e.key == "append";
    // read_numbers must succeed before n[0] is looked at, since n is empty until then. "3 5 0 0"
    // under "route" fills rows.routes[2]; when a row is named twice, the later entry wins.
    if ((route || append) && read_numbers(e.value, route ? 4 : 6, n) && n[0] >= 1 &&
        n[0] <= static_cast<int>(route ? rows.routes.size() : rows.appends.size())) {
      const std::size_t row = static_cast<std::size_t>(n[0] - 1);
      if (route) {
        rows.routes[row] = {n[1], n[2], n[3]};
      } else {
        k41_append_values& a = rows.appends[row];
        a.route_number = n[1];
        a.start_id = n[2];
        a.end_id = n[3];
        a.group_destination = n[5];
        // The field belonging to the other mode keeps its value.
        if (third_octet_mode) a.third_octet = n[4];
        else a.use_group = n[4] != 0;
      }
      continue;  // applied: the entry leaves the table
    }
    kept.push_back(std::move(e));
  }
  keys.swap(kept);
}
