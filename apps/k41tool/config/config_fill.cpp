// Filling the panels from the key table.
#include "frm_main.h"

void frm_main::config_fill_wizard(int sdi) { config_last_sdi = sdi < 0 ? config_last_sdi : sdi; }

void frm_main::config_fill_list() {}
