#pragma once

namespace orvane {
// 14 decimal digits, year to second, fixed when the source revision last changed.
const char* build_stamp();
// 40 hexadecimal digits of the source revision (zeros outside a git checkout).
const char* git_revision();
}
