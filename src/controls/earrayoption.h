#pragma once
// Check-box column of an array control: the option paints the check boxes as the column's
// display and switches the value of its indexes in the clicked row (a click in the column, or
// Space on the cursor row). HSwitch: of the option's indexes in one row only the one set is
// true; VSwitch: of all rows only the one set is true (radio marks). GUI thread only.
// Either side may go first: the list forgets the option, the option forgets the list.

#include "controls/earrayctrl.h"
#include "controls/edisplay.h"

#include <QPointer>
#include <QVariant>

#include <functional>
#include <vector>

namespace Upp {

class eArrayOption : public Display {
 public:
  eArrayOption() = default;
  ~eArrayOption() override;
  eArrayOption(const eArrayOption&) = delete;
  eArrayOption& operator=(const eArrayOption&) = delete;

  void Paint(QPainter& p, const QRect& r, const QVariant& v, const QColor& ink, const QColor& paper,
             unsigned style) const override;
  QSize GetStdSize(const QVariant& v, const QFont& font) const override;

  // Binds the option to index ii of the list (more calls bind more indexes of one list).
  void Connect(eArrayCtrl& ac, int ii = 0);
  void Disconnect();
  // A new column of the list for a new index, painted and switched by this option.
  eArrayCtrl::Column& AddColumn(eArrayCtrl& ac, const char* text = nullptr, int w = 0);
  eArrayCtrl::Column& AddColumn(eArrayCtrl& ac, const QString& text, int w = 0);

  eArrayOption& TrueFalse(const QVariant& t, const QVariant& f);
  QVariant GetTrue() const { return t_; }
  QVariant GetFalse() const { return f_; }
  // Three states: true, false, Null (the third, shown as a partial mark).
  eArrayOption& ThreeState(bool on = true) { threestate_ = on; return *this; }
  eArrayOption& NoThreeState() { return ThreeState(false); }
  bool IsThreeState() const { return threestate_; }
  eArrayOption& HSwitch(bool on = true) { hswitch_ = on; return *this; }
  eArrayOption& NoHSwitch() { return HSwitch(false); }
  bool IsHSwitch() const { return hswitch_; }
  eArrayOption& VSwitch(bool on = true) { vswitch_ = on; return *this; }
  eArrayOption& NoVSwitch() { return VSwitch(false); }
  bool IsVSwitch() const { return vswitch_; }
  // Frame around the mark.
  eArrayOption& Frame(bool on = true) { frame_ = on; return *this; }
  eArrayOption& NoFrame() { return Frame(false); }
  bool IsFrame() const { return frame_; }

  // Switches the value of the clicked cell's index in the cursor row (as the user does).
  void Click();
  // Switches index ii of row `row` (as Click, for one cell).
  void Switch(int row, int ii);
  const eArrayCtrl* GetArray() const { return array_; }
  const std::vector<int>& GetIndexes() const { return index_; }

  // After the user switched a value.
  std::function<void()> WhenAction;

 private:
  friend class eArrayCtrl;
  void array_gone() { array_ = nullptr; index_.clear(); }
  QVariant next(const QVariant& v) const;
  bool is_mine(int ii) const;

  QPointer<eArrayCtrl> array_;
  std::vector<int> index_;
  QVariant t_ = 1;
  QVariant f_ = 0;
  bool threestate_ = false;
  bool hswitch_ = false;
  bool vswitch_ = false;
  bool frame_ = true;
};

}  // namespace Upp
