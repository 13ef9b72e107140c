#pragma once
// The check box and switch of the suite's dialogs: a check image and a label drawn beside it with
// a settable alignment and gap, or with the image at the right end (label first).

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QVariant>

#include <climits>
#include <functional>

namespace Upp {

class eOption : public QAbstractButton {
  Q_OBJECT
 public:
  // The indeterminate state.
  static constexpr int NullState = INT_MIN;

  explicit eOption(QWidget* parent = nullptr);

  // Label of the push base; '&' marks the access key.
  eOption& SetLabel(const QString& label);
  eOption& SetLabel(const char* label);
  QString GetLabel() const { return text(); }

  // Stores a new state and repaints; the same state does nothing. Never fires WhenAction.
  eOption& Set(int state);
  int Get() const { return state_; }
  bool IsNull() const { return state_ == NullState; }
  // "1" or true or a non-zero number ticks it; a null value is the indeterminate state unless
  // the option is not-null (then 0).
  void SetData(const QVariant& v);
  // The state as an int; a null QVariant for the indeterminate state.
  QVariant GetData() const;
  // Runs the action without changing the state.
  void Action();

  eOption& SetColor(const QColor& c);
  eOption& SwitchImage(bool on = true);
  eOption& ThreeState(bool on = true);
  eOption& NotNull(bool on = true);
  eOption& NoNotNull() { return NotNull(false); }
  eOption& ShowLabel(bool on = true);
  eOption& Box(bool on = true);
  eOption& AutoBox(bool on = true);
  eOption& SetAlign(int align);
  eOption& AlignLeft();
  eOption& AlignCenter();
  eOption& AlignRight();
  eOption& CheckRight(bool on = true);
  eOption& SetGap(int gap);
  eOption& Transparent(bool on = true);

  QSize CheckImageSize() const;
  QSize GetMinSize() const;
  QSize sizeHint() const override { return GetMinSize(); }
  QSize minimumSizeHint() const override { return GetMinSize(); }

  // Where the check image and label area lie for the current size.
  QRect CheckImageRect() const;
  QRect LabelRect() const;

  std::function<void()> WhenAction;

  // Display settings, readable and writable directly (repaint after changing them).
  bool switch_image = false;
  bool three_state = false;
  bool not_null = true;
  bool show_label = true;
  bool box = false;
  bool auto_box = false;
  bool label_first = false;  // check image at the right end
  int gap = 2;               // unscaled; painted and measured as DPI(gap)
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void apply_auto_box();
  void clicked_action();
  int state_ = 0;
  int align_ = 0;  // 0 unset
  bool transparent_ = true;
};

}  // namespace Upp
