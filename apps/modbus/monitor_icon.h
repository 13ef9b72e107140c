#pragma once
#include <QIcon>

namespace orvane::modbus {
// The monitors' window icon, drawn in code: a gauge over a dark tile.
QIcon monitor_icon();
}  // namespace orvane::modbus
