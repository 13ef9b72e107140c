#pragma once
// What the three monitor windows share: the list's look, rows of six widgets with the row object
// owned in the seventh cell, and buttons whose action runs after their click.
#include <QWidget>

#include <array>
#include <functional>

namespace Upp {
class eArrayCtrl;
}
class QPushButton;

// No vertical grid, no header, line height font + 10, scroll bar always, the cursor paper
// (107, 155, 188); seven untitled columns of the given proportional widths.
void monitor_list_setup(Upp::eArrayCtrl& list, const QWidget& window, const std::array<int, 7>& widths);
// Appends a list row: the six widgets borrowed in cells 0 to 5, the row object owned in cell 6.
int monitor_list_add(Upp::eArrayCtrl& list, const std::array<QWidget*, 6>& cells, QWidget* row);
// The list row whose cell 6 holds the row object, -1 when none.
int monitor_list_find(Upp::eArrayCtrl& list, const QWidget* row);
// The list over the window but a 35-pixel strip at the bottom.
void monitor_list_place(Upp::eArrayCtrl& list, const QWidget& window);
// A click runs the action after the click has returned (the action may destroy the button); the
// action is looked up when it runs, so it can be set later.
void on_click_later(QPushButton* button, QWidget* row, const std::function<void()>* action);
