// The Routing panel: the route form and the two row tables.
#include "frm_main.h"

#include "controls/earrayctrl.h"
#include "controls/etabctrl.h"

void frm_main::pnl_routing_basic_init() {
  pnl_routing = own(new QWidget);
  tab_config->Add(*pnl_routing, "Routing");
  route_table = new Upp::eArrayCtrl(pnl_routing);
  append_table = new Upp::eArrayCtrl(pnl_routing);
  route_tables_columns();
  const QColor sel(107, 155, 188);
  for (Upp::eArrayCtrl* t : {route_table, append_table}) {
    t->SelectedRowColor(sel, Qt::white);
    t->SelectedRowColorNoFocus(sel, Qt::white);
  }
  route_table->setGeometry(5, 5, 400, 480);
  append_table->setGeometry(410, 5, 680, 480);
}

void frm_main::route_form_load(int index) { route_index = index; }

void frm_main::route_form_save() {}
