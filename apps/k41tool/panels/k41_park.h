#pragma once
// Taking a panel's controls off it and putting them back: controls off a panel wait on a hidden
// shelf, so only what is on the panel is shown, laid out and accepted on close.

#include <QWidget>

// Moves every child of the panel to the shelf, remembering which were hidden on the panel.
inline void k41_park(QWidget* panel, QWidget* shelf) {
  const QObjectList children = panel->children();  // a copy: the loop moves them away
  for (QObject* o : children) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    const bool hidden = w->isHidden();
    w->setParent(shelf);
    w->setProperty("k41_hidden", hidden);
  }
}

// Puts a control back on the panel, hidden again when a handler had hidden it.
inline void k41_unpark(QWidget* panel, QWidget* w) {
  if (!w) return;
  const QVariant hidden = w->property("k41_hidden");
  w->setParent(panel);
  w->setVisible(!(hidden.isValid() && hidden.toBool()));
}
