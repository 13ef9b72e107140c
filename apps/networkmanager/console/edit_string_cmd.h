#pragma once
// The console's command line: a string edit whose Up and Down keys walk the command history.

#include "controls/eedit.h"

#include <functional>

class QKeyEvent;

namespace Upp {

class EditStringCmd : public EditString {
 public:
  explicit EditStringCmd(QWidget* parent = nullptr) : EditString(parent) {}
  ~EditStringCmd() override = default;

  // Up and Down, with or without Shift, are always taken, also while these are empty.
  std::function<void()> WhenUp;
  std::function<void()> WhenDown;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace Upp
