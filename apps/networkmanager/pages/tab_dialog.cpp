/*
 * Sets up the shared dialog frame and places it by hand in pixels, from the bottom edge up. Reject
 * and close requests go to cancel_action until finish sets closing_.
 */
#include "pages/tab_dialog.h"

#include "controls/estatusbar.h"
#include "pages/page_common.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTabWidget>

tab_dialog::tab_dialog(const char* title) {
  setWindowTitle(title);
  tabs = new QTabWidget(this);
  basic = new QWidget;
  advanced = new QWidget;
  status = new Upp::eStatusBar(this);
  status->setSizeGripEnabled(false);
}

void tab_dialog::finish(bool accepted) {
  // Set before accept or reject: a reject or close event that comes afterwards then ends the
  // dialog instead of running cancel_action a second time.
  closing_ = true;
  if (accepted) accept();
  else QDialog::reject();
}

int tab_dialog::frame_layout(int width, int height) {
  const int bar = status->sizeHint().height();
  status->setGeometry(0, height - bar, width, bar);
  const int buttons_y = height - bar - PAGE_ROW_GAP - PAGE_ROW_HEIGHT;
  // The height leaves one gap between the tabs and the buttons.
  tabs->setGeometry(PAGE_ROW_GAP, PAGE_ROW_GAP, width - 2 * PAGE_ROW_GAP, buttons_y - 2 * PAGE_ROW_GAP);
  return buttons_y;
}

void tab_dialog::reject() {
  if (closing_) QDialog::reject();
  else cancel_action();
}

void tab_dialog::closeEvent(QCloseEvent* e) {
  if (!closing_) cancel_action();
  e->accept();
}

void tab_dialog_run(QDialog& d, QWidget* parent) {
  QWidget* over = parent ? parent->window() : QApplication::activeWindow();
  if (over) d.move(over->geometry().center() - d.rect().center());
  d.setWindowModality(Qt::ApplicationModal);
  d.exec();
}
