// Every push button of a program's main window, as it opens, is at least as wide as its label
// plus the style's margins. Built once per program (the table is in tests/apps/CMakeLists.txt):
// each program's window is its own `frm_main`, so one binary can hold only one of them.
#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include MAIN_WINDOW_HEADER
#include "support/shell_fixtures.h"

namespace {

// The width a button needs: its caption as drawn and what the style puts around it.
int needed_width(const QPushButton& b) {
  QString text = b.text();
  text.remove(QLatin1Char('&'));
  QStyleOptionButton opt;
  opt.initFrom(&b);
  if (b.isFlat()) opt.features |= QStyleOptionButton::Flat;
  if (b.autoDefault() || b.isDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
  const QSize around = b.style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(0, 0), &b);
  return b.fontMetrics().horizontalAdvance(text) + around.width();
}

void expect_buttons_fit(QWidget& window) {
  window.show();
  QApplication::processEvents();
  int checked = 0;
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->text().isEmpty() || !b->isVisibleTo(&window)) continue;
    ++checked;
    EXPECT_GE(b->width(), needed_width(*b)) << '"' << b->text().toStdString() << "\" is " << b->width() << " wide";
  }
  EXPECT_GT(checked, 0) << "the window shows buttons";
  window.grab().save(QStringLiteral("/tmp/main_window_buttons_" PROGRAM_NAME ".png"));
}

#define MAIN_WINDOW_BUTTONS_TEST_(program) TEST(MainWindowButtons, program)
#define MAIN_WINDOW_BUTTONS_TEST(program) MAIN_WINDOW_BUTTONS_TEST_(program)

MAIN_WINDOW_BUTTONS_TEST(PROGRAM_TOKEN) {
  config_home home;
  auto w = std::make_unique<frm_main>();
  expect_buttons_fit(*w);
}

}  // namespace
