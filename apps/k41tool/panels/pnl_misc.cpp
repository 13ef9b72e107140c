// The Misc panel: firmware update and the tools started for the radio.
#include "frm_main.h"

#include "controls/etabctrl.h"

void frm_main::pnl_misc_init() {
  pnl_misc = own(new QWidget);
  tab_tools->Add(*pnl_misc, "Misc");
}

void frm_main::misc_update() {}

void frm_main::misc_console() {}

void frm_main::misc_modbus() {}

void frm_main::misc_analyzer() {}
