#include "dialogs/dialog_util.h"

#include <QApplication>

#include <climits>

namespace nm_dialogs {

int field_int(const Upp::EditField& field) {
  const QVariant v = field.GetData();
  return Upp::IsNull(v) || Upp::IsError(v) ? INT_MIN : v.toInt();
}

void run_modal(QDialog& dialog, QWidget* parent) {
  // The dialog stays a window of its own: an owner could delete it while it runs on the stack.
  if (!parent) parent = QApplication::activeWindow();
  if (parent && parent != &dialog) {
    const QRect owner = parent->frameGeometry();
    dialog.move(owner.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  }
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.exec();
}

}  // namespace nm_dialogs
