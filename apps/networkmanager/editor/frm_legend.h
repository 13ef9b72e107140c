#pragma once
// The "Radio Legend" window of one network editor; its contents come with the editor dialogs.

#include <QWidget>

class frm_legend : public QWidget {
 public:
  frm_legend() { setWindowTitle(QStringLiteral("Radio Legend")); }
};
