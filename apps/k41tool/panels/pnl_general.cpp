// The General panel: the setup wizard and its actions.
#include "frm_main.h"

#include "controls/etabctrl.h"

void frm_main::pnl_config_init() {
  pnl_config = own(new QWidget);
  tab_config->Add(*pnl_config, "General");
}

void frm_main::config_show_page(int page) { config_page = page; }

void frm_main::config_read_action() {
  udp_run(UDP_JOB_READ_CONFIG_STAGE_1, true, 5, timing.caller_timeout_us);
}

void frm_main::config_write_action() {
  const int rc = config_mode == 1 ? config_store_list() : config_check_wizard();
  if (rc != 0) return;
  udp_run(UDP_JOB_WRITE_CONFIG_STAGE_1, true, 5, timing.caller_timeout_us);
}

int frm_main::data_interface_index() const { return 0; }
