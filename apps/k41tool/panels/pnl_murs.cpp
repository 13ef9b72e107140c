// The MURS channel plan panel; it also owns the configuration tab switching.
#include "frm_main.h"

#include "controls/etabctrl.h"

void frm_main::pnl_murs_init() {
  pnl_murs = own(new QWidget);
  tab_config->Add(*pnl_murs, "Multi-Use Radio Service (MURS)");
  // Shown once a configuration of their band is read.
  tab_config->GetItem(2).Show(false);
  tab_config->GetItem(3).Show(false);
}
