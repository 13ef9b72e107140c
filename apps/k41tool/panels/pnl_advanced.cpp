// The advanced form of the General page: nine view options, "Reset Unit", "Factory Defaults" and
// the key list.
#include "frm_main.h"

#include "controls/earrayctrl.h"
#include "controls/edraw.h"

#include <QPushButton>

namespace {

struct view_t {
  const char* label;
  uint32_t value;
};
// The order is tied to opt_view: entry i labels option i. Entry 0 starts out ticked, and entry 5
// is the one whose width sizes all nine options.
constexpr view_t kViews[9] = {{"All", VIEW_ALL},         {"Changed", VIEW_CHANGED}, {"Radio", VIEW_RADIO},
                              {"Serial", VIEW_SERIAL},   {"PLC", VIEW_PLC},         {"Networking", VIEW_NETWORKING},
                              {"Sensor", VIEW_SENSOR},   {"System", VIEW_SYSTEM},   {"Other", VIEW_OTHER}};

}  // namespace

void frm_main::pnl_config_advanced_init() {
  // The page must already have its size and btn_config_switch its place, because the layout below
  // is worked out from both.
  QWidget* p = pnl_config;
  for (int i = 0; i < 9; ++i) {
    opt_view[i] = new Upp::eOption(p);
    opt_view[i]->SetLabel(kViews[i].label).SwitchImage();
    // A pointer copy is captured, so each handler names its own option after the loop has ended.
    Upp::eOption* o = opt_view[i];
    o->WhenAction = [this, o] { advanced_view_select(*o); };
  }
  // Ticks the option only; view_filter is not changed here and no list is filled.
  opt_view[0]->Set(1);
  btn_reset_unit = new QPushButton(QStringLiteral("Reset Unit"), p);
  btn_factory = new QPushButton(QStringLiteral("Factory Defaults"), p);
  for (QPushButton* b : {btn_reset_unit, btn_factory}) b->setAutoDefault(false);
  connect(btn_reset_unit, &QPushButton::clicked, this,
          [this] { udp_run(UDP_JOB_RESET_RADIO_START, true, 5, timing.caller_timeout_us); });
  connect(btn_factory, &QPushButton::clicked, this,
          [this] { udp_run(UDP_JOB_FACTORY_RADIO_START, true, 5, timing.caller_timeout_us); });
  advanced_list = new Upp::eArrayCtrl(p);
  advanced_list->AddColumn("Name", 10);
  advanced_list->AddColumn("Data", 10);
  advanced_list->AddColumn(nullptr, -1);
  const QPalette pal = palette();
  advanced_list->EvenRowColor(pal.color(QPalette::Base), pal.color(QPalette::Text));
  advanced_list->OddRowColor(pal.color(QPalette::AlternateBase), pal.color(QPalette::Text));
  advanced_list->SelectedRowColor(QColor(107, 155, 188), pal.color(QPalette::Text));
  advanced_list->SelectedRowColorNoFocus(QColor(107, 155, 188), pal.color(QPalette::Text));
  advanced_list->SetLineCy(25);
  advanced_list->RowMaker([this](int row) { config_make_list_row(row); });

  // Switch, Reset Unit and Factory Defaults in one row; the list in the middle half of the page.
  const int w = p->width(), h = p->height();
  // QRect::right() is the last pixel inside, hence the + 1. A button at 5 with width 80 has
  // right() 84, so the next one starts at 84 + 1 + 5 = 90.
  int x = btn_config_switch->geometry().right() + 1 + 5;
  for (QPushButton* b : {btn_reset_unit, btn_factory}) {
    const QRect r = Upp::place_ctrl(b, 0, x, 5, Upp::button_width(*b, -1, 0), 25);
    x = r.right() + 1 + 5;
  }
  // With a page 800 wide the list runs from 200 to 600. The options are centred in the quarter to
  // its left: at a width of 100 they start at (200 - 100) / 2 = 50.
  Upp::place_ctrl(advanced_list, 0, w / 4, 35, w / 2, h - 35);
  const int ow = Upp::button_width(*opt_view[5], -1, 0);
  for (int i = 0; i < 9; ++i) Upp::place_ctrl(opt_view[i], 0, (w / 4 - ow) / 2, 35 + 30 * i, ow, 25);
  // The page's switch puts these on when it shows the advanced form.
  for (QWidget* c : {static_cast<QWidget*>(btn_reset_unit), static_cast<QWidget*>(btn_factory),
                     static_cast<QWidget*>(advanced_list)})
    c->setParent(config_shelf_);
  for (Upp::eOption* o : opt_view) o->setParent(config_shelf_);
}

// Makes the nine options act as one exclusive choice. The ticks are rewritten on every path out,
// because the click may have changed the option even when the view stays as it was.
void frm_main::advanced_view_select(Upp::eOption& option) {
  const uint32_t old = view_filter;
  uint32_t chosen = old;
  // An option that is not among the nine leaves chosen equal to old and so changes nothing.
  for (int i = 0; i < 9; ++i)
    if (opt_view[i] == &option) chosen = kViews[i].value;
  auto show_selection = [this](uint32_t view) {
    for (int i = 0; i < 9; ++i) opt_view[i]->Set(kViews[i].value == view ? 1 : 0);
  };
  // Clicking the current view again only restores its tick; the list is neither stored nor
  // rebuilt.
  if (chosen == old) {
    show_selection(old);
    return;
  }
  // A rejected edit keeps its view and its list: rebuilding would throw the user's edits away.
  if (config_store_list() != 0) {
    show_selection(old);
    return;
  }
  show_selection(chosen);
  // The filter changes only after the edits are stored, and before the refill, so the new list is
  // filled with the new view in force.
  view_filter = chosen;
  config_fill_list();
}
