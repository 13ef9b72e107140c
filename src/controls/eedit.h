#pragma once
// The edit fields of the suite's dialogs: one QLineEdit family whose value goes through a
// converter. GetData gives the converter's Scan of the typed text (an error value for a bad
// entry), SetData shows the converter's Format of a value. An empty field holds Null.
//
// Used by the suite's windows: EditField (SetConvert, GetData, SetData, Accept, MaxChars,
// Password, ReadOnly via QLineEdit, NoFrame, WhenAction), EditString, EditStringNotNull, EditInt,
// EditIntNotNull, EditInt64, EditInt64NotNull, EditDouble, EditDoubleNotNull, EditMinMax<T, Cv>,
// EditMinMaxNotNull<T, Base>, WithSpin<T, Base>, EditIP, EditHex, EditRoute.

#include "controls/econvert.h"

#include <QColor>
#include <QLineEdit>
#include <QVariant>

#include <algorithm>
#include <functional>

class QToolButton;

namespace Upp {

class EditField : public QLineEdit {
  Q_OBJECT
 public:
  explicit EditField(QWidget* parent = nullptr);
  ~EditField() override;

  // The converter stays the caller's (the value edits below own theirs as a base).
  EditField& SetConvert(const Convert& c);
  const Convert* GetConvert() const { return convert_; }

  virtual QVariant GetData() const;
  virtual void SetData(const QVariant& v);
  // False, with the message shown at the field and the focus moved there, for a bad entry.
  bool Accept();
  bool IsError() const { return Upp::IsError(GetData()); }

  // Limits what the user types or pastes to n characters (0: no limit); text set by code is
  // kept whole, and a longer text can still be shortened.
  EditField& MaxChars(int n);
  int GetMaxChars() const { return max_chars_; }
  EditField& Password(bool on = true);
  EditField& NoFrame() { setFrame(false); return *this; }
  EditField& SetReadOnly(bool on = true) { setReadOnly(on); return *this; }

  // Runs after the user changed the text (typing, pasting, the spin buttons); never on SetData.
  std::function<void()> WhenAction;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // Recolours the field while its text would be refused.
  void sync_error_look();
  // The length that MaxChars counts; a field that limits bytes, not characters, counts those.
  virtual int input_length(const QString& text) const { return static_cast<int>(text.size()); }

 private:
  // Cuts a user edit that would make the text longer than MaxChars; false when nothing is left
  // of the edit.
  bool limit_edit(const QString& edited);

  const Convert* convert_ = nullptr;
  int max_chars_ = 0;
  QString shown_, shown_before_;
  bool error_look_ = false;
  QColor saved_paper_;
};

// Accepts every edit field inside w (w included), in child order; false at the first refusal. A
// tab control is checked by its Accept, which leaves the page of a refused field shown.
bool AcceptCtrl(QWidget& w);

// An edit field that owns its converter as a base, as the value edits of the original toolkit.
template <class DataType, class Cv>
class EditValue : public EditField, public Cv {
 public:
  explicit EditValue(QWidget* parent = nullptr) : EditField(parent) { SetConvert(*this); }
  Cv& GetConverter() { return *this; }
};

class EditString : public EditValue<QString, ConvertString> {
 public:
  explicit EditString(QWidget* parent = nullptr) : EditValue(parent) {}
  EditString(int maxlen, QWidget* parent = nullptr) : EditValue(parent) { MaxLen(maxlen); }
  // Limits both the converter and the typing.
  EditString& MaxLen(int n) {
    ConvertString::MaxLen(n);
    MaxChars(n);
    return *this;
  }
  EditString& NotNull(bool on = true) { ConvertString::NotNull(on); return *this; }
};

class EditStringNotNull : public EditString {
 public:
  explicit EditStringNotNull(QWidget* parent = nullptr) : EditString(parent) { NotNull(); }
};

// Numeric edit over a range converter (ConvertInt, ConvertInt64, ConvertDouble).
template <class T, class Cv>
class EditMinMax : public EditValue<T, Cv> {
 public:
  explicit EditMinMax(QWidget* parent = nullptr) : EditValue<T, Cv>(parent) {}
  EditMinMax(T min, T max, QWidget* parent = nullptr) : EditValue<T, Cv>(parent) { Cv::MinMax(min, max); }
  EditMinMax& Min(T v) { Cv::Min(v); return *this; }
  EditMinMax& Max(T v) { Cv::Max(v); return *this; }
  EditMinMax& MinMax(T a, T b) { Cv::MinMax(a, b); return *this; }
  EditMinMax& NotNull(bool on = true) { Cv::NotNull(on); return *this; }
  EditMinMax& NoNotNull() { Cv::NotNull(false); return *this; }
};

template <class T, class Base>
class EditMinMaxNotNull : public Base {
 public:
  explicit EditMinMaxNotNull(QWidget* parent = nullptr) : Base(parent) { Base::NotNull(); }
  EditMinMaxNotNull(T min, T max, QWidget* parent = nullptr) : Base(min, max, parent) { Base::NotNull(); }
};

using EditInt = EditMinMax<int, ConvertInt>;
using EditInt64 = EditMinMax<long long, ConvertInt64>;
using EditDouble = EditMinMax<double, ConvertDouble>;
using EditIntNotNull = EditMinMaxNotNull<int, EditInt>;
using EditInt64NotNull = EditMinMaxNotNull<long long, EditInt64>;
using EditDoubleNotNull = EditMinMaxNotNull<double, EditDouble>;

// Up and down buttons at the right end of an edit field; the field places and drives them.
class SpinButtons : public QWidget {
  Q_OBJECT
 public:
  SpinButtons(QLineEdit& owner, std::function<void(int)> step);
  void place();

 private:
  bool eventFilter(QObject* o, QEvent* e) override;
  QLineEdit& owner_;
  QToolButton* up_;
  QToolButton* down_;
  std::function<void(int)> step_;
};

// Adds spin buttons, the Up and Down keys and the wheel to a numeric edit: each step adds or
// takes `inc` and keeps the value within the converter's range; a Null or bad text starts from
// the value nearest to 0. A step is a user change (WhenAction runs).
template <class T, class Base, class IncType = T>
class WithSpin : public Base {
 public:
  explicit WithSpin(QWidget* parent = nullptr) : Base(parent) { init(); }
  WithSpin(T min, T max, QWidget* parent = nullptr) : Base(min, max, parent) { init(); }
  WithSpin& SetInc(IncType inc) { inc_ = inc; return *this; }
  IncType GetInc() const { return inc_; }
  WithSpin& ShowSpin(bool on = true) {
    spin_->setVisible(on);
    this->setProperty("spin_buttons", on);
    spin_->place();
    return *this;
  }
  bool IsSpinVisible() const { return spin_->isVisibleTo(const_cast<WithSpin*>(this)); }
  void Step(int dir) {
    if (this->isReadOnly() || !this->isEnabled()) return;
    const QVariant v = this->GetData();
    const T lo = this->GetMin(), hi = this->GetMax();
    T x = Upp::IsError(v) || Upp::IsNull(v) ? std::clamp(T(0), lo, hi) : v.template value<T>();
    if (dir > 0) x = x > hi - static_cast<T>(inc_) ? hi : static_cast<T>(x + inc_);
    else x = x < lo + static_cast<T>(inc_) ? lo : static_cast<T>(x - inc_);
    this->SetData(QVariant::fromValue(x));
    if (this->WhenAction) this->WhenAction();
  }

 private:
  void init() {
    spin_ = new SpinButtons(*this, [this](int dir) { Step(dir); });
    this->setProperty("spin_buttons", true);
  }
  SpinButtons* spin_ = nullptr;
  IncType inc_ = 1;
};

using EditIP = EditValue<QString, ConvertIP>;
using EditHex = EditValue<QString, ConvertHex>;
using EditRoute = EditValue<QString, ConvertRoute>;

}  // namespace Upp
