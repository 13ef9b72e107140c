// The Diagnostics panel: link tests between radios.
#include "frm_main.h"

#include "controls/etabctrl.h"

void frm_main::pnl_diagnostics_init() {
  pnl_diagnostics = own(new QWidget);
  tab_tools->Add(*pnl_diagnostics, "Diagnostics");
}
