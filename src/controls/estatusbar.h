#pragma once
// Status line at the bottom of the main windows and editors: one label, a 2-pixel line along the
// top and a size grip at the right, each in a colour the owner chooses (null colours paint nothing).
// A main window takes it with QMainWindow::setStatusBar (which then owns it); any other window
// puts it at the bottom of its layout.

#include "controls/esizegrip.h"
#include "controls/estatictext.h"

#include <QColor>
#include <QStatusBar>
#include <QString>

namespace Upp {

class eStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  // The line along the top of the bar.
  struct TopFrame {
    QColor color;
  };

  explicit eStatusBar(QWidget* parent = nullptr);

  eStatusBar& SetText(const char* text);
  eStatusBar& SetText(const QString& text);
  eStatusBar& SetInk(const QColor& ink);
  eStatusBar& SetColor(const QColor& color);
  eStatusBar& SetLineColor(const QColor& color);

  // Height of the bar: 5 + the larger of 16 and the standard font's height.
  int BarHeight() const { return height_; }
  static constexpr int kTopLine = 2;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  TopFrame top_line;
  eStaticText label;
  QColor background;
  eSizeGrip grip;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void layout_children();
  int height_ = 0;
};

}  // namespace Upp
