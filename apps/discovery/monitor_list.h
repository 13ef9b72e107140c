#pragma once
// What the three monitor windows share: the list's look, rows of six widgets with the row object
// owned in the seventh cell, and buttons whose action runs after their click.
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "link/conninfo.h"

namespace Upp {
class eArrayCtrl;
}
class QPushButton;

// No vertical grid, no header, line height font + 10, scroll bar always, the cursor paper
// (107, 155, 188); seven untitled columns of the given proportional widths.
void monitor_list_setup(Upp::eArrayCtrl& list, const QWidget& window, const std::array<int, 7>& widths);
// Appends a list row: the six widgets borrowed in cells 0 to 5, the row object owned in cell 6.
int monitor_list_add(Upp::eArrayCtrl& list, const std::array<QWidget*, 6>& cells, QWidget* row);
// The list row whose cell 6 holds the row object, -1 when none. Looks from the end, where
// "Remove All" and "Clear All" take their rows.
int monitor_list_find(Upp::eArrayCtrl& list, const QWidget* row);
// The list over the window but a 35-pixel strip at the bottom.
void monitor_list_place(Upp::eArrayCtrl& list, const QWidget& window);
// A click runs the action after the click has returned (the action may destroy the button); the
// action is looked up when it runs, so it can be set later.
void on_click_later(QPushButton* button, QWidget* row, const std::function<void()>* action);

// A window's rows by their radio's connection (the fields the connection's equality compares), so
// that "is this radio listed" does not walk the list.
template <class Row>
class rows_by_connection {
 public:
  void add(Row* row) { rows_[slot(row->connection)].push_back(row); }
  void remove(Row* row) {
    auto it = rows_.find(slot(row->connection));
    if (it == rows_.end()) return;
    std::vector<Row*>& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), row), v.end());
    if (v.empty()) rows_.erase(it);
  }
  // The rows of that connection, in the order they were added.
  std::vector<Row*> of(const orvane::conninfo_t& c) const {
    auto it = rows_.find(slot(c));
    return it == rows_.end() ? std::vector<Row*>() : it->second;
  }

 private:
  static std::string slot(const orvane::conninfo_t& c) {
    std::string s(reinterpret_cast<const char*>(c.peer_mac), sizeof c.peer_mac);
    s.append(reinterpret_cast<const char*>(&c.ipv4), sizeof c.ipv4);
    s.append(reinterpret_cast<const char*>(&c.port), sizeof c.port);
    s.append(reinterpret_cast<const char*>(c.port_pad), sizeof c.port_pad);
    return s;
  }
  std::unordered_map<std::string, std::vector<Row*>> rows_;
};
