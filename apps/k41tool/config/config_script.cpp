// Configuration script files.
#include "frm_main.h"

void frm_main::misc_save() {}

void frm_main::misc_load() {}
