// The route and append rows: one row control per row owns the edit cells that the list shows.
#include "frm_main.h"

#include "controls/earrayctrl.h"

namespace {

// Frame and background fill are both turned off, so the cell looks like part of its list row
// instead of a box on top of it.
void cell_look(Upp::EditField& e, const k41_look& look) {
  e.NoFrame();
  e.setPalette(look.palette);
  e.setAutoFillBackground(false);
}

// Paper and disabled paper set to no colour, so the list's row colours show through.
k41_look row_look(const QWidget& like) {
  k41_look look;
  look.palette = like.palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    look.palette.setColor(g, QPalette::Base, Qt::transparent);
  return look;
}

// A field that reports an error, is null or does not convert to an int yields an empty cell. Such
// a cell is kept as empty instead of becoming 0, and k41_image_from_rows() then refuses it by
// table and row.
k41_cell cell_value(const Upp::EditField& e) {
  const QVariant v = e.GetData();
  if (Upp::IsError(v) || Upp::IsNull(v)) return std::nullopt;
  bool ok = false;
  const int n = v.toInt(&ok);
  return ok ? k41_cell(n) : std::nullopt;
}

// An empty cell is written as a null QVariant, which cell_value() reads back as empty.
void set_cell(Upp::EditField& e, const k41_cell& v) {
  if (v) e.SetData(*v);
  else e.SetData(QVariant());
}

}  // namespace

frm_main::route_t::route_t() {
  row_number.setReadOnly(true);
  for (Upp::EditIntNotNull* e : {&repeater1, &repeater2, &repeater3}) e->MinMax(0, 255);
  // The style is derived from row_number's own palette, so it is taken before cell_look() replaces
  // that palette.
  style = row_look(row_number);
  for (Upp::EditIntNotNull* e : {&row_number, &repeater1, &repeater2, &repeater3}) cell_look(*e, style);
}

frm_main::route_t::~route_t() = default;

frm_main::append_t::append_t() {
  row_number.setReadOnly(true);
  for (Upp::EditIntNotNull* e : {&route_number, &start_id, &end_id, &third_octet, &group_destination})
    e->MinMax(0, 255);
  style = row_look(row_number);
  for (Upp::EditIntNotNull* e : {&row_number, &route_number, &start_id, &end_id, &third_octet, &group_destination})
    cell_look(*e, style);
}

frm_main::append_t::~append_t() = default;

// The order of these calls fixes the column numbers that the row builders below use. The untitled
// last column of each list, 4 for routes and 6 for appends, carries the row control.
void frm_main::route_tables_columns() {
  route_table->AddColumn("Route#", 7).NoEdit();
  route_table->AddColumn("Repeater 1", 10);
  route_table->AddColumn("Repeater 2", 10);
  route_table->AddColumn("Repeater 3", 10);
  route_table->AddColumn(nullptr, -1);
  append_table->AddColumn("Append#", 8).NoEdit();
  append_table->AddColumn("Route#", 7);
  append_table->AddColumn("Start ID", 10);
  append_table->AddColumn("End ID", 10);
  append_table->AddColumn("Use Group", 12);
  append_table->AddColumn("Group Destination", 20);
  append_table->AddColumn(nullptr, -1);
}

frm_main::route_t& frm_main::route_row_create() {
  route_table->Add();
  auto* row = new route_t;
  // The count already includes the row just added, so the first row has n 1 and index 0: it is
  // stored at 0 and labelled 1.
  const int n = route_table->GetCount();
  const int r = n - 1;
  route_table->SetCtrl(r, 0, row->row_number);
  route_table->SetCtrl(r, 1, row->repeater1);
  route_table->SetCtrl(r, 2, row->repeater2);
  route_table->SetCtrl(r, 3, row->repeater3);
  // The row object itself becomes the control of column 4. That is where route_row() finds it
  // again, and through it the cells.
  route_table->SetCtrl0(r, 4, row, true, false);
  row->row_number.SetData(n);
  return *row;
}

frm_main::append_t& frm_main::append_row_create() {
  append_table->Add();
  auto* row = new append_t;
  const int n = append_table->GetCount();
  const int r = n - 1;
  append_table->SetCtrl(r, 0, row->row_number);
  append_table->SetCtrl(r, 1, row->route_number);
  append_table->SetCtrl(r, 2, row->start_id);
  append_table->SetCtrl(r, 3, row->end_id);
  // Column 4 shows one of two controls, chosen once, when the row is created. Both exist in every
  // row, so filling and reading need not know which is visible.
  if (data_interface_index() == 5) append_table->SetCtrl(r, 4, row->third_octet);
  else append_table->SetCtrl(r, 4, row->use_group);
  append_table->SetCtrl(r, 5, row->group_destination);
  append_table->SetCtrl0(r, 6, row, true, false);
  row->row_number.SetData(n);
  return *row;
}

// Gives null when column 4 holds no route row, so callers must test the result.
frm_main::route_t* frm_main::route_row(int row) { return dynamic_cast<route_t*>(route_table->GetCtrl(row, 4)); }

frm_main::append_t* frm_main::append_row(int row) { return dynamic_cast<append_t*>(append_table->GetCtrl(row, 6)); }

void frm_main::tables_fill(const k41_table_rows& rows) {
  // Both lists are emptied first, since the row builders only append and would otherwise add to
  // the old rows.
  route_table->Clear();
  append_table->Clear();
  for (const k41_route_values& v : rows.routes) {
    route_t& r = route_row_create();
    set_cell(r.repeater1, v.repeater1);
    set_cell(r.repeater2, v.repeater2);
    set_cell(r.repeater3, v.repeater3);
  }
  for (const k41_append_values& v : rows.appends) {
    append_t& a = append_row_create();
    set_cell(a.route_number, v.route_number);
    set_cell(a.start_id, v.start_id);
    set_cell(a.end_id, v.end_id);
    // The third octet and the group option are both set although only one is shown, so the hidden
    // one keeps the value it was given.
    set_cell(a.third_octet, v.third_octet);
    a.use_group.Set(v.use_group ? 1 : 0);
    set_cell(a.group_destination, v.group_destination);
  }
}

k41_table_rows frm_main::tables_read() {
  k41_table_rows rows;
  for (int i = 0; i < route_table->GetCount(); ++i) {
    route_t* r = route_row(i);
    // A list row without a row control is skipped, not returned as an empty entry. Later rows then
    // move up one place in the result.
    if (!r) continue;
    rows.routes.push_back({cell_value(r->repeater1), cell_value(r->repeater2), cell_value(r->repeater3)});
  }
  for (int i = 0; i < append_table->GetCount(); ++i) {
    append_t* a = append_row(i);
    if (!a) continue;
    k41_append_values v;
    v.route_number = cell_value(a->route_number);
    v.start_id = cell_value(a->start_id);
    v.end_id = cell_value(a->end_id);
    v.third_octet = cell_value(a->third_octet);
    v.use_group = a->use_group.Get() != 0;
    v.group_destination = cell_value(a->group_destination);
    // Empty or faulty cells are passed on as they are; ranges are checked when the image is built.
    rows.appends.push_back(v);
  }
  return rows;
}
