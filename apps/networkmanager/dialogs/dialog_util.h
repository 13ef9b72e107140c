#pragma once
// What the editor dialogs share: their buttons, their modal run over the active window and the
// title of the standard error box.

#include <QDialog>
#include <QPushButton>
#include <QString>

#include "controls/eedit.h"

namespace nm_dialogs {

inline const QString error_title = QStringLiteral("Error");

// The lowest throttle rate (Kbps) the radios' stores take; the link dialogs offer the same range.
inline constexpr int throttle_rate_min = 16;

// A dialog button; Enter in a field does not press it.
inline void button_init(QPushButton& b, QWidget* parent, const char* text) {
  b.setParent(parent);
  b.setText(QString::fromUtf8(text));
  b.setAutoDefault(false);
  b.setDefault(false);
}

// An integer field's number; -2147483648 (the integer null) for an empty or refused text.
int field_int(const Upp::EditField& field);

// Centres the dialog over parent (else the active window) and runs it application-modal.
void run_modal(QDialog& dialog, QWidget* parent);

}  // namespace nm_dialogs
