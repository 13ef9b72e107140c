#pragma once
// Configuration script files: "zerotables", the key lines, the used route and append rows,
// "save" and "reset", one LF after each line. No Qt.

#include "config/k41_config.h"
#include "panels/k41_image.h"

#include <string>
#include <vector>

// The whole script text for the key table and the rows.
std::string k41_script_text(const k41_config_model& m, const k41_table_rows& rows, bool third_octet_mode);

// 64 route rows and 64 append rows as "Zero Routing" leaves them.
k41_table_rows k41_zero_rows();

// Applies the "route" and "append" entries of a loaded script to the rows and removes the ones
// applied; entries whose numbers do not convert, that name a row outside 1 to 64 or that hold too
// few numbers stay in the table and touch no row.
void k41_script_apply_rows(std::vector<config_entry_t>& keys, k41_table_rows& rows, bool third_octet_mode);
