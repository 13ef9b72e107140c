// Checking the shown form and storing it into the key table.
#include "frm_main.h"

int frm_main::config_check_wizard() { return 0; }

int frm_main::config_store_list() { return 0; }
