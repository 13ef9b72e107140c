#pragma once
// Progress bar of the monitor windows: a plain value between min and max in a sunken frame,
// colours chosen by the owner, and a text made by a formatter just before each paint.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace Upp {

class eProgress : public QWidget {
  Q_OBJECT
 public:
  explicit eProgress(QWidget* parent = nullptr);

  eProgress& setValue(int v);
  int getValue() const { return value_; }
  int getMin() const { return min_; }
  int getMax() const { return max_; }
  eProgress& setMin(int v);
  eProgress& setMax(int v);
  eProgress& setText(const char* text);
  eProgress& setText(const QString& text);
  QString getText() const { return text_; }
  eProgress& showText(bool on);
  eProgress& splitText(bool on);
  eProgress& setBackgroundColor(const QColor& c);
  eProgress& setTrackColor(const QColor& c);
  eProgress& setTextColor(const QColor& c);
  eProgress& setTextColorOnBar(const QColor& c);
  eProgress& setTextColorOnTrack(const QColor& c);
  eProgress& setTextFormater(std::function<void()> f);
  // Sets the text to the value as "%d %%".
  std::function<void()> getDefaultTextFormater();

  // Width of the sunken frame on every side.
  static constexpr int kMargin = 2;
  QRect InnerRect() const;
  // Length of the filled part for an inner rectangle of that size.
  long long FilledLength(QSize inner) const;
  // Filled and unfilled parts in widget coordinates.
  QRect BarRect() const;
  QRect TrackRect() const;

  QSize sizeHint() const override { return QSize(100, 20); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int value_ = 0, min_ = 0, max_ = 100;
  QColor bar_color_, track_color_, text_on_bar_, text_on_track_;
  QString text_;
  bool split_ = false, show_text_ = false;
  std::function<void()> formatter_;
};

}  // namespace Upp
