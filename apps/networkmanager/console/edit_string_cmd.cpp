#include "console/edit_string_cmd.h"

#include <QKeyEvent>

namespace Upp {

void EditStringCmd::keyPressEvent(QKeyEvent* e) {
  // Arrow keys carry the keypad flag on some platforms; it is no modifier the user chose.
  const Qt::KeyboardModifiers chosen = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (chosen == Qt::NoModifier && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
    const std::function<void()>& event = e->key() == Qt::Key_Up ? WhenUp : WhenDown;
    if (event) event();
    e->accept();
    return;
  }
  EditString::keyPressEvent(e);
}

}  // namespace Upp
