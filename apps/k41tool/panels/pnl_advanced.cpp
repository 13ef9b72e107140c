// The advanced key list of the General page.
#include "frm_main.h"

void frm_main::pnl_config_advanced_init() {}
