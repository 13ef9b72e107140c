#pragma once
// "Radio Legend": what the colours and line styles of the network diagram mean. Non-modal; each
// network editor window holds one, without an owner window, and shows and hides it.

#include <QPushButton>
#include <QWidget>

#include <array>

#include "controls/estatictext.h"

class frm_legend : public QWidget {
 public:
  frm_legend();
  ~frm_legend() override;

  std::array<Upp::eStaticText, 3> headings;
  std::array<Upp::eStaticText, 22> texts;
  std::array<Upp::eStaticText, 22> samples;
  QPushButton btn_ok;
};
