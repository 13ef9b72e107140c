#pragma once
// Displays: how a value is painted into a cell (of the array control, of a tab's picture).
// GUI thread only.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

class QPainter;

namespace Upp {

// Text of a value as the controls show it: bytes as UTF-8, everything else through QVariant.
QString AsString(const QVariant& v);

class Display {
 public:
  // Style flags of the cell being painted.
  enum : unsigned { CURSOR = 1, FOCUS = 2, SELECT = 4, READONLY = 8 };
  virtual ~Display() = default;
  // Default: the paper (when valid), then the value's text left-aligned and cut with an ellipsis.
  virtual void Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink, const QColor& paper,
                     unsigned style) const;
  // Size the value needs to be shown whole.
  virtual QSize GetStdSize(const QVariant& v, const QFont& font) const;
};

// The shared plain display.
const Display& StdDisplay();

// Separator rows of the array control: a horizontal line across the middle of the cell.
class eArrayCtrlSeparatorDisplay : public Display {
 public:
  void Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink, const QColor& paper,
             unsigned style) const override;
  QSize GetStdSize(const QVariant& v, const QFont& font) const override;
  // The one instance of the process.
  static const eArrayCtrlSeparatorDisplay& Instance();
};

}  // namespace Upp
