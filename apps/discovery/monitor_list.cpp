/*
 * Builds and searches lists whose rows have seven cells: six visible widgets and a last cell that
 * holds the row object. That object's pointer identifies the row, because list indexes shift when
 * rows are removed. Button actions are queued, so they may delete the row they belong to.
 */
#include "monitor_list.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

#include "controls/earrayctrl.h"

void monitor_list_setup(Upp::eArrayCtrl& list, const QWidget& window, const std::array<int, 7>& widths) {
  const QPalette pal = QApplication::palette();
  list.NoVertGrid().NoHeader();
  list.SetLineCy(QFontMetrics(window.font()).height() + 10);
  list.AlwaysVertScrollBar();
  list.EvenRowColor(pal.color(QPalette::Base), pal.color(QPalette::Text));
  list.OddRowColor(pal.color(QPalette::AlternateBase), pal.color(QPalette::Text));
  list.SelectedRowColor(QColor(107, 155, 188), pal.color(QPalette::HighlightedText));
  list.SelectedRowColorNoFocus(QColor(107, 155, 188), pal.color(QPalette::HighlightedText));
  // A negative width becomes 0, so the -1 of the last column leaves no width to the row object's
  // cell.
  for (int w : widths) list.AddColumn(static_cast<const char*>(nullptr), std::max(w, 0));
}

int monitor_list_add(Upp::eArrayCtrl& list, const std::array<QWidget*, 6>& cells, QWidget* row) {
  const int r = list.GetCount();
  list.Add();
  for (int c = 0; c < 6; ++c) list.SetCtrl(r, c, *cells[static_cast<size_t>(c)]);
  list.SetCtrl0(r, 6, row, true, false);
  return r;
}

int monitor_list_find(Upp::eArrayCtrl& list, const QWidget* row) {
  for (int r = list.GetCount() - 1; r >= 0; --r)
    if (list.GetCtrl(r, 6) == row) return r;
  return -1;
}

void monitor_list_place(Upp::eArrayCtrl& list, const QWidget& window) {
  list.setGeometry(0, 0, window.width(), std::max(0, window.height() - 35));
}

void on_click_later(QPushButton* button, QWidget* row, const std::function<void()>* action) {
  QObject::connect(button, &QPushButton::clicked, row, [row, action] {
    QPointer<QWidget> guard(row);
    QMetaObject::invokeMethod(
        row,
        [guard, action] {
          // The guard turns null when the row dies before the queued call. It must be tested
          // first, because action may point into that row.
          if (guard && *action) (*action)();
        },
        Qt::QueuedConnection);
  });
}
