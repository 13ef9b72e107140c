#pragma once
// The frame the Radio Editor and the two link editors share: the tabs "Basic" and "Advanced", the
// status line at the bottom, and the close box and Escape running the window's own Cancel.

#include <QDialog>

class QTabWidget;

namespace Upp {
class eStatusBar;
}

class tab_dialog : public QDialog {
 public:
  explicit tab_dialog(const char* title);

  QTabWidget* tabs = nullptr;
  QWidget* basic = nullptr;
  QWidget* advanced = nullptr;
  Upp::eStatusBar* status = nullptr;

 protected:
  // Cancel of the window: runs for the Cancel button, the close box and Escape.
  virtual void cancel_action() = 0;
  // Ends the modal run from code (after OK, Commit or Cancel did their work).
  void finish(bool accepted);
  // Places the tabs over a row of buttons at height bottom - the status line.
  int frame_layout(int width, int height);
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  bool closing_ = false;
};

// Runs a dialog application-modal, centred over the parent's window (else the active window).
void tab_dialog_run(QDialog& dialog, QWidget* parent);
