#pragma once
// The suite's label: draws its text (plain, or rich text after a leading byte 0x01) over a paper
// colour and three optional line decorations. Built on a push-button base: once its owner turns
// mouse input and focus on, a click or the space key fires WhenAction.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace Upp {

class eStaticText : public QAbstractButton {
  Q_OBJECT
 public:
  explicit eStaticText(QWidget* parent = nullptr);

  eStaticText& SetText(const QString& text);
  eStaticText& SetText(const char* text);
  eStaticText& SetText(const std::string& text);
  QString GetText() const { return text_; }

  eStaticText& SetFont(const QFont& font);
  // The font set on the label; a default QFont (nothing resolved) when none is set.
  QFont GetFont() const { return font_ ? *font_ : QFont(); }
  bool HasFont() const { return font_.has_value(); }
  eStaticText& SetInk(const QColor& ink);
  QColor GetInk() const { return ink_ ? *ink_ : QColor(); }
  eStaticText& SetAlign(int align);
  eStaticText& AlignLeft();
  eStaticText& AlignCenter();
  eStaticText& AlignRight();
  eStaticText& SetImage(const QImage& image, int spacing = 0);
  eStaticText& SetPaper(const QColor& paper);
  QColor GetPaper() const { return paper; }
  eStaticText& ShowBorder(bool on = true);
  eStaticText& ShowCross(bool on = true);
  eStaticText& ShowMidline(bool on = true);

  // Control settings of the original base: transparent (paper not painted), mouse ignored
  // (clicks go to the parent), focus refused. All three are on after construction.
  eStaticText& Transparent(bool on = true);
  eStaticText& NoTransparent() { return Transparent(false); }
  bool IsTransparent() const { return transparent_; }
  eStaticText& IgnoreMouse(bool on = true);
  eStaticText& NoIgnoreMouse() { return IgnoreMouse(false); }
  eStaticText& WantFocus(bool on = true);
  eStaticText& NoWantFocus() { return WantFocus(false); }

  // Size of the text and image with no width limit.
  QSize GetMinSize() const;
  QSize sizeHint() const override { return GetMinSize(); }
  QSize minimumSizeHint() const override { return GetMinSize(); }

  std::function<void()> WhenAction;

  // Decorations, assigned directly by the owner. A null colour or a width of 0 draws nothing.
  QColor paper;
  bool border_on = false;
  QColor border_color;
  int border_width = 1;
  std::string border_dash;
  bool cross_on = false;
  QColor cross_color;
  int cross_width = 1;
  std::string cross_dash;
  bool midline_on = false;
  QColor midline_color;
  int midline_width = 1;
  std::string midline_dash;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont effective_font() const;
  QSize text_size() const;

  QString text_;
  std::optional<QColor> ink_;
  std::optional<QFont> font_;
  std::optional<int> align_;
  std::optional<QImage> image_;
  std::optional<int> spacing_;
  bool transparent_ = true;
};

}  // namespace Upp
