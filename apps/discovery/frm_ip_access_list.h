#pragma once
// The small dialog that asks the address for "Temporary Whitelist IP".
#include <QDialog>

#include "controls/eedit.h"

class QPushButton;
namespace Upp {
class eStaticText;
}  // namespace Upp

class frm_ip_access_list : public QDialog {
  Q_OBJECT
 public:
  explicit frm_ip_access_list(QWidget* parent = nullptr);

  Upp::eStaticText* label = nullptr;
  Upp::EditIP* ip_edit = nullptr;
  QPushButton* cancel_button = nullptr;
  QPushButton* ok_button = nullptr;
};
