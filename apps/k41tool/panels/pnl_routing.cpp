// The Routing panel: one route at a time in a basic form (Ethernet bridge or RF route), or both
// tables whole in the advanced view.
#include "frm_main.h"

#include "common/estring.h"
#include "config/k41_script.h"
#include "controls/earrayctrl.h"
#include "controls/edraw.h"
#include "controls/estatictext.h"
#include "controls/etabctrl.h"
#include "panels/k41_park.h"

#include <QPushButton>
#include <QSplitter>

namespace {

constexpr int kCy = 25;
// Rows 30 apart leave a gap of 5 between controls that are 25 high.
constexpr int kStep = 30;

// Turns both a field error and an empty field into nullopt, so callers can tell "no number" from a
// real 0.
std::optional<int> field_value(const Upp::EditField& e) {
  const QVariant v = e.GetData();
  if (Upp::IsError(v) || Upp::IsNull(v)) return std::nullopt;
  return v.toInt();
}

// A cell takes the field's number, or its text as it is when it holds none (the write refuses it).
void put_cell(Upp::EditField& cell, const Upp::EditField& field) {
  if (const auto v = field_value(field)) cell.SetData(*v);
  else cell.setText(field.text());
}

void put_cell(Upp::EditField& cell, int v) { cell.SetData(v); }

// The way back from a table cell to the form. Text that is no number is carried over unchanged, so
// loading and saving a route doesn't lose it.
void set_field(Upp::EditField& field, const Upp::EditField& cell) {
  if (const auto v = field_value(cell)) field.SetData(*v);
  else field.setText(cell.text());
}

// An empty or unreadable field is not zero. A route with such a field therefore counts as in use,
// both in route_form_save and in routing_next_free.
bool is_zero(const Upp::EditField& f) {
  const auto v = field_value(f);
  return v && *v == 0;
}

}  // namespace

// Builds both route forms and both tables on the same page. Which of them the user sees is settled
// only by routing_show_view, called at the end, so everything it touches must exist by then.
void frm_main::pnl_routing_basic_init() {
  pnl_routing = own(new QWidget);
  tab_config->Add(*pnl_routing, "Routing");
  pnl_routing->resize(pnl_config->size());
  // Handed to k41_park by routing_show_view as the place for controls that the current view
  // doesn't use.
  routing_shelf_ = own(new QWidget);
  QWidget* p = pnl_routing;
  auto label = [p](const char* text) {
    auto* l = new Upp::eStaticText(p);
    l->SetText(text);
    return l;
  };
  auto button = [p](const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), p);
    b->setAutoDefault(false);
    return b;
  };
  // Fields start at 0, which the save code reads as unused. The range stops one short of the
  // lowest int, the value U++ uses for a null integer. Repeater fields pass false, because they
  // may be empty until their option is ticked.
  auto number = [p](bool not_null = true) {
    auto* e = new Upp::EditIntNotNull(p);
    e->MinMax(-2147483647, 2147483647);
    e->NotNull(not_null);
    e->SetData(0);
    return e;
  };
  auto text_w = [](Upp::eStaticText* l) { return Upp::static_text_width(*l, -1, 0); };

  btn_routing_switch = button("Switch to Advanced");
  btn_routing_zero = button("Zero Routing");
  btn_routing_read = button("Read Config");
  btn_routing_write = button("Write Config");
  sync_lists = new Upp::eOption(p);
  sync_lists->SetLabel(" Sync Lists");
  sync_lists->Set(1);
  const int bw = Upp::button_width(*btn_routing_switch, -1, 0);
  Upp::place_ctrl(btn_routing_switch, 0, 5, 5, bw, kCy);
  Upp::place_ctrl(btn_routing_zero, 0, 5 + bw + 5, 5, Upp::button_width(*btn_routing_zero, -1, 0), kCy);
  Upp::place_ctrl(btn_routing_read, 6, 5, 5, Upp::button_width(*btn_routing_read, 100, 0), kCy);
  Upp::place_ctrl(btn_routing_write, 7, 5, 5, Upp::button_width(*btn_routing_write, 100, 0), kCy);
  Upp::place_ctrl(sync_lists, 2, 5, 5, Upp::button_width(*sync_lists, -1, 0), kCy);
  connect(btn_routing_switch, &QPushButton::clicked, this, &frm_main::routing_switch_action);
  connect(btn_routing_zero, &QPushButton::clicked, this, &frm_main::routing_zero);
  connect(btn_routing_read, &QPushButton::clicked, this, &frm_main::config_read_action);
  connect(btn_routing_write, &QPushButton::clicked, this, &frm_main::config_write_action);

  static const char* const rep_labels[3] = {"Repeater 1:", "Repeater 2:", "Repeater 3:"};
  Upp::EditIntNotNull probe;  // measures the fields before they exist
  // The sample texts fix the widths: byte_w suits an address part of up to three digits, and
  // wide_w is for the RF numbers.
  const int byte_w = Upp::edit_ctrl_width(probe, "255", -1, 0);
  const int wide_w = Upp::edit_ctrl_width(probe, "555", -1, 0);

  // Ethernet bridge form.
  {
    k41_route_form& f = eth_form;
    int y = 40;
    auto* heading = label("Ethernet Bridge Configuration");
    Upp::place_ctrl(heading, 3, 0, y, text_w(heading), kCy);
    auto* dest_label = label("Destination Orvane IP");
    // Stands in as a wide sample until routing_show_address puts in the real prefix. The width is
    // taken from this text, so the real one doesn't need a new layout.
    f.dest_prefix = label("255.255.255.");
    f.dest = number();
    y += kStep;
    Upp::place_ctrl(dest_label, 4, -55, y, text_w(dest_label), kCy);
    const int prefix_w = Upp::text_width(f.dest_prefix->font(), "255.255.255.", -1, 0);
    Upp::place_ctrl(f.dest_prefix, 5, -45, y, prefix_w, kCy);
    // Starts exactly where the prefix ends, so label and field read as one address.
    Upp::place_ctrl(f.dest, 5, -45 + prefix_w, y, byte_w, kCy);
    auto* rep_heading = label("Repeater Configuration");
    y += kStep + 10;
    Upp::place_ctrl(rep_heading, 3, 0, y, text_w(rep_heading), kCy);
    // Each control of the form has to go into ctrls. routing_show_view brings back only what is
    // listed there, so one left out would not return after parking.
    f.ctrls = {heading, dest_label, f.dest_prefix, f.dest, rep_heading};
    for (int i = 0; i < 3; ++i) {
      y += kStep;
      auto* l = label(rep_labels[i]);
      f.rep_opt[i] = new Upp::eOption(p);
      f.rep_prefix[i] = label("255.255.255.");
      f.rep_edit[i] = number(false);
      const int ow = Upp::button_width(*f.rep_opt[i], -1, 0);
      Upp::place_ctrl(l, 4, -55, y, text_w(l), kCy);
      Upp::place_ctrl(f.rep_opt[i], 5, -45, y, ow, kCy);
      Upp::place_ctrl(f.rep_prefix[i], 5, -45 + ow + 5, y, prefix_w, kCy);
      Upp::place_ctrl(f.rep_edit[i], 5, -45 + ow + 5 + prefix_w, y, byte_w, kCy);
      f.ctrls.insert(f.ctrls.end(), {l, f.rep_opt[i], f.rep_prefix[i], f.rep_edit[i]});
    }
    y += kStep + 10;
    auto* remote = label("Remote Device IP Addresses");
    Upp::place_ctrl(remote, 3, 0, y, text_w(remote), kCy);
    y += kStep;
    f.remote_prefix = label("255.255.");
    f.oct3 = number();
    // This field is the third octet of an address, hence the byte range. The other fields keep the
    // wide limits from number().
    f.oct3->MinMax(0, 255);
    f.oct3->MaxChars(3);
    auto* dot = label(".");
    f.start = number();
    auto* through = label("through");
    f.end_prefix = label("255.255.255.");
    f.end = number();
    // Lays the row out from left to right: x moves on by each control's width plus 5. Labels
    // measure their own text and edit fields take byte_w. end_prefix gets prefix_w, because
    // update_remote_range_label changes its text later.
    int x = -250;
    for (QWidget* w : std::initializer_list<QWidget*>{f.remote_prefix, f.oct3, dot, f.start, through, f.end_prefix, f.end}) {
      int cx = byte_w;
      if (auto* l = qobject_cast<Upp::eStaticText*>(w)) cx = l == f.end_prefix ? prefix_w : text_w(l);
      Upp::place_ctrl(w, 5, x, y, cx, kCy);
      x += cx + 5;
    }
    f.ctrls.insert(f.ctrls.end(), {remote, f.remote_prefix, f.oct3, dot, f.start, through, f.end_prefix, f.end});
  }
  // RF route form.
  {
    k41_route_form& f = rf_form;
    int y = 40;
    auto* heading = label("Repeater Configuration");
    Upp::place_ctrl(heading, 3, 0, y, text_w(heading), kCy);
    f.ctrls = {heading};
    for (int i = 0; i < 3; ++i) {
      y += kStep;
      auto* l = label(rep_labels[i]);
      f.rep_opt[i] = new Upp::eOption(p);
      f.rep_edit[i] = number(false);
      const int ow = Upp::button_width(*f.rep_opt[i], -1, 0);
      Upp::place_ctrl(l, 4, -55, y, text_w(l), kCy);
      Upp::place_ctrl(f.rep_opt[i], 5, -45, y, ow, kCy);
      Upp::place_ctrl(f.rep_edit[i], 5, -45 + ow + 5, y, byte_w, kCy);
      f.ctrls.insert(f.ctrls.end(), {l, f.rep_opt[i], f.rep_edit[i]});
    }
    y += kStep + 10;
    auto* range = label("Remote Units Range");
    Upp::place_ctrl(range, 3, 0, y, text_w(range), kCy);
    y += kStep;
    auto* start_l = label("Start");
    auto* stop_l = label("Stop");
    f.start = number();
    f.end = number();
    Upp::place_ctrl(start_l, 4, -55, y, text_w(start_l), kCy);
    Upp::place_ctrl(f.start, 5, -45, y, wide_w, kCy);
    Upp::place_ctrl(stop_l, 5, -45 + wide_w + 10, y, text_w(stop_l), kCy);
    Upp::place_ctrl(f.end, 5, -45 + wide_w + 10 + text_w(stop_l) + 5, y, wide_w, kCy);
    y += kStep;
    f.group_opt = new Upp::eOption(p);
    f.group_opt->SetLabel("Group RF Destination");
    f.group = number();
    const int gw = Upp::button_width(*f.group_opt, -1, 0);
    Upp::place_ctrl(f.group_opt, 4, -55 + gw / 2, y, gw, kCy);
    Upp::place_ctrl(f.group, 5, -45 + gw / 2 + 5, y, wide_w, kCy);
    // Hidden to match the unticked option. After that the option's handler decides, and
    // route_form_load and routing_clear_fields call Action() so that it runs for values set from
    // code too.
    f.group->hide();
    f.group_opt->WhenAction = [this] { rf_form.group->setVisible(rf_form.group_opt->Get() != 0); };
    f.ctrls.insert(f.ctrls.end(), {range, start_l, f.start, stop_l, f.end, f.group_opt, f.group});
  }
  for (k41_route_form* f : {&eth_form, &rf_form}) {
    f->position = new Upp::eStaticText(p);
    // Sample with two-digit numbers, used to measure the label. route_form_load puts in the real
    // position.
    f->position->SetText("Route 64 of 64");
    f->clear = button("Clear Fields");
    f->prev = button("Previous Route");
    f->next = button("Next Route");
    f->free = button("Next Free");
    const int y = 5 + kCy + 5 + 12 * kStep;
    Upp::place_ctrl(f->position, 3, 0, y - kStep, Upp::static_text_width(*f->position, -1, 0), kCy);
    // Centres the row: four buttons of 110 and three gaps of 5 make 455, so x starts at -227 and
    // moves by 115 per button.
    int x = -(4 * 110 + 15) / 2;
    for (QPushButton* b : {f->clear, f->prev, f->next, f->free}) {
      Upp::place_ctrl(b, 5, x, y, 110, kCy);
      x += 115;
    }
    f->ctrls.insert(f->ctrls.end(), {f->position, f->clear, f->prev, f->next, f->free});
    // Both forms share these handlers. Each handler finds the form in use from
    // data_interface_index(), not from the button that was pressed.
    connect(f->clear, &QPushButton::clicked, this, &frm_main::routing_clear_fields);
    connect(f->prev, &QPushButton::clicked, this, &frm_main::routing_prev_action);
    connect(f->next, &QPushButton::clicked, this, &frm_main::routing_next_action);
    connect(f->free, &QPushButton::clicked, this, &frm_main::routing_free_action);
    for (int i = 0; i < 3; ++i) {
      // f is captured as a pointer copy, so it stays right after the loop ends. The handler takes
      // the repeater number counted from 1.
      f->rep_opt[i]->WhenAction = [this, f, i] { routing_repeater_changed(*f, i + 1); };
      // Runs the handler once to reach the starting state: all repeater fields hidden, and options
      // 2 and 3 disabled until the one before is ticked.
      f->rep_opt[i]->Action();
    }
  }
  eth_form.oct3->WhenAction = [this] { update_remote_range_label(); };
  update_remote_range_label();

  auto* splitter = new QSplitter(Qt::Horizontal, p);
  routing_splitter = splitter;
  // Created without a parent, as QSplitter takes ownership in addWidget.
  route_table = new Upp::eArrayCtrl;
  append_table = new Upp::eArrayCtrl;
  splitter->addWidget(route_table);
  splitter->addWidget(append_table);
  route_tables_columns();
  const QColor sel(107, 155, 188);
  const QPalette pal = palette();
  for (Upp::eArrayCtrl* t : {route_table, append_table}) {
    t->EvenRowColor(pal.color(QPalette::Base), pal.color(QPalette::Text));
    t->OddRowColor(pal.color(QPalette::AlternateBase), pal.color(QPalette::Text));
    t->SelectedRowColor(sel, pal.color(QPalette::Text));
    t->SelectedRowColorNoFocus(sel, pal.color(QPalette::Text));
  }
  // Row n of one table and row n of the other describe the same route, so while sync_lists is
  // ticked each table follows the other's scrolling.
  route_table->WhenScroll = [this] {
    if (sync_lists->Get()) append_table->ScrollTo(route_table->GetScroll());
  };
  append_table->WhenScroll = [this] {
    if (sync_lists->Get()) route_table->ScrollTo(append_table->GetScroll());
  };
  // Leaves a strip of 35 at the top and at the bottom for the button rows: 5 margin, 25 button, 5
  // gap.
  Upp::place_ctrl(splitter, 0, 5, 5 + kCy + 5, p->width() - 10, p->height() - 2 * (5 + kCy + 5));
  // The route table gets 700 and the other table the rest. The max keeps the size from going
  // negative on a narrow panel.
  splitter->setSizes({700, std::max(0, p->width() - 10 - 700)});

  // The panel's fields that refuse empty text; closing the window lifts that.
  not_null_clearers.push_back([this] {
    // The two forms don't fill the same members: the Ethernet form has no group, and the RF form
    // has no dest or oct3. Those pointers are skipped by the null test.
    for (k41_route_form* f : {&eth_form, &rf_form})
      for (Upp::EditIntNotNull* e : {f->rep_edit[0], f->rep_edit[1], f->rep_edit[2], f->dest, f->oct3, f->start,
                                     f->end, f->group})
        if (e) e->NotNull(false);
  });
  routing_show_view(routing_advanced);
}

// Parks the whole page first and then brings back the four buttons and the controls of the wanted
// view. That way the result doesn't depend on what was shown before.
void frm_main::routing_show_view(int advanced) {
  routing_advanced = advanced;
  if (!pnl_routing) return;  // the General panel composes itself before this page exists
  k41_park(pnl_routing, routing_shelf_);
  for (QWidget* w : {static_cast<QWidget*>(btn_routing_switch), static_cast<QWidget*>(btn_routing_zero),
                     static_cast<QWidget*>(btn_routing_read), static_cast<QWidget*>(btn_routing_write)})
    k41_unpark(pnl_routing, w);
  if (advanced) {
    k41_unpark(pnl_routing, sync_lists);
    k41_unpark(pnl_routing, routing_splitter);
  } else {
    // Data interface 5 selects the Ethernet bridge form, any other one the RF form.
    // route_form_save, route_form_load and routing_clear_fields make the same test and must agree
    // with it.
    const int kind = data_interface_index() == 5 ? 1 : 0;
    for (QWidget* w : (kind == 1 ? eth_form : rf_form).ctrls) k41_unpark(pnl_routing, w);
    // The other form still holds another route's values; a later store would write them over
    // this row, so the form that comes up shows the row first.
    if (kind != routing_form_kind_) {
      routing_form_kind_ = kind;
      route_form_load(route_index);
    }
  }
  pnl_routing->update();
}

// Changes the view and goes back to the first route. Only the way to the advanced view needs a
// save, since on the way back the tables already hold the current values.
void frm_main::routing_switch_action() {
  if (routing_advanced == 1) {
    routing_advanced = 0;
    btn_routing_switch->setText(QStringLiteral("Switch to Advanced"));
  } else {
    routing_advanced = 1;
    btn_routing_switch->setText(QStringLiteral("Switch to Basic"));
    // Has to come before route_index is reset, because it writes to the row that route_index
    // names.
    route_form_save();
  }
  route_index = 0;
  route_form_load(0);
  routing_show_view(routing_advanced);
}

// Keeps the repeaters in order: an option can be ticked only after the one before it. Any change
// to repeater n, ticking included, clears and hides all later ones.
void frm_main::routing_repeater_changed(k41_route_form& f, int n) {
  const int i = n - 1;
  const bool on = f.rep_opt[i]->Get() != 0;
  auto show = [&f](int k, bool visible) {
    f.rep_edit[k]->setVisible(visible);
    // The RF form has no address prefixes, so these pointers are null there.
    if (f.rep_prefix[k]) f.rep_prefix[k]->setVisible(visible);
  };
  show(i, on);
  // Only a ticked repeater must hold a number. A hidden field that refused empty text would block
  // the user without being seen.
  f.rep_edit[i]->NotNull(on);
  for (int k = i + 1; k < 3; ++k) {
    // With repeater 1 ticked, k = 1 is enabled and k = 2 stays disabled. With it unticked both are
    // disabled.
    f.rep_opt[k]->setEnabled(k == i + 1 && on);
    f.rep_opt[k]->Set(0);
    show(k, false);
    f.rep_edit[k]->NotNull(false);
  }
}

// Shows the range's end with the same third octet as its start. With ip_addr a.b.c.d and 7 in oct3
// the label reads a.b.7. and with no number in oct3 it reads a.b.?.
void frm_main::update_remote_range_label() {
  const std::vector<std::string> p = orvane::str_split(config_find("ip_addr").value, ".", 0xFFFFFFFFu);
  // Without four parts there is no prefix to show, and the label keeps its text.
  if (p.size() != 4) return;
  const auto oct = field_value(*eth_form.oct3);
  eth_form.end_prefix->SetText(oct ? orvane::str_format("%s.%s.%i.", p[0].c_str(), p[1].c_str(), *oct)
                                   : orvane::str_format("%s.%s.?.", p[0].c_str(), p[1].c_str()));
}

// Needs at least three parts in p. The end prefix doesn't come from p but from the ip_addr entry,
// so that entry must be up to date before this call.
void frm_main::routing_show_address(const std::vector<std::string>& p) {
  const std::string three = orvane::str_format("%s.%s.%s.", p[0].c_str(), p[1].c_str(), p[2].c_str());
  eth_form.dest_prefix->SetText(three);
  for (Upp::eStaticText* l : eth_form.rep_prefix) l->SetText(three);
  eth_form.remote_prefix->SetText(orvane::str_format("%s.%s.", p[0].c_str(), p[1].c_str()));
  update_remote_range_label();
}

// Writes the form in use to row route_index of both tables. It must run before route_index
// changes, or the values end up in another route.
void frm_main::route_form_save() {
  route_t* r = route_row(route_index);
  append_t* a = append_row(route_index);
  if (!r || !a) return;  // no rows before the first fill
  const bool ethernet = data_interface_index() == 5;
  k41_route_form& f = ethernet ? eth_form : rf_form;
  Upp::EditIntNotNull* cells[3] = {&r->repeater1, &r->repeater2, &r->repeater3};
  // An unticked repeater counts as zero even if its hidden field still holds a number. put_rep
  // below stores 0 for it, which route_form_load reads back as unticked.
  auto rep_zero = [&f](int i) { return !f.rep_opt[i]->Get() || is_zero(*f.rep_edit[i]); };
  auto put_rep = [&](int i) {
    if (f.rep_opt[i]->Get()) put_cell(*cells[i], *f.rep_edit[i]);
    else put_cell(*cells[i], 0);
  };
  if (ethernet) {
    // oct3 is left out of the test: routing_clear_fields sets it to 255, and a cleared form must
    // still count as empty.
    const bool empty = rep_zero(0) && rep_zero(1) && rep_zero(2) && is_zero(*f.dest) && is_zero(*f.start) &&
                       is_zero(*f.end);
    put_cell(a->third_octet, *f.oct3);
    if (empty) {
      for (auto* c : cells) put_cell(*c, 0);
      // Route number 0 marks the row as unused. A used row gets its index plus 1, so row 0 is
      // route 1.
      for (auto* c : {&a->route_number, &a->start_id, &a->end_id, &a->group_destination}) put_cell(*c, 0);
      a->use_group.Set(0);
      return;
    }
    for (int i = 0; i < 3; ++i) put_rep(i);
    put_cell(a->route_number, route_index + 1);
    put_cell(a->start_id, *f.start);
    put_cell(a->end_id, *f.end);
    // The Ethernet form has no group option of its own: a third octet other than 0 sets the flag,
    // and the destination is kept in group_destination.
    a->use_group.Set(is_zero(*f.oct3) ? 0 : 1);
    put_cell(a->group_destination, *f.dest);
    return;
  }
  for (int i = 0; i < 3; ++i) put_rep(i);
  // Without a range the append row is cleared, yet the repeaters stored just above stay. Such a
  // row is still taken for routing_next_free if a repeater is set.
  if (is_zero(*f.start) && is_zero(*f.end)) {
    for (auto* c : {&a->route_number, &a->start_id, &a->end_id, &a->group_destination}) put_cell(*c, 0);
    a->use_group.Set(0);
    return;
  }
  put_cell(a->route_number, route_index + 1);
  put_cell(a->start_id, *f.start);
  put_cell(a->end_id, *f.end);
  a->use_group.Set(f.group_opt->Get());
  if (f.group_opt->Get()) put_cell(a->group_destination, *f.group);
  else put_cell(a->group_destination, 0);
}

// Fills the form from the tables without saving what was in it, so callers save first where the
// old values matter. route_index is set even when the rows don't exist yet.
void frm_main::route_form_load(int index) {
  route_index = index;
  route_t* r = route_row(index);
  append_t* a = append_row(index);
  if (!r || !a) return;
  const bool ethernet = data_interface_index() == 5;
  k41_route_form& f = ethernet ? eth_form : rf_form;
  f.position->SetText(orvane::str_format("Route %i of 64", index + 1));
  Upp::EditIntNotNull* cells[3] = {&r->repeater1, &r->repeater2, &r->repeater3};
  // Must run upwards, as each Action() clears the options after it. With 5, 7 and 0 stored, the
  // first pass ticks 1 and enables 2, the second ticks 2 and enables 3, and the third leaves 3
  // unticked.
  for (int i = 0; i < 3; ++i) {
    set_field(*f.rep_edit[i], *cells[i]);
    f.rep_opt[i]->Set(is_zero(*cells[i]) ? 0 : 1);
    f.rep_opt[i]->Action();
    // The cascade clears later options; their stored values come back on their own turn.
  }
  if (ethernet) {
    set_field(*f.oct3, a->third_octet);
    update_remote_range_label();
    set_field(*f.start, a->start_id);
    set_field(*f.end, a->end_id);
    set_field(*f.dest, a->group_destination);
    update_remote_range_label();
    return;
  }
  set_field(*f.start, a->start_id);
  set_field(*f.end, a->end_id);
  set_field(*f.group, a->group_destination);
  f.group_opt->Set(a->use_group.Get());
  // Shows or hides the group field to fit the option just loaded.
  f.group_opt->Action();
}

// At the first route the index stays 0, so the route is saved and shown again.
void frm_main::routing_prev_action() {
  route_form_save();
  route_form_load(std::max(0, route_index - 1));
}

// The last index is 63, for route 64.
void frm_main::routing_next_action() {
  route_form_save();
  route_form_load(std::min(63, route_index + 1));
}

void frm_main::routing_free_action() {
  // routing_next_free looks at the tables, not at the form. Without this save, a route just typed
  // in could be found as free.
  route_form_save();
  // Searches from the first route, not from the current one, so a gap further up is filled first.
  const int i = routing_next_free(0);
  if (i < 0) {
    show_status("INFO: Free not route found");
    return;
  }
  route_form_load(i);
}

// ---- reset, clearing and the free-route search ----

void frm_main::routing_zero() {
  // The form is not saved first, as that would put its values into the tables. Loading row 0
  // afterwards clears the form as well, so the next save can't bring old values back.
  tables_fill(k41_zero_rows());
  route_index = 0;
  route_form_load(0);
}

// Clears only the form. The table row changes with the next route_form_save.
void frm_main::routing_clear_fields() {
  const bool ethernet = data_interface_index() == 5;
  k41_route_form& f = ethernet ? eth_form : rf_form;
  if (ethernet) f.dest->SetData(0);
  for (int i = 0; i < 3; ++i) {
    f.rep_opt[i]->Set(0);
    f.rep_edit[i]->SetData(0);
  }
  // Runs after all options are off, so each handler hides its field and the options behind the
  // first end up disabled.
  for (int i = 0; i < 3; ++i) f.rep_opt[i]->Action();
  f.start->SetData(0);
  f.end->SetData(0);
  if (ethernet) {
    // 255 is this form's cleared value. The empty test in route_form_save doesn't look at it.
    f.oct3->SetData(255);
    update_remote_range_label();
  } else {
    f.group->SetData(0);
    f.group_opt->Set(0);
    f.group_opt->Action();
  }
}

// Returns a row index counted from 0, or -1. A route is free when its three repeaters and both
// ends of its range are 0. Group destination and third octet don't count. A negative start
// searches from row 0.
int frm_main::routing_next_free(int from) {
  if (from > 63) return -1;
  for (int i = std::max(0, from); i < 64; ++i) {
    route_t* r = route_row(i);
    append_t* a = append_row(i);
    // A missing row means the tables aren't filled, so the search ends instead of skipping it.
    if (!r || !a) return -1;
    if (is_zero(r->repeater1) && is_zero(r->repeater2) && is_zero(r->repeater3) && is_zero(a->start_id) &&
        is_zero(a->end_id))
      return i;
  }
  return -1;
}
