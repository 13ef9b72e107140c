// The K37 compatibility panel.
#include "frm_main.h"

#include "controls/etabctrl.h"

void frm_main::pnl_k37compat_init() {
  pnl_k37compat = own(new QWidget);
  tab_config->Add(*pnl_k37compat, "K37 Compatibility");
}
