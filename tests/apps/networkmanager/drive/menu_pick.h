#pragma once
// Picking items of the editor's menu bar and popups as a user does: the title's menu opened and
// the item chosen with the keys, a popup's item chosen while it runs its own loop.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

namespace drive {

inline QAction* find_action(const QList<QAction*>& actions, const std::string& text) {
  for (QAction* a : actions)
    if (!a->isSeparator() && a->text().toStdString() == text) return a;
  return nullptr;
}

inline void popups_close() {
  for (int i = 0; i < 10; ++i) {
    QWidget* p = QApplication::activePopupWidget();
    if (!p) return;
    p->close();
  }
}

// Chooses an item of a menu that is showing: highlighted and Return, as with the keyboard; a
// submenu on the way is opened with the Right key. Empty when chosen, else what went wrong.
inline std::string choose(QMenu* menu, const std::vector<std::string>& path, size_t from) {
  for (size_t i = from; i < path.size(); ++i) {
    QAction* a = find_action(menu->actions(), path[i]);
    if (!a) return "no item " + path[i];
    if (!a->isEnabled()) return "disabled " + path[i];
    menu->setActiveAction(a);
    if (i + 1 == path.size()) {
      QTest::keyClick(menu, Qt::Key_Return);
      return {};
    }
    QMenu* sub = a->menu();
    if (!sub) return "no submenu " + path[i];
    QTest::keyClick(menu, Qt::Key_Right);
    if (!sub->isVisible()) return "submenu not shown " + path[i];
    menu = sub;
  }
  return "empty path";
}

// Opens the title path[0] of the menu bar and chooses the item; empty when it was chosen.
inline std::string menu_choose(QMenuBar* bar, const std::vector<std::string>& path) {
  QAction* title = find_action(bar->actions(), path.at(0));
  if (!title) return "no title " + path[0];
  if (!title->isEnabled()) return "disabled title " + path[0];
  bar->setActiveAction(title);
  QMenu* m = title->menu();
  if (!m || !m->isVisible()) return "menu not shown " + path[0];
  const std::string r = choose(m, path, 1);
  popups_close();
  return r;
}

// Picks path[1..] of the popup that the editor runs after a right press; the popup runs its own
// loop, so the pick happens from a timer while it shows.
struct popup_pick {
  std::vector<std::string> path;
  std::string result = "popup never shown";
  bool done = false;
  QTimer timer;
  explicit popup_pick(std::vector<std::string> p) : path(std::move(p)) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!m) return;
      timer.stop();
      result = choose(m, path, 1);
      popups_close();
      done = true;
    });
    timer.start();
  }
};

// Right click at the point of the widget, then the popup item; empty when it was chosen.
inline std::string popup_choose(QWidget* on, QPoint at, const std::vector<std::string>& path) {
  popup_pick pick(path);
  QTest::mouseClick(on, Qt::RightButton, {}, at);
  for (int i = 0; i < 400 && !pick.done; ++i) QTest::qWait(5);
  return pick.result;
}

}  // namespace drive
